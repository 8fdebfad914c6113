/*
 * Holds the country and prefix tables as compile-time constants and finds a country's row in
 * constant time. An index built by the compiler turns a value into a row number, so a lookup needs
 * one range check and two array reads. The prefix tables are only handed out as spans; searching
 * them is left to the callers.
 */
#include "countries/CountryTables.h"

#include <array>
#include <iterator>

namespace Zeq::Ng {
namespace {

constexpr TCountryRow kCountryRows[] = {
#include "countries/CountryRows.inc"
};

constexpr TPrefixRow kPrefixTableA[] = {
#include "countries/PrefixTableA.inc"
};

constexpr TPrefixRow kPrefixTableB[] = {
#include "countries/PrefixTableB.inc"
};

// The first and last rows serve as the bounds, so the rows must be in ascending order. A value
// outside the bounds would index past the array below and stop the compilation.
constexpr int32_t kFirstValue = kCountryRows[0].iValue;
constexpr int32_t kLastValue = kCountryRows[std::size(kCountryRows) - 1].iValue;

// Row index + 1 of every value from the first to the last; 0 for no row.
constexpr auto kRowByValue = [] {
    std::array<uint16_t, kLastValue - kFirstValue + 1> index {};
    for (size_t i = 0; i < std::size(kCountryRows); ++i)
        index[kCountryRows[i].iValue - kFirstValue] = static_cast<uint16_t>(i + 1);
    return index;
}();

} // namespace

const TCountryRow* FindCountryRow(CVoipCommonTypes::ECountry country)
{
    // Must come before the subtraction, which yields a valid index only within the bounds.
    if (country < kFirstValue || country > kLastValue)
        return nullptr;
    uint16_t uiRow = kRowByValue[country - kFirstValue];
    // The index stores row + 1 so that 0 can mean a gap between values; the 1 is taken off again
    // here.
    return uiRow ? &kCountryRows[uiRow - 1] : nullptr;
}

std::span<const TCountryRow> GetCountryRows()
{
    return kCountryRows;
}

std::span<const TPrefixRow> GetPrefixTableA()
{
    return kPrefixTableA;
}

std::span<const TPrefixRow> GetPrefixTableB()
{
    return kPrefixTableB;
}

} // namespace Zeq::Ng
