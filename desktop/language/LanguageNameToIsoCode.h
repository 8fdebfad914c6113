#pragma once
// English language names to their two-letter ISO 639 codes: the translator
// derives the language of a language file from its name with it, and the
// contact exchange reads a language written by name. Stateless; any thread.
#include <string>
#include <string_view>

namespace Zeq::Ng {

// Compares the whole name, ignoring letter case, with the table's names; on
// a match sets the lower-case code and returns true. Otherwise returns false
// and leaves the code as it was.
bool LanguageNameToIsoCode(std::string_view sName, std::string& sCode);

} // namespace Zeq::Ng
