#pragma once
// The English names of the two-letter language codes that contacts and
// profiles carry. A code packs two lower-case ISO 639 letters as
// first * 256 + second ("en" is 0x656E). Stateless; any thread.
#include <cstdint>
#include <string>

namespace Zeq::Ng {

// The name of the code, or the default text for a code not in the table.
std::string GetLanguageName(uint32_t uiCode, std::string sDefault);

// Whether the code is in the table.
bool IsKnownLanguage(uint32_t uiCode);

} // namespace Zeq::Ng
