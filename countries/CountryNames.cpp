/*
 * Passes a plain number on to the country name lookup, with an empty string as the default.
 */
#include "countries/CountryNames.h"

#include "countries/Country.h"

namespace Zeq::Ng {

std::string CCountryNames::GetCountryName(int iCountry) const
{
    // The qualified name is needed because the member function hides the free function of the same
    // name.
    return Zeq::Ng::GetCountryName(static_cast<CVoipCommonTypes::ECountry>(iCountry), std::string());
}

} // namespace Zeq::Ng
