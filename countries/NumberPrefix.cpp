#include "countries/NumberPrefix.h"

#include "countries/CountryTables.h"

#include <algorithm>

namespace Zeq::Ng {
namespace {

std::string_view PrefixOf(const TPrefixRow& row)
{
    return {row.pszPrefix, row.uiLength};
}

} // namespace

bool GetCountryFromNumberPrefix(std::string_view number, CVoipCommonTypes::ECountry& country)
{
    // The table is sorted and no prefix begins with another, so the only row
    // that can fit is the greatest prefix not above the number.
    std::span<const TPrefixRow> rows = GetPrefixTableA();
    auto it = std::upper_bound(rows.begin(), rows.end(), number,
        [](std::string_view value, const TPrefixRow& row) { return value < PrefixOf(row); });
    if (it == rows.begin() || !number.starts_with(PrefixOf(*(it - 1))))
        return false;
    country = static_cast<CVoipCommonTypes::ECountry>((it - 1)->iCountry);
    return true;
}

bool GetCountryFromInternationalNumber(std::string_view number, CVoipCommonTypes::ECountry& country)
{
    if (number.empty())
        return false;
    for (const TPrefixRow& row : GetPrefixTableB()) {
        if (number.starts_with(PrefixOf(row))) {
            country = static_cast<CVoipCommonTypes::ECountry>(row.iCountry);
            return true;
        }
    }
    return false;
}

} // namespace Zeq::Ng
