/*
 * Exercises the SMS pane through its real widgets, with the host, the caller-id services and the
 * message boxes replaced by fakes. The host writes hand-overs, pane changes and offers into one
 * log, so a test compares both their content and their order. The connection state is sent to the
 * window and message the pane registered, and time comes from a variable that tests move by hand.
 * The caller-id query stays open until a test answers or cancels it. The last test puts the real
 * message boxes back to capture one as an image.
 */
#include "ui/panes/ChildDlgSms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/widgets/HistoryCombo.h"
#include "platform/TextCodec.h"
#include "platform/ui/DesktopDialogs.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/panes/SmsRecipients.h"
#include "ui/panes/SmsTestMoment.h"
#include "ui/skin/SkinEditW.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Remembers that it was cancelled, which is how a test sees that Escape reached the running query.
class CFakeTask final : public ICancelable
{
public:
    void Cancel() override { bCancelled = true; }
    bool bCancelled = false;
};

// The account "alice", her own record and a verified-numbers query that
// waits until the test answers it.
class CFakeCallerIdServices final : public ISmsCallerIdServices
{
public:
    std::string GetUserName() override { return "alice"; }
    TContact GetOwnContact() override { return own; }
    bool StartGetVerifiedNumbers(
        const std::string&, Task::Verification::IGetVerifiedNumbers* pResultIn, ICancelable*& pTask) override
    {
        // Kept without being called, so the flow stays waiting until a test answers through this
        // pointer.
        pResult = pResultIn;
        pTask = &task;
        return true;
    }
    bool StartAddPhoneNumber(IAddPhoneNumber*, CAddPhoneNumberRequest*&, const std::string&, const std::string&) override
    {
        // Adding a number cannot be started here, and the wizard below fails as well, so no test
        // gets a number verified on the way.
        return false;
    }
    void CancelAddPhoneNumber(CAddPhoneNumberRequest*) override { }
    bool RunVerifyNumberWizard(const std::string&, const std::string&) override { return false; }

    TContact own;
    Task::Verification::IGetVerifiedNumbers* pResult = nullptr;
    CFakeTask task;
};

// Stands in for the main window. Its public fields are the answers a test can set and the values
// the pane passed in.
class CRecordingSmsHost : public ISmsPaneHost
{
public:
    bool SendSms(const std::vector<TSmsRecipient>& recipients, const std::string& sCallerId,
        const std::u16string& sText, const TDateTime* pWhen) override
    {
        // A line reads like "sms [Ann|0612345678] from 'alice' Hi", with " at " and the moment
        // added for a scheduled message; no such ending means send at once.
        std::string sLine = "sms";
        for (const TSmsRecipient& recipient : recipients)
            sLine += " [" + recipient.sName + "|" + recipient.sNumber + "]";
        sLine += " from '" + sCallerId + "' " + Utf16ToUtf8(sText);
        if (pWhen != nullptr) {
            char szWhen[40];
            std::snprintf(szWhen, sizeof szWhen, " at %04u-%02u-%02u %02u:%02u:%02u", pWhen->tDate.uiYear,
                pWhen->tDate.uiMonth, pWhen->tDate.uiDay, pWhen->tTime.uiHour, pWhen->tTime.uiMinute,
                pWhen->tTime.uiSecond);
            sLine += szWhen;
        }
        log.push_back(sLine);
        // The attempt is logged before the answer is given, so a refused hand-over shows up in the
        // log too.
        return bAccept;
    }
    void ShowPane(int iPaneButton) override { log.push_back("pane " + std::to_string(iPaneButton)); }
    bool AllowsFreeTrialSms() override { return bFreeTrial; }
    void RegisterStateListener(HWND hWnd, UINT uiMsg) override
    {
        // SetState posts through these two, so a pane that did not register gets no state.
        hListener = hWnd;
        uiListenerMsg = uiMsg;
    }
    ISmsCallerIdServices& GetCallerIdServices() override { return services; }
    std::string GetSmsCallerId() override { return sSavedCallerId; }
    void SetSmsCallerId(const std::string& sCallerId) override { sSavedCallerId = sCallerId; }
    void ShowContactsChooser(HWND hWnd, UINT uiMsg) override
    {
        log.push_back("chooser");
        hChooserTarget = hWnd;
        uiChooserMsg = uiMsg;
    }
    // Keys apart from the log: every typed one passes here.
    bool TranslateShortcutKey(MSG* pMsg) override
    {
        // Each offered key is noted, but just uiShortcutKey counts as taken; the others go on to
        // the focused box.
        keys.push_back(pMsg->wParam);
        return pMsg->wParam == uiShortcutKey;
    }
    void OfferToAddRecipient(const std::string& sNumber) override { log.push_back("offer " + sNumber); }

    CFakeCallerIdServices services;
    std::string sSavedCallerId;

    std::vector<std::string> log;
    bool bAccept = true;
    // Off, so no note is added although the pane's own trial mode starts switched on.
    bool bFreeTrial = false;
    HWND hListener = kNoWindow;
    UINT uiListenerMsg = 0;
    HWND hChooserTarget = kNoWindow;
    UINT uiChooserMsg = 0;
    // Four after F1, that is F5.
    WPARAM uiShortcutKey = VK_F1 + 4;
    std::vector<WPARAM> keys;
};

class CRecordingMessageBoxes : public IMessageBoxes
{
public:
    int MessageBox(CWnd*, std::string_view sText, std::string_view, UINT uiType) override
    {
        // 0x40 is the information icon; the mark lets a test tell such a box from a plain one.
        shown.push_back(std::string(sText) + ((uiType & 0x40) != 0 ? " (i)" : ""));
        return 1;
    }
    std::vector<std::string> shown;
};

// 2026-03-10 12:00:30 local time.
std::time_t Noon()
{
    // Half a minute past the full minute, so a schedule for 12:00 begins before now and yet names
    // the current minute.
    return SmsTestMoment() + 30;
}

TLocalTime At(uint16_t uiYear, uint16_t uiMonth, uint16_t uiDay, uint16_t uiHour, uint16_t uiMinute)
{
    // Fields not given, such as the seconds, are zero.
    TLocalTime time {};
    time.uiYear = uiYear;
    time.uiMonth = uiMonth;
    time.uiDay = uiDay;
    time.uiHour = uiHour;
    time.uiMinute = uiMinute;
    return time;
}

class ChildDlgSmsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallStringTable(GetEnglishStringTable());
        Resources::InstallClientResources();
        // Set before the pane exists, so a box opened by it is recorded and does not block the
        // test.
        SetMessageBoxes(&m_boxes);
        ASSERT_TRUE(m_parent.CreateEx(0, "Static", "", WS_VISIBLE, RECT {20, 20, 500, 400}, nullptr, 0));
        // Before Create this just stores the clock; OnInitDialog then takes range and pickers from
        // it. The lambda reads m_now at each call, so assigning to it moves the time.
        m_pane.SetClock([this] { return m_now; });
        ASSERT_TRUE(m_pane.Create(CChildDlgSms::kTemplateId, &m_parent));
        m_pane.ShowWindow(SW_SHOW);
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        m_parent.DestroyWindow();
        // Put back after the windows are gone, since the recorder is a member of this fixture.
        SetMessageBoxes(nullptr);
        PumpUntilIdle();
    }
    void SetState(int iState)
    {
        // ASSERT_EQ leaves this helper, not the test that called it.
        ASSERT_EQ(m_host.hListener, m_pane.GetSafeHwnd());
        SendNotifyMessage(m_host.hListener, m_host.uiListenerMsg, static_cast<WPARAM>(iState), 0);
    }
    // Key by key, as typed; characters beyond ASCII too.
    void Type(UINT uiControl, const QString& sText)
    {
        QWidget* pWidget = WidgetOf(*m_pane.GetDlgItem(uiControl));
        // One event per character, so the pane updates after each as it would for a user. The text
        // travels with an unknown key code, which lets characters without a key of their own
        // through.
        for (const QChar c : sText)
            QTest::sendKeyEvent(QTest::Click, pWidget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        PumpUntilIdle();
    }
    void Click(UINT uiControl)
    {
        QTest::mouseClick(WidgetOf(*m_pane.GetDlgItem(uiControl)), Qt::LeftButton);
        PumpUntilIdle();
    }
    // The cast is unchecked: pass the id of the date or the time control.
    CDateTimeCtrl& Picker(UINT uiControl) { return static_cast<CDateTimeCtrl&>(*m_pane.GetDlgItem(uiControl)); }
    TLocalTime Shown(UINT uiControl)
    {
        TLocalTime time {};
        EXPECT_EQ(Picker(uiControl).GetTime(&time), GDT_VALID);
        return time;
    }

    std::time_t m_now = Noon();
    // Declared before the pane, whose constructor already asks it for the caller-id services;
    // members are destroyed in reverse, so the host also outlives the pane.
    CRecordingSmsHost m_host;
    CRecordingMessageBoxes m_boxes;
    CWnd m_parent;
    CChildDlgSms m_pane {m_host, &m_parent};
};

TEST_F(ChildDlgSmsTest, TheCounterAndTheLimitFollowTheTypedText)
{
    EXPECT_EQ(m_pane.GetCounterText(), "0/160\r\n");
    // One message holds 160 GSM characters, but each part of a longer one holds 153. So 161 need
    // two parts, 2 x 153 = 306, and the box allows four, 612.
    Type(CChildDlgSms::kTextId, QString(161, 'a'));
    EXPECT_EQ(m_pane.GetCounterText(), "161/306\r\n2 messages");
    EXPECT_EQ(m_pane.GetTextBox().GetLimitText(), 612);
    // One character GSM lacks: the text counts in UCS-2 characters.
    Type(CChildDlgSms::kTextId, QString::fromUtf8("Ж"));
    // In UCS-2 a part of several holds 67 characters: 162 need three, 3 x 67 = 201, and four parts
    // give the limit of 268.
    EXPECT_EQ(m_pane.GetCounterText(), "162/201\r\n3 messages");
    EXPECT_EQ(m_pane.GetTextBox().GetLimitText(), 268);

    // Past the limit the box keeps what fits.
    m_pane.SetText(u"Ж" + std::u16string(300, u'x'));
    // 301 characters were set. The first one is the one GSM lacks, so it survives the cut and the
    // lower limit holds.
    EXPECT_EQ(m_pane.GetText().size(), 268u);
    EXPECT_EQ(m_pane.GetCounterText(), "268/268\r\n4 messages");
    // Without that character the limit is back at 612, and 700 are cut to it.
    m_pane.SetText(std::u16string(700, u'x'));
    EXPECT_EQ(m_pane.GetText().size(), 612u);
    EXPECT_EQ(m_pane.GetCounterText(), "612/612\r\n4 messages");
}

TEST_F(ChildDlgSmsTest, SendIsOfferedOnlyWhileLoggedOnWithRecipientsAndText)
{
    struct TCase
    {
        int iState;
        const char* pszRecipients;
        const char16_t* pszText;
        bool bOffered;
    };
    // The first six rows change just the state, where 7 is the logged-on one. The rest stay logged
    // on and leave out the recipients or the text, or give numbers that are too short; the last
    // row splits recipients at a line break.
    const TCase cases[] = {
        {7, "0612345678", u"Hi", true},
        {0, "0612345678", u"Hi", false},
        {1, "0612345678", u"Hi", false},
        {2, "0612345678", u"Hi", false},
        {6, "0612345678", u"Hi", false},
        {8, "0612345678", u"Hi", false},
        {7, "", u"Hi", false},
        {7, "0612345678", u"", false},
        {7, "12", u"Hi", false},
        {7, "12, 3456", u"Hi", false},
        {7, "Ann <+31612345678>\r\n0687 654 321", u"Hi", true},
    };
    // The setters recompute the button, so after the third call it reflects the whole row and
    // nothing of the row before.
    for (const TCase& c : cases) {
        SetState(c.iState);
        m_pane.SetRecipientText(c.pszRecipients);
        m_pane.SetText(c.pszText);
        EXPECT_EQ(m_pane.IsSendEnabled(), c.bOffered) << c.iState << " " << c.pszRecipients;
    }
    // Leaving the logged-on state takes Send away at once.
    SetState(7);
    m_pane.SetRecipientText("0612345678");
    m_pane.SetText(u"Hi");
    ASSERT_TRUE(m_pane.IsSendEnabled());
    // No input changes here, so the state message alone has to switch the button off.
    SetState(8);
    EXPECT_FALSE(m_pane.IsSendEnabled());
}

TEST_F(ChildDlgSmsTest, SendHandsEveryRecipientOverAndClearsThePane)
{
    SetState(7);
    // The first comma belongs to the name and the second parts the recipients. The spaces in the
    // second number are dropped.
    Type(CChildDlgSms::kRecipientsId, "Doe, John <+31612345678>, 0687 654 321");
    Type(CChildDlgSms::kTextId, "Hello");
    ASSERT_TRUE(m_pane.IsSendEnabled());
    Click(CChildDlgSms::kSendId);
    // The sender is empty because the own record has no number. Two recipients, so no offer
    // follows the change of pane.
    EXPECT_EQ(m_host.log, (std::vector<std::string> {
                              "sms [Doe, John|+31612345678] [|0687654321] from '' Hello", "pane 1055"}));
    EXPECT_EQ(m_pane.GetRecipientText(), "");
    EXPECT_EQ(m_pane.GetText(), u"");
    EXPECT_EQ(m_pane.GetCounterText(), "0/160\r\n");
    EXPECT_FALSE(m_pane.IsSendEnabled());
}

// One recipient: the window may offer to add the number; several: no offer.
TEST_F(ChildDlgSmsTest, AnSmsToOneRecipientOffersToAddItsNumber)
{
    SetState(7);
    Type(CChildDlgSms::kRecipientsId, "0687 654 321");
    Type(CChildDlgSms::kTextId, "Hello");
    Click(CChildDlgSms::kSendId);
    EXPECT_EQ(m_host.log,
        (std::vector<std::string> {"sms [|0687654321] from '' Hello", "pane 1055", "offer 0687654321"}));
}

// The window's shortcut keys come first; Ctrl+A selects the whole message
// from either box; Delete removes the selection only.
TEST_F(ChildDlgSmsTest, KeysTheWindowTakesAndTheMessagesOwnKeys)
{
    SetState(7);
    m_pane.SetText(u"Hello");
    QWidget* pText = WidgetOf(*m_pane.GetDlgItem(CChildDlgSms::kTextId));
    pText->setFocus();
    // F5 is the key the fake host takes as its shortcut.
    QTest::keyClick(pText, Qt::Key_F5);
    PumpUntilIdle();
    ASSERT_FALSE(m_host.keys.empty());
    EXPECT_EQ(m_host.keys.front(), WPARAM(VK_F1 + 4));

    QWidget* pTo = WidgetOf(*m_pane.GetDlgItem(CChildDlgSms::kRecipientsId));
    pTo->setFocus();
    // Typed in the recipients box, yet the selection is read from the message box: all five
    // characters of "Hello".
    QTest::keyClick(pTo, Qt::Key_A, Qt::ControlModifier);
    PumpUntilIdle();
    int iStart = -1;
    int iEnd = -1;
    m_pane.GetTextBox().GetSel(iStart, iEnd);
    EXPECT_EQ(iStart, 0);
    EXPECT_EQ(iEnd, 5);

    pText->setFocus();
    // Selects "el". One Delete leaves "Hlo"; if the key were handled twice, the next character
    // would go as well.
    m_pane.GetTextBox().SetSel(1, 3);
    QTest::keyClick(pText, Qt::Key_Delete);
    PumpUntilIdle();
    EXPECT_EQ(m_pane.GetText(), u"Hlo");
}

TEST_F(ChildDlgSmsTest, ShowingThePaneFocusesWhereTheUserWritesNext)
{
    // A widget reports focus only in the active window.
    WidgetOf(m_parent)->activateWindow();
    // Hidden first, because the focus is set when the pane changes to shown.
    m_pane.ShowWindow(SW_HIDE);
    m_pane.ShowWindow(SW_SHOW);
    PumpUntilIdle();
    EXPECT_TRUE(WidgetOf(*m_pane.GetDlgItem(CChildDlgSms::kRecipientsId))->hasFocus());
    m_pane.SetRecipientText("0612345678");
    m_pane.ShowWindow(SW_HIDE);
    m_pane.ShowWindow(SW_SHOW);
    PumpUntilIdle();
    EXPECT_TRUE(WidgetOf(m_pane.GetTextBox())->hasFocus());
}

TEST_F(ChildDlgSmsTest, ChosenRecipientsFollowWhatWasTyped)
{
    struct TCase
    {
        const char* pszTyped;
        const char* pszChosen;
        const char* pszRecipients;
    };
    // The rows cover an empty box, a doubled separator in the picks, and a typed text that already
    // ends in one while the picks begin with one.
    const TCase cases[] = {
        {"", "Ann <0612345678>", "Ann <0612345678>"},
        {"0611111111", "Ann <0612345678>,,Bob <0687654321>", "0611111111, Ann <0612345678>,Bob <0687654321>"},
        {"0611111111,", ",Ann <0612345678>", "0611111111,Ann <0612345678>"},
    };
    SetState(7);
    m_pane.SetText(u"Hi");
    for (const TCase& c : cases) {
        m_pane.SetRecipientText(c.pszTyped);
        auto pChosen = std::make_unique<CChildDlgSms::TChosenRecipients>();
        pChosen->sText = c.pszChosen;
        // The payload moves along with the message, so the test must not use pChosen afterwards.
        SendNotifyMessage(m_pane.GetSafeHwnd(), CChildDlgSms::kChosenRecipientsMsg, 0, 0, std::move(pChosen));
        EXPECT_EQ(m_pane.GetRecipientText(), c.pszRecipients);
        // The recipients came from the message and the text was there before, so Send has to be
        // updated by the handler itself.
        EXPECT_TRUE(m_pane.IsSendEnabled());
    }
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"pane 1054", "pane 1054", "pane 1054"}));
}

TEST_F(ChildDlgSmsTest, TheChooserButtonAsksForPicksThatReachTheRecipients)
{
    SetState(7);
    Click(CChildDlgSms::kChooserId);
    ASSERT_EQ(m_host.log, (std::vector<std::string> {"chooser"}));
    ASSERT_EQ(m_host.hChooserTarget, m_pane.GetSafeHwnd());
    auto pChosen = std::make_unique<CChildDlgSms::TChosenRecipients>();
    pChosen->sText = "Ann <0612345678>";
    // Answers to the window and message number that the pane handed over, not to constants, so a
    // wrong hand-over would fail here.
    SendNotifyMessage(m_host.hChooserTarget, m_host.uiChooserMsg, 0, 0, std::move(pChosen));
    EXPECT_EQ(m_pane.GetRecipientText(), "Ann <0612345678>");
}

TEST_F(ChildDlgSmsTest, ARefusedHandOverKeepsTheInput)
{
    m_host.bAccept = false;
    SetState(7);
    Type(CChildDlgSms::kRecipientsId, "0612345678");
    Type(CChildDlgSms::kTextId, "Hello");
    Click(CChildDlgSms::kSendId);
    // No pane change and no offer follow a refusal.
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"sms [|0612345678] from '' Hello"}));
    EXPECT_EQ(m_pane.GetRecipientText(), "0612345678");
    EXPECT_EQ(m_pane.GetText(), u"Hello");
    EXPECT_TRUE(m_pane.IsSendEnabled());
}

TEST_F(ChildDlgSmsTest, TrialModeLeavesRoomForTheNoteItSends)
{
    m_host.bFreeTrial = true;
    const std::string sNote = FormatTranslatedString(734, GetWwwUrl());
    // The room left is counted in UTF-16 units, as the pane does it, so a changed wording of the
    // note does not break the test.
    const int iLimit = 160 - static_cast<int>(Utf8ToUtf16(sNote).size());
    m_pane.SetText(std::u16string(200, u'x'));
    // The mode was on already, but the host allowed no free trial when the pane opened; the call
    // applies the limit again.
    m_pane.SetTrialSmsMode(true);
    EXPECT_EQ(m_pane.GetTextBox().GetLimitText(), iLimit);
    EXPECT_EQ(static_cast<int>(m_pane.GetText().size()), iLimit);
    EXPECT_EQ(m_pane.GetCounterText(), FormatTextWith("%d/%d\r\n", iLimit, iLimit));

    SetState(7);
    m_pane.SetText(u"Hi");
    m_pane.SetRecipientText("0612345678");
    Click(CChildDlgSms::kSendId);
    ASSERT_FALSE(m_host.log.empty());
    // The note follows the text directly, with nothing put between them.
    EXPECT_EQ(m_host.log[0], "sms [|0612345678] from '' Hi" + sNote);

    // With credit the limit is the four parts' again.
    m_pane.SetTrialSmsMode(false);
    EXPECT_EQ(m_pane.GetTextBox().GetLimitText(), 612);
}

TEST_F(ChildDlgSmsTest, LaterSendsAtTheChosenMinuteAndRefusesOneThatPassed)
{
    SetState(7);
    EXPECT_FALSE(Picker(CChildDlgSms::kDateId).IsWindowEnabled());
    Click(CChildDlgSms::kLaterId);
    EXPECT_TRUE(Picker(CChildDlgSms::kDateId).IsWindowEnabled());
    EXPECT_TRUE(Picker(CChildDlgSms::kTimeId).IsWindowEnabled());
    EXPECT_TRUE(m_pane.GetDlgItem(CChildDlgSms::kCurrentTimeId)->IsWindowVisible());
    EXPECT_EQ(m_pane.GetDlgItem(CChildDlgSms::kCurrentTimeId)->GetWindowText(), "Current date: 2026-03-10 12:00:30");
    m_pane.SetRecipientText("0612345678");
    m_pane.SetText(u"Later");
    // The user name of the fake account, which goes out as sender here without a query or a box.
    m_pane.SetCallerIdText("alice");

    // The minute before now has passed; the current one has not (second 59).
    const TLocalTime before = At(2026, 3, 10, 11, 59);
    Picker(CChildDlgSms::kTimeId).SetTime(&before);
    Click(CChildDlgSms::kSendId);
    EXPECT_EQ(m_boxes.shown, (std::vector<std::string> {"You cannot schedule a message in the past. (i)"}));
    EXPECT_TRUE(m_host.log.empty());
    const TLocalTime current = At(2026, 3, 10, 12, 0);
    Picker(CChildDlgSms::kTimeId).SetTime(&current);
    Click(CChildDlgSms::kSendId);
    // The hand-over, the change of pane and the offer. The refused try before left nothing in the
    // log.
    ASSERT_EQ(m_host.log.size(), 3u);
    EXPECT_EQ(m_host.log[0], "sms [|0612345678] from 'alice' Later at 2026-03-10 12:00:00");
    EXPECT_EQ(m_host.log[2], "offer 0612345678");

    // After sending the pane is back at now, the pickers off.
    EXPECT_FALSE(Picker(CChildDlgSms::kDateId).IsWindowEnabled());
    EXPECT_FALSE(m_pane.GetDlgItem(CChildDlgSms::kCurrentTimeId)->IsWindowVisible());
}

TEST_F(ChildDlgSmsTest, TheDatePickerOffersFiveYearsAndFollowsTheClock)
{
    Click(CChildDlgSms::kLaterId);
    const TLocalTime far = At(2040, 1, 1, 0, 0);
    // Beyond the range, so the picker settles on its last day.
    Picker(CChildDlgSms::kDateId).SetTime(&far);
    EXPECT_EQ(Shown(CChildDlgSms::kDateId).uiYear, 2031) << "today's day five years on";
    EXPECT_EQ(Shown(CChildDlgSms::kDateId).uiMonth, 3);
    EXPECT_EQ(Shown(CChildDlgSms::kDateId).uiDay, 10);

    // A future day is kept while the clock runs on; a day that passed
    // follows today.
    const TLocalTime future = At(2026, 3, 12, 0, 0);
    Picker(CChildDlgSms::kDateId).SetTime(&future);
    // Now it is 12 March, the very day chosen: not passed yet, so it stays.
    m_now += 2 * 86400;
    // Sent by hand, so the test need not wait for the real timer.
    m_pane.SendMessage(WM_TIMER, CChildDlgSms::kClockTimer, 0);
    EXPECT_EQ(Shown(CChildDlgSms::kDateId).uiDay, 12);
    EXPECT_EQ(m_pane.GetDlgItem(CChildDlgSms::kCurrentTimeId)->GetWindowText(), "Current date: 2026-03-12 12:00:30");
    // On the 13th the chosen 12th has passed, and the picker moves to today.
    m_now += 86400;
    m_pane.SendMessage(WM_TIMER, CChildDlgSms::kClockTimer, 0);
    EXPECT_EQ(Shown(CChildDlgSms::kDateId).uiDay, 13);

    // The clock set back: the range starts again at now, the pickers show it.
    m_now = Noon() - 86400;
    m_pane.SendMessage(WM_TIMER, CChildDlgSms::kClockTimer, 0);
    EXPECT_EQ(Shown(CChildDlgSms::kDateId).uiDay, 9);
    const TLocalTime earlier = At(2026, 3, 1, 0, 0);
    // The range now starts on the 9th, so the 1st is moved up to it.
    Picker(CChildDlgSms::kDateId).SetTime(&earlier);
    EXPECT_EQ(Shown(CChildDlgSms::kDateId).uiDay, 9);
}

TEST_F(ChildDlgSmsTest, TheCallerIdBoxOffersTheOwnMobileNumbers)
{
    // A reference, so the changes in the loop reach the record that the pane reads.
    TContact& own = m_host.services.own;
    // Both numbers have to appear in the box: slot 2 with the type it has by default, slot 3 with
    // type 3.
    own.numbers[2] = "+31611111111";
    own.numberTypes[3] = 3;
    own.numbers[3] = "+31622222222";
    struct TCase
    {
        const char* pszName;
        bool bSecondVerified;
        const char* pszSaved;
        const char* pszShown;
    };
    // A saved id goes first, even before a verified number. If it matches nothing, the entry added
    // last stays in the box. Without a saved id the verified number is chosen, or else the first.
    const TCase cases[] = {
        {"saved prefix", true, "+316111", "+31611111111"},
        {"saved, no match: the last added", false, "+3169", "+31622222222"},
        {"verified number", true, "", "+31622222222"},
        {"only unverified: the first", false, "", "+31611111111"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        own.numberVerified[3] = c.bSecondVerified;
        m_host.sSavedCallerId = c.pszSaved;
        // Repeated for each row without signing out, so a list that was not emptied first would
        // grow past two.
        SetState(7);
        CHistoryCombo& box = m_pane.GetCallerIdBox();
        ASSERT_EQ(box.GetCount(), 2);
        std::string sTop;
        box.GetLBText(0, sTop);
        // The newest entry stands on top, so the second number comes first.
        EXPECT_EQ(sTop, "+31622222222");
        EXPECT_EQ(m_pane.GetCallerIdText(), c.pszShown);
    }
    // Without mobile numbers the list is empty; so it is after signing out.
    SetState(8);
    EXPECT_EQ(m_pane.GetCallerIdBox().GetCount(), 0);
    own = TContact();
    m_host.sSavedCallerId.clear();
    SetState(7);
    EXPECT_EQ(m_pane.GetCallerIdBox().GetCount(), 0);
    EXPECT_EQ(m_pane.GetCallerIdText(), "");
}

TEST_F(ChildDlgSmsTest, AVerifiedNumberGoesAsSenderAndIsKept)
{
    m_host.services.own.numbers[2] = "+31612345678";
    // With the number verified, the flow goes on to send at once and leaves the query alone.
    m_host.services.own.numberVerified[2] = true;
    SetState(7);
    m_pane.SetRecipientText("0687654321");
    m_pane.SetText(u"Hi");
    Click(CChildDlgSms::kSendId);
    EXPECT_EQ(m_host.log, (std::vector<std::string> {
                              "sms [|0687654321] from '+31612345678' Hi", "pane 1055", "offer 0687654321"}));
    EXPECT_EQ(m_host.sSavedCallerId, "+31612345678");
    EXPECT_TRUE(m_boxes.shown.empty());
}

TEST_F(ChildDlgSmsTest, EscapeDropsTheQueryAnUnverifiedNumberWaitsFor)
{
    m_host.services.own.numbers[2] = "+31612345678";
    // The number is listed but not verified, so Send starts the query and the flow waits.
    SetState(7);
    m_pane.SetRecipientText("0687654321");
    m_pane.SetText(u"Hi");
    Click(CChildDlgSms::kSendId);
    ASSERT_TRUE(m_pane.GetCallerIdFlow().IsWaiting());
    EXPECT_TRUE(m_host.log.empty());
    // Escape reaches a dialog as this command.
    m_pane.SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(m_host.services.task.bCancelled);
    EXPECT_FALSE(m_pane.GetCallerIdFlow().IsWaiting());
    EXPECT_TRUE(m_pane.IsWindowVisible());
    PumpUntilIdle();
    // Checked again after pumping, so a message sent late would be noticed too.
    EXPECT_TRUE(m_host.log.empty());
    EXPECT_TRUE(m_boxes.shown.empty());
}

// Once a message box shows (tried for about five seconds), act on it.
void WhenBoxShows(std::function<void(QMessageBox&)> act, int iTries = 500)
{
    // 500 tries of 10 ms make the five seconds. Call it before the box opens: a modal box blocks
    // its caller, and the timer fires inside the box's own loop. The cast gives null while no
    // message box is active.
    QTimer::singleShot(10, [act = std::move(act), iTries]() mutable {
        if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            act(*pBox);
        else if (iTries > 0)
            WhenBoxShows(std::move(act), iTries - 1);
    });
}

// The offer to verify as the desktop shows it; No, then Cancel on the
// user-name question, sends nothing.
TEST_F(ChildDlgSmsTest, TheVerificationOfferAsTheDesktopShowsIt)
{
    // Takes the fixture's recorder out, so that real boxes open.
    SetMessageBoxes(nullptr);
    m_host.services.own.numbers[2] = "+31612345678";
    SetState(7);
    m_pane.SetRecipientText("0687654321");
    m_pane.SetText(u"Hi");
    Click(CChildDlgSms::kSendId);
    QImage offer;
    std::string sTitle;
    std::string sSecond;
    // Set up before the answer below brings up the first box. The wait for the second starts
    // inside the first, as the test gets no turn between them.
    WhenBoxShows([&](QMessageBox& box) {
        sTitle = box.windowTitle().toStdString();
        // Captured before the click closes the box.
        offer = box.grab().toImage();
        box.button(QMessageBox::No)->click();
        WhenBoxShows([&](QMessageBox& next) {
            sSecond = next.text().toStdString();
            next.button(QMessageBox::Cancel)->click();
        });
    });
    {
        // The answer is delivered with the framework lock held, and the block ends before pumping
        // so that the lock is free by then.
        Synchronization::CFrameworkLock lock;
        m_host.services.pResult->OnNoVerifiedNumbers();
    }
    PumpUntilIdle();
    EXPECT_EQ(sTitle, GetProductName());
    EXPECT_EQ(sSecond, "Your username will be used as Caller ID for this sms.");
    // Cancel on the second box ends the flow, so nothing reaches the host.
    EXPECT_TRUE(m_host.log.empty());
    EXPECT_TRUE(MatchesGolden(offer, "sms_verification_offer", {24, 400}));
}

} // namespace
} // namespace Zeq::Ng
