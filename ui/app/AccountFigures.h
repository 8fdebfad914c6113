#pragma once
// What the main window makes of the service's balance updates: the credit
// text, the low-balance rule and the banner's query. Free of windows; UI
// thread.
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

// The credit (the negated amount) in the locale's currency form with the
// balance's currency: a debt shows with its minus sign. False, with the
// text empty, for an amount whose credit has no figure.
bool FormatCreditText(const CVoipSignalingMessageV2::IEBalanceV4& balance, std::string& sText);

// What the low-balance notice does with an amount: the credit between 0
// and the threshold (cents × 1000) shows the notice unless its marker is
// set; at or above it the marker is cleared; no credit leaves it alone.
enum class ELowBalance
{
    Nothing,
    ShowUnlessMarked,
    ClearMarker
};
ELowBalance CheckLowBalance(int64_t i64Amount, int iThresholdCents);

// The banner's query: the parts given, in order, joined by "&".
struct TBannerValues
{
    std::optional<std::string> sUserName;
    std::optional<int> iLanguageId;
    std::optional<std::string> sCurrency;
    std::optional<int64_t> i64Amount;
    std::optional<char> cCondition;
    std::optional<std::string> sPstnNumber;
};
std::string BuildBannerQuery(const TBannerValues& values);
// The client web host's banner page with the query.
std::string BuildBannerAddress(const TBannerValues& values);

} // namespace Zeq::Ng
