#pragma once
// Texts that a call and a click-to-call compose alike, in the user's
// language.
#include <cstdint>
#include <ctime>
#include <string>

namespace Zeq::Ng {

// String ids of an end cause whose text depends on where the call was
// ended: here, at the other party, anywhere else.
struct TEndCauseTexts
{
    int32_t iCause;
    uint32_t uiHere;
    uint32_t uiThere;
    uint32_t uiOther;
};

// A connection fee and a per-minute rate (millionths of the account
// currency) as one text; empty when both are 0. A fee alone gets its label
// before or after it.
std::string FormatChargeText(uint64_t uiFee, uint64_t uiRate, bool bLabelFirst, const std::string& sFeeLabel);
// The connected time as "%02u:%02u:%02u" (the hours may take more digits):
// the stored duration, else the running time while bRunning; else, once
// both ticks are set, the duration is stored for later and nothing shows.
// False, sText untouched, when there is nothing to show.
bool FormatDurationText(uint32_t& uiDuration, bool bRunning, uint32_t uiConnectTick, uint32_t uiEndTick,
    std::string& sText);
// The local time of tStart alone, or with the day ("Today", "Yesterday" or
// the weekday) and date, seen from tNow.
std::string FormatStartTimeText(std::time_t tStart, bool bTimeOnly, std::time_t tNow);

} // namespace Zeq::Ng
