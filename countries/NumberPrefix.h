#pragma once
#include "countries/VoipCommonTypes.h"

#include <string_view>

namespace Zeq::Ng {

// The country of a number in international form (calling code first, digits
// only: clean it first) from its leading digits. Both return true and set
// country when a prefix fits, and leave country alone otherwise. They read
// constant tables only and may be called from any thread.

// The table behind the number fields: the flag follows the number while it
// is typed.
bool GetCountryFromNumberPrefix(std::string_view number, CVoipCommonTypes::ECountry& country);

// The table behind converted numbers; the longest fitting prefix decides.
bool GetCountryFromInternationalNumber(std::string_view number, CVoipCommonTypes::ECountry& country);

} // namespace Zeq::Ng
