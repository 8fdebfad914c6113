#pragma once

namespace Zeq::Ng {

// Whether a character may stand between the digits of a typed phone number:
// tab, space, "(", ")", "-", ".", "/" and the en dash (U+2013). Digits are
// not fillers. Takes a Unicode code point, as text is UTF-8 inside the
// program. May be called from any thread.
bool IsPhoneNumberFiller(char32_t character);

} // namespace Zeq::Ng
