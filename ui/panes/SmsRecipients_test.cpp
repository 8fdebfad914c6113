/*
 * Checks how the "To:" text becomes recipients and when sending is allowed. Parsed recipients are
 * flattened to strings, so whole lists compare at once and a failure shows readable text. A table
 * covers the splitting rules, a generated long field covers duplicates, and the last test combines
 * recipients, text and connection state.
 */
#include "ui/panes/SmsRecipients.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Zeq::Ng {
namespace {

struct TRecipientCase
{
    const char* pszCase;
    const char* pszText;
    const char* pszSeparator;
    // "name|number|valid" per recipient
    std::vector<std::string> expected;
    // Concerns the list as a whole, unlike the digit at the end of each expected string.
    bool bValid;
};

std::string Describe(const TSmsRecipient& recipient)
{
    return recipient.sName + "|" + recipient.sNumber + "|" + (recipient.IsValid() ? "1" : "0");
}

TEST(SmsRecipientsTest, ReadsTheFieldAsRecipients)
{
    // In "Room 12, B <0612345678>, 0201234567" the first comma follows digits and letters without
    // a closed bracket, so the entry goes on; the second follows ">" and ends it. "<>" is kept
    // because its typed text is not empty. A name without brackets leaves sName empty, hence "||0"
    // for "Ann".
    const TRecipientCase cases[] = {
        {"name, number in brackets, comma, bare number with blanks", "Ann <+31612345678>, 06 1234 5678", ",",
            {"Ann|+31612345678|1", "|0612345678|1"}, true},
        {"name without a blank before the bracket is kept whole", "Ann<+31612345678>", ",", {"Ann|+31612345678|1"},
            true},
        {"a comma inside a name does not split", "Doe, John <+31612345678>", ",", {"Doe, John|+31612345678|1"}, true},
        {"line breaks and the locale's separator split", "Ann <0612345678>\r\nBob <0687654321>;0201234567", ";",
            {"Ann|0612345678|1", "Bob|0687654321|1", "|0201234567|1"}, true},
        {"a number written twice counts once", "Ann <0612345678>, 06-1234-5678, Bob <0612345678>", ",",
            {"Ann|0612345678|1"}, true},
        {"empty entries and a trailing separator are dropped", ",, 0612345678,,\r\n\r\n,", ",", {"|0612345678|1"},
            true},
        {"an empty number in brackets is no recipient but spoils nothing", "<>, 0612345678", ",",
            {"||0", "|0612345678|1"}, true},
        {"an empty number alone leaves no one to send to", "<>", ",", {"||0"}, false},
        {"a number of three digits spoils the list", "12, 3456", ",", {"|12|0", "|3456|1"}, false},
        {"one short number alone", "12", ",", {"|12|0"}, false},
        {"a plus only first; letters are dropped", "+31 (6) 12-34 x5678", ",", {"|+31612345678|1"}, true},
        {"a name without a number", "Ann; 0612345678", ";", {"||0", "|0612345678|1"}, true},
        {"nothing", "   ", ",", {}, false},
        {"blanks and a tab before a comma are an empty entry", " \t, 0612345678", ",", {"|0612345678|1"}, true},
        {"a name with digits keeps its comma until a bracket closes", "Room 12, B <0612345678>, 0201234567", ",",
            {"Room 12, B|0612345678|1", "|0201234567|1"}, true},
    };
    for (const TRecipientCase& test : cases) {
        SCOPED_TRACE(test.pszCase);
        const std::vector<TSmsRecipient> recipients = ParseSmsRecipients(test.pszText, test.pszSeparator);
        std::vector<std::string> described;
        for (const TSmsRecipient& recipient : recipients)
            described.push_back(Describe(recipient));
        EXPECT_EQ(described, test.expected);
        EXPECT_EQ(AreSmsRecipientsValid(recipients), test.bValid);
    }
}

// Many numbers, each written several times in different forms, and entries
// without a number between them: the first entry of each number stays, in
// the order written.
TEST(SmsRecipientsTest, ALongFieldKeepsTheFirstEntryOfEachNumber)
{
    std::string sText;
    std::vector<std::string> expected;
    std::set<int> seen;
    for (int i = 0; i < 3000; ++i) {
        // 7 and 1100 share no factor, so a number returns exactly 1100 rounds later. As 1100
        // leaves 2 when divided by 3, it returns in a different form: round 0 writes it with a
        // name, round 1100 writes no number and round 2200 writes it bare.
        const int iNumber = (i * 7) % 1100;
        const std::string sNumber = "+31" + std::to_string(100000 + iNumber);
        const std::string sName = "Name " + std::to_string(i);
        switch (i % 3) {
        case 0: sText += sName + " <" + sNumber.substr(0, 3) + " " + sNumber.substr(3) + ">, "; break;
        case 1: sText += sNumber.substr(0, 3) + "-" + sNumber.substr(3) + ", "; break;
        // The continue goes on with the for loop, so a number that was not written is not marked
        // as seen. These entries are expected every time, since only numbers are checked for
        // duplicates.
        default: sText += "no number\n"; expected.push_back("no number||0"); continue;
        }
        // The name is expected only if the number's first appearance was the bracketed form; a
        // later named entry adds nothing.
        if (seen.insert(iNumber).second)
            expected.push_back((i % 3 == 0 ? sName : "") + "|" + sNumber + "|1");
    }
    std::vector<std::string> described;
    for (const TSmsRecipient& recipient : ParseSmsRecipients(sText, ",")) {
        const std::string sDescribed = Describe(recipient);
        // Without a number the description is just "||0", so the typed text is put in front to
        // tell what was read.
        described.push_back(recipient.sNumber.empty() ? recipient.sTyped + sDescribed : sDescribed);
    }
    EXPECT_EQ(described, expected);
}

TEST(SmsRecipientsTest, SendNeedsRecipientsTextAndTheLoggedOnState)
{
    const auto good = ParseSmsRecipients("Ann <0612345678>", ",");
    const auto shortNumber = ParseSmsRecipients("12", ",");
    struct TSendCase
    {
        // Each refused case fails a single condition, so no other condition can hide a missing
        // check.
        int iState;
        bool bText;
        bool bGoodRecipients;
        bool bAllowed;
    };
    // 0 null, 1 checking, 2 connecting, 6 logging on, 7 logged on, 8 logging off.
    const TSendCase cases[] = {
        {0, true, true, false},
        {1, true, true, false},
        {2, true, true, false},
        {6, true, true, false},
        {7, true, true, true},
        {8, true, true, false},
        {7, false, true, false},
        {7, true, false, false},
    };
    for (const TSendCase& test : cases) {
        SCOPED_TRACE(testing::Message() << "state " << test.iState << " text " << test.bText);
        EXPECT_EQ(IsSmsSendAllowed(test.bGoodRecipients ? good : shortNumber, test.bText, test.iState), test.bAllowed);
    }
    // An empty list has no short number but also no one to send to, so it is refused even with a
    // text and the right state.
    EXPECT_FALSE(IsSmsSendAllowed(ParseSmsRecipients("", ","), true, kSmsLoggedOnState));
}

} // namespace
} // namespace Zeq::Ng
