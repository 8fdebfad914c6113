/*
 * Runs the SMS pane: builds its controls from the skin, keeps counter, length limit and Send
 * button in step with the input, and hands the finished message to the host. Sending takes two
 * steps: OnSend starts the caller-id flow, and the flow calls back SendNow with the sender, where
 * the input is checked again, the schedule read and the pane cleared after an accepted hand-over.
 * The control pointers stay null until CreateControls has run, so SetClock, SetTrialSmsMode and
 * RefreshCallerIdList test one before using them. A timer moves the current-time line and a date
 * that has passed along with the clock.
 */
#include "ui/panes/ChildDlgSms.h"

#include <algorithm>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/widgets/HistoryCombo.h"
#include "platform/TextCodec.h"
#include "platform/ui/KeyState.h"
#include "ui/app/base/AppTexts.h"
#include "ui/panes/SmsCounter.h"
#include "ui/panes/SmsRecipients.h"
#include "ui/panes/SmsSchedule.h"
#include "ui/skin/SkinEditW.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_SMS_RECIPIENTS_TIP = 691;
constexpr uint32_t IDS_SMS_CALLER_ID_TIP = 692;
constexpr uint32_t IDS_SMS_CHOOSER_TIP = 694;
constexpr uint32_t IDS_SMS_TEXT_TIP = 695;
constexpr uint32_t IDS_SMS_NOW_TIP = 696;
constexpr uint32_t IDS_SMS_LATER_TIP = 697;
constexpr uint32_t IDS_SMS_SEND_TIP = 698;
constexpr uint32_t IDS_SMS_CURRENT_DATE = 700;
constexpr uint32_t IDS_SMS_IN_THE_PAST = 703;
constexpr uint32_t IDS_SMS_NO_RECIPIENT = 715;
constexpr uint32_t IDS_SMS_NO_TEXT = 716;
constexpr uint32_t IDS_SMS_TRIAL_NOTE = 734;
constexpr UINT MB_ICONINFORMATION = 0x40;

// Ties a control's id in the skin to the number it gets in the dialog, which the message map and
// GetDlgItem use.
struct TSmsControl
{
    int32_t iKind;
    const char* pszId;
    UINT uiControl;
};

// The kind decides the class of the created control. A kind that does not fit makes the matching
// cast in CreateControls null, and the pane then fails to open.
constexpr TSmsControl kChildDlgSmsControls[] = {
    {15, "sms.st_callerid", 1484},
    {17, "sms.cb_callerid", CChildDlgSms::kCallerIdId},
    {15, "sms.st_recipient", 1483},
    {3, "sms.tb_recipient", CChildDlgSms::kRecipientsId},
    {1, "sms.add", CChildDlgSms::kChooserId},
    {15, "sms.st_text", 1485},
    {16, "sms.st_charsleft", CChildDlgSms::kCounterId},
    {27, "sms.tb_text", CChildDlgSms::kTextId},
    {15, "sms.st_timetosend", 1488},
    {19, "sms.rb_now", CChildDlgSms::kNowId},
    {15, "sms.st_now", 1494},
    {19, "sms.rb_later", CChildDlgSms::kLaterId},
    {15, "sms.st_later", 1496},
    {18, "sms.dt_date", CChildDlgSms::kDateId},
    {18, "sms.dt_time", CChildDlgSms::kTimeId},
    {1, "sms.send", CChildDlgSms::kSendId},
    {16, "sms.st_currenttime", CChildDlgSms::kCurrentTimeId},
};

// The clock counts seconds and GetLocalTimeAt takes milliseconds. Widening before the
// multiplication keeps the product from overflowing a narrower time_t.
TLocalTime LocalTimeOf(std::time_t when)
{
    return GetLocalTimeAt(static_cast<int64_t>(when) * 1000);
}

} // namespace

// The connection state and the chosen recipients come as messages whose numbers the pane itself
// gave to the host, in OnInitDialog and OnChooser.
BEGIN_MESSAGE_MAP(CChildDlgSms, CSkinDialog)
    ON_WM_TIMER()
    ON_MESSAGE(kConnectionStateMsg, OnConnectionState)
    ON_MESSAGE(WM_SHOWWINDOW, OnShowWindow)
    ON_MESSAGE(kChosenRecipientsMsg, OnChosenRecipients)
    ON_BN_CLICKED(kSendId, OnSend)
    ON_BN_CLICKED(kChooserId, OnChooser)
    ON_BN_CLICKED(kNowId, OnNow)
    ON_BN_CLICKED(kLaterId, OnLater)
    ON_EN_CHANGE(kTextId, OnTextChange)
    ON_EN_CHANGE(kRecipientsId, OnRecipientsChange)
END_MESSAGE_MAP()

CChildDlgSms::CChildDlgSms(ISmsPaneHost& host, CWnd* pParent)
    : CSkinDialog(kTemplateId, false, pParent)
    , m_host(host)
    , m_clock([] { return std::time(nullptr); })
    , m_pCallerIdFlow(std::make_unique<CSmsCallerIdFlow>(static_cast<ISmsCallerIdPane&>(*this), host.GetCallerIdServices()))
{
    m_lastTick = m_clock();
}

CChildDlgSms::~CChildDlgSms()
{
    m_tooltips.DestroyWindow();
}

bool CChildDlgSms::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    if (!CreateControls())
        return false;
    m_pCurrentTime->ShowWindow(SW_HIDE);
    m_pLater->SetCheck(0);
    m_pNow->SetCheck(1);
    // Started although Now is checked: the first tick hides the current-time line and does not set
    // the timer again, so it rests until OnLater.
    SetTimer(kClockTimer, kClockMs);
    // Measured in UTF-16 units, and before ApplyTrialLimit, which subtracts it from the limit.
    m_iTrialNoteLength = static_cast<int>(TrialNote().size());
    ApplyTrialLimit();
    m_pDate->SetFormat("yyyy-MM-dd");
    m_pTime->SetFormat("HH:mm");
    // One reading serves range and pickers, so both agree even when midnight falls in between.
    const std::time_t now = m_clock();
    SetDateRange(now);
    SetPickersTo(now);
    m_pDate->EnableWindow(false);
    m_pTime->EnableWindow(false);
    m_pSend->EnableWindow(false);

    m_tooltips.Create(this);
    m_tooltips.SetMaxTipWidth(10000);
    // The labels 1494 and 1496 beside the radio buttons get the same tips as the buttons they
    // belong to.
    const std::pair<UINT, std::string> tips[] = {
        {kCallerIdId, LoadTranslatedString(IDS_SMS_CALLER_ID_TIP)},
        {kRecipientsId, FormatTranslatedString(IDS_SMS_RECIPIENTS_TIP, GetLocaleListSeparator())},
        {kChooserId, LoadTranslatedString(IDS_SMS_CHOOSER_TIP)},
        {kTextId, LoadTranslatedString(IDS_SMS_TEXT_TIP)},
        {kNowId, LoadTranslatedString(IDS_SMS_NOW_TIP)},
        {1494, LoadTranslatedString(IDS_SMS_NOW_TIP)},
        {kLaterId, LoadTranslatedString(IDS_SMS_LATER_TIP)},
        {1496, LoadTranslatedString(IDS_SMS_LATER_TIP)},
        {kSendId, LoadTranslatedString(IDS_SMS_SEND_TIP)},
    };
    for (const auto& [uiId, sTip] : tips)
        if (CWnd* pControl = GetDlgItem(uiId))
            m_tooltips.AddTool(pControl, sTip);
    m_tooltips.Activate(true);
    // Registered once the controls exist, because OnConnectionState uses the Send button and the
    // caller-id box without testing them.
    m_host.RegisterStateListener(GetSafeHwnd(), kConnectionStateMsg);
    return true;
}

bool CChildDlgSms::CreateControls()
{
    for (const TSmsControl& control : kChildDlgSmsControls)
        if (CreateSkinControl(control.iKind, control.pszId, control.uiControl) == nullptr)
            return false;
    // A missing control or one of another class gives null here and fails the test below. That is
    // why most of the pane can use these pointers unchecked.
    m_pCallerId = dynamic_cast<CHistoryCombo*>(GetSkinControl("sms.cb_callerid"));
    m_pRecipients = GetSkinControl("sms.tb_recipient");
    m_pText = dynamic_cast<CSkinEditW*>(GetSkinControl("sms.tb_text"));
    m_pCounter = GetSkinControl("sms.st_charsleft");
    m_pNow = dynamic_cast<CButton*>(GetSkinControl("sms.rb_now"));
    m_pLater = dynamic_cast<CButton*>(GetSkinControl("sms.rb_later"));
    m_pDate = dynamic_cast<CDateTimeCtrl*>(GetSkinControl("sms.dt_date"));
    m_pTime = dynamic_cast<CDateTimeCtrl*>(GetSkinControl("sms.dt_time"));
    m_pSend = GetSkinControl("sms.send");
    m_pCurrentTime = GetSkinControl("sms.st_currenttime");
    return m_pCallerId != nullptr && m_pRecipients != nullptr && m_pText != nullptr && m_pCounter != nullptr && m_pNow != nullptr
        && m_pLater != nullptr && m_pDate != nullptr && m_pTime != nullptr && m_pSend != nullptr
        && m_pCurrentTime != nullptr;
}

void CChildDlgSms::SetClock(std::function<std::time_t()> clock)
{
    m_clock = std::move(clock);
    // Taken from the new clock, or a clock that runs behind the old one would look set back at the
    // next tick.
    m_lastTick = m_clock();
    if (m_pDate == nullptr)
        return;
    SetDateRange(m_lastTick);
    SetPickersTo(m_lastTick);
}

void CChildDlgSms::SetTrialSmsMode(bool bOn)
{
    m_bTrialMode = bOn;
    // Before the controls exist the mode is just stored; OnInitDialog applies it.
    if (m_pText == nullptr)
        return;
    ApplyTrialLimit();
}

bool CChildDlgSms::AllowsTrialNote()
{
    // The host is asked each time, so a change of its answer counts from the next update on. The
    // mode itself starts switched on.
    return m_bTrialMode && m_host.AllowsFreeTrialSms();
}

std::u16string CChildDlgSms::TrialNote() const
{
    return Utf8ToUtf16(FormatTranslatedString(IDS_SMS_TRIAL_NOTE, GetWwwUrl()));
}

void CChildDlgSms::ApplyTrialLimit()
{
    if (AllowsTrialNote()) {
        // The note is not in the box but goes out with the text, so its room is taken off: a limit
        // of 160 and a note of 60 units leave 100 to type.
        m_pText->SetLimitText(kSmsTrialLimit - m_iTrialNoteLength);
        const std::u16string sText = m_pText->GetTextW();
        if (static_cast<int>(sText.size()) > m_pText->GetLimitText())
            m_pText->SetTextW(sText.substr(0, static_cast<size_t>(m_pText->GetLimitText())));
    } else {
        // A starting value; UpdateCounter replaces it with the limit that fits the characters in
        // the box.
        m_pText->SetLimitText(kSmsGsmLimit);
    }
    UpdateCounter();
}

void CChildDlgSms::UpdateCounter()
{
    // -1 tells CountSms that no note follows.
    const int iNote = AllowsTrialNote() ? m_iTrialNoteLength : -1;
    TSmsCounter counter = CountSms(m_pText->GetTextW(), iNote);
    // The limit depends on the text itself: one character outside the GSM alphabet lowers it from
    // 612 to 268. It is set before EnforceLimit, which takes no limit of its own.
    m_pText->SetLimitText(counter.iLimit);
    if (m_pText->HasChanged() && counter.IsOverLimit(m_pText->GetTextW().size())) {
        m_pText->EnforceLimit();
        // Counted again because the first result describes the text before the cut.
        counter = CountSms(m_pText->GetTextW(), iNote);
    }
    m_pCounter->SetWindowText(counter.sText);
    // Saved last, so that the next HasChanged is measured from the text just counted.
    m_pText->SaveState();
}

void CChildDlgSms::UpdateSendButton()
{
    // Parsed afresh at each change of text, recipients or connection state, so there is no stored
    // result that could grow stale.
    const auto recipients = ParseSmsRecipients(GetRecipientText(), GetLocaleListSeparator());
    m_pSend->EnableWindow(
        IsSmsSendAllowed(recipients, !m_pText->IsEmpty(), m_bLoggedOn ? kSmsLoggedOnState : 0));
}

std::string CChildDlgSms::GetRecipientText() const
{
    return m_pRecipients->GetWindowText();
}

void CChildDlgSms::SetRecipientText(const std::string& sText)
{
    m_pRecipients->SetWindowText(sText);
    UpdateSendButton();
}

std::u16string CChildDlgSms::GetText() const
{
    return m_pText->GetTextW();
}

void CChildDlgSms::SetText(const std::u16string& sText)
{
    m_pText->SetTextW(sText);
    // Called directly, so counter and Send are right on return whether or not the box reports a
    // change made by code.
    UpdateCounter();
    UpdateSendButton();
}

std::string CChildDlgSms::GetCounterText() const
{
    return m_pCounter->GetWindowText();
}

bool CChildDlgSms::IsSendEnabled() const
{
    return m_pSend->IsWindowEnabled();
}

void CChildDlgSms::OnTextChange()
{
    UpdateCounter();
    UpdateSendButton();
}

void CChildDlgSms::OnRecipientsChange()
{
    UpdateSendButton();
}

LRESULT CChildDlgSms::OnConnectionState(WPARAM wParam, LPARAM)
{
    // Any state other than the logged-on one counts as offline, also those passed through while
    // connecting.
    m_bLoggedOn = static_cast<int>(wParam) == kSmsLoggedOnState;
    if (m_bLoggedOn) {
        UpdateSendButton();
        RefreshCallerIdList();
    } else {
        // The numbers belong to the account, so they leave the box with it; RefreshCallerIdList
        // fills it again at the next logon.
        m_pCallerId->ForgetHistory();
        m_pSend->EnableWindow(false);
    }
    return 0;
}

void CChildDlgSms::RefreshCallerIdList()
{
    if (m_pCallerId == nullptr)
        return;
    // Emptied first, because a repeated logon or a new own record would otherwise add to the old
    // entries.
    m_pCallerId->ForgetHistory();
    const TSmsCallerIdList list
        = MakeSmsCallerIdList(m_host.GetCallerIdServices().GetOwnContact(), m_host.GetSmsCallerId());
    for (const std::string& sMobile : list.mobiles)
        m_pCallerId->AddToHistory(sMobile);
    // SelectString looks for an entry that begins with the saved text, from the top of the list:
    // "+316111" picks "+31611111111". Without a match the box keeps what AddToHistory left in it.
    if (!list.sSaved.empty())
        m_pCallerId->SelectString(-1, list.sSaved);
    else if (!list.sText.empty())
        m_pCallerId->SetWindowText(list.sText);
}

std::string CChildDlgSms::GetCallerIdText() const
{
    return m_pCallerId->GetWindowText();
}

void CChildDlgSms::SetCallerIdText(const std::string& sText)
{
    m_pCallerId->SetWindowText(sText);
}

void CChildDlgSms::OnCancel()
{
    // The base class is not called, so Escape stops the flow and leaves the pane open.
    m_pCallerIdFlow->Cancel();
}

int CChildDlgSms::ShowBox(uint32_t, const std::string& sText, UINT uiType)
{
    return AppMessageBox(this, sText, nullptr, uiType);
}

void CChildDlgSms::OnChooser()
{
    // Returns nothing here; the picks arrive later in OnChosenRecipients.
    m_host.ShowContactsChooser(GetSafeHwnd(), kChosenRecipientsMsg);
}

LRESULT CChildDlgSms::OnChosenRecipients(WPARAM, LPARAM)
{
    const auto* pChosen = dynamic_cast<const TChosenRecipients*>(GetPayload().get());
    if (pChosen == nullptr)
        return 0;
    const std::string sSeparator = GetLocaleListSeparator();
    std::string sChosen = pChosen->sText;
    const std::string sDouble = sSeparator + sSeparator;
    // Searches on from the same place after each erase, so longer runs shrink too: ",,," becomes
    // ",," and then ",".
    for (size_t uiAt = sChosen.find(sDouble); uiAt != std::string::npos; uiAt = sChosen.find(sDouble, uiAt))
        sChosen.erase(uiAt, sSeparator.size());
    // The loop above leaves at most one separator at the front, so one erase is enough.
    if (sChosen.starts_with(sSeparator))
        sChosen.erase(0, sSeparator.size());
    std::string sResult = GetRecipientText();
    // "0611111111" gets ", " before the picks, while "0611111111," already ends in a separator and
    // gets nothing.
    if (!sResult.empty() && !sResult.ends_with(sSeparator))
        sResult += sSeparator + " ";
    sResult += sChosen;
    SetRecipientText(sResult);
    m_host.ShowPane(kSmsPane);
    return 0;
}

LRESULT CChildDlgSms::OnShowWindow(WPARAM wParam, LPARAM)
{
    const LRESULT result = Default();
    // A nonzero wParam means that the window is being shown. The message can come before the
    // controls exist.
    if (wParam != 0 && m_pRecipients != nullptr) {
        if (GetRecipientText().empty())
            m_pRecipients->SetFocus();
        else
            m_pText->SetFocus();
    }
    return result;
}

bool CChildDlgSms::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        if (m_host.TranslateShortcutKey(pMsg))
            return true;
        // Delete is left to the focused box: it removes the selection or
        // the next character, never both.
        if (pMsg->wParam == 'A' && IsKeyDown(VK_CONTROL) && m_pText != nullptr)
            m_pText->SetSel(0, -1);
    }
    return CSkinDialog::PreTranslateMessage(pMsg);
}

void CChildDlgSms::OnSend()
{
    // Sends nothing by itself: the flow may have to query the service first, and SendNow follows
    // when a sender is settled.
    m_pCallerIdFlow->Start(GetCallerIdText());
}

void CChildDlgSms::SendNow(const std::string& sCallerId, bool bVerified)
{
    // An empty sender leaves the remembered one as it is. This comes before RefreshCallerIdList,
    // which reads it back to choose the entry.
    if (!sCallerId.empty())
        m_host.SetSmsCallerId(sCallerId);
    if (bVerified)
        RefreshCallerIdList();
    // Read from the box again, since its content may have changed while the flow was waiting.
    const auto recipients = ParseSmsRecipients(GetRecipientText(), GetLocaleListSeparator());
    const bool bAnyNumber
        = std::any_of(recipients.begin(), recipients.end(), [](const TSmsRecipient& r) { return !r.sNumber.empty(); });
    if (!bAnyNumber) {
        AppMessageBox(this, LoadTranslatedString(IDS_SMS_NO_RECIPIENT), nullptr, MB_OK);
        return;
    }
    if (m_pText->IsEmpty()) {
        AppMessageBox(this, LoadTranslatedString(IDS_SMS_NO_TEXT), nullptr, MB_OK);
        return;
    }
    std::u16string sText = m_pText->GetTextW();
    if (AllowsTrialNote())
        sText += TrialNote();
    // Stays false when neither radio button is checked, and the pane then keeps its input.
    bool bSent = false;
    if (m_pNow->GetCheck() == 1) {
        bSent = m_host.SendSms(recipients, sCallerId, sText, nullptr);
    } else if (m_pLater->GetCheck() == 1) {
        TDateTime when;
        if (!ReadSchedule(when))
            return;
        bSent = m_host.SendSms(recipients, sCallerId, sText, &when);
    }
    // After a refusal the recipients and the text stay for another try.
    if (!bSent)
        return;
    m_pRecipients->SetWindowText("");
    m_pText->SetTextW(u"");
    m_pLater->SetCheck(0);
    m_pNow->SetCheck(1);
    // SetCheck moves the marks without a click message, so the effects of choosing Now are applied
    // here.
    ApplyNow();
    UpdateCounter();
    m_pSend->EnableWindow(false);
    m_host.ShowPane(kCallListPane);
    // The single recipient is sure to have a number, because a list without any was turned away
    // above.
    if (recipients.size() == 1)
        m_host.OfferToAddRecipient(recipients.front().sNumber);
}

bool CChildDlgSms::ReadSchedule(TDateTime& when)
{
    TLocalTime date;
    TLocalTime time;
    if (m_pDate->GetTime(&date) != GDT_VALID || m_pTime->GetTime(&time) != GDT_VALID)
        return false;
    // The pickers give whole minutes, so the seconds are passed as 0. At 12:00:30 the choice 12:00
    // is still accepted and 11:59 is Past.
    const ESmsSchedule eSchedule = CheckSmsSchedule(TDate {date.uiYear, date.uiMonth, date.uiDay},
        TTime {time.uiHour, time.uiMinute, 0}, m_clock(), when);
    if (eSchedule == ESmsSchedule::Past)
        AppMessageBox(this, LoadTranslatedString(IDS_SMS_IN_THE_PAST), nullptr, MB_OK | MB_ICONINFORMATION);
    return eSchedule == ESmsSchedule::Accepted;
}

void CChildDlgSms::OnNow()
{
    ApplyNow();
}

void CChildDlgSms::ApplyNow()
{
    m_pCurrentTime->ShowWindow(SW_HIDE);
    SetPickersTo(m_clock());
    m_pDate->EnableWindow(false);
    m_pTime->EnableWindow(false);
}

void CChildDlgSms::OnLater()
{
    const std::time_t now = m_clock();
    ShowCurrentTime(now);
    // OnTimer lets the timer lapse while Now is chosen, so it has to be started again.
    SetTimer(kClockTimer, kClockMs);
    SetPickersTo(now);
    m_pDate->EnableWindow(true);
    m_pTime->EnableWindow(true);
}

void CChildDlgSms::ShowCurrentTime(std::time_t now)
{
    m_pCurrentTime->SetWindowText(
        FormatTranslatedString(IDS_SMS_CURRENT_DATE, FormatLocalTime("%Y-%m-%d %H:%M:%S", now)));
    m_pCurrentTime->ShowWindow(SW_SHOW);
}

void CChildDlgSms::OnTimer(UINT_PTR uiId)
{
    if (uiId != kClockTimer)
        return;
    // Works as a single shot that is set again at the end, and only while Later is chosen.
    KillTimer(kClockTimer);
    const std::time_t now = m_clock();
    const bool bLater = m_pLater->GetCheck() == 1;
    if (bLater)
        ShowCurrentTime(now);
    else
        m_pCurrentTime->ShowWindow(SW_HIDE);
    const bool bClockWentBack = m_lastTick > now;
    m_lastTick = now;
    if (bClockWentBack) {
        // The range moves first, because its old start would lie after the day the picker is about
        // to get.
        SetDateRange(now);
        const TLocalTime local = LocalTimeOf(now);
        m_pTime->SetTime(&local);
    }
    TLocalTime date;
    // A chosen day that is today or later stays; a passed one moves to today, such as 12 March
    // once it is the 13th. After a clock set back the picker is not read at all.
    if (bClockWentBack || m_pDate->GetTime(&date) != GDT_VALID || TDate {date.uiYear, date.uiMonth, date.uiDay} < now) {
        const TLocalTime local = LocalTimeOf(now);
        m_pDate->SetTime(&local);
    }
    if (bLater)
        SetTimer(kClockTimer, kClockMs);
}

void CChildDlgSms::SetPickersTo(std::time_t now)
{
    const TLocalTime local = LocalTimeOf(now);
    m_pDate->SetTime(&local);
    m_pTime->SetTime(&local);
}

void CChildDlgSms::SetDateRange(std::time_t now)
{
    const TLocalTime from = LocalTimeOf(now);
    // On 2026-03-10 the last day offered is 2031-03-10.
    const TDate end = GetSmsScheduleEnd(now);
    TLocalTime to {};
    to.uiYear = end.uiYear;
    to.uiMonth = end.uiMonth;
    to.uiDay = end.uiDay;
    // 29 February five years on is no day: the range ends on the 28th.
    if (!m_pDate->SetRange(&from, &to)) {
        to.uiDay = 28;
        m_pDate->SetRange(&from, &to);
    }
}

} // namespace Zeq::Ng
