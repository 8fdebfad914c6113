/*
 * Copies the free-days, voucher, bonus and balance parts of a signaling message into plain
 * figures, each part guarded by the message's own Has flag.
 */
#include "ui/panes/StartPaneFigures.h"

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

void ReadStartPaneFigures(const CVoipSignalingMessageV2& message, TStartPaneFigures& figures)
{
    // Must come first: without it, a part missing from this message would keep the values of an
    // earlier one.
    figures = TStartPaneFigures();
    if (message.HasFreeDaysExpirationInfoV1) {
        figures.bFreeDays = true;
        figures.freeDaysEnd = message.FreeDaysExpirationInfoV1.tDate;
        figures.iFreeDaysLeft = message.FreeDaysExpirationInfoV1.uiValue;
    }
    if (message.HasVoucherExpirationInfoV1) {
        figures.bVoucher = true;
        figures.voucherEnd = message.VoucherExpirationInfoV1.tDateTime;
        figures.iVoucherSecondsLeft = message.VoucherExpirationInfoV1.uiValue;
    }
    if (message.HasBonusV2) {
        figures.bBonus = true;
        // The size of figures.bonus sets the count, so aFlags must hold at least that many
        // entries.
        for (size_t i = 0; i < figures.bonus.size(); ++i)
            figures.bonus[i] = message.BonusV2.aFlags[i];
    }
    if (message.HasBalanceV4) {
        figures.bBalance = true;
        figures.iBalance = message.BalanceV4.iAmount;
        figures.sCurrency = message.BalanceV4.sCurrency;
    }
}

} // namespace Zeq::Ng
