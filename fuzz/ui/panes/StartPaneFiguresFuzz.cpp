// The account figures the service sends for the start pane, as the window
// reads and writes them: from a signaling message (first byte even), or
// figures of any value (odd). Every line is written, the credit line never
// empty, and the free-days timer stays within a day.
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzReader.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/panes/StartPaneFigures.h"
#include "ui/panes/StartPaneTexts.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using ::TDateTime;
using Zeq::Ng::TStartPaneFigures;

int64_t Int64(TFuzzReader& reader)
{
    uint64_t uiValue = 0;
    // The first byte becomes the highest: seven zero bytes and a 1 give 1. The shift is done
    // unsigned, and memcpy then carries the bit pattern over, so eight 0xFF bytes give -1.
    for (int i = 0; i < 8; ++i)
        uiValue = uiValue << 8 | reader.Byte();
    int64_t iValue = 0;
    std::memcpy(&iValue, &uiValue, sizeof(iValue));
    return iValue;
}

uint16_t Short(TFuzzReader& reader)
{
    // The high byte is read in a statement of its own because the operands of | have no fixed
    // order; two reads in one expression could swap the bytes.
    const uint16_t uiHigh = reader.Byte();
    return static_cast<uint16_t>(uiHigh << 8 | reader.Byte());
}

TDateTime DateTime(TFuzzReader& reader)
{
    TDateTime dateTime;
    // A braced list is evaluated left to right, so the numbers come off the input in field order.
    // None is checked for range.
    dateTime.tDate = {Short(reader), Short(reader), Short(reader)};
    dateTime.tTime = {Short(reader), Short(reader), Short(reader)};
    return dateTime;
}

void WriteLines(const TStartPaneFigures& figures, const TDateTime* pServerTime)
{
    for (const bool bBonusEnabled : {false, true}) {
        FuzzCheck(!Zeq::Ng::FormatCreditLine(figures, bBonusEnabled).empty());
        const std::string sExpiration = Zeq::Ng::FormatExpirationLine(figures, bBonusEnabled);
        // The expiration line must be empty exactly when there are no free days, whatever the
        // bonus switch says.
        FuzzCheck(sExpiration.empty() == !figures.bFreeDays);
    }
    FuzzCheck(!Zeq::Ng::FormatFreeDaysText(figures).empty());
    // 24 * 60 * 60 * 1000 ms is one day; the bound must hold for a null server time too.
    FuzzCheck(Zeq::Ng::GetFreeDaysTimerMs(pServerTime) <= 86400000u);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize == 0 || uiSize > 0xFFFF)
        return 0;
    if (pData[0] % 2 == 0) {
        CVoipSignalingMessageV2 message;
        if (!message.Decode(CVoipSignalingMessageV2::ptConnectionServer, pData + 1, static_cast<uint32_t>(uiSize - 1), true))
            return 0;
        TStartPaneFigures figures;
        Zeq::Ng::ReadStartPaneFigures(message, figures);
        WriteLines(figures, message.HasDateTimeV1 ? &message.DateTimeV1.tDateTime : nullptr);
        return 0;
    }
    TFuzzReader reader {pData + 1, uiSize - 1};
    TStartPaneFigures figures;
    // Bits from the lowest: free days, voucher, bonus, the three bonus members, balance, server
    // time; 0x81 sets free days and server time. Each figure is read even when its bit is clear,
    // so flipping a bit does not shift the bytes of the others.
    const uint8_t uiFlags = reader.Byte();
    figures.bFreeDays = uiFlags & 1;
    // Takes all twelve bytes of a date and time, though only the date is kept.
    figures.freeDaysEnd = DateTime(reader).tDate;
    figures.iFreeDaysLeft = Int64(reader);
    figures.bVoucher = uiFlags & 2;
    figures.voucherEnd = DateTime(reader);
    figures.iVoucherSecondsLeft = Int64(reader);
    figures.bBonus = uiFlags & 4;
    figures.bonus = {(uiFlags & 8) != 0, (uiFlags & 16) != 0, (uiFlags & 32) != 0};
    figures.bBalance = uiFlags & 64;
    figures.iBalance = Int64(reader);
    figures.sCurrency = reader.Text(16);
    const TDateTime serverTime = DateTime(reader);
    WriteLines(figures, uiFlags & 128 ? &serverTime : nullptr);
    return 0;
}
