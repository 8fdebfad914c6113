// The request dialogs' texts: names with and without display name, the
// default request, the counter in characters and the text that travels.
#include "ui/contacts/ContactRequestTexts.h"

#include <gtest/gtest.h>

#include "client/kernel/TranslatedStrings.h"

namespace Zeq::Ng {
namespace {

// Every check below compares whole strings, so a changed word or space in the English table fails
// here as well as a changed function.
class ContactRequestTextsTest : public ::testing::Test
{
protected:
    // The expected texts are the English ones, so that table has to be in place before a test
    // looks anything up.
    void SetUp() override { InstallStringTable(GetEnglishStringTable()); }
};

TEST_F(ContactRequestTextsTest, IncomingRequestNamesTheRequesterAndHisMessage)
{
    TContact requester;
    requester.userName = "alice77";
    EXPECT_EQ(IncomingRequestHeading(requester), "<b>alice77</b> wants to add you to his/her contactlist.");
    EXPECT_EQ(IncomingRequestMessage(requester), "Please allow me to see when you are online.");
    // This name holds markup characters, which the heading must escape because it sets the name
    // inside its own bold tags.
    requester.displayName = "Alice <i>A</i> & co";
    requester.approvalText = "Hi, it's <b>Alice</b>";
    EXPECT_EQ(IncomingRequestHeading(requester),
        "<b>Alice &lt;i&gt;A&lt;/i&gt; &amp; co (alice77)</b> wants to add you to his/her contactlist.")
        << "another user's name is never markup";
    EXPECT_EQ(IncomingRequestMessage(requester), "Hi, it's <b>Alice</b>") << "shown in a plain edit";
}

TEST_F(ContactRequestTextsTest, OutgoingRequest)
{
    const char* pszFormat = "Add %s to your contact list.";
    EXPECT_EQ(OutgoingRequestHeading(pszFormat, "", "alice77"), "Add alice77 to your contact list.");
    EXPECT_EQ(OutgoingRequestHeading(pszFormat, "Alice", "alice77"), "Add Alice (alice77) to your contact list.");
    // A name made of format specifiers has to come out unchanged: it may be inserted as an
    // argument, never joined to the format itself.
    EXPECT_EQ(OutgoingRequestHeading(pszFormat, "%s%d", "alice77"), "Add %s%d (alice77) to your contact list.");

    struct TCase
    {
        std::string sMessage;
        const char* pszCounter;
    };
    // "Grüße" takes seven bytes in UTF-8 but counts as five, so the counter must count characters,
    // not bytes.
    const TCase cases[] = {
        {"", "0 of 255 characters used"},
        {"Hello there!", "12 of 255 characters used"},
        {"Grüße", "5 of 255 characters used"},
        {std::string(255, 'x'), "255 of 255 characters used"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RequestCounterText("%d of %d characters used", c.sMessage, kRequestTextLimit), c.pszCounter);

    EXPECT_EQ(LimitCharacters(std::string(300, 'x'), 255), std::string(255, 'x'));
    // Each é is two bytes long: a limit of 2 keeps four bytes, where a cut at two bytes would
    // leave a single é.
    EXPECT_EQ(LimitCharacters("ééé", 2), "éé") << "never inside a character";
    EXPECT_EQ(LimitCharacters("abc", 255), "abc");

    // The unchanged default travels empty; one character changed sends all.
    EXPECT_EQ(RequestTextToSend("Please allow me to see when you are online."), "");
    EXPECT_EQ(RequestTextToSend("Please allow me to see when you are online!"),
        "Please allow me to see when you are online!");
    // A cleared text and the untouched default both travel as nothing, and IncomingRequestMessage
    // shows the default sentence for an empty one.
    EXPECT_EQ(RequestTextToSend(""), "");
}

} // namespace
} // namespace Zeq::Ng
