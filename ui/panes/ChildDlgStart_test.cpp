/*
 * Drives the start pane as the main window and the kernel would: a recording host stands behind
 * it, and timer ticks, link clicks, token answers and connection states are sent to its window as
 * messages. The tests then compare the host's log, the texts of the controls, the account link's
 * address and the registry markers. The log is compared whole, so the fixture clears it once the
 * pane exists and tests clear it between steps.
 */
#include "ui/panes/ChildDlgStart.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/kernel/KernelNotifications.h"
#include "platform/TestFolder.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/testing/UiTest.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "resources/ClientResources.h"
#include "ui/controls/Tip.h"
#include "ui/skin/SkinDocument.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr const char* kGuid = "0f1e2d3c-aaaa-bbbb-cccc-000000000001";

// Answers from its public fields, so a test sets figures or bLoggedOn before the step that reads
// them. Requests, cancels, listener registrations, opened addresses and commands append a line to
// log, and the order of these lines is part of what the tests check.
class CStartHost : public IStartPaneHost
{
public:
    TStartPaneFigures& GetAccountFigures() override { return figures; }
    void SetFreeDaysText(const std::string& sText) override { sFreeDays = sText; }
    bool IsBonusEnabled() override { return false; }
    bool IsLoggedOn() override { return bLoggedOn; }
    std::string GetUserName() override { return bLoggedOn ? "alice" : ""; }
    bool CreateGuid(std::string& sGuid) override
    {
        sGuid = kGuid;
        return true;
    }
    bool SendRequest(HWND, UINT uiMsg, uint16_t& uiQueryId, CVoipSignalingMessageV2& message,
        uint32_t uiTimeoutMs) override
    {
        // Counts up before use: from 40 the first request gets id 41 and the next 42, and the
        // tests answer with these numbers.
        uiQueryId = ++uiLastQuery;
        // The line holds the message type, the GUID, the answer message as an offset from WM_APP
        // and the time-out. The 0 before 5000 in the expected lines is therefore kTokenAnswerMsg.
        log.push_back("request " + std::to_string(message.Header.uiMessageType) + " " + message.GuidV1.sGuid + " "
            + std::to_string(uiMsg - WM_APP) + " " + std::to_string(uiTimeoutMs));
        return true;
    }
    void CancelRequest(uint16_t uiQueryId) override { log.push_back("cancel " + std::to_string(uiQueryId)); }
    void RegisterStateListener(HWND, UINT uiMsg) override { log.push_back("listen " + std::to_string(uiMsg - WM_APP)); }
    void OpenUrl(const std::string& sUrl) override { log.push_back("open " + sUrl); }
    bool TranslateShortcutKey(MSG*) override { return false; }
    void ShowEditProfileDialog() override { log.push_back("profile"); }
    void RunCommand(UINT uiCommand) override { log.push_back("command " + std::to_string(uiCommand)); }

    TStartPaneFigures figures;
    std::string sFreeDays;
    bool bLoggedOn = true;
    uint16_t uiLastQuery = 40;
    std::vector<std::string> log;
};

class ChildDlgStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        // Set before the pane is created, so that what it reads or writes goes to the test's own
        // store and to alice, the user the host names too.
        SetAppRegistryStore(&m_store);
        SetTipUserNameSource([] { return std::string("alice"); });
        GetTipList().RemoveAll();
        ASSERT_TRUE(m_parent.CreateEx(0, "Static", "", WS_VISIBLE, RECT {20, 20, 460, 320}, nullptr, 0));
        ASSERT_TRUE(m_pane.Create(CChildDlgStart::kTemplateId, &m_parent));
        m_pane.ShowWindow(SW_SHOW);
        PumpUntilIdle();
        m_host.log.clear();
    }
    void TearDown() override
    {
        // The child goes before its parent, and the shared hooks are cleared last. m_store is a
        // member of this fixture, so the pointer to it must not stay behind after the test.
        m_pane.DestroyWindow();
        m_parent.DestroyWindow();
        PumpUntilIdle();
        GetTipList().RemoveAll();
        SetTipUserNameSource(nullptr);
        SetAppRegistryStore(nullptr);
    }
    int LinkTop(UINT uiId)
    {
        RECT place;
        m_pane.GetDlgItem(uiId)->GetWindowRect(&place);
        m_pane.ScreenToClient(&place);
        return place.top;
    }
    std::string Text(UINT uiId)
    {
        return m_pane.GetDlgItem(uiId)->GetWindowText();
    }
    // The marker's value; -1 when it is absent.
    int64_t Marker(const char* pszName)
    {
        CRegistryKey key;
        uint32_t uiValue = 0;
        // An absent key and an absent value both give -1. The 64-bit result keeps -1 apart from
        // every 32-bit value a marker can hold.
        if (!key.OpenAppSubKey("alice\\AutoLogon") || !key.GetDword(pszName, uiValue))
            return -1;
        return uiValue;
    }
    void SetMarker(const char* pszName, uint32_t uiValue)
    {
        CRegistryKey key;
        ASSERT_TRUE(key.OpenAppSubKey("alice\\AutoLogon", true));
        key.SetDword(pszName, uiValue);
    }
    // Delivers a kernel answer the way the pane receives it: status in the low word and query id
    // in the high word, so id 41 with status 0 arrives as 41 * 65536 = 2686976. The payload's
    // ownership passes with the send, and the pump lets the pane handle the message before the
    // helper returns.
    void Answer(uint16_t uiQueryId, uint16_t uiStatus, uint32_t uiType, uint16_t uiResult)
    {
        auto pPayload = std::make_unique<TKernelMessagePayload>();
        pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pPayload->pMessage->HasHeader = true;
        pPayload->pMessage->Header.uiMessageType = uiType;
        pPayload->pMessage->HasResultV1 = true;
        pPayload->pMessage->ResultV1.uiResultCode = uiResult;
        SendNotifyMessage(m_pane.GetSafeHwnd(), CChildDlgStart::kTokenAnswerMsg, MAKEWPARAM(uiStatus, uiQueryId), 0,
            std::move(pPayload));
        PumpUntilIdle();
    }
    std::string TokenUrl(int iAction)
    {
        return GetAutoLogonUrl() + "?username=alice&guid=" + kGuid + "&actionid=" + std::to_string(iAction);
    }

    // The declaration order matters: the store's file lies in the folder, and the pane is built
    // from the host and the parent, so it comes last and is destroyed first.
    CTestFolder m_folder;
    Registry::CRegistryStore m_store {m_folder / "registry.db"};
    CStartHost m_host;
    CWnd m_parent;
    CChildDlgStart m_pane {m_host, &m_parent};
};

TEST_F(ChildDlgStartTest, HeaderFontAndTheLinksMovingOnce)
{
    LOGFONT header {};
    LOGFONT plain {};
    ASSERT_TRUE(m_pane.GetHeaderFont().GetLogFont(&header));
    ASSERT_TRUE(m_pane.GetDlgItem(CChildDlgStart::kCreditId)->GetFont()->GetLogFont(&plain));
    // The cast cuts toward zero: a height of -11 gives -14.3 and so -14.
    EXPECT_EQ(header.lfHeight, static_cast<LONG>(plain.lfHeight * 1.3));
    EXPECT_EQ(header.lfWeight, 550);
    for (UINT uiHeader : {CChildDlgStart::kAccountHeaderId, CChildDlgStart::kContactsHeaderId}) {
        LOGFONT used {};
        ASSERT_TRUE(m_pane.GetDlgItem(uiHeader)->GetFont()->GetLogFont(&used));
        EXPECT_EQ(used.lfHeight, header.lfHeight) << uiHeader;
        EXPECT_EQ(used.lfWeight, 550) << uiHeader;
    }

    // Taken before the first update, because UpdateAccountInfo moves the links; all later
    // positions are measured against these.
    const int iLink = LinkTop(CChildDlgStart::kAccountLinkId);
    const int iProfile = LinkTop(CChildDlgStart::kEditProfileId);
    // No expiry line: both links move up once.
    for (int i = 0; i < 2; ++i) {
        m_pane.UpdateAccountInfo(true, nullptr);
        EXPECT_EQ(LinkTop(CChildDlgStart::kAccountLinkId), iLink - 15);
        EXPECT_EQ(LinkTop(CChildDlgStart::kEditProfileId), iProfile - 15);
    }
    EXPECT_EQ(Text(CChildDlgStart::kCreditId), "No credit information available");
    EXPECT_EQ(m_host.sFreeDays, "Freedays: 0");
    // The first expiry line moves them back; a later empty one leaves them.
    m_host.figures.bFreeDays = true;
    m_host.figures.iFreeDaysLeft = 1;
    m_pane.UpdateAccountInfo(true, nullptr);
    EXPECT_EQ(LinkTop(CChildDlgStart::kAccountLinkId), iLink);
    EXPECT_EQ(Text(CChildDlgStart::kExpirationId), "This is your last freeday. Tomorrow, normal rates will be applied.");
    EXPECT_EQ(m_host.sFreeDays, "Freedays: 1");
    m_host.figures.bFreeDays = false;
    m_pane.UpdateAccountInfo(true, nullptr);
    EXPECT_EQ(LinkTop(CChildDlgStart::kAccountLinkId), iLink);
    EXPECT_EQ(Text(CChildDlgStart::kExpirationId), "");
}

TEST_F(ChildDlgStartTest, CountdownsTickTheFiguresDown)
{
    m_host.figures.bFreeDays = true;
    m_host.figures.iFreeDaysLeft = 2;
    m_host.figures.bVoucher = true;
    // 70 seconds read as 2 minutes, so a begun minute counts as a whole one, while 40 seconds read
    // as less than one. A tick takes off kVoucherStepMs, 30 seconds: 70, 40, 10 and then 0, since
    // the count stops at zero instead of reaching -20.
    m_host.figures.iVoucherSecondsLeft = 70;
    m_pane.UpdateAccountInfo(true, nullptr);
    EXPECT_EQ(Text(CChildDlgStart::kCreditId), "You have 2 minutes left for UNLIMITED FREE calls");
    m_pane.SendMessage(WM_TIMER, CChildDlgStart::kVoucherTimer, 0);
    EXPECT_EQ(m_host.figures.iVoucherSecondsLeft, 40);
    EXPECT_EQ(Text(CChildDlgStart::kCreditId), "You have less than one minute left for UNLIMITED FREE calls");
    m_pane.SendMessage(WM_TIMER, CChildDlgStart::kVoucherTimer, 0);
    m_pane.SendMessage(WM_TIMER, CChildDlgStart::kVoucherTimer, 0);
    EXPECT_EQ(m_host.figures.iVoucherSecondsLeft, 0);
    EXPECT_EQ(Text(CChildDlgStart::kCreditId), "No credit information available");
    m_pane.SendMessage(WM_TIMER, CChildDlgStart::kFreeDaysTimer, 0);
    EXPECT_EQ(m_host.figures.iFreeDaysLeft, 1);
    EXPECT_EQ(m_host.sFreeDays, "Freedays: 1");
}

TEST_F(ChildDlgStartTest, NoticeMarkersAreWrittenAsTheirKindSays)
{
    m_pane.ShowAccountNotice("low", 1);
    EXPECT_EQ(Marker("LowBalance"), 1);
    // Shown once: a set marker stays as it is until the condition clears.
    SetMarker("LowBalance", 5);
    m_pane.ShowAccountNotice("low", 1);
    // The 5 only tells a marker left alone from one written again, which would read 1.
    EXPECT_EQ(Marker("LowBalance"), 5);
    // A marker of 0 counts as cleared, just like an absent one, so the notice is recorded again.
    SetMarker("LowBalance", 0);
    m_pane.ShowAccountNotice("low", 1);
    EXPECT_EQ(Marker("LowBalance"), 1);
    // Written every time.
    SetMarker("BalanceTooLowCall", 5);
    m_pane.ShowAccountNotice("too low", 4);
    EXPECT_EQ(Marker("BalanceTooLowCall"), 1);
    EXPECT_EQ(m_pane.GetAccountAction(), 4);
    EXPECT_EQ(m_pane.GetNoticeText(), "too low");
    EXPECT_EQ(m_pane.GetAccountLink().GetURL(), GetWwwUrl() + "/myaccount/?username=alice");

    // While a token request is pending nothing is recorded.
    m_pane.OpenBuyCreditLink();
    ASSERT_TRUE(m_pane.IsTokenRequestPending());
    m_pane.ShowAccountNotice("test time", 6);
    // The pending request kept kind 6 from being recorded: its marker is absent, and the notice
    // text is still that of kind 4.
    EXPECT_EQ(Marker("TestTimeLimitReachedCall"), -1);
    EXPECT_EQ(m_pane.GetAccountAction(), 0);
    EXPECT_EQ(m_pane.GetNoticeText(), "too low");
}

TEST_F(ChildDlgStartTest, TokenRequestAnswerTimeoutAndStaleAnswer)
{
    m_pane.OpenBuyCreditLink();
    EXPECT_EQ(m_host.log, (std::vector<std::string> {std::string("request 33 ") + kGuid + " 0 5000"}));
    // Another click while pending opens the link's address at once.
    m_host.log.clear();
    m_pane.OpenBuyCreditLink();
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"open " + GetWwwUrl() + "/myaccount/?username=alice"}));

    // A stale answer is dropped; the accepting one opens the token page.
    m_host.log.clear();
    // Only the query id is wrong here, as 7 was never handed out. Type and result equal those of
    // the accepted answer below, so the id alone decides.
    Answer(7, 0, 132, 1);
    EXPECT_TRUE(m_pane.IsTokenRequestPending());
    EXPECT_TRUE(m_host.log.empty());
    Answer(41, 0, 132, 1);
    EXPECT_FALSE(m_pane.IsTokenRequestPending());
    // The log holds the cancel and no open, because the second click had already opened the plain
    // address. After a single click the accepted answer does open the page, as
    // AcceptedTokenOpensTheAccountPage checks.
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"cancel 41"}));

    // A refusal opens nothing; timer 4 then puts the plain address back.
    m_host.log.clear();
    m_pane.ShowAccountNotice("", 0);
    m_pane.OpenBuyCreditLink();
    Answer(42, 0, 132, 3);
    EXPECT_EQ(m_host.log, (std::vector<std::string> {std::string("request 33 ") + kGuid + " 0 5000", "cancel 42"}));
    m_pane.SendMessage(WM_TIMER, CChildDlgStart::kTokenTimer, 0);
    EXPECT_EQ(m_pane.GetAccountLink().GetURL(), GetWwwUrl() + "/myaccount/?username=alice");

    // The kernel's time-out opens nothing but keeps the token address.
    m_pane.ShowAccountNotice("too low", 9);
    m_host.log.clear();
    // The link holds no GUID before the click, so the token address checked at the end must come
    // from this request.
    ASSERT_TRUE(m_pane.GetAccountLink().GetURL().find("guid=") == std::string::npos);
    // This click goes through the message map and must lead to the same request as a direct call
    // of OpenBuyCreditLink.
    m_pane.SendMessage(WM_HYPERLINK_CLICKED, CChildDlgStart::kAccountLinkId, 0);
    Answer(43, 1, 0, 0);
    EXPECT_EQ(m_host.log, (std::vector<std::string> {std::string("request 33 ") + kGuid + " 0 5000", "cancel 43"}));
    EXPECT_EQ(m_pane.GetAccountLink().GetURL(), TokenUrl(0));
}

TEST_F(ChildDlgStartTest, AcceptedTokenOpensTheAccountPage)
{
    m_pane.OpenBuyCreditLink();
    // Drops the request line, leaving what the answer causes: the query is ended first, then the
    // page is opened.
    m_host.log.clear();
    Answer(41, 0, 132, 1);
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"cancel 41", "open " + TokenUrl(0)}));
}

TEST_F(ChildDlgStartTest, LoggedOffTheLinkOpensTheAccountPageAtOnce)
{
    m_host.bLoggedOn = false;
    // Called after the flag changes, because ShowAccountNotice sets the link's address; logged
    // off, that address has no user name and the click asks for no token.
    m_pane.ShowAccountNotice("", 0);
    m_pane.SendMessage(WM_HYPERLINK_CLICKED, CChildDlgStart::kAccountLinkId, 0);
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"open " + GetWwwUrl() + "/myaccount"}));
}

TEST_F(ChildDlgStartTest, TheImportTipShowsAfterLogOnAndLeadsToTheImports)
{
    SkinDocument& skin = SkinDocument::GetInstance();
    skin.Load();
    m_pane.ReloadSkinImages(skin);
    ASSERT_TRUE(m_pane.GetTip().IsEnabled());
    // The logged-on state alone does not show the tip. It appears with the tick of kTipTimer, sent
    // by hand below instead of waiting out kTipDelayMs, one minute.
    m_pane.SendMessage(CChildDlgStart::kStateMsg, CChildDlgStart::kLoggedOnState, 0);
    EXPECT_FALSE(m_pane.GetTip().IsWindowVisible());
    m_pane.SendMessage(WM_TIMER, CChildDlgStart::kTipTimer, 0);
    ASSERT_TRUE(m_pane.GetTip().IsWindowVisible());
    EXPECT_EQ(m_pane.GetTip().GetWindowText(),
        "There are several convenient ways to import contacts from other programs.<br><a href=import outlook "
        "contacts>* Import contacts from outlook</a><br><a href=import skype contacts>* Import your Skype "
        "contacts</a><br>");

    // The Messenger, which has no reader here, is not offered.
    ISkinHtml& listener = m_pane;
    // Targets are matched without regard to case, and one that fits neither import is ignored, so
    // these four links give two commands.
    for (const char* pszLink : {"import outlook contacts", "IMPORT SKYPE CONTACTS", "import msn contacts", "other"})
        listener.OnHtmlLink(&m_pane.GetTip(), pszLink);
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"command 32959", "command 32955"}));

    // Closed, it is read for this user and does not come back.
    listener.OnHtmlClosed(&m_pane.GetTip());
    EXPECT_EQ(GetTipList().FirstUnread(), nullptr);
    // Leaving the logged-on state empties the tip list, and logging on again puts tip 1 back,
    // already read. The read mark thus outlives the list entry.
    m_pane.SendMessage(CChildDlgStart::kStateMsg, 0, 0);
    EXPECT_EQ(GetTipList().GetSize(), 0u);
    m_pane.SendMessage(CChildDlgStart::kStateMsg, CChildDlgStart::kLoggedOnState, 0);
    ASSERT_NE(GetTipList().Find(CChildDlgStart::kImportTipId), nullptr);
    EXPECT_TRUE(GetTipList().Find(CChildDlgStart::kImportTipId)->IsRead());
}

} // namespace
} // namespace Zeq::Ng
