// The moment the SMS pane's date and time pickers show in the main window's
// pictures, so that a picture does not follow the day it is drawn on.
#pragma once

#include <ctime>

namespace Zeq::Ng {

// 2026-03-10 12:00, local time.
inline std::time_t SmsPictureMoment()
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
