#pragma once
// When a scheduled SMS may go: the moment the two pickers give (their date,
// the time's hour and minute, second 59, local time) must not have passed
// and its date must lie within the five years the date picker offers. Free
// of state; any thread.
#include <ctime>

#include "protocol/signaling/DateTime.h"

namespace Zeq::Ng {

enum class ESmsSchedule {
    Accepted,
    Past,
    TooFar,
    NoDate, // the pickers give no calendar time
};

// The last day the date picker offers: today's month and day, five years on.
TDate GetSmsScheduleEnd(std::time_t now);

// On Accepted, when holds the pickers' date and time with second 0, as the
// SMS is handed over.
ESmsSchedule CheckSmsSchedule(const TDate& date, const TTime& time, std::time_t now, TDateTime& when);

} // namespace Zeq::Ng
