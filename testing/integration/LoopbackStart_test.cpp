// The start pane of the client's main window (zd_app_peer) over the real
// kernel and the loopback service: after log-on it shows the account's
// contact count, its credit from the service's balance and the account
// page's link, whose click logs on to the page with a one-time GUID, and a
// contact's presence changes the count. Every wait is bounded.
#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackStartTest : public CLoopbackServiceTest
{
protected:
    std::vector<std::string> ServiceOptions() const override
    {
        std::vector<std::string> options = CLoopbackServiceTest::ServiceOptions();
        options.insert(options.end(), {"--balance", "alice=-250000:EUR"});
        return options;
    }
    // The pane's line once it holds every part; empty when it did not
    // within the time.
    static std::string StartOnceItHas(CChildProcess& window, const std::vector<std::string>& parts)
    {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            const size_t uiFrom = window.Lines().size();
            window.Send("start");
            const int iLine = window.WaitFor("start count ", uiFrom, 5s);
            if (iLine < 0)
                return {};
            const std::string sLine = window.Lines()[static_cast<size_t>(iLine)];
            if (std::all_of(parts.begin(), parts.end(), [&](const std::string& s) { return sLine.find(s) != std::string::npos; }))
                return sLine;
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }
};

TEST_F(LoopbackStartTest, TheAccountsCountCreditAndLinkFollowTheService)
{
    CChildProcess& window = LogOnWindow();
    std::string sLine = StartOnceItHas(window, {"You have a total of 1 contacts (0 online)",
        "| credit Your account credit is: ", "2.50", "/myaccount/?username=alice"});
    ASSERT_FALSE(sLine.empty()) << Dump(window);
    // The link's click hands a GUID to the service, which takes it: the
    // link now leads to the auto-logon page with it.
    window.Send("startlink");
    sLine = StartOnceItHas(window, {"| link https://", "?username=alice&guid=", "&actionid=0"});
    EXPECT_FALSE(sLine.empty()) << Dump(window) << Dump(m_service);

    CChildProcess& bob = StartPeer("bob", "hunter2", LoopbackAddress(22), "-udp");
    bob.Send("logon");
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}, 0, 75s), 0);
    sLine = StartOnceItHas(window, {"You have a total of 1 contacts (1 online)"});
    EXPECT_FALSE(sLine.empty()) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
