#pragma once
// What the start pane writes from the account figures: the credit line,
// the free-days expiry line and the main window's free-days text, the
// free-days timer's first interval, and the registry markers of the
// account notices. Translated texts; UI thread.
#include <cstdint>
#include <string>

#include "ui/panes/StartPaneFigures.h"

namespace Zeq::Ng {

// The credit in the locale's currency form with whole cents, or the
// voucher's time left; "No credit information available" without either.
// bBonusEnabled: the web configuration's bonus switch.
std::string FormatCreditLine(const TStartPaneFigures& figures, bool bBonusEnabled);
// The expiry of the free days; empty without free-days figures.
std::string FormatExpirationLine(const TStartPaneFigures& figures, bool bBonusEnabled);
// "Freedays: %d" with the days left (0 when none or used up).
std::string FormatFreeDaysText(const TStartPaneFigures& figures);

// Milliseconds from the server's time of day to 23:59:59, or a whole day
// without a time or with one that is no time of day (hour 25).
uint32_t GetFreeDaysTimerMs(const TDateTime* pServerTime);

// The marker value of an account notice kind (1 to 12); nullptr for any
// other kind.
const char* GetNoticeMarkerName(int32_t iKind);
// Kinds whose marker is written only while it reads 0: they are shown once
// until the condition clears.
bool IsNoticeMarkedOnce(int32_t iKind);

} // namespace Zeq::Ng
