#pragma once
// The user locale's text rules that lists sort by: a comparison of texts
// without regard to case, character by character, and a date-and-time
// parser in place of the system's variant parser. Any thread.
#include <cstdint>
#include <string_view>

namespace Zeq::Platform {

// Negative, 0 or positive as sA goes before, with or after sB.
int CompareTextNoCase(std::string_view sA, std::string_view sB);

// A date and time written in sText: ISO 8601 first, then the user locale's
// short and long forms of a date with time, a date, or a time (a time alone
// falls on 30 December 1899, as variant dates count). *piMs is the time as
// written in milliseconds since 1 January 1970, or, where the text names
// an offset, the UTC time it means. False when nothing parses.
bool ParseDateTime(std::string_view sText, int64_t* piMs);

} // namespace Zeq::Platform
