/*
 * Pins the wording and the arithmetic of the start pane's texts with tables of figures and
 * expected results. Amounts are expected in the form the locale formatter gives, so the checks do
 * not depend on the locale of the machine. The other texts are compared literally and need the
 * English strings. The timer and marker tests cover the edges of their ranges as well as values
 * outside them.
 */
#include "ui/panes/StartPaneTexts.h"

#include <gtest/gtest.h>

#include <climits>

#include "client/kernel/TranslatedStrings.h"
#include "ui/app/base/LocaleCurrency.h"

namespace Zeq::Ng {
namespace {

// Runs the expected number through the same locale formatter as the code under test, so symbol and
// separators agree on any machine. A formatter failure is reported here and not mistaken for a
// wrong credit line.
std::string Money(const std::string& sCurrency, const std::string& sNumber)
{
    std::string sText;
    EXPECT_TRUE(FormatLocaleCurrency(sCurrency, sNumber, sText, -1));
    return sText;
}

TEST(StartPaneTextsTest, CreditShowsWholeCentsOfTheSignedCredit)
{
    struct TCase
    {
        int64_t iBalance;
        bool bFreeDays;
        const char* pszNumber; // nullptr: no amount shown
        const char* pszText;
    };
    // The sign flips between balance and credit: -250000 is a credit of 2.50, 150000 a debt shown
    // as -1.50. The two rows with zero differ only in bFreeDays, which selects the closing words.
    const TCase cases[] = {
        {-250000, false, "2.50", "Your account credit is: %s"},
        {150000, false, "-1.50", "Your account credit is: %s"},
        {50000, false, "-0.50", "Your account credit is: %s"},
        // Below a cent is dropped.
        {-250999, false, "2.50", "Your account credit is: %s"},
        {0, false, "0.00", "Your account credit is: %s (FREE trial calls available, check your registration email)"},
        {0, true, "0.00", "Your account credit is: %s (You cannot call non free destinations now)"},
        // Credits that do not fit: no figure.
        {INT64_MIN, false, nullptr, "No credit information available"},
        {INT64_MAX, false, nullptr, "No credit information available"},
    };
    for (const TCase& c : cases) {
        TStartPaneFigures figures;
        figures.bBalance = true;
        figures.iBalance = c.iBalance;
        figures.sCurrency = "EUR";
        figures.bFreeDays = c.bFreeDays;
        // Rows without a number expect their text as it stands; the others have the formatted
        // amount put in place of %s.
        const std::string sExpected
            = c.pszNumber != nullptr ? FormatTextWith(c.pszText, Money("EUR", c.pszNumber)) : c.pszText;
        EXPECT_EQ(FormatCreditLine(figures, false), sExpected) << c.iBalance;
    }
}

TEST(StartPaneTextsTest, BonusTrialNeedsTheSwitchAndAFlag)
{
    TStartPaneFigures figures;
    figures.bBalance = true;
    figures.sCurrency = "EUR";
    figures.bBonus = true;
    // The second flag alone is enough. The balance stays at its default of 0, without which the
    // bonus wording would not be chosen.
    figures.bonus = {false, true, false};
    const std::string sBonus = FormatTextWith(
        "Your account credit is: %s (Only FREE/BONUS trial calls available)", Money("EUR", "0.00"));
    EXPECT_EQ(FormatCreditLine(figures, true), sBonus);
    EXPECT_NE(FormatCreditLine(figures, false), sBonus);
    // The third flag stands for bonus free days and must not bring up the trial wording, even with
    // the switch on.
    figures.bonus = {false, false, true};
    EXPECT_NE(FormatCreditLine(figures, true), sBonus);
}

TEST(StartPaneTextsTest, VoucherCountsTheUnitStartedAsWhole)
{
    struct TCase
    {
        int64_t iSeconds;
        const char* pszText;
    };
    // The rows sit on the edges between units: 90000 seconds are a day and an hour and read as 2
    // days, 60 is the first value told in minutes, 59 the last one below them, and 0 counts as no
    // voucher time at all.
    const TCase cases[] = {
        {90000, "You have 2 days left for UNLIMITED FREE calls"},
        {3600, "You have 2 hours left for UNLIMITED FREE calls"},
        {60, "You have 2 minutes left for UNLIMITED FREE calls"},
        {59, "You have less than one minute left for UNLIMITED FREE calls"},
        {0, "No credit information available"},
    };
    for (const TCase& c : cases) {
        TStartPaneFigures figures;
        figures.bVoucher = true;
        figures.iVoucherSecondsLeft = c.iSeconds;
        EXPECT_EQ(FormatCreditLine(figures, false), c.pszText) << c.iSeconds;
    }
}

TEST(StartPaneTextsTest, FreeDaysLines)
{
    struct TCase
    {
        bool bFreeDays;
        int64_t iLeft;
        bool bBonus;
        const char* pszExpiration;
        const char* pszFreeDays;
    };
    // The first row has 3 days left but bFreeDays off, so the count must be ignored by both texts.
    // The row with -1 shows that a negative count reads as expired and is written as 0.
    const TCase cases[] = {
        {false, 3, false, "", "Freedays: 0"},
        {true, 0, false, "Your freedays have expired; normal rates will be applied.", "Freedays: 0"},
        {true, -1, true, "Your normal freedays have expired, bonus freeday(s) received.", "Freedays: 0"},
        {true, 1, false, "This is your last freeday. Tomorrow, normal rates will be applied.", "Freedays: 1"},
        {true, 1, true, "This is your last normal freeday, bonus freeday(s) received.", "Freedays: 1"},
        {true, 5, false, "You have 5 freedays left. After this period, normal rates will be applied.", "Freedays: 5"},
        {true, 5, true, "You have 5 normal freedays left, bonus freeday(s) received.", "Freedays: 5"},
    };
    for (const TCase& c : cases) {
        TStartPaneFigures figures;
        figures.bFreeDays = c.bFreeDays;
        figures.iFreeDaysLeft = c.iLeft;
        // The bonus part is always present and the switch is on, so the third flag alone decides
        // between the normal and the bonus wording.
        figures.bBonus = true;
        figures.bonus = {false, false, c.bBonus};
        EXPECT_EQ(FormatExpirationLine(figures, true), c.pszExpiration) << c.iLeft;
        EXPECT_EQ(FormatFreeDaysText(figures), c.pszFreeDays) << c.iLeft;
    }
}

TEST(StartPaneTextsTest, FreeDaysTimerRunsToTheEndOfTheServersDay)
{
    struct TCase
    {
        uint16_t uiHour, uiMinute, uiSecond;
        uint32_t uiMs;
    };
    // The target is 23:59:59, not midnight, so 0:00:00 gives 86399 seconds and 23:59:59 gives 0.
    const TCase cases[] = {
        {23, 0, 0, 3599000},
        {0, 0, 0, 86399000},
        {23, 59, 59, 0},
        // No time of day: a whole day, never a negative interval.
        {25, 0, 0, 86400000},
        {12, 60, 0, 86400000},
    };
    for (const TCase& c : cases) {
        TDateTime when;
        // The date plays no part in the interval; any valid day would do.
        when.tDate = {2026, 12, 15};
        when.tTime = {c.uiHour, c.uiMinute, c.uiSecond};
        EXPECT_EQ(GetFreeDaysTimerMs(&when), c.uiMs) << c.uiHour << ":" << c.uiMinute;
    }
    EXPECT_EQ(GetFreeDaysTimerMs(nullptr), 86400000u);
}

TEST(StartPaneTextsTest, NoticeMarkerTable)
{
    // A second copy of the table, so that a name moved or altered in the code under test shows up
    // here.
    const char* const kNames[] = {"LowBalance", "MaxFreeCallsReached", "DestinationNotFreeCall", "BalanceTooLowCall",
        "FreeTimeLimitReachedCall", "TestTimeLimitReachedCall", "MaxFreeTrialCallsReachedCall",
        "DestinationNotFreeClick2Call", "BalanceTooLowClick2Call", "FreeTimeLimitReachedClick2Call",
        "TestTimeLimitReachedClick2Call", "MaxFreeTrialCallsReachedClick2Call"};
    for (int32_t iKind = 1; iKind <= 12; ++iKind) {
        ASSERT_NE(GetNoticeMarkerName(iKind), nullptr) << iKind;
        EXPECT_STREQ(GetNoticeMarkerName(iKind), kNames[iKind - 1]);
        EXPECT_EQ(IsNoticeMarkedOnce(iKind), iKind <= 2) << iKind;
    }
    // The values next to both ends of the range, and a negative one, must not index the table.
    for (int32_t iKind : {0, 13, -1})
        EXPECT_EQ(GetNoticeMarkerName(iKind), nullptr) << iKind;
}

} // namespace
} // namespace Zeq::Ng
