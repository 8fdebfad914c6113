// The first-run wizard's test-call page in the client's main window process
// (zd_app_peer) over the real kernel and the loopback service: the service
// passes the direct call to the echo account, here a headless peer logged on
// as RIVA123 that answers by itself. The main window never sees the call and
// the history gets no entry. Every wait is bounded.
#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackTestCallTest : public CLoopbackServiceTest
{
protected:
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice", "--account", "RIVA123:echo:Echo"};
    }
};

TEST_F(LoopbackTestCallTest, TheEchoCallConnectsStopsAndLeavesNoHistory)
{
    CChildProcess& echo = LogOn("RIVA123", "echo", LoopbackAddress(22));
    echo.Send("answer auto");
    CChildProcess& window = LogOnWindow();
    const int iFrom = static_cast<int>(window.Lines().size());
    window.Send("testcall open");
    ASSERT_GE(ExpectInOrder(window, {"testcall open"}, iFrom), 0);
    window.Send("testcall press");
    window.Send("testcall show");
    ASSERT_GE(ExpectInOrder(window, {"testcall status Starting... | button Make a free test call 0 | busy 1"}, iFrom),
        0);
    const int iConnected = ExpectInOrder(window,
        {"testcall 0 status ", "testcall 7 status Connected"}, iFrom, 60s);
    ASSERT_GE(iConnected, 0);
    EXPECT_GE(ExpectInOrder(echo, {kConnected}), 0);
    window.Send("testcall show");
    EXPECT_GE(ExpectInOrder(window, {"testcall status Connected | button Stop test call 1 | busy 1"}, iConnected), 0);

    // Stop: the button waits for the call's clean-up.
    window.Send("testcall press");
    const int iEnded = ExpectInOrder(window, {"testcall 6 status Call ended"}, iConnected);
    ASSERT_GE(iEnded, 0);
    window.Send("testcall show");
    EXPECT_GE(ExpectInOrder(window, {"testcall status Call ended | button Make a free test call 1 | busy 0"}, iEnded),
        0);
    EXPECT_GE(ExpectInOrder(echo, {kCallEnded}), 0);

    // The main window got none of the call's messages, and its history no entry.
    const std::vector<std::string> lines = window.Lines();
    for (size_t i = static_cast<size_t>(iFrom); i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("WM_APP+6 ", 0), std::string::npos) << lines[i];
    const int iHistory = static_cast<int>(window.Lines().size());
    window.Send("history");
    const int iEnd = ExpectInOrder(window, {"history end"}, iHistory);
    ASSERT_GE(iEnd, 0);
    EXPECT_EQ(window.Lines()[static_cast<size_t>(iEnd) - 1].rfind("history ", 0), std::string::npos) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
