/*
 * Checks the price texts, the overflow limits of the sums and the reading of phone-to-phone
 * answers. Two tests run tables of cases whose first string names the failing row. The expected
 * texts contain a currency sign and English wording, so they depend on the account currency that
 * the fixture sets and on the translated strings in use.
 */
#include "ui/contacts/ChargeText.h"

#include <limits>

#include <gtest/gtest.h>

#include "client/kernel/MoneyAmount.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {
namespace {

class ChargeTextTest : public ::testing::Test
{
protected:
    // The currency code outlives a single test, so it is set before each one and reset afterwards;
    // otherwise a result could depend on the order of the tests.
    void SetUp() override { SetAccountCurrencyCode("EUR"); }
    void TearDown() override { SetAccountCurrencyCode(""); }
};

TEST_F(ChargeTextTest, TextsByAmountsAndNotice)
{
    // The smallest amount that BuildChargeText refuses, one above the signed maximum.
    constexpr uint64_t kTooLarge = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
    struct TCase
    {
        const char* pszWhat;
        TChargeInfo info;
        const char* pszText;
    };
    // The three numbers are rate, fee and notice, in the order TChargeInfo declares them. The euro
    // sign's bytes stand in a literal of their own because a hex escape would also swallow the
    // digit 0 that follows.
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
    // The 7 is a marker: a failed sum must leave it standing, which the last check proves after
    // the value is set again.
    uint64_t uiSum = 7;
    EXPECT_TRUE(SumChargeParts(20000, 1000, uiSum));
    EXPECT_EQ(uiSum, 21000U);
    EXPECT_TRUE(SumChargeParts(std::numeric_limits<uint64_t>::max(), 0, uiSum));
    uiSum = 7;
    EXPECT_FALSE(SumChargeParts(std::numeric_limits<uint64_t>::max(), 1, uiSum));
    EXPECT_EQ(uiSum, 7U);
}

// Both sides' amounts of a phone-to-phone answer add up; an answer with
// only the plain charge element names no phone-to-phone price.
TEST_F(ChargeTextTest, PhoneToPhonePriceAddsBothSides)
{
    // Replaces the fixture's euro for this test; TearDown still resets it.
    SetAccountCurrencyCode("USD");
    struct TCase
    {
        const char* pszWhat;
        uint64_t uiSetupA, uiRateA, uiSetupB, uiRateB;
        int32_t iReason;
        const char* pszText;
    };
    // Rates of 20000 and 30000 add up to 50000 millionths, hence $0.05. In the third row the fees
    // 40000 and 60000 make $0.10.
    const TCase cases[] = {
        {"rates", 0, 20000, 0, 30000, 0, "$0.05 / Minute"},
        {"rates and a fee", 100000, 20000, 0, 30000, 0, "$0.05 / Minute (connection fee: $0.10)"},
        {"fees only", 40000, 0, 60000, 0, 0, "$0.10 per call"},
        {"free beyond fair use", 0, 0, 0, 0, 2, "This call is FREE! (You have exceeded the fair use policy)"},
    };
    for (const TCase& c : cases) {
        CVoipSignalingMessageV2 answer;
        answer.HasClickToCallChargeInfoV1 = true;
        // Fees go into the first and fourth fields, rates into the second and fifth.
        // ReadChargeAnswer does not read the two values of 60.
        answer.ClickToCallChargeInfoV1 = {c.uiSetupA, c.uiRateA, 60, c.uiSetupB, c.uiRateB, 60};
        // A reason of 0 leaves the element out, so the notice keeps its default of none.
        answer.HasExtendedChargeInfoV1 = c.iReason != 0;
        answer.ExtendedChargeInfoV1.uiValue = static_cast<uint16_t>(c.iReason);
        EXPECT_EQ(PhoneToPhoneChargeText(answer), c.pszText) << c.pszWhat;
    }
    // ReadChargeAnswer alone would accept this answer and find a rate in it; the empty text shows
    // that the phone-to-phone check comes first.
    CVoipSignalingMessageV2 plain;
    plain.HasChargeInfoV1 = true;
    plain.ChargeInfoV1.uiSecond = 20000;
    EXPECT_EQ(PhoneToPhoneChargeText(plain), "");
}

} // namespace
} // namespace Zeq::Ng
