#pragma once
// Local time of day and the calling thread's id, as log and trace lines and
// file names print them. Any thread may call every function.
#include <cstdint>
#include <ctime>
#include <string>

namespace Zeq::Platform {

// Broken-down local time in the fields of the Win32 SYSTEMTIME.
struct TLocalTime
{
    uint16_t uiYear = 0;
    uint16_t uiMonth = 0; // 1..12
    uint16_t uiDayOfWeek = 0; // 0 = Sunday
    uint16_t uiDay = 0; // 1..31
    uint16_t uiHour = 0;
    uint16_t uiMinute = 0;
    uint16_t uiSecond = 0;
    uint16_t uiMilliseconds = 0;
};

// Now, from the wall clock.
TLocalTime GetLocalTime();

// The local time of a moment given in milliseconds since 1970 (UTC).
TLocalTime GetLocalTimeAt(int64_t iUnixMs);

// strftime of a moment in local time, for example "%Y%m%d%H%M%S"; empty when
// the result would exceed 255 characters.
std::string FormatLocalTime(const char* pszFormat, time_t when) __attribute__((format(strftime, 1, 0)));

// The kernel's id of the calling thread (gettid), as the system shows it.
uint32_t GetCurrentThreadId();

} // namespace Zeq::Platform
