// The client's chat windows (zd_app_peer) with a headless peer through the
// loopback service: a peer's chat opens a window with its line, the reply
// and the writing notice reach the peer, closing ends the session on both
// sides, the history file holds both lines; a chat the user starts from the
// contacts pane gets the peer's reply, and a peer that refuses the session
// ends it with 24. Every wait is bounded.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackChatWindowTest : public CLoopbackServiceTest
{
protected:
    // Alice has Bob as a contact.
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice:bob:4=Friends", "--account", "bob:hunter2:Bob"};
    }
    void SetUp() override
    {
        CLoopbackServiceTest::SetUp();
        m_pWindow = &StartWindow("secret");
        const int iLoggedOn = ExpectInOrder(*m_pWindow, {"kernel 3 ", "kernel 2 "}, 0, 75s);
        ASSERT_GE(iLoggedOn, 0);
        // Bob's row comes with the log-on.
        ASSERT_GE(m_pWindow->WaitFor("kernel 6 ", static_cast<size_t>(iLoggedOn)), 0) << Dump(*m_pWindow);
        m_pBob = &LogOn("bob", "hunter2", LoopbackAddress(22));
    }
    CChildProcess* m_pWindow = nullptr;
    CChildProcess* m_pBob = nullptr;
};

TEST_F(LoopbackChatWindowTest, APeersChatOpensAWindowAndTheReplyGoesBack)
{
    int iBob = static_cast<int>(m_pBob->Lines().size());
    m_pBob->Send("chat alice hello");
    // Accepted by the window, which opens on the line (handled before the
    // next command).
    ASSERT_GE(m_pWindow->WaitFor("WM_APP+7 101 "), 0) << Dump(*m_pWindow);
    std::vector<std::string> lines = Transcript(*m_pWindow, "bob");
    ASSERT_EQ(lines.size(), 2u) << Dump(*m_pWindow);
    EXPECT_TRUE(lines[0].starts_with("Bob (")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("):")) << lines[0];
    EXPECT_EQ(lines[1], "hello");

    m_pWindow->Send("say bob hi back");
    EXPECT_GE(ExpectInOrder(*m_pBob, {" message 310 info 1 flag 1", " message 310 text hi back"}, iBob), 0)
        << Dump(*m_pBob);
    lines = Transcript(*m_pWindow, "bob");
    ASSERT_EQ(lines.size(), 5u) << Dump(*m_pWindow);
    EXPECT_EQ(lines[2], "");
    EXPECT_TRUE(lines[3].starts_with("Alice (")) << lines[3];
    EXPECT_EQ(lines[4], "hi back");

    // Closing the window ends the session on both sides.
    iBob = static_cast<int>(m_pBob->Lines().size());
    const int iWindow = static_cast<int>(m_pWindow->Lines().size());
    m_pWindow->Send("closechat bob");
    EXPECT_GE(ExpectInOrder(*m_pBob, {"WM_APP+7 2 ", " end 1 side 5"}, iBob), 0) << Dump(*m_pBob);
    EXPECT_GE(ExpectInOrder(*m_pWindow, {"WM_APP+7 2 "}, iWindow), 0) << Dump(*m_pWindow);

    const std::string sHistory = FileOf("alice", "ChatHistory_bob.xml");
    EXPECT_NE(sHistory.find(">hello</Text>"), std::string::npos) << sHistory;
    EXPECT_NE(sHistory.find(">hi back</Text>"), std::string::npos) << sHistory;
}

// As in the demo: the user starts the chat from the contacts pane, and a
// peer that takes every chat sends the line back.
TEST_F(LoopbackChatWindowTest, TheUserStartsAChatFromTheContactsPaneAndTheReplyArrives)
{
    m_pBob->Send("chat auto");
    const int iBob = static_cast<int>(m_pBob->Lines().size());
    m_pWindow->Send("openchat bob");
    ASSERT_GE(m_pWindow->WaitFor("WM_APP+7 4 "), 0) << Dump(*m_pWindow);
    const int iWindow = static_cast<int>(m_pWindow->Lines().size());
    m_pWindow->Send("say bob hello bob");
    EXPECT_GE(ExpectInOrder(*m_pBob, {" message 310 text hello bob"}, iBob), 0) << Dump(*m_pBob);
    ASSERT_GE(m_pWindow->WaitFor("WM_APP+7 101 ", static_cast<size_t>(iWindow)), 0) << Dump(*m_pWindow);
    const std::vector<std::string> lines = Transcript(*m_pWindow, "bob");
    ASSERT_EQ(lines.size(), 5u) << Dump(*m_pWindow);
    EXPECT_TRUE(lines[0].starts_with("Alice (")) << lines[0];
    EXPECT_EQ(lines[1], "hello bob");
    EXPECT_TRUE(lines[3].starts_with("Bob (")) << lines[3];
    EXPECT_EQ(lines[4], "hello bob");
}

// A peer held up (here by "busy", on a loaded machine by the machine) while
// "chat auto" and then the session it should take arrive: the command is
// taken first and the chat starts. Before, the peer handled the session it
// found waiting before reading the command, left it unanswered, and the
// caller ended it after 5 s ("end 4 side 4").
TEST_F(LoopbackChatWindowTest, ACommandSentBeforeASessionCameIsTakenFirstByABusyPeer)
{
    m_pBob->Send("busy 1000");
    ASSERT_GE(m_pBob->WaitFor("busy"), 0) << Dump(*m_pBob);
    m_pBob->Send("chat auto");
    m_pWindow->Send("openchat bob");
    ASSERT_GE(m_pWindow->WaitFor("WM_APP+7 4 "), 0) << Dump(*m_pWindow) << Dump(*m_pBob);
}

TEST_F(LoopbackChatWindowTest, APeerThatRefusesEndsTheSessionWith24)
{
    const int iWindow = static_cast<int>(m_pWindow->Lines().size());
    const int iBob = static_cast<int>(m_pBob->Lines().size());
    m_pWindow->Send("openchat bob");
    ASSERT_GE(m_pBob->WaitFor("WM_APP+7 1 ", static_cast<size_t>(iBob)), 0) << Dump(*m_pBob);
    m_pBob->Send("reject");
    EXPECT_GE(ExpectInOrder(*m_pWindow, {"WM_APP+7 2 ", " end 24 side 5"}, iWindow), 0) << Dump(*m_pWindow);
}

} // namespace
} // namespace Zeq::Testing
