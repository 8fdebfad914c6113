#pragma once
// printf-style text of the network layers' reports, and the "%d" of a
// result table's text filled with a number. Any thread.
#include <string>

namespace Zeq::Ng::Net {

std::string FormatText(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// The first "%d" of sText replaced by iValue.
std::string FillNumber(const char* pszText, int iValue);

} // namespace Zeq::Ng::Net
