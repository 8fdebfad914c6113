#pragma once
// Calendar values of the signaling message. They check nothing: any 16-bit
// value is stored and a value read from the wire stays as it came. Times of
// the platform are seconds since 1970-01-01 UTC (std::time_t); conversions
// go through the local time zone. Any thread may call.
#include <cstdint>
#include <ctime>

struct TDate
{
    uint16_t uiYear = 1980;
    uint16_t uiMonth = 1;
    uint16_t uiDay = 1;

    bool operator==(const TDate&) const = default;
    bool operator<(const TDate& other) const;
    bool operator>(const TDate& other) const { return !(*this == other) && !(*this < other); }

    // Against the local date of a point in time.
    bool operator==(std::time_t tTime) const;
    bool operator!=(std::time_t tTime) const { return !(*this == tTime); }
    bool operator<(std::time_t tTime) const;
    bool operator>(std::time_t tTime) const { return !(*this == tTime) && !(*this < tTime); }

    // A time of 0 gives 0000-00-00, the value that stands for no date.
    void SetTime(std::time_t tTime);
};

struct TTime
{
    uint16_t uiHour = 0;
    uint16_t uiMinute = 0;
    uint16_t uiSecond = 0;

    bool operator==(const TTime&) const = default;
    bool operator<(const TTime& other) const;
    bool operator>(const TTime& other) const { return !(*this == other) && !(*this < other); }

    // Against the local time of day of a point in time.
    bool operator==(std::time_t tTime) const;
    bool operator!=(std::time_t tTime) const { return !(*this == tTime); }
    bool operator<(std::time_t tTime) const;
    bool operator>(std::time_t tTime) const { return !(*this == tTime) && !(*this < tTime); }

    void SetTime(std::time_t tTime);
};

struct TDateTime
{
    TDate tDate;
    TTime tTime;

    bool operator==(const TDateTime&) const = default;

    bool operator==(std::time_t tValue) const;
    bool operator<(std::time_t tValue) const;
    bool operator>(std::time_t tValue) const { return !(*this == tValue) && !(*this < tValue); }

    void SetTime(std::time_t tValue);

    // The point in time of the six local calendar fields. Fails, leaving
    // tValue alone, for a value that is no valid calendar time (the no-date
    // value 0000-00-00 included) or that the platform cannot represent.
    bool GetTime(std::time_t& tValue) const;
};
