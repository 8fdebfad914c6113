/*
 * Decides whether a picked date and minute can be used for an SMS: first that it is a calendar
 * time, then that it has not passed, then the five-year limit.
 */
#include "ui/panes/SmsSchedule.h"

namespace Zeq::Ng {

namespace {

constexpr uint16_t kScheduleYears = 5;

} // namespace

TDate GetSmsScheduleEnd(std::time_t now)
{
    TDate end;
    end.SetTime(now);
    end.uiYear = static_cast<uint16_t>(end.uiYear + kScheduleYears);
    return end;
}

ESmsSchedule CheckSmsSchedule(const TDate& date, const TTime& time, std::time_t now, TDateTime& when)
{
    TDateTime moment;
    moment.tDate = date;
    // Second 59 keeps the running minute usable: at 10:30:20 a pick of 10:30 becomes 10:30:59,
    // which is not past.
    moment.tTime = {time.uiHour, time.uiMinute, 59};
    std::time_t tMoment = 0;
    if (!moment.GetTime(tMoment))
        return ESmsSchedule::NoDate;
    if (tMoment < now)
        return ESmsSchedule::Past;
    if (GetSmsScheduleEnd(now) < date)
        return ESmsSchedule::TooFar;
    when.tDate = date;
    when.tTime = {time.uiHour, time.uiMinute, 0};
    return ESmsSchedule::Accepted;
}

} // namespace Zeq::Ng
