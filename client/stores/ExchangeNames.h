#pragma once
// The texts of a contact's sex, country and language in the contact
// exchange files. Stateless; any thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace Zeq::Ng {

// "Male" for 1, "Female" for 2, "Unknown" otherwise.
std::string GetSexName(int32_t iSex);
// Exact, case-sensitive: "Male" 1, "Female" 2, anything else 0.
int32_t ParseSexName(std::string_view sText);
// The country of a lower-case alpha-2 code or an English name, letter case
// ignored, the text not trimmed; 0 when none matches.
int32_t ParseCountry(std::string_view sText);
// The packed language of a two-letter code the language table knows, or of
// an English language name; 0 otherwise.
uint32_t ParseLanguage(std::string_view sText);

} // namespace Zeq::Ng
