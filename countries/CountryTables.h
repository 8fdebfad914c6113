#pragma once
// The constant tables behind the country lookups, written by
// generate_tables.py. Readers outside this folder use the lookups in
// Country.h, DialingPlan.h and NumberPrefix.h.
#include "countries/DialingPlan.h"
#include "countries/VoipCommonTypes.h"

#include <cstdint>
#include <span>

namespace Zeq::Ng {

struct TCountryRow
{
    int32_t iValue;
    const char* pszName;
    const char* pszIsoCode; // null for the categories
    const char* pszAccessPrefix;
    const char* pszTrunkPrefix;
    const char* pszCallingCode; // empty without a plan
    EDialingPlanKind eKind;
};

struct TPrefixRow
{
    const char* pszPrefix;
    uint32_t uiLength;
    int32_t iCountry;
};

// The row of a value, or null when the value names no country or category.
const TCountryRow* FindCountryRow(CVoipCommonTypes::ECountry country);

// Every row in ascending order of its value.
std::span<const TCountryRow> GetCountryRows();

// Prefixes for the number fields: ascending, none begins with another.
std::span<const TPrefixRow> GetPrefixTableA();

// Prefixes for converted numbers, in the order they are tried: a longer
// prefix always before a shorter one that it extends.
std::span<const TPrefixRow> GetPrefixTableB();

} // namespace Zeq::Ng
