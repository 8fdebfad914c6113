/*
 * Turns a charge answer into one line of price text. ReadChargeAnswer picks the amounts, using
 * SumChargeParts where they come in two parts, and BuildChargeText chooses the wording.
 * PhoneToPhoneChargeText chains the two and gives an empty text when no amounts can be read.
 * Nothing is kept between calls.
 */
#include "ui/contacts/ChargeText.h"

#include <limits>

#include "client/kernel/MoneyAmount.h"
#include "client/kernel/TranslatedStrings.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {
namespace {

constexpr uint32_t kFree = 196;
constexpr uint32_t kMinute = 383;
constexpr uint32_t kConnectionFee = 376;
constexpr uint32_t kPerCall = 749;
constexpr uint32_t kNotAvailable = 404;
constexpr uint32_t kFreeDaysExpired = 609;
constexpr uint32_t kFairUseExceeded = 334;
// FormatMoneyAmount is given a signed value, so a larger amount would turn negative in the cast.
constexpr uint64_t kLargest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

} // namespace

bool SumChargeParts(uint64_t uiFirst, uint64_t uiSecond, uint64_t& uiSum)
{
    // Comparing with the room left avoids the wrap itself: for the maximum plus 1, the room is the
    // maximum minus 1, so the test fails the sum and uiSum stays as it was.
    if (uiFirst > std::numeric_limits<uint64_t>::max() - uiSecond)
        return false;
    uiSum = uiFirst + uiSecond;
    return true;
}

std::string BuildChargeText(const TChargeInfo& info)
{
    std::string sText;
    // One amount out of range is enough to drop both figures. This test has to stay ahead of the
    // casts below.
    if (info.uiPerMinute > kLargest || info.uiConnectionFee > kLargest) {
        sText = LoadTranslatedString(kNotAvailable);
    } else if (info.uiPerMinute == 0 && info.uiConnectionFee == 0) {
        sText = LoadTranslatedString(kFree);
    } else {
        const std::string sFee = FormatMoneyAmount(static_cast<int64_t>(info.uiConnectionFee));
        const std::string sRate
            = FormatMoneyAmount(static_cast<int64_t>(info.uiPerMinute)) + " / " + LoadTranslatedString(kMinute);
        if (info.uiPerMinute != 0 && info.uiConnectionFee != 0)
            sText = sRate + " (" + LoadTranslatedString(kConnectionFee) + " " + sFee + ")";
        else if (info.uiPerMinute != 0)
            sText = sRate;
        else
            sText = sFee + " " + LoadTranslatedString(kPerCall);
    }
    // The notice follows whichever text was chosen, including the free and the unavailable one.
    if (info.iNotice == 1)
        sText += " (" + LoadTranslatedString(kFreeDaysExpired) + ")";
    else if (info.iNotice == 2)
        sText += " (" + LoadTranslatedString(kFairUseExceeded) + ")";
    return sText;
}

bool ReadChargeAnswer(const CVoipSignalingMessageV2& answer, TChargeInfo& info)
{
    // Clearing first keeps a notice from an earlier answer out of this one. After a false return
    // the fee may already be filled in, when only the rate overflowed, so info is not to be used.
    info = TChargeInfo();
    if (answer.HasClickToCallChargeInfoV1) {
        const auto& charge = answer.ClickToCallChargeInfoV1;
        if (!SumChargeParts(charge.uiFirst, charge.uiFourth, info.uiConnectionFee)
            || !SumChargeParts(charge.uiSecond, charge.uiFifth, info.uiPerMinute))
            return false;
    } else if (answer.HasChargeInfoV1) {
        info.uiConnectionFee = answer.ChargeInfoV1.uiFirst;
        info.uiPerMinute = answer.ChargeInfoV1.uiSecond;
    } else {
        return false;
    }
    if (answer.HasExtendedChargeInfoV1)
        info.iNotice = answer.ExtendedChargeInfoV1.uiValue;
    return true;
}

std::string PhoneToPhoneChargeText(const CVoipSignalingMessageV2& answer)
{
    TChargeInfo info;
    // ReadChargeAnswer would also accept the plain element, so the click-to-call form is demanded
    // here first.
    if (!answer.HasClickToCallChargeInfoV1 || !ReadChargeAnswer(answer, info))
        return {};
    return BuildChargeText(info);
}

} // namespace Zeq::Ng
