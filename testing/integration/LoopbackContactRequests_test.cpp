// Contact requests through the client's main window (zd_app_peer as
// Alice) and a headless peer (Carol, no contact of hers): Carol's request
// opens Alice's approval dialog with Carol's message, "View profile" shows
// her profile, and Alice's Yes reaches Carol as the accepted contact;
// Alice's own request goes out with the message she typed and its answer
// shows.
#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackContactRequestsTest : public CLoopbackServiceTest
{
protected:
    // Asks the window until its approval dialog is open; that line's index.
    static int WaitForApproval(CChildProcess& window)
    {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            const size_t uiFrom = window.Lines().size();
            window.Send("approval");
            const int iLine = window.WaitFor("approval open ", uiFrom, 5s);
            if (iLine < 0)
                break;
            if (window.Lines()[static_cast<size_t>(iLine)].rfind("approval open 1", 0) == 0)
                return iLine;
            std::this_thread::sleep_for(200ms);
        }
        ADD_FAILURE() << "no approval dialog:\n" << Dump(window);
        return -1;
    }
};

TEST_F(LoopbackContactRequestsTest, APeersRequestIsApprovedInTheApprovalDialog)
{
    CChildProcess& carol = StartPeer("carol", "pass", LoopbackAddress(23), "-udp");
    carol.Send("logon");
    ASSERT_GE(ExpectInOrder(carol, {"kernel 2 "}), 0);
    CChildProcess& window = LogOnWindow();

    const size_t uiCarolFrom = carol.Lines().size();
    carol.Send("add alice Hello Alice");
    ASSERT_GE(m_service.WaitFor("request carol to alice"), 0) << Dump(m_service);
    const int iOpen = WaitForApproval(window);
    ASSERT_GE(iOpen, 0);
    EXPECT_EQ(window.Lines()[static_cast<size_t>(iOpen)], "approval open 1 | Hello Alice");

    window.Send("approval profile");
    window.Send("profile");
    EXPECT_GE(window.WaitFor("profile visible 1 caption Profile for carol", static_cast<size_t>(iOpen)), 0)
        << Dump(window);

    window.Send("approval yes");
    EXPECT_GE(m_service.WaitFor("approve alice for carol"), 0) << Dump(m_service);
    // Carol's waiting contact comes back as accepted (code 6).
    const int iAdded = ExpectInOrder(carol, {"kernel 6 0 alice ", "kernel 6 0 alice "}, static_cast<int>(uiCarolFrom));
    EXPECT_GE(iAdded, 0);
    window.Send("approval");
    EXPECT_GE(window.WaitFor("approval open 0", static_cast<size_t>(iOpen) + 1), 0) << Dump(window);
    window.Send("show carol");
    EXPECT_GE(window.WaitFor("row carol 1", static_cast<size_t>(iOpen)), 0) << Dump(window);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

TEST_F(LoopbackContactRequestsTest, TheWindowsRequestCarriesTheTypedMessage)
{
    CChildProcess& carol = StartPeer("carol", "pass", LoopbackAddress(23), "-udp");
    carol.Send("logon");
    ASSERT_GE(ExpectInOrder(carol, {"kernel 2 "}), 0);
    CChildProcess& window = LogOnWindow();

    const size_t uiFrom = window.Lines().size();
    window.Send("addcontact carol Hi Carol");
    const int iSent = ExpectInOrder(window,
        {"addcontact heading Add carol to your contact list", "addcontact sent 1",
            "User carol was successfully added to your contactlist."},
        static_cast<int>(uiFrom));
    EXPECT_GE(iSent, 0);
    ASSERT_GE(m_service.WaitFor("request alice to carol text Hi Carol"), 0)
        << "the typed message travels:\n" << Dump(m_service);
    ASSERT_GE(ExpectInOrder(carol, {"kernel 6 0 alice "}), 0);
    carol.Send("approve alice");
    EXPECT_GE(m_service.WaitFor("approve carol for alice"), 0) << Dump(m_service);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
