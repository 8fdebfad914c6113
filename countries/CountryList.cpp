/*
 * Copies country lists and compares them as sets by searching each list for the elements of the
 * other, which takes time proportional to the product of their lengths.
 */
#include "countries/CountryList.h"

#include <algorithm>

namespace Zeq::Ng {

namespace {

bool ContainsAll(const std::vector<CVoipCommonTypes::ECountry>& values,
    const std::vector<CVoipCommonTypes::ECountry>& in)
{
    return std::all_of(values.begin(), values.end(),
        [&](CVoipCommonTypes::ECountry country) { return std::find(in.begin(), in.end(), country) != in.end(); });
}

} // namespace

void CCountryList::Copy(const CCountryList& other)
{
    if (this != &other)
        m_countries = other.m_countries;
}

bool CCountryList::IsSameSet(const CCountryList& other) const
{
    // Both directions are needed: every element of {1, 1} is in {1, 2}, but 2 is missing the other
    // way round. {1, 1, 2} and {1, 2, 2} pass, as multiplicity is not compared.
    return m_countries.size() == other.m_countries.size() && ContainsAll(m_countries, other.m_countries)
        && ContainsAll(other.m_countries, m_countries);
}

} // namespace Zeq::Ng
