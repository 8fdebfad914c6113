#pragma once
// The account figures the service sends with the log-on answer and with
// balance updates, as the main window keeps them and the start pane shows
// them. UI thread.
#include <array>
#include <cstdint>
#include <string>

#include "protocol/signaling/DateTime.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

struct TStartPaneFigures
{
    // Free days: the date they end and the days left.
    bool bFreeDays = false;
    TDate freeDaysEnd;
    int64_t iFreeDaysLeft = 0;
    // A voucher of unlimited free calls: when it ends and the seconds left.
    bool bVoucher = false;
    TDateTime voucherEnd;
    int64_t iVoucherSecondsLeft = 0;
    // The three bonus flags: trial calls (first two) and bonus free days.
    bool bBonus = false;
    std::array<bool, 3> bonus {};
    // In hundred-thousandths of the currency; negative while in credit.
    bool bBalance = false;
    int64_t iBalance = 0;
    std::string sCurrency;
};

// The figures an account update carries; those it lacks are reset.
void ReadStartPaneFigures(const CVoipSignalingMessageV2& message, TStartPaneFigures& figures);

} // namespace Zeq::Ng
