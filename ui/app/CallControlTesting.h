/*
 * Stands in for the kernel, the call factory and the window so that CCallControl can run without
 * any of them. Queries are answered from plain public members that a test fills in beforehand,
 * while most commands just append a line of text for the test to compare. Ending, answering or
 * holding a fake call therefore does not change its state; the test sets the next state and sends
 * the matching event itself. The three classes store references to the log vector they are given,
 * so it must outlive them, and passing the same vector to all three is what keeps their lines in
 * one order.
 */
#pragma once
// For tests, fuzzing and the benchmark: a kernel of fake calls, a call
// factory and a window that write what is done to them into one log, in
// order ("end 3 Incoming call answered 3 8000", "pane 1056", "box ...").
// Boxes answer from a queue (IDOK when empty).
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/calls/Call.h"
#include "platform/ui/Dialog.h"
#include "ui/app/CallControl.h"

namespace Zeq::Ng {

// The fields are independent and nothing keeps them consistent, so a test has to set a plausible
// mix itself. A call marked both connected and locally held, for instance, is found by
// FindConnectedCall and by FindLocallyHeldCall. The call's id is not here; it is the key in
// CFakeCallKernel::calls.
struct TFakeCall
{
    // Clearing this models a call that has ended but is not deleted yet: GetActiveCallIds leaves
    // it out, while its end cause, number and name can still be read until DeleteCall.
    bool bActive = true;
    int32_t iSettingUpDirection = 0; // 0: not being set up
    int32_t iRingingDirection = 0; // 0: not ringing
    bool bConnected = false;
    // Enough by itself for IsCallConnectedOrHeld, but FindConnectedCall ignores it, so a held call
    // is normally given bConnected = false.
    bool bLocallyHeld = false;
    bool bInConference = false;
    int32_t iType = 2;
    int32_t iDirection = 2;
    int32_t iEndCause = 0;
    // Negative means the call belongs to no group. Legs of one forked call share a value, which
    // should differ from the call ids in use because IsCallRinging compares its argument with
    // both.
    int32_t iGroupId = -1;
    // Separate from bConnected so that a call which is already over can still have a duration;
    // while it is false, GetCallDurationText fails.
    bool bTalked = false;
    bool bInHistory = false; // the record was taken
    // Also serves as the B side of a click-to-call, with sName as its A side; see
    // GetClick2CallNumbers.
    std::string sNumber {};
    std::string sName {};
};

// Queries for an id that is not in the map return false, -1, an empty text or nullptr and leave
// their output arguments as they were. Commands do not check the id before logging, so an order
// for a call that does not exist still shows in the log.
class CFakeCallKernel : public ICallKernel
{
public:
    explicit CFakeCallKernel(std::vector<std::string>& log)
        : m_log(log)
    {
    }

    bool IsLoggedOn() override { return bLoggedOn; }
    std::string GetUserName() override { return sUserName; }
    // Returns the count even when pIds is null, and appends to the vector without clearing it.
    // With calls 3 and 7 active and 5 inactive it returns 2 and appends 3, then 7, in the map's
    // key order.
    int32_t GetActiveCallIds(std::vector<int32_t>* pIds) override
    {
        int32_t iCount = 0;
        for (const auto& [iId, call] : calls)
            if (call.bActive) {
                ++iCount;
                if (pIds)
                    pIds->push_back(iId);
            }
        return iCount;
    }
    bool GetCallGroupId(int32_t iCallId, uint32_t& uiGroupId) override
    {
        const TFakeCall* pCall = Find(iCallId);
        // The negative case must be turned away before the cast below, which would make 4294967295
        // out of -1.
        if (pCall == nullptr || pCall->iGroupId < 0)
            return false;
        uiGroupId = static_cast<uint32_t>(pCall->iGroupId);
        return true;
    }
    // Reports a group only when its last leg goes; otherwise iGroupId is -1. With calls 3 and 4 in
    // group 65, deleting 3 gives -1 and deleting 4 then gives 65.
    void DeleteCall(int32_t iCallId, int32_t& iGroupId) override
    {
        m_log.push_back("delete " + std::to_string(iCallId));
        iGroupId = -1;
        const TFakeCall* pCall = Find(iCallId);
        // Read before the erase, after which pCall would dangle. The search below has to follow
        // the erase, or the deleted leg would still count as a member of its own group.
        const int32_t iGroup = pCall ? pCall->iGroupId : -1;
        calls.erase(iCallId);
        if (iGroup >= 0 && std::none_of(calls.begin(), calls.end(), [iGroup](const auto& entry) {
                return entry.second.iGroupId == iGroup;
            }))
            iGroupId = iGroup;
    }
    bool IsCallSettingUp(int32_t iCallId, int32_t& iDirection) override
    {
        const TFakeCall* pCall = Find(iCallId);
        if (pCall == nullptr || pCall->iSettingUpDirection == 0)
            return false;
        iDirection = pCall->iSettingUpDirection;
        return true;
    }
    // Accepts a call id or a group id and gives the direction of the first ringing match. With
    // calls 3 and 4 in group 65 and just 4 ringing, 4 and 65 answer true and 3 answers false.
    bool IsCallRinging(int32_t iCallId, int32_t& iDirection) override
    {
        // A group rings while any of its legs rings.
        for (const auto& [iId, call] : calls)
            if ((iId == iCallId || call.iGroupId == iCallId) && call.iRingingDirection != 0) {
                iDirection = call.iRingingDirection;
                return true;
            }
        return false;
    }
    bool IsCallActive(int32_t iCallId) override
    {
        const TFakeCall* pCall = Find(iCallId);
        return pCall != nullptr && pCall->bActive;
    }
    bool IsCallConnectedOrHeld(int32_t iCallId) override
    {
        const TFakeCall* pCall = Find(iCallId);
        return pCall != nullptr && (pCall->bConnected || pCall->bLocallyHeld);
    }
    // The call stays in the map and stays active. The line holds the id, the text, the reason and
    // the cleanup delay, in that order.
    void EndCall(int32_t iCallId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs) override
    {
        m_log.push_back("end " + std::to_string(iCallId) + " " + sText + " " + std::to_string(uiReason) + " "
            + std::to_string(uiCleanupMs));
    }
    void AnswerCall(int32_t iCallId) override { m_log.push_back("answer " + std::to_string(iCallId)); }
    // bLocallyHeld is not touched, so the held-call queries do not see this hold until the test
    // sets the flag. An automatic hold of call 3 logs "hold 3 auto".
    void HoldCall(int32_t iCallId, bool bHold, bool bAutomatic) override
    {
        m_log.push_back(std::string(bHold ? "hold " : "resume ") + std::to_string(iCallId)
            + (bAutomatic ? " auto" : ""));
    }
    int32_t GetCallType(int32_t iCallId) override { return Find(iCallId) ? Find(iCallId)->iType : -1; }
    int32_t GetCallDirection(int32_t iCallId) override { return Find(iCallId) ? Find(iCallId)->iDirection : -1; }
    int32_t GetCallEndCause(int32_t iCallId) override { return Find(iCallId) ? Find(iCallId)->iEndCause : -1; }
    // The text is fixed so that expected logs do not depend on a clock.
    bool GetCallDurationText(int32_t iCallId, std::string& sText) override
    {
        const TFakeCall* pCall = Find(iCallId);
        if (pCall == nullptr || !pCall->bTalked)
            return false;
        sText = "00:01:05";
        return true;
    }
    int32_t CountLocallyHeldCalls() override
    {
        return static_cast<int32_t>(
            std::count_if(calls.begin(), calls.end(), [](const auto& entry) { return entry.second.bLocallyHeld; }));
    }
    // The lowest id wins when several calls are held, because the map is ordered; -1 means none.
    // FindConnectedCall picks in the same way.
    int32_t FindLocallyHeldCall() override
    {
        for (const auto& [iId, call] : calls)
            if (call.bLocallyHeld)
                return iId;
        return -1;
    }
    int32_t FindConnectedCall() override
    {
        for (const auto& [iId, call] : calls)
            if (call.bConnected)
                return iId;
        return -1;
    }
    // Logs before looking the call up, so a key for an unknown call leaves a line although the
    // result is false.
    bool SendCallDtmf(int32_t iCallId, char cKey) override
    {
        m_log.push_back("dtmf " + std::to_string(iCallId) + " " + cKey);
        return calls.contains(iCallId);
    }
    int32_t CountRingingCalls() override
    {
        return static_cast<int32_t>(std::count_if(
            calls.begin(), calls.end(), [](const auto& entry) { return entry.second.iRingingDirection != 0; }));
    }
    // Falls back to the number when the call has no name.
    std::string GetCallDisplayName(int32_t iCallId) override
    {
        const TFakeCall* pCall = Find(iCallId);
        return pCall == nullptr ? std::string() : pCall->sName.empty() ? pCall->sNumber : pCall->sName;
    }
    bool GetCallNumberAndName(int32_t iCallId, std::string& sNumber, std::string& sName, std::string*) override
    {
        const TFakeCall* pCall = Find(iCallId);
        if (pCall == nullptr)
            return false;
        sNumber = pCall->sNumber;
        sName = pCall->sName;
        return true;
    }
    // Logs the new name without storing it, so GetCallDisplayName keeps returning the old one.
    void SetCallName(int32_t iCallId, const std::string& sName) override
    {
        m_log.push_back("name " + std::to_string(iCallId) + " " + sName);
    }
    void ArmAutoAddContact(int32_t iCallId, uint32_t uiIntervalMs) override
    {
        m_log.push_back("auto-add " + std::to_string(iCallId) + " " + std::to_string(uiIntervalMs));
    }
    bool IsCallInConference(int32_t iCallId) override { return Find(iCallId) && Find(iCallId)->bInConference; }
    // Unlike the hold and end commands this changes the call, so IsCallInConference and
    // GetConferenceCallCount reflect it at once.
    void AddCallToConference(int32_t iCallId) override
    {
        m_log.push_back("conference " + std::to_string(iCallId));
        if (TFakeCall* pCall = Find(iCallId))
            pCall->bInConference = true;
    }
    size_t GetConferenceCallCount() override
    {
        return static_cast<size_t>(
            std::count_if(calls.begin(), calls.end(), [](const auto& entry) { return entry.second.bInConference; }));
    }
    // The copy carries the end cause but not the number or name. It can be made repeatedly, since
    // bInHistory is neither checked nor set here.
    std::unique_ptr<CCall> CopyCall(int32_t iCallId) override
    {
        const TFakeCall* pCall = Find(iCallId);
        if (pCall == nullptr)
            return nullptr;
        auto pCopy = std::make_unique<CCall>();
        pCopy->SetEndCause(pCall->iEndCause, 0, {});
        return pCopy;
    }
    // Gives the record once per call: the flag makes a second request return nullptr without a log
    // line, so a repeated "take" for the same id cannot appear unless the test resets the flag or
    // replaces the call.
    std::unique_ptr<CCall> TakeHistoryRecord(int32_t iCallId) override
    {
        TFakeCall* pCall = Find(iCallId);
        if (pCall == nullptr || pCall->bInHistory)
            return nullptr;
        pCall->bInHistory = true;
        m_log.push_back("take " + std::to_string(iCallId));
        auto pCopy = std::make_unique<CCall>();
        pCopy->SetEndCause(pCall->iEndCause, 0, {});
        return pCopy;
    }
    // The record is a blank CCall; the end cause travels through the output argument alone.
    std::unique_ptr<IHistoryRecord> CopyClick2Call(int32_t iCallId, int32_t& iEndCause) override
    {
        const TFakeCall* pCall = Find(iCallId);
        if (pCall == nullptr)
            return nullptr;
        iEndCause = pCall->iEndCause;
        return std::make_unique<CCall>();
    }
    bool GetClick2CallEndCause(int32_t iCallId, int32_t& iEndCause) override
    {
        const TFakeCall* pCall = Find(iCallId);
        if (pCall == nullptr)
            return false;
        iEndCause = pCall->iEndCause;
        return true;
    }
    void GetClick2CallNumbers(int32_t iCallId, std::string& sASide, std::string& sBSide) override
    {
        if (const TFakeCall* pCall = Find(iCallId)) {
            sASide = pCall->sName;
            sBSide = pCall->sNumber;
        }
    }

    // Pairs numbers and numberTypes by index and skips empty slots, so the line does not show
    // which slot a number is in. Numbers "123", "" and "456" with types 1, 0 and 2 log "profile
    // 123/1 456/2".
    void UpdateProfile(const TContact& profile) override
    {
        std::string sNumbers;
        for (size_t i = 0; i < profile.numbers.size(); ++i)
            if (!profile.numbers[i].empty())
                sNumbers += " " + profile.numbers[i] + "/" + std::to_string(profile.numberTypes[i]);
        m_log.push_back("profile" + sNumbers);
    }
    bool SendBonusQuery() override
    {
        m_log.push_back("bonus query");
        return true;
    }

    // The pointer belongs to the map. It survives insertions of other calls, as std::map nodes do
    // not move, but not the erasure of its own entry.
    TFakeCall* Find(int32_t iCallId)
    {
        auto it = calls.find(iCallId);
        return it == calls.end() ? nullptr : &it->second;
    }

    std::map<int32_t, TFakeCall> calls;
    bool bLoggedOn = true;
    std::string sUserName = "alice";

private:
    std::vector<std::string>& m_log;
};

// Starts give the next id from 10 up, unless bFail.
class CFakeCallFactory : public ICallFactory
{
public:
    explicit CFakeCallFactory(std::vector<std::string>& log)
        : m_log(log)
    {
    }

    bool StartServiceCall(const TOutgoingCall& call, int32_t& iCallId, std::string& sError) override
    {
        return Start("service", call, iCallId, sError);
    }
    bool StartDirectCall(const TOutgoingCall& call, int32_t& iCallId, std::string& sError) override
    {
        return Start("direct", call, iCallId, sError);
    }
    // Differs from the other two starts: it leaves last alone and fails with its own fixed text,
    // not sFailure. The attempt is logged before bFail is looked at.
    bool StartClick2Call(const std::string& sASide, const std::string& sBSide, CVoipCommonTypes::ECountry,
        bool bIsContact, int32_t& iCallId, std::string& sError) override
    {
        m_log.push_back("click2call " + sASide + " " + sBSide + (bIsContact ? " contact" : ""));
        if (bFail) {
            sError = "not logged on";
            return false;
        }
        iCallId = iNextId++;
        return true;
    }

    // Applies to all three kinds of start until the test clears it. A failed start uses up no id
    // and leaves iCallId unchanged.
    bool bFail = false;
    std::string sFailure = "no server";
    // Shared by all kinds of start. A started id is not entered into CFakeCallKernel::calls; the
    // test has to add it there before kernel queries can find the call.
    int32_t iNextId = 10;
    // The full request of the latest service or direct call, failed ones included, for checking
    // what the log line omits, such as the caller id, the devices and iKind.
    TOutgoingCall last;

private:
    bool Start(const char* pszKind, const TOutgoingCall& call, int32_t& iCallId, std::string& sError)
    {
        last = call;
        m_log.push_back(std::string(pszKind) + " " + call.sDestination + (call.bJoinConference ? " joins" : "")
            + (call.bIsContact ? " contact" : ""));
        if (bFail) {
            sError = sFailure;
            return false;
        }
        iCallId = iNextId++;
        return true;
    }

    std::vector<std::string>& m_log;
};

// A few calls leave no log line and so cannot disturb an exact comparison: row refreshes and the
// start sound are dropped, the WAN test is counted, and call uses go into counted.
class CRecordingCallWindow : public ICallWindow
{
public:
    explicit CRecordingCallWindow(std::vector<std::string>& log)
        : m_log(log)
    {
    }

    TOptions GetOptions() override { return options; }
    bool IsCommandServiceStarted() override { return bCommandService; }
    TContact GetOwnContact() override { return own; }
    // Stores the pane as well, so a later GetCurrentPane sees the switch just as CCallControl
    // would with a real window.
    void ShowPane(Platform::UINT uiPaneButton) override
    {
        uiPane = uiPaneButton;
        m_log.push_back("pane " + std::to_string(uiPaneButton));
    }
    Platform::UINT GetCurrentPane() override { return uiPane; }
    void ShowActiveCallsButton(bool bShow) override { m_log.push_back(bShow ? "button shown" : "button hidden"); }
    void RefreshCallRow(int32_t) override { }
    void SetHighPriority(bool bHigh) override { m_log.push_back(bHigh ? "priority high" : "priority normal"); }
    void StartTimer(Platform::UINT_PTR uiId, Platform::UINT uiElapseMs) override
    {
        m_log.push_back("timer " + std::to_string(uiId) + " " + std::to_string(uiElapseMs));
    }
    void StopTimer(Platform::UINT_PTR uiId) override { m_log.push_back("kill " + std::to_string(uiId)); }
    void SetTopmost(bool bTopmost) override { m_log.push_back(bTopmost ? "topmost" : "not topmost"); }
    // Counted, apart from the log.
    void StopWanTest() override { ++iWanTestStops; }
    void StartWanTest() override { ++iWanTestStarts; }
    void HideWindow() override { m_log.push_back("hide"); }
    void BringToFront() override { m_log.push_back("front"); }
    void SetTrayStatus() override { m_log.push_back("tray"); }
    void SetTrayOverlay(bool bOverlay) override { m_log.push_back(bOverlay ? "tray overlay" : "tray plain"); }
    void Ring(bool bOn) override { m_log.push_back(bOn ? "ring on" : "ring off"); }
    void Ringback(bool bOn) override { m_log.push_back(bOn ? "ringback on" : "ringback off"); }
    void CallWaitingTone(bool bOn) override { m_log.push_back(bOn ? "waiting on" : "waiting off"); }
    void PlayCallStartSound() override { }
    int ShowMessageBox(const std::string& sText, const std::string& sCaption, Platform::UINT uiStyle) override
    {
        m_log.push_back("box " + sText + (sCaption.empty() ? "" : " [" + sCaption + "]") + " style "
            + std::to_string(uiStyle));
        // Runs after the box is logged and before its answer is taken, so a box opened from the
        // callback logs later but takes the front answer first. Such a nested box runs the
        // callback again, which must therefore stop the recursion itself.
        if (onBox)
            onBox();
        return Answer();
    }
    // Takes from the same answer queue as ShowMessageBox but does not run onBox. The log keeps the
    // first 20 bytes of the text and drops the style.
    int ShowRememberingBox(const std::string& sKey, const std::string& sText, Platform::UINT) override
    {
        m_log.push_back("remembering box " + sKey + " " + sText.substr(0, 20));
        return Answer();
    }
    void ShowInvalidNumberBox() override { m_log.push_back("invalid number box"); }
    void OpenAccountPage(const std::string& sText, int32_t iCode) override
    {
        m_log.push_back("account page " + std::to_string(iCode) + " " + sText.substr(0, 20));
    }
    void ShowErrorPopup(const std::string& sText) override
    {
        sLastPopupText = sText;
        m_log.push_back("error popup " + sText);
    }
    // The true result means shown; the case of another pop-up being in the way is not modelled.
    bool ShowMissedCallPopup(const std::string& sTitle, const std::string& sText) override
    {
        m_log.push_back("missed popup " + sTitle + " | " + sText.substr(0, 20));
        return true;
    }
    void ShowIncomingCallPopup(int32_t iCallId, const std::string& sText, bool bDirectCall) override
    {
        sLastPopupText = sText;
        m_log.push_back("incoming popup " + std::to_string(iCallId) + " " + sText + (bDirectCall ? " direct" : ""));
    }
    void CloseIncomingCallPopup(int32_t iCallId) override
    {
        m_log.push_back("close popup " + std::to_string(iCallId));
    }
    void OfferVerification(uint32_t uiKind) override { m_log.push_back("verify " + std::to_string(uiKind)); }
    void ShowAccountNotice(const std::string& sText, int32_t iKind) override
    {
        m_log.push_back("notice " + std::to_string(iKind) + " " + sText);
    }
    void ShowSearchDialog(const std::string& sUserName) override { m_log.push_back("search " + sUserName); }
    void ShowAddContactDialog(const std::string& sNumber) override { m_log.push_back("add contact " + sNumber); }
    void ReloadCallerNumber() override { m_log.push_back("reload caller number"); }
    // An empty sAskedNumber, the default, plays the cancelled dialog. sNumber is overwritten even
    // then.
    bool AskClick2CallNumber(std::string& sNumber) override
    {
        m_log.push_back("ask a-side number");
        sNumber = sAskedNumber;
        return !sAskedNumber.empty();
    }
    void NotifyCallStatus(int32_t iCallId, uint32_t uiCode) override
    {
        m_log.push_back("notify " + std::to_string(iCallId) + " " + std::to_string(uiCode));
    }
    void NotifyCallInfo(int32_t iCallId, uint32_t uiInfo) override
    {
        m_log.push_back("info " + std::to_string(iCallId) + " " + std::to_string(uiInfo));
    }
    // Needs a non-null record, as it reads the end cause; the record is destroyed on return.
    void AddCallToHistory(std::unique_ptr<CCall> pCall) override
    {
        m_log.push_back("history call " + std::to_string(pCall->GetEndCause()));
    }
    void AddClick2CallToHistory(std::unique_ptr<IHistoryRecord>) override { m_log.push_back("history click2call"); }
    bool IsShiftDown() override { return bShift; }
    void AddToDialHistory(const std::string& sText) override { m_log.push_back("dial history " + sText); }
    void CountCallUse(const std::string& sDestination, bool bUserName) override
    {
        counted.push_back((bUserName ? "name " : "number ") + sDestination);
    }
    // Matches the typed text exactly against the map's keys and leaves contact untouched when
    // there is no match.
    bool FindSpeedDialContact(const std::string& sText, TContact& contact) override
    {
        const auto it = speedDial.find(sText);
        if (it == speedDial.end())
            return false;
        contact = it->second;
        return true;
    }
    bool CallContact(const TContact& contact) override
    {
        m_log.push_back("call contact " + contact.userName);
        return true;
    }
    std::string GetDialNumber() override { return sDialNumber; }
    bool CanCallSelectedContact() override { return bSelectedContactCallable; }
    uint32_t GetTickCount() override { return uiNow; }
    uint32_t GetLastCallButtonTick() override { return uiLastPress; }

    // One queue serves both kinds of box in the order they ask, and answers are not checked
    // against the box's buttons. The IDOK default is not IDYES, so a test that wants a yes to a
    // yes/no question has to queue it.
    int Answer()
    {
        if (answers.empty())
            return Platform::IDOK;
        const int iAnswer = answers.front();
        answers.pop_front();
        return iAnswer;
    }

    TOptions options;
    bool bCommandService = false;
    // The markup of the last error or incoming-call pop-up.
    std::string sLastPopupText;
    TContact own;
    Platform::UINT uiPane = 1050;
    int iWanTestStops = 0;
    int iWanTestStarts = 0;
    std::deque<int> answers;
    // Runs while a message box shows, as other events may then.
    std::function<void()> onBox;
    // Uses counted by started calls; typed speed-dial numbers and their contacts.
    std::vector<std::string> counted;
    std::map<std::string, TContact> speedDial;
    bool bShift = false;
    std::string sAskedNumber;
    std::string sDialNumber;
    bool bSelectedContactCallable = false;
    // Stands still unless the test moves it. With the defaults the last call-button press lies
    // 100000 ticks back; set uiLastPress close to this value to play a recent press.
    uint32_t uiNow = 100000;
    uint32_t uiLastPress = 0;

private:
    std::vector<std::string>& m_log;
};

} // namespace Zeq::Ng
