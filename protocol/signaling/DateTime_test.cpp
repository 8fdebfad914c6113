/*
 * Exercises the calendar structs in a fixed UTC zone: defaults, ordering, comparison with a
 * std::time_t and conversion both ways. The conversions go through the process's local zone, so
 * the fixture sets it before each test, and the expected clock times hold only because of that.
 */
#include "protocol/signaling/DateTime.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

class DateTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Changing TZ alone need not reach the C library's cached zone; tzset makes it read the
        // variable again. The setting is process-wide and outlasts the test.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(DateTimeTest, DefaultsAre1980January1stMidnight)
{
    const TDateTime tValue;
    EXPECT_EQ(tValue, TDateTime());
    EXPECT_EQ(tValue.tDate, (TDate {1980, 1, 1}));
    EXPECT_EQ(tValue.tTime, (TTime {0, 0, 0}));
}

TEST_F(DateTimeTest, DatesCompareFieldByFieldInOrder)
{
    struct TCase
    {
        TDate tLeft;
        TDate tRight;
        bool bEqual;
        bool bLess;
        bool bGreater;
    };
    // 1980-02-01 against 1980-01-31 fails if the day is weighed before the month.
    const TCase cases[] = {
        {{1980, 1, 2}, {1980, 1, 1}, false, false, true},
        {{1979, 12, 31}, {1980, 1, 1}, false, true, false},
        {{1980, 1, 1}, {1980, 1, 1}, true, false, false},
        {{1980, 2, 1}, {1980, 1, 31}, false, false, true},
        {{2000, 1, 1}, {1999, 12, 31}, false, false, true},
        {{0, 0, 0}, {1980, 1, 1}, false, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tLeft.uiYear << "-" << c.tLeft.uiMonth << "-" << c.tLeft.uiDay);
        EXPECT_EQ(c.tLeft == c.tRight, c.bEqual);
        EXPECT_EQ(c.tLeft < c.tRight, c.bLess);
        EXPECT_EQ(c.tLeft > c.tRight, c.bGreater);
    }
    EXPECT_TRUE((TTime {10, 0, 0}) > (TTime {9, 59, 59}));
    EXPECT_TRUE((TTime {9, 59, 58}) < (TTime {9, 59, 59}));
}

TEST_F(DateTimeTest, ComparesWithAPointInTime)
{
    const std::time_t tNoon = 1700049600; // 2023-11-15 12:00:00 UTC
    // A date or a time of day is compared with its own part of the instant, so 12:00:01 is greater
    // than noon whatever the day.
    EXPECT_TRUE((TDate {2023, 11, 15}) == tNoon);
    EXPECT_TRUE((TDate {2023, 11, 14}) < tNoon);
    EXPECT_TRUE((TTime {12, 0, 1}) > tNoon);
    EXPECT_TRUE((TDateTime {{2023, 11, 15}, {11, 59, 59}}) < tNoon);
    EXPECT_TRUE((TDateTime {{2023, 11, 15}, {12, 0, 0}}) == tNoon);
    EXPECT_TRUE((TDateTime {{2023, 11, 16}, {0, 0, 0}}) > tNoon);
}

TEST_F(DateTimeTest, SetTimeOfZeroIsTheNoDateValue)
{
    TDate tDate;
    tDate.SetTime(0);
    EXPECT_EQ(tDate, (TDate {0, 0, 0}));
    EXPECT_TRUE(tDate < std::time_t(1700049600));
}

TEST_F(DateTimeTest, SetTimeAndGetTimeRoundTrip)
{
    TDateTime tValue;
    tValue.SetTime(1700049600);
    EXPECT_EQ(tValue, (TDateTime {{2023, 11, 15}, {12, 0, 0}}));
    std::time_t tBack = 0;
    ASSERT_TRUE(tValue.GetTime(tBack));
    EXPECT_EQ(tBack, 1700049600);
}

TEST_F(DateTimeTest, GetTimeOfAnInvalidWireValueFails)
{
    // mktime alone would normalize such fields, turning 2023-02-29 into 1 March, so rejecting them
    // takes an explicit check. 1899-12-31 is a real day and must fail too.
    const TDateTime cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{2024, 13, 1}, {0, 0, 0}},
        {{2023, 2, 29}, {0, 0, 0}},
        {{2024, 4, 31}, {0, 0, 0}},
        {{2024, 1, 1}, {24, 0, 0}},
        {{2024, 1, 1}, {0, 60, 0}},
        {{2024, 1, 1}, {65535, 65535, 65535}},
        {{1899, 12, 31}, {0, 0, 0}},
    };
    for (const TDateTime& c : cases) {
        // The preset 42 exposes a write to the output on failure.
        std::time_t tValue = 42;
        EXPECT_FALSE(c.GetTime(tValue)) << c.tDate.uiYear << "-" << c.tDate.uiMonth << "-" << c.tDate.uiDay;
        EXPECT_EQ(tValue, 42);
    }
    std::time_t tLeap = 0;
    EXPECT_TRUE((TDateTime {{2024, 2, 29}, {0, 0, 0}}).GetTime(tLeap));
}

} // namespace
