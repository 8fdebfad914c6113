/*
 * Turns the events of calls and click-to-calls into changes of the main window, the history, the
 * contacts and the profile, and starts, answers and ends calls on request. Events enter through
 * OnCallEvent and OnClick2CallEvent, which take the framework lock and branch on the code.
 * Requests enter through StartCall, which settles whether the destination is a contact, a number
 * or a user name and then hands it to the factory. m_rows holds the ids shown as active calls, a
 * group id standing for the legs of a forked call, and m_selected the marked ones. Message boxes
 * run with the lock let go, so call state read before one may be stale after it.
 */
#include "ui/app/CallControl.h"

#include <algorithm>
#include <cctype>

#include "client/calls/Call.h"
#include "client/calls/ClickToCall.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactStore.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "countries/PhoneNumber.h"
#include "desktop/shell/TaskbarWnd.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TraceSuspender.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Dialog.h"
#include "ui/controls/HtmlDraw.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Platform;
using Lock = Synchronization::CFrameworkLock;
using Release = Synchronization::CFrameworkLockRelease;

namespace {

constexpr uint32_t IDS_IS_CALLING = 155;
constexpr uint32_t IDS_ONE_MINUTE_LEFT = 183;
constexpr uint32_t IDS_EMPTY_NUMBER = 187;
constexpr uint32_t IDS_END_ALL_CALLS = 289;
constexpr uint32_t IDS_ALREADY_CALLING = 406;
constexpr uint32_t IDS_BEING_CALLED = 407;
constexpr uint32_t IDS_ONE_SETUP = 408;
constexpr uint32_t IDS_MISSED_CALLS = 451;
constexpr uint32_t IDS_MISSED_CALL_HINT = 457;
constexpr uint32_t IDS_OUTGOING_ACTIVE = 462;
constexpr uint32_t IDS_BALANCE_TOO_LOW = 469;
constexpr uint32_t IDS_DESTINATION_NOT_FREE = 490;
constexpr uint32_t IDS_FREE_TIME_LIMIT = 491;
constexpr uint32_t IDS_TEST_TIME_LIMIT = 503;
constexpr uint32_t IDS_PARTY_NOT_FOUND = 546;
constexpr uint32_t IDS_MAX_TRIAL_CALLS = 566;
constexpr uint32_t IDS_NOT_WITH_PHONE_TO_PHONE = 618;
constexpr uint32_t IDS_ONE_MISSED_CALL = 768;

// The texts from here on go to the window as they stand; unlike the IDS_ ones they do not pass
// through the translated strings.
constexpr const char* kMultipleContacts
    = "Multiple contacts found.\nPlease select the contact you want to call from your contactlist.";
constexpr const char* kConferenceQuestion
    = "Do you want to start a conference call?\r\nIf you click 'no' the current call will be put on hold, if you "
      "click 'yes' you will be able to talk with both parties simultaneously.";
constexpr const char* kCallingYourself = "Sorry, you cannot call yourself.";
// FormatTextWith puts the factory's error text in place of %s.
constexpr const char* kUnableToStart = "Unable to start the call.\r\nError: %s";
// StartCall compares the trimmed destination with this name and ignores case, so " riva123 "
// starts the echo test too.
constexpr const char* kEchoTestUser = "RIVA123";
// A call can report this text in place of a number; OfferAddContact compares it exactly and then
// offers nothing.
constexpr const char* kPrivateNumber = "private number";

// End causes and call kinds as the calls report them.
constexpr int32_t kCauseNormal = 1;
constexpr int32_t kCauseBusy = 2;
// AnswerIncomingCall also gives this cause to an outgoing call it drops, so OnCallEnded checks the
// direction as well before it counts a missed call.
constexpr int32_t kCauseMissed = 3;
constexpr int32_t kCauseInvalidNumber = 9;
constexpr int32_t kIncoming = 1;
constexpr int32_t kOutgoing = 2;
constexpr int32_t kTypeInboundDirect = 3;
constexpr int32_t kTypeOutboundRelayed = 2;
constexpr int32_t kTypeOutboundDirect = 4;
// The two relayed types are treated alike: ringback only for a call in a group, and a verification
// offer after a call that ended normally.
constexpr int32_t kTypeOutboundRelayedOther = 31;
// Account notice kinds of the start pane and the account page's codes.
constexpr int32_t kNoticeDestinationNotFree = 3;
constexpr int32_t kNoticeBalanceTooLow = 4;
constexpr int32_t kNoticeFreeTimeLimit = 5;
constexpr int32_t kNoticeTestTimeLimit = 6;
constexpr int32_t kNoticeClick2CallBalance = 9;
constexpr int32_t kNoticeClick2CallFreeLimit = 10;
constexpr int32_t kNoticeClick2CallTestLimit = 11;
constexpr uint32_t kCallInfoRemoteHeld = 10;
// The kinds of the verification offer after a call and a click-to-call.
constexpr uint32_t kVerifyAfterCall = 8;
constexpr uint32_t kVerifyAfterClick2Call = 9;
// At one tick a second, the check on each tenth tick in OnTrayBlinkTimer comes once in ten
// seconds.
constexpr uint32_t kTrayBlinkMs = 1000;

// Pop-up buttons: answer, hang up, call the user, call the number.
constexpr int32_t kButtonAnswer = 0;
constexpr int32_t kButtonHangup = 1;
constexpr int32_t kButtonCallUser = 2;
constexpr int32_t kButtonCallNumber = 3;

// Calls and click-to-calls each have a text payload type of their own, so both are tried. A null
// payload or one of another type gives an empty string, because dynamic_cast yields null for it.
std::string PayloadText(const TPayload* pPayload)
{
    if (const auto* pText = dynamic_cast<const CCall::TTextPayload*>(pPayload))
        return pText->sText;
    if (const auto* pText = dynamic_cast<const CClick2Call::TTextPayload*>(pPayload))
        return pText->sText;
    return {};
}

// Cuts blanks and line ends from both sides but keeps inner ones. In "  +31 20 " the first kept
// character is at 2 and the last at 7, so 7 - 2 + 1 = 6 characters remain: "+31 20".
std::string Trim(const std::string& sText)
{
    const auto first = sText.find_first_not_of(" \t\r\n");
    // A blank text has to leave here: substr throws when its start lies beyond the end, as npos
    // does.
    if (first == std::string::npos)
        return {};
    return sText.substr(first, sText.find_last_not_of(" \t\r\n") - first + 1);
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal with three iterators reads as many
    // characters from b as a has.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               // The lambda takes unsigned char because tolower is undefined for negative values,
               // which a plain char may hold.
               return std::tolower(x) == std::tolower(y);
           });
}

// Removes the first occurrence only; a text without the part stays unchanged.
void EraseFirst(std::string& sText, const std::string& sPart)
{
    if (const auto pos = sText.find(sPart); pos != std::string::npos)
        sText.erase(pos, sPart.size());
}

} // namespace

// Reduces a number to digits and '+'. "+31 (0)20 55" first loses "(0)" and then its blanks, which
// gives "+312055". A text without digits or '+' comes out empty, and StartNumberCall relies on
// that to refuse it.
std::string CleanPhoneNumber(const std::string& sNumber)
{
    std::string sClean = sNumber;
    // The bracketed zero must go before the other characters do. Once the brackets were stripped,
    // its 0 would look like any other digit and "+31 (0)20" would become "+31020".
    EraseFirst(sClean, "(0)");
    EraseFirst(sClean, "( 0 )");
    std::erase_if(sClean, [](unsigned char c) { return !std::isdigit(c) && c != '+'; });
    return sClean;
}

CCallControl::CCallControl(ICallKernel& kernel, ICallFactory& factory, ICallWindow& window,
    CContactStore& contacts, IProfileStore& profile)
    : m_kernel(kernel)
    , m_factory(factory)
    , m_window(window)
    , m_contacts(contacts)
    , m_profile(profile)
{
}

// Handles the events of plain calls. lParam carries the call id; the payload, where there is one,
// carries a text or a copy of the call. The lock is held throughout, except where a case opens a
// Release for a box or page.
void CCallControl::OnCallEvent(WPARAM uiCode, LPARAM lParam, TPayload* pPayload)
{
    // A call's tick arrives every second for every call: no trace lines.
    const CTraceSuspender quiet(uiCode == CCall::msgUpdateCall);
    Lock lock;
    const auto iId = static_cast<int32_t>(lParam);
    switch (uiCode) {
    case CCall::msgAddCallToUI: {
        // The flag makes the window's priority change once for a run of calls;
        // ReturnFromActiveCalls takes it back when the last row goes.
        if (!m_bHighPriority) {
            m_bHighPriority = true;
            m_window.SetHighPriority(true);
        }
        if (iId < 0)
            break;
        uint32_t uiGroupId = 0;
        // The row goes under the group id when the call has a group. Legs 7 and 8 of group 3 both
        // lead to row 3, so the second leg adds no row.
        ShowActiveCalls(m_kernel.GetCallGroupId(iId, uiGroupId) ? static_cast<int32_t>(uiGroupId) : iId);
        break;
    }
    case CCall::msgRemoveCallFromUI:
        RemoveRow(iId);
        break;
    case CCall::msgAppendToHistory:
        // The record as the call ended: the kernel may have let it go since.
        if (auto* pCopy = dynamic_cast<CCall::TCallCopyPayload*>(pPayload); pCopy != nullptr && pCopy->pCall)
            AddCallToHistory(std::move(pCopy->pCall));
        else
            AddCallToHistory(m_kernel.CopyCall(iId));
        break;
    case CCall::msgAppendToHistoryV2:
        // Here the payload is the only source: without a copy nothing is written, and the kernel
        // is not asked.
        if (auto* pCopy = dynamic_cast<CCall::TCallCopyPayload*>(pPayload))
            AddCallToHistory(std::move(pCopy->pCall));
        break;
    case CCall::msgConnecting:
    case CCall::msgCallFailed:
    case CCall::msgUpdateCall:
        m_window.RefreshCallRow(iId);
        Notify(iId, static_cast<uint32_t>(uiCode));
        break;
    case CCall::msgCleanup: {
        // The value stays -1 unless DeleteCall fills in a group, and it decides which id the row
        // to remove was shown under.
        int32_t iGroupId = -1;
        m_kernel.DeleteCall(iId, iGroupId);
        RemoveRow(iGroupId != -1 ? iGroupId : iId);
        break;
    }
    case CCall::msgConnected:
        OnConnected(iId);
        Notify(iId, static_cast<uint32_t>(uiCode));
        break;
    case CCall::msgCallEnded:
        OnCallEnded(iId, false);
        break;
    case CCall::msgPresentInboundCall:
        OnIncomingCall(iId);
        break;
    case CCall::msgStopRing:
        m_window.CloseIncomingCallPopup(iId);
        m_window.Ring(false);
        Notify(iId, static_cast<uint32_t>(uiCode));
        break;
    case CCall::msgStartRingback: {
        // A direct outbound call gets the local ringback in any case, a relayed one only as part
        // of a group.
        const int32_t iType = m_kernel.GetCallType(iId);
        uint32_t uiGroupId = 0;
        if (iType == kTypeOutboundDirect
            || ((iType == kTypeOutboundRelayed || iType == kTypeOutboundRelayedOther)
                && m_kernel.GetCallGroupId(iId, uiGroupId)))
            m_window.Ringback(true);
        Notify(iId, static_cast<uint32_t>(uiCode));
        break;
    }
    case CCall::msgStopRingback: {
        // A forked call rings back while any outgoing leg still rings.
        uint32_t uiGroupId = 0;
        int32_t iDirection = 0;
        if (m_kernel.GetCallGroupId(iId, uiGroupId)
            && m_kernel.IsCallRinging(static_cast<int32_t>(uiGroupId), iDirection) && iDirection == kOutgoing)
            break;
        m_window.Ringback(false);
        Notify(iId, static_cast<uint32_t>(uiCode));
        break;
    }
    case CCall::msgDisplayText: {
        // The text is copied out before the lock is let go. The Release ends with the case, so the
        // lock is held again afterwards.
        const std::string sText = PayloadText(pPayload);
        Release release;
        m_window.ShowMessageBox(sText, {}, MB_OK);
        break;
    }
    case CCall::msgLocalHeld:
        Notify(iId, static_cast<uint32_t>(uiCode));
        break;
    case CCall::msgOptAddContact: {
        std::string sNumber;
        std::string sName;
        // A call that already has a name needs no offer; OfferAddContact then checks the number
        // against the contacts.
        if (m_kernel.GetCallNumberAndName(iId, sNumber, sName, nullptr) && sName.empty())
            OfferAddContact(sNumber);
        break;
    }
    case CCall::msgDestinationNotFree:
        m_window.ShowAccountNotice(LoadTranslatedString(IDS_DESTINATION_NOT_FREE), kNoticeDestinationNotFree);
        break;
    case CCall::msgBalanceTooLow:
        m_window.ShowAccountNotice(LoadTranslatedString(IDS_BALANCE_TOO_LOW), kNoticeBalanceTooLow);
        break;
    case CCall::msgFreeTimeLimitReached:
        ShowLimitNotice(IDS_FREE_TIME_LIMIT, pPayload, kNoticeFreeTimeLimit);
        break;
    case CCall::msgTestTimeLimitReached:
        ShowLimitNotice(IDS_TEST_TIME_LIMIT, pPayload, kNoticeTestTimeLimit);
        break;
    case CCall::msgOtherPartyNotFound: {
        const std::string sUser = PayloadText(pPayload);
        Release release;
        // On Yes the search opens with the user name the payload brought.
        if (m_window.ShowRememberingBox("OtherPartyNotFound", LoadTranslatedString(IDS_PARTY_NOT_FOUND),
                MB_YESNO | MB_ICONQUESTION)
            == IDYES)
            m_window.ShowSearchDialog(sUser);
        break;
    }
    case CCall::msgMaxFreeTrialCallsReached:
        OnTrialCallsUsedUp(static_cast<int32_t>(uiCode));
        break;
    case CCall::msgRemoteHeld:
        // This goes out as call information with its own code, not through Notify as a call
        // status.
        if (m_window.IsCommandServiceStarted())
            m_window.NotifyCallInfo(iId, kCallInfoRemoteHeld);
        break;
    case CCall::msgNoCreditsToStartCall:
    case CCall::msgNoCreditsToCompleteCall: {
        Release release;
        m_window.OpenAccountPage({}, static_cast<int32_t>(uiCode));
        break;
    }
    case CCall::msgOneMinuteLeft: {
        Release release;
        m_window.OpenAccountPage(LoadTranslatedString(IDS_ONE_MINUTE_LEFT), static_cast<int32_t>(uiCode));
        break;
    }
    default:
        // The banner and voice-mail SMS notices need the banner and SMS
        // parts of the window; other codes are not the calls'.
        break;
    }
}

// Handles the events of click-to-calls. A click-to-call has no group here, so its rows are added
// and removed under its own id, and the command service gets no status from these cases.
void CCallControl::OnClick2CallEvent(WPARAM uiCode, LPARAM lParam, TPayload* pPayload)
{
    Lock lock;
    const auto iId = static_cast<int32_t>(lParam);
    switch (uiCode) {
    case CClick2Call::msgClick2CallAddToUI:
        if (!m_bHighPriority) {
            m_bHighPriority = true;
            m_window.SetHighPriority(true);
        }
        if (iId >= 0)
            ShowActiveCalls(iId);
        break;
    case CCall::msgRemoveCallFromUI:
        RemoveRow(iId);
        break;
    case CClick2Call::msgClick2CallAppendToHistory: {
        int32_t iEndCause = 0;
        // The end cause is fetched together with the copy because the record is moved into the
        // history before the cause is looked at. A null copy skips both steps.
        if (std::unique_ptr<IHistoryRecord> pRecord = m_kernel.CopyClick2Call(iId, iEndCause)) {
            m_window.AddClick2CallToHistory(std::move(pRecord));
            if (iEndCause == kCauseInvalidNumber) {
                Release release;
                m_window.ShowInvalidNumberBox();
            }
        }
        break;
    }
    case CClick2Call::msgClick2CallASideConnected: {
        // The payload holds the A side's number. Once that side has connected, the number is kept
        // as the user's caller number and offered to the own profile.
        const std::string sNumber = PayloadText(pPayload);
        OnClick2CallNumberConfirmed(sNumber);
        AddConfirmedNumberToProfile(sNumber);
        break;
    }
    case CClick2Call::msgClick2CallConnected:
        OnConnected(iId);
        break;
    case CClick2Call::msgClick2CallCleanup: {
        int32_t iGroupId = -1;
        m_kernel.DeleteCall(iId, iGroupId);
        RemoveRow(iId);
        break;
    }
    case CClick2Call::msgClick2CallUpdate:
        m_window.RefreshCallRow(iId);
        break;
    case CClick2Call::msgClick2CallEnded:
        OnCallEnded(iId, true);
        break;
    case CClick2Call::msgClick2CallOptAddContact: {
        std::string sASide;
        std::string sBSide;
        m_kernel.GetClick2CallNumbers(iId, sASide, sBSide);
        // The A side is the user's own number, so only the B side can be a new contact.
        OfferAddContact(sBSide);
        break;
    }
    case CClick2Call::msgClick2CallBalanceTooLow:
        m_window.ShowAccountNotice(LoadTranslatedString(IDS_BALANCE_TOO_LOW), kNoticeClick2CallBalance);
        break;
    case CClick2Call::msgClick2CallFreeTimeLimitReached:
        ShowLimitNotice(IDS_FREE_TIME_LIMIT, pPayload, kNoticeClick2CallFreeLimit);
        break;
    case CClick2Call::msgClick2CallTestTimeLimitReached:
        ShowLimitNotice(IDS_TEST_TIME_LIMIT, pPayload, kNoticeClick2CallTestLimit);
        break;
    case CClick2Call::msgClick2CallMaxFreeTrialCallsReached:
        OnTrialCallsUsedUp(static_cast<int32_t>(uiCode));
        break;
    default:
        break;
    }
}

// iValue carries the call id for answering and hanging up, with -1 for none; the two call buttons
// use sText as the destination instead.
void CCallControl::OnTaskbarButton(const TTaskbarButton& button)
{
    switch (button.iCommand) {
    case kButtonAnswer:
        if (button.iValue != -1)
            AnswerIncomingCall(button.iValue);
        break;
    case kButtonHangup:
        if (button.iValue != -1)
            m_kernel.EndCall(button.iValue, "End call by taskwindow-button", kCauseNormal, kEndCleanupMs);
        break;
    case kButtonCallUser:
    case kButtonCallNumber: {
        TCallRequest request;
        // Kind 1 makes StartCall take the text as a user name and kind 2 as a number. Neither goes
        // through the speed-dial or contact lookup, which is for kind 0.
        request.iKind = button.iCommand == kButtonCallUser ? 1 : 2;
        request.sDestination = button.sText;
        StartCall(request);
        break;
    }
    default:
        break;
    }
}

void CCallControl::ShowActiveCalls(int32_t iRowId)
{
    // A forked call's legs share the group's row.
    if (std::find(m_rows.begin(), m_rows.end(), iRowId) == m_rows.end()) {
        // The pane is noted for the first row only. By the second call the active calls pane is
        // usually on show already, and noting it then would lose the pane to go back to.
        if (m_rows.empty())
            m_uiReturnPane = m_window.GetCurrentPane();
        m_rows.push_back(iRowId);
        m_window.RefreshCallRow(iRowId);
    }
    if (m_window.GetOptions().bActiveCallsAutoHide)
        m_window.ShowActiveCallsButton(true);
    m_window.ShowPane(kActiveCallsPane);
}

// Takes a row out, and its mark with it, so a later row with the same id does not start out
// selected. An unknown id changes nothing, so a removal event followed by a cleanup event for the
// same call returns to the old pane just once.
void CCallControl::RemoveRow(int32_t iRowId)
{
    const auto it = std::find(m_rows.begin(), m_rows.end(), iRowId);
    if (it == m_rows.end())
        return;
    m_rows.erase(it);
    m_selected.erase(iRowId);
    m_window.RefreshCallRow(iRowId);
    if (m_rows.empty())
        ReturnFromActiveCalls();
}

// Undoes what the first call's event and ShowActiveCalls set up: the priority, the pane and the
// auto-hidden button. RemoveRow calls it when the last row is gone.
void CCallControl::ReturnFromActiveCalls()
{
    if (m_bHighPriority) {
        m_bHighPriority = false;
        m_window.SetHighPriority(false);
    }
    m_window.ShowPane(m_uiReturnPane);
    m_uiReturnPane = 0;
    if (m_window.GetOptions().bActiveCallsAutoHide) {
        m_window.ShowActiveCallsButton(false);
        // The noted pane may have been the active calls pane itself. With its button hidden, the
        // start pane takes its place.
        if (m_window.GetCurrentPane() == kActiveCallsPane)
            m_window.ShowPane(kStartPane);
    }
}

// Serves both kinds of call. The options are read once, so the steps below work with the same
// settings.
void CCallControl::OnConnected(int32_t iCallId)
{
    const ICallWindow::TOptions options = m_window.GetOptions();
    if (options.bHideOnConnection)
        m_window.HideWindow();
    // A count of 1 means this is the only active call. Further calls find the blink timer running
    // and leave it alone.
    if (m_kernel.GetActiveCallIds(nullptr) == 1) {
        m_window.StartTimer(CCallControl::kTrayBlinkTimer, kTrayBlinkMs);
        if (options.bOnTopWhenConnected)
            m_window.SetTopmost(true);
    }
    m_window.RefreshCallRow(iCallId);
    // A time of 0 turns the automatic adding of contacts off.
    if (options.uiAutoAddContactMs != 0)
        m_kernel.ArmAutoAddContact(iCallId, options.uiAutoAddContactMs);
}

// Brings the window in line with the calls that are left, then deals with the ended one: status,
// missed call and verification offer. The order of the first steps matters, since resuming a held
// call decides whether a connected call is found below.
void CCallControl::OnCallEnded(int32_t iCallId, bool bClick2Call)
{
    if (!bClick2Call)
        m_window.CloseIncomingCallPopup(iCallId);
    // Resumes a held call that is left alone. With one call held and one talking, the end of the
    // second leaves one active and one held call, and the held one continues. With two calls left
    // nothing is resumed, as the user has to choose.
    if (m_kernel.GetActiveCallIds(nullptr) == 1 && m_kernel.CountLocallyHeldCalls() == 1)
        m_kernel.HoldCall(m_kernel.FindLocallyHeldCall(), false, true);
    // While somebody is talking, another call only gives the waiting tone. With no connected call
    // left and one still ringing, the real ring takes over.
    if (m_kernel.FindConnectedCall() == -1 && m_kernel.CountRingingCalls() > 0) {
        m_window.CallWaitingTone(false);
        m_window.Ring(true);
    }
    // With the last active call gone, the tray, the topmost state and the WAN test that StartCall
    // stopped go back to their idle state.
    if (m_kernel.GetActiveCallIds(nullptr) == 0) {
        m_window.StopTimer(CCallControl::kTrayBlinkTimer);
        m_window.SetTrayStatus();
        m_window.SetTopmost(false);
        m_window.StartWanTest();
    }
    std::string sDuration;
    // True only if the option is on and the kernel has a duration text for the call; an empty text
    // counts as not talked.
    const bool bTalked = m_window.GetOptions().bVerificationAfterConnect
        && m_kernel.GetCallDurationText(iCallId, sDuration) && !sDuration.empty();
    if (bClick2Call) {
        int32_t iEndCause = 0;
        if (bTalked && m_kernel.GetClick2CallEndCause(iCallId, iEndCause) && iEndCause == kCauseNormal)
            m_window.OfferVerification(kVerifyAfterClick2Call);
        // Click-to-calls stop here: no status is sent and no missed call is counted for them.
        return;
    }
    Notify(iCallId, CCall::msgCallEnded);
    const int32_t iEndCause = m_kernel.GetCallEndCause(iCallId);
    // Both tests are needed, since an outgoing call dropped for an incoming one ends with the same
    // cause.
    if (iEndCause == kCauseMissed && m_kernel.GetCallDirection(iCallId) == kIncoming)
        OnMissedCall();
    const int32_t iType = m_kernel.GetCallType(iCallId);
    if (bTalked && (iType == kTypeOutboundRelayed || iType == kTypeOutboundRelayedOther) && iEndCause == kCauseNormal)
        m_window.OfferVerification(kVerifyAfterCall);
}

// The count is kept in the profile under the user's name, so each user has their own and
// GetMissedCallCount reads the same value. A stored 0 becomes 1 and shows the text for one call; a
// stored 1 becomes 2 and shows the text with the number.
void CCallControl::OnMissedCall()
{
    const std::string sSection = "CallHistory\\" + m_kernel.GetUserName();
    const int iCount = m_profile.GetProfileInt(sSection, "Missed Calls", 0) + 1;
    m_profile.WriteProfileInt(sSection, "Missed Calls", iCount);
    if (iCount == 1)
        m_window.ShowMissedCallPopup(
            LoadTranslatedString(IDS_ONE_MISSED_CALL), LoadTranslatedString(IDS_MISSED_CALL_HINT));
    else
        m_window.ShowMissedCallPopup(
            FormatTranslatedString(IDS_MISSED_CALLS, iCount), LoadTranslatedString(IDS_MISSED_CALL_HINT));
}

int CCallControl::GetMissedCallCount()
{
    return m_profile.GetProfileInt("CallHistory\\" + m_kernel.GetUserName(), "Missed Calls", 0);
}

// The options decide whether the window comes up and the pop-up shows; the ring and the status go
// out in any case.
void CCallControl::OnIncomingCall(int32_t iCallId)
{
    const ICallWindow::TOptions options = m_window.GetOptions();
    if (options.bShowOnIncomingCall)
        m_window.BringToFront();
    if (options.bIncomingPopup)
        m_window.ShowIncomingCallPopup(iCallId,
            FormatPopupText(LoadTranslatedString(IDS_IS_CALLING), m_kernel.GetCallDisplayName(iCallId)),
            m_kernel.GetCallType(iCallId) == kTypeInboundDirect);
    m_window.Ring(true);
    Notify(iCallId, CCall::msgPresentInboundCall);
}

// Offers to save a number unless a contact has it already. An empty number or the private number
// text gives nothing to save, so no dialog opens.
void CCallControl::OfferAddContact(const std::string& sNumber)
{
    std::string sName;
    uint32_t uiKind = 0;
    bool bAmbiguous = false;
    if (m_contacts.FindByNumber(sNumber, m_window.GetOptions().eCountry, sName, uiKind, bAmbiguous, false))
        return;
    if (!sNumber.empty() && sNumber != kPrivateNumber)
        m_window.ShowAddContactDialog(sNumber);
}

// The payload's text is the value that goes into the translated string; without a text payload an
// empty string goes in.
void CCallControl::ShowLimitNotice(uint32_t uiStringId, const TPayload* pPayload, int32_t iKind)
{
    m_window.ShowAccountNotice(FormatTranslatedString(uiStringId, PayloadText(pPayload)), iKind);
}

void CCallControl::OnTrialCallsUsedUp(int32_t iCode)
{
    // With the bonus enabled, a query goes out in place of the account page.
    if (m_window.GetOptions().bBonusEnabled) {
        m_kernel.SendBonusQuery();
        return;
    }
    Release release;
    m_window.OpenAccountPage(LoadTranslatedString(IDS_MAX_TRIAL_CALLS), iCode);
}

// Saves the number under the key GetClick2CallValue reads, so the next click-to-call need not ask,
// then has the window read it again.
void CCallControl::OnClick2CallNumberConfirmed(const std::string& sNumber)
{
    m_profile.WriteProfileString("Click2Call\\" + m_kernel.GetUserName(), "Cli", sNumber);
    m_window.ReloadCallerNumber();
}

// Puts a confirmed number into the user's own contact if it is valid there, not yet listed and a
// slot is free. A copy of the contact is changed, and it takes effect only through UpdateProfile.
void CCallControl::AddConfirmedNumberToProfile(const std::string& sNumber)
{
    // Numbers compare by their digits: the record keeps them without '+'.
    auto digits = [](std::string sText) {
        std::erase_if(sText, [](unsigned char c) { return !std::isdigit(c); });
        return sText;
    };
    if (!IsValidPhoneNumber(sNumber, m_window.GetOptions().eCountry, false))
        return;
    TContact own = m_window.GetOwnContact();
    const std::string sDigits = digits(sNumber);
    // "+31 20 55" and "312055" both come down to 312055 and count as the same number.
    if (std::any_of(own.numbers.begin(), own.numbers.end(), [&](const std::string& s) { return digits(s) == sDigits; }))
        return;
    const auto free = std::find_if(own.numbers.begin(), own.numbers.end(), [](const std::string& s) { return s.empty(); });
    // With no free slot the number is dropped; nothing in the profile is overwritten.
    if (free == own.numbers.end())
        return;
    *free = sNumber.starts_with('+') ? sNumber.substr(1) : sNumber;
    // numberTypes runs parallel to numbers, so the type goes in at the index of the slot just
    // filled.
    own.numberTypes[static_cast<size_t>(free - own.numbers.begin())] = 1;
    m_kernel.UpdateProfile(own);
}

// Takes ownership of the record and passes it on to the window. A null record is ignored, which
// lets the event cases hand over whatever the kernel or the payload gave them.
void CCallControl::AddCallToHistory(std::unique_ptr<CCall> pCall)
{
    if (!pCall)
        return;
    // This must be read before the move, after which pCall is null.
    const bool bInvalidNumber = pCall->GetEndCause() == kCauseInvalidNumber;
    m_window.AddCallToHistory(std::move(pCall));
    if (bInvalidNumber) {
        Release release;
        m_window.ShowInvalidNumberBox();
    }
}

// Writes the calls still running into the history without ending them. The ids are collected
// first, so the loop does not walk a list the kernel may change; a call that yields no record is
// skipped.
void CCallControl::KeepCallsInProgressInHistory()
{
    Lock lock;
    std::vector<int32_t> ids;
    m_kernel.GetActiveCallIds(&ids);
    for (const int32_t iId : ids)
        if (std::unique_ptr<CCall> pRecord = m_kernel.TakeHistoryRecord(iId))
            m_window.AddCallToHistory(std::move(pRecord));
}

void CCallControl::Notify(int32_t iCallId, uint32_t uiCode)
{
    if (m_window.IsCommandServiceStarted())
        m_window.NotifyCallStatus(iCallId, uiCode);
}

// A quiet request gets a pop-up and does not wait for the user; otherwise a box with the lock
// released waits for OK. The pop-up draws HTML, so the text is escaped for it, while the box takes
// it plain.
void CCallControl::ShowError(bool bQuiet, const std::string& sText)
{
    if (bQuiet) {
        // The reason may hold what the caller handed over.
        m_window.ShowErrorPopup(CHtmlDraw::Escape(sText));
        return;
    }
    AskReleased(sText, {}, MB_OK | MB_ICONERROR);
}

// Other events can run while the box is open, so rows and call states may differ on return. The
// lock is taken again before the caller goes on, as the Release ends with this method.
int CCallControl::AskReleased(const std::string& sText, const std::string& sCaption, UINT uiStyle)
{
    Release release;
    return m_window.ShowMessageBox(sText, sCaption, uiStyle);
}

// Decides whether to offer verification. The limits apply only to offers made after a call; an
// offer for another reason is shown without a check and without counting.
CCallControl::TVerificationOffer CCallControl::OnVerificationOffer(uint32_t uiReason)
{
    constexpr int kMaxOffersAfterCalls = 3;
    TVerificationOffer offer;
    if (uiReason == kVerifyAfterCall || uiReason == kVerifyAfterClick2Call) {
        const TContact own = m_window.GetOwnContact();
        std::string sVerified;
        // Nothing is offered if a number is already flagged or if no number slot is empty.
        if (own.GetFirstFlaggedNumber(sVerified)
            || std::none_of(own.numbers.begin(), own.numbers.end(), [](const auto& s) { return s.empty(); }))
            return offer;
        const std::string sSection = "Verification\\" + m_kernel.GetUserName();
        const int iCount = m_profile.GetProfileInt(sSection, "Count", 0);
        // Both after-call kinds share one stored count per user. Counts of 0, 1 and 2 still show
        // an offer and are raised by one; at 3 the offers stop.
        if (iCount >= kMaxOffersAfterCalls)
            return offer;
        m_profile.WriteProfileInt(sSection, "Count", iCount + 1);
        if (uiReason == kVerifyAfterClick2Call)
            offer.sNumber = GetClick2CallValue();
    }
    offer.bShow = true;
    return offer;
}

// Gives an empty string if no number was stored for the user, which StartCall takes as the sign to
// ask for one.
std::string CCallControl::GetClick2CallValue()
{
    return m_profile.GetProfileString("Click2Call\\" + m_kernel.GetUserName(), "Cli", {});
}

// Starts a call from a request. Kind 0 is still open and is settled by speed dial and ResolveKind,
// kind 2 goes to StartNumberCall and the rest to StartDirectCall. The new id is written through
// piCallId, which holds -1 until a call has been started.
bool CCallControl::StartCall(TCallRequest& request)
{
    Lock lock;
    int32_t iLocalId = -1;
    // Callers without interest in the id leave the pointer null; the local stands in, so later
    // steps can write through it unchecked.
    if (request.piCallId == nullptr)
        request.piCallId = &iLocalId;
    // Once tried, the echo test's outcome is the result: going on would
    // start a second call to the same name.
    if (EqualsIgnoringCase(Trim(request.sDestination), kEchoTestUser))
        return StartEchoTestCall(request.bQuiet, *request.piCallId);
    // The test is stopped before a call is set up; OnCallEnded starts it again once no call is
    // active.
    m_window.StopWanTest();
    *request.piCallId = -1;
    const std::string sDestination = Trim(request.sDestination);

    if (!request.bSkipSetupCheck) {
        for (int32_t iRow : m_rows) {
            int32_t iDirection = 0;
            if (!m_kernel.IsCallSettingUp(iRow, iDirection))
                continue;
            const uint32_t uiText = iDirection == kIncoming ? IDS_BEING_CALLED
                : iDirection == kOutgoing                   ? IDS_ALREADY_CALLING
                                                            : IDS_ONE_SETUP;
            // The box lets other events change m_rows, so the method must return right after it
            // and not go on with the loop.
            AskReleased(LoadTranslatedString(uiText), {}, MB_OK | MB_ICONERROR);
            return false;
        }
    }
    const bool bShift = m_window.IsShiftDown();
    // Kind 2 skips the speed dial and ResolveKind below, as both act on kind 0 only.
    if (bShift)
        request.iKind = 2;
    // Typed text that is a speed-dial number calls its contact; Shift dials
    // the text itself.
    TContact speedDialContact;
    // This has to come before ResolveKind: a speed-dial number such as "5" consists of digits and
    // could be taken for a phone number there.
    if (request.iKind == 0 && m_window.FindSpeedDialContact(sDestination, speedDialContact)) {
        request.bIsContact = true;
        return m_window.CallContact(speedDialContact);
    }
    if (request.iKind == 0) {
        bool bHandled = false;
        const bool bResult = ResolveKind(request, sDestination, bHandled);
        // When handled, a contact has been called or an error shown, and nothing is left to start
        // here. Otherwise request.iKind is now 1 or 2.
        if (bHandled)
            return bResult;
    }

    std::string sASide = GetClick2CallValue();
    // A number given with the request goes before the stored one but is not stored itself.
    if (request.psASide != nullptr && !request.psASide->empty())
        sASide = *request.psASide;
    if (request.bClick2Call && sASide.empty()) {
        bool bOk = false;
        {
            // The inner block ends the Release with the dialog, so the lock is held again for the
            // steps that follow.
            Release release;
            bOk = m_window.AskClick2CallNumber(sASide);
        }
        if (!bOk || sASide.empty())
            return false;
        OnClick2CallNumberConfirmed(sASide);
    }
    bool bJoin = false;
    // This comes after the last dialog about numbers and before the branch, so number calls and
    // direct calls get the same answer.
    AskConference(request, bJoin);
    if (request.iKind == 2)
        return StartNumberCall(request, sASide, bShift, bJoin);
    return StartDirectCall(request, sDestination, bJoin);
}

// Settles a request of kind 0 in a fixed order: exact contact, number, contact name, user name.
// "#5" without a matching contact becomes kind 2, and "anna" with no contact of either sort
// becomes kind 1. bHandled is set when the request is finished here, and only then does the result
// count.
bool CCallControl::ResolveKind(TCallRequest& request, const std::string& sDestination, bool& bHandled)
{
    const ICallWindow::TOptions options = m_window.GetOptions();
    TContact contact;
    uint32_t uiKind = TContact::kNone;
    bool bFound = m_contacts.Find(sDestination, uiKind, contact);
    if (!bFound) {
        // The number test goes before the search by name, so digits are dialled and not matched
        // against contact names. The leading '#' marks a number and is removed in StartNumberCall.
        if (sDestination.starts_with('#') || IsValidPhoneNumber(sDestination, options.eCountry, false)
            || (!sDestination.empty() && IsAllDigits(sDestination))) {
            request.iKind = 2;
            return false;
        }
        bool bAmbiguous = false;
        bFound = m_contacts.FindByName(sDestination, contact, bAmbiguous);
        // With several contacts of that name none is called; the contacts pane opens for the user
        // to choose.
        if (bFound && bAmbiguous) {
            bHandled = true;
            ShowError(request.bQuiet, kMultipleContacts);
            m_window.ShowPane(kContactsPane);
            return false;
        }
    }
    if (!bFound) {
        request.iKind = 1;
        return false;
    }
    bHandled = true;
    request.bIsContact = true;
    return m_window.CallContact(contact);
}

// Gathers the window's current settings into the form the factory takes. Callers add their own
// reason to join a conference afterwards.
TOutgoingCall CCallControl::MakeCall(const TCallRequest& request, const std::string& sDestination)
{
    const ICallWindow::TOptions options = m_window.GetOptions();
    TOutgoingCall call;
    call.sDestination = sDestination;
    call.bQuiet = request.bQuiet;
    // The speakerphone option switches output and input together, so the sound does not leave by
    // one device set and return by the other.
    call.sSpeaker = options.bSpeakerPhone ? options.sOutputSP : options.sOutput;
    call.sMicrophone = options.bSpeakerPhone ? options.sInputSP : options.sInput;
    call.bAutoVolume = options.bAutoVolume;
    call.i64Balance = options.i64Balance;
    call.eCountry = options.eCountry;
    call.bIsContact = request.bIsContact;
    // Only kind 3 is passed on as it is. A number request of kind 2 becomes 1 too, since the
    // factory method called already tells number calls from direct ones.
    call.iKind = request.iKind == 3 ? 3 : 1;
    if (options.bAllowCustomCallerId)
        call.sCallerId = options.sCallerId;
    // A conference of more than one call takes every new call.
    call.bJoinConference = m_kernel.GetConferenceCallCount() > 1;
    return call;
}

// Asks only if exactly one call is active and a call is connected, and not for quiet requests or
// click-to-calls. bJoin tells the caller whether the new call goes into the conference.
void CCallControl::AskConference(const TCallRequest& request, bool& bJoin)
{
    bJoin = false;
    if (request.bQuiet || request.bClick2Call || m_kernel.GetActiveCallIds(nullptr) != 1
        || m_kernel.FindConnectedCall() == -1)
        return;
    const bool bYes = AskReleased(kConferenceQuestion, {}, MB_YESNO | MB_ICONQUESTION) == IDYES;
    // The box let other events run: the connected call may be gone.
    const int32_t iConnected = m_kernel.FindConnectedCall();
    // If the other call ended while the box was open, the answer no longer matters and the new
    // call starts alone.
    if (iConnected == -1)
        return;
    if (bYes)
        m_kernel.AddCallToConference(iConnected);
    // The kernel's state decides, not the answer: a call that was in a conference before is joined
    // even after No.
    bJoin = m_kernel.IsCallInConference(iConnected);
}

// Dials a number, as a click-to-call if one is wanted and an A side is known, otherwise as a
// service call. "#+31 (0)20 55" loses its '#' and is cleaned to "+312055".
bool CCallControl::StartNumberCall(TCallRequest& request, const std::string& sASide, bool bShift, bool bJoin)
{
    const std::string sTrimmed = Trim(request.sDestination);
    std::string sNumber = sTrimmed;
    if (sNumber.starts_with('#'))
        sNumber.erase(0, 1);
    sNumber = CleanPhoneNumber(sNumber);
    // The check is made on the cleaned number, so a text such as "abc" is refused here even if
    // Shift would dial it as typed.
    if (sNumber.empty()) {
        ShowError(request.bQuiet, LoadTranslatedString(IDS_EMPTY_NUMBER));
        return false;
    }
    // The history keeps the trimmed text as typed, not the cleaned number.
    m_window.AddToDialHistory(sTrimmed);
    const ICallWindow::TOptions options = m_window.GetOptions();
    if (!request.bIsContact) {
        std::string sName;
        uint32_t uiKind = 0;
        bool bAmbiguous = false;
        request.bIsContact = m_contacts.FindByNumber(sNumber, options.eCountry, sName, uiKind, bAmbiguous, false);
    }
    int32_t& iCallId = *request.piCallId;
    std::string sError;
    // A click-to-call returns without AfterStart, so it plays no start sound here and does not put
    // the other rows on hold.
    if (request.bClick2Call && !sASide.empty()) {
        if (m_factory.StartClick2Call(sASide, sNumber, options.eCountry, request.bIsContact, iCallId, sError))
            return true;
        ShowError(request.bQuiet, FormatTextWith(kUnableToStart, sError));
        return false;
    }
    // Shift dials the text exactly as it was typed.
    TOutgoingCall call = MakeCall(request, bShift ? request.sDestination : sNumber);
    // Either reason is enough: a conference already running or the answer in AskConference.
    call.bJoinConference = call.bJoinConference || bJoin;
    if (!m_factory.StartServiceCall(call, iCallId, sError)) {
        ShowError(request.bQuiet, FormatTextWith(kUnableToStart, sError));
        return false;
    }
    m_window.CountCallUse(sNumber, false);
    return AfterStart(iCallId, sNumber, call.bJoinConference);
}

// Calls a user by name. A click-to-call to a name is possible only as a direct call, so the user
// is asked first; anything but Yes goes back to the start pane.
bool CCallControl::StartDirectCall(TCallRequest& request, const std::string& sDestination, bool bJoin)
{
    if (request.bClick2Call
        && AskReleased(LoadTranslatedString(IDS_NOT_WITH_PHONE_TO_PHONE), "ZeriDarevo",
               MB_YESNO | MB_ICONWARNING)
            != IDYES) {
        m_window.ShowPane(kStartPane);
        return false;
    }
    // Case is ignored, as in the echo test's comparison, so "Anna" cannot call "anna".
    if (EqualsIgnoringCase(sDestination, m_kernel.GetUserName())) {
        ShowError(request.bQuiet, kCallingYourself);
        return false;
    }
    m_window.AddToDialHistory(sDestination);
    TOutgoingCall call = MakeCall(request, sDestination);
    call.bJoinConference = call.bJoinConference || bJoin;
    int32_t& iCallId = *request.piCallId;
    std::string sError;
    if (!m_factory.StartDirectCall(call, iCallId, sError)) {
        ShowError(request.bQuiet, FormatTextWith(kUnableToStart, sError));
        return false;
    }
    m_window.CountCallUse(sDestination, true);
    return AfterStart(iCallId, sDestination, call.bJoinConference);
}

// Goes straight to the factory, past the setup check, the contact lookup and the conference
// question of StartCall. The fixed name is set on the call because no contact is searched for it.
bool CCallControl::StartEchoTestCall(bool bQuiet, int32_t& iCallId)
{
    iCallId = -1;
    m_window.AddToDialHistory(kEchoTestUser);
    TCallRequest request;
    request.iKind = 1;
    request.bQuiet = bQuiet;
    const TOutgoingCall call = MakeCall(request, kEchoTestUser);
    std::string sError;
    if (!m_factory.StartDirectCall(call, iCallId, sError)) {
        ShowError(bQuiet, FormatTextWith(kUnableToStart, sError));
        return false;
    }
    m_window.PlayCallStartSound();
    m_window.RefreshCallRow(iCallId);
    m_kernel.SetCallName(iCallId, kEchoTestUser);
    // In a conference the other rows must not be held, as that would cut off its parties.
    if (call.bJoinConference)
        return false;
    HoldOtherRows(iCallId);
    return true;
}

// The common end of a started number or direct call: sound, row, name and holding of the others.
// The name is taken from the contacts only if one contact alone matches and has a name, so the row
// does not show the wrong person.
bool CCallControl::AfterStart(int32_t iCallId, const std::string& sDestination, bool bJoined)
{
    m_window.PlayCallStartSound();
    m_window.RefreshCallRow(iCallId);
    std::string sName;
    uint32_t uiKind = 0;
    bool bAmbiguous = false;
    if (m_contacts.FindByNumber(
            sDestination, m_window.GetOptions().eCountry, sName, uiKind, bAmbiguous, false)
        && !bAmbiguous && !sName.empty())
        m_kernel.SetCallName(iCallId, sName);
    if (bJoined)
        return false;
    HoldOtherRows(iCallId);
    return true;
}

void CCallControl::HoldOtherRows(int32_t iCallId)
{
    // The copy keeps the loop valid if holding a call leads to a change of m_rows.
    for (int32_t iRow : std::vector<int32_t>(m_rows))
        if (iRow != iCallId)
            m_kernel.HoldCall(iRow, true, true);
}

// Answers a call, but lets the user decide first if an outgoing one is still being set up. Yes
// ends the outgoing call and answers; No refuses the incoming one as busy and leaves the outgoing
// one alone.
void CCallControl::AnswerIncomingCall(int32_t iCallId)
{
    // A copy is walked because the box below lets other events add or remove rows.
    for (int32_t iRow : std::vector<int32_t>(m_rows)) {
        int32_t iDirection = 0;
        if (iRow == iCallId || !m_kernel.IsCallSettingUp(iRow, iDirection) || iDirection != kOutgoing)
            continue;
        if (AskReleased(LoadTranslatedString(IDS_OUTGOING_ACTIVE), {}, MB_YESNO | MB_ICONWARNING) == IDYES) {
            m_kernel.EndCall(iRow, "Incoming call answered", kCauseMissed, kEndCleanupMs);
            break;
        }
        m_kernel.EndCall(
            iCallId, "Incoming call refused because an outgoing is in progress", kCauseBusy, kEndCleanupMs);
        return;
    }
    m_kernel.AnswerCall(iCallId);
    // The other rows are held only after the answer, so a refused call leaves them as they are.
    HoldOtherRows(iCallId);
}

// Counts rows, not calls: the legs of a forked call share a row and count once.
int CCallControl::CountActiveRows()
{
    return static_cast<int>(
        std::count_if(m_rows.begin(), m_rows.end(), [this](int32_t iRow) { return m_kernel.IsCallActive(iRow); }));
}

// A single active row is ended whatever is selected. With more, the selected rows are ended, or
// every row after a question if none is selected. Cancel ends nothing.
bool CCallControl::EndSelectedCalls(const std::string& sReason, uint32_t uiEndCause)
{
    const int iActive = CountActiveRows();
    if (iActive == 1) {
        for (int32_t iRow : m_rows) {
            if (m_kernel.IsCallActive(iRow)) {
                m_kernel.EndCall(iRow, sReason, uiEndCause, kEndCleanupMs);
                // Leaving the loop at once matters, since ending the call may change m_rows.
                break;
            }
        }
    } else if (iActive > 1) {
        std::vector<int32_t> ends;
        std::copy_if(m_rows.begin(), m_rows.end(), std::back_inserter(ends),
            [this](int32_t iRow) { return m_selected.count(iRow) != 0; });
        if (ends.empty()) {
            if (AskReleased(LoadTranslatedString(IDS_END_ALL_CALLS), {}, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
                return true;
            // This is a copy, so the loop below does not depend on m_rows while calls end.
            ends = m_rows;
        }
        for (int32_t iRow : ends)
            m_kernel.EndCall(iRow, sReason, uiEndCause, kEndCleanupMs);
    }
    return true;
}

void CCallControl::OnTrayBlinkTimer()
{
    Lock lock;
    // The counter is raised after its use: tick 0 clears the overlay, tick 1 sets it, and so on in
    // turn.
    m_window.SetTrayOverlay((m_uiTrayTicks++ % 2) != 0);
    // A second way to stop the blinking, should the end of the last call not have done it. The
    // kernel is asked on each tenth tick only.
    if (m_uiTrayTicks % 10 == 0 && m_kernel.GetActiveCallIds(nullptr) == 0) {
        m_window.SetTrayStatus();
        m_window.StopTimer(kTrayBlinkTimer);
        m_window.SetTopmost(false);
    }
}

// Picks the row an answer is meant for. With 7 and 9 ringing, 9 is taken if it is selected, else 7
// as the first; -1 means that nothing incoming rings.
int32_t CCallControl::FindRingingIncomingRow()
{
    auto ringsIncoming = [this](int32_t iRow) {
        int32_t iDirection = 0;
        return m_kernel.IsCallRinging(iRow, iDirection) && iDirection == kIncoming;
    };
    int32_t iFirst = -1;
    for (int32_t iRow : m_rows) {
        if (!ringsIncoming(iRow))
            continue;
        if (m_selected.count(iRow) != 0)
            return iRow;
        if (iFirst == -1)
            iFirst = iRow;
    }
    return iFirst;
}

std::vector<std::pair<int32_t, std::string>> CCallControl::GetEndableRows()
{
    std::vector<std::pair<int32_t, std::string>> rows;
    for (int32_t iRow : m_rows)
        if (m_kernel.IsCallActive(iRow))
            rows.emplace_back(iRow, m_kernel.GetCallDisplayName(iRow));
    return rows;
}

void CCallControl::RenameCall(int32_t iCallId, const std::string& sName)
{
    m_kernel.SetCallName(iCallId, sName);
    m_window.RefreshCallRow(iCallId);
}

// The cause 1 is the same value as kCauseNormal.
void CCallControl::EndCall(int32_t iCallId, const std::string& sReason)
{
    m_kernel.EndCall(iCallId, sReason, 1, kEndCleanupMs);
}

// Works out which of the two buttons can be used now. The call button also answers, so a ringing
// incoming call enables it without a login, a dial text or the pause.
CCallControl::TCallButtons CCallControl::UpdateCallButtons()
{
    constexpr uint32_t kPressPauseMs = 2000;
    TCallButtons buttons;
    const bool bLoggedOn = m_kernel.IsLoggedOn();
    const bool bIncomingRings = FindRingingIncomingRow() != -1;
    // After a press, the button stays off for two seconds against a double start. Pressed at tick
    // 10000, it is still off at 12000, where the difference is not above 2000, and can come on at
    // 12001.
    buttons.bCall = bIncomingRings
        || (m_window.GetTickCount() - m_window.GetLastCallButtonTick() > kPressPauseMs && bLoggedOn
            && (!m_window.GetDialNumber().empty()
                || (m_window.GetCurrentPane() == kContactsPane && m_window.CanCallSelectedContact())));
    if (!bLoggedOn)
        return buttons;
    auto isActive = [this](int32_t iRow) { return m_kernel.IsCallActive(iRow); };
    // A ringing call or a single active row can be ended without a selection.
    if (bIncomingRings || (m_rows.size() == 1 && isActive(m_rows.front()))) {
        buttons.bEnd = true;
    } else if (m_rows.size() > 1) {
        std::vector<int32_t> selected;
        std::copy_if(m_rows.begin(), m_rows.end(), std::back_inserter(selected),
            [this](int32_t iRow) { return m_selected.count(iRow) != 0; });
        // A selection narrows the check: if the only selected row is inactive, the end button
        // stays off though another row is active.
        const std::vector<int32_t>& considered = selected.empty() ? m_rows : selected;
        buttons.bEnd = std::any_of(considered.begin(), considered.end(), isActive);
    }
    return buttons;
}

} // namespace Zeq::Ng
