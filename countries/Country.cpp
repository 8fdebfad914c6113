/*
 * Answers questions about a country value from the row that FindCountryRow returns, with a
 * fallback when it returns null.
 */
#include "countries/Country.h"

#include "countries/CountryTables.h"

namespace Zeq::Ng {

std::string GetCountryName(CVoipCommonTypes::ECountry country, std::string defaultName)
{
    const TCountryRow* pRow = FindCountryRow(country);
    return pRow ? std::string(pRow->pszName) : std::move(defaultName);
}

std::string GetCountryIsoCode(CVoipCommonTypes::ECountry country)
{
    const TCountryRow* pRow = FindCountryRow(country);
    return pRow && pRow->pszIsoCode ? std::string(pRow->pszIsoCode) : std::string("??");
}

bool IsValidCountry(CVoipCommonTypes::ECountry country)
{
    return FindCountryRow(country) != nullptr;
}

} // namespace Zeq::Ng
