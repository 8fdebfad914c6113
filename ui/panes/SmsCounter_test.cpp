/*
 * Checks the counter line and the limit for GSM, UCS-2 and trial texts, then texts just past each
 * limit.
 */
#include "ui/panes/SmsCounter.h"

#include <gtest/gtest.h>

#include "client/kernel/TranslatedStrings.h"

namespace Zeq::Ng {
namespace {

class SmsCounterTest : public ::testing::Test
{
protected:
    // CountSms takes the counter's format from the string table, so the table must be installed
    // before each test.
    void SetUp() override { InstallStringTable(GetEnglishStringTable()); }
};

TEST_F(SmsCounterTest, ShowsLengthCapacityPartsAndTheLimit)
{
    struct TCounterCase
    {
        const char* pszCase;
        std::u16string sText;
        int iTrialNote;
        const char* pszCounter;
        int iLimit;
    };
    const std::u16string s161(161, u'a');
    // Both characters of the extension case take two septets, which makes 4. In the mixed case 162
    // UCS-2 characters need three parts of 67, so the capacity is 201 and the limit drops to 268.
    const TCounterCase cases[] = {
        {"empty", u"", -1, "0/160\r\n", 612},
        {"one part of GSM", std::u16string(160, u'a'), -1, "160/160\r\n", 612},
        {"161 GSM characters take two parts", s161, -1, "161/306\r\n2 messages", 612},
        {"an extension character counts twice", u"\u20ac{", -1, "4/160\r\n", 612},
        {"one non-GSM character turns the text into UCS-2", s161 + u"\u0416", -1, "162/201\r\n3 messages", 268},
        {"UCS-2 in one part", u"\u0416", -1, "1/70\r\n", 268},
        {"a full GSM text", std::u16string(612, u'a'), -1, "612/612\r\n4 messages", 612},
        {"the trial note shares the one part", u"hello", 40, "5/120\r\n", 120},
    };
    for (const TCounterCase& test : cases) {
        SCOPED_TRACE(test.pszCase);
        const TSmsCounter counter = CountSms(test.sText, test.iTrialNote);
        EXPECT_EQ(counter.sText, test.pszCounter);
        EXPECT_EQ(counter.iLimit, test.iLimit);
        EXPECT_FALSE(counter.IsOverLimit(test.sText.size()));
    }
}

TEST_F(SmsCounterTest, TextsBeyondTheLimitAreOver)
{
    // Here both checks in IsOverLimit trip; with 307 extension characters only the encoded length
    // does.
    EXPECT_TRUE(CountSms(std::u16string(613, u'a'), -1).IsOverLimit(613));
    // 307 extension characters are 614 septets in 307 characters.
    EXPECT_TRUE(CountSms(std::u16string(307, u'['), -1).IsOverLimit(307));
    EXPECT_TRUE(CountSms(std::u16string(269, u'\u0416'), -1).IsOverLimit(269));
    // The note of 40 leaves 120 characters, so 121 is one too many.
    EXPECT_TRUE(CountSms(std::u16string(121, u'a'), 40).IsOverLimit(121));
}

} // namespace
} // namespace Zeq::Ng
