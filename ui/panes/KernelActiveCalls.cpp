/*
 * Gives the call panes their view of the kernel by passing each request on with the same call id
 * and handing back the kernel's answer. Nothing is cached, so two successive questions about a
 * call can get different answers when its state changes in between. The contact lookups go to the
 * kernel's contact store and reduce its result to a name, and holding a call fixes one argument
 * that the panes can't choose.
 */
#include "ui/panes/KernelActiveCalls.h"

#include "client/kernel/Kernel.h"
#include "client/stores/ContactStore.h"

namespace Zeq::Ng {

// Keeps only a reference, so the kernel must outlive this object.
CKernelActiveCalls::CKernelActiveCalls(CKernel& kernel)
    : m_kernel(kernel)
{
}

int32_t CKernelActiveCalls::GetCallKind(int32_t iCallId)
{
    return m_kernel.GetCallKind(iCallId);
}

std::string CKernelActiveCalls::GetCallStatusText(int32_t iCallId)
{
    return m_kernel.GetCallStatusText(iCallId);
}

int32_t CKernelActiveCalls::GetCallEndCause(int32_t iCallId)
{
    return m_kernel.GetCallEndCause(iCallId);
}

bool CKernelActiveCalls::GetClick2CallEndCause(int32_t iCallId, int32_t& iEndCause)
{
    return m_kernel.GetClick2CallEndCause(iCallId, iEndCause);
}

void CKernelActiveCalls::GetClick2CallNumbers(int32_t iCallId, std::string& sASide, std::string& sBSide)
{
    m_kernel.GetClick2CallNumbers(iCallId, sASide, sBSide);
}

bool CKernelActiveCalls::GetCallDurationText(int32_t iCallId, std::string& sText)
{
    return m_kernel.GetCallDurationText(iCallId, sText);
}

bool CKernelActiveCalls::GetCallStartTimeText(int32_t iCallId, std::string& sText, bool bWithDate)
{
    return m_kernel.GetCallStartTimeText(iCallId, sText, bWithDate);
}

bool CKernelActiveCalls::GetCallChargeText(int32_t iCallId, std::string& sText)
{
    return m_kernel.GetCallChargeText(iCallId, sText);
}

bool CKernelActiveCalls::GetCallOtherPartyName(int32_t iCallId, std::string& sName)
{
    return m_kernel.GetCallOtherPartyName(iCallId, sName);
}

// pText goes on as the pointer it is, without a null check here.
bool CKernelActiveCalls::GetCallNumberAndName(
    int32_t iCallId, std::string& sNumber, std::string& sName, std::string* pText)
{
    return m_kernel.GetCallNumberAndName(iCallId, sNumber, sName, pText);
}

bool CKernelActiveCalls::IsCallLocallyHeld(int32_t iCallId)
{
    return m_kernel.IsCallLocallyHeld(iCallId);
}

int32_t CKernelActiveCalls::GetCallType(int32_t iCallId)
{
    return m_kernel.GetCallType(iCallId);
}

void CKernelActiveCalls::SetCallName(int32_t iCallId, const std::string& sName)
{
    m_kernel.SetCallName(iCallId, sName);
}

// Reduces the store's contact to its display name. An empty result means either that there is no
// such contact or that its display name is empty; the caller can't tell which.
std::string CKernelActiveCalls::GetContactDisplayName(const std::string& sUserName)
{
    uint32_t uiKind = 0;
    TContact contact;
    // uiKind is needed for the call only; its value is not used afterwards.
    return m_kernel.GetContactStore().Find(sUserName, uiKind, contact) ? contact.displayName : std::string();
}

// Gives a name only for a single, certain match. If it returns false, sName keeps what the caller
// had in it.
bool CKernelActiveCalls::FindContactNameByNumber(const std::string& sNumber, int32_t iCountry, std::string& sName)
{
    uint32_t uiKind = TContact::kNone;
    bool bAmbiguous = false;
    std::string sFound;
    // Three conditions must hold: a match, no ambiguity and a contact of the phone kind. The order
    // counts, since bAmbiguous and uiKind are read only after FindByNumber has had the chance to
    // set them. A number that matches two contacts, or one of another kind, is treated as not
    // found.
    if (!m_kernel.GetContactStore().FindByNumber(sNumber, iCountry, sFound, uiKind, bAmbiguous, false) || bAmbiguous
        || uiKind != TContact::kPhone)
        return false;
    // Copied from a local only now, so a rejected match never reaches the caller.
    sName = sFound;
    return true;
}

bool CKernelActiveCalls::IsCallActive(int32_t iCallId)
{
    return m_kernel.IsCallActive(iCallId);
}

bool CKernelActiveCalls::IsCallRinging(int32_t iCallId, int32_t& iDirection)
{
    return m_kernel.IsCallRinging(iCallId, iDirection);
}

bool CKernelActiveCalls::IsCallSettingUp(int32_t iCallId, int32_t& iDirection)
{
    return m_kernel.IsCallSettingUp(iCallId, iDirection);
}

bool CKernelActiveCalls::IsCallConnectedOrHeld(int32_t iCallId)
{
    return m_kernel.IsCallConnectedOrHeld(iCallId);
}

bool CKernelActiveCalls::IsCallInConference(int32_t iCallId)
{
    return m_kernel.IsCallInConference(iCallId);
}

std::string CKernelActiveCalls::GetCallDisplayName(int32_t iCallId)
{
    return m_kernel.GetCallDisplayName(iCallId);
}

int32_t CKernelActiveCalls::FindConnectedCall()
{
    return m_kernel.FindConnectedCall();
}

// The array parameter is really a pointer, so the compiler does not check the 4; the caller has to
// provide room for four floats.
bool CKernelActiveCalls::GetCallSignalLevels(int32_t iCallId, float afLevels[4])
{
    return m_kernel.GetCallSignalLevels(iCallId, afLevels);
}

void CKernelActiveCalls::HoldCall(int32_t iCallId, bool bHold)
{
    // The kernel's third argument is always false for holds asked for through this class.
    m_kernel.HoldCall(iCallId, bHold, false);
}

void CKernelActiveCalls::EndCall(int32_t iCallId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs)
{
    m_kernel.EndCall(iCallId, sText, uiReason, uiCleanupMs);
}

void CKernelActiveCalls::AddCallToConference(int32_t iCallId)
{
    m_kernel.AddCallToConference(iCallId);
}

void CKernelActiveCalls::RemoveCallFromConference(int32_t iCallId)
{
    m_kernel.RemoveCallFromConference(iCallId);
}

bool CKernelActiveCalls::GetCallVoiceStatistics(int32_t iCallId, CCallStatistics& statistics)
{
    return m_kernel.GetCallVoiceStatistics(iCallId, statistics);
}

// iCapacity is the caller's statement of how many floats pValues has room for, and iCount is a
// separate output. Neither is checked here, so the capacity must match the real buffer.
bool CKernelActiveCalls::GetCallEchoFilter(int32_t iCallId, float* pValues, int32_t iCapacity, int32_t& iCount)
{
    return m_kernel.GetCallEchoFilter(iCallId, pValues, iCapacity, iCount);
}

} // namespace Zeq::Ng
