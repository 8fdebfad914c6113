/*
 * Converts between time_t and calendar fields in the device's local time zone. Comparisons with a
 * time_t first break it down into local fields, so their result depends on that zone. SetTime
 * stores such fields, with 0 standing for no time, and GetTime turns them back through mktime,
 * refusing those that name no real date.
 */
#include "protocol/signaling/DateTime.h"

#include <tuple>

namespace {

// The local fields of a point in time; when the platform refuses the time,
// the date fields are 0 and the time fields -1, stored as they come.
struct TLocalFields
{
    int iYear = 0;
    int iMonth = 0;
    int iDay = 0;
    int iHour = -1;
    int iMinute = -1;
    int iSecond = -1;
};

TLocalFields LocalFields(std::time_t tTime)
{
    TLocalFields fields;
    std::tm parts {};
    if (localtime_r(&tTime, &parts) != nullptr) {
        // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
        fields = {
            parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
    }
    return fields;
}

TDate DateOf(const TLocalFields& fields)
{
    return {static_cast<uint16_t>(fields.iYear), static_cast<uint16_t>(fields.iMonth),
        static_cast<uint16_t>(fields.iDay)};
}

// The -1 of a refused time is stored as 65535 by the cast, which GetTime then rejects as out of
// range.
TTime TimeOf(const TLocalFields& fields)
{
    return {static_cast<uint16_t>(fields.iHour), static_cast<uint16_t>(fields.iMinute),
        static_cast<uint16_t>(fields.iSecond)};
}

} // namespace

bool TDate::operator<(const TDate& other) const
{
    // std::tie compares the year first, then the month, then the day.
    return std::tie(uiYear, uiMonth, uiDay) < std::tie(other.uiYear, other.uiMonth, other.uiDay);
}

bool TDate::operator==(std::time_t tTime) const
{
    return *this == DateOf(LocalFields(tTime));
}

bool TDate::operator<(std::time_t tTime) const
{
    return *this < DateOf(LocalFields(tTime));
}

void TDate::SetTime(std::time_t tTime)
{
    *this = tTime == 0 ? TDate {0, 0, 0} : DateOf(LocalFields(tTime));
}

bool TTime::operator<(const TTime& other) const
{
    return std::tie(uiHour, uiMinute, uiSecond) < std::tie(other.uiHour, other.uiMinute, other.uiSecond);
}

bool TTime::operator==(std::time_t tTime) const
{
    return *this == TimeOf(LocalFields(tTime));
}

bool TTime::operator<(std::time_t tTime) const
{
    return *this < TimeOf(LocalFields(tTime));
}

void TTime::SetTime(std::time_t tTime)
{
    *this = tTime == 0 ? TTime {0, 0, 0} : TimeOf(LocalFields(tTime));
}

bool TDateTime::operator==(std::time_t tValue) const
{
    const TLocalFields fields = LocalFields(tValue);
    return tDate == DateOf(fields) && tTime == TimeOf(fields);
}

// The time of day decides only when the dates are equal; both halves come from one breakdown.
bool TDateTime::operator<(std::time_t tValue) const
{
    const TLocalFields fields = LocalFields(tValue);
    const TDate date = DateOf(fields);
    return tDate < date || (tDate == date && tTime < TimeOf(fields));
}

void TDateTime::SetTime(std::time_t tValue)
{
    tDate.SetTime(tValue);
    tTime.SetTime(tValue);
}

// Writes tValue only on success. The zeros that SetTime(0) leaves fail at the year, while 31 April
// passes this first test and is caught after mktime.
bool TDateTime::GetTime(std::time_t& tValue) const
{
    if (tDate.uiYear < 1900 || tDate.uiMonth < 1 || tDate.uiMonth > 12 || tDate.uiDay < 1 || tDate.uiDay > 31
        || tTime.uiHour > 23 || tTime.uiMinute > 59 || tTime.uiSecond > 59) {
        return false;
    }
    std::tm parts {};
    parts.tm_year = tDate.uiYear - 1900;
    parts.tm_mon = tDate.uiMonth - 1;
    parts.tm_mday = tDate.uiDay;
    parts.tm_hour = tTime.uiHour;
    parts.tm_min = tTime.uiMinute;
    parts.tm_sec = tTime.uiSecond;
    parts.tm_isdst = -1; // the platform decides whether daylight saving time applies
    const std::time_t result = std::mktime(&parts);
    // mktime moves a day that the month lacks (31 April) into the next month.
    if (result == static_cast<std::time_t>(-1) || parts.tm_mday != tDate.uiDay
        || parts.tm_mon != tDate.uiMonth - 1) {
        return false;
    }
    tValue = result;
    return true;
}
