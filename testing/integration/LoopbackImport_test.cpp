// The contacts import's run in the headless peer (zd_peer) logged on as
// Alice: three addresses from an address book, of which two belong to the
// service's users, are searched one after another; the two users are listed
// and "Next >" adds both, one after the other.
#include "testing/integration/LoopbackService.h"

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
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszAnswer);
        m_service.Send(std::string("mail ") + test.pszAnswer);
        ASSERT_GE(ExpectInOrder(m_service, {std::string("mail ") + test.pszAnswer}), 0);
        const int iFrom = static_cast<int>(alice.Lines().size());
        const int iServiceFrom = static_cast<int>(m_service.Lines().size());
        alice.Send("import 3 nobody@example.org");
        alice.Send("import send Hi;to=x there");
        alice.Send("import next");
        ASSERT_GE(ExpectInOrder(alice, {"import mail ", "import busy", test.pszEnd}, iFrom), 0)
            << Dump(alice) << Dump(m_service);
        const int iMail = ExpectInOrder(m_service,
            {"mail alice user 'alice' email 'alice@example.org' template 'EEmailTellAFriendDefault' params "
             "'from=alice;to=nobody@example.org;body=Hi&#59;to&#61;x there' value 0 product "},
            iServiceFrom);
        EXPECT_GE(iMail, 0) << Dump(m_service);
    }
    alice.Send("quit");
    EXPECT_EQ(alice.Stop(), 0) << Dump(alice);
}

} // namespace
} // namespace Zeq::Testing
