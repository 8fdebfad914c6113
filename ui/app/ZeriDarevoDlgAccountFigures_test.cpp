// The main window's account figures: the credit line and the account's
// currency, the low-balance notice with its marker, the subscription
// notices on a test clock and the banner's address.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QToolTip>

#include "client/kernel/MoneyAmount.h"
#include "client/kernel/KernelNotifications.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/app/AccountRequests.h"
#include "client/stores/ContactMessage.h"
#include "desktop/translation/Translator.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/app/base/StartupCommandLine.h"
#include "ui/panes/ChildDlgSms.h"
#include "ui/panes/ChildDlgStart.h"
#include "ui/skin/SkinControlKinds.h"
#include "util/LabelSettings.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

using ::testing::HasSubstr;

// The banner's view: records the addresses it is told to load.
class CRecordingBanner : public CWnd, public ISkinBrowserView
{
public:
    // Shared by all instances, because the window makes the view through the factory and the tests
    // get no typed pointer to it. It outlives a single test, so the fixture has to clear it.
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    void Navigate(const std::string& sUrl) override { Log().push_back(sUrl); }
    void OnExitSizeMove() override { }

protected:
    // The factory returns a plain pointer that nobody deletes, so the view deletes itself once its
    // window is gone.
    void PostNcDestroy() override { delete this; }
};

CWnd* NewBanner(CWnd& dialog, UINT uiId)
{
    auto* pView = new CRecordingBanner;
    // Created without WS_VISIBLE, so the banner starts hidden like one whose page has not loaded.
    pView->Create("Static", "", WS_CHILD, RECT {}, &dialog, uiId);
    return pView;
}

// Removes the marker an earlier test or run left behind, which would otherwise hold the
// low-balance notice back. Without an application key there is nothing to remove.
void ForgetAccountKey()
{
    CRegistryKey app;
    if (app.OpenAppKey())
        app.DeleteSubKey("alice");
}

// A main window logged on as "alice", with a recording banner and a clock that moves only when a
// test changes i64Now. The helpers send the service's messages through the window's own
// notification path.
class AccountFiguresWindowTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        ForgetAccountKey();
        // Has to precede the base SetUp, which brings up the window and with it the skin's
        // controls. The former factory is kept so that TearDown can put it back.
        m_pfnBrowser = RegisterSkinControlClass(kSkinKindBrowser, &NewBanner);
        CRecordingBanner::Log().clear();
        KernelEventsTest::SetUp();
        links.kernelUi.sLoggedOnUser = "alice";
        // Reads the member at each call, so a test moves the time by changing i64Now alone.
        pWindow->UseClock([this] { return i64Now; });
        TContact own;
        own.userName = "alice";
        auto pAnswer = std::make_unique<CVoipSignalingMessageV2>();
        ContactToUserInfo(own, pAnswer.get(), nullptr);
        pAnswer->HasUserInfoV2 = true;
        // Gives the window its own contact, whose name is then used for the marker's key and in
        // the banner's address.
        Send(msgLOGGED_ON, 0, std::move(pAnswer));
        log.clear();
        // Drops the addresses loaded during the log-on, so a test sees only its own.
        CRecordingBanner::Log().clear();
    }
    void TearDown() override
    {
        // The window goes first, while the recording class is still registered. The currency and
        // the registry key outlive the window and are reset by hand.
        KernelEventsTest::TearDown();
        RegisterSkinControlClass(kSkinKindBrowser, m_pfnBrowser);
        SetAccountCurrencyCode("");
        ForgetAccountKey();
    }
    // Takes the amount with the service's sign: negative is credit, 100000 to the unit. The
    // condition byte is always 'G', which comes back in the banner's address.
    void SendBalance(int64_t i64Amount, const char* pszCurrency = "EUR", bool bFreeDays = false)
    {
        auto pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pMessage->HasBalanceV4 = true;
        pMessage->BalanceV4.uiByte = 'G';
        pMessage->BalanceV4.iAmount = i64Amount;
        pMessage->BalanceV4.sCurrency = pszCurrency;
        pMessage->HasFreeDaysExpirationInfoV1 = bFreeDays;
        Send(msgBALANCE, 0, std::move(pMessage));
    }
    // The lifetime is in seconds of the test clock, counted from when the window applies the
    // message. With bKeep false the entry of that key is removed instead.
    void SendMutation(uint64_t uiKey, bool bKeep, uint32_t uiLifetime)
    {
        auto pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pMessage->HasSubscriptionMutationV1 = true;
        pMessage->SubscriptionMutationV1.uiValue = uiKey;
        pMessage->SubscriptionMutationV1.aValues[2] = uiLifetime;
        pMessage->SubscriptionMutationV1.bFlag = bKeep;
        Send(msgSubscriptionMutation, 0, std::move(pMessage));
    }
    // The start pane's notice, then none again.
    std::string TakeNotice()
    {
        // Emptied after reading, so a second call returns text only if the window has raised the
        // notice anew.
        const std::string sNotice = pWindow->GetStartPane().GetNoticeText();
        pWindow->GetStartPane().ShowAccountNotice("", 0);
        return sNotice;
    }
    static uint32_t Marker()
    {
        CRegistryKey key;
        // 9 stands for no marker at all, a value the window never writes, so a missing one can be
        // told from a stored 0. The key is opened without creating it.
        return key.OpenAppSubKey("alice\\AutoLogon") ? key.GetDwordDefault("LowBalance", 9) : 9;
    }

    int64_t i64Now = 1000;

private:
    TSkinControlNew m_pfnBrowser = nullptr;
};

TEST_F(AccountFiguresWindowTest, ABalanceSetsTheCreditLineCurrencyAndTrialMode)
{
    // 250000 at 100000 to the unit is 2.50, and the sign is dropped in the text but kept in
    // GetBalanceAmount.
    SendBalance(-250000);
    EXPECT_THAT(pWindow->GetSkinControl("credits")->GetWindowText(), HasSubstr("Credits: "));
    EXPECT_THAT(pWindow->GetSkinControl("credits")->GetWindowText(), HasSubstr("2.50"));
    EXPECT_EQ(GetAccountCurrencyCode(), "EUR");
    // FormatMoneyAmount counts in a finer scale than the balance, 1000000 to the unit, so 20000 is
    // 0.02 here. Its sign comes from the currency the balance just set.
    EXPECT_EQ(FormatMoneyAmount(20000), GetCurrencySign("EUR") + "0.02");
    EXPECT_EQ(pWindow->GetBalanceAmount(), -250000);
    EXPECT_FALSE(pWindow->GetSmsPane().IsTrialSmsMode());

    // Zero is already no credit, so the trial mode comes on at the boundary and not only for a
    // positive amount.
    SendBalance(0, "USD");
    EXPECT_EQ(GetAccountCurrencyCode(), "USD");
    EXPECT_TRUE(pWindow->GetSmsPane().IsTrialSmsMode());
    EXPECT_TRUE(pWindow->GetStartPaneFigures().bBalance);

    // An update without a balance forgets it; a log-off too.
    Send(msgBALANCE, 0, std::make_unique<CVoipSignalingMessageV2>());
    EXPECT_FALSE(pWindow->GetStartPaneFigures().bBalance);
    // -1 is the value for no known balance, set because the message came without one.
    EXPECT_EQ(pWindow->GetBalanceAmount(), -1);
}

TEST_F(AccountFiguresWindowTest, LowBalanceNoticeShowsOnceUntilATopUp)
{
    const std::string sLow
        = "You have almost run out of credits, click on the following link to activate your accountpage.";
    // 25 cents: a credit of 0.24 is low; the pane marks the notice shown.
    SendBalance(-24000);
    EXPECT_EQ(TakeNotice(), sLow);
    EXPECT_EQ(Marker(), 1u);
    // The same low amount again, but the marker is now 1 and keeps the notice away.
    SendBalance(-24000);
    EXPECT_EQ(TakeNotice(), "");
    // Free days or a voucher hold it back whatever the credit.
    ForgetAccountKey();
    // The marker was just removed, so only the free days can be what keeps the notice from
    // showing.
    SendBalance(-24000, "EUR", true);
    EXPECT_EQ(TakeNotice(), "");
    // Topped up to 1.00: the marker is cleared and the notice may return.
    SendBalance(-100000);
    EXPECT_EQ(Marker(), 0u);
    SendBalance(-24000);
    EXPECT_EQ(TakeNotice(), sLow);
    // No credit at all is no low balance.
    ForgetAccountKey();
    // A positive amount calls for no action, so the key is not even created and the marker reads
    // as 9.
    SendBalance(50000);
    EXPECT_EQ(TakeNotice(), "");
    EXPECT_EQ(Marker(), 9u);
}

TEST_F(AccountFiguresWindowTest, SubscriptionNoticesArePurgedOnTheirTimer)
{
    SendMutation(7, true, 30);
    SendMutation(8, true, 5);
    EXPECT_EQ(pWindow->GetSubscriptionNotices().GetEntries().size(), 2u);
    // Each mutation stops the timer and starts it afresh, so two messages log two starts.
    EXPECT_EQ(std::count(log.begin(), log.end(), "timer 54 10000"), 2);
    // At 1010 entry 8, applied at 1000 for 5 seconds, is over, while entry 7 runs until 1030 and
    // stays.
    i64Now += 10;
    log.clear();
    pWindow->OnTimer(CZeriDarevoDlg::kSubscriptionTimer);
    // The timer is killed first and started again only because entry 7 is left.
    EXPECT_EQ(log, (std::vector<std::string> {"kill 54", "timer 54 10000"}));
    EXPECT_EQ(pWindow->GetSubscriptionNotices().GetEntries().count(8), 0u);
    // A message without the element changes nothing; the last entry going
    // stops the timer.
    Send(msgSubscriptionMutation, 0, std::make_unique<CVoipSignalingMessageV2>());
    SendMutation(7, false, 30);
    EXPECT_TRUE(pWindow->GetSubscriptionNotices().GetEntries().empty());
    log.clear();
    // The new entry makes sure the log-off finds something to clear.
    SendMutation(9, true, 30);
    Send(msgLOGGED_OFF);
    EXPECT_TRUE(pWindow->GetSubscriptionNotices().GetEntries().empty());
    // One stop comes from the mutation, which halts the timer before applying, and one from the
    // log-off.
    EXPECT_EQ(std::count(log.begin(), log.end(), "kill 54"), 2);
}

// While the banner shows nothing, the band the skin keeps for it at the
// bottom (62 pixels) is folded away: the controls anchored to the bottom
// stand that much lower and the panes grow into it; a banner that loaded
// gets its band back.
TEST_F(AccountFiguresWindowTest, TheBannersBandFoldsAwayWhileItShowsNothing)
{
    CWnd* pBanner = pWindow->GetSkinControl("banner");
    ASSERT_NE(pBanner, nullptr);
    // Converts to client coordinates, so the places compare without regard to where the window
    // stands on the screen.
    const auto placeOf = [&](const char* pszId) {
        RECT rect {};
        pWindow->GetSkinControl(pszId)->GetWindowRect(&rect);
        pWindow->ScreenToClient(&rect);
        return rect;
    };
    // The recording view loads nothing and so reports nothing. This sends the notification a
    // browser would: the pane's id in the low word, the code in the high word and the control's
    // handle in LPARAM.
    const auto notifyShown = [&] {
        pWindow->SendMessage(
            WM_COMMAND, MAKEWPARAM(kSkinBrowserPaneId, kSkinBrowserShownChanged), LPARAM(pBanner->GetSafeHwnd()));
    };
    ASSERT_FALSE(pBanner->IsWindowVisible());
    // Taken while the band is folded, as the reference for everything below.
    const RECT folded = placeOf("link.addcredits");
    const RECT foldedPane = placeOf("contacts");
    const RECT foldedCall = placeOf("offhook");

    pBanner->ShowWindow(SW_SHOW);
    notifyShown();
    const RECT unfolded = placeOf("link.addcredits");
    // Unfolding lifts the controls anchored to the bottom, so the folded top is the larger one and
    // the difference is the band's height.
    EXPECT_EQ(folded.top - unfolded.top, 62);
    EXPECT_EQ(foldedPane.bottom - placeOf("contacts").bottom, 62);
    EXPECT_EQ(foldedCall.top - placeOf("offhook").top, 62);
    EXPECT_EQ(placeOf("banner").top, unfolded.top + 24) << "the banner below the links";

    // A new load hides it until it is done: folded again.
    pWindow->RefreshBanner({});
    EXPECT_EQ(placeOf("link.addcredits").top, folded.top);
    pBanner->ShowWindow(SW_SHOW);
    notifyShown();
    // Hiding folds the band on its own too, so no notification is sent here.
    pWindow->HideBanner();
    EXPECT_EQ(placeOf("link.addcredits").top, folded.top);
    EXPECT_EQ(placeOf("offhook").top, foldedCall.top);
}

TEST_F(AccountFiguresWindowTest, TheBannerFollowsLogOnBalanceAndLogOff)
{
    SendBalance(-250000);
    Send(msgLOGGED_OFF);
    const std::string sPage = GetClientUrl() + "/banner/banner.aspx?";
    // Exactly two loads are expected: the balance's with all its values, then the log-off's, whose
    // empty values leave the page without parameters.
    EXPECT_EQ(CRecordingBanner::Log(),
        (std::vector<std::string> {
            sPage + "username=alice&language=" + std::to_string(GetTranslator().GetLanguageId())
                + "&curcy=EUR&balance=-250000&condition=G",
            sPage}));
    // Stays hidden after both loads, since only a browser reporting a loaded page brings it back.
    EXPECT_FALSE(pWindow->GetSkinControl("banner")->IsWindowVisible());
}

// Charge requests written into the log; each gets the next query id.
class CRecordingAccountRequests : public IAccountRequests
{
public:
    // Writes into the fixture's own log, so requests and timers appear in one list and their order
    // can be checked.
    explicit CRecordingAccountRequests(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    bool RequestCharge(HWND, UINT uiMsg, uint16_t& uiQueryId, const TDirectCallRequest& request) override
    {
        uiQueryId = ++m_uiLastId;
        // The message number is logged relative to WM_APP, which keeps the expected lines short:
        // 25 is the charge answer and 29 the account page's.
        m_log.push_back("charge " + std::to_string(uiMsg - WM_APP) + " " + std::to_string(request.iSessionType) + " "
            + request.sSource + " " + request.sDestination + " " + std::to_string(request.iValue) + " id "
            + std::to_string(uiQueryId));
        return true;
    }
    bool SendRequest(HWND, UINT uiMsg, uint16_t& uiQueryId, CVoipSignalingMessageV2& message,
        int32_t iTimeoutMs) override
    {
        // The id is given out and the line logged even when bSends makes the call fail, so a
        // refused send is still visible in the log.
        uiQueryId = ++m_uiLastId;
        m_log.push_back("request " + std::to_string(uiMsg - WM_APP) + " type "
            + std::to_string(message.Header.uiMessageType) + " " + message.GuidV1.sGuid + " "
            + std::to_string(iTimeoutMs) + " id " + std::to_string(uiQueryId));
        return bSends;
    }
    void CancelRequest(uint16_t uiQueryId) override { m_log.push_back("cancel " + std::to_string(uiQueryId)); }
    bool CreateGuid(std::string& sGuid) override
    {
        sGuid = "guid-" + std::to_string(++m_iGuids);
        return true;
    }
    void OpenUrl(const std::string& sUrl) override { m_log.push_back("open " + sUrl); }

    bool bSends = true;

private:
    std::vector<std::string>& m_log;
    // The first request gets 7. Starting above zero keeps real ids apart from 0, which means no
    // question is open.
    uint16_t m_uiLastId = 6;
    int m_iGuids = 0;
};

class ChargeTipTest : public AccountFiguresWindowTest
{
protected:
    // Not owned: the window takes the object over in SetUp, and this pointer only lets a test
    // change bSends.
    CRecordingAccountRequests* requests = nullptr;

    void SetUp() override
    {
        AccountFiguresWindowTest::SetUp();
        auto pRequests = std::make_unique<CRecordingAccountRequests>(log);
        requests = pRequests.get();
        pWindow->UseAccountRequests(std::move(pRequests));
        // These tests send no balance, which would otherwise set the currency the charge text is
        // written in.
        SetAccountCurrencyCode("EUR");
    }
    void Dial(const std::string& sNumber)
    {
        pWindow->SetDialNumber(sNumber);
        // As the call buttons are while logged on with a number.
        pWindow->GetDlgItem(CZeriDarevoDlg::kOffhookButton)->EnableWindow(true);
        // Drops whatever setting the number and enabling the button logged, so the log starts with
        // what the tip asks for.
        log.clear();
        pWindow->UpdateChargeTip();
    }
    void AnswerAccountPage(uint16_t uiId, uint16_t uiStatus, uint32_t uiType, uint16_t uiResult)
    {
        auto pPayload = std::make_unique<TKernelMessagePayload>();
        pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pPayload->pMessage->Header.uiMessageType = uiType;
        pPayload->pMessage->HasResultV1 = true;
        pPayload->pMessage->ResultV1.uiResultCode = uiResult;
        // The query id travels in the high word and the status in the low one: id 7 with status 0
        // is 0x00070000. Status 1 is a time-out.
        SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kAccountPageMsg, WPARAM(uiId) << 16 | uiStatus, 0,
            std::move(pPayload));
    }
    // Fee and rate are in millionths of the currency unit: a rate of 20000 is 0.02 a minute and a
    // fee of 45000 is 0.045 for the connection. An iNotice of 0 leaves the extended element out.
    void AnswerCharge(uint16_t uiId, uint16_t uiStatus, uint64_t uiFee, uint64_t uiRate, int iNotice = 0)
    {
        auto pPayload = std::make_unique<TKernelMessagePayload>();
        pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        CVoipSignalingMessageV2& answer = *pPayload->pMessage;
        answer.Header.uiMessageType = 134;
        answer.HasResultV1 = true;
        answer.ResultV1.uiResultCode = 1;
        answer.HasChargeInfoV2 = true;
        answer.ChargeInfoV2.uiFirst = uiFee;
        answer.ChargeInfoV2.uiSecond = uiRate;
        answer.HasExtendedChargeInfoV1 = iNotice != 0;
        answer.ExtendedChargeInfoV1.uiValue = iNotice;
        SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kChargeAnswerMsg, WPARAM(uiId) << 16 | uiStatus, 0,
            std::move(pPayload));
    }
};

TEST_F(ChargeTipTest, TheDialFieldsNumberIsAskedOnceAndOnlyItsOwnAnswerCounts)
{
    Dial("+31201234567");
    EXPECT_EQ(log, (std::vector<std::string> {"charge 25 1 alice +31201234567 5000 id 7"}));
    // The same number is not asked again; an older question's answer is
    // dropped.
    log.clear();
    pWindow->UpdateChargeTip();
    // Id 6 is not the open question 7, so its rate must neither reach the text nor cancel
    // anything.
    AnswerCharge(6, 0, 0, 20000);
    EXPECT_EQ(log, std::vector<std::string> {});
    EXPECT_EQ(pWindow->GetChargeText(), "");

    AnswerCharge(7, 0, 0, 20000);
    // The matching answer also ends the question, which shows as the cancel. A fee of 0 is left
    // out of the text.
    EXPECT_EQ(log, (std::vector<std::string> {"cancel 7"}));
    EXPECT_EQ(pWindow->GetChargeText(), GetCurrencySign("EUR") + "0.02 / Minute");

    // Free with the free days over.
    Dial("+31201234568");
    // With fee and rate both 0 the call is free, and notice 1 adds the remark about the expired
    // free days.
    AnswerCharge(8, 0, 0, 0, 1);
    EXPECT_EQ(pWindow->GetChargeText(), "This call is FREE! (Your freedays have expired; normal rates will be applied.)");

    // Not a number: nothing asked, the text stays (the tip itself empties
    // it for a changed number).
    pWindow->SetDialNumber("call me");
    log.clear();
    // Asked directly and not through UpdateChargeTip, which would empty the text itself and hide
    // whether the request keeps it.
    pWindow->RequestChargeInfo();
    EXPECT_EQ(log, std::vector<std::string> {});
    EXPECT_NE(pWindow->GetChargeText(), "");

    // A time-out forgets the question.
    Dial("+31201234569");
    AnswerCharge(9, 1, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string> {"charge 25 1 alice +31201234569 5000 id 9", "cancel 9"}));
    // 0 means that no question is open, so a late answer with id 9 would find nothing to match.
    EXPECT_EQ(pWindow->GetChargeQueryId(), 0);
}

// The Call button's tip shown while the charge is asked shows the answer
// once it comes, whole at the default font and on the screen.
TEST_F(ChargeTipTest, TheShownTipTakesTheChargeThatCameLaterWhole)
{
    pWindow->ShowWindow(SW_SHOW);
    Dial("+31201234567");
    // The class of Qt's tip label is private, so the label is found by its class name among the
    // visible top-level widgets.
    const auto shownTip = [] () -> QLabel* {
        for (QWidget* pWidget : QApplication::topLevelWidgets())
            if (pWidget->inherits("QTipLabel") && pWidget->isVisible())
                return qobject_cast<QLabel*>(pWidget);
        return nullptr;
    };
    QToolTip::hideText();
    // Qt may take a tip down only after a delay, so the test waits until it is gone; otherwise the
    // old label could pass for the new one.
    ASSERT_TRUE(PumpUntil([&] { return shownTip() == nullptr; })) << "an earlier tip stays";
    QWidget* pCall = WidgetOf(*pWindow->GetDlgItem(CZeriDarevoDlg::kOffhookButton));
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), pCall->mapToGlobal(QPoint(5, 5)));
    // Sent straight to the button instead of hovering over it, which avoids Qt's wake-up delay;
    // the tip exists as soon as the call returns.
    QApplication::sendEvent(pCall, &help);
    QLabel* pTip = shownTip();
    ASSERT_NE(pTip, nullptr);
    // The charge is still being asked, so the tip shows the button's ordinary text.
    EXPECT_EQ(pTip->text(), "Connect");

    AnswerCharge(7, 0, 45000, 20000, 1);
    const std::string sCharge = GetCurrencySign("EUR")
        + "0.02 / Minute (connection fee: " + GetCurrencySign("EUR")
        + "0.045) (Your freedays have expired; normal rates will be applied.)";
    ASSERT_EQ(pWindow->GetChargeText(), sCharge);
    // Searched for again, because Qt may replace the label when the text changes.
    pTip = shownTip();
    ASSERT_NE(pTip, nullptr);
    EXPECT_EQ(pTip->text().toStdString(), sCharge);
    // The one-line width of the text has to fit the contents, so the longer charge is neither cut
    // off nor left in a label sized for "Connect".
    EXPECT_GE(pTip->contentsRect().width(), pTip->fontMetrics().horizontalAdvance(pTip->text()));
    EXPECT_GE(pTip->height(), pTip->sizeHint().height());
    EXPECT_TRUE(pTip->screen()->availableGeometry().contains(pTip->geometry()))
        << pTip->geometry().x() << "," << pTip->geometry().y() << " " << pTip->width() << "x" << pTip->height();
}

// A number another program hands over to be priced goes into the dial
// field and its charge is asked for; nothing is called.
TEST_F(ChargeTipTest, AHandOverOfTheSecondKindOnlyAsksForTheCharge)
{
    const struct
    {
        const char* pszStored;
        const char* pszDialField;
        bool bAsked;
        // What the stored value holds afterwards: empty when the number was taken, unchanged when
        // nothing followed the prefix.
        const char* pszLeft;
    } cases[] = {
        {"voipto://+31201234567", "+31201234567", true, ""},
        {"voipto:\\\\+31201234567", "+31201234567", true, ""},
        {"voipto:+31201234567", "+31201234567", true, ""},
        {"callto://+31201234567", "callto://+31201234567", false, ""}, // no number: not asked
        {"voipto:", "", false, "voipto:"},
    };
    // Only cases that ask use up an id, so the three voipto numbers get 7, 8 and 9. The same
    // number is asked each time: a hand-over does not skip a repeated one.
    uint16_t uiNextId = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszStored);
        WriteHandOverValue("TempNumberV2", c.pszStored);
        log.clear();
        // The message carries no data; the window fetches the number from the stored value, which
        // therefore has to be written first.
        pWindow->SendMessage(CZeriDarevoDlg::GetProtocolMessageV2(), 0, 0);
        EXPECT_EQ(pWindow->GetDialNumber(), c.pszDialField);
        std::vector<std::string> expected;
        if (c.bAsked)
            expected.push_back("charge 25 1 alice +31201234567 5000 id " + std::to_string(uiNextId++));
        EXPECT_EQ(log, expected);
        EXPECT_EQ(ReadHandOverValue("TempNumberV2"), c.pszLeft);
    }
    // The last case leaves "voipto:" behind, which a later test would otherwise find.
    WriteHandOverValue("TempNumberV2", "");
}

TEST_F(ChargeTipTest, AccountPageOpensOnceTheServiceTookTheGuid)
{
    const std::string sPage = GetAutoLogonUrl() + "?username=alice&guid=";
    struct TCase
    {
        const char* pszName;
        // Has to follow the order of the cases, because the recorder numbers requests across the
        // whole loop: 7 for the first up to 10 for the last.
        uint16_t uiAnsweredId;
        uint16_t uiStatus;
        uint32_t uiType;
        uint16_t uiResult;
        // An accepted guid opens the page, and so does a time-out with its own guid, while a
        // refusal only cancels the question. An answer of another type logs nothing.
        std::vector<std::string> afterAnswer;
    };
    const TCase cases[] = {
        {"accepted", 7, 0, 132, 1, {"cancel 7", "kill 48", "open " + sPage + "guid-1&actionid=4"}},
        {"refused", 8, 0, 132, 2, {"cancel 8"}},
        {"timed out", 9, 1, 0, 0, {"cancel 9", "kill 48", "open " + sPage + "guid-3&actionid=4"}},
        {"another kind of answer", 10, 0, 133, 1, {}},
    };
    for (const TCase& c : cases) {
        log.clear();
        pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kAccountPageCommand, 0);
        // While it runs a second command asks nothing.
        pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kAccountPageCommand, 0);
        // Guids count from 1 and ids from 7, so id 9 belongs to guid-3.
        const std::string sGuid = "guid-" + std::to_string(c.uiAnsweredId - 6);
        // One request although the command came twice. The window's timer of 7000 outlasts the
        // 5000 given to the request, so the request's own time-out comes first.
        EXPECT_EQ(log, (std::vector<std::string> {"request 29 type 33 " + sGuid + " 5000 id "
                               + std::to_string(c.uiAnsweredId),
                           "timer 48 7000"}))
            << c.pszName;
        log.clear();
        // An answer to another question changes nothing.
        AnswerAccountPage(c.uiAnsweredId + 100, 0, 132, 1);
        AnswerAccountPage(c.uiAnsweredId, c.uiStatus, c.uiType, c.uiResult);
        EXPECT_EQ(log, c.afterAnswer) << c.pszName;
    }
    // A request that could not leave waits for nothing.
    requests->bSends = false;
    log.clear();
    pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kAccountPageCommand, 0);
    // Just the attempt itself is logged; a timer line would mean the window waits for an answer
    // that cannot come.
    EXPECT_EQ(log.size(), 1u);
}

} // namespace
} // namespace Zeq::Ng
