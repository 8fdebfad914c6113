/*
 * Turns enumeration values into display names, through position-based tables for the small
 * enumerations and through the country and language lookups for the rest. A value outside its
 * table yields a fallback text, so callers can pass numbers straight from a received message.
 */
#include "protocol/service/SharedEnumNames.h"

#include "client/stores/language/LanguageNames.h"
#include "countries/Country.h"

#include <cstdint>

namespace Zeq::Ng::Messaging::Catalogue {
namespace {

constexpr char kUnknown[] = "Unknown";

// Names of values first, first + 1, ...
template<size_t N> const char* NameFrom(int32_t iFirst, const char* const (&names)[N], int32_t iValue)
{
    // The lower bound is tested first, so the subtraction never goes negative. With 11 names from
    // 1, value 7 reads index 6, 11 reads the last name and 12 is unknown.
    if (iValue < iFirst || iValue - iFirst >= static_cast<int32_t>(N)) {
        return kUnknown;
    }
    return names[iValue - iFirst];
}

} // namespace

const char* PhoneNrTypeName(CVoipSignalingMessageV2::EPhoneNrType eType)
{
    static const char* const names[] = {"Unspecified", "Home", "Office", "Mobile", "Voip", "Fax"};
    return NameFrom(0, names, eType);
}

const char* ConnectionMethodName(CVoipSignalingMessageV2::EConnectionMethod eMethod)
{
    // Position is meaning: these names start at value 1, so 0 is unknown, and an entry inserted in
    // the middle would rename all that follow.
    static const char* const names[] = {"Udp", "Tcp", "Sip", "H323", "Zav", "Ssl"};
    return NameFrom(1, names, eMethod);
}

const char* PlatformName(::CVoipCommonTypes::EPlatform ePlatform)
{
    static const char* const names[] = {"WindowsDesktop", "iOS", "Android", "Symbian", "BlackBerry", "WP7",
        "ZeriDarevo-Mac", "WindowsMobile", "WindowsPhone8", "WindowsRT", "HTML"};
    return NameFrom(1, names, ePlatform);
}

const char* GenderName(CVoipSignalingMessageV2::EGender eGender)
{
    // Value 0 has a name of its own here, distinct from the fallback for values beyond 2.
    static const char* const names[] = {"Unspecified", "Male", "Female"};
    return NameFrom(0, names, eGender);
}

std::string CountryName(Zeq::Ng::CVoipCommonTypes::ECountry eCountry)
{
    return Zeq::Ng::GetCountryName(eCountry, kUnknown);
}

std::string LanguageName(::CVoipCommonTypes::ELanguage eLanguage)
{
    return Zeq::Ng::GetLanguageName(static_cast<uint32_t>(eLanguage), kUnknown);
}

} // namespace Zeq::Ng::Messaging::Catalogue
