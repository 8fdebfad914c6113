#pragma once
// The main window's side of the calls: the calls' and click-to-calls'
// reports (WM_APP+6, WM_APP+18), the buttons of the incoming-call pop-up,
// starting, answering and ending calls and the call buttons' state. It keeps
// the rows of the active-calls list (call ids, and group ids for forked
// calls) and the pane to return to when the last row goes. The kernel, the
// call objects and the window are reached through the three interfaces
// below, so tests run it on fakes. UI thread; the operations take the
// framework lock as the kernel's queries do and release every hold around
// modal boxes.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/stores/Contact.h"
#include "countries/VoipCommonTypes.h"
#include "platform/ui/UiTypes.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

class CCall;
class CContactStore;
class IHistoryRecord;
class IProfileStore;
struct TTaskbarButton;

// The kernel's call queries and controls the window uses; names and values
// as the kernel's. Group ids (65 and up) are accepted where the kernel
// accepts them.
class ICallKernel
{
public:
    virtual ~ICallKernel() = default;
    virtual bool IsLoggedOn() = 0;
    virtual std::string GetUserName() = 0;
    virtual int32_t GetActiveCallIds(std::vector<int32_t>* pIds) = 0;
    virtual bool GetCallGroupId(int32_t iCallId, uint32_t& uiGroupId) = 0;
    virtual void DeleteCall(int32_t iCallId, int32_t& iGroupId) = 0;
    virtual bool IsCallSettingUp(int32_t iCallId, int32_t& iDirection) = 0;
    virtual bool IsCallRinging(int32_t iCallId, int32_t& iDirection) = 0;
    virtual bool IsCallActive(int32_t iCallId) = 0;
    // Talking: connected, or held by either side (a call being set up is not).
    virtual bool IsCallConnectedOrHeld(int32_t iCallId) = 0;
    virtual void EndCall(int32_t iCallId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs) = 0;
    virtual void AnswerCall(int32_t iCallId) = 0;
    virtual void HoldCall(int32_t iCallId, bool bHold, bool bAutomatic) = 0;
    virtual int32_t GetCallType(int32_t iCallId) = 0;
    virtual int32_t GetCallDirection(int32_t iCallId) = 0;
    virtual int32_t GetCallEndCause(int32_t iCallId) = 0;
    virtual bool GetCallDurationText(int32_t iCallId, std::string& sText) = 0;
    virtual int32_t CountLocallyHeldCalls() = 0;
    virtual int32_t FindLocallyHeldCall() = 0;
    virtual int32_t FindConnectedCall() = 0;
    // A dial key into the call, which sends it on as a tone.
    virtual bool SendCallDtmf(int32_t iCallId, char cKey) = 0;
    virtual int32_t CountRingingCalls() = 0;
    virtual std::string GetCallDisplayName(int32_t iCallId) = 0;
    virtual bool GetCallNumberAndName(int32_t iCallId, std::string& sNumber, std::string& sName, std::string* pText)
        = 0;
    virtual void SetCallName(int32_t iCallId, const std::string& sName) = 0;
    virtual void ArmAutoAddContact(int32_t iCallId, uint32_t uiIntervalMs) = 0;
    virtual bool IsCallInConference(int32_t iCallId) = 0;
    virtual void AddCallToConference(int32_t iCallId) = 0;
    // Calls in the kernel's conference.
    virtual size_t GetConferenceCallCount() = 0;
    // History copies; nullptr when the id names no such object.
    virtual std::unique_ptr<CCall> CopyCall(int32_t iCallId) = 0;
    virtual std::unique_ptr<IHistoryRecord> CopyClick2Call(int32_t iCallId, int32_t& iEndCause) = 0;
    // The record of a call that has not reached the history yet, as if it
    // ended now; the call will not append it again. nullptr when there is
    // none to take.
    virtual std::unique_ptr<CCall> TakeHistoryRecord(int32_t iCallId) = 0;
    virtual bool GetClick2CallEndCause(int32_t iCallId, int32_t& iEndCause) = 0;
    virtual void GetClick2CallNumbers(int32_t iCallId, std::string& sASide, std::string& sBSide) = 0;
    // The bonus query of a user who used up the free trial calls.
    virtual bool SendBonusQuery() = 0;
    // Sends the signed-in user's changed profile record.
    virtual void UpdateProfile(const TContact& profile) = 0;
};

// What a new outgoing call is made with.
struct TOutgoingCall
{
    std::string sDestination; // cleaned number or user name
    std::string sCallerId;
    std::string sSpeaker;
    std::string sMicrophone;
    bool bQuiet = false;
    bool bAutoVolume = true;
    int64_t i64Balance = -1;
    CVoipCommonTypes::ECountry eCountry = CVoipCommonTypes::NoCountry;
    bool bJoinConference = false;
    bool bIsContact = false;
    int32_t iKind = 1; // of a direct call: 1, or 3 when asked for
};

// Makes call objects over the kernel's call host and starts them; a started
// object belongs to the kernel, a failed one is deleted here.
class ICallFactory
{
public:
    virtual ~ICallFactory() = default;
    // True with the call id; false with the call's end-cause text.
    virtual bool StartServiceCall(const TOutgoingCall& call, int32_t& iCallId, std::string& sError) = 0;
    virtual bool StartDirectCall(const TOutgoingCall& call, int32_t& iCallId, std::string& sError) = 0;
    virtual bool StartClick2Call(const std::string& sASide, const std::string& sBSide,
        CVoipCommonTypes::ECountry eCountry, bool bIsContact, int32_t& iCallId, std::string& sError)
        = 0;
};

// What the calls do to the window, its panes, sounds and pop-ups, and
// what they read of its options.
class ICallWindow
{
public:
    virtual ~ICallWindow() = default;

    struct TOptions
    {
        bool bShowOnIncomingCall = false;
        bool bHideOnConnection = false;
        bool bOnTopWhenConnected = false;
        bool bIncomingPopup = true; // "Notifications" "CallMe"
        bool bActiveCallsAutoHide = false;
        bool bAllowCustomCallerId = false;
        bool bBonusEnabled = false;
        bool bVerificationAfterConnect = false;
        bool bSpeakerPhone = false;
        bool bAutoVolume = true;
        // 0: no automatic offer to add a phone number as contact.
        uint32_t uiAutoAddContactMs = 0;
        std::string sCallerId;
        std::string sInput, sOutput, sInputSP, sOutputSP;
        // The pair in use: the speaker-phone's in speaker-phone mode.
        const std::string& ActiveInput() const { return bSpeakerPhone ? sInputSP : sInput; }
        const std::string& ActiveOutput() const { return bSpeakerPhone ? sOutputSP : sOutput; }
        int64_t i64Balance = -1;
        CVoipCommonTypes::ECountry eCountry = CVoipCommonTypes::NoCountry;
    };
    virtual TOptions GetOptions() = 0;
    // The signed-in user's profile record.
    virtual TContact GetOwnContact() = 0;
    // Call states go to the command service once it runs.
    virtual bool IsCommandServiceStarted() = 0;

    virtual void ShowPane(Platform::UINT uiPaneButton) = 0;
    virtual Platform::UINT GetCurrentPane() = 0;
    virtual void ShowActiveCallsButton(bool bShow) = 0;
    // The pane's row of the id reads the kernel again; a row added to or
    // removed from GetRows comes or goes with it.
    virtual void RefreshCallRow(int32_t iRowId) = 0;
    virtual void SetHighPriority(bool bHigh) = 0;
    virtual void StartTimer(Platform::UINT_PTR uiId, Platform::UINT uiElapseMs) = 0;
    virtual void StopTimer(Platform::UINT_PTR uiId) = 0;
    virtual void SetTopmost(bool bTopmost) = 0;
    // The WAN quality test measures the line: not while a call starts, again
    // once the last call ended.
    virtual void StopWanTest() = 0;
    virtual void StartWanTest() = 0;
    virtual void HideWindow() = 0;
    virtual void BringToFront() = 0;
    virtual void SetTrayStatus() = 0;
    // The status icon with the in-call overlay, or without it.
    virtual void SetTrayOverlay(bool bOverlay) = 0;

    virtual void Ring(bool bOn) = 0;
    virtual void Ringback(bool bOn) = 0;
    virtual void CallWaitingTone(bool bOn) = 0;
    virtual void PlayCallStartSound() = 0;

    // Modal boxes (the caller released the framework lock); their result.
    virtual int ShowMessageBox(const std::string& sText, const std::string& sCaption, Platform::UINT uiStyle) = 0;
    // The box with the do-not-ask-again option; a remembered answer is
    // given without showing it.
    virtual int ShowRememberingBox(const std::string& sKey, const std::string& sText, Platform::UINT uiStyle) = 0;
    virtual void ShowInvalidNumberBox() = 0;
    virtual void OpenAccountPage(const std::string& sText, int32_t iCode) = 0;
    // Pop-ups: the quiet errors', the missed calls' (false when the
    // offline-message pop-up is in the way) and the incoming call's. Their
    // texts are markup, with any outside text escaped.
    virtual void ShowErrorPopup(const std::string& sText) = 0;
    virtual bool ShowMissedCallPopup(const std::string& sTitle, const std::string& sText) = 0;
    virtual void ShowIncomingCallPopup(int32_t iCallId, const std::string& sText, bool bDirectCall) = 0;
    // The call no longer rings: its pop-up goes, when it is still there.
    virtual void CloseIncomingCallPopup(int32_t iCallId) = 0;
    virtual void ShowAccountNotice(const std::string& sText, int32_t iKind) = 0;
    // After a paid call that was connected: the offer to verify the
    // account's number (kVerificationOfferMsg with the kind).
    virtual void OfferVerification(uint32_t uiKind) = 0;
    virtual void ShowSearchDialog(const std::string& sUserName) = 0;
    virtual void ShowAddContactDialog(const std::string& sNumber) = 0;
    // The new own number the service confirmed for click-to-calls.
    virtual void ReloadCallerNumber() = 0;
    // The direct-call number dialog; false when cancelled.
    virtual bool AskClick2CallNumber(std::string& sNumber) = 0;

    virtual void NotifyCallStatus(int32_t iCallId, uint32_t uiCode) = 0;
    virtual void NotifyCallInfo(int32_t iCallId, uint32_t uiInfo) = 0;

    // The history store takes the records.
    virtual void AddCallToHistory(std::unique_ptr<CCall> pCall) = 0;
    virtual void AddClick2CallToHistory(std::unique_ptr<IHistoryRecord> pRecord) = 0;

    // Starting calls: Shift, the dial field's history, the contacts pane,
    // the time of the last call-button press.
    virtual bool IsShiftDown() = 0;
    virtual void AddToDialHistory(const std::string& sText) = 0;
    // A started call to a user name or a number counts as a use of it.
    virtual void CountCallUse(const std::string& sDestination, bool bUserName) = 0;
    // The contact a typed speed-dial number is bound to.
    virtual bool FindSpeedDialContact(const std::string& sText, TContact& contact) = 0;
    virtual bool CallContact(const TContact& contact) = 0;
    virtual std::string GetDialNumber() = 0;
    virtual bool CanCallSelectedContact() = 0;
    virtual uint32_t GetTickCount() = 0;
    virtual uint32_t GetLastCallButtonTick() = 0;
};

// A typed number as dialled: the first "(0)" and "( 0 )" go, then every
// character but digits and '+'.
std::string CleanPhoneNumber(const std::string& sNumber);

class CCallControl
{
public:
    // Pane buttons.
    static constexpr Platform::UINT kStartPane = 1050;
    static constexpr Platform::UINT kContactsPane = 1051;
    static constexpr Platform::UINT kActiveCallsPane = 1056;
    // The window's "show nothing new" pane id.
    static constexpr Platform::UINT kNoPane = static_cast<Platform::UINT>(-1);
    // The tray's blinking while a call is connected.
    static constexpr Platform::UINT_PTR kTrayBlinkTimer = 31;
    // The cleanup delay of every call the window ends.
    static constexpr uint32_t kEndCleanupMs = 8000;

    struct TCallRequest
    {
        int32_t iKind = 0; // 0 decide, 1 user name, 2 number, 3 as 1 told so
        std::string sDestination;
        bool bIsContact = false; // in and out
        bool bQuiet = false;
        int32_t* piCallId = nullptr;
        bool bSkipSetupCheck = false;
        bool bClick2Call = false;
        const std::string* psASide = nullptr;
    };

    // Which call buttons are enabled.
    struct TCallButtons
    {
        bool bCall = false; // 1029 and 1099
        bool bEnd = false; // 1030
        bool operator==(const TCallButtons&) const = default;
    };

    CCallControl(ICallKernel& kernel, ICallFactory& factory, ICallWindow& window, CContactStore& contacts,
        IProfileStore& profile);

    // wParam and lParam of the message; pPayload its record (may be null),
    // which the caller frees (a call's history copy is taken from it).
    void OnCallEvent(Platform::WPARAM uiCode, Platform::LPARAM lParam, Platform::TPayload* pPayload);
    void OnClick2CallEvent(Platform::WPARAM uiCode, Platform::LPARAM lParam, Platform::TPayload* pPayload);
    void OnTaskbarButton(const TTaskbarButton& button);

    bool StartCall(TCallRequest& request);
    ICallKernel& GetCallKernel() { return m_kernel; }
    void AnswerIncomingCall(int32_t iCallId);
    bool EndSelectedCalls(const std::string& sReason, uint32_t uiEndCause);
    TCallButtons UpdateCallButtons();
    // Every second while a call is connected: the tray blinks; every tenth
    // tick without active calls the timer stops.
    void OnTrayBlinkTimer();

    // The active-calls list: its rows in order and the selected ones.
    const std::vector<int32_t>& GetRows() const { return m_rows; }
    void SetSelectedRows(std::set<int32_t> selected) { m_selected = std::move(selected); }
    // The pane shown when the first call came; 0 while no call is listed.
    Platform::UINT GetReturnPane() const { return m_uiReturnPane; }
    // The user picked a pane while calls are listed: the window stays on
    // whatever shows when they are gone.
    void ForgetReturnPane() { m_uiReturnPane = kNoPane; }
    // The selected row's call ringing as incoming, else the first such row;
    // -1 when none rings.
    int32_t FindRingingIncomingRow();
    // The listed calls that can still be ended, in list order, with their
    // display names.
    std::vector<std::pair<int32_t, std::string>> GetEndableRows();
    // Before the history goes (log-off, exit): every call still in progress
    // gets its row now, since it may end only after the store or the window
    // is gone.
    void KeepCallsInProgressInHistory();
    // One call ended by a menu command.
    void EndCall(int32_t iCallId, const std::string& sReason);
    // The other party's name as shown from now on; its row shows it.
    void RenameCall(int32_t iCallId, const std::string& sName);

    // The offer to verify one of the user's numbers (kVerificationOfferMsg,
    // the reason in wParam's low word): whether it shows and the number to
    // verify, empty for the profile editor. After calls (reasons 8 and 9) it
    // shows only to a user without a verified number who has a free number
    // slot, at most three times; other reasons always show it.
    struct TVerificationOffer
    {
        bool bShow = false;
        std::string sNumber;
        bool operator==(const TVerificationOffer&) const = default;
    };
    TVerificationOffer OnVerificationOffer(uint32_t uiReason);
    int GetMissedCallCount();

private:
    void ShowActiveCalls(int32_t iRowId);
    void RemoveRow(int32_t iRowId);
    void ReturnFromActiveCalls();
    void OnConnected(int32_t iCallId);
    void OnCallEnded(int32_t iCallId, bool bClick2Call);
    void OnIncomingCall(int32_t iCallId);
    void OnMissedCall();
    void OfferAddContact(const std::string& sNumber);
    void OnClick2CallNumberConfirmed(const std::string& sNumber);
    // A confirmed own number that the profile record lacks goes into its
    // first free slot.
    void AddConfirmedNumberToProfile(const std::string& sNumber);
    // A time-limit notice with the limit the payload names.
    void ShowLimitNotice(uint32_t uiStringId, const Platform::TPayload* pPayload, int32_t iKind);
    // Free trial calls used up: the bonus query, or the account page.
    void OnTrialCallsUsedUp(int32_t iCode);
    void AddCallToHistory(std::unique_ptr<CCall> pCall);
    void Notify(int32_t iCallId, uint32_t uiCode);
    // The quiet pop-up or a box with the lock released.
    void ShowError(bool bQuiet, const std::string& sText);
    int AskReleased(const std::string& sText, const std::string& sCaption, Platform::UINT uiStyle);
    bool StartNumberCall(TCallRequest& request, const std::string& sASide, bool bShift, bool bJoin);
    bool StartDirectCall(TCallRequest& request, const std::string& sDestination, bool bJoin);
    // The call to the service's echo, which plays back what it hears; false
    // when it did not start or joined the conference.
    bool StartEchoTestCall(bool bQuiet, int32_t& iCallId);
    bool ResolveKind(TCallRequest& request, const std::string& sDestination, bool& bHandled);
    TOutgoingCall MakeCall(const TCallRequest& request, const std::string& sDestination);
    // After a start: the name of a known number, the others on hold.
    bool AfterStart(int32_t iCallId, const std::string& sDestination, bool bJoined);
    void HoldOtherRows(int32_t iCallId);
    // The conference question; bJoin when the new call joins the
    // connected one's conference.
    void AskConference(const TCallRequest& request, bool& bJoin);
    int CountActiveRows();
    std::string GetClick2CallValue();

    ICallKernel& m_kernel;
    ICallFactory& m_factory;
    ICallWindow& m_window;
    CContactStore& m_contacts;
    IProfileStore& m_profile;
    std::vector<int32_t> m_rows;
    std::set<int32_t> m_selected;
    Platform::UINT m_uiReturnPane = 0;
    bool m_bHighPriority = false;
    uint32_t m_uiTrayTicks = 0;
};

} // namespace Zeq::Ng
