// The client's main window (zd_app_peer) logged on as Alice, whose account
// holds the contact Bob and the group "Friends" (4): the contacts pane
// shows both (the stand-in puts Bob in no group, so he stays at the top) and
// follows Bob's presence as he changes it and logs off; a double-click on
// his row calls him, ranks him among the most-used destinations, and a
// speed-dial number given him calls him too; groups are made, renamed,
// filled and deleted from the pane.
#include <algorithm>
#include <cstdlib>

#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackContactsPaneTest : public CLoopbackServiceTest
{
protected:
    void SetUp() override
    {
        UseOffscreenDisplay();
        CLoopbackServiceTest::SetUp();
    }
    // Asks the window for its rows until one line has the text; its index.
    static int WaitForRow(CChildProcess& window, const std::string& sRow, std::chrono::milliseconds timeout = 30s)
    {
        return WaitForListed(window, "contacts", "contacts end", sRow, timeout);
    }
};

TEST_F(LoopbackContactsPaneTest, LogOnFillsThePaneAndPresenceFollowsThePeer)
{
    CChildProcess& bob = StartPeer("bob", "hunter2", LoopbackAddress(22), "-udp");
    bob.Send("logon");
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}), 0);

    // The window's sound devices: a recording for the microphone, a file for the speaker.
    CChildProcess& window = StartPeer("alice", "secret", LoopbackAddress(21), "-udp", kAppPeerProgram,
        {"-in:" + std::string(kSpeechFolder) + "/speech-8k.wav", "-out:" + (m_folder / "alice-heard.wav")});
    // The window logs on by itself with the stored account.
    ASSERT_GE(ExpectInOrder(window, {"kernel 2 "}), 0);
    ASSERT_GE(WaitForRow(window, "contacts group 4 Friends"), 0);
    ASSERT_GE(WaitForRow(window, "contacts contact bob 1 in -1 status 3 online 1"), 0);

    bob.Send("status 6");
    EXPECT_GE(WaitForRow(window, "contacts contact bob 1 in -1 status 6 online 1"), 0);

    bob.Send("logoff");
    EXPECT_GE(WaitForRow(window, "contacts contact bob 1 in -1 status 2 online 0"), 0);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// A double-click on Bob's row calls him by his user name: he rings,
// answers, and the window's end-call button ends the call on both sides.
TEST_F(LoopbackContactsPaneTest, ADoubleClickOnTheContactCallsHim)
{
    CChildProcess& bob = StartPeer("bob", "hunter2", LoopbackAddress(22), "-udp");
    bob.Send("logon");
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}), 0);
    CChildProcess& window = StartPeer("alice", "secret", LoopbackAddress(21), "-udp", kAppPeerProgram,
        {"-in:" + std::string(kSpeechFolder) + "/speech-8k.wav", "-out:" + (m_folder / "alice-heard.wav")});
    ASSERT_GE(ExpectInOrder(window, {"kernel 2 "}), 0);
    ASSERT_GE(WaitForRow(window, "contacts contact bob 1 in -1 status 3 online 1"), 0);

    window.Send("callcontact bob");
    ASSERT_GE(ExpectInOrder(window, {kAddCallToUI}), 0);
    const int iRings = ExpectInOrder(bob, {kPresentInboundCall});
    ASSERT_GE(iRings, 0);
    EXPECT_GE(m_service.WaitFor(" type 301 "), 0);
    EXPECT_GE(m_service.WaitFor("destination bob"), 0) << "called by his user name";
    bob.Send("answer");
    const int iConnected = ExpectInOrder(window, {kConnected});
    ASSERT_GE(iConnected, 0);
    window.Send("hangup");
    EXPECT_GE(ExpectInOrder(window, {kCallEnded, kCleanup}, iConnected), 0);
    EXPECT_GE(ExpectInOrder(bob, {kCallEnded, kCleanup}, iRings), 0);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// A called contact ranks among the most-used destinations; the speed-dial
// number given him from his row's popup calls him when typed in the dial
// field, and both are still there at the next start.
TEST_F(LoopbackContactsPaneTest, ACalledContactRanksAndHisSpeedDialNumberCallsHim)
{
    CChildProcess& bob = StartPeer("bob", "hunter2", LoopbackAddress(22), "-udp");
    bob.Send("logon");
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}), 0);
    const std::vector<std::string> sound {"-in:" + std::string(kSpeechFolder) + "/speech-8k.wav"};
    CChildProcess* pWindow = &StartPeer("alice", "secret", LoopbackAddress(21), "-udp", kAppPeerProgram, sound);
    ASSERT_GE(ExpectInOrder(*pWindow, {"kernel 2 "}), 0);
    ASSERT_GE(WaitForRow(*pWindow, "contacts contact bob 1 in -1 status 3 online 1"), 0);

    // The command starts a call that reaches Bob by his user name; he
    // answers and the window ends it.
    auto callBob = [&](const std::string& sCommand) {
        CChildProcess& window = *pWindow;
        const int iWindowFrom = static_cast<int>(window.Lines().size());
        const int iBobFrom = static_cast<int>(bob.Lines().size());
        const size_t uiServiceFrom = m_service.Lines().size();
        window.Send(sCommand);
        const int iRings = ExpectInOrder(bob, {kPresentInboundCall}, iBobFrom);
        ASSERT_GE(iRings, 0);
        EXPECT_GE(m_service.WaitFor("destination bob", uiServiceFrom), 0);
        bob.Send("answer");
        const int iConnected = ExpectInOrder(window, {kConnected}, iWindowFrom);
        ASSERT_GE(iConnected, 0);
        window.Send("hangup");
        EXPECT_GE(ExpectInOrder(window, {kCallEnded, kCleanup}, iConnected), 0);
        EXPECT_GE(ExpectInOrder(bob, {kCallEnded, kCleanup}, iRings), 0);
    };
    callBob("callcontact bob");
    EXPECT_GE(WaitForRow(*pWindow, "contacts mostused bob 1 uses 1"), 0);

    pWindow->Send("speeddial bob 7");
    ASSERT_GE(ExpectInOrder(*pWindow, {"speeddial set"}), 0);
    EXPECT_GE(WaitForRow(*pWindow, "contacts contact bob 1 in -1 status 3 online 1 speeddial 7"), 0);
    callBob("call 7");
    EXPECT_GE(WaitForRow(*pWindow, "contacts mostused bob 1 uses 2"), 0);
    pWindow->Send("quit");
    EXPECT_EQ(pWindow->Stop(), 0) << Dump(*pWindow);

    pWindow = &StartPeer("alice", "secret", LoopbackAddress(21), "-udp", kAppPeerProgram, sound);
    ASSERT_GE(ExpectInOrder(*pWindow, {"kernel 2 "}), 0);
    EXPECT_GE(WaitForRow(*pWindow, "contacts mostused bob 1 uses 2"), 0);
    EXPECT_GE(WaitForRow(*pWindow, "contacts contact bob 1 in -1 status 3 online 1 speeddial 7"), 0);
    pWindow->Send("quit");
    EXPECT_EQ(pWindow->Stop(), 0) << Dump(*pWindow);
}

// The pane's popup creates a group, its editor renames it, Bob dropped on
// it moves into it; the group cannot go while he is in it, and goes once he
// is back at the top. The stand-in logs each request, the pane shows each
// answer.
TEST_F(LoopbackContactsPaneTest, GroupsAreCreatedRenamedFilledAndDeleted)
{
    CChildProcess& window = StartPeer("alice", "secret", LoopbackAddress(21), "-udp", kAppPeerProgram,
        {"-in:" + std::string(kSpeechFolder) + "/speech-8k.wav"});
    ASSERT_GE(ExpectInOrder(window, {"kernel 2 "}), 0);
    ASSERT_GE(WaitForRow(window, "contacts contact bob 1 in -1"), 0);

    const size_t uiFrom = m_service.Lines().size();
    window.Send("contactmenu - Create New Group...");
    EXPECT_GE(ExpectInOrder(window, {"menu Add Contact...||Create New Group..."}), 0);
    ASSERT_GE(m_service.WaitFor("group add alice 1 New group parent 0 result 1", uiFrom), 0);
    ASSERT_GE(WaitForRow(window, "contacts group 1 New group"), 0);
    // The answer opened the new group's name for editing.
    ASSERT_TRUE(AskUntil(window, "groupname Family", "groupname 1"));
    EXPECT_GE(m_service.WaitFor("group modify alice 1 Family parent 0 result 1", uiFrom), 0);
    EXPECT_GE(WaitForRow(window, "contacts group 1 Family"), 0);

    window.Send("dropcontact bob 1");
    EXPECT_GE(m_service.WaitFor("contact group alice bob 2", uiFrom), 0);
    EXPECT_GE(WaitForRow(window, "contacts contact bob 1 in 1 "), 0);

    window.Send("yesno yes");
    window.Send("contactmenu group:1 Delete Group");
    EXPECT_GE(m_service.WaitFor("group delete alice 1 result 38", uiFrom), 0);
    window.Send("dropcontact bob 0");
    EXPECT_GE(m_service.WaitFor("contact group alice bob 1", uiFrom), 0);
    EXPECT_GE(WaitForRow(window, "contacts contact bob 1 in -1"), 0);
    const size_t uiDelete = m_service.Lines().size();
    window.Send("contactmenu group:1 Delete Group");
    EXPECT_GE(m_service.WaitFor("group delete alice 1 result 1", uiDelete), 0);
    bool bGone = false;
    for (int i = 0; i < 50 && !bGone; ++i) {
        const size_t uiLines = window.Lines().size();
        window.Send("contacts");
        const int iEnd = window.WaitFor("contacts end", uiLines, 5s);
        const auto lines = window.Lines();
        bGone = iEnd >= 0 && std::none_of(lines.begin() + static_cast<long>(uiLines), lines.begin() + iEnd,
                                 [](const std::string& sLine) { return sLine.starts_with("contacts group 1 "); });
    }
    EXPECT_TRUE(bGone) << Dump(window);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
