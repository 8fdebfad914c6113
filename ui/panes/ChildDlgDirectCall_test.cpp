/*
 * Drives the pane through Qt key and mouse events and through window messages, against a host that
 * keeps its settings in plain fields and logs the requests it gets. The fixture creates the parent
 * and the pane and leaves the pane logged off, so most tests first send the logged-on state. They
 * then type, hover or deliver answers by hand and compare the pane's getters, its controls and the
 * host's log. Numbers and query ids in the expectations follow from the fixture's data and the
 * host's counter.
 */
#include "ui/panes/ChildDlgDirectCall.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "resources/ClientResources.h"
#include "ui/skin/SkinEdit.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Stands in for the main window. Tests set the fields to steer its replies, and the stored number
// really round-trips, so a caller number the pane stores is the one it reads back later. The log
// keeps calls in order, which lets a test check both what was asked and how often.
class CRecordingDirectCallHost : public IDirectCallPaneHost
{
public:
    const TContact& GetOwnContact() override { return own; }
    std::string GetStoredCallerNumber() override { return sStored; }
    void StoreCallerNumber(const std::string& sNumber) override { sStored = sNumber; }
    std::string GetCallerIdForCalls() override { return sConfigured; }
    std::string GetAccessNumber(CVoipCommonTypes::ECountry eCountry) override
    {
        // One country alone has an access number, so a German caller number shows the case of a
        // known country without one.
        return eCountry == CVoipCommonTypes::Netherlands ? sDutchAccess : std::string();
    }
    bool WantsChargeInfo() override { return bCharges; }
    bool RequestCharge(HWND, UINT uiMsg, uint16_t& uiQueryId, const std::string& sCaller,
        const std::string& sDestination) override
    {
        // The counter starts at 40 and is raised first, so the first query of a test is #41.
        uiQueryId = ++uiLastQuery;
        // The message is logged relative to WM_APP, which makes kChargeAnswerMsg appear as 25.
        log.push_back("charge " + sCaller + " to " + sDestination + " #" + std::to_string(uiQueryId) + " msg "
            + std::to_string(uiMsg - WM_APP));
        return true;
    }
    void CancelRequest(uint16_t uiQueryId) override { log.push_back("cancel #" + std::to_string(uiQueryId)); }
    std::string ChargeTextOf(const CVoipSignalingMessageV2& answer) override
    {
        return answer.HasClickToCallChargeInfoV1 ? "rate " + std::to_string(answer.ClickToCallChargeInfoV1.uiSecond)
                                                 : std::string();
    }
    void CallPhoneToPhone(const std::string& sDestination) override { log.push_back("call " + sDestination); }
    void OpenHelpPage() override { log.push_back("help"); }
    // Leaves keys such as Enter to the pane's own handling.
    bool TranslateShortcutKey(MSG*) override { return false; }
    void RegisterStateListener(HWND hWnd, UINT uiMsg) override
    {
        hListener = hWnd;
        uiListenerMsg = uiMsg;
    }
    void ShowPhoneBook(HWND hWnd, UINT uiMsg) override
    {
        log.push_back("phone book");
        hPhoneBookTarget = hWnd;
        uiPhoneBookMsg = uiMsg;
    }

    TContact own;
    std::string sStored;
    std::string sConfigured;
    std::string sDutchAccess = "0800 1234";
    bool bCharges = true;
    uint16_t uiLastQuery = 40;
    std::vector<std::string> log;
    HWND hListener = kNoWindow;
    UINT uiListenerMsg = 0;
    HWND hPhoneBookTarget = kNoWindow;
    UINT uiPhoneBookMsg = 0;
};

class ChildDlgDirectCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallStringTable(GetEnglishStringTable());
        Resources::InstallClientResources();
        // Two verified numbers and one that is not.
        m_host.own.country = CVoipCommonTypes::Netherlands;
        m_host.own.numbers = {"31611111111", "31622222222", "4930123456", "", ""};
        // Paired with the numbers by index: 31611111111 is the user's own but not verified,
        // 31622222222 and 4930123456 are verified, and the two empty entries are not.
        m_host.own.numberVerified = {false, true, true, false, false};
        ASSERT_TRUE(m_parent.CreateEx(0, "Static", "", WS_VISIBLE, RECT {20, 20, 500, 400}, nullptr, 0));
        ASSERT_TRUE(m_pane.Create(CChildDlgDirectCall::kTemplateId, &m_parent));
        m_pane.ShowWindow(SW_SHOW);
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    void SetState(int iState)
    {
        // The pane must have registered itself during creation; otherwise the state message below
        // would have no target.
        ASSERT_EQ(m_host.hListener, m_pane.GetSafeHwnd());
        SendNotifyMessage(m_host.hListener, m_host.uiListenerMsg, static_cast<WPARAM>(iState), 0);
        PumpUntilIdle();
    }
    // Dereferences the result unchecked, so the id has to belong to a control of the pane.
    CWnd& Control(UINT uiId) { return *m_pane.GetDlgItem(uiId); }
    CSkinComboV2& CallerIds() { return static_cast<CSkinComboV2&>(Control(CChildDlgDirectCall::kCallerId)); }
    std::vector<std::string> CallerIdList()
    {
        std::vector<std::string> list;
        for (int i = 0; i < CallerIds().GetCount(); ++i) {
            std::string sText;
            CallerIds().GetLBText(i, sText);
            list.push_back(sText);
        }
        return list;
    }
    // Replaces the text as the user types it, key by key.
    void Type(UINT uiControl, const QString& sText)
    {
        QWidget* pWidget = WidgetOf(Control(uiControl));
        // The combo box hands its focus to an inner field, and the keys have to go there to count
        // as typing.
        if (uiControl == CChildDlgDirectCall::kCallerId)
            pWidget = pWidget->focusProxy() != nullptr ? pWidget->focusProxy() : pWidget;
        // Selecting all and deleting comes first, so an empty text simply clears the field. The
        // pane sees each step as a change, including the empty state in between.
        QTest::keyClick(pWidget, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pWidget, Qt::Key_Backspace);
        for (const QChar c : sText)
            QTest::sendKeyEvent(QTest::Click, pWidget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        PumpUntilIdle();
    }
    // Hands the pane a mouse move over Call without a real pointer. The call goes through CWnd
    // because the override is protected in the pane.
    void HoverCall()
    {
        MSG msg;
        msg.hwnd = Control(CChildDlgDirectCall::kCallId).GetSafeHwnd();
        msg.message = WM_MOUSEMOVE;
        static_cast<CWnd&>(m_pane).PreTranslateMessage(&msg);
    }
    // Builds a charge answer that carries a price in every case, so when no price appears, the
    // query id, message type or result code is the reason. The low word 0 marks it as a reply
    // rather than an ended query.
    void Answer(uint16_t uiQuery, uint32_t uiType, uint32_t uiResult, uint64_t uiRate)
    {
        auto pAnswer = std::make_unique<TKernelMessagePayload>();
        pAnswer->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pAnswer->pMessage->Header.uiMessageType = uiType;
        pAnswer->pMessage->HasResultV1 = true;
        pAnswer->pMessage->ResultV1.uiResultCode = uiResult;
        pAnswer->pMessage->HasClickToCallChargeInfoV1 = true;
        pAnswer->pMessage->ClickToCallChargeInfoV1.uiSecond = uiRate;
        SendNotifyMessage(m_pane.GetSafeHwnd(), CChildDlgDirectCall::kChargeAnswerMsg, MAKEWPARAM(0, uiQuery), 0,
            std::move(pAnswer));
    }
    // The tip the toolkit shows over the Call button; empty when none.
    std::string ShownCallTip()
    {
        // An earlier tip is hidden and waited out first, or its text could be taken for the new
        // one.
        QToolTip::hideText();
        PumpUntil([] { return !QToolTip::isVisible(); });
        QWidget* pCall = WidgetOf(Control(CChildDlgDirectCall::kCallId));
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), pCall->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(pCall, &help);
        const std::string sTip = QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
        QToolTip::hideText();
        return sTip;
    }

    CRecordingDirectCallHost m_host;
    CWnd m_parent;
    // Declared last, so it is built after the host and parent it refers to and destroyed before
    // them.
    CChildDlgDirectCall m_pane {m_host, &m_parent};
};

// Logged off, nothing takes input and Call stays off; the log-on fills the
// list with the verified numbers (the last one on top) and picks the first
// verified number, which is stored; the log-off empties it all again.
TEST_F(ChildDlgDirectCallTest, TheLogOnOpensAndFillsTheFormAndTheLogOffClosesIt)
{
    EXPECT_FALSE(CallerIds().IsEditable());
    EXPECT_FALSE(static_cast<CSkinEdit&>(Control(CChildDlgDirectCall::kDestinationId)).IsEditable());
    EXPECT_FALSE(Control(CChildDlgDirectCall::kCallId).IsWindowEnabled());

    // This stored number is not among the verified ones, which shows that the first verified
    // number replaces it at log-on.
    m_host.sStored = "31699999999";
    SetState(CChildDlgDirectCall::kLoggedOnState);
    EXPECT_TRUE(CallerIds().IsEditable());
    // 31622222222 is added first and 4930123456 after it, so the later one stands on top while the
    // caller picked is still the first verified.
    EXPECT_EQ(CallerIdList(), (std::vector<std::string> {"4930123456", "31622222222"}));
    EXPECT_EQ(m_pane.GetCallerNumber(), "31622222222");
    EXPECT_EQ(CallerIds().GetWindowText(), "31622222222");
    EXPECT_EQ(m_host.sStored, "31622222222");

    Type(CChildDlgDirectCall::kDestinationId, "+4412345");
    EXPECT_TRUE(Control(CChildDlgDirectCall::kCallId).IsWindowEnabled());
    // Any state other than kLoggedOnState counts as logged off here.
    SetState(2);
    EXPECT_TRUE(CallerIdList().empty());
    EXPECT_EQ(CallerIds().GetWindowText(), "");
    EXPECT_FALSE(CallerIds().IsEditable());
    EXPECT_FALSE(Control(CChildDlgDirectCall::kCallId).IsWindowEnabled());
}

// Which caller number a refresh picks: the first verified number unless a
// caller id for calls is configured; a configured one is taken only when
// nothing is stored and the list holds it.
TEST_F(ChildDlgDirectCallTest, TheCallerNumberARefreshPicks)
{
    struct TCase
    {
        const char* pszWhat;
        bool bVerified;
        const char* pszConfigured;
        const char* pszStored;
        const char* pszPicked;
    };
    // With a configured id and nothing stored, 4930123456 is found in the list and taken, while
    // 31633333333 is not found and leaves the caller empty. With 31699999999 stored, the
    // configured id is not looked up at all.
    const TCase cases[] = {
        {"first verified", true, "", "31699999999", "31622222222"},
        {"nothing verified keeps the stored", false, "", "31699999999", "31699999999"},
        {"configured and listed", true, "4930123456", "", "4930123456"},
        {"configured, not listed", true, "31633333333", "", ""},
        {"stored wins over configured", true, "4930123456", "31699999999", "31699999999"},
    };
    for (const TCase& c : cases) {
        // Without flags the list stays empty and there is no first verified number, so nothing
        // displaces the stored one.
        if (!c.bVerified)
            m_host.own.numberVerified = {};
        m_host.sConfigured = c.pszConfigured;
        m_host.sStored = c.pszStored;
        m_pane.RefreshCallerIds();
        EXPECT_EQ(m_pane.GetCallerNumber(), c.pszPicked) << c.pszWhat;
        // The pick is written back to the host, even when it is empty.
        EXPECT_EQ(m_host.sStored, c.pszPicked) << c.pszWhat;
        m_host.own.numberVerified = {false, true, true, false, false};
    }
}

// The access number comes only for an own number in international form
// whose country has one; the note escapes what the service sent.
TEST_F(ChildDlgDirectCallTest, TheAccessNumberOfTheCallersCountry)
{
    SetState(CChildDlgDirectCall::kLoggedOnState);
    struct TCase
    {
        const char* pszCaller;
        const char* pszAccess;
    };
    // 31622222222 is an own number but lacks the prefix, +31644444444 has the prefix but is not an
    // own number, and +4930123456 is an own number in a country without an access number.
    // +31611111111 counts although it is not verified, since the pane asks just whether the number
    // is the user's own.
    const TCase cases[] = {
        {"+31622222222", "0800 1234"},
        {"0031622222222", "0800 1234"},
        {"+", ""},
        {"0", ""},
        {"31622222222", ""},
        {"+31644444444", ""},
        {"+4930123456", ""},
        {"+31611111111", "0800 1234"},
    };
    for (const TCase& c : cases) {
        Type(CChildDlgDirectCall::kCallerId, c.pszCaller);
        EXPECT_EQ(m_pane.GetCallerNumber(), c.pszCaller);
        EXPECT_EQ(m_host.sStored, c.pszCaller);
        EXPECT_EQ(m_pane.GetAccessNumber(), c.pszAccess) << c.pszCaller;
        EXPECT_EQ(m_pane.GetAccessNote().empty(), *c.pszAccess == '\0') << c.pszCaller;
    }

    // An empty caller gives no access number and so no note, which means the note read below was
    // built from the new text.
    Type(CChildDlgDirectCall::kCallerId, "");
    m_host.sDutchAccess = "<a href=\"x\">0800</a> & 1";
    Type(CChildDlgDirectCall::kCallerId, "+31622222222");
    const std::string& sNote = m_pane.GetAccessNote();
    // Finding the text at position 0 makes this a test of how the note begins.
    EXPECT_EQ(sNote.rfind("NOTE: To use ", 0), 0u) << sNote;
    // The bold tags belong to the translated text and stay markup, while the tags, quotes and
    // ampersand in the access number arrive as entities.
    EXPECT_NE(sNote.find(" without a computer, dial our local access number: "
                         "<b>&lt;a href=&quot;x&quot;&gt;0800&lt;/a&gt; &amp; 1</b>."),
        std::string::npos)
        << sNote;
}

// The note below the form, the access number in bold and the service's
// markup as plain text.
TEST_F(ChildDlgDirectCallTest, TheAccessNoteAsShown)
{
    SetState(CChildDlgDirectCall::kLoggedOnState);
    // The italic tags have to show up as typed characters in the picture.
    m_host.sDutchAccess = "<i>0800</i> 1234";
    Type(CChildDlgDirectCall::kCallerId, "+31622222222");
    Type(CChildDlgDirectCall::kDestinationId, "+4412345");
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_pane)->grab().toImage(), "pane_directcall_access_note", {24, 100}));
}

// A choice from the list is the caller number and is stored.
TEST_F(ChildDlgDirectCallTest, AChosenCallerIdIsStored)
{
    SetState(CChildDlgDirectCall::kLoggedOnState);
    QWidget* pCombo = WidgetOf(CallerIds());
    QTest::keyClick(pCombo, Qt::Key_Down, Qt::AltModifier);
    PumpUntilIdle();
    // Index 0 is 4930123456, which differs from the 31622222222 picked at log-on, so the
    // expectations below can only hold if the choice was taken over.
    CallerIds().SetCurSel(0);
    // Setting the selection from code sends no notice to the parent, so the one a user's choice
    // would cause is sent by hand.
    m_pane.SendMessage(WM_COMMAND, MAKEWPARAM(CChildDlgDirectCall::kCallerId, CBN_SELCHANGE),
        static_cast<LPARAM>(CallerIds().GetSafeHwnd()));
    CallerIds().ShowDropDown(false);
    PumpUntilIdle();
    EXPECT_EQ(m_pane.GetCallerNumber(), "4930123456");
    EXPECT_EQ(CallerIds().GetWindowText(), "4930123456");
    EXPECT_EQ(m_host.sStored, "4930123456");
}

// Call follows the destination box at once; Call and "?" go to the host.
TEST_F(ChildDlgDirectCallTest, CallFollowsTheDestinationAndCallsPhoneToPhone)
{
    SetState(CChildDlgDirectCall::kLoggedOnState);
    CWnd& call = Control(CChildDlgDirectCall::kCallId);
    // One character is enough, because the pane checks just that the destination is not empty.
    Type(CChildDlgDirectCall::kDestinationId, "4");
    EXPECT_TRUE(call.IsWindowEnabled());
    Type(CChildDlgDirectCall::kDestinationId, "");
    EXPECT_FALSE(call.IsWindowEnabled());
    Type(CChildDlgDirectCall::kDestinationId, "+4412345");
    QTest::mouseClick(WidgetOf(call), Qt::LeftButton);
    QTest::mouseClick(WidgetOf(Control(CChildDlgDirectCall::kHelpId)), Qt::LeftButton);
    PumpUntilIdle();
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"call +4412345", "help"}));
}

// The phone book's pick becomes the destination that Call dials.
TEST_F(ChildDlgDirectCallTest, ThePhoneBookPickBecomesTheDestination)
{
    SetState(CChildDlgDirectCall::kLoggedOnState);
    CWnd& call = Control(CChildDlgDirectCall::kCallId);
    ASSERT_FALSE(call.IsWindowEnabled());
    QTest::mouseClick(WidgetOf(Control(CChildDlgDirectCall::kPhoneBookId)), Qt::LeftButton);
    PumpUntilIdle();
    ASSERT_EQ(m_host.log, (std::vector<std::string> {"phone book"}));
    ASSERT_EQ(m_host.hPhoneBookTarget, m_pane.GetSafeHwnd());
    auto pNumber = std::make_unique<TKernelTextPayload>();
    pNumber->sText = "+31205550100";
    // The pick goes to the window and message the pane gave to the host, so a wrong registration
    // would fail here as well.
    SendNotifyMessage(m_host.hPhoneBookTarget, m_host.uiPhoneBookMsg, 0, 0, std::move(pNumber));
    PumpUntilIdle();
    EXPECT_EQ(m_pane.GetDestinationNumber(), "+31205550100");
    EXPECT_EQ(Control(CChildDlgDirectCall::kDestinationId).GetWindowText(), "+31205550100");
    EXPECT_TRUE(call.IsWindowEnabled());
    QTest::mouseClick(WidgetOf(call), Qt::LeftButton);
    PumpUntilIdle();
    EXPECT_EQ(m_host.log.back(), "call +31205550100");
}

// One hover after a change asks for the price once; a late answer changes
// nothing, the current one becomes the Call button's tip; a time-out
// forgets the question; losing the log-on makes the next hover ask again.
TEST_F(ChildDlgDirectCallTest, TheCallButtonsTipIsThePriceAskedOncePerChange)
{
    SetState(CChildDlgDirectCall::kLoggedOnState);
    Type(CChildDlgDirectCall::kDestinationId, "+4412345");
    // The first hover clears the change mark, so the second one asks nothing and a single request
    // is logged.
    HoverCall();
    HoverCall();
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"charge 31622222222 to +4412345 #41 msg 25"}));
    EXPECT_EQ(m_pane.GetPendingChargeQuery(), 41);

    // Query 40 is not the pending one and is dropped. The answer to 41 matches but has result 7
    // instead of 1, which closes the query without a price.
    Answer(40, 134, 1, 20000);
    Answer(41, 134, 7, 30000);
    EXPECT_EQ(m_pane.GetChargeText(), "");
    EXPECT_EQ(ShownCallTip(), "");

    Type(CChildDlgDirectCall::kDestinationId, "+4412346");
    HoverCall();
    Answer(42, 134, 1, 50000);
    EXPECT_EQ(m_pane.GetChargeText(), "rate 50000");
    EXPECT_EQ(ShownCallTip(), "rate 50000");
    // The cancel is logged although the answer came, because the pane closes each matched query
    // through the same path.
    EXPECT_EQ(m_host.log.back(), "cancel #42");
    EXPECT_EQ(m_pane.GetPendingChargeQuery(), 0);

    // No tip while Call is off.
    Type(CChildDlgDirectCall::kDestinationId, "");
    EXPECT_EQ(ShownCallTip(), "");

    Type(CChildDlgDirectCall::kDestinationId, "+4412347");
    HoverCall();
    // The low word 1 ends query 43 with no payload; the pane forgets it at once, so no pumping is
    // needed before the checks.
    SendNotifyMessage(m_pane.GetSafeHwnd(), CChildDlgDirectCall::kChargeAnswerMsg, MAKEWPARAM(1, 43), 0);
    EXPECT_EQ(m_host.log.back(), "cancel #43");
    EXPECT_EQ(m_pane.GetPendingChargeQuery(), 0);

    SetState(2);
    SetState(CChildDlgDirectCall::kLoggedOnState);
    Type(CChildDlgDirectCall::kDestinationId, "+4412347");
    // Drops the earlier entries so that the single request expected below, with the next id 44, is
    // the one made after the new log-on.
    m_host.log.clear();
    HoverCall();
    HoverCall();
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"charge 31622222222 to +4412347 #44 msg 25"}));
}

// Enter in the caller-id box is swallowed; in the destination box it is
// the default button's, Call.
TEST_F(ChildDlgDirectCallTest, EnterCallsFromTheDestinationOnly)
{
    SetState(CChildDlgDirectCall::kLoggedOnState);
    Type(CChildDlgDirectCall::kDestinationId, "+4412345");
    // The log is not cleared between the cases, so the caller-id box comes first and has to leave
    // it empty.
    const std::pair<UINT, std::vector<std::string>> cases[] = {
        {CChildDlgDirectCall::kCallerId, {}}, {CChildDlgDirectCall::kDestinationId, {"call +4412345"}}};
    for (const auto& [uiControl, calls] : cases) {
        MSG msg;
        msg.hwnd = Control(uiControl).GetSafeHwnd();
        msg.message = WM_KEYDOWN;
        msg.wParam = VK_RETURN;
        // True in both cases but for different reasons: the pane swallows the key from the
        // caller-id box, while the base class takes the one from the destination.
        EXPECT_TRUE(static_cast<CWnd&>(m_pane).PreTranslateMessage(&msg)) << uiControl;
        PumpUntilIdle();
        EXPECT_EQ(m_host.log, calls) << uiControl;
    }
}

// Without the web configuration's wish the price is neither asked nor shown.
TEST_F(ChildDlgDirectCallTest, NoPriceWhileTheServiceAsksForNone)
{
    SetState(CChildDlgDirectCall::kLoggedOnState);
    Type(CChildDlgDirectCall::kDestinationId, "+4412345");
    HoverCall();
    Answer(41, 134, 1, 20000);
    // A price has to be there first; otherwise the empty tip at the end would prove nothing.
    ASSERT_EQ(m_pane.GetChargeText(), "rate 20000");
    m_host.bCharges = false;
    m_host.log.clear();
    Type(CChildDlgDirectCall::kDestinationId, "+4412346");
    // With charges switched off, the move clears the old price instead of asking for a new one, so
    // the tip is empty although Call is enabled.
    HoverCall();
    EXPECT_TRUE(m_host.log.empty());
    EXPECT_EQ(ShownCallTip(), "");
}

} // namespace
} // namespace Zeq::Ng
