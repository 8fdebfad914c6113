/*
 * Checks the currency text in two layers. The plain tests hand FormatCurrency a format of their
 * own, so they depend on no installed locale; the fixture tests install a fixed locale and an
 * account currency to reach the functions that look these up. The fixture takes both back after
 * each test, since they are shared by the whole process.
 */
#include "ui/app/base/LocaleCurrency.h"

#include <climits>

#include <gtest/gtest.h>

#include "client/kernel/MoneyAmount.h"

namespace Zeq::Ng {
namespace {

// The defaults of the struct are the English rules: point, comma, two decimals, "$1.1" and
// "-$1.1".
TLocaleNumberFormat EnglishFormat()
{
    return TLocaleNumberFormat {};
}

// As a German desktop writes money: "1.234,50 €", "-1.234,50 €".
TLocaleNumberFormat CommaFormat()
{
    TLocaleNumberFormat format;
    format.sDecimalSeparator = ",";
    format.sThousandsSeparator = ".";
    format.iPositiveCurrencyOrder = 3;
    format.iNegativeCurrencyOrder = 8;
    return format;
}

TEST(LocaleCurrency, AmountsInTheLocalesForm)
{
    struct TCase
    {
        TLocaleNumberFormat format;
        const char* pszCode;
        const char* pszAmount;
        int iDecimals;
        const char* pszText;
    };
    const TLocaleNumberFormat english = EnglishFormat();
    const TLocaleNumberFormat comma = CommaFormat();
    // Each variant changes one field of the English rules, so a failing row points at that field.
    TLocaleNumberFormat noLeadingZero = english;
    noLeadingZero.bLeadingZero = false;
    TLocaleNumberFormat threeDecimals = english;
    threeDecimals.iNumberDecimals = 3;
    TLocaleNumberFormat brackets = english;
    brackets.iNegativeCurrencyOrder = 0;
    // The rows with -1 take the decimals from the format, the others name them. "999.995" carries
    // through every digit and gains a group, while "1.5" with no decimals rounds up to "2" and
    // shows no separator.
    const TCase cases[] = {
        {english, "EUR", "1.5", -1, "\u20AC1.50"},
        {english, "gbp", "1234567.891", 2, "\u00A31,234,567.89"},
        {english, "USD", "-1.50", -1, "-$1.50"},
        {english, "CHF", "12", 2, "CHF12.00"},
        {english, "USD", "0.005", 2, "$0.01"}, // half away from zero
        {english, "USD", "-0.004", 2, "$0.00"}, // no sign on a rounded zero
        {english, "USD", "999.995", 2, "$1,000.00"},
        {english, "USD", "1.5", 0, "$2"},
        {threeDecimals, "USD", "1.5", -1, "$1.500"},
        {noLeadingZero, "USD", "0.5", 2, "$.50"},
        {brackets, "USD", "-2", 2, "($2.00)"},
        {comma, "EUR", "1234.5", -1, "1.234,50 \u20AC"},
        {comma, "EUR", "-1234.5", 2, "-1.234,50 \u20AC"},
        {comma, "usd", "1000000", 2, "1.000.000,00 $"},
    };
    for (const TCase& c : cases) {
        std::string sText;
        EXPECT_TRUE(FormatCurrency(c.format, GetCurrencySign(c.pszCode), c.pszAmount, c.iDecimals, sText))
            << c.pszAmount;
        EXPECT_EQ(sText, c.pszText) << c.pszAmount;
    }
}

TEST(LocaleCurrency, AnAmountThatIsNoNumberGivesNoText)
{
    // Grouped numbers, a plus sign, blanks and exponents are refused rather than read in part. A
    // lone "-" or "." has no digit at all.
    for (const char* pszAmount : {"", "-", ".", "1,5", "1.2.3", "+1", "12a", " 1", "1e5"}) {
        // Old text shows that a failure clears the result instead of leaving it alone.
        std::string sText = "old";
        EXPECT_FALSE(FormatCurrency(EnglishFormat(), "$", pszAmount, 2, sText)) << pszAmount;
        EXPECT_EQ(sText, "") << pszAmount;
    }
    std::string sText;
    // 10 and -2 lie just outside the accepted range of -1 to 9.
    EXPECT_FALSE(FormatCurrency(EnglishFormat(), "$", "1", 10, sText));
    EXPECT_FALSE(FormatCurrency(EnglishFormat(), "$", "1", -2, sText));
}

// The format is a public member read at each call, so a test may change it after the object is
// installed.
class CFixedLocale : public ILocaleInfo
{
public:
    TLocaleNumberFormat GetNumberFormat() const override { return m_format; }
    std::string GetListSeparator() const override { return ";"; }
    TLocaleNumberFormat m_format;
};

class LocaleCurrencyTest : public ::testing::Test
{
protected:
    void SetUp() override { SetLocaleInfo(&m_locale); }
    void TearDown() override
    {
        // Uninstalled before m_locale is destroyed with the fixture, as the installed pointer does
        // not own it.
        SetLocaleInfo(nullptr);
        SetAccountCurrencyCode("");
    }
    CFixedLocale m_locale;
};

TEST_F(LocaleCurrencyTest, TheInstalledLocaleAndTheAccountCurrencyApply)
{
    m_locale.m_format = CommaFormat();
    SetAccountCurrencyCode("EUR");
    std::string sText;
    // The empty code takes the account's euro; the next call names pounds and must win over the
    // account.
    ASSERT_TRUE(FormatLocaleCurrency("", "3.1", sText, -1));
    EXPECT_EQ(sText, "3,10 \u20AC");
    ASSERT_TRUE(FormatLocaleCurrency("GBP", "3.1", sText, 2));
    EXPECT_EQ(sText, "3,10 \u00A3");
}

TEST_F(LocaleCurrencyTest, BalancesInHundredThousandthsAreExact)
{
    struct TCase
    {
        int64_t iBalance;
        const char* pszNumber;
        const char* pszCurrency;
    };
    // The number keeps all the digits of the balance, while the currency form rounds them to two
    // decimals: 150001 is "1.50001" but "$1.50". The last row is the largest balance that
    // converts.
    const TCase cases[] = {
        {-150000, "-1.50", "-$1.50"},
        {150001, "1.50001", "$1.50"},
        {0, "0.00", "$0.00"},
        {922337203685477580, "9223372036854.7758", "$9,223,372,036,854.78"},
    };
    for (const TCase& c : cases) {
        std::string sNumber;
        ASSERT_TRUE(FormatBalanceNumber(c.iBalance, sNumber)) << c.iBalance;
        EXPECT_EQ(sNumber, c.pszNumber);
        std::string sText;
        ASSERT_TRUE(FormatBalanceCurrency("USD", c.iBalance, sText)) << c.iBalance;
        EXPECT_EQ(sText, c.pszCurrency);
    }
    // Ten times these no longer fits in millionths.
    for (const int64_t iBalance : {INT64_MIN, INT64_MAX, int64_t(922337203685477581)}) {
        std::string sText = "old";
        EXPECT_FALSE(FormatBalanceCurrency("USD", iBalance, sText)) << iBalance;
        EXPECT_EQ(sText, "");
    }
}

} // namespace
} // namespace Zeq::Ng
