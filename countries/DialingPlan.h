#pragma once
#include "countries/VoipCommonTypes.h"

#include <string>

namespace Zeq::Ng {

// How the numbers of a country are dialled; drives the conversion of typed
// numbers to international form.
enum EDialingPlanKind : int {
    DialingPlanStandard = 1, // access prefix, trunk prefix and calling code
    DialingPlanNoTrunkPrefix = 2, // national numbers are dialled without a trunk prefix
    DialingPlanNone = 3, // the value has no plan
    DialingPlanShared = 4, // a territory dialling within another country's plan
};

// The dialling plan of a country: the international access prefix, the trunk
// prefix and the calling code. The three strings are always overwritten;
// without a plan they become "00", "0" and "" and the result is
// DialingPlanNone. May be called from any thread.
EDialingPlanKind GetCountryDialingCodes(CVoipCommonTypes::ECountry country, std::string& accessPrefix,
    std::string& trunkPrefix, std::string& callingCode);

} // namespace Zeq::Ng
