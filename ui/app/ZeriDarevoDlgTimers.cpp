// The main window's timers: one handler for every id the window starts.
// Idle detection sets away and not available, the blinking timers share one
// tick count, the usage report goes weekly, and the missed-call notice and
// the own command line wait for their tick.
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/session/IdleTime.h"
#include "platform/winmsg/WindowMessages.h"
#include "ui/app/CallControl.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowCommands.h"
#include "ui/app/MainWindowConfirmations.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/TimerKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/StartupCommandLine.h"
#include "ui/controls/QualityCtrl.h"
#include "ui/panes/KernelUi.h"
#include "ui/skin/SkinDocument.h"
#include "util/UsageStatistics.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// These apply when the profile has no entry, or one that is zero or negative.
constexpr int kDefaultAwayMinutes = 5;
constexpr int kDefaultNotAvailableMinutes = 20;
constexpr uint64_t kMsPerMinute = 60000;

constexpr UINT kSizeButton = 1057;
constexpr UINT kActiveCallsButton = 1056;

// The quality indicator's levels: no connected call, statistics unread,
// and the best line.
constexpr int kNoCallLevel = 0;
constexpr int kLowestLevel = 1;
constexpr int kBestLevel = 5;
// A line quality of 4 or more shows the best level; any lower value shows the lowest.
constexpr int32_t kGoodLineQuality = 4;

constexpr uint32_t IDS_MISSED_CALLS = 451;
constexpr uint32_t IDS_MISSED_CALLS_HINT = 457;
constexpr int32_t kCallNumberButton = 3;

// RegisterWindowMessage gives the same number for the same text across processes, so the spelling
// must match wherever this message is registered.
constexpr const char* kProtocolMessage = "zeridarevo protocol";

} // namespace

// A window timer repeats until it is stopped, so work meant to run once stops its own timer,
// either here or in its handler. Ids not listed are ignored.
void CZeriDarevoDlg::OnTimer(UINT_PTR uiId)
{
    switch (uiId) {
    case kConnectingTimer:
    case kLoggingOffTimer:
        OnBlinkTimer();
        break;
    case kIdleTimer:
        OnIdleTimer();
        break;
    case kDirectCallNumberTimer:
    // With no command object to serve it, the timer is stopped so that it does not go on ticking
    // for nothing.
    case kDirectCallCallerTimer:
        if (m_pCommands != nullptr)
            m_pCommands->OnDirectCallTimer(uiId);
        else
            StopTimer(uiId);
        break;
    case CMainWindowConfirmations::kGiveUpTimer:
        m_pConfirmations->OnGiveUpTimer();
        break;
    case kBlinkTimer:
        UpdateCallButtons();
        break;
    case kPowerTimer:
        UpdateSessionCalls();
        break;
    case kHourTimer:
        OnStatisticsTimer();
        break;
    case CCallControl::kTrayBlinkTimer:
        m_pCalls->Control().OnTrayBlinkTimer();
        break;
    case CMainWindowTray::kClickTimer:
    case CMainWindowTray::kAddRetryTimer:
    case CMainWindowTray::kComposeRetryTimer:
        m_pTray->OnTimer(uiId);
        break;
    case kButtonSizeTimer:
        OnButtonSizeTimer();
        break;
    case kMsnOfferTimer:
    case kSkypeStepTimer:
    case kSkypeOfferTimer:
    case kOutlookOfferTimer:
        OnImportOfferTimer(uiId);
        break;
    case kWanTestTimer:
        OnWanTestTimer();
        break;
    case kSubscriptionTimer:
        StopTimer(kSubscriptionTimer);
        PurgeSubscriptionNotices();
        break;
    case kStatusTimer:
        OnQualityTimer();
        break;
    case kOnlineContactsTimer:
        OnOnlineContactsTimer();
        break;
    case kSecondTimer:
        LayoutCreditRow();
        break;
    case kMostUsedTimer:
        // Once per burst of contact changes.
        StopTimer(kMostUsedTimer);
        RefillMostUsed();
        break;
    case kMissedCallTimer:
        OnMissedCallTimer();
        break;
    case kCommandLineTimer:
        OnCommandLineTimer();
        break;
    case kVersionCheckTimer:
        OnVersionCheckTimer();
        break;
    case kBalloonTimer:
        OnBalloonTimer();
        break;
    case kPluginWaitTimer:
    case kLogoffWaitTimer:
        OnExitWaitTimer(uiId);
        break;
    default:
        break;
    }
}

void CZeriDarevoDlg::OnBlinkTimer()
{
    Synchronization::CFrameworkLock lock;
    // Even ticks show the online icon and odd ones the offline icon. The count is not reset here,
    // so the blinking goes on from the last phase when logging off follows connecting.
    SetStatusIcon(m_uiBlinkTicks++ % 2 != 0 ? kStatusOffline : kStatusOnline);
}

void CZeriDarevoDlg::OnIdleTimer()
{
    uint64_t uiIdleMs = 0;
    // If the idle time cannot be read, the status stays as it is.
    if (!GetIdleTime().GetIdleMilliseconds(&uiIdleMs))
        return;
    const int iStatus = m_iOwnStatus;
    // Busy and appear offline are the user's own choice.
    if (iStatus == kStatusBusy || iStatus == kStatusAppearOffline)
        return;
    // A zero or negative entry falls back to the default; zero would otherwise make the user away
    // at once. The 64-bit result keeps the product with 60000 from overflowing, as 40000 minutes
    // already would in 32 bits.
    const auto minutes = [this](const char* pszName, int iDefault) {
        const int iMinutes = m_profile.GetProfileInt("General", pszName, iDefault);
        return uint64_t(iMinutes > 0 ? iMinutes : iDefault);
    };
    int iWanted = iStatus;
    // The longer limit is tested first, or it would never be reached. With the defaults, 1300000
    // ms gives not available, 400000 ms gives away, and exactly 300000 ms is not yet away. Below
    // both limits only away and not available go back to online.
    if (uiIdleMs > minutes("NotAvailableMinutes", kDefaultNotAvailableMinutes) * kMsPerMinute)
        iWanted = kStatusNotAvailable;
    else if (uiIdleMs > minutes("AwayMinutes", kDefaultAwayMinutes) * kMsPerMinute)
        iWanted = kStatusAway;
    else if (iStatus == kStatusAway || iStatus == kStatusNotAvailable)
        iWanted = kStatusOnline;
    // One request until the kernel reports a status.
    if (iWanted == iStatus || iWanted == m_iIdleStatusAsked)
        return;
    // Without this note, each tick would send the same request again while the own status had not
    // yet changed.
    m_iIdleStatusAsked = iWanted;
    m_pTimerKernel->SetUserStatus(uint16_t(iWanted));
}

void CZeriDarevoDlg::OnStatisticsTimer()
{
    Synchronization::CFrameworkLock lock;
    // The timer keeps running while logged off, so a report that is due waits for a later tick.
    if (!GetKernelUi().IsLoggedOn())
        return;
    // The counters are loaded anew at each tick. If sending fails they are left alone, and the
    // next tick tries again.
    CUsageStatistics statistics;
    statistics.Load();
    // The counters start again only once the service has them.
    if (statistics.IsReportDue() && m_pTimerKernel->SendClientInfo(statistics))
        statistics.Reset();
}

void CZeriDarevoDlg::OnButtonSizeTimer()
{
    if (!IsOnline() || !m_buttonLayout.bSizeAutoHide)
        return;
    RECT window {};
    GetWindowRect(&window);
    // A width equal to iSmallWidth is not narrow. The two buttons take opposite values, so one
    // replaces the other.
    const bool bNarrow = window.right - window.left < m_buttonLayout.iSmallWidth;
    for (const auto& [uiButton, bShow] : {std::pair {kSizeButton, bNarrow}, {kActiveCallsButton, !bNarrow}}) {
        CWnd* pButton = GetDlgItem(uiButton);
        // ShowWindow is called only on a change, which spares a repaint at each tick.
        if (pButton != nullptr && pButton->IsWindowVisible() != bShow)
            pButton->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    }
}

void CZeriDarevoDlg::OnQualityTimer()
{
    CQualityCtrl* pQuality = GetStatusBar().GetQualityCtrl();
    // The tick can come while the status bar has no indicator, or one without a window yet.
    if (pQuality == nullptr || pQuality->GetSafeHwnd() == kNoWindow)
        return;
    int iLevel = kNoCallLevel;
    // An id of -1 means no connected call, which leaves level 0. With a call, iQuality counts only
    // if the read succeeded: a quality of 4 gives level 5, while 3 or a failed read gives level 1.
    if (const int32_t iCallId = m_pTimerKernel->FindConnectedCall(); iCallId != -1) {
        int32_t iQuality = 0;
        iLevel = m_pTimerKernel->GetCallLineQuality(iCallId, iQuality) && iQuality >= kGoodLineQuality ? kBestLevel
                                                                                                       : kLowestLevel;
    }
    pQuality->SetQuality(iLevel);
}

void CZeriDarevoDlg::OnOnlineContactsTimer()
{
    Synchronization::CFrameworkLock lock;
    if (GetKernelUi().IsLoggedOn())
        GetKernelUi().SendOnlineContactsRequest();
    else
        StopTimer(kOnlineContactsTimer);
}

void CZeriDarevoDlg::OnMissedCallTimer()
{
    Synchronization::CFrameworkLock lock;
    StopTimer(kMissedCallTimer);
    // While either pop-up is showing nothing new appears and the stored count stays, but the
    // caller and text are still cleared below.
    if (!IsPopupVisible(kOfflineMessagePopup) && !IsPopupVisible(kMissedCallsPopup)) {
        // The account name is part of the section, so each account has its own count.
        const std::string sSection = "CallHistory\\" + m_ownContact.userName;
        const int iMissed = m_profile.GetProfileInt(sSection, "Missed Calls", 0);
        // One missed call gets a notice with a call-back button, and its count is reset. With
        // more, say 3, the pop-up names the number and the profile keeps the 3.
        if (iMissed == 1) {
            m_profile.WriteProfileInt(sSection, "Missed Calls", 0);
            TTaskbarButton button;
            button.iCommand = kCallNumberButton;
            button.sCaption = "C";
            button.sText = m_sMissedCaller;
            button.hBitmap = GetCallBackImage();
            // The button is a local, so the pointer is good only during this call.
            ShowNotice(m_sMissedCallText, &button);
        } else if (iMissed > 1) {
            ShowPopup(kMissedCallsPopup, FormatTranslatedString(IDS_MISSED_CALLS, iMissed),
                LoadTranslatedString(IDS_MISSED_CALLS_HINT));
        }
    }
    m_sMissedCaller.clear();
    m_sMissedCallText.clear();
}

void CZeriDarevoDlg::OnCommandLineTimer()
{
    Synchronization::CFrameworkLock lock;
    StopTimer(kCommandLineTimer);
    if (IsStartupCommandLineHandled())
        return;
    // Marked before anything is handed over, because the SendMessage below runs its handler at
    // once and a repeated tick must not act twice. A command line with nothing to hand over counts
    // as handled too.
    MarkStartupCommandLineHandled();
    TCommandLineHandOver handOver;
    if (!GetCommandLineHandOver(handOver))
        return;
    // An SMS number wins: a plain number given with it is not written. The values are stored
    // before the message goes out, so its handler can already find them.
    if (handOver.sSmsNumber.empty()) {
        WriteHandOverValue("TempNumber", handOver.sNumber);
    } else {
        WriteHandOverValue("TempSmsNumber", handOver.sSmsNumber);
        WriteHandOverValue("TempSmsMessage", handOver.sSmsText);
    }
    // This window only: a broadcast would make every running copy act.
    SendMessage(RegisterWindowMessage(kProtocolMessage));
}

} // namespace Zeq::Ng
