// The client's main window (zd_app_peer) logged on as Alice searches the
// service's directory from its Contacts menu: the stand-in answers from its
// accounts, the results list shows Carol, "View Profile..." shows her in the
// profile dialog, and "Add to Contacts..." from the row's menu runs the
// request dialog and sends her the contact request, which her client
// (zd_peer) receives.
#include <cstdlib>

#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackSearchTest : public CLoopbackServiceTest
{
protected:
    void SetUp() override
    {
        UseOffscreenDisplay();
        CLoopbackServiceTest::SetUp();
    }
    // Asks the window for its result rows until one line has the text.
    static int WaitForResult(CChildProcess& window, const std::string& sRow, std::chrono::milliseconds timeout = 30s)
    {
        return WaitForListed(window, "searchrows", "search end", sRow, timeout);
    }
};

TEST_F(LoopbackSearchTest, SearchingAPeersNameListsThePeerAndAddingItReachesThePeer)
{
    CChildProcess& carol = StartPeer("carol", "pass", LoopbackAddress(22), "-udp");
    carol.Send("logon");
    ASSERT_GE(ExpectInOrder(carol, {"kernel 2 "}), 0);
    CChildProcess& window = StartPeer("alice", "secret", LoopbackAddress(21), "-udp", kAppPeerProgram,
        {"-in:" + std::string(kSpeechFolder) + "/speech-8k.wav"});
    ASSERT_GE(ExpectInOrder(window, {"kernel 2 "}), 0);

    window.Send("search car");
    ASSERT_GE(ExpectInOrder(window, {"search started"}), 0);
    ASSERT_GE(m_service.WaitFor("search alice for 'car'"), 0) << Dump(m_service);
    ASSERT_GE(WaitForResult(window, "search row carol | Carol"), 0);
    ASSERT_GE(WaitForResult(window, "search searching 0"), 0);

    int iFrom = static_cast<int>(window.Lines().size());
    window.Send("searchmenu carol View Profile...");
    ASSERT_GE(ExpectInOrder(window, {"menu View Profile...|Add to Contacts...|Call Contact..."}, iFrom), 0);
    // The chosen item's command arrives after the menu closes.
    ASSERT_TRUE(AskUntil(window, "profile", "profile visible 1 caption Profile for ")) << Dump(window);

    iFrom = static_cast<int>(window.Lines().size());
    window.Send("searchmenu carol Add to Contacts...");
    ASSERT_GE(ExpectInOrder(window,
                  {"menu View Profile...|Add to Contacts...|Call Contact...",
                      "addcontact heading Add Carol (carol) to your contact list"},
                  iFrom),
        0);
    const int iAdd = ExpectInOrder(m_service, {" type 5 "});
    ASSERT_GE(iAdd, 0);
    EXPECT_NE(m_service.Lines()[static_cast<size_t>(iAdd)].find(" user carol"), std::string::npos);
    // Carol is asked (a contact asking for approval arrives, code 6).
    EXPECT_GE(ExpectInOrder(carol, {"kernel 6 0 alice "}), 0);

    // Closing the search ends the profile it showed.
    iFrom = static_cast<int>(window.Lines().size());
    window.Send("searchclose");
    EXPECT_GE(ExpectInOrder(window, {"search closed"}, iFrom), 0);
    EXPECT_TRUE(AskUntil(window, "profile", "profile visible 0")) << Dump(window);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
