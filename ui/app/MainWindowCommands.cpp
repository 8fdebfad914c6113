/*
 * Carries out requests from other programs against the main window: it reads contacts, call
 * history and audio device names, steers running calls, and works the window's panes, dial text,
 * status and SMS. Queries fill the caller's containers under the framework lock, while changes
 * that need the window are posted to it as messages or run after a short timer. New calls and SMS
 * are handed to the confirmations object instead of being started here. Values needed by a later
 * step, such as the direct-call numbers and the SMS text and originator, wait in members between
 * requests.
 */
#include "ui/app/MainWindowCommands.h"

#include "client/calls/Call.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/stores/ContactStore.h"
#include "client/stores/HistoryStore.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "framework/core/FrameworkLock.h"
#include "platform/TextCodec.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/UiTypes.h"
#include "ui/app/CallControl.h"
#include "ui/app/CommandServiceBridge.h"
#include "ui/app/CommandServiceWords.h"
#include "ui/app/MainWindowConfirmations.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/panes/ChildDlgDirectCall.h"
#include "ui/app/SessionKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "util/LabelSettings.h"
#include "util/md5/MD5Checksum.h"

#include <algorithm>

namespace Zeq::Ng {

using namespace Platform;
using namespace VoipApi;

namespace {

constexpr UINT kSignInCommand = 32790;
constexpr UINT kSignOutCommand = 32789;
constexpr UINT kSignOutAndForgetCommand = 33225;
constexpr UINT kIdleIntervalMs = 1000;
// Travels as the lParam of kCallControlMsg and must stay equal to the operation that OnCallControl
// handles as eVoipApiApplyDevices, or a changed device is kept but not passed to the calls.
constexpr int kApplyDevices = 7;
// The user-interface actions' timers run once, after this.
constexpr UINT kActionTimerMs = 100;
constexpr int kDirectCallPaneButton = 1053;
// No is the default: Return alone never lets a program in.
constexpr UINT kApprovalStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;

} // namespace

CMainWindowCommands::CMainWindowCommands(CZeriDarevoDlg& window)
    : m_window(window)
{
}

// Kind 0 gives the own contact, kind 1 the whole store, kind 2 the first contact whose first
// number equals sText exactly. An empty store fails kind 1 only: a kind 2 search without a match
// returns true with an empty list, so callers must look at the list too.
bool CMainWindowCommands::GetContacts(int nKind, const std::string& sText, std::vector<TContact>& contacts)
{
    Synchronization::CFrameworkLock lock;
    contacts.clear();
    if (nKind == 0) {
        contacts.push_back(m_window.GetOwnContact());
        return true;
    }
    CContactStore& store = m_window.GetKernelUi().GetContactStore();
    TContact contact;
    for (bool bFound = store.GetFirst(contact); bFound; bFound = store.GetNext(contact)) {
        if (nKind == 1) {
            contacts.push_back(contact);
        } else if (nKind == 2 && contact.phoneNrInfoNumbers[0] == sText) {
            contacts.push_back(contact);
            return true;
        }
    }
    return nKind != 1 || !contacts.empty();
}

// Walks the history in store order and copies the calls out as text records. True with an empty
// list means there are no calls.
bool CMainWindowCommands::GetCallRecords(std::vector<TVoipApiCallRecord>& records)
{
    Synchronization::CFrameworkLock lock;
    records.clear();
    CHistoryStore& store = m_window.GetHistoryStore();
    uint32_t uiId = 0;
    for (bool bFound = store.GetFirst(uiId); bFound; bFound = store.GetNext(uiId)) {
        if (store.GetEntryKind(uiId) != THistoryEntry::kCall)
            continue;
        // The entry kind alone is not enough, as the fields below need a CCall; the cast gives
        // null for another type or a missing call, and the entry is skipped.
        auto* pCall = dynamic_cast<CCall*>(store.GetCall(uiId));
        if (pCall == nullptr)
            continue;
        TVoipApiCallRecord record;
        record.sOtherParty = pCall->GetDisplayName();
        record.iCallType = pCall->GetCallType();
        pCall->GetDurationText(record.sDuration);
        record.sEndCause = pCall->GetEndCauseText();
        record.sStartTime = pCall->GetStartTimeText(false, 0);
        records.push_back(std::move(record));
    }
    return true;
}

// The stored value must equal the full path, not merely exist under the hashed name. A missing
// value reads as the empty default, which cannot match because an empty path is turned down first.
bool CMainWindowCommands::IsApproved(const std::string& sExecutable)
{
    return !sExecutable.empty()
        && m_window.GetProfile().GetProfileString(kApprovedSection, Md5TextOfString(sExecutable), {}) == sExecutable;
}

// Yes is written to the profile and so outlasts this run; any other answer goes into m_refused,
// which lives only in memory.
void CMainWindowCommands::AskApproval(const std::string& sExecutable)
{
    if (sExecutable.empty() || m_refused.count(sExecutable) != 0 || !m_asking.insert(sExecutable).second
        || IsApproved(sExecutable))
        return;
    const std::string sQuestion = "Allow this program to control " + GetProductName() + "?\r\n\r\n" + sExecutable
        + "\r\n\r\nIt could place calls and send SMS at your charge and read your contacts and call history.";
    // The path is already in m_asking here, so a second request for it that arrives while the box
    // is open returns without another box.
    const bool bYes = m_window.m_links.ShowMessageBox(&m_window, sQuestion, GetProductName(), kApprovalStyle) == IDYES;
    m_asking.erase(sExecutable);
    if (bYes)
        m_window.GetProfile().WriteProfileString(kApprovedSection, Md5TextOfString(sExecutable), sExecutable);
    else
        m_refused.insert(sExecutable);
}

// Operations come in pairs, even to read and odd to write, and half the number picks the option.
// For example, 4 reads sOutput and 5 writes it, since both halve to index 2.
bool CMainWindowCommands::AudioDevice(int nOperation, std::string& sName)
{
    Synchronization::CFrameworkLock lock;
    TAppOptions& options = m_window.m_options.Values();
    std::string* const apNames[] = {&options.sOutputSP, &options.sInputSP, &options.sOutput, &options.sInput};
    if (nOperation < 0 || nOperation > 7)
        return false;
    // The range check above must come first: operation 8 would index past the four names.
    std::string& sKept = *apNames[nOperation / 2];
    if (nOperation % 2 == 0) {
        sName = sKept;
        return true;
    }
    // Trims blanks at both ends; a name of blanks only becomes empty. For two spaces, "Mic" and a
    // tab, uiFirst is 2 and the last kept position 4, giving length 3.
    const std::string sTrimmed = [&] {
        const size_t uiFirst = sName.find_first_not_of(" \t\r\n");
        if (uiFirst == std::string::npos)
            return std::string();
        return sName.substr(uiFirst, sName.find_last_not_of(" \t\r\n") - uiFirst + 1);
    }();
    // Only a real change is stored and posted, so writing the same name again does not disturb
    // running calls. The post leaves the applying to the window's thread.
    if (sTrimmed != sKept) {
        sKept = sTrimmed;
        PostMessage(m_window.GetSafeHwnd(), CCommandServiceBridge::kCallControlMsg, 0, kApplyDevices);
    }
    return true;
}

// An empty target is answered at once through done; otherwise done moves into the request and is
// no longer usable here. The known-contact flag and the user name are not used.
void CMainWindowCommands::PlaceCall(bool, const std::string& sTarget, bool bFlag, bool bDirectCall, const std::string&,
    uint32_t uiKind, std::function<void(bool, uint32_t)> done)
{
    if (sTarget.empty()) {
        done(false, 0);
        return;
    }
    CMainWindowConfirmations::TCall call;
    call.iKind = static_cast<int32_t>(uiKind);
    call.sDestination = sTarget;
    call.bQuiet = true;
    call.bSkipSetupCheck = bFlag;
    call.bClick2Call = bDirectCall;
    call.done = std::move(done);
    m_window.GetConfirmations().Ask(std::move(call));
}

void CMainWindowCommands::Report(int32_t iCallId, int iOperation, const std::string& sText)
{
    m_window.m_links.NotifyCommandServiceCallInfo(iCallId, iOperation, sText);
}

void CMainWindowCommands::OnCallControl(WPARAM wParam, LPARAM lParam)
{
    ICallKernel& kernel = m_window.GetCallControl().GetCallKernel();
    const auto iCallId = static_cast<int32_t>(wParam);
    const auto iOperation = static_cast<int>(lParam);
    int32_t iDirection = 0;
    switch (iOperation) {
    case eVoipApiHold: kernel.HoldCall(iCallId, true, false); break;
    case eVoipApiAnswerOrResume:
        // IsCallRinging fills iDirection, so it has to stand left of the comparison. The hold is
        // released below whether or not the call was answered here.
        if (kernel.IsCallRinging(iCallId, iDirection) && iDirection == 1)
            kernel.AnswerCall(iCallId);
        kernel.HoldCall(iCallId, false, false);
        break;
    case eVoipApiEndCall: kernel.EndCall(iCallId, "End call by voipapi", 1, 8000); break;
    case eVoipApiReportPartnerHandle:
    case eVoipApiReportPartnerDisplayName: Report(iCallId, iOperation, kernel.GetCallDisplayName(iCallId)); break;
    case eVoipApiReportType: Report(iCallId, iOperation, CommandService::GetCallTypeWord(kernel.GetCallType(iCallId))); break;
    case eVoipApiApplyDevices: {
        const TAppOptions& options = m_window.GetOptions();
        m_window.m_pSessionKernel->NotifyCallsOfDeviceChange(options.sInput, options.sOutput);
        break;
    }
    case eVoipApiReportActiveCalls: {
        std::string sIds;
        // Rows 3 and 7 are reported as "3, 7", and no rows as an empty text; the report goes out
        // under call id 0.
        for (const int32_t iRow : m_window.GetCallControl().GetRows())
            sIds += (sIds.empty() ? "" : ", ") + std::to_string(iRow);
        Report(0, iOperation, sIds);
        break;
    }
    case eVoipApiReportStatus: {
        const std::vector<int32_t>& rows = m_window.GetCallControl().GetRows();
        std::string sWord;
        // A call id that is not among the rows is reported with an empty word, without asking the
        // kernel about it.
        if (std::find(rows.begin(), rows.end(), iCallId) != rows.end()) {
            CommandService::TCallState state;
            state.bRinging = kernel.IsCallRinging(iCallId, iDirection);
            state.bActive = kernel.IsCallActive(iCallId);
            const int32_t iEndCause = kernel.GetCallEndCause(iCallId);
            state.bEndCauseKnown = iEndCause > 0;
            // Zero or a negative cause counts as unknown. The clamp keeps -1, say, from turning
            // into 4294967295 in the unsigned field.
            state.uiEndCause = static_cast<uint32_t>(std::max(iEndCause, 0));
            sWord = CommandService::GetCallStatusWord(state);
        }
        Report(iCallId, iOperation, sWord);
        break;
    }
    default: break;
    }
}

// The timer is stopped first because window timers repeat; otherwise the pane would be brought up
// again at every interval.
void CMainWindowCommands::OnDirectCallTimer(UINT_PTR uiId)
{
    m_window.StopTimer(uiId);
    Synchronization::CFrameworkLock lock;
    m_window.ShowPane(kDirectCallPaneButton);
    CChildDlgDirectCall& pane = m_window.GetDirectCallPane();
    if (uiId == CZeriDarevoDlg::kDirectCallNumberTimer) {
        pane.SetDestinationNumber(m_sDirectCallNumber);
        return;
    }
    m_window.SetClick2CallValue(m_sDirectCallCaller);
    pane.EnableInput(m_window.m_pSessionKernel->IsLoggedOn());
}

// The reply text is set before the word is checked, so the caller receives it with a false result
// as well.
bool CMainWindowCommands::SetUserStatus(const std::string& sWord, std::string& sOut)
{
    CommandService::TStatusWord word;
    const bool bKnown = CommandService::FindStatusWord(sWord, word);
    sOut = word.pszReply;
    if (!bKnown)
        return false;
    switch (word.eCommand) {
    case CommandService::EStatusCommand::SignInOrOnline:
        if (m_window.m_pSessionKernel->IsLoggedOn()) {
            m_window.m_pSessionKernel->SetUserStatus(word.uiStatus);
            m_window.StartTimer(CZeriDarevoDlg::kIdleTimer, kIdleIntervalMs);
        } else {
            m_window.SendMessage(WM_COMMAND, kSignInCommand, 0);
        }
        // Returns past the StopTimer at the end, which would otherwise stop the idle timer just
        // started for the online status.
        return true;
    case CommandService::EStatusCommand::SignOut: m_window.SendMessage(WM_COMMAND, kSignOutCommand, 0); break;
    case CommandService::EStatusCommand::SignOutAndForgetPassword:
        m_window.SendMessage(WM_COMMAND, kSignOutAndForgetCommand, 0);
        break;
    case CommandService::EStatusCommand::SetStatus: m_window.m_pSessionKernel->SetUserStatus(word.uiStatus); break;
    }
    m_window.StopTimer(CZeriDarevoDlg::kIdleTimer);
    return true;
}

// Accepts only a flagged mobile number of the own contact, and falls back to the saved caller id
// otherwise. The result is the number now in force, which may differ from the input.
std::string CMainWindowCommands::SetSmsOriginator(const std::string& sInput)
{
    Synchronization::CFrameworkLock lock;
    const TContact own = m_window.GetOwnContact();
    const std::string sAlternative = CommandService::GetAlternativeNumber(sInput);
    std::vector<std::string> mobiles;
    own.GetMobileNumbers(mobiles);
    // Without this, a number from an earlier request would survive a failed match and hide the
    // fallback.
    m_sSmsOriginator.clear();
    for (const std::string& sMobile : mobiles) {
        if (!sInput.empty() && own.HasFlaggedNumber(sMobile)
            && (sMobile == sInput || (!sAlternative.empty() && sMobile == sAlternative))) {
            m_sSmsOriginator = sMobile;
            break;
        }
    }
    CSettingsZeriDarevo& settings = GetSettingsZeriDarevo();
    if (m_sSmsOriginator.empty())
        m_sSmsOriginator = settings.GetCallerIdForSMS();
    if (settings.SetCallerIdForSMS(m_sSmsOriginator))
        settings.Save();
    return m_sSmsOriginator;
}

// True means that the digits were posted, not that they have been sent. The call id is valid only
// after a successful parse, hence the order of the two tests.
bool CMainWindowCommands::SendDtmf(const std::string& sInput)
{
    std::string sDigits;
    int32_t iCallId = 0;
    if (!CommandService::ParseDtmf(sInput, sDigits, iCallId) || !m_window.GetCallControl().GetCallKernel().IsCallConnectedOrHeld(iCallId))
        return false;
    // The cast through unsigned char keeps a character above 127 from being sign-extended into a
    // huge WPARAM; '5' arrives as 53.
    for (const char c : sDigits)
        PostMessage(m_window.GetSafeHwnd(), CZeriDarevoDlg::kRemoteKeyMsg, static_cast<unsigned char>(c), 0);
    return true;
}

// Pane actions are tried first, then keys, then the rest. Pane 0 means no pane, but key 0 is a
// valid key, so only a negative key falls through to the switch.
bool CMainWindowCommands::UiAction(EVoipApiUiAction eAction, const std::string& sParameter, std::string& sOut)
{
    if (const UINT uiPane = CommandService::GetActionPane(eAction); uiPane != 0) {
        m_window.ShowPane(static_cast<int>(uiPane));
        return true;
    }
    if (const int32_t iKey = CommandService::GetActionKey(eAction, sParameter); iKey >= 0) {
        PostMessage(m_window.GetSafeHwnd(), CZeriDarevoDlg::kRemoteKeyMsg, static_cast<WPARAM>(iKey), 0);
        return true;
    }
    switch (eAction) {
    case eUiFocus: m_window.BringToFront(); return true;
    case eUiMinimize:
        m_window.ShowWindow(SW_MINIMIZE);
        m_window.ShowWindow(SW_HIDE);
        return true;
    case eUiKeyPressed:
    case eUiKeyReleased: return false; // no key
    case eUiDeleteAll: m_window.ClearDialNumber(); return true;
    case eUiSetDialText: m_window.SetDialNumber(sParameter); return true;
    case eUiGetDialText: sOut = m_window.GetDialNumber(); return true;
    case eUiSendDtmf: return SendDtmf(sParameter);
    case eUiGetActiveTab: sOut = std::to_string(m_window.GetCurrentPane()); return true;
    case eUiSetUserStatus: return SetUserStatus(sParameter, sOut);
    // A timer carries only its id, so the number waits in the member. A second number set before
    // the timer fires replaces the first.
    case eUiSetDirectCallTo:
        m_sDirectCallNumber = sParameter;
        m_window.StartTimer(CZeriDarevoDlg::kDirectCallNumberTimer, kActionTimerMs);
        sOut = m_sDirectCallNumber;
        return true;
    case eUiSetDirectCallFrom:
        m_sDirectCallCaller = sParameter;
        m_window.StartTimer(CZeriDarevoDlg::kDirectCallCallerTimer, kActionTimerMs);
        sOut = m_sDirectCallCaller;
        return true;
    case eUiSetSmsText:
        m_sSmsText = CommandService::CutToCharacters(sParameter, CommandService::kMaxSmsTextCharacters);
        sOut = m_sSmsText;
        return true;
    // Lists the numbers that SetSmsOriginator would accept, joined by commas, rather than the one
    // currently chosen.
    case eUiGetSmsOriginator: {
        Synchronization::CFrameworkLock lock;
        const TContact own = m_window.GetOwnContact();
        std::vector<std::string> mobiles;
        own.GetMobileNumbers(mobiles);
        sOut.clear();
        for (const std::string& sMobile : mobiles) {
            if (own.HasFlaggedNumber(sMobile))
                sOut += (sOut.empty() ? "" : ", ") + sMobile;
        }
        return true;
    }
    case eUiSetSmsOriginator: sOut = SetSmsOriginator(sParameter); return true;
    case eUiSendSms: {
        // Asked in turn; the reply does not wait for the answer.
        sOut = sParameter;
        // Without a number or a kept text nothing is asked, yet the action still reports success.
        if (sParameter.empty() || m_sSmsText.empty())
            return true;
        // The saved caller id is fetched only while no originator is kept. The inner block
        // releases the lock before the question is raised.
        if (m_sSmsOriginator.empty()) {
            Synchronization::CFrameworkLock lock;
            m_sSmsOriginator = GetSettingsZeriDarevo().GetCallerIdForSMS();
        }
        m_window.GetConfirmations().Ask(CMainWindowConfirmations::TSms {sParameter, m_sSmsOriginator, m_sSmsText});
        return true;
    }
    default: return false;
    }
}

} // namespace Zeq::Ng
