/*
 * Gives the user interface its way to the kernel's calls. CKernelCalls hands most requests
 * straight to the kernel by call id; where it works on a call object itself or needs two steps to
 * agree, it holds the framework lock across them. CKernelCallFactory builds calls that carry a
 * window and a message number, and starts them under the same lock. A call that starts is given up
 * to the kernel, while one that fails is destroyed after its end cause has been read as the error
 * text.
 */
#include "ui/app/KernelCalls.h"

#include "client/calls/Call.h"
#include "client/calls/ClickToCall.h"
#include "client/calls/Conference.h"
#include "client/calls/KernelCallHost.h"
#include "client/kernel/Kernel.h"
#include "framework/core/FrameworkLock.h"
#include "util/UsageStatistics.h"

namespace Zeq::Ng {

using Lock = Synchronization::CFrameworkLock;

bool CKernelCalls::IsLoggedOn()
{
    return GetKernel().IsLoggedOn();
}

std::string CKernelCalls::GetUserName()
{
    return GetKernel().GetLoggedOnUserName();
}

// The pointer is handed on unchanged, null included, so what a null list means is up to the
// kernel.
int32_t CKernelCalls::GetActiveCallIds(std::vector<int32_t>* pIds)
{
    return GetKernel().GetActiveCallIds(pIds);
}

bool CKernelCalls::GetCallGroupId(int32_t iCallId, uint32_t& uiGroupId)
{
    return GetKernel().GetCallGroupId(iCallId, uiGroupId);
}

void CKernelCalls::DeleteCall(int32_t iCallId, int32_t& iGroupId)
{
    GetKernel().DeleteCall(iCallId, iGroupId);
}

bool CKernelCalls::IsCallSettingUp(int32_t iCallId, int32_t& iDirection)
{
    return GetKernel().IsCallSettingUp(iCallId, iDirection);
}

bool CKernelCalls::IsCallRinging(int32_t iCallId, int32_t& iDirection)
{
    return GetKernel().IsCallRinging(iCallId, iDirection);
}

bool CKernelCalls::IsCallActive(int32_t iCallId)
{
    return GetKernel().IsCallActive(iCallId);
}

bool CKernelCalls::IsCallConnectedOrHeld(int32_t iCallId)
{
    // The lock spans the lookup and the use of the pointer, so that a thread which takes the same
    // lock cannot remove the call in between.
    Lock lock;
    const CCall* pCall = GetKernel().GetCall(iCallId);
    if (pCall == nullptr)
        return false;
    const int32_t iState = pCall->GetState();
    // A call held by either side still counts as connected; one in another state, or an unknown
    // id, gives false.
    return iState == CCall::stConnected || iState == CCall::stLocalHeld || iState == CCall::stRemoteHeld
        || iState == CCall::stLocalAndRemoteHeld;
}

void CKernelCalls::EndCall(int32_t iCallId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs)
{
    GetKernel().EndCall(iCallId, sText, uiReason, uiCleanupMs);
}

void CKernelCalls::AnswerCall(int32_t iCallId)
{
    GetKernel().AnswerCall(iCallId);
}

void CKernelCalls::HoldCall(int32_t iCallId, bool bHold, bool bAutomatic)
{
    GetKernel().HoldCall(iCallId, bHold, bAutomatic);
}

int32_t CKernelCalls::GetCallType(int32_t iCallId)
{
    return GetKernel().GetCallType(iCallId);
}

int32_t CKernelCalls::GetCallDirection(int32_t iCallId)
{
    return GetKernel().GetCallDirection(iCallId);
}

int32_t CKernelCalls::GetCallEndCause(int32_t iCallId)
{
    return GetKernel().GetCallEndCause(iCallId);
}

bool CKernelCalls::GetCallDurationText(int32_t iCallId, std::string& sText)
{
    return GetKernel().GetCallDurationText(iCallId, sText);
}

int32_t CKernelCalls::CountLocallyHeldCalls()
{
    return GetKernel().CountLocallyHeldCalls();
}

int32_t CKernelCalls::FindLocallyHeldCall()
{
    return GetKernel().FindLocallyHeldCall();
}

int32_t CKernelCalls::FindConnectedCall()
{
    return GetKernel().FindConnectedCall();
}

bool CKernelCalls::SendCallDtmf(int32_t iCallId, char cKey)
{
    return GetKernel().SendCallDtmf(iCallId, cKey);
}

int32_t CKernelCalls::CountRingingCalls()
{
    return GetKernel().CountRingingCalls();
}

std::string CKernelCalls::GetCallDisplayName(int32_t iCallId)
{
    return GetKernel().GetCallDisplayName(iCallId);
}

bool CKernelCalls::GetCallNumberAndName(int32_t iCallId, std::string& sNumber, std::string& sName, std::string* pText)
{
    return GetKernel().GetCallNumberAndName(iCallId, sNumber, sName, pText);
}

void CKernelCalls::SetCallName(int32_t iCallId, const std::string& sName)
{
    GetKernel().SetCallName(iCallId, sName);
}

void CKernelCalls::ArmAutoAddContact(int32_t iCallId, uint32_t uiIntervalMs)
{
    GetKernel().ArmAutoAddContact(iCallId, uiIntervalMs);
}

bool CKernelCalls::IsCallInConference(int32_t iCallId)
{
    return GetKernel().IsCallInConference(iCallId);
}

void CKernelCalls::AddCallToConference(int32_t iCallId)
{
    GetKernel().AddCallToConference(iCallId);
}

size_t CKernelCalls::GetConferenceCallCount()
{
    // The count is read from the conference object directly and not through the kernel, so the
    // lock is taken here.
    Lock lock;
    return GetCallConference().GetCallCount();
}

std::unique_ptr<CCall> CKernelCalls::CopyCall(int32_t iCallId)
{
    Lock lock;
    // Without this check an unknown id could not be told from an empty copy. The lock keeps the
    // call in place between the check and the copying.
    if (GetKernel().GetCall(iCallId) == nullptr)
        return nullptr;
    auto pCopy = std::make_unique<CCall>();
    GetKernel().CopyCall(iCallId, *pCopy);
    // The copy belongs to the caller and can be read after the lock is released, whatever becomes
    // of the kernel's call.
    return pCopy;
}

std::unique_ptr<CCall> CKernelCalls::TakeHistoryRecord(int32_t iCallId)
{
    Lock lock;
    CCall* pCall = GetKernel().GetCall(iCallId);
    // Ownership of the record passes to the caller. The result is null for an unknown id, so
    // callers must check it.
    return pCall != nullptr ? pCall->TakeHistoryRecord() : nullptr;
}

std::unique_ptr<IHistoryRecord> CKernelCalls::CopyClick2Call(int32_t iCallId, int32_t& iEndCause)
{
    Lock lock;
    // One question does two jobs: it tells whether the id is known and fills in iEndCause, which
    // goes with the copy.
    if (!GetKernel().GetClick2CallEndCause(iCallId, iEndCause))
        return nullptr;
    // Made without host, window or message, unlike the one in StartClick2Call: it only receives
    // the copied data.
    auto pCopy = std::make_unique<CClick2Call>();
    GetKernel().CopyClick2Call(iCallId, *pCopy);
    return pCopy;
}

bool CKernelCalls::GetClick2CallEndCause(int32_t iCallId, int32_t& iEndCause)
{
    return GetKernel().GetClick2CallEndCause(iCallId, iEndCause);
}

void CKernelCalls::GetClick2CallNumbers(int32_t iCallId, std::string& sASide, std::string& sBSide)
{
    GetKernel().GetClick2CallNumbers(iCallId, sASide, sBSide);
}

bool CKernelCalls::SendBonusQuery()
{
    return GetKernel().SendType803();
}

void CKernelCalls::UpdateProfile(const TContact& profile)
{
    GetKernel().UpdateProfile(profile);
}

// Ordinary calls and click-to-call report with different message numbers, so both are kept next to
// the one window.
CKernelCallFactory::CKernelCallFactory(
    const Platform::CWnd& window, Platform::UINT uiCallMsg, Platform::UINT uiClick2CallMsg)
    : m_window(window)
    , m_uiCallMsg(uiCallMsg)
    , m_uiClick2CallMsg(uiClick2CallMsg)
{
}

// The call is only built here, not started. Until a start succeeds the returned pointer is its
// sole owner, so giving up early destroys it.
std::unique_ptr<CCall> CKernelCallFactory::NewCall(const TOutgoingCall& call) const
{
    CCall::TCallInfo info;
    info.hOwnerWnd = m_window.GetSafeHwnd();
    info.uiUiMessage = m_uiCallMsg;
    info.sSpeaker = call.sSpeaker;
    info.sMicrophone = call.sMicrophone;
    info.bWaveOutMixer = call.bAutoVolume;
    info.i64Balance = call.i64Balance;
    return std::make_unique<CCall>(GetKernelCallHost(), info);
}

bool CKernelCallFactory::StartServiceCall(const TOutgoingCall& call, int32_t& iCallId, std::string& sError)
{
    // Held from the building of the call to the end of the function, so that the start and the
    // handing over are one step for other threads that take this lock.
    Lock lock;
    std::unique_ptr<CCall> pCall = NewCall(call);
    // A null link starts the call outside the conference.
    ICallConferenceLink* pConference = call.bJoinConference ? &GetCallConference() : nullptr;
    if (!pCall->StartOutboundPstnCall(call.sDestination, call.eCountry, call.sCallerId, &iCallId, pConference, call.bIsContact)) {
        // The text must be copied out now, because the failed call is destroyed when pCall goes
        // out of scope.
        sError = pCall->GetEndCauseText();
        return false;
    }
    // A started call lives in the kernel's table until it reports its cleanup.
    (void)pCall.release();
    // Reached only after a successful start, so failed attempts are not counted.
    GetKernelCallHost().IncrementUsage(eUsageStartPSTN);
    return true;
}

bool CKernelCallFactory::StartDirectCall(const TOutgoingCall& call, int32_t& iCallId, std::string& sError)
{
    Lock lock;
    std::unique_ptr<CCall> pCall = NewCall(call);
    ICallConferenceLink* pConference = call.bJoinConference ? &GetCallConference() : nullptr;
    // The kind goes in twice, once as the flag iKind == 3 and once as it is. The order of the
    // arguments also differs from StartOutboundPstnCall: here the id comes before the caller id.
    if (!pCall->StartOutboundP2PCall(call.sDestination, call.eCountry, call.iKind == 3, &iCallId, call.sCallerId,
            pConference, call.iKind, call.bIsContact)) {
        sError = pCall->GetEndCauseText();
        return false;
    }
    (void)pCall.release();
    GetKernelCallHost().IncrementUsage(eUsageStartP2P);
    return true;
}

bool CKernelCallFactory::StartClick2Call(const std::string& sASide, const std::string& sBSide,
    CVoipCommonTypes::ECountry eCountry, bool bIsContact, int32_t& iCallId, std::string& sError)
{
    Lock lock;
    // Takes its own message number, not the one NewCall puts into ordinary calls.
    auto pClick2Call = std::make_unique<CClick2Call>(GetKernelCallHost(), m_window.GetSafeHwnd(), m_uiClick2CallMsg);
    // The A side goes first and the B side second; both are strings, so the compiler would not
    // notice a swap.
    if (!pClick2Call->Start(sASide, sBSide, static_cast<int32_t>(eCountry), &iCallId, bIsContact)) {
        sError = pClick2Call->GetEndCauseText();
        return false;
    }
    (void)pClick2Call.release();
    // By now release has given up the pointer without deleting it; otherwise returning would
    // destroy a call that has just started.
    GetKernelCallHost().IncrementUsage(eUsageStartClick2Call);
    return true;
}

} // namespace Zeq::Ng
