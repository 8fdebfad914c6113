/*
 * Checks money formatting in two ways. A table of cases passes sign and separator explicitly, so
 * its results do not depend on the machine's locale; a second test goes through the stored account
 * currency code and the locale's own separator.
 */
#include "client/kernel/MoneyAmount.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(MoneyAmount, DecimalsSignAndSeparator)
{
    struct TCase
    {
        int64_t iAmount;
        const char* pszCode;
        const char* pszSeparator;
        const char* pszText;
    };
    const TCase cases[] = {
        {500000, "USD", ".", "$0.50"},
        {1234567, "USD", ".", "$1.234567"},
        {0, "usd", ".", "$0.00"},
        {20000, "EUR", ".", "\u20AC0.02"},
        {1500, "eur", ",", "\u20AC0,0015"},
        {10, "GBP", ".", "\u00A30.00001"},
        {12300000, "CHF", ".", "CHF12.30"},
        {-500000, "USD", ".", "$-0.50"},
        {9007199254740993, "", ".", "9007199254.740993"}, // beyond a double's exact range
        {INT64_MIN, "USD", ".", "$-9223372036854.775808"},
        {INT64_MAX, "", ",", "9223372036854,775807"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(FormatMoneyAmount(c.iAmount, GetCurrencySign(c.pszCode), c.pszSeparator), c.pszText) << c.iAmount;
    }
}

TEST(MoneyAmount, TheAccountCurrencyGivesTheSign)
{
    // The expected texts are built from the separator in use, so the test also passes under a
    // locale that writes a comma.
    const std::string sSeparator = GetLocaleDecimalSeparator();
    SetAccountCurrencyCode("GBP");
    EXPECT_EQ(FormatMoneyAmount(1250000), "\u00A31" + sSeparator + "25");
    SetAccountCurrencyCode("");
    EXPECT_EQ(FormatMoneyAmount(1250000), "1" + sSeparator + "25");
}

} // namespace
} // namespace Zeq::Ng
