// The main window's handling of the kernel's call, message and account
// notifications: the incoming call's object, pop-up texts of the service,
// offline messages, SMS notices and results, missed calls, statistics.
#include "client/calls/Call.h"
#include "client/calls/IncomingCall.h"
#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactStore.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "desktop/shell/SmsDeliveryReport.h"
#include "desktop/shell/TaskbarWnd.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/ChildDlgHistory.h"
#include "ui/panes/ChildDlgSms.h"
#include "ui/panes/KernelUi.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// Why an incoming call is refused before it rings.
constexpr int32_t kCauseBusy = 2;
// Goes with bRefused set; the busy cause leaves that flag alone.
constexpr int32_t kCauseNotAllowed = 24;
// Queued message kinds.
constexpr uint16_t kQueuedChat = 1;
constexpr uint16_t kQueuedSmsNotice = 3;
constexpr uint16_t kQueuedMissedCall = 6;
// Statistics and bonus answers with another result code are dropped before they change anything.
constexpr uint16_t kResultOk = 1;
constexpr uint16_t kEndCauseVerificationOffer = 55;
constexpr WPARAM kVerificationOfferKind = 3;
// In milliseconds, so the timer for a missed call's text runs five seconds.
constexpr UINT kMissedCallTextMs = 5000;

// 307 takes the caller's number and 451 the count of calls; 768 is the wording for exactly one
// call.
constexpr uint32_t IDS_MISSED_CALL_FROM = 307;
constexpr uint32_t IDS_CALL_BACK_NOW = 310;
constexpr uint32_t IDS_MISSED_CALLS = 451;
constexpr uint32_t IDS_MISSED_CALLS_HINT = 457;
constexpr uint32_t IDS_ONE_MISSED_CALL = 768;

// "<BR>" in any letter case is a line break.
std::string WithLineBreaks(const std::string& sText)
{
    // Copies the text byte by byte and swaps each four-byte tag for CR LF. Setting bit 0x20 turns
    // 'B' into 'b' and 'R' into 'r', so one comparison covers both cases. The length test keeps
    // the look-ahead inside the text: in "one<BR>two" the tag is found at i = 3, since 3 + 4 is
    // within 10, and the copy goes on at 7.
    std::string sResult;
    for (size_t i = 0; i < sText.size();) {
        if (i + 4 <= sText.size() && sText[i] == '<' && (sText[i + 1] | 0x20) == 'b' && (sText[i + 2] | 0x20) == 'r'
            && sText[i + 3] == '>') {
            sResult += "\r\n";
            i += 4;
        } else {
            sResult += sText[i++];
        }
    }
    return sResult;
}

} // namespace

// Adds one to the count kept in the profile under the own contact's user name, so each user has a
// separate count. A value not yet written reads as 0, which makes the first call 1. The new total
// is returned for ShowMissedCalls.
int CZeriDarevoDlg::CountMissedCall()
{
    const std::string sSection = "CallHistory\\" + m_ownContact.userName;
    const int iMissed = m_profile.GetProfileInt(sSection, "Missed Calls", 0) + 1;
    m_profile.WriteProfileInt(sSection, "Missed Calls", iMissed);
    return iMissed;
}

// Does nothing for a count of zero or less, and does not come up while the offline-message pop-up
// is visible. A count of 1 takes the fixed sentence, 3 the one with the number put in.
void CZeriDarevoDlg::ShowMissedCalls(int iMissed)
{
    if (iMissed <= 0 || IsPopupVisible(kOfflineMessagePopup))
        return;
    ShowPopup(kMissedCallsPopup,
        iMissed == 1 ? LoadTranslatedString(IDS_ONE_MISSED_CALL) : FormatTranslatedString(IDS_MISSED_CALLS, iMissed),
        LoadTranslatedString(IDS_MISSED_CALLS_HINT));
}

// Settles the refusal cause first, then the devices, and then starts the call in the kernel.
// Refused and busy calls are started too, carrying their cause, so the kernel learns of every
// setup that gets this far.
void CZeriDarevoDlg::OnInboundCall(const CVoipSignalingMessageV2* pSetup)
{
    if (pSetup == nullptr)
        return;
    IKernelUi& kernel = GetKernelUi();
    const std::string sCaller = pSetup->HasSourceV3 ? pSetup->SourceV3.sNumber : std::string();
    TIncomingCall call;
    uint32_t uiKind = 0;
    // AllowCalls 1 admits only callers in the contact store; the default 0 admits everyone. This
    // test comes before the busy test, so a stranger who calls during another call gets cause 24
    // and is not counted as missed.
    if (m_profile.GetProfileInt("Privacy", "AllowCalls", 0) == 1 && !kernel.GetContactStore().Exists(sCaller, uiKind)) {
        call.iRefuseCause = kCauseNotAllowed;
        call.bRefused = true;
    } else if (m_profile.GetProfileInt("General", "AllowMultiCalls", 0) == 0 && kernel.GetActiveCallIds(nullptr) > 0) {
        // The count is raised before the pop-up, which therefore includes this call.
        ShowMissedCalls(CountMissedCall());
        call.iRefuseCause = kCauseBusy;
    }
    call.hOwnerWnd = GetSafeHwnd();
    call.uiUiMessage = kCallMsg;
    // The devices and values every new call gets.
    const ICallWindow::TOptions options = m_pCalls->GetOptions();
    // The speakerphone has its own pair of devices, so output and input must switch together.
    call.sSpeaker = options.bSpeakerPhone ? options.sOutputSP : options.sOutput;
    call.sMicrophone = options.bSpeakerPhone ? options.sInputSP : options.sInput;
    call.bAutoVolume = options.bAutoVolume;
    call.i64Balance = options.i64Balance;
    const int32_t iCallId = kernel.StartIncomingCall(*pSetup, call);
    // A caller through the service who shows the number gets the contact's
    // name.
    if (iCallId < 0 || IsDirectCallSetup(*pSetup) || (pSetup->HasSourceV3 && pSetup->SourceV3.bFirstFlag))
        return;
    // A negative id means there is no call to name. Direct calls and callers with bFirstFlag set
    // have also left by now, so a hidden number is not shown as a contact.
    std::string sName;
    bool bAmbiguous = false;
    if (kernel.GetContactStore().FindByNumber(sCaller, m_ownContact.country, sName, uiKind, bAmbiguous, false)
        && !sName.empty())
        kernel.SetCallName(iCallId, sName);
}

// Stores or applies one queued message by its kind, then acknowledges it. The switch must not
// return early: empty chats and unknown kinds also have to reach the acknowledgement at the end.
// Only a payload without a queued message goes unanswered.
void CZeriDarevoDlg::OnQueuedMessage(const CVoipSignalingMessageV2* pMessage)
{
    if (pMessage == nullptr || !pMessage->HasQueuedMessageV2)
        return;
    const auto& queued = pMessage->QueuedMessageV2;
    switch (queued.uiValue) {
    case kQueuedChat:
        if (!queued.sMessageText.empty()) {
            auto pQueued = std::make_unique<TQueuedMessage>();
            pQueued->time = GetKernelUi().GetSmsContext().GetCurrentTime();
            pQueued->sender = queued.sFirstText;
            pQueued->text = WithLineBreaks(queued.sMessageText);
            RefreshHistoryEntry(m_history.AddQueuedMessage(std::move(pQueued)));
            // With either pop-up already up, the message is only stored and the visible one stays.
            if (!IsPopupVisible(kOfflineMessagePopup) && !IsPopupVisible(kMissedCallsPopup))
                ShowMissedCallPopup();
        }
        break;
    case kQueuedSmsNotice: {
        // The notice's bytes are read up to its length, NUL or not.
        std::string sGuid;
        ApplySmsDeliveryReport(*this, *pMessage, &sGuid);
        // The report's GUID, filled in by the call above, tells the pane which SMS to redraw. The
        // save follows so that the new delivery state is in the history file before the
        // acknowledgement goes out.
        GetHistoryPane().RefreshSms(sGuid);
        m_history.Save();
        break;
    }
    case kQueuedMissedCall: {
        // For this kind the message text is the caller's number. Nothing pops up here: number and
        // text wait in members while the timer runs, and a further missed call overwrites both.
        auto pCall = std::make_unique<CCall>();
        pCall->InitMissedCallRecord(queued.sMessageText, queued.tDateTime);
        RefreshHistoryEntry(m_history.AddCall(std::move(pCall)));
        CountMissedCall();
        m_sMissedCaller = queued.sMessageText;
        m_sMissedCallText = FormatPopupText(LoadTranslatedString(IDS_MISSED_CALL_FROM), queued.sMessageText) + "\r\n\r\n"
            + LoadTranslatedString(IDS_CALL_BACK_NOW);
        StartTimer(kMissedCallTimer, kMissedCallTextMs);
        break;
    }
    default:
        break;
    }
    // The id is the service's own from the message, sent back once the work above is done.
    GetKernelUi().SendQueuedMessageAck(queued.iValue);
}

void CZeriDarevoDlg::OnSmsResponse(const CVoipSignalingMessageV2* pMessage)
{
    if (pMessage == nullptr || !pMessage->HasGuidV1)
        return;
    // An answer whose GUID matches no stored SMS changes nothing.
    if (TSmsRecord* pSms = m_history.FindSmsByGuid(pMessage->GuidV1.sGuid)) {
        pSms->OnServerMessage(*pMessage, GetKernelUi().GetSmsContext());
        GetHistoryPane().RefreshSms(pMessage->GuidV1.sGuid);
        m_history.Save();
    }
}

void CZeriDarevoDlg::OnUserServerStats(const CVoipSignalingMessageV2* pMessage)
{
    if (pMessage == nullptr || !pMessage->HasResultV1 || pMessage->ResultV1.uiResultCode != kResultOk)
        return;
    // A good answer without figures clears the flag; the old figures stay in the array, so the
    // flag must be read before them. The array must be at least as long as the message's aValues.
    m_bUserServerStats = pMessage->HasUserServerStatsV1;
    if (m_bUserServerStats)
        std::copy(std::begin(pMessage->UserServerStatsV1.aValues), std::end(pMessage->UserServerStatsV1.aValues),
            m_userServerStats.begin());
    SetStatusText(m_sStatusText);
}

void CZeriDarevoDlg::OnBonusResponse(const CVoipSignalingMessageV2* pMessage)
{
    if (pMessage == nullptr || !pMessage->HasEndCauseV1 || !pMessage->HasResultV1
        || pMessage->ResultV1.uiResultCode != kResultOk)
        return;
    // Posted, not called, so the offer is handled after this event has returned.
    if (pMessage->EndCauseV1.uiEndCause == kEndCauseVerificationOffer)
        PostMessage(kVerificationOfferMsg, kVerificationOfferKind, LPARAM(kVerificationOfferKind));
}

// The text is passed on unformatted, so a percent sign in it is shown as it is.
void CZeriDarevoDlg::OnPopupMessage(const std::string& sText)
{
    BringToFront();
    // The box pumps messages: the kernel's threads need the lock meanwhile.
    Synchronization::CFrameworkLockRelease release;
    m_links.ShowMessageBox(this, sText, GetProductName(), 0);
}

// Routes one kernel event to its handler and returns 0, also for events it does not know. The
// handlers shown here check their message for null themselves, so an event with no payload or the
// wrong one is ignored.
LRESULT CZeriDarevoDlg::OnMessageEvent(WPARAM wParam, const TPayload* pPayload)
{
    switch (wParam) {
    case msgINBOUND_CALL:
        OnInboundCall(KernelMessageOf(pPayload));
        break;
    case msgPopupMessage:
        // The text comes in a payload type of its own; the cast gives null for another type or for
        // no payload, and no box is shown.
        if (const auto* pText = dynamic_cast<const TKernelTextPayload*>(pPayload))
            OnPopupMessage(pText->sText);
        break;
    case msgQueuedMessage:
        OnQueuedMessage(KernelMessageOf(pPayload));
        break;
    case msgSmsResponse:
        OnSmsResponse(KernelMessageOf(pPayload));
        break;
    case msgUSStats:
        OnUserServerStats(KernelMessageOf(pPayload));
        break;
    case msgBonusQueryResponse:
        OnBonusResponse(KernelMessageOf(pPayload));
        break;
    case msgBALANCE:
        UpdateAccountFigures(KernelMessageOf(pPayload));
        break;
    case msgSubscriptionMutation:
        UpdateSubscriptionNotices(KernelMessageOf(pPayload));
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Zeq::Ng
