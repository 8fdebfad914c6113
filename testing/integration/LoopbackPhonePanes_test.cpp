// The main window's dial pad and phone-to-phone pane (zd_app_peer, logged
// on as Alice with her verified number) against the loopback service: a key
// of the pad during a call to the headless Bob goes to the service as a
// tone and onto the dial field; the pane offers Alice's number, shows the
// service's price as the Call button's tip and the access number of her
// country, and starts the phone-to-phone call, which gets its row and stays
// up until the user or one of the phones ends it.
#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackPhonePanesTest : public CLoopbackServiceTest
{
protected:
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice:bob", "--account", "bob:hunter2:Bob", "--number",
            "3120000001=alice", "--number", "3120000002=bob", "--verified-number", "alice", "--config-line",
            "GEOACCESSNUMBER=528,+31201234567"};
    }
    // Sends the command until the window answers with a line that has the
    // text; its index, -1 after the time-out.
    static int AskUntil(CChildProcess& window, const std::string& sCommand, const std::string& sAnswer,
        const std::string& sText, std::chrono::milliseconds timeout = 30s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            const size_t uiFrom = window.Lines().size();
            window.Send(sCommand);
            const int iLine = window.WaitFor(sAnswer, uiFrom, 5s);
            if (iLine < 0)
                break;
            if (window.Lines()[static_cast<size_t>(iLine)].find(sText) != std::string::npos)
                return iLine;
            std::this_thread::sleep_for(200ms);
        }
        ADD_FAILURE() << "no \"" << sText << "\" after " << sCommand << ":\n" << Dump(window);
        return -1;
    }
    // The pane's phone-to-phone call from Alice's number, until it is
    // connected; its row's line, -1 when it did not connect.
    int CallPhoneToPhone(CChildProcess& window)
    {
        if (AskUntil(window, "directcall 3120000008", "directcall caller ",
                "directcall caller 3120000001 list 3120000001 call 1")
            < 0)
            return -1;
        window.Send("directcall-call");
        return AskUntil(window, "rows", "row", "| status Connected |");
    }
};

TEST_F(LoopbackPhonePanesTest, ADialPadKeyDuringACallGoesToTheServiceAndOntoTheDialField)
{
    CChildProcess& bob = StartPeer("bob", "hunter2", LoopbackAddress(22), "-udp");
    bob.Send("logon");
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}), 0);
    CChildProcess& window = LogOnWindow();

    window.Send("call 3120000002");
    ASSERT_GE(ExpectInOrder(bob, {kPresentInboundCall}), 0);
    bob.Send("answer");
    const int iConnected = ExpectInOrder(window, {kConnected});
    ASSERT_GE(iConnected, 0);

    const size_t uiService = m_service.Lines().size();
    window.Send("numpad 5");
    const int iDial = ExpectInOrder(window, {"numpad dial "}, iConnected);
    ASSERT_GE(iDial, 0);
    const std::string sDial = window.Lines()[static_cast<size_t>(iDial)];
    EXPECT_EQ(sDial.back(), '5') << sDial;
    const int iTone = m_service.WaitFor(" type 318 ", uiService);
    ASSERT_GE(iTone, 0) << Dump(m_service);
    EXPECT_NE(m_service.Lines()[static_cast<size_t>(iTone)].find(" dtmf 5"), std::string::npos);

    window.Send("hangup");
    EXPECT_GE(ExpectInOrder(window, {kCallEnded}, iConnected), 0);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

TEST_F(LoopbackPhonePanesTest, ThePhoneToPhonePaneShowsThePriceAndStartsTheCall)
{
    CChildProcess& window = LogOnWindow();
    // The caller-id list holds Alice's verified number once the log-on
    // filled her record.
    ASSERT_GE(AskUntil(window, "directcall 3120000008", "directcall caller ",
                  "directcall caller 3120000001 list 3120000001 call 1"),
        0);
    EXPECT_GE(m_service.WaitFor(" type 34 "), 0) << Dump(m_service);
    // A-side fee 0.10, rates 0.02 and 0.03 a minute.
    const int iTip = AskUntil(window, "directcall-tip", "directcall tip ", "0.05 / Minute (connection fee: ");
    ASSERT_GE(iTip, 0);
    EXPECT_NE(window.Lines()[static_cast<size_t>(iTip)].find("0.10)"), std::string::npos);

    // Her number in international form has the service's access number.
    window.Send("directcall-caller +3120000001");
    EXPECT_GE(ExpectInOrder(window, {"directcall access +31201234567"}, iTip), 0);

    window.Send("directcall-call");
    EXPECT_GE(AskUntil(window, "rows", "row", "name Phone-to-phone (+3120000001 to 3120000008)"), 0);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// The call stays up as long as the phones talk: five seconds by the row's
// clock and still connected. The user's hang-up ends it at the service.
TEST_F(LoopbackPhonePanesTest, APhoneToPhoneCallStaysUpUntilTheUserHangsUp)
{
    CChildProcess& window = LogOnWindow();
    ASSERT_GE(CallPhoneToPhone(window), 0);
    const int iLong = AskUntil(window, "rows", "row", "| duration 00:00:05 |");
    ASSERT_GE(iLong, 0);
    EXPECT_NE(window.Lines()[static_cast<size_t>(iLong)].find("| status Connected |"), std::string::npos)
        << Dump(window);

    const size_t uiService = m_service.Lines().size();
    window.Send("hangup");
    EXPECT_GE(m_service.WaitFor(" type 305 ", uiService), 0) << Dump(m_service);
    EXPECT_GE(AskUntil(window, "rows", "row", "| status Call ended (You ended the call) |"), 0);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// A phone that hangs up ends the call; the row says whose it was.
TEST_F(LoopbackPhonePanesTest, APhoneThatHangsUpEndsTheCallWithItsSide)
{
    CChildProcess& window = LogOnWindow();
    ASSERT_GE(CallPhoneToPhone(window), 0);
    const size_t uiService = m_service.Lines().size();
    m_service.Send("c2c-end b");
    EXPECT_GE(m_service.WaitFor("c2c ended 1", uiService), 0) << Dump(m_service);
    EXPECT_GE(AskUntil(window, "rows", "row", "| status Call ended (The other party ended the call) |"), 0);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
