// The main window's handling of the kernel's notifications: the connection
// and log-on states, the window title and the log-on failure.
#include <algorithm>

#include "client/kernel/CommandLine.h"
#include "client/kernel/KernelNotifications.h"
#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/web/VersionChecker.h"
#include "client/stores/ContactMessage.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "desktop/translation/Translator.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/ButtonBox.h"
#include "client/stores/widgets/HistoryCombo.h"
#include "ui/app/AppTextIds.h"
#include "ui/app/CallControl.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/KernelEventTexts.h"
#include "ui/app/MainWindowGettingStarted.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/ChildBusyDlg.h"
#include "ui/panes/ChildDlgHistory.h"
#include "ui/panes/ChildDlgSms.h"
#include "ui/panes/ChildDlgStart.h"
#include "ui/dialogs/RelogonDlg.h"
#include "ui/panes/ChildDlgDirectCall.h"
#include "ui/panes/KernelUi.h"
#include "util/LabelSettings.h"
#include "util/UsageStatistics.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// The status-icon animation's pace.
constexpr UINT kAnimationMs = 500;

constexpr UINT kStartPaneButton = 1050;
// The log-on answer that carries the click-to-call numbers.
constexpr uint32_t kLogonAnswerWithNumbers = 103;
// Compared with numberTypes, whose entries belong to the numbers at the same index.
constexpr int32_t kMobileNumber = 3;

constexpr uint32_t IDS_UPDATE_NOW = 161;
constexpr uint32_t IDS_CLOSE = 163;
constexpr uint32_t IDS_LOGGED_ON = 232;
constexpr uint32_t IDS_LOGGED_IN_ELSEWHERE = 369;
constexpr uint32_t IDS_LOGGING_ON = 256;
constexpr uint32_t IDS_CONNECTING = 426;
constexpr uint32_t IDS_LOGGING_OFF = 604;
constexpr uint32_t IDS_CLICK_TO_LOGON = 814;
constexpr uint32_t IDS_CHECKING_INTERNET = 33119;

// The counters live in the registry; each use reads them afresh.
void CountUsage(int32_t iCounter)
{
    // No separate save call is needed: once this local object is gone, a fresh one that loads the
    // counters sees the new count.
    CUsageStatistics statistics;
    statistics.Load();
    statistics.Increment(iCounter);
}

// The count-down's way to the kernel.
class CRelogonKernel : public IRelogonKernel
{
public:
    // Keeps a reference, so the kernel interface has to outlive this object; ShowRelogonDialog
    // makes one on its stack for the time the dialog runs.
    explicit CRelogonKernel(IKernelUi& kernel)
        : m_kernel(kernel)
    {
    }
    void Reconnect() override { m_kernel.Reconnect(); }
    void Logoff(int32_t iCode, const std::string& sText) override { m_kernel.Logoff(iCode, sText); }

private:
    IKernelUi& m_kernel;
};

} // namespace

// Gives null both for an event without a payload and for a payload of another kind, so handlers
// must accept null. The message stays owned by the payload and is valid only as long as
// OnKernelEvent holds that.
const CVoipSignalingMessageV2* CZeriDarevoDlg::KernelMessageOf(const TPayload* pPayload)
{
    const auto* pRecord = dynamic_cast<const TKernelMessagePayload*>(pPayload);
    return pRecord != nullptr ? pRecord->pMessage.get() : nullptr;
}

// Takes the event's payload, then picks the handler by the code in wParam. Cases that break go on
// to refresh the status icon; cases that return skip it, because they leave the own status to
// others or do not touch it.
LRESULT CZeriDarevoDlg::OnKernelEvent(WPARAM wParam, LPARAM lParam)
{
    // Held to the end: a modal box pumps further events, which take their
    // own payloads.
    const TPayloadPtr pPayload = std::move(GetPayload());
    // Held while the handlers run. Those that open a modal box or dialog must release it around
    // the modal loop and get it back afterwards.
    Synchronization::CFrameworkLock lock;
    // Events that come before the kernel is ready, or without a window, are dropped. Their payload
    // has been taken already, so it cannot be mistaken for that of the next event.
    if (!GetKernelUi().IsInitialized() || GetSafeHwnd() == kNoWindow)
        return 0;
    // The first-run wizard follows the log-on by these.
    if (IsGettingStartedRunning() && (wParam <= msgLOGGING_OFF || wParam == msgLOGON_FAIL))
        GetSignUpHost().SetLastConnectionEvent(int(wParam));
    switch (wParam) {
    case msgCONNECTING:
        // All three connecting states share this one timer, so a single StopTimer on log-on,
        // log-off or failure ends the animation whichever state was reached last.
        StartTimer(kConnectingTimer, kAnimationMs);
        SetStatusAndFallbackText(IDS_CONNECTING);
        break;
    case msgCHECKING_INTERNET:
        StartTimer(kConnectingTimer, kAnimationMs);
        SetStatusAndFallbackText(IDS_CHECKING_INTERNET);
        break;
    case msgLOGGED_ON:
        OnLoggedOn(KernelMessageOf(pPayload.get()));
        break;
    case msgLOGGING_ON:
        // A new log-on makes the notice about the other computer out of date, so it goes before
        // the texts change.
        ClosePopup(kLoggedInElsewherePopup);
        StartTimer(kConnectingTimer, kAnimationMs);
        SetStatusAndFallbackText(IDS_LOGGING_ON);
        break;
    case msgLOGGED_OFF:
        // lParam carries the string id of the reason, or 0 when none is given.
        OnLoggedOff(lParam);
        break;
    case msgLOGGING_OFF:
        // The window goes offline as soon as the log-off begins, but m_iOwnStatus keeps its value
        // until msgLOGGED_OFF arrives: a user with status 3 still shows 3 here.
        GoOffline();
        ShowPane(0);
        m_links.GetContactsPlugin().Stop();
        StopTimer(kOnlineContactsTimer);
        StopTimer(kWanTestTimer);
        m_bUserServerStats = false;
        // Runs until OnLoggedOff stops it.
        StartTimer(kLoggingOffTimer, kAnimationMs);
        SetStatusAndFallbackText(IDS_LOGGING_OFF);
        break;
    case msgSTATUS_CHANGE:
        // Taken as the kernel reports it, without the range check that OnLoggedOn applies to the
        // answer's status.
        m_iOwnStatus = int(lParam);
        m_iIdleStatusAsked = 0;
        break;
    case msgDUPLICATE_LOGIN:
        // Changes just the status, the texts and the notice. Clearing the stores, the own contact
        // and the timers is the work of OnLoggedOff.
        m_iOwnStatus = kStatusOffline;
        ShowLoggedOffTexts(LoadTranslatedString(IDS_NOT_LOGGED_ON));
        ShowPopup(kLoggedInElsewherePopup, "", FormatTranslatedString(IDS_LOGGED_IN_ELSEWHERE, GetProductName()));
        break;
    case msgLOGON_FAIL:
        OnLogonFailed(KernelMessageOf(pPayload.get()));
        break;
    case msgLOGGED_ON_P2P:
        SetStatusAndFallbackText(IDS_LOGGED_ON);
        break;
    case msgShowReloginDlg:
        // Does not come back until the dialog closes, unless one is open already or the switch is
        // missing. The own status is not changed, so the icon needs no refresh.
        ShowRelogonDialog(uint32_t(lParam));
        return 0;
    case msgCloseReloginDlg:
        CloseRelogonDialog();
        return 0;
    case msgCONTACT_RECEIVED:
    case msgCONTACTGROUP_RECEIVED:
    case msgCONTACT_STATUS_CHANGE:
    case msgCONTACT_PROFILE_CHANGE:
    case msgCONTACTGROUP_CHANGE:
    case msgCONTACT_NAME_CHANGE:
    case msgCONTACT_GROUP_CHANGE:
    case msgCONTACT_DELETED:
    case msgCONTACTGROUP_DELETED:
    case msgCONTACT_DISPLAYPICTURE_CHANGE:
    case msgPROFILE_CHANGE:
        return OnContactEvent(wParam, lParam, pPayload.get());
    default:
        // Codes not named above end here too; an unknown one such as 32 leaves status, title and
        // texts as they are.
        return OnMessageEvent(wParam, pPayload.get());
    }
    // Handlers only set m_iOwnStatus; this passes it to the icon. It is read here at the end, so a
    // change made by an event that was handled while a box was open counts as well.
    SetStatusIcon(m_iOwnStatus);
    return 0;
}

void CZeriDarevoDlg::StopTimer(UINT_PTR uiId)
{
    KillTimer(uiId);
}

void CZeriDarevoDlg::SetStatusText(const std::string& sText)
{
    // The copy is kept next to the status bar, whose part 2 shows the text.
    m_sStatusText = sText;
    GetStatusBar().SetText(sText, 2);
}

void CZeriDarevoDlg::SetStatusAndFallbackText(uint32_t uiStringId)
{
    const std::string sText = LoadTranslatedString(uiStringId);
    SetStatusText(sText);
    SetOfflineText(sText);
}

void CZeriDarevoDlg::UpdateWindowTitle()
{
    // With user alice and caller id +31611111111 this gives "ZeriDarevo - alice (+31611111111)".
    const std::string sTitle = FormatLoggedOnTitle(GetProductName(), m_ownContact, GetKernelUi().GetCallerIdForCalls());
    if (GetWindowText() != sTitle)
        SetWindowText(sTitle);
}

// Only shows controls and never hides one. A control that is now switched off must therefore have
// been hidden before, which a log-off between two log-ons sees to.
void CZeriDarevoDlg::ShowCreditControls()
{
    bool bCredits = false;
    bool bFreeDays = false;
    bool bBuyButton = false;
    GetKernelUi().GetCreditControls(bCredits, bFreeDays, bBuyButton);
    // The info tip has no switch of its own and is shown whenever the skin has it.
    const std::pair<const char*, bool> controls[] = {
        {"credits", bCredits}, {"freedays", bFreeDays}, {"buycredit", bBuyButton}, {"infotip", true}};
    for (const auto& [pszId, bShow] : controls) {
        TSkinControl* pRecord = nullptr;
        // FindSkinControl fills pRecord, so it has to come before the tests that read it. A skin
        // may lack a control, or have a record whose window is not made yet; both are passed over.
        if (bShow && FindSkinControl(pszId, pRecord) && pRecord->bApplied && pRecord->pControl != nullptr
            && pRecord->pControl->GetSafeHwnd() != kNoWindow)
            pRecord->pControl->ShowWindow(SW_SHOW);
    }
}

// Builds the own contact from the answer first and then fills everything that depends on it. The
// answer may be null: the contact then stays empty, the status becomes online and the rest still
// runs.
void CZeriDarevoDlg::OnLoggedOn(const CVoipSignalingMessageV2* pAnswer)
{
    GoOnline();
    ShowCreditControls();
    ShowPane(kStartPaneButton);
    CountUsage(eUsageLogonOk);
    // Starting from an empty contact keeps the previous user's data out when the answer brings no
    // user information.
    m_ownContact = TContact();
    if (pAnswer != nullptr && pAnswer->HasUserInfoV2) {
        UserInfoToContact(*pAnswer, m_ownContact, nullptr);
        // Before the list is made: the profile editor shows a verified
        // number and lets it be the caller id by the list's flags.
        if (pAnswer->HasVerificationInfoV1)
            m_ownContact.numberVerified = pAnswer->VerificationInfoV1.aFlags;
        // Outgoing calls read the chosen caller id from this list.
        CPhoneInfoList::GetInstance().FillFromContact(m_ownContact, GetKernelUi().GetCallerIdForCalls());
    }
    m_ownContact.kind = 1;
    // The answer reports the status the service now has for the user; the
    // kernel tells only of later changes.
    const int iLoggedOnStatus = m_ownContact.status;
    // Only statuses in the range from online to appear offline are taken over. An answered 4 or 7
    // is kept, while 2 (offline), 100 or a missing status becomes 3, online.
    m_iOwnStatus = iLoggedOnStatus >= kStatusOnline && iLoggedOnStatus <= kStatusAppearOffline ? iLoggedOnStatus
                                                                                                : kStatusOnline;
    m_ownContact.SetForwardInfo(pAnswer != nullptr && pAnswer->HasForwardInfoV1 ? &pAnswer->ForwardInfoV1 : nullptr);
    if (pAnswer != nullptr && pAnswer->Header.uiMessageType == kLogonAnswerWithNumbers) {
        // The first number, or the last mobile one after it, is the one
        // click-to-call rings.
        for (size_t i = 0; i < m_ownContact.numbers.size(); ++i) {
            // Later writes replace earlier ones under the same key. With numbers 31201234567 (type
            // 1), 31611111111 (type 3), an empty one and 31633333333 (type 3), entries 0, 1 and 3
            // are written in turn and 31633333333 stays. Empty numbers never replace a stored one.
            const bool bCounts = i == 0 || m_ownContact.numberTypes[i] == kMobileNumber;
            if (bCounts && !m_ownContact.numbers[i].empty())
                m_profile.WriteProfileString("Click2Call\\" + m_ownContact.userName, "Cli", m_ownContact.numbers[i]);
        }
    }
    SetStatusAndFallbackText(IDS_LOGGED_ON);
    StopTimer(kConnectingTimer);
    m_pContactsView->Clear();
    m_pContactsView->SetLoggedOnMode(true);
    LoadUserStores();
    // The own contact must be complete by now: the title, the dial field's history, the missed
    // calls, the banner and the account link all use its user name.
    UpdateWindowTitle();
    StartTimer(kIdleTimer, 1000);
    GetKernelUi().SetCodecMode(m_profile.GetProfileInt("Connection", "Speed", 0));
    GetHistoryPane().LoadAll();
    GetSmsPane().RefreshCallerIdList();
    if (auto* pDialField = dynamic_cast<CHistoryCombo*>(GetSkinControl("infocombo"))) {
        // Forgetting first keeps the numbers of two users apart even if no log-off came between
        // them. The history is kept under a key per user, for example CallHistory\alice.
        pDialField->ForgetHistory();
        pDialField->LoadHistory("CallHistory\\" + m_ownContact.userName, "Call_");
    }
    ShowMissedCalls(m_profile.GetProfileInt("CallHistory\\" + m_ownContact.userName, "Missed Calls", 0));
    CheckTellAFriend();
    TBannerValues banner;
    banner.sUserName = m_ownContact.userName;
    banner.iLanguageId = int(GetTranslator().GetLanguageId());
    RefreshBanner(banner);
    UpdateAccountLink(m_ownContact.userName);
    GetStartPane().ShowAccountNotice("", 0);
    UpdateStartPaneFigures(pAnswer);
    UpdateStartPaneContactCount();
    GetDirectCallPane().RefreshCallerIds();
    // The call fills iIntervalMs, so it must stand before the comparison. An interval below the
    // minimum counts as switched off, and the else branch then stops a timer left from an earlier
    // log-on. When allowed, the first request goes out at once and the timer brings the later
    // ones.
    if (int iIntervalMs = 0; GetKernelUi().GetShowOnlineContacts(iIntervalMs) && iIntervalMs >= kMinOnlineContactsMs) {
        GetKernelUi().SendOnlineContactsRequest();
        StartTimer(kOnlineContactsTimer, UINT(iIntervalMs));
    } else {
        StopTimer(kOnlineContactsTimer);
    }
    if (ShowsOutlookContacts())
        StartOutlookContacts();
    // The tick stops this timer itself, so it leads to one WAN test at most for each log-on.
    StartTimer(kWanTestTimer, 30000);
    StartTimer(kCommandLineTimer, kAnimationMs);
}

// Only the status bar takes the caller's text, which may be a reason. The title and the two-line
// offline text are the same for each kind of log-off.
void CZeriDarevoDlg::ShowLoggedOffTexts(const std::string& sStatus)
{
    SetWindowText(FormatLoggedOffTitle(GetProductName()));
    SetStatusText(sStatus);
    SetOfflineText(LoadTranslatedString(IDS_NOT_LOGGED_ON) + "\r\n" + LoadTranslatedString(IDS_CLICK_TO_LOGON));
}

void CZeriDarevoDlg::OnLoggedOff(LPARAM lReason)
{
    BroadcastLoggedOff();
    GoOffline();
    ShowPane(0);
    m_links.GetContactsPlugin().Stop();
    UpdateAccountFigures(nullptr);
    UpdateSubscriptionNotices(nullptr);
    // From here on the user name is gone, so work that needs it has to stand above this line.
    m_ownContact.Reset();
    UpdateAccountLink("");
    GetStartPane().ShowAccountNotice("", 0);
    UpdateStartPaneContactCount();
    StopTimer(kOnlineContactsTimer);
    m_bUserServerStats = false;
    StopTimer(kIdleTimer);
    m_iOwnStatus = kStatusOffline;
    // A reason is itself a string id and is loaded as it stands; 0 falls back to the plain text
    // for not being logged on.
    const uint32_t uiReason = lReason != 0 ? uint32_t(lReason) : IDS_NOT_LOGGED_ON;
    ShowLoggedOffTexts(LoadTranslatedString(uiReason));
    // A log-off can follow a failed connection as well as a log-off in progress, so both
    // animations are stopped.
    StopTimer(kConnectingTimer);
    StopTimer(kLoggingOffTimer);
    m_pContactsView->Clear();
    // Empties the field on the screen; the numbers stored for the user stay for the next log-on.
    if (auto* pDialField = dynamic_cast<CHistoryCombo*>(GetSkinControl("infocombo")))
        pDialField->ForgetHistory();
    // The notice about a log-on elsewhere is not in this list, so a log-off that follows it leaves
    // it to be clicked.
    for (int iPopup : {kMissedCallsPopup, kOfflineMessagePopup, kVoiceMailPopup})
        ClosePopup(iPopup);
    m_pContactsView->SetLoggedOnMode(false);
    ClearUserStores();
    // Calls still ending would reach the history only after it went.
    m_pCalls->Control().KeepCallsInProgressInHistory();
    // Loading while logged off empties the store and forgets the user, so
    // no later save can write an empty history over the user's file.
    GetHistoryPane().Clear(false);
    m_history.Load();
    RefreshBanner({});
}

// Sets status and texts first, so that the window already shows the logged-off state behind
// whatever comes next. The failure then goes one of four ways: to the wizard, to the log-on pane,
// to the update offer, or to a message box followed by the log-on dialog.
void CZeriDarevoDlg::OnLogonFailed(const CVoipSignalingMessageV2* pAnswer)
{
    CountUsage(eUsageLogonFail);
    StopTimer(kConnectingTimer);
    m_iOwnStatus = kStatusOffline;
    ShowLoggedOffTexts(LoadTranslatedString(IDS_NOT_LOGGED_ON));
    // A null answer is allowed and gives the text for an unknown error with code -1.
    const TLogonFailureReport report = MakeLogonFailureReport(pAnswer, GetProductName());
    if (IsGettingStartedRunning()) {
        // The wizard shows it over itself and offers its own way back.
        KeepGettingStartedLogonFailure(report.sMessage, report.sTitle, report.uiStyle);
        return;
    }
    // A log-on from the log-on pane returns there with the reason.
    if (IsLogonPaneEngaged() && !report.bVersionInvalid) {
        ShowLogonPane(report.sMessage);
        return;
    }
    // Comes before the usual box because a new log-on cannot help here; even an engaged log-on
    // pane is passed over for it.
    if (report.bVersionInvalid) {
        // The choice must not wait behind a hidden or minimised window.
        if (!IsWindowVisible() || IsIconic())
            ShowWindow(SW_RESTORE);
        // Lasts to the end of this block, so the live update also starts without the lock.
        Synchronization::CFrameworkLockRelease release;
        const int iAnswer = GetButtonBoxes().ButtonBox(nullptr, report.sMessage, "Error", MB_ICONINFORMATION,
            {LoadTranslatedString(IDS_UPDATE_NOW), LoadTranslatedString(IDS_CLOSE)});
        // Closing the box in any other way counts as "Close" and starts nothing.
        if (iAnswer == kFirstCustomButton)
            RunLiveUpdate(true, VersionChecker::vcirWrongVersion);
        return;
    }
    {
        // The box pumps messages: the kernel's threads need the lock meanwhile.
        Synchronization::CFrameworkLockRelease release;
        m_links.ShowMessageBox(this, report.sMessage, report.sTitle, report.uiStyle);
    }
    // While the box was open, the kernel may have been shut down or the window destroyed. The
    // block above has ended, so the lock is held again for this check.
    if (!GetKernelUi().IsInitialized() || GetSafeHwnd() == kNoWindow)
        return;
    // Released a second time because the log-on dialog is modal too.
    Synchronization::CFrameworkLockRelease release;
    AskForAccount();
}

void CZeriDarevoDlg::ShowRelogonDialog(uint32_t uiDelayMs)
{
    if (!HasCommandLineSwitch("rd"))
        return;
    // The count is -1 before the first attempt. Without the lower bound the cast would turn that
    // into 4294967295 attempts.
    const uint32_t uiAttempts = uint32_t(std::max(0, GetKernelUi().GetReconnectCount()));
    // A further event arrives through the open dialog's own loop. It restarts the count-down in
    // that dialog and returns, so dialogs never pile up.
    if (m_pRelogonDlg != nullptr && m_pRelogonDlg->GetSafeHwnd() != kNoWindow) {
        m_pRelogonDlg->SetNextAttempt(uiDelayMs, uiAttempts);
        return;
    }
    // Must be declared before the dialog, which uses it and has to be destroyed first.
    CRelogonKernel kernel(GetKernelUi());
    CRelogonDlg dialog(kernel, this);
    dialog.SetNextAttempt(uiDelayMs, uiAttempts);
    // Points to a local object, so it must not survive this call.
    m_pRelogonDlg = &dialog;
    {
        // Its loop delivers the kernel's further events, among them the one
        // that closes it.
        Synchronization::CFrameworkLockRelease release;
        dialog.DoModal();
    }
    // CloseRelogonDialog may have cleared the pointer already; the comparison makes sure only this
    // dialog's own entry is removed.
    if (m_pRelogonDlg == &dialog)
        m_pRelogonDlg = nullptr;
}

void CZeriDarevoDlg::CloseRelogonDialog()
{
    if (m_pRelogonDlg == nullptr)
        return;
    // Only ends the modal loop. The dialog object is destroyed in ShowRelogonDialog, once DoModal
    // has returned there.
    if (m_pRelogonDlg->GetSafeHwnd() != kNoWindow)
        m_pRelogonDlg->EndDialog(IDOK);
    // Cleared at once rather than when the loop has ended, so an event in between does not set a
    // count-down in a dialog that is closing.
    m_pRelogonDlg = nullptr;
}

} // namespace Zeq::Ng
