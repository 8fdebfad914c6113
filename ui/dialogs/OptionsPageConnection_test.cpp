// The Connection page in the options sheet: the connection text by the
// kernel's state, the own port's range, the hidden proxy values and the
// gateway.
#include "ui/dialogs/OptionsPageConnection.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "resources/ClientResources.h"
#include "ui/dialogs/OptionsSheetTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The kernel's connection as a test sets it; registrations in the log.
class CFakeConnectionKernel final : public IConnectionPageKernel
{
public:
    explicit CFakeConnectionKernel(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    // Keeps the window that registered, so a test can post to it as the kernel would, and forgets
    // it on removal.
    void RegisterStateListener(bool bAdd, HWND hWnd, UINT uiMsg) override
    {
        // The message number is logged relative to WM_APP, so kStateChangedMsg (WM_APP + 1) reads
        // "listen 1" in the expected logs.
        m_log.push_back(bAdd ? "listen " + std::to_string(uiMsg - WM_APP) : "stop listening");
        hListener = bAdd ? hWnd : kNoWindow;
    }
    bool IsLoggedOn() override { return bLoggedOn; }
    // Hands out the fields as they stand, whether or not bLoggedOn is set. A test can thus offer
    // an address and a NAT type while logged off and see that the text leaves them out.
    void GetNatInfo(uint32_t& uiMethod, std::string& sAddress, bool& bProxy, std::string& sProxy,
        uint32_t& uiNat) override
    {
        uiMethod = uiMethodShown;
        sAddress = sAddressShown;
        bProxy = bViaProxy;
        sProxy = sProxyShown;
        uiNat = uiNatType;
    }
    bool IsVtpDroppedWhileConnecting() override { return bGateway; }

    bool bLoggedOn = false;
    uint32_t uiMethodShown = 0;
    std::string sAddressShown;
    bool bViaProxy = false;
    std::string sProxyShown;
    uint32_t uiNatType = 0;
    bool bGateway = false;
    HWND hListener = kNoWindow;

private:
    // The fixture's log, shared with the message boxes, so registrations and boxes appear in one
    // list in the order they happened.
    std::vector<std::string>& m_log;
};

class OptionsPageConnectionTest : public ::testing::Test
{
protected:
    // Boxes go to the log instead of waiting for a click, which would stall a test that provokes
    // one. The start page makes the sheet open on the page under test.
    void SetUp() override
    {
        Resources::InstallClientResources();
        SetMessageBoxes(&m_boxes);
        m_sheet.m_iStartPage = kEntry;
        m_page.SetKernel(&m_kernel);
    }
    // m_boxes is a member of the fixture and dies after this, so its registration is taken back
    // first. The pump then drains what the closed windows left in the queue while the members
    // still exist.
    void TearDown() override
    {
        SetMessageBoxes(nullptr);
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    // The sheet's entry of the page.
    static constexpr int kEntry = COptionsSheetV2::kConnectionEntry;
    // Declared ahead of m_boxes and m_kernel, which take it in their initialisers: members are
    // built in order of declaration and destroyed in reverse.
    std::vector<std::string> m_log;
    CLoggedMessageBoxes m_boxes {m_log, "box"};
    CFakeConnectionKernel m_kernel {m_log};
    COptionsSheetV2 m_sheet;
    // Refers into m_sheet, so it has to stay declared after it.
    COptionsPageConnection& m_page = m_sheet.m_pageConnection;
};

// Calls BuildStatusText directly, without running the sheet: the text depends on the kernel's
// answers and needs no window.
TEST_F(OptionsPageConnectionTest, TheStatusTellsHowTheKernelIsConnected)
{
    const char* const kDirect = "You are directly connected to the ZeriDarevo service using UDP.\n"
                                "Your public IP address is 127.0.0.1.";
    // The rows pin both the wording and the edges of the NAT types. Types 1 to 3 have a sentence
    // each, 4, 7 and 11 share the symmetric one with their number in it, and 0, 5 and 12 add
    // nothing after the address. The two logged-off rows carry a NAT type that must not show.
    const struct
    {
        bool bLoggedOn;
        uint32_t uiMethod;
        bool bViaProxy;
        uint32_t uiNat;
        std::string sShown;
    } cases[] = {
        {false, 0, false, 1, "You are currently not connected to the ZeriDarevo service."},
        {false, 0, false, 7, "You are currently not connected to the ZeriDarevo service."},
        {true, 0, false, 0, kDirect},
        {true, 0, false, 1,
            std::string(kDirect) + "\n\nYou are connected to the Internet through a direct internet connection."},
        {true, 0, false, 2,
            std::string(kDirect) + "\n\nYou are connected to the Internet through a full or restricted cone NAT."},
        {true, 0, false, 3,
            std::string(kDirect) + "\n\nYou are connected to the Internet through a port restricted cone NAT."},
        {true, 0, false, 4,
            std::string(kDirect) + "\n\nYou are connected to the Internet through a symmetric NAT (type 4)."},
        {true, 0, false, 5, kDirect},
        {true, 0, false, 7,
            std::string(kDirect) + "\n\nYou are connected to the Internet through a symmetric NAT (type 7)."},
        {true, 0, false, 11,
            std::string(kDirect) + "\n\nYou are connected to the Internet through a symmetric NAT (type 11)."},
        {true, 0, false, 12, kDirect},
        // Only a UDP connection has a NAT line.
        {true, 1, true, 2,
            "You are connected to the ZeriDarevo service via proxy 127.0.0.2 using TCP.\n"
            "Your public IP address is 127.0.0.1."},
        {true, 2, false, 2,
            "You are directly connected to the ZeriDarevo service using VTP.\nYour public IP address is 127.0.0.1."},
    };
    for (const auto& c : cases) {
        // The expected text names the failing row, since the rows have no names of their own.
        SCOPED_TRACE(c.sShown);
        m_kernel.bLoggedOn = c.bLoggedOn;
        m_kernel.uiMethodShown = c.uiMethod;
        m_kernel.bViaProxy = c.bViaProxy;
        m_kernel.sProxyShown = c.bViaProxy ? "127.0.0.2" : "";
        // Set for the logged-off rows too, so an address that leaked into their text would fail
        // the comparison.
        m_kernel.sAddressShown = "127.0.0.1";
        m_kernel.uiNatType = c.uiNat;
        EXPECT_EQ(m_page.BuildStatusText(), c.sShown);
    }
    // Without a public address its line goes, and the line break before it too. The loop ended on
    // method 2, so the method is put back to 0, and NAT type 5 keeps a NAT sentence out of the
    // result.
    m_kernel.bLoggedOn = true;
    m_kernel.sAddressShown.clear();
    m_kernel.uiNatType = 5;
    m_kernel.uiMethodShown = 0;
    m_kernel.bViaProxy = false;
    EXPECT_EQ(m_page.BuildStatusText(), "You are directly connected to the ZeriDarevo service using UDP.");
}

// The text follows the kernel's state messages while the page shows, in
// its own colour; the page stops listening when it closes.
TEST_F(OptionsPageConnectionTest, TheStatusFollowsTheKernelsStateMessages)
{
    m_kernel.bLoggedOn = true;
    m_kernel.sAddressShown = "127.0.0.1";
    std::vector<std::string> shown;
    bool bColoured = false;
    // The function passed in runs while the sheet is open. The texts are collected there and
    // compared after it closes, when the log also holds the end of the listening.
    RunOptionsSheet(m_sheet, [&] {
        // The page itself must be the listener, since the message below is posted to this handle.
        // A failed ASSERT leaves just the lambda; the checks after the sheet still run.
        ASSERT_EQ(m_kernel.hListener, m_page.GetSafeHwnd());
        shown.push_back(m_page.GetDlgItemText(COptionsPageConnection::kStatusText));
        const QImage image = WidgetOf(*m_page.GetDlgItem(COptionsPageConnection::kStatusText))->grab().toImage();
        // One pixel of exactly kStatusColour is enough. Smoothed glyph edges blend with the
        // background, so the search looks for a fully covered pixel, and bColoured ends both loops
        // at the first hit.
        for (int y = 0; y < image.height() && !bColoured; ++y)
            for (int x = 0; x < image.width() && !bColoured; ++x)
                bColoured = image.pixelColor(x, y) == QColor(47, 79, 79);
        // The state changes before the message goes out, because the new text is built from what
        // the kernel answers when the message is handled.
        m_kernel.bLoggedOn = false;
        PostMessage(m_kernel.hListener, COptionsPageConnection::kStateChangedMsg, 0, 0);
        // PostMessage merely queues; without the pump the old text would be read back.
        PumpUntilIdle();
        shown.push_back(m_page.GetDlgItemText(COptionsPageConnection::kStatusText));
    });
    EXPECT_EQ(shown,
        (std::vector<std::string> {"You are directly connected to the ZeriDarevo service using UDP.\n"
                                   "Your public IP address is 127.0.0.1.",
            "You are currently not connected to the ZeriDarevo service."}));
    EXPECT_TRUE(bColoured);
    // One registration and one removal, and no message box in between.
    EXPECT_EQ(m_log, (std::vector<std::string> {"listen 1", "stop listening"}));
}

// A port out of range is refused with a message and the page's opening
// port comes back, not the last one typed; OK takes what the page shows.
TEST_F(OptionsPageConnectionTest, APortOutOfRangeGivesBackTheOpeningPort)
{
    // The port of 4000 is the one the page opens with and must fall back to; it differs from the
    // default 3830, so falling back to the default would show.
    m_page.m_iUsePort = 1;
    m_page.m_iOwnPort = 4000;
    std::vector<std::string> typed;
    EXPECT_EQ(RunOptionsSheet(m_sheet,
                  [&] {
                      // 5000 is accepted but does not become the value to fall back to: 70000
                      // later gives 4000. The empty text stays, so a user can clear the field
                      // before typing. 65535 and 0 are the accepted limits, and 99999999999 does
                      // not fit in 32 bits, yet must be refused like 70000 rather than wrap into
                      // range.
                      for (const char* pszText : {"5000", "", "65535", "70000", "99999999999", "0"}) {
                          m_page.SetDlgItemText(COptionsPageConnection::kOwnPortEdit, pszText);
                          // Lets the page's answer to the change finish, so the text read next is
                          // the one it settled on.
                          PumpUntilIdle();
                          typed.push_back(m_page.GetDlgItemText(COptionsPageConnection::kOwnPortEdit));
                      }
                      ClickItem(m_sheet, IDOK);
                  }),
        IDOK);
    EXPECT_EQ(typed, (std::vector<std::string> {"5000", "", "65535", "4000", "4000", "0"}));
    // Expected twice, for 70000 and 99999999999; neither the empty text nor 0 brings up a box.
    const std::string sBox = "box Invalid port value | Use port value between 0 and 65535 | 64";
    EXPECT_EQ(m_log, (std::vector<std::string> {"listen 1", sBox, sBox, "stop listening"}));
    // The field showed 0 when OK was clicked, so 0 is stored and not the opening 4000.
    EXPECT_EQ(m_page.m_iOwnPort, 0);
    EXPECT_EQ(m_page.m_iUsePort, 1);
}

// The proxy values are hidden and come back as stored (the proxy type
// too); the shown choices come back as the user left them.
TEST_F(OptionsPageConnectionTest, HiddenValuesPassThroughAndShownOnesComeBack)
{
    // These proxy values and the alternatives flag differ from the members' defaults, so a value
    // that was reset instead of carried through would be noticed.
    m_page.m_iAlternatives = 0;
    m_page.m_iProxyAuthentication = 1;
    m_page.m_sProxyUser = "proxyuser";
    m_page.m_sProxyPassword = "secret";
    m_page.m_iProxyType = 2;
    m_page.m_iProxyPort = 8080;
    m_page.m_iConnectionType = 0;
    m_page.m_iUsePort = 0;
    m_page.m_sManualGateway = "gw.example.test";
    // Filled in a fixed order: the visibility of six controls, then whether the port edit is
    // enabled before and after the click. The expected list below follows that order.
    std::vector<bool> states;
    std::vector<std::string> types;
    EXPECT_EQ(RunOptionsSheet(m_sheet,
                  [&] {
                      for (const UINT uiId : {COptionsPageConnection::kProxyAuthCheck,
                               COptionsPageConnection::kProxyUserEdit, COptionsPageConnection::kProxyPasswordEdit,
                               COptionsPageConnection::kProxyTypeCombo, COptionsPageConnection::kGatewayEdit,
                               COptionsPageConnection::kUsePortCheck})
                          states.push_back(m_page.GetDlgItem(uiId)->IsWindowVisible());
                      CWnd* pPort = m_page.GetDlgItem(COptionsPageConnection::kOwnPortEdit);
                      states.push_back(pPort->IsWindowEnabled());
                      // Turns the own port from off to on, and the edit must follow at once,
                      // without waiting for OK.
                      ClickItem(m_page, COptionsPageConnection::kUsePortCheck);
                      states.push_back(pPort->IsWindowEnabled());
                      auto* pTypes = static_cast<CComboBox*>(
                          m_page.GetDlgItem(COptionsPageConnection::kConnectionTypeCombo));
                      for (int i = 0; i < pTypes->GetCount(); ++i) {
                          std::string sText;
                          pTypes->GetLBText(i, sText);
                          types.push_back(sText);
                      }
                      // The list index is the stored value: entry 1, the dial-up one, comes back
                      // as m_iConnectionType 1.
                      pTypes->SetCurSel(1);
                      // bGateway is false here, so this writes into a hidden edit; its text must
                      // still be read back on OK.
                      m_page.SetDlgItemText(COptionsPageConnection::kGatewayEdit, "typed.example.test");
                      ClickItem(m_sheet, IDOK);
                  }),
        IDOK);
    EXPECT_EQ(states, (std::vector<bool> {false, false, false, false, false, true, false, true}));
    EXPECT_EQ(types, (std::vector<std::string> {"High speed internet", "Dialup internet connection"}));
    EXPECT_EQ(m_page.m_iAlternatives, 0);
    EXPECT_EQ(m_page.m_iProxyAuthentication, 1);
    EXPECT_EQ(m_page.m_sProxyUser, "proxyuser");
    EXPECT_EQ(m_page.m_sProxyPassword, "secret");
    EXPECT_EQ(m_page.m_iProxyType, 2);
    EXPECT_EQ(m_page.m_iProxyPort, 8080);
    EXPECT_EQ(m_page.m_iConnectionType, 1);
    EXPECT_EQ(m_page.m_iUsePort, 1);
    // The edit was enabled but not typed into, so the default port survives the round trip.
    EXPECT_EQ(m_page.m_iOwnPort, 3830);
    // Hidden while the kernel would not take it.
    EXPECT_EQ(m_page.m_sManualGateway, "typed.example.test");
}

// The edit and its label must appear and vanish together.
TEST_F(OptionsPageConnectionTest, TheGatewayShowsOnlyWhileTheKernelTakesOne)
{
    for (const bool bGateway : {false, true}) {
        SCOPED_TRACE(bGateway);
        // A fresh sheet for each answer of the kernel, so nothing from the first run carries over
        // into the second.
        COptionsSheetV2 sheet;
        sheet.m_iStartPage = kEntry;
        sheet.m_pageConnection.SetKernel(&m_kernel);
        // Set before the sheet runs, since the visibility is read while it is open with no state
        // message sent.
        m_kernel.bGateway = bGateway;
        std::vector<bool> shown;
        RunOptionsSheet(sheet, [&] {
            for (const UINT uiId : {COptionsPageConnection::kGatewayEdit, COptionsPageConnection::kGatewayLabel})
                shown.push_back(sheet.m_pageConnection.GetDlgItem(uiId)->IsWindowVisible());
        });
        EXPECT_EQ(shown, (std::vector<bool> {bGateway, bGateway}));
    }
}

// NAT type 2 gives the status its three parts (connection, address, NAT sentence), so the picture
// covers the text at several lines, with the own port switched on.
TEST_F(OptionsPageConnectionTest, LooksAsAPersonSeesIt)
{
    m_kernel.bLoggedOn = true;
    m_kernel.sAddressShown = "127.0.0.1";
    m_kernel.uiNatType = 2;
    m_page.m_iUsePort = 1;
    // Grabbed while the sheet is open, compared after it has closed.
    QImage image;
    RunOptionsSheet(m_sheet, [&] { image = WidgetOf(m_sheet)->grab().toImage(); });
    EXPECT_TRUE(MatchesGolden(image, "options_sheet_connection", {16, 80}));
}

} // namespace
} // namespace Zeq::Ng
