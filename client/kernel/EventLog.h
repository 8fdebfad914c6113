#pragma once
// Lines in the program's log for what a person reporting a problem needs:
// log-on states and failures, calls and sessions with their end causes,
// stores that could not be read. Passwords and keys never go in; texts that
// came from outside are cut and kept to one line, so no peer or server can
// fill the log or write lines of its own into it.
#include <cstddef>
#include <string>
#include <string_view>

namespace Zeq::Ng::EventLog {

// Longest outside text a line carries.
constexpr size_t kMaxOutsideText = 160;

// The text in double quotes, cut at the cap (marked "..."), with control
// characters as '?'.
std::string Quoted(std::string_view sText);
void Write(const std::string& sLine);

} // namespace Zeq::Ng::EventLog
