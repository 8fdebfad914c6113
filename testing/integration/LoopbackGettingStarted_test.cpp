// The first-run wizard as the client's main window (zd_app_peer) runs it
// from Help's "Getting Started..." on the loopback service: a new user signs
// up, the bandwidth step measures against the service's bandwidth-test
// server, the audio pages run on the window's in-memory devices, and the
// wizard ends with the new account logged on.
#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackGettingStartedTest : public CLoopbackServiceTest
{
protected:
    // Asks until the wizard shows entry iEntry; false after the time-out.
    static bool WaitForEntry(CChildProcess& window, int iEntry, std::chrono::milliseconds timeout = 60s)
    {
        return AskUntil(window, "firstrun-show", "firstrun entry " + std::to_string(iEntry) + " ", timeout);
    }
};

TEST_F(LoopbackGettingStartedTest, ANewUserSignsUpTestsTheBandwidthSetsUpTheAudioAndEndsLoggedOn)
{
    // Alice is stored but not logged on: the wizard is offered.
    CChildProcess& window = StartWindow("secret", {"-donotlogon"});
    window.Send("firstrun");
    ASSERT_TRUE(WaitForEntry(window, 0, 10s)) << Dump(window);
    window.Send("firstrun-choose new");
    window.Send("firstrun-next");
    ASSERT_TRUE(WaitForEntry(window, 2)) << Dump(window);
    const int iService = static_cast<int>(m_service.Lines().size());
    window.Send("firstrun-form newbie pass1234 newbie@example.org");
    window.Send("firstrun-next");
    ASSERT_GE(ExpectInOrder(m_service, {" registers newbie"}, iService), 0) << Dump(window);
    ASSERT_GE(ExpectInOrder(window, {"kernel 2 "}, 0, 30s), 0) << Dump(window);
    // The busy page saw the service's acceptance: on to the bandwidth step.
    ASSERT_TRUE(WaitForEntry(window, 5)) << Dump(window);
    window.Send("firstrun-next");
    // Running, then its result however it ended.
    ASSERT_TRUE(WaitForEntry(window, 7, 90s)) << Dump(window);
    for (int iEntry = 8; iEntry <= 14; ++iEntry) {
        window.Send("firstrun-next");
        ASSERT_TRUE(WaitForEntry(window, iEntry)) << Dump(window);
    }
    window.Send("firstrun-next");
    ASSERT_TRUE(AskUntil(window, "firstrun-show", "firstrun none")) << Dump(window);
    const int iAsked = static_cast<int>(window.Lines().size());
    window.Send("account");
    EXPECT_GE(ExpectInOrder(window, {"account newbie"}, iAsked), 0) << Dump(window);
    window.Send("show");
    EXPECT_GE(ExpectInOrder(window, {"title ZeriDarevo - newbie", "status ", "online 1"}, iAsked), 0) << Dump(window);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
