// The options applied in the client's main window (zd_app_peer) on the
// loopback service: only the media port's setting logs off and on again.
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

} // namespace
} // namespace Zeq::Testing
