// The bandwidth test as the client's main window (zd_app_peer) runs it from
// its Tools menu, over UDP on the loopback service: the service's
// bandwidth-test server fills both bars, its quality server answers the WAN
// test's probes, and the stars follow.
#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackBandwidthTest : public CLoopbackServiceTest
{
protected:
    // The page's line once the test has ended and its engine stopped.
    std::string WaitForEnd(CChildProcess& window)
    {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            const size_t uiFrom = window.Lines().size();
            window.Send("bandwidth-show");
            const int iLine = window.WaitFor("bandwidth ", uiFrom, 5s);
            if (iLine < 0)
                break;
            const std::string sLine = window.Lines()[static_cast<size_t>(iLine)];
            const bool bEnded = sLine.find("state 2 ") != std::string::npos || sLine.find("state 3 ") != std::string::npos;
            if (bEnded && sLine.find(" busy 0 ") != std::string::npos)
                return sLine;
            std::this_thread::sleep_for(200ms);
        }
        ADD_FAILURE() << "the test did not end:\n" << Dump(window);
        return {};
    }
};

TEST_F(LoopbackBandwidthTest, ARunFillsBothBarsTheVoiceRowsAndTheStars)
{
    CChildProcess& window = LogOnWindow();
    window.Send("bandwidth");
    const auto end = std::chrono::steady_clock::now() + 10s;
    bool bOpen = false;
    while (!bOpen && std::chrono::steady_clock::now() < end) {
        const size_t uiFrom = window.Lines().size();
        window.Send("bandwidth-show");
        const int iLine = window.WaitFor("bandwidth ", uiFrom, 5s);
        bOpen = iLine >= 0 && window.Lines()[static_cast<size_t>(iLine)] != "bandwidth none";
    }
    ASSERT_TRUE(bOpen) << Dump(window);
    const int iService = static_cast<int>(m_service.Lines().size());
    window.Send("bandwidth-start");
    const std::string sLine = WaitForEnd(window);
    // Done, both bars full, the WAN test's 50 probes all answered.
    EXPECT_EQ(sLine.rfind("bandwidth state 3 busy 0 up 100 ", 0), 0u) << sLine;
    EXPECT_NE(sLine.find(" | down 100 "), std::string::npos) << sLine;
    EXPECT_NE(sLine.find(" | voice 100 100 % | "), std::string::npos) << sLine;
    EXPECT_NE(sLine.find(" | loss 0% | "), std::string::npos) << sLine;
    // Delay and loss below the server's 150 ms and 3 %: at least three stars.
    const int iStars = std::atoi(sLine.substr(sLine.rfind(' ') + 1).c_str());
    EXPECT_GE(iStars, 3) << sLine;
    EXPECT_LE(iStars, 5) << sLine;
    EXPECT_GE(m_service.WaitFor("dns 16 wantest.", static_cast<size_t>(iService), 1s), 0) << Dump(m_service);
    window.Send("bandwidth-close");
    const auto closeEnd = std::chrono::steady_clock::now() + 10s;
    bool bClosed = false;
    while (!bClosed && std::chrono::steady_clock::now() < closeEnd) {
        const size_t uiFrom = window.Lines().size();
        window.Send("bandwidth-show");
        bClosed = window.WaitFor("bandwidth none", uiFrom, 2s) >= 0;
    }
    EXPECT_TRUE(bClosed) << Dump(window);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
