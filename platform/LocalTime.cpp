/*
 * Turns moments into local calendar fields or text through localtime_r, and remembers each
 * thread's kernel id. GetLocalTime reduces the clock to milliseconds and leaves the split to
 * GetLocalTimeAt.
 */
#include "platform/LocalTime.h"

#include <sys/time.h>
#include <unistd.h>

namespace Zeq::Platform {

TLocalTime GetLocalTime()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return GetLocalTimeAt(static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

TLocalTime GetLocalTimeAt(int64_t iUnixMs)
{
    int64_t iSeconds = iUnixMs / 1000;
    int64_t iMs = iUnixMs % 1000;
    // Division rounds toward zero, so a moment before 1970 can leave a negative remainder. For -1
    // the split gives 0 s and -1 ms; borrowing a second makes it -1 s and 999 ms.
    if (iMs < 0) {
        iMs += 1000;
        --iSeconds;
    }
    const time_t when = static_cast<time_t>(iSeconds);
    tm parts {};
    localtime_r(&when, &parts);
    TLocalTime result;
    // tm counts years from 1900 and months from 0.
    result.uiYear = static_cast<uint16_t>(parts.tm_year + 1900);
    result.uiMonth = static_cast<uint16_t>(parts.tm_mon + 1);
    result.uiDayOfWeek = static_cast<uint16_t>(parts.tm_wday);
    result.uiDay = static_cast<uint16_t>(parts.tm_mday);
    result.uiHour = static_cast<uint16_t>(parts.tm_hour);
    result.uiMinute = static_cast<uint16_t>(parts.tm_min);
    result.uiSecond = static_cast<uint16_t>(parts.tm_sec);
    result.uiMilliseconds = static_cast<uint16_t>(iMs);
    return result;
}

std::string FormatLocalTime(const char* pszFormat, time_t when)
{
    tm parts {};
    localtime_r(&when, &parts);
    char buffer[256];
    // Callers' formats are checked through the declaration's attribute.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const size_t uiLength = strftime(buffer, sizeof buffer, pszFormat, &parts);
#pragma GCC diagnostic pop
    // strftime returns 0 when the text does not fit, which gives the empty string.
    return std::string(buffer, uiLength);
}

uint32_t GetCurrentThreadId()
{
    // Asked of the kernel once per thread, then reused.
    thread_local const uint32_t uiId = static_cast<uint32_t>(gettid());
    return uiId;
}

} // namespace Zeq::Platform
