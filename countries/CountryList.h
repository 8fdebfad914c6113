#pragma once
// A plain list of countries, as the web configuration keeps the countries
// a setting applies to: appended in order, copied whole, and compared as a
// set.
#include "countries/VoipCommonTypes.h"

#include <cstddef>
#include <vector>

namespace Zeq::Ng {

class CCountryList
{
public:
    void AddTail(CVoipCommonTypes::ECountry country) { m_countries.push_back(country); }
    void RemoveAll() { m_countries.clear(); }
    size_t GetCount() const { return m_countries.size(); }
    const std::vector<CVoipCommonTypes::ECountry>& GetCountries() const { return m_countries; }

    // This list becomes the other's elements in their order.
    void Copy(const CCountryList& other);
    // Same count, and every element of each list is found in the other;
    // order does not matter and repeated values are not counted apart.
    bool IsSameSet(const CCountryList& other) const;

private:
    std::vector<CVoipCommonTypes::ECountry> m_countries;
};

} // namespace Zeq::Ng
