// The log-on pane of the client's main window (zd_app_peer) over the real
// kernel and the loopback service: its log-on walks the progress pane
// through the connection states to logged on; a wrong password brings the
// pane back with the reason and the remembered name. Every wait is bounded.
#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackLogonPaneTest : public CLoopbackServiceTest
{
protected:
    // The window up without logging on, its log-on pane shown.
    CChildProcess& WindowWithLogonPane()
    {
        CChildProcess& window = StartWindow("secret", {"-donotlogon"});
        EXPECT_GE(ExpectInOrder(window, {"ready"}), 0);
        window.Send("logonpane");
        window.Send("panes");
        EXPECT_GE(ExpectInOrder(window, {"panes logon 1 user alice error  | progress 0"}), 0);
        return window;
    }
};

// A log-on as it comes, and one whose states all wait for the window's
// thread (held from the moment the progress pane shows until the kernel is
// logged on), as on a busy machine: the pane still shows each of them.
class LoopbackLogonPaneWalkTest : public LoopbackLogonPaneTest, public testing::WithParamInterface<bool>
{
};

TEST_P(LoopbackLogonPaneWalkTest, TheProgressPaneWalksTheStatesToLoggedOn)
{
    CChildProcess& window = WindowWithLogonPane();
    const size_t uiFrom = window.Lines().size();
    if (GetParam())
        window.Send("logonpane-hold");
    window.Send("logonpane-logon alice secret");
    const int iDone = ExpectInOrder(window, {"progress 1 ", "progress 0 Logged on"}, int(uiFrom), 75s);
    ASSERT_GE(iDone, 0) << Dump(window);
    // The statuses shown on the way come in the order of the states.
    const std::vector<std::string> walk = {"progress 1 ", "progress 1 Checking internet availability",
        "progress 1 Connecting", "progress 1 Logging on", "progress 0 Logged on"};
    size_t uiStep = 0;
    int iShown = 0;
    const std::vector<std::string> lines = window.Lines();
    for (size_t i = uiFrom; i <= size_t(iDone); ++i) {
        const std::string& sLine = lines[i];
        if (sLine.rfind("progress ", 0) != 0)
            continue;
        while (uiStep < walk.size() && walk[uiStep] != sLine)
            ++uiStep;
        ASSERT_LT(uiStep, walk.size()) << "out of order: " << sLine << "\n" << Dump(window);
        ++iShown;
    }
    EXPECT_GE(iShown, 3) << Dump(window);
    window.Send("panes");
    EXPECT_GE(ExpectInOrder(window, {"panes logon 0 user alice error  | progress 0"}, iDone), 0);
}

INSTANTIATE_TEST_SUITE_P(Logons, LoopbackLogonPaneWalkTest, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "Held" : "AsItComes"; });

TEST_F(LoopbackLogonPaneTest, AWrongPasswordReturnsToThePaneWithTheNameKept)
{
    CChildProcess& window = WindowWithLogonPane();
    const int iFrom = int(window.Lines().size());
    window.Send("logonpane-logon alice wrong");
    const int iFailed = ExpectInOrder(window, {"kernel 18 "}, iFrom, 75s);
    ASSERT_GE(iFailed, 0);
    window.Send("panes");
    EXPECT_GE(ExpectInOrder(window, {"panes logon 1 user alice error Sorry, we could not log you on"}, iFailed), 0);
}

} // namespace
} // namespace Zeq::Testing
