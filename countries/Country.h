#pragma once
#include "countries/VoipCommonTypes.h"

#include <string>

namespace Zeq::Ng {

// Lookups on the country enumeration. All of them are direct table accesses
// without state and may be called from any thread.

// The English name of a country or category, or the default text for a value
// that names neither.
std::string GetCountryName(CVoipCommonTypes::ECountry country, std::string defaultName);

// The lower-case alpha-2 code from which the flag of a country is chosen;
// "??" for the categories and for values that name no country.
std::string GetCountryIsoCode(CVoipCommonTypes::ECountry country);

// Whether the value names a country or a category.
bool IsValidCountry(CVoipCommonTypes::ECountry country);

} // namespace Zeq::Ng
