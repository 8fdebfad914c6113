/*
 * Checks both edges of the range CheckSmsSchedule accepts, and the end date, against a fixed local
 * now of 2026-03-14 10:30:20.
 */
#include "ui/panes/SmsSchedule.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

// The fields are stored without a check, so an impossible date such as 31 April can be built for
// the NoDate case.
TDateTime LocalAt(int iYear, int iMonth, int iDay, int iHour, int iMinute, int iSecond)
{
    TDateTime when;
    when.tDate = {uint16_t(iYear), uint16_t(iMonth), uint16_t(iDay)};
    when.tTime = {uint16_t(iHour), uint16_t(iMinute), uint16_t(iSecond)};
    return when;
}

TEST(SmsScheduleTest, AcceptsTheCurrentMinuteUpToFiveYearsAhead)
{
    std::time_t now = 0;
    ASSERT_TRUE(LocalAt(2026, 3, 14, 10, 30, 20).GetTime(now));
    struct TScheduleCase
    {
        const char* pszCase;
        TDateTime picked; // the pickers' date and time; seconds are not shown
        ESmsSchedule eResult;
    };
    // Now lies 20 seconds into its minute: 10:30 counts as 10:30:59 and passes, 10:29 counts as
    // 10:29:59 and is past. At the far edge 2031-03-14 passes up to 23:59, and the next midnight
    // is TooFar.
    const TScheduleCase cases[] = {
        {"the current minute, second 59 added", LocalAt(2026, 3, 14, 10, 30, 0), ESmsSchedule::Accepted},
        {"the previous minute", LocalAt(2026, 3, 14, 10, 29, 0), ESmsSchedule::Past},
        {"yesterday, later in the day", LocalAt(2026, 3, 13, 23, 0, 0), ESmsSchedule::Past},
        {"the last day the picker offers", LocalAt(2031, 3, 14, 23, 59, 0), ESmsSchedule::Accepted},
        {"beyond five years", LocalAt(2031, 3, 15, 0, 0, 0), ESmsSchedule::TooFar},
        {"no calendar day", LocalAt(2026, 4, 31, 12, 0, 0), ESmsSchedule::NoDate},
    };
    for (const TScheduleCase& test : cases) {
        SCOPED_TRACE(test.pszCase);
        // A value unlike the picks below, so the else branch can show that a refused pick leaves
        // when untouched.
        TDateTime when = LocalAt(1999, 1, 1, 1, 1, 1);
        EXPECT_EQ(CheckSmsSchedule(test.picked.tDate, test.picked.tTime, now, when), test.eResult);
        if (test.eResult == ESmsSchedule::Accepted) {
            TDateTime expected = test.picked;
            expected.tTime.uiSecond = 0;
            EXPECT_EQ(when, expected);
        } else {
            EXPECT_EQ(when, LocalAt(1999, 1, 1, 1, 1, 1));
        }
    }
    EXPECT_EQ(GetSmsScheduleEnd(now), (TDate {2031, 3, 14}));
}

} // namespace
} // namespace Zeq::Ng
