// Invitation mails: the request's fields, the escaping of its parameters,
// the error table, the mail timer and the hidden Tell-a-Friend search.
#include <gtest/gtest.h>

#include "client/kernel/TranslatedStrings.h"
#include "ui/import/ImportRun.h"
#include "ui/import/testing/FakeImportHost.h"
#include "ui/import/testing/ImportAnswers.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"
#include "util/RegistryTesting.h"

namespace Zeq::Ng {
namespace {

using namespace ImportAnswers;
using EMode = EImportContactsMode;

// Drives a real CImportRun against a fake host that records mails, messages, timers and closes.
// The host is declared before the run, since the run is built on it and must be destroyed first.
class ImportMailRun : public ::testing::Test
{
protected:
    // Brings the run to the point where Next sends the mail. The owner's fields are user name,
    // display name and e-mail. Repeated calls on one run add to its invitations, which
    // EachAddressIsMailedOnce relies on.
    void Invite(const std::string& sAddress, const TImportOwner& owner = {"user", "Ann Lee", "own@x"})
    {
        run.SetInviteAddress(sAddress);
        run.StartImport(EMode::TellAFriend, owner);
        run.SetSendMail(true);
        run.SetMessageText("Hi\r\nthere");
    }
    // Delivers a result as if the service had answered the mail that is out; 1 means sent.
    void AnswerMail(uint16_t uiResult)
    {
        const CVoipSignalingMessageV2 answer = Result(uiResult);
        run.OnMailResult(&answer);
    }

    CTestRegistry registry;
    CFakeRunHost host;
    CImportRun run {host};
};

// Follows one mail from the dialog's fields to the request and on to the element built from it,
// then through a successful answer.
TEST_F(ImportMailRun, RequestFields)
{
    Invite("bob@example.org");
    run.Next();
    ASSERT_EQ(host.mails.size(), 1u);
    // Filled by position: user name, e-mail, template, parameters, iValue and product number. The
    // display name appears only inside the parameters.
    const TMailRequest expected {"user", "own@x", "EEmailTellAFriendDefault",
        "from=Ann Lee;to=bob@example.org;body=Hi<BR>there", 0, uint16_t(GetQevProductNumber())};
    EXPECT_EQ(host.mails[0], expected);
    EXPECT_EQ(host.busyTexts, (std::vector<std::string> {LoadTranslatedString(556)}));
    EXPECT_EQ(host.timers.count(EImportContactsTimer::MailRequestTimer), 1u);
    const CVoipSignalingMessageV2::IEMailRequestV1 element = ToMailRequestElement(expected);
    EXPECT_EQ(element.sFirstText, "user");
    EXPECT_EQ(element.sSecondText, "own@x");
    EXPECT_EQ(element.sThirdText, "EEmailTellAFriendDefault");
    EXPECT_EQ(element.sFourthText, "from=Ann Lee;to=bob@example.org;body=Hi<BR>there");
    EXPECT_EQ(element.iValue, 0);
    EXPECT_EQ(element.uiValue, uint16_t(GetQevProductNumber()));
    // The only invitation is now mailed, so SendNextMail reaches the end of the list, takes the
    // busy dialog down and closes.
    AnswerMail(1);
    EXPECT_EQ(host.iBusyEnds, 1);
    EXPECT_EQ(host.iCloses, 1);
}

TEST_F(ImportMailRun, ParametersAreEscapedAndAddressesChecked)
{
    struct TCase
    {
        const char* pszFrom;
        const char* pszTo;
        const char* pszBody;
        bool bTaken;
        const char* pszParameters;
    };
    // In the second row the sender's name imitates a to field; its ';' and '=' are escaped, so it
    // stays part of the name. In the third the user's own brackets are escaped while the line
    // break still becomes a real tag. The last five rows are refused for ';', '=', a blank, a
    // control character and a text that is no address.
    const TCase cases[] = {
        {"Ann Lee", "bob@example.org", "Hi\r\nthere", true, "from=Ann Lee;to=bob@example.org;body=Hi<BR>there"},
        {"A;to=x@y", "bob@example.org", "", true, "from=A&#59;to&#61;x@y;to=bob@example.org;body="},
        {"Ann", "bob@example.org", "a;b=c <i>&\r\n", true,
            "from=Ann;to=bob@example.org;body=a&#59;b&#61;c &lt;i&gt;&amp;<BR>"},
        {"Ann", "x;body=z@example.com", "", false, ""},
        {"Ann", "x=y@example.com", "", false, ""},
        {"Ann", "bob @example.org", "", false, ""},
        {"Ann", "bob@example.org\n", "", false, ""},
        {"Ann", "not an address", "", false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszTo);
        std::string sParameters;
        EXPECT_EQ(CImportRun::MakeMailParameters(c.pszFrom, c.pszTo, c.pszBody, sParameters), c.bTaken);
        // The refused rows expect an empty text because MakeMailParameters leaves its output
        // untouched when it returns false.
        EXPECT_EQ(sParameters, c.pszParameters);
    }
}

TEST_F(ImportMailRun, SenderAndAddressesOfTheRun)
{
    // Without a display name the user name signs.
    Invite("bob@example.org", {"user", "", "own@x"});
    run.Next();
    ASSERT_EQ(host.mails.size(), 1u);
    // Fifteen characters reach just past "to=", enough to show the user name as sender and the
    // start of the address.
    EXPECT_EQ(host.mails[0].sParameters.substr(0, 15), "from=user;to=bo");

    // A refused address: no request, the message, the busy dialog is not left up.
    CFakeRunHost other;
    CImportRun refused(other);
    refused.SetInviteAddress("x;body=z@example.com");
    refused.StartImport(EMode::TellAFriend, {"user", "", "own@x"});
    refused.SetSendMail(true);
    refused.Next();
    EXPECT_TRUE(other.mails.empty());
    // The address is checked only when its mail is about to be built, so the refusal shows after
    // Next and not when the address is set.
    EXPECT_EQ(other.messages, (std::vector<std::string> {LoadTranslatedString(224)}));
    EXPECT_EQ(other.iCloses, 1);

    // The box starts unticked: a close and no request.
    CFakeRunHost unticked;
    CImportRun quiet(unticked);
    quiet.SetInviteAddress("bob@example.org");
    quiet.StartImport(EMode::TellAFriend, {"user", "", "own@x"});
    EXPECT_FALSE(quiet.GetMessagePage().bSend);
    // StartMailRun sees the unticked box and closes before it looks at the invitations.
    quiet.Next();
    EXPECT_TRUE(unticked.mails.empty());
    EXPECT_EQ(unticked.iCloses, 1);

    // An address being added as a contact is not mailed.
    CFakeRunHost adding;
    CImportRun skip(adding);
    skip.SetInviteAddress("bob@example.org");
    skip.StartImport(EMode::TellAFriend, {"user", "", "own@x"});
    skip.SetSendMail(true);
    // SendNextMail steps over an invitation that is also in this list. Here it is the only one, so
    // the end of the list is reached at once and the dialog closes as after a finished run.
    skip.GetList(CImportRun::kToAdd).push_back("bob@example.org");
    skip.Next();
    EXPECT_TRUE(adding.mails.empty());
    EXPECT_EQ(adding.iCloses, 1);
}

// The invitation list grows over the session: each later invitation mails
// only what was not mailed yet; an address whose mail failed is tried again.
TEST_F(ImportMailRun, EachAddressIsMailedOnce)
{
    // Returns the addresses mailed since the last call and empties the record. It cuts out what
    // stands between ";to=", four characters long, and ";body="; this works because an accepted
    // address holds neither ';' nor '='.
    const auto to = [this] {
        std::vector<std::string> addresses;
        for (const TMailRequest& mail : host.mails)
            addresses.push_back(mail.sParameters.substr(mail.sParameters.find(";to=") + 4,
                mail.sParameters.find(";body=") - mail.sParameters.find(";to=") - 4));
        host.mails.clear();
        return addresses;
    };
    Invite("ann@example.org");
    run.Next();
    AnswerMail(1);
    EXPECT_EQ(to(), std::vector<std::string> {"ann@example.org"});
    Invite("bob@example.org");
    run.Next();
    // A failure stops the run and leaves this address out of m_mailed, so it stays due.
    AnswerMail(4);
    EXPECT_EQ(to(), std::vector<std::string> {"bob@example.org"});
    Invite("cy@example.org");
    run.Next();
    // The new run starts at the top: ann is skipped as mailed, bob goes out again, and the first
    // answer releases the mail to cy. The second answer ends the list.
    AnswerMail(1);
    AnswerMail(1);
    EXPECT_EQ(to(), (std::vector<std::string> {"bob@example.org", "cy@example.org"}));
    Invite("ann@example.org");
    // All three addresses have been mailed by now, so inviting the first one again produces no
    // request.
    run.Next();
    EXPECT_EQ(to(), std::vector<std::string> {});
}

// After a failed mail the user must be able to try again: a message appears and the busy dialog
// ends, but the dialog stays open with its text.
TEST_F(ImportMailRun, FailuresKeepTheTextAndTheDialog)
{
    struct TCase
    {
        uint16_t uiResult;
        std::string sMessage;
    };
    // Five codes share text 557, 7 has its own, and 3 stands for the codes without a text, which
    // show their number.
    const TCase cases[] = {{4, LoadTranslatedString(557)}, {5, LoadTranslatedString(557)},
        {14, LoadTranslatedString(557)}, {16, LoadTranslatedString(557)}, {29, LoadTranslatedString(557)},
        {7, LoadTranslatedString(558)}, {3, FormatTranslatedString(559, 3)}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.uiResult);
        // A new host and run for each code, so the counts below start from zero.
        CFakeRunHost fake;
        CImportRun mail(fake);
        mail.SetInviteAddress("bob@example.org");
        mail.StartImport(EMode::TellAFriend, {"user", "", "own@x"});
        mail.SetSendMail(true);
        mail.SetMessageText("Hi\r\nthere");
        mail.Next();
        const CVoipSignalingMessageV2 answer = Result(c.uiResult);
        mail.OnMailResult(&answer);
        EXPECT_EQ(fake.messages, (std::vector<std::string> {c.sMessage}));
        EXPECT_EQ(fake.iBusyEnds, 1);
        EXPECT_EQ(fake.iCloses, 0);
        EXPECT_EQ(mail.GetMessagePage().sText, "Hi\r\nthere");
        // The answer must also stop the mail timer, or a second message would follow when it
        // fires.
        EXPECT_TRUE(fake.timers.empty());
    }
    // Silence: after 5000 ms the request is dropped and 557 shown.
    Invite("bob@example.org");
    run.Next();
    // One millisecond short of the 5000 that GetTimerIntervalMs gives for this timer; the next
    // step completes it.
    host.Advance(run, 4999);
    EXPECT_TRUE(host.messages.empty());
    host.Advance(run, 1);
    EXPECT_EQ(host.iMailCancels, 1);
    EXPECT_EQ(host.iBusyEnds, 1);
    EXPECT_EQ(host.messages, (std::vector<std::string> {LoadTranslatedString(557)}));
    // A late answer changes nothing.
    AnswerMail(1);
    // The timer has already cleared the pending flag. Had this answer been taken, the single
    // invitation would count as mailed and the dialog would close.
    EXPECT_EQ(host.iCloses, 0);
}

TEST_F(ImportMailRun, HiddenTellAFriendSearchesAndAddsTheUser)
{
    const std::string sAppKey = "SOFTWARE\\" + GetCompanyName() + "\\" + GetProductName();
    struct TCase
    {
        const char* pszAddress;
        size_t uiSearches;
        bool bKeyDeleted;
    };
    // The first row is below the three characters a search needs but still deletes the key; the
    // empty address does neither.
    const TCase cases[] = {{"ab", 0, true}, {"ann@example.org", 1, true}, {"", 0, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszAddress);
        // Written anew for each row, because the rows with an address delete it.
        ASSERT_TRUE(RegWriteString(registry.CurrentUser(), sAppKey + "\\TellAfriend", "Address", "x"));
        CFakeRunHost fake;
        CImportRun hidden(fake);
        hidden.SetHiddenModesAllowed(true);
        hidden.StartImport(EMode::TellAFriendHidden, {});
        hidden.SetTellAFriendAddress(c.pszAddress);
        EXPECT_EQ(fake.searchesV2.size(), c.uiSearches);
        EXPECT_EQ(!registry.KeyExists(sAppKey + "\\TellAfriend"), c.bKeyDeleted);
        if (c.uiSearches == 0)
            continue;
        EXPECT_EQ(fake.searchesV2[0].sText1, c.pszAddress);
        EXPECT_EQ(fake.searchesV2[0].iValue2, -1);
        const CVoipSignalingMessageV2 found = Users({c.pszAddress});
        // The answer carries the id the run holds for its current search.
        hidden.OnSearchResult(WParam(hidden.GetSearchQuery()), &found);
        // The user found is added with no further step by the user, and the address kept for the
        // search is cleared.
        ASSERT_EQ(fake.adds.size(), 1u);
        EXPECT_EQ(fake.adds[0].userName, c.pszAddress);
        EXPECT_TRUE(hidden.GetTellAFriendAddress().empty());
    }
}

} // namespace
} // namespace Zeq::Ng
