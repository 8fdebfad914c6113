// The client's main window (zd_app_peer) logged on as Alice opens "Add a
// Contact..." from its Contacts menu: a phone contact added on the first
// page is kept by the stand-in service and shows in the contacts pane, and
// an account found on the second page gets the contact request, which its
// client (zd_peer) receives, while the window shows the answer's text.
#include <cstdlib>

#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackAddContactTest : public CLoopbackServiceTest
{
protected:
    void SetUp() override
    {
        UseOffscreenDisplay();
        CLoopbackServiceTest::SetUp();
    }
};

TEST_F(LoopbackAddContactTest, APhoneContactIsKeptAndListed)
{
    CChildProcess& window = LogOnWindow();
    int iFrom = static_cast<int>(window.Lines().size());
    window.Send("addopen");
    window.Send("addphone John|Smith|+49 30 1234567");
    ASSERT_GE(ExpectInOrder(window, {"addopen visible 1", "addphone sent 1"}, iFrom), 0);
    ASSERT_GE(m_service.WaitFor("phone contact alice John Smith"), 0) << Dump(m_service);
    EXPECT_GE(ExpectInOrder(window, {"User John Smith was successfully added to your contactlist."}, iFrom), 0);
    // A phone contact is of kind 2.
    EXPECT_GE(WaitForListed(window, "contacts", "contacts end", "contacts contact John Smith 2 "), 0);

    // The same name again is a contact of its own.
    iFrom = static_cast<int>(window.Lines().size());
    window.Send("addopen");
    window.Send("addphone John|Smith|+49 30 7654321");
    ASSERT_GE(ExpectInOrder(window, {"addopen visible 1", "addphone sent 1"}, iFrom), 0);
    EXPECT_GE(m_service.WaitFor("phone contact alice John Smith (2)"), 0) << Dump(m_service);
    EXPECT_GE(WaitForListed(window, "contacts", "contacts end", "contacts contact John Smith (2) 2 "), 0);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

TEST_F(LoopbackAddContactTest, AnAccountFoundOnTheSecondPageGetsTheRequest)
{
    CChildProcess& carol = StartPeer("carol", "pass", LoopbackAddress(22), "-udp");
    carol.Send("logon");
    ASSERT_GE(ExpectInOrder(carol, {"kernel 2 "}), 0);
    CChildProcess& window = LogOnWindow();

    window.Send("addopen");
    window.Send("addsearch car");
    ASSERT_GE(ExpectInOrder(window, {"addopen visible 1", "addsearch started"}), 0);
    ASSERT_GE(m_service.WaitFor("search alice for 'car'"), 0) << Dump(m_service);
    ASSERT_GE(WaitForListed(window, "addrows", "add end", "add row carol | Carol"), 0);
    ASSERT_GE(WaitForListed(window, "addrows", "add end", "add searching 0"), 0);

    const int iFrom = static_cast<int>(window.Lines().size());
    window.Send("addmenu carol Add to Contacts...");
    ASSERT_GE(ExpectInOrder(window,
                  {"addcontact heading Add Carol (carol) to your contact list",
                      "User carol was successfully added to your contactlist."},
                  iFrom),
        0);
    EXPECT_GE(m_service.WaitFor("request alice to carol"), 0) << Dump(m_service);
    // Carol is asked (a contact asking for approval arrives, code 6).
    EXPECT_GE(ExpectInOrder(carol, {"kernel 6 0 alice "}), 0);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
