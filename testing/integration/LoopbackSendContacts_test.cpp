// The client's send-contacts window (zd_app_peer as alice) with a headless
// peer through the loopback service: the contacts chosen in the window
// reach the peer as one message each and the session ends; a recipient
// who is not logged on gets the service's refusal as a box. Every wait is
// bounded.
#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackSendContactsTest : public CLoopbackServiceTest
{
protected:
    // Alice has Bob, Carol and Dave as contacts.
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice:bob,carol,dave", "--account", "bob:hunter2:Bob", "--account",
            "carol:pass:Carol", "--account", "dave:word:Dave"};
    }
    void SetUp() override
    {
        CLoopbackServiceTest::SetUp();
        m_pWindow = &LogOnWindow();
        // The contacts come after the log-on; the window lists them.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            const size_t uiFrom = m_pWindow->Lines().size();
            m_pWindow->Send("contacts");
            const int iEnd = m_pWindow->WaitFor("contacts end", uiFrom, 10s);
            ASSERT_GE(iEnd, 0) << Dump(*m_pWindow);
            const auto lines = m_pWindow->Lines();
            if (std::any_of(lines.begin() + static_cast<long>(uiFrom), lines.begin() + iEnd,
                    [](const std::string& sLine) { return sLine.starts_with("contacts contact dave "); }))
                return;
            std::this_thread::sleep_for(200ms);
        }
        FAIL() << "no contacts:\n" << Dump(*m_pWindow);
    }

    CChildProcess* m_pWindow = nullptr;
};

TEST_F(LoopbackSendContactsTest, TwoContactsReachThePeerOneMessageEachAndTheSessionEnds)
{
    CChildProcess& bob = LogOn("bob", "hunter2", LoopbackAddress(22));
    bob.Send("contacts auto");
    const int iBob = static_cast<int>(bob.Lines().size());
    m_pWindow->Send("sendcontacts bob carol dave");
    ASSERT_GE(m_pWindow->WaitFor("sendcontacts rows 2 send 1"), 0) << Dump(*m_pWindow);
    EXPECT_GE(ExpectInOrder(bob,
                  {"WM_APP+7 1 ", " kind 2 message 310 user carol", " kind 2 message 310 user dave", "WM_APP+7 2 ",
                      " end 1 side 5"},
                  iBob),
        0);
    EXPECT_EQ(Count(bob, " message 310 user "), 2) << Dump(bob);
    EXPECT_EQ(Count(*m_pWindow, "box "), 0) << Dump(*m_pWindow);
}

TEST_F(LoopbackSendContactsTest, ARecipientWhoIsNotLoggedOnGetsTheRefusalAsABox)
{
    m_pWindow->Send("sendcontacts carol dave");
    ASSERT_GE(m_pWindow->WaitFor("sendcontacts rows 1 send 1"), 0) << Dump(*m_pWindow);
    EXPECT_GE(m_pWindow->WaitFor("box 16 ZeriDarevo: User 'carol' is not logged on."), 0) << Dump(*m_pWindow);
}

} // namespace
} // namespace Zeq::Testing
