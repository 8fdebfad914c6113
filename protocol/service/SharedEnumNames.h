#pragma once
// Value names of enumerations that other subsystems define and catalogue
// messages carry. Values without a name read "Unknown".
#include "countries/VoipCommonTypes.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <string>

namespace Zeq::Ng::Messaging::Catalogue {

const char* PhoneNrTypeName(CVoipSignalingMessageV2::EPhoneNrType eType);
const char* ConnectionMethodName(CVoipSignalingMessageV2::EConnectionMethod eMethod);
const char* PlatformName(::CVoipCommonTypes::EPlatform ePlatform);
const char* GenderName(CVoipSignalingMessageV2::EGender eGender);
// The English name of the country or of the packed language code.
std::string CountryName(Zeq::Ng::CVoipCommonTypes::ECountry eCountry);
std::string LanguageName(::CVoipCommonTypes::ELanguage eLanguage);

// For enumerations whose values have no names.
template<class E> const char* NoValueName(E)
{
    return "Unknown";
}

} // namespace Zeq::Ng::Messaging::Catalogue
