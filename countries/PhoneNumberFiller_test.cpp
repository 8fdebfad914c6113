/*
 * Pins the filler set from both sides, with the accepted separators and a list of characters
 * outside it.
 */
#include "countries/PhoneNumberFiller.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(PhoneNumberFillerTest, OnlyTheSeparatorsOfTypedNumbersAreFillers)
{
    for (char32_t character : {U'\t', U' ', U'(', U')', U'-', U'.', U'/', U'\u2013'})
        EXPECT_TRUE(IsPhoneNumberFiller(character)) << static_cast<uint32_t>(character);
    // Lookalikes such as the em dash and the no-break space must be refused.
    for (char32_t character : {U'0', U'5', U'9', U'+', U'*', U'#', U'a', U'\n', U'\r', U'_', U',', U'\u0096',
             U'\u2014', U'\u00A0', U'\0'})
        EXPECT_FALSE(IsPhoneNumberFiller(character)) << static_cast<uint32_t>(character);
}

} // namespace
} // namespace Zeq::Ng
