// The kernel's call access: look an id up in the engine's table and forward
// to the call, session or click-to-call that owns it, or in the kernel's
// call-group list and forward to the group.
#include <ctime>

#include "client/calls/Call.h"
#include "client/calls/CallGroup.h"
#include "client/calls/ClickToCall.h"
#include "client/calls/Conference.h"
#include "client/calls/P2PSession.h"
#include "client/kernel/Kernel.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

namespace {

using Lock = Synchronization::CFrameworkLock;

// Table ids run from 0 to 63. The lookups test this range before they ask the services, so -1 or a
// group id such as 65 never reaches GetReference.
constexpr int32_t kCallIds = 64;
constexpr uint32_t kTypeSessionData = 310;
// An incoming call ended by the user while it still rings.
constexpr uint32_t kReasonNormal = 1;
// EndCall swaps the normal reason for one of these two while an incoming call is still being set
// up.
constexpr uint32_t kReasonBusy = 2;
constexpr uint32_t kReasonRejected = 24;
// Callers from this version on are told of a rejection.
constexpr std::array<int32_t, 3> kRejectVersion {2, 7, 238};

// The calls for which the test holds: their count, or the lowest id (-1 none).
template <typename TTest>
int32_t CountCalls(CKernel& kernel, TTest test)
{
    Lock lock;
    int32_t iCount = 0;
    for (int32_t iCallId = 0; iCallId < kCallIds; ++iCallId) {
        const CCall* pCall = kernel.GetCall(iCallId);
        // The null check comes first, so an empty slot, or one owned by a session or
        // click-to-call, never reaches the test.
        iCount += pCall != nullptr && test(*pCall) ? 1 : 0;
    }
    return iCount;
}

template <typename TTest>
int32_t FindCall(CKernel& kernel, TTest test)
{
    // EndCall gets here with its own lock still held, so this code relies on a lock that the
    // owning thread can take again.
    Lock lock;
    // Ids are tried upwards and the scan stops at the first match: with calls 5 and 8 both
    // matching, the answer is 5.
    for (int32_t iCallId = 0; iCallId < kCallIds; ++iCallId) {
        const CCall* pCall = kernel.GetCall(iCallId);
        if (pCall != nullptr && test(*pCall))
            return iCallId;
    }
    return -1;
}

} // namespace

// Null for an id outside the table, an unused id or one owned by another kind. No lock is taken
// here, and the pointer is dead once DeleteCall has run for the id.
CCall* CKernel::GetCall(int32_t iCallId)
{
    if (iCallId < 0 || iCallId >= kCallIds)
        return nullptr;
    CP2PReference* pOwner = m_pServices->GetReference(iCallId);
    // The kind decides whether the downcast is valid. Sessions and click-to-calls share the base
    // class, so without this test a session at id 7 would be treated as a CCall.
    return pOwner != nullptr && pOwner->GetKind() == CP2PReference::kindCall ? static_cast<CCall*>(pOwner) : nullptr;
}

CP2PSession* CKernel::GetP2PSession(int32_t iCallId)
{
    if (iCallId < 0 || iCallId >= kCallIds)
        return nullptr;
    CP2PReference* pOwner = m_pServices->GetReference(iCallId);
    return pOwner != nullptr && pOwner->GetKind() == CP2PReference::kindSession ? static_cast<CP2PSession*>(pOwner)
                                                                                : nullptr;
}

CClick2Call* CKernel::GetClick2Call(int32_t iCallId)
{
    if (iCallId < 0 || iCallId >= kCallIds)
        return nullptr;
    CP2PReference* pOwner = m_pServices->GetReference(iCallId);
    return pOwner != nullptr && pOwner->GetKind() == CP2PReference::kindClick2Call
        ? static_cast<CClick2Call*>(pOwner)
        : nullptr;
}

CCallGroup* CKernel::GetCallGroup(int32_t iGroupId)
{
    // The signed comparison comes first because -1 cast to uint32_t would be 4294967295. Group ids
    // start above the table's range, so an id names a table entry or a group but not both, and the
    // methods below can try the lookups in turn.
    if (iGroupId < static_cast<int32_t>(CCallGroupList::kFirstGroupId))
        return nullptr;
    // Only call groups are registered in the kernel's list.
    return static_cast<CCallGroup*>(m_callGroups.Find(static_cast<uint32_t>(iGroupId)));
}

// False both for an id that is no call and for a call outside any group; uiGroupId then keeps the
// caller's value.
bool CKernel::GetCallGroupId(int32_t iCallId, uint32_t& uiGroupId)
{
    Lock lock;
    const CCall* pCall = GetCall(iCallId);
    if (pCall == nullptr || pCall->GetCallGroup() == nullptr)
        return false;
    uiGroupId = pCall->GetCallGroup()->GetGroupId();
    return true;
}

// Zero covers a free id, an id outside the table and also a group id, so it does not prove that
// the id is unknown to the kernel.
int32_t CKernel::GetCallKind(int32_t iCallId)
{
    if (iCallId < 0 || iCallId >= kCallIds)
        return 0;
    const CP2PReference* pOwner = m_pServices->GetReference(iCallId);
    return pOwner != nullptr ? pOwner->GetKind() : 0;
}

// Tries call, group and click-to-call in turn. A session matches none of them and gives an empty
// text, just as an unknown id does.
std::string CKernel::GetCallStatusText(int32_t iCallId)
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId))
        return pCall->GetStatusText();
    if (const CCallGroup* pGroup = GetCallGroup(iCallId))
        return pGroup->GetStatusText();
    if (CClick2Call* pClick2Call = GetClick2Call(iCallId))
        return pClick2Call->GetStatusText();
    return {};
}

// False can mean that the id has no such owner or that the owner's own getter returned false; the
// two cases look the same to the caller.
bool CKernel::GetCallDurationText(int32_t iCallId, std::string& sText)
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId))
        return pCall->GetDurationText(sText);
    if (const CCallGroup* pGroup = GetCallGroup(iCallId))
        return pGroup->GetDurationText(sText);
    if (CClick2Call* pClick2Call = GetClick2Call(iCallId))
        return pClick2Call->GetDurationText(sText);
    return false;
}

bool CKernel::GetCallStartTimeText(int32_t iCallId, std::string& sText, bool bWithDate)
{
    Lock lock;
    const std::time_t tNow = std::time(nullptr);
    if (CCall* pCall = GetCall(iCallId)) {
        // GetStartTimeText takes the opposite flag: bWithDate true arrives as false. The current
        // time goes along, read once before the lookups.
        sText = pCall->GetStartTimeText(!bWithDate, tNow);
        return true;
    }
    if (const CCallGroup* pGroup = GetCallGroup(iCallId)) {
        sText = pGroup->GetStartTimeText(!bWithDate, tNow);
        return true;
    }
    if (CClick2Call* pClick2Call = GetClick2Call(iCallId)) {
        sText = pClick2Call->GetStartTimeText(!bWithDate, tNow);
        return true;
    }
    return false;
}

// A session or an unknown id gives 0.
int64_t CKernel::GetCallStartTime(int32_t iCallId)
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId))
        return pCall->GetStartTime();
    if (const CCallGroup* pGroup = GetCallGroup(iCallId))
        return pGroup->GetStartTime();
    if (CClick2Call* pClick2Call = GetClick2Call(iCallId))
        return pClick2Call->GetStartTime();
    return 0;
}

bool CKernel::GetCallChargeText(int32_t iCallId, std::string& sText)
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId))
        return pCall->GetChargeText(sText);
    if (const CCallGroup* pGroup = GetCallGroup(iCallId))
        return pGroup->GetChargeText(sText);
    // A click-to-call supplies its rate text here, where the other two supply a charge.
    if (CClick2Call* pClick2Call = GetClick2Call(iCallId))
        return pClick2Call->GetRateText(sText);
    return false;
}

// Answered by single calls alone: a group id gives false even if a call in the group has such a
// text.
bool CKernel::GetCallAlternativeChargeText(int32_t iCallId, std::string& sText)
{
    Lock lock;
    CCall* pCall = GetCall(iCallId);
    return pCall != nullptr && pCall->GetAlternativeChargeText(sText);
}

bool CKernel::IsCallActive(int32_t iCallId)
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId))
        return pCall->IsActive();
    if (const CCallGroup* pGroup = GetCallGroup(iCallId))
        return pGroup->IsActive();
    if (CClick2Call* pClick2Call = GetClick2Call(iCallId))
        return pClick2Call->IsActive();
    return false;
}

// A group id does nothing here; its calls have to be armed through their own ids.
void CKernel::ArmAutoAddContact(int32_t iCallId, uint32_t uiIntervalMs)
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId))
        pCall->ArmAutoAddContact(uiIntervalMs);
    else if (CClick2Call* pClick2Call = GetClick2Call(iCallId))
        pClick2Call->StartAutoAddContactTimer(uiIntervalMs);
}

// Held calls count as well, unlike in FindConnectedCall, so this count can be 1 while that search
// returns -1.
int32_t CKernel::CountConnectedCalls()
{
    return CountCalls(*this, [](const CCall& call) { return call.IsConnectedOrHeld(); });
}

int32_t CKernel::CountRingingCalls()
{
    // Just the state of ringing at this end is compared; an outgoing call in stRemoteRinging is
    // not counted.
    return CountCalls(*this, [](const CCall& call) { return call.GetState() == CCall::stLocalRinging; });
}

int32_t CKernel::CountLocallyHeldCalls()
{
    return CountCalls(*this, [](const CCall& call) { return call.IsLocalHeld(); });
}

int32_t CKernel::FindLocallyHeldCall()
{
    return FindCall(*this, [](const CCall& call) { return call.IsLocalHeld(); });
}

// A locally held call does not match, so EndCall treats the user as busy only while another call
// is really connected.
int32_t CKernel::FindConnectedCall()
{
    return FindCall(*this, [](const CCall& call) { return call.IsConnected(); });
}

void CKernel::AnswerCall(int32_t iCallId)
{
    Lock lock;
    CCall* pCall = GetCall(iCallId);
    // Direction 1 is an incoming call. For an outgoing call, a session or a group id nothing
    // happens, and the caller is not told.
    if (pCall != nullptr && pCall->GetDirection() == 1)
        pCall->Answer();
}

void CKernel::HoldCall(int32_t iCallId, bool bHold, bool bAutomatic)
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId))
        pCall->SetLocalHold(bHold, bAutomatic);
    else if (CCallGroup* pGroup = GetCallGroup(iCallId))
        pGroup->SetLocalHold(bHold, bAutomatic);
}

bool CKernel::SendCallDtmf(int32_t iCallId, char cDigit)
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId))
        return pCall->SendDtmf(cDigit);
    // A group sends to every call and has no result of its own.
    CCallGroup* pGroup = GetCallGroup(iCallId);
    // This is the one failure reported on the group path: true for a group says that it exists,
    // not that a tone went out.
    if (pGroup == nullptr)
        return false;
    pGroup->SendDtmf(cDigit);
    return true;
}

// Walks the table, so calls inside a group are reached through their own ids and need no second
// pass. Sessions and click-to-calls are skipped.
void CKernel::NotifyCallsOfDeviceChange(const std::string& sCapture, const std::string& sPlayout)
{
    Lock lock;
    for (int32_t iCallId = 0; iCallId < kCallIds; ++iCallId) {
        if (CCall* pCall = GetCall(iCallId))
            pCall->OnAudioDevicesChanged(sCapture, sPlayout);
    }
}

void CKernel::SetCallName(int32_t iCallId, const std::string& sName)
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId))
        pCall->SetName(sName);
}

std::string CKernel::GetCallDisplayName(int32_t iCallId)
{
    Lock lock;
    if (const CCall* pCall = GetCall(iCallId))
        return pCall->GetDisplayName();
    const CCallGroup* pGroup = GetCallGroup(iCallId);
    return pGroup != nullptr ? pGroup->GetDisplayText() : std::string();
}

bool CKernel::GetCallNumberAndName(int32_t iCallId, std::string& sNumber, std::string& sName, std::string* pText)
{
    Lock lock;
    const CCall* pCall = GetCall(iCallId);
    // A group supplies a name but no number. sNumber and pText stay as the caller left them
    // although the result is true, so a true result does not mean that the number was filled in.
    if (pCall == nullptr) {
        const CCallGroup* pGroup = GetCallGroup(iCallId);
        if (pGroup != nullptr)
            sName = pGroup->GetDisplayText();
        return pGroup != nullptr;
    }
    sNumber = pCall->GetNumber();
    sName = pCall->GetName();
    if (pText != nullptr)
        *pText = pCall->GetStoredName();
    return true;
}

bool CKernel::IsCallLocallyHeld(int32_t iCallId)
{
    Lock lock;
    if (const CCall* pCall = GetCall(iCallId))
        return pCall->IsLocalHeld();
    const CCallGroup* pGroup = GetCallGroup(iCallId);
    return pGroup != nullptr && pGroup->IsLocalHeld();
}

// For a single call iDirection is written only when the result is true, so check the result before
// reading it.
bool CKernel::IsCallRinging(int32_t iCallId, int32_t& iDirection)
{
    Lock lock;
    const CCall* pCall = GetCall(iCallId);
    if (pCall == nullptr) {
        const CCallGroup* pGroup = GetCallGroup(iCallId);
        return pGroup != nullptr && pGroup->IsRinging(iDirection);
    }
    if (!pCall->IsRinging())
        return false;
    iDirection = pCall->GetDirection();
    return true;
}

bool CKernel::IsCallSettingUp(int32_t iCallId, int32_t& iDirection)
{
    Lock lock;
    if (const CCall* pCall = GetCall(iCallId))
        return pCall->IsSettingUp(iDirection);
    const CCallGroup* pGroup = GetCallGroup(iCallId);
    // The group's check takes no direction, so iDirection keeps its old value here even when the
    // result is true.
    return pGroup != nullptr && pGroup->IsSettingUp();
}

bool CKernel::IsCallAppendedToHistory(int32_t iCallId)
{
    const CCall* pCall = GetCall(iCallId);
    return pCall != nullptr && pCall->IsAppendedToHistory();
}

bool CKernel::IsCallConnectedOrHeld(int32_t iCallId)
{
    Lock lock;
    if (const CCall* pCall = GetCall(iCallId))
        return pCall->IsConnectedOrHeld();
    const CCallGroup* pGroup = GetCallGroup(iCallId);
    return pGroup != nullptr && pGroup->IsConnectedOrHeld();
}

// The 4 in the parameter is not enforced, as an array parameter is a plain pointer in C++; the
// caller has to provide the four floats.
bool CKernel::GetCallSignalLevels(int32_t iCallId, float afLevels[4])
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId))
        return pCall->GetSignalLevels(afLevels);
    const CCallGroup* pGroup = GetCallGroup(iCallId);
    return pGroup != nullptr && pGroup->GetSignalLevels(afLevels);
}

int32_t CKernel::GetCallType(int32_t iCallId)
{
    Lock lock;
    const CCall* pCall = GetCall(iCallId);
    return pCall != nullptr ? pCall->GetCallType() : 0;
}

// Zero means no call, which keeps it apart from 1, the value that AnswerCall and EndCall take as
// incoming.
int32_t CKernel::GetCallDirection(int32_t iCallId)
{
    Lock lock;
    const CCall* pCall = GetCall(iCallId);
    return pCall != nullptr ? pCall->GetDirection() : 0;
}

int32_t CKernel::GetCallEndCause(int32_t iCallId)
{
    const CCall* pCall = GetCall(iCallId);
    return pCall != nullptr ? pCall->GetEndCause() : 0;
}

// The lock covers the copy as well as the lookup, so DeleteCall cannot destroy the source halfway.
// Without a call, target is left as it was.
void CKernel::CopyCall(int32_t iCallId, CCall& target)
{
    Lock lock;
    if (const CCall* pCall = GetCall(iCallId))
        target.CopyCallData(*pCall);
}

bool CKernel::GetCallVoiceStatistics(int32_t iCallId, CCallStatistics& statistics)
{
    CCall* pCall = GetCall(iCallId);
    return pCall != nullptr && pCall->GetStatistics(statistics);
}

// iCapacity limits what is written to pValues: with room for 3 and a filter of 4 values, iCount
// comes back as 3.
bool CKernel::GetCallEchoFilter(int32_t iCallId, float* pValues, int32_t iCapacity, int32_t& iCount)
{
    Lock lock;
    CCall* pCall = GetCall(iCallId);
    return pCall != nullptr && pCall->GetEchoFilter(pValues, iCapacity, iCount);
}

void CKernel::SetCallDebugRecording(int32_t iCallId, bool bOn)
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId))
        pCall->SetDebugRecording(bOn);
    else if (CCallGroup* pGroup = GetCallGroup(iCallId))
        pGroup->SetDebugRecording(bOn);
}

bool CKernel::IsCallInConference(int32_t iCallId)
{
    const CCall* pCall = GetCall(iCallId);
    return pCall != nullptr && pCall->IsInConference();
}

// The comparison is exact, so case and spaces matter; of two calls with the same name the lower id
// is returned.
int32_t CKernel::FindCallByName(const std::string& sName)
{
    return FindCall(*this, [&sName](const CCall& call) { return call.GetName() == sName; });
}

void CKernel::AddCallToConference(int32_t iCallId)
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId))
        GetCallConference().AddCall(*pCall);
}

void CKernel::RemoveCallFromConference(int32_t iCallId)
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId))
        GetCallConference().RemoveCall(*pCall);
}

// Both strings keep their old content when the id is no click-to-call, and no result tells the
// caller so.
void CKernel::GetClick2CallNumbers(int32_t iCallId, std::string& sASide, std::string& sBSide)
{
    Lock lock;
    if (const CClick2Call* pClick2Call = GetClick2Call(iCallId))
        pClick2Call->GetNumbers(sASide, sBSide);
}

void CKernel::CopyClick2Call(int32_t iCallId, CClick2Call& target)
{
    Lock lock;
    if (const CClick2Call* pClick2Call = GetClick2Call(iCallId))
        target.CopyRecord(*pClick2Call);
}

bool CKernel::GetClick2CallEndCause(int32_t iCallId, int32_t& iEndCause)
{
    const CClick2Call* pClick2Call = GetClick2Call(iCallId);
    if (pClick2Call == nullptr)
        return false;
    iEndCause = pClick2Call->GetEndCause();
    return true;
}

void CKernel::AcceptP2PSession(int32_t iCallId, uint32_t uiCleanupMs)
{
    Lock lock;
    if (CP2PSession* pSession = GetP2PSession(iCallId))
        pSession->Accept(uiCleanupMs);
}

void CKernel::RejectP2PSession(int32_t iCallId, uint32_t uiReason, uint32_t uiCleanupMs)
{
    Lock lock;
    if (CP2PSession* pSession = GetP2PSession(iCallId))
        pSession->Reject(uiReason, uiCleanupMs);
}

// A missing or inactive session is refused before the message is touched. Otherwise the type is
// overwritten in the caller's own object, whatever was set there, and the session's send result is
// returned.
bool CKernel::SendP2PSessionMessage(int32_t iCallId, CVoipSignalingMessageV2& message)
{
    Lock lock;
    CP2PSession* pSession = GetP2PSession(iCallId);
    if (pSession == nullptr || !pSession->IsActive())
        return false;
    message.Header.uiMessageType = kTypeSessionData;
    return pSession->SendMessage(message);
}

void CKernel::EndP2PSession(int32_t iCallId, uint32_t uiReason)
{
    Lock lock;
    if (CP2PSession* pSession = GetP2PSession(iCallId))
        pSession->End(uiReason);
}

bool CKernel::GetP2PSessionPeerName(int32_t iCallId, std::string& sName)
{
    Lock lock;
    const CP2PSession* pSession = GetP2PSession(iCallId);
    if (pSession == nullptr)
        return false;
    // The user name is the fallback for an empty display name. GetCallOtherPartyName differs: for
    // a session it takes the user name in either case.
    sName = pSession->GetPeerDisplayName().empty() ? pSession->GetPeerUser() : pSession->GetPeerDisplayName();
    return true;
}

uint32_t CKernel::GetP2PSessionKind(int32_t iCallId)
{
    Lock lock;
    const CP2PSession* pSession = GetP2PSession(iCallId);
    return pSession != nullptr ? pSession->GetSessionKind() : 0;
}

// Neither value is written when there is no session, so the caller has to preset both.
void CKernel::GetP2PSessionEndInfo(int32_t iCallId, uint32_t& uiReason, uint32_t& uiSide)
{
    Lock lock;
    if (const CP2PSession* pSession = GetP2PSession(iCallId))
        pSession->GetEndInfo(uiReason, uiSide);
}

void CKernel::ReleaseP2PSessionLink(int32_t iCallId)
{
    Lock lock;
    if (CP2PSession* pSession = GetP2PSession(iCallId))
        pSession->ReleaseLink();
}

bool CKernel::GetCallOtherPartyName(int32_t iCallId, std::string& sName)
{
    Lock lock;
    if (const CP2PSession* pSession = GetP2PSession(iCallId)) {
        sName = pSession->GetPeerUser();
        return true;
    }
    if (const CCall* pCall = GetCall(iCallId)) {
        const int32_t iType = pCall->GetCallType();
        // Just these four call types report their stored name. A call of another type falls
        // through to the group lookup, which finds nothing for a table id, so the result is false
        // even if the call belongs to a group.
        if (iType == 3 || iType == 4 || iType == 7 || iType == 12) {
            sName = pCall->GetStoredName();
            return true;
        }
    }
    const CCallGroup* pGroup = GetCallGroup(iCallId);
    return pGroup != nullptr && pGroup->GetOtherPartyName(sName);
}

void CKernel::EndCall(int32_t iCallId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs)
{
    Lock lock;
    if (CCall* pCall = GetCall(iCallId)) {
        int32_t iDirection = 0;
        // The reason is replaced only if it is the normal one and the call is incoming and still
        // being set up. A reason such as 23 goes out unchanged, and so does 1 on an outgoing or
        // connected call.
        if (uiReason == kReasonNormal && pCall->IsSettingUp(iDirection) && iDirection == 1) {
            std::array<int32_t, 3> aiVersion {};
            // Busy is tested first and needs no version, so it wins over a rejection. The versions
            // compare from the left: {2, 7, 237} is too old, {2, 7, 238} and {3, 0, 0} qualify. A
            // peer without a version gets the plain reason 1.
            if (FindConnectedCall() != -1)
                uiReason = kReasonBusy;
            else if (pCall->GetPeerVersion(aiVersion) && aiVersion >= kRejectVersion)
                uiReason = kReasonRejected;
        }
        pCall->Hangup(sText, uiReason, uiCleanupMs);
    }
    // uiCleanupMs went to the single call alone. A group uses its own time for its calls, 8000 ms
    // even when 3000 was passed in, and a click-to-call gets just the reason.
    if (CCallGroup* pGroup = GetCallGroup(iCallId))
        pGroup->EndCalls(sText, uiReason);
    if (CClick2Call* pClick2Call = GetClick2Call(iCallId))
        pClick2Call->End(static_cast<int32_t>(uiReason));
}

// Destroys a call or click-to-call by id and leaves sessions alone. iGroupId comes back as the id
// of a group that went with its last call, or as -1 when no group was removed.
void CKernel::DeleteCall(int32_t iCallId, int32_t& iGroupId)
{
    Lock lock;
    iGroupId = -1;
    ICallGroupMembers* pGroup = GetCallGroup(iCallId);
    if (CCall* pCall = GetCall(iCallId)) {
        ReleaseCallId(iCallId);
        // Has to be read before the delete, since it is the call that knows its group.
        pGroup = pCall->GetCallGroup();
        delete pCall;
    } else if (CClick2Call* pClick2Call = GetClick2Call(iCallId)) {
        ReleaseCallId(iCallId);
        delete pClick2Call;
    }
    // The call is already destroyed, so the group is updated by id. With calls 5 and 6 in group
    // 65, deleting 6 gives -1 and deleting 5 afterwards gives 65. A click-to-call leaves pGroup
    // null and iGroupId at -1.
    if (pGroup != nullptr)
        iGroupId = RemoveFromCallGroup(m_callGroups, *pGroup, iCallId);
}

// Empties the table of calls and click-to-calls without hanging up; sessions stay where they are.
// Groups go through DeleteCall together with their last call.
void CKernel::DeleteLeftCalls()
{
    Lock lock;
    for (int32_t iCallId = 0; iCallId < kCallIds; ++iCallId) {
        // A call goes to stNull before it is destroyed, whatever state it was in, because it may
        // still be waiting for a clean-up timer that will not fire any more.
        if (CCall* pCall = GetCall(iCallId))
            pCall->SetState(CCall::stNull);
        else if (GetClick2Call(iCallId) == nullptr)
            continue;
        int32_t iGroupId = -1;
        DeleteCall(iCallId, iGroupId);
    }
}

} // namespace Zeq::Ng
