/*
 * Decides with a stateless switch over code points which separators a typed number may hold
 * between its digits.
 */
#include "countries/PhoneNumberFiller.h"

namespace Zeq::Ng {

bool IsPhoneNumberFiller(char32_t character)
{
    switch (character) {
    case U'\t':
    case U' ':
    case U'(':
    case U')':
    case U'-':
    case U'.':
    case U'/':
    case U'\u2013':
        return true;
    default:
        return false;
    }
}

} // namespace Zeq::Ng
