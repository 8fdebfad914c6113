// The contacts import's run in the headless peer (zd_peer) logged on as
// Alice, over the service's stand-in: searches one after another, the users
// found listed and added, a late search answer after Cancel, invitation
// mails.
#include "testing/integration/LoopbackService.h"

#include <algorithm>

namespace Zeq::Testing {
namespace {

class LoopbackImportTest : public CLoopbackServiceTest
{
protected:
    // Bob is Alice's contact already; Carol and Dave are not.
    std::vector<std::string> ServiceOptions() const override
    {
        std::vector<std::string> options = CLoopbackServiceTest::ServiceOptions();
        options.insert(options.end(), {"--account", "dave:pw:Dave"});
        return options;
    }
};

TEST_F(LoopbackImportTest, OutlookAddressesFindTwoUsersAndAddThem)
{
    CChildProcess& alice = StartPeer("alice", "secret", LoopbackAddress(21), "-udp");
    alice.Send("logon");
    ASSERT_GE(ExpectInOrder(alice, {"kernel 2 "}), 0);

    alice.Send("import 10 carol@example.org nobody@example.org dave@example.org");
    // One search at a time: each address only after the one before.
    ASSERT_GE(ExpectInOrder(m_service,
                  {"search alice for 'carol@example.org'", "search alice for 'nobody@example.org'",
                      "search alice for 'dave@example.org'"}),
        0)
        << Dump(m_service);
    ASSERT_GE(ExpectInOrder(alice, {"import row carol<carol@example.org>", "import row dave<dave@example.org>"}), 0);

    const int iFrom = static_cast<int>(alice.Lines().size());
    alice.Send("import next");
    ASSERT_GE(ExpectInOrder(alice, {"import add carol", "import busy", "import add dave", "import close"}, iFrom), 0);
    const int iFirst = ExpectInOrder(m_service, {" type 5 "});
    ASSERT_GE(iFirst, 0);
    const int iSecond = ExpectInOrder(m_service, {" type 5 "}, iFirst + 1);
    ASSERT_GE(iSecond, 0);
    EXPECT_NE(m_service.Lines()[static_cast<size_t>(iFirst)].find(" user carol"), std::string::npos);
    EXPECT_NE(m_service.Lines()[static_cast<size_t>(iSecond)].find(" user dave"), std::string::npos);
    alice.Send("quit");
    EXPECT_EQ(alice.Stop(), 0) << Dump(alice);
}

// The Messenger import by hand (mode 2) lists the users found. A search
// whose answer comes late is cancelled with the dialog: its answer moves
// nothing on, and no further address of that run is searched.
TEST_F(LoopbackImportTest, ManualImportListsFoundUsersAndCancelStopsItsSearches)
{
    CChildProcess& alice = StartPeer("alice", "secret", LoopbackAddress(21), "-udp");
    alice.Send("logon");
    ASSERT_GE(ExpectInOrder(alice, {"kernel 2 "}), 0);
    alice.Send("import 2 carol@example.org nobody@example.org");
    ASSERT_GE(ExpectInOrder(alice,
                  {"import search carol@example.org", "import search nobody@example.org",
                      "import row carol<carol@example.org>"}),
        0)
        << Dump(alice);

    m_service.Send("search hold");
    ASSERT_GE(ExpectInOrder(m_service, {"search hold"}), 0);
    const int iFrom = static_cast<int>(alice.Lines().size());
    const int iServiceFrom = static_cast<int>(m_service.Lines().size());
    alice.Send("import 2 dave@example.org bob@example.org");
    ASSERT_GE(ExpectInOrder(m_service, {"search alice for 'dave@example.org'"}, iServiceFrom), 0) << Dump(m_service);
    alice.Send("import cancel");
    ASSERT_GE(ExpectInOrder(alice, {"import cancelled"}, iFrom), 0);
    m_service.Send("search answer");
    ASSERT_GE(ExpectInOrder(m_service, {"search answer"}, iServiceFrom), 0);
    // A new run after the late answer: only its own address is searched.
    alice.Send("import 2 bob@example.org");
    ASSERT_GE(ExpectInOrder(alice, {"import row bob<bob@example.org>"}, iFrom), 0) << Dump(alice);
    // The service writes its log a little later than it answers.
    ASSERT_GE(ExpectInOrder(m_service, {"search alice for 'bob@example.org'"}, iServiceFrom), 0) << Dump(m_service);
    const auto count = [](const std::vector<std::string>& lines, int iStart, const std::string& sPart) {
        return std::count_if(lines.begin() + iStart, lines.end(),
            [&](const std::string& sLine) { return sLine.find(sPart) != std::string::npos; });
    };
    EXPECT_EQ(count(m_service.Lines(), iServiceFrom, "search alice for 'bob@example.org'"), 1) << Dump(m_service);
    EXPECT_EQ(count(alice.Lines(), iFrom, "import search bob@example.org"), 1) << Dump(alice);
    EXPECT_EQ(count(alice.Lines(), iFrom, "import row dave"), 0) << Dump(alice);
    alice.Send("quit");
    EXPECT_EQ(alice.Stop(), 0) << Dump(alice);
}

// A contact list another user sends (the received-contacts dialog's
// input): the headless peer sends each named account as one message over a
// contacts session and ends it.
TEST_F(LoopbackImportTest, APeerSendsItsContactListOneMessageEach)
{
    CChildProcess& alice = LogOn("alice", "secret", LoopbackAddress(21));
    alice.Send("contacts auto");
    CChildProcess& bob = LogOn("bob", "hunter2", LoopbackAddress(22));
    const int iAlice = static_cast<int>(alice.Lines().size());
    bob.Send("sendcontacts alice carol dave");
    EXPECT_GE(ExpectInOrder(bob, {"contacts sent 2"}), 0) << Dump(bob);
    EXPECT_GE(ExpectInOrder(alice,
                  {"WM_APP+7 1 ", " kind 2 message 310 user carol", " kind 2 message 310 user dave", "WM_APP+7 2 "},
                  iAlice),
        0)
        << Dump(alice);
}

// Tell-a-friend: the invitation to an address nobody uses goes to the
// service with the sender, the template and the escaped parameters; its
// answer ends the run (sent), or tells the user (a failure, or no answer in
// 5000 ms).
TEST_F(LoopbackImportTest, InvitationMailArrivesWithItsFieldsAndItsAnswerEndsTheRun)
{
    CChildProcess& alice = StartPeer("alice", "secret", LoopbackAddress(21), "-udp");
    alice.Send("logon");
    ASSERT_GE(ExpectInOrder(alice, {"kernel 2 "}), 0);
    const struct
    {
        const char* pszAnswer;
        const char* pszEnd;
    } cases[] = {{"ok", "import close"}, {"fail", "import message "}, {"silent", "import message "}};
    // An address is mailed once; one whose mail failed goes first in the
    // next invitation's run.
    std::string sFailed;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszAnswer);
        m_service.Send(std::string("mail ") + test.pszAnswer);
        ASSERT_GE(ExpectInOrder(m_service, {std::string("mail ") + test.pszAnswer}), 0);
        const int iFrom = static_cast<int>(alice.Lines().size());
        const int iServiceFrom = static_cast<int>(m_service.Lines().size());
        const std::string sAddress = std::string("nobody-") + test.pszAnswer + "@example.org";
        const std::string sMailed = sFailed.empty() ? sAddress : sFailed;
        alice.Send("import 3 " + sAddress);
        alice.Send("import send Hi;to=x there");
        alice.Send("import next");
        ASSERT_GE(ExpectInOrder(alice, {"import mail ", "import busy", test.pszEnd}, iFrom), 0)
            << Dump(alice) << Dump(m_service);
        const int iMail = ExpectInOrder(m_service,
            {"mail alice user 'alice' email 'alice@example.org' template 'EEmailTellAFriendDefault' params "
             "'from=alice;to="
                + sMailed + ";body=Hi&#59;to&#61;x there' value 0 product "},
            iServiceFrom);
        EXPECT_GE(iMail, 0) << Dump(m_service);
        sFailed = std::string(test.pszAnswer) == "ok" ? std::string() : sMailed;
    }
    alice.Send("quit");
    EXPECT_EQ(alice.Stop(), 0) << Dump(alice);
}

} // namespace
} // namespace Zeq::Testing
