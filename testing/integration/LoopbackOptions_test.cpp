// The options applied in the client's main window (zd_app_peer) on the
// loopback service: only the media port's setting logs off and on again; a
// changed forwarding target goes to the service; the Connection page tells
// how the window is connected.
#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackOptionsTest : public CLoopbackServiceTest
{
};

TEST_F(LoopbackOptionsTest, TheOwnPortLogsOnAnewAndTheAwayMinutesDoNot)
{
    CChildProcess& window = LogOnWindow();
    const int iService = static_cast<int>(m_service.Lines().size());
    const int iWindow = static_cast<int>(window.Lines().size());
    window.Send("options AwayMinutes=9");
    ASSERT_GE(ExpectInOrder(window, {"options AwayMinutes 9"}, iWindow), 0);
    window.Send("options UsePortSetting=1");
    const int iLogon = ExpectInOrder(m_service, {" type 4 seq ", " type 1 seq "}, iService, 60s);
    ASSERT_GE(iLogon, 0) << Dump(m_service);
    // The away minutes came first and sent nothing of their own.
    EXPECT_EQ(Count(m_service, " type 4 seq ", static_cast<size_t>(iService)), 1);
    const int iLogoff = m_service.WaitFor(" type 4 seq ", static_cast<size_t>(iService));
    EXPECT_NE(m_service.Lines()[static_cast<size_t>(iLogoff)].find(
                  " reason 2 Port settings changed in the options screen"),
        std::string::npos)
        << m_service.Lines()[static_cast<size_t>(iLogoff)];
    EXPECT_GE(ExpectInOrder(window, {"options UsePortSetting 1", "kernel 2 "}, iWindow, 75s), 0);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// The program's own sheet: OK without a change sends no profile update
// (the log-on left forwarding off), a new forwarding target sends one.
TEST_F(LoopbackOptionsTest, AChangedForwardingTargetIsOneProfileUpdate)
{
    CChildProcess& window = LogOnWindow();
    const int iService = static_cast<int>(m_service.Lines().size());
    const int iWindow = static_cast<int>(window.Lines().size());
    window.Send("forward");
    const int iUnchanged = ExpectInOrder(window, {"forward done"}, iWindow);
    ASSERT_GE(iUnchanged, 0) << Dump(window);
    window.Send("forward bob");
    ASSERT_GE(ExpectInOrder(window, {"forward done"}, iUnchanged + 1), 0) << Dump(window);
    const int iUpdate = m_service.WaitFor(" type 9 seq ", static_cast<size_t>(iService));
    ASSERT_GE(iUpdate, 0) << Dump(m_service);
    EXPECT_EQ(Count(m_service, " type 9 seq ", static_cast<size_t>(iService)), 1);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// The page's text follows the kernel: over UDP with the public address,
// and not connected once the service has gone.
TEST_F(LoopbackOptionsTest, TheConnectionPageTellsHowTheWindowIsConnected)
{
    CChildProcess& window = LogOnWindow();
    window.Send("connection");
    EXPECT_TRUE(AskUntil(window, "connection-show",
        "connection You are directly connected to the ZeriDarevo service using UDP. | Your public IP address is 127.",
        60s))
        << Dump(window);
    m_service.Stop();
    EXPECT_TRUE(AskUntil(
        window, "connection-show", "connection You are currently not connected to the ZeriDarevo service.", 60s))
        << Dump(window);
    window.Send("connection-close");
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

TEST_F(LoopbackOptionsTest, TheConnectionPageNamesTcp)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CChildProcess& window = StartPeer("alice", "secret", LoopbackAddress(21), "-tcp", kAppPeerProgram,
        {"-in:" + std::string(kSpeechFolder) + "/speech-8k.wav"});
    ASSERT_GE(ExpectInOrder(window, {"kernel 3 ", "kernel 2 "}, 0, 75s), 0);
    window.Send("connection");
    EXPECT_TRUE(AskUntil(window, "connection-show", "connection You are ", 30s)) << Dump(window);
    const int iShown = window.WaitFor("connection You are ");
    ASSERT_GE(iShown, 0);
    EXPECT_NE(window.Lines()[static_cast<size_t>(iShown)].find(" using TCP."), std::string::npos) << Dump(window);
    window.Send("connection-close");
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
