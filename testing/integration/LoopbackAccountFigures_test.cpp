// The main window (zd_app_peer) on the loopback service with a web
// configuration that offers the contacts imports and a balance under the
// low-balance threshold: after log-on the third source's question, its
// menu items and the credit line appear, and the notice shows once.
#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackAccountFiguresTest : public CLoopbackServiceTest
{
protected:
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice:bob", "--account", "bob:hunter2:Bob", "--balance",
            "alice=-250000:EUR", "--config-line", "SKYPEIMPORTMODEV2=1", "--config-line", "OUTLOOKIMPORTMODEV2=2",
            "--config-line", "OUTLOOKIMPORTTIMEOUT=0", "--config-line", "MSNIMPORTMODEV3=3", "--config-line",
            "LOWBALANCEMESSAGECENTS=500"};
    }
};

TEST_F(LoopbackAccountFiguresTest, OffersAndTheCreditLineFollowTheConfiguration)
{
    CChildProcess& window = LogOnWindow();
    // The question is answered OK, which is no Yes: nothing is imported.
    EXPECT_GE(ExpectInOrder(window,
                  {"box 32836 ZeriDarevo: Do you want to inform your outlook contacts about this program?",
                      "account notice 1 You have almost run out of credits"},
                  0, 30s),
        0);
    const size_t uiFrom = window.Lines().size();
    window.Send("figures");
    const int iLine = window.WaitFor("figures ", uiFrom, 10s);
    ASSERT_GE(iLine, 0) << Dump(window);
    const std::string sFigures = window.Lines()[static_cast<size_t>(iLine)];
    EXPECT_NE(sFigures.find("credit Credits: "), std::string::npos) << sFigures;
    EXPECT_NE(sFigures.find("2.50"), std::string::npos) << sFigures;
    // The Messenger has no reader here: only the other two items.
    EXPECT_NE(sFigures.find("| imports 32955 32959"), std::string::npos) << sFigures;
    EXPECT_EQ(Count(window, "box "), 1) << Dump(window);
    EXPECT_EQ(Count(window, "account notice "), 1) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
