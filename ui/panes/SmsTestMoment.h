// A fixed moment for the SMS pane's clock in tests, so that its date and
// time pickers, and pictures of them, do not follow the day of the run.
#pragma once

#include <ctime>

namespace Zeq::Ng {

// 2026-03-10 12:00, local time.
inline std::time_t SmsTestMoment()
{
    std::tm local {};
    local.tm_year = 126;
    local.tm_mon = 2;
    local.tm_mday = 10;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

} // namespace Zeq::Ng
