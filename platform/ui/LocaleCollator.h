#pragma once
// The user locale's rules for lists that users read: texts in collating
// order without regard to case, and lower case by characters. UI thread.
#include <string>
#include <string_view>

namespace Zeq::Platform {

// Negative, 0 or positive as sA goes before, with or after sB.
int CollateTextNoCase(std::string_view sA, std::string_view sB);

// The UTF-8 text with every character in lower case.
std::string LowerText(std::string_view sText);

} // namespace Zeq::Platform
