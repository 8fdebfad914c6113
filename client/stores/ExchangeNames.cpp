#include "client/stores/ExchangeNames.h"

#include "client/stores/language/LanguageNames.h"
#include "countries/Country.h"
#include "desktop/language/LanguageNameToIsoCode.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {
namespace {

using ECountry = CVoipCommonTypes::ECountry;

// The highest ISO 3166-1 numeric code.
constexpr int32_t kLastCountryValue = 999;
constexpr int32_t kSaintMartin = 663;

// Countries of the table the exchange files do not name: the newer codes of
// the former Netherlands Antilles and of South Sudan, and the withdrawn code
// of Sudan (its current code keeps the name).
bool IsLeftOut(int32_t iValue)
{
    return iValue == 531 || iValue == 534 || iValue == 535 || iValue == 728 || iValue == 736;
}

uint32_t PackLanguage(char cFirst, char cSecond)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(cFirst)) * 256 + static_cast<unsigned char>(cSecond);
}

} // namespace

std::string GetSexName(int32_t iSex)
{
    switch (iSex) {
    case 1: return "Male";
    case 2: return "Female";
    default: return "Unknown";
    }
}

int32_t ParseSexName(std::string_view sText)
{
    if (sText == "Male")
        return 1;
    if (sText == "Female")
        return 2;
    return 0;
}

int32_t ParseCountry(std::string_view sText)
{
    const std::string sLower = ToLowerAscii(sText);
    for (int32_t iValue = 1; iValue <= kLastCountryValue; ++iValue) {
        const auto country = static_cast<ECountry>(iValue);
        if (IsLeftOut(iValue) || !IsValidCountry(country))
            continue;
        const std::string sName =
            iValue == kSaintMartin ? std::string("Saint Martin") : GetCountryName(country, std::string());
        if (sLower == GetCountryIsoCode(country) || sLower == ToLowerAscii(sName))
            return iValue;
    }
    return 0;
}

uint32_t ParseLanguage(std::string_view sText)
{
    const std::string sLower = ToLowerAscii(sText);
    if (sLower.size() == 2) {
        const uint32_t uiCode = PackLanguage(sLower[0], sLower[1]);
        return IsKnownLanguage(uiCode) ? uiCode : 0;
    }
    std::string sCode;
    if (LanguageNameToIsoCode(sLower, sCode) && sCode.size() == 2)
        return PackLanguage(sCode[0], sCode[1]);
    return 0;
}

} // namespace Zeq::Ng
