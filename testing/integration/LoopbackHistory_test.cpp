// The call history pane of the client's main window (zd_app_peer) over the
// real kernel and the loopback service: a call to the headless peer and an
// SMS appear as rows once they ended, with the call's duration and icons,
// and the SMS's delivery notice changes its icon. Every wait is bounded.
#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackHistoryTest : public CLoopbackServiceTest
{
protected:
    // The pane's rows once one of them holds every part; empty when none
    // did within the time.
    static std::vector<std::string> HistoryOnceARowHas(CChildProcess& window, const std::vector<std::string>& parts)
    {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            const size_t uiFrom = window.Lines().size();
            window.Send("history");
            const int iEnd = window.WaitFor("history end", uiFrom, 5s);
            if (iEnd < 0)
                return {};
            const auto lines = window.Lines();
            std::vector<std::string> rows(lines.begin() + static_cast<long>(uiFrom), lines.begin() + iEnd);
            std::erase_if(rows, [](const std::string& s) { return s.rfind("history ", 0) != 0; });
            const bool bFound = std::any_of(rows.begin(), rows.end(), [&](const std::string& sRow) {
                return std::all_of(
                    parts.begin(), parts.end(), [&](const std::string& s) { return sRow.find(s) != std::string::npos; });
            });
            if (bFound)
                return rows;
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }
};

TEST_F(LoopbackHistoryTest, AnEndedCallAndAnSmsBecomeRows)
{
    CChildProcess& window = LogOnWindow();
    CChildProcess& bob = StartPeer("bob", "hunter2", LoopbackAddress(22), "-udp");
    bob.Send("logon");
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}, 0, 75s), 0);
    bob.Send("answer auto");

    const size_t uiFrom = window.Lines().size();
    window.Send("call 3120000002");
    const int iConnected = ExpectInOrder(window, {kAddCallToUI, kConnected}, static_cast<int>(uiFrom));
    ASSERT_GE(iConnected, 0);
    window.Send("hangup");
    ASSERT_GE(ExpectInOrder(window, {kCallEnded, kCleanup}, iConnected), 0);
    // An outgoing call ended by the user: icon 0, its start and duration.
    auto rows = HistoryOnceARowHas(window, {"3120000002", "Today", ":", "You ended the call", "icon 0"});
    ASSERT_FALSE(rows.empty()) << Dump(window);
    EXPECT_EQ(rows.size(), 1u) << Dump(window);

    // Scheduled, then delivered by the service's notice: 16, then 18.
    window.Send("sms 0612345678 10 later");
    ASSERT_GE(window.WaitFor("sms handed over 1", uiFrom), 0) << Dump(window);
    rows = HistoryOnceARowHas(window, {"history 0612345678 | Today", "icon 18"});
    ASSERT_EQ(rows.size(), 2u) << Dump(window);
    EXPECT_EQ(rows.front().rfind("history 0612345678 | ", 0), 0u) << rows.front();
}

} // namespace
} // namespace Zeq::Testing
