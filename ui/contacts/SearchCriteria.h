#pragma once
// The criteria of the user search as the search form holds them (texts and
// the item data of its four lists) and the SearchInfoV2 record made of
// them. Stateless; any thread.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

struct TSearchCriteria
{
    // An e-mail address, login name or full name; may be empty.
    std::string sName;
    std::string sState;
    std::string sCity;
    // CVoipCommonTypes::ECountry, 0 for every country.
    uint32_t uiCountry = 0;
    // Two ISO 639 letters, first * 256 + second; 0 for every language.
    uint32_t uiLanguage = 0;
    // 0 not specified, 1 male, 2 female.
    uint32_t uiGender = 0;
    // An index of kAgeRanges.
    uint32_t uiAgeRange = 0;
};

struct TAgeRange
{
    const char* pszText;
    uint16_t uiMinimum;
    // 0xFFFF: no upper bound.
    uint16_t uiMaximum;
};
// By the age list's item data; the first is "<All ages>" (string 454).
inline constexpr std::array<TAgeRange, 7> kAgeRanges = {{
    {"", 0, 0xFFFF},
    {"20-23", 20, 23},
    {"24-27", 24, 27},
    {"28-32", 28, 32},
    {"33-39", 33, 39},
    {"40-49", 40, 49},
    {"50+", 50, 0xFFFF},
}};

struct TGenderEntry
{
    uint32_t uiStringId;
    uint32_t uiData;
};
// The gender list in its order: "<Do not specify>", "Female", "Male".
inline constexpr std::array<TGenderEntry, 3> kGenderEntries = {{{455, 0}, {201, 2}, {200, 1}}};

// Nothing typed and every list at its first entry: the search would ask
// for the whole directory.
bool IsEmptySearch(const TSearchCriteria& criteria);
// Gender and age narrow a search only once a name, state, city, country or
// language is given.
bool AllowsGenderAndAge(const TSearchCriteria& criteria);

// The record sent. The texts go unchanged (the server checks them); the
// catalogue's record carries country and language in 16 bits and the
// gender in a byte, so larger values are cut to those.
CVoipSignalingMessageV2::IESearchInfoV2 MakeSearchInfo(const TSearchCriteria& criteria);

// Every language code with an English name, ascending, with that name.
std::vector<std::pair<uint32_t, std::string>> GetSearchLanguages();

} // namespace Zeq::Ng
