/*
 * Turns the criteria of the search form into the record that is sent, and decides which criteria
 * make a search at all. The functions keep no state and share the criteria struct and the age
 * table.
 */
#include "ui/contacts/SearchCriteria.h"

#include "client/stores/language/LanguageNames.h"

namespace Zeq::Ng {

bool IsEmptySearch(const TSearchCriteria& criteria)
{
    return criteria.sName.empty() && criteria.sState.empty() && criteria.sCity.empty() && criteria.uiCountry == 0
        && criteria.uiLanguage == 0 && criteria.uiGender == 0 && criteria.uiAgeRange == 0;
}

bool AllowsGenderAndAge(const TSearchCriteria& criteria)
{
    return !criteria.sName.empty() || !criteria.sState.empty() || !criteria.sCity.empty() || criteria.uiCountry != 0
        || criteria.uiLanguage != 0;
}

CVoipSignalingMessageV2::IESearchInfoV2 MakeSearchInfo(const TSearchCriteria& criteria)
{
    // An index past the table, such as 7, falls back to entry 0 and so to every age, instead of
    // reading out of bounds.
    const TAgeRange& age = criteria.uiAgeRange < kAgeRanges.size() ? kAgeRanges[criteria.uiAgeRange] : kAgeRanges[0];
    CVoipSignalingMessageV2::IESearchInfoV2 search;
    search.sText1 = criteria.sName;
    search.uiValue1 = static_cast<uint16_t>(criteria.uiCountry);
    search.sText2 = criteria.sState;
    search.sText3 = criteria.sCity;
    search.uiValue2 = static_cast<uint16_t>(criteria.uiLanguage);
    search.uiByte = static_cast<uint8_t>(criteria.uiGender);
    search.iValue1 = static_cast<int16_t>(age.uiMinimum);
    // The open bound 0xFFFF becomes -1 in the signed field, while 23 stays 23.
    search.iValue2 = static_cast<int16_t>(age.uiMaximum);
    return search;
}

std::vector<std::pair<uint32_t, std::string>> GetSearchLanguages()
{
    std::vector<std::pair<uint32_t, std::string>> languages;
    // Counting upwards is what leaves the list sorted by code.
    for (uint32_t uiCode = 0; uiCode < 0xFFFF; ++uiCode) {
        if (IsKnownLanguage(uiCode))
            languages.emplace_back(uiCode, GetLanguageName(uiCode, "Unknown"));
    }
    return languages;
}

} // namespace Zeq::Ng
