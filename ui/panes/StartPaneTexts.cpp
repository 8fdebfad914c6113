/*
 * Turns the account figures into the translated lines of the start pane, and holds two small rules
 * for the free-days timer and the notice markers. The credit line tries the balance first, then
 * the voucher, then a fixed text for no information. The bonus flags change the wording only while
 * the caller's bonus switch is on. Nothing is kept between calls, so a line has to be formatted
 * again when the figures change.
 */
#include "ui/panes/StartPaneTexts.h"

#include <algorithm>
#include <climits>

#include "client/kernel/TranslatedStrings.h"
#include "ui/app/base/LocaleCurrency.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t IDS_CREDIT_BONUS_TRIAL = 178;
constexpr uint32_t IDS_CREDIT = 270;
constexpr uint32_t IDS_CREDIT_NO_PAID_CALLS = 301;
constexpr uint32_t IDS_FREEDAYS_EXPIRED_BONUS = 316;
constexpr uint32_t IDS_LAST_FREEDAY_BONUS = 318;
constexpr uint32_t IDS_FREEDAYS_LEFT_BONUS = 319;
constexpr uint32_t IDS_HOURS = 385;
constexpr uint32_t IDS_MINUTES = 387;
constexpr uint32_t IDS_NO_CREDIT_INFO = 497;
constexpr uint32_t IDS_VOUCHER_LEFT = 535;
constexpr uint32_t IDS_DAYS = 539;
constexpr uint32_t IDS_VOUCHER_LAST_MINUTE = 568;
constexpr uint32_t IDS_FREEDAYS_LEFT = 607;
constexpr uint32_t IDS_LAST_FREEDAY = 608;
constexpr uint32_t IDS_FREEDAYS_EXPIRED = 609;
constexpr uint32_t IDS_FREEDAYS = 816;
constexpr uint32_t IDS_CREDIT_FREE_TRIAL = 995;

constexpr int64_t kSecondsPerDay = 86400;
constexpr uint32_t kDayMs = 86400000;
constexpr int64_t kLastSecondOfDay = 23 * 3600 + 59 * 60 + 59;

// Either of the first two flags is enough; they count for nothing while the switch is off or the
// message brought no bonus part.
bool HasBonusTrial(const TStartPaneFigures& figures, bool bBonusEnabled)
{
    return bBonusEnabled && figures.bBonus && (figures.bonus[0] || figures.bonus[1]);
}

bool HasBonusFreeDays(const TStartPaneFigures& figures, bool bBonusEnabled)
{
    return bBonusEnabled && figures.bBonus && figures.bonus[2];
}

// Picks the largest unit that is filled at least once and adds one for the part begun. 90000
// seconds are 1 day and 1 hour, so the text says 2 days; 3600 give 2 hours and 60 give 2 minutes.
// Zero or a negative rest falls through to the text for no information.
std::string FormatVoucherText(int64_t iSecondsLeft)
{
    const int64_t iDays = iSecondsLeft / kSecondsPerDay;
    const int64_t iHours = iSecondsLeft % kSecondsPerDay / 3600;
    const int64_t iMinutes = iSecondsLeft % 3600 / 60;
    // The unit started counts as a whole one.
    if (iDays >= 1)
        return FormatTranslatedString(IDS_VOUCHER_LEFT, int(iDays + 1), LoadTranslatedString(IDS_DAYS));
    if (iHours >= 1)
        return FormatTranslatedString(IDS_VOUCHER_LEFT, int(iHours + 1), LoadTranslatedString(IDS_HOURS));
    if (iMinutes >= 1)
        return FormatTranslatedString(IDS_VOUCHER_LEFT, int(iMinutes + 1), LoadTranslatedString(IDS_MINUTES));
    if (iSecondsLeft >= 1)
        return LoadTranslatedString(IDS_VOUCHER_LAST_MINUTE);
    return LoadTranslatedString(IDS_NO_CREDIT_INFO);
}

} // namespace

std::string FormatCreditLine(const TStartPaneFigures& figures, bool bBonusEnabled)
{
    // Whole cents; what lies below them is dropped. A balance whose credit
    // does not fit the formatter shows no figure.
    std::string sNumber;
    // INT64_MIN has no positive counterpart, so it must be ruled out before the negation. Dividing
    // and multiplying by 1000 cuts toward zero: a balance of -250999 becomes a credit of 250000,
    // shown as 2.50, and 50000 becomes -0.50.
    if (figures.bBalance && figures.iBalance != INT64_MIN
        && FormatBalanceNumber(-figures.iBalance / 1000 * 1000, sNumber)) {
        const int64_t iCredit = -figures.iBalance;
        std::string sMoney;
        // When the locale form cannot be made, the bare number is shown without its currency.
        if (!FormatLocaleCurrency(figures.sCurrency, sNumber, sMoney, -1))
            sMoney = sNumber;
        uint32_t uiText = IDS_CREDIT;
        // The exact credit is tested here, not the cut one. At zero a bonus trial takes precedence
        // over the free-days and free-trial wordings.
        if (iCredit == 0 && HasBonusTrial(figures, bBonusEnabled))
            uiText = IDS_CREDIT_BONUS_TRIAL;
        else if (iCredit == 0)
            uiText = figures.bFreeDays ? IDS_CREDIT_NO_PAID_CALLS : IDS_CREDIT_FREE_TRIAL;
        return FormatTranslatedString(uiText, sMoney);
    }
    if (figures.bVoucher)
        return FormatVoucherText(figures.iVoucherSecondsLeft);
    return LoadTranslatedString(IDS_NO_CREDIT_INFO);
}

std::string FormatExpirationLine(const TStartPaneFigures& figures, bool bBonusEnabled)
{
    if (!figures.bFreeDays)
        return {};
    const bool bBonus = HasBonusFreeDays(figures, bBonusEnabled);
    const int64_t iLeft = figures.iFreeDaysLeft;
    if (iLeft <= 0)
        return LoadTranslatedString(bBonus ? IDS_FREEDAYS_EXPIRED_BONUS : IDS_FREEDAYS_EXPIRED);
    if (iLeft == 1)
        return LoadTranslatedString(bBonus ? IDS_LAST_FREEDAY_BONUS : IDS_LAST_FREEDAY);
    // The formatter is given an int, so a larger 64-bit count is capped instead of wrapping.
    return FormatTranslatedString(bBonus ? IDS_FREEDAYS_LEFT_BONUS : IDS_FREEDAYS_LEFT,
        int(std::min<int64_t>(iLeft, INT_MAX)));
}

std::string FormatFreeDaysText(const TStartPaneFigures& figures)
{
    const int64_t iLeft = figures.bFreeDays && figures.iFreeDaysLeft > 0 ? figures.iFreeDaysLeft : 0;
    return FormatTranslatedString(IDS_FREEDAYS, int(std::min<int64_t>(iLeft, INT_MAX)));
}

uint32_t GetFreeDaysTimerMs(const TDateTime* pServerTime)
{
    if (pServerTime == nullptr)
        return kDayMs;
    const TTime& time = pServerTime->tTime;
    // Rejecting odd fields here keeps the subtraction below from going negative, which the
    // unsigned result would turn into a huge interval.
    if (time.uiHour > 23 || time.uiMinute > 59 || time.uiSecond > 59)
        return kDayMs;
    // At 23:00:00 this is 82800, and 86399 - 82800 leaves 3599 seconds, or 3599000 ms. At 23:59:59
    // the result is 0. The largest, 86399000, fits the 32-bit result.
    const int64_t iNow = time.uiHour * 3600 + time.uiMinute * 60 + time.uiSecond;
    return uint32_t((kLastSecondOfDay - iNow) * 1000);
}

const char* GetNoticeMarkerName(int32_t iKind)
{
    static constexpr const char* kNames[] = {"LowBalance", "MaxFreeCallsReached", "DestinationNotFreeCall",
        "BalanceTooLowCall", "FreeTimeLimitReachedCall", "TestTimeLimitReachedCall", "MaxFreeTrialCallsReachedCall",
        "DestinationNotFreeClick2Call", "BalanceTooLowClick2Call", "FreeTimeLimitReachedClick2Call",
        "TestTimeLimitReachedClick2Call", "MaxFreeTrialCallsReachedClick2Call"};
    // Kinds count from 1 and the table from 0. The literal 12 must follow the table's length, and
    // the order of the names is what ties a name to its kind.
    return iKind >= 1 && iKind <= 12 ? kNames[iKind - 1] : nullptr;
}

bool IsNoticeMarkedOnce(int32_t iKind)
{
    return iKind == 1 || iKind == 2;
}

} // namespace Zeq::Ng
