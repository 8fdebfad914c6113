/*
 * Copies a country's dialling codes from its table row into the caller's strings and returns the
 * kind of plan stored there.
 */
#include "countries/DialingPlan.h"

#include "countries/CountryTables.h"

namespace Zeq::Ng {

EDialingPlanKind GetCountryDialingCodes(CVoipCommonTypes::ECountry country, std::string& accessPrefix,
    std::string& trunkPrefix, std::string& callingCode)
{
    const TCountryRow* pRow = FindCountryRow(country);
    // A value without a row gets the same result as a row without a plan, so callers cannot tell
    // the two apart here; IsValidCountry can.
    if (!pRow) {
        accessPrefix = "00";
        trunkPrefix = "0";
        callingCode.clear();
        return DialingPlanNone;
    }
    // Rows without a plan carry the defaults and DialingPlanNone themselves.
    accessPrefix = pRow->pszAccessPrefix;
    trunkPrefix = pRow->pszTrunkPrefix;
    callingCode = pRow->pszCallingCode;
    return pRow->eKind;
}

} // namespace Zeq::Ng
