// The own profile editor of the client's main window (zd_app_peer) over the
// real kernel to the loopback service: a number added through the add
// dialog joins the rows once the service sends the profile back, a deleted
// one leaves them, and a silent service keeps the add dialog waiting until
// Cancel. Every wait is bounded.
#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

// Alice's profile holds one mobile number the service has not verified.
class LoopbackProfileTest : public CLoopbackServiceTest
{
protected:
    std::vector<std::string> ServiceOptions() const override
    {
        std::vector<std::string> options = CLoopbackServiceTest::ServiceOptions();
        options.insert(options.end(), {"--mobile", "alice=+31612345678"});
        return options;
    }
    // Asks the window until it prints a line holding sLine.
    static bool Shows(CChildProcess& window, const std::string& sCommand, const std::string& sLine)
    {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            const size_t uiFrom = window.Lines().size();
            window.Send(sCommand);
            if (window.WaitFor(sLine, uiFrom, 1s) >= 0)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
};

TEST_F(LoopbackProfileTest, AnAddedNumberJoinsTheRowsAndADeletedOneLeaves)
{
    CChildProcess& window = LogOnWindow();
    window.Send("editprofile");
    ASSERT_TRUE(Shows(window, "editprofile rows", "editprofile rows +31612345678 [verify] | No CallerID (x) | + busy 0"))
        << Dump(window);
    window.Send("editprofile add");
    ASSERT_TRUE(Shows(window, "adddialog", "adddialog waiting 0 markers")) << Dump(window);
    window.Send("adddialog 528 020-1234567 1");
    ASSERT_TRUE(Shows(window, "adddialog", "adddialog none")) << Dump(window);
    // The new number is offered for verification at once; the wizard is left.
    Shows(window, "wizard cancel", "wizard");
    EXPECT_TRUE(Shows(window, "editprofile rows", "+31201234567 [verify] | No CallerID"))
        << Dump(window) << Dump(m_service);
    window.Send("editprofile delete 0");
    EXPECT_TRUE(Shows(window, "editprofile rows", "editprofile rows +31201234567 [verify] | No CallerID (x) | + busy 0"))
        << Dump(window);
    EXPECT_GE(ExpectInOrder(m_service, {"add-number alice 1 0031201234567", "delete-number alice +31612345678"}), 0)
        << Dump(m_service);
    window.Send("editprofile cancel");
    EXPECT_TRUE(Shows(window, "editprofile rows", "editprofile none")) << Dump(window);
}

TEST_F(LoopbackProfileTest, ASilentServiceKeepsTheAddDialogWaitingUntilCancel)
{
    m_service.Send("phonenumbers silent");
    ASSERT_GE(m_service.WaitFor("phonenumbers silent"), 0);
    CChildProcess& window = LogOnWindow();
    window.Send("editprofile");
    ASSERT_TRUE(Shows(window, "editprofile rows", "busy 0")) << Dump(window);
    window.Send("editprofile add");
    ASSERT_TRUE(Shows(window, "adddialog", "adddialog waiting 0")) << Dump(window);
    window.Send("adddialog 528 020-1234567 1");
    ASSERT_GE(m_service.WaitFor("add-number alice 1 0031201234567"), 0) << Dump(m_service);
    EXPECT_TRUE(Shows(window, "adddialog", "adddialog waiting 1 markers")) << Dump(window);
    window.Send("adddialog cancel");
    EXPECT_TRUE(Shows(window, "adddialog", "adddialog none")) << Dump(window);
    window.Send("editprofile cancel");
}

TEST_F(LoopbackProfileTest, ARefusedAddShowsItsMarkerAndKeepsTheDialogOpen)
{
    m_service.Send("phonenumbers fail");
    ASSERT_GE(m_service.WaitFor("phonenumbers fail"), 0);
    CChildProcess& window = LogOnWindow();
    window.Send("editprofile");
    ASSERT_TRUE(Shows(window, "editprofile rows", "busy 0")) << Dump(window);
    window.Send("editprofile add");
    ASSERT_TRUE(Shows(window, "adddialog", "adddialog waiting 0")) << Dump(window);
    window.Send("adddialog 528 020-1234567 1");
    EXPECT_TRUE(Shows(window, "adddialog", "adddialog waiting 0 markers 1743")) << Dump(window);
    window.Send("adddialog cancel");
    window.Send("editprofile cancel");
}

} // namespace
} // namespace Zeq::Testing
