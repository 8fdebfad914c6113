/*
 * Checks the credit text, the low-balance rule and the banner query with fixed figures. The rule
 * and the query run through case tables; the currency text is searched for its digits and sign
 * only, so the place of the currency symbol does not matter.
 */
#include "ui/app/AccountFigures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "client/kernel/MoneyAmount.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Builds a balance with the other fields zeroed. 100000 units make one whole currency unit, so
// -250000 is a credit of 2.50.
CVoipSignalingMessageV2::IEBalanceV4 Balance(int64_t iAmount, const char* pszCurrency = "EUR", uint8_t uiLetter = 'G')
{
    CVoipSignalingMessageV2::IEBalanceV4 balance {};
    balance.uiByte = uiLetter;
    balance.iAmount = iAmount;
    balance.sCurrency = pszCurrency;
    return balance;
}

TEST(AccountFiguresTest, CreditIsTheNegatedAmountAndADebtKeepsItsSign)
{
    std::string sText;
    ASSERT_TRUE(FormatCreditText(Balance(-250000), sText));
    EXPECT_THAT(sText, HasSubstr("2.50"));
    EXPECT_THAT(sText, Not(HasSubstr("-")));
    // A debt of 1.50: one minus sign before the whole amount.
    ASSERT_TRUE(FormatCreditText(Balance(150000), sText));
    EXPECT_THAT(sText, HasSubstr("1.50"));
    // The first and the last minus being at the same place means there is at most one; the next
    // check rules out none.
    EXPECT_EQ(sText.find('-'), sText.rfind('-'));
    EXPECT_NE(sText.find('-'), std::string::npos);
    // Filled beforehand, so the empty text afterwards proves that the failing call cleared it.
    sText = "old";
    EXPECT_FALSE(FormatCreditText(Balance(std::numeric_limits<int64_t>::min()), sText));
    EXPECT_EQ(sText, "");
}

TEST(AccountFiguresTest, LowBalanceByCreditAgainstTheThreshold)
{
    struct TCase
    {
        int64_t i64Amount;
        int iCents;
        ELowBalance eExpected;
    };
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // The cases sit on both sides of each limit: with 25 cents the threshold is 25000, so -24000
    // shows the notice and -25000 clears the marker. A threshold of 0 never shows it.
    const TCase cases[] = {
        {-24000, 25, ELowBalance::ShowUnlessMarked},
        {-1, 25, ELowBalance::ShowUnlessMarked},
        {-25000, 25, ELowBalance::ClearMarker},
        {-100000, 25, ELowBalance::ClearMarker},
        {0, 25, ELowBalance::Nothing},
        {150000, 25, ELowBalance::Nothing},
        {-24000, 0, ELowBalance::ClearMarker},
        {kMin, 25, ELowBalance::ClearMarker},
        // Cents × 1000 beyond 32 bits.
        {-2000000000000, std::numeric_limits<int>::max(), ELowBalance::ShowUnlessMarked},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CheckLowBalance(c.i64Amount, c.iCents), c.eExpected) << c.i64Amount << " " << c.iCents;
}

TEST(AccountFiguresTest, BannerQueryHoldsTheGivenPartsInOrder)
{
    struct TCase
    {
        TBannerValues values;
        const char* pszQuery;
    };
    // The first case also has an empty user name, which must leave neither a "username=" part nor
    // a leading "&".
    const TCase cases[] = {
        {{std::string(), 3, std::string("EUR"), int64_t(-250000), 'G', std::nullopt},
            "language=3&curcy=EUR&balance=-250000&condition=G"},
        {{std::string("alice"), 9, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "username=alice&language=9"},
        {{}, ""},
        // The low 32 bits of the amount, as a signed number.
        {{std::nullopt, std::nullopt, std::nullopt, int64_t(0x100000005), std::nullopt, std::string("+3120")},
            "balance=5&pstnnumber=%2B3120"},
        // Outside texts cannot add parts of their own.
        {{std::string("a&b=c"), std::nullopt, std::string("E R"), std::nullopt, '&', std::nullopt},
            "username=a%26b%3Dc&curcy=E%20R&condition=%26"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BuildBannerQuery(c.values), c.pszQuery);
    EXPECT_EQ(BuildBannerAddress(cases[0].values),
        GetClientUrl() + "/banner/banner.aspx?language=3&curcy=EUR&balance=-250000&condition=G");
}

} // namespace
} // namespace Zeq::Ng
