// The call history pane of the client's main window (zd_app_peer) over the
// real kernel and the loopback service: a call to the headless peer and an
// SMS appear as rows once they ended, with the call's duration and icons,
// and the SMS's delivery notice changes its icon. Every wait is bounded.
#include "testing/integration/LoopbackService.h"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

// The NUMBER= lines of the call records in alice's history file, in file
// order; empty without the file.
std::vector<std::string> CallNumbersInHistoryFile(const std::string& sFolder)
{
    std::vector<std::string> numbers;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sFolder)) {
        if (entry.path().filename() != "History_alice.dat")
            continue;
        std::ifstream file(entry.path());
        std::string sLine;
        bool bCall = false;
        while (std::getline(file, sLine)) {
            if (!sLine.empty() && sLine.back() == '\r')
                sLine.pop_back();
            if (sLine.rfind("TYPE=", 0) == 0)
                bCall = sLine == "TYPE=CALL";
            else if (bCall && sLine.rfind("NUMBER=", 0) == 0)
                numbers.push_back(sLine.substr(7));
        }
    }
    return numbers;
}

// A call that ends because the service went silent, and one in progress
// when the client is told to end (SIGTERM), both reach the history file.
TEST_F(LoopbackHistoryTest, CallsCutByALostLogOnOrByTheEndOfTheClientAreKept)
{
    CChildProcess& window = LogOnWindow();
    CChildProcess& bob = StartPeer("bob", "hunter2", LoopbackAddress(22), "-udp");
    bob.Send("logon");
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}, 0, 75s), 0);
    bob.Send("answer auto");

    size_t uiFrom = window.Lines().size();
    window.Send("call 3120000002");
    ASSERT_GE(ExpectInOrder(window, {kAddCallToUI, kConnected}, static_cast<int>(uiFrom)), 0);
    uiFrom = window.Lines().size();
    m_service.Kill();
    // The heartbeat's tries give up after about 16 s; the call ends too.
    ASSERT_GE(ExpectInOrder(window, {"kernel 4 "}, static_cast<int>(uiFrom), 90s), 0);
    ASSERT_GE(window.WaitFor(kCallEnded, uiFrom, 60s), 0) << Dump(window);
    const std::string sAlice = m_folder / "alice";
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (CallNumbersInHistoryFile(sAlice).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(CallNumbersInHistoryFile(sAlice), std::vector<std::string> {"3120000002"}) << Dump(window);

    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_GE(ExpectInOrder(window, {"kernel 2 "}, static_cast<int>(uiFrom), 120s), 0);
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}, 0, 120s), 0);
    uiFrom = window.Lines().size();
    // Bob logs on again by himself; the call goes through once he has.
    int iConnected = -1;
    for (const auto until = std::chrono::steady_clock::now() + 120s;
         iConnected < 0 && std::chrono::steady_clock::now() < until;) {
        uiFrom = window.Lines().size();
        window.Send("call 3120000002");
        const int iEnd = window.WaitFor(
            [](const std::string& sLine) {
                return sLine.find(kConnected) != std::string::npos || sLine.find(kCallEnded) != std::string::npos;
            },
            uiFrom, 60s);
        ASSERT_GE(iEnd, 0) << Dump(window);
        if (window.Lines()[static_cast<size_t>(iEnd)].find(kConnected) != std::string::npos)
            iConnected = iEnd;
        else
            ASSERT_GE(window.WaitFor(kCleanup, static_cast<size_t>(iEnd), 30s), 0) << Dump(window);
    }
    ASSERT_GE(iConnected, 0) << Dump(window);
    const size_t uiRowsBefore = CallNumbersInHistoryFile(sAlice).size();
    ASSERT_EQ(::kill(window.Pid(), SIGTERM), 0);
    ASSERT_GE(window.WaitFor("threads ", static_cast<size_t>(iConnected), 90s), 0) << Dump(window);
    const std::vector<std::string> numbers = CallNumbersInHistoryFile(sAlice);
    ASSERT_EQ(numbers.size(), uiRowsBefore + 1) << Dump(window);
    EXPECT_EQ(numbers.back(), "3120000002");
}

} // namespace
} // namespace Zeq::Testing
