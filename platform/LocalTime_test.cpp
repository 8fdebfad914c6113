/*
 * Checks how fixed moments split into local fields, one in 2026 and one just before 1970, with the
 * time zone pinned so that the expected numbers do not depend on the machine.
 */
#include "platform/LocalTime.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace Zeq::Platform {
namespace {

TEST(LocalTime, BreaksAMomentIntoLocalFields)
{
    setenv("TZ", "UTC", 1);
    // localtime_r need not read TZ again by itself, so the change is applied here.
    tzset();
    // 2026-12-14 08:24:16.250 UTC, a Monday.
    const TLocalTime t = GetLocalTimeAt(1797236656250);
    EXPECT_EQ(t.uiYear, 2026);
    EXPECT_EQ(t.uiMonth, 12);
    EXPECT_EQ(t.uiDay, 14);
    EXPECT_EQ(t.uiDayOfWeek, 1);
    EXPECT_EQ(t.uiHour, 8);
    EXPECT_EQ(t.uiMinute, 24);
    EXPECT_EQ(t.uiSecond, 16);
    EXPECT_EQ(t.uiMilliseconds, 250);
    EXPECT_EQ(FormatLocalTime("%Y%m%d%H%M%S", 1797236656), "20261214082416");
    // Before 1970 the milliseconds still count forward within their second.
    const TLocalTime before = GetLocalTimeAt(-1);
    EXPECT_EQ(before.uiYear, 1969);
    EXPECT_EQ(before.uiSecond, 59);
    EXPECT_EQ(before.uiMilliseconds, 999);
}

} // namespace
} // namespace Zeq::Platform
