#include "ui/contacts/ChargeText.h"

#include <limits>

#include <gtest/gtest.h>

#include "client/kernel/MoneyAmount.h"

namespace Zeq::Ng {
namespace {

class ChargeTextTest : public ::testing::Test
{
protected:
    void SetUp() override { SetAccountCurrencyCode("EUR"); }
    void TearDown() override { SetAccountCurrencyCode(""); }
};

TEST_F(ChargeTextTest, TextsByAmountsAndNotice)
{
    constexpr uint64_t kTooLarge = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
    struct TCase
    {
        const char* pszWhat;
        TChargeInfo info;
        const char* pszText;
    };
    const TCase cases[] = {
        {"free", {0, 0, 0}, "This call is FREE!"},
        {"free with a notice", {0, 0, 2}, "This call is FREE! (You have exceeded the fair use policy)"},
        {"fee only", {0, 150000, 0}, "\xE2\x82\xAC" "0.15 per call"},
        {"rate only", {21000, 0, 0}, "\xE2\x82\xAC" "0.021 / Minute"},
        {"rate and fee", {21000, 150000, 0}, "\xE2\x82\xAC" "0.021 / Minute (connection fee: \xE2\x82\xAC" "0.15)"},
        {"free days expired", {21000, 0, 1},
            "\xE2\x82\xAC" "0.021 / Minute (Your freedays have expired; normal rates will be applied.)"},
        {"fair use", {21000, 0, 2}, "\xE2\x82\xAC" "0.021 / Minute (You have exceeded the fair use policy)"},
        {"unknown notice", {21000, 0, 3}, "\xE2\x82\xAC" "0.021 / Minute"},
        {"rate beyond the signed range", {kTooLarge, 0, 0}, "Not available"},
        {"fee beyond the signed range", {10, std::numeric_limits<uint64_t>::max(), 0}, "Not available"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BuildChargeText(c.info), c.pszText) << c.pszWhat;
}

TEST_F(ChargeTextTest, PartsThatOverflowGiveNoSum)
{
    uint64_t uiSum = 7;
    EXPECT_TRUE(SumChargeParts(20000, 1000, uiSum));
    EXPECT_EQ(uiSum, 21000U);
    EXPECT_TRUE(SumChargeParts(std::numeric_limits<uint64_t>::max(), 0, uiSum));
    uiSum = 7;
    EXPECT_FALSE(SumChargeParts(std::numeric_limits<uint64_t>::max(), 1, uiSum));
    EXPECT_EQ(uiSum, 7U);
}

} // namespace
} // namespace Zeq::Ng
