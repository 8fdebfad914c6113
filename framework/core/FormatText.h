#pragma once
// printf-style formatting into a string of any length. Any thread.
#include <cstdarg>
#include <string>

namespace Zeq::Ng {

// The formatted text; for arguments that cannot be converted, the
// conversion-error line of the log and trace (marker and raw format).
std::string FormatTextV(const char* pszFormat, va_list args) __attribute__((format(printf, 1, 0)));
std::string FormatText(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

} // namespace Zeq::Ng
