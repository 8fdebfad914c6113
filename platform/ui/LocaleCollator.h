#pragma once
// The user locale's rules for lists that users read: texts in collating
// order without regard to case, and lower case by characters. UI thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Platform {

// Negative, 0 or positive as sA goes before, with or after sB.
int CollateTextNoCase(std::string_view sA, std::string_view sB);

// Each text's place in the same order: one rank below another exactly when
// CollateTextNoCase puts its text first, equal ranks for equal texts. For a
// sort of many texts, each read once rather than at every comparison.
std::vector<int> CollationRanksNoCase(const std::vector<std::string_view>& texts);

// Changes whenever the locale whose order the two above follow changes: a
// sort of texts already in order need not run again while it stays.
uint64_t CollationLocaleStamp();

// The UTF-8 text with every character in lower case.
std::string LowerText(std::string_view sText);

} // namespace Zeq::Platform
