/*
 * Treats several calls as one, keeping only their ids and asking the host for the call objects
 * each time they are needed. Questions about the group are answered by the first call, in the
 * order added, that fits, while commands go to each call that still exists. When one call is
 * answered the others are ended, and RemoveFromCallGroup takes the whole group off the list once
 * its last id is gone.
 */
#include "client/calls/CallGroup.h"

#include <algorithm>
#include <utility>

#include "client/calls/Call.h"
#include "framework/messaging/CallGroupList.h"

namespace Zeq::Ng {

CCallGroup::CCallGroup(ICallHost& host, std::string sDisplayName)
    : m_host(host)
    , m_sDisplayName(std::move(sDisplayName))
{
}

void CCallGroup::AddCallId(int32_t iCallId)
{
    // Each id is held once, so a call added twice gets a command once and is gone after one
    // removal.
    if (std::find(m_aiCallIds.begin(), m_aiCallIds.end(), iCallId) == m_aiCallIds.end())
        m_aiCallIds.push_back(iCallId);
}

// Returns how many ids remain; RemoveFromCallGroup takes 0 as the sign that the group is finished.
// An id that is not there changes nothing.
uint32_t CCallGroup::RemoveCallId(int32_t iCallId)
{
    std::erase(m_aiCallIds, iCallId);
    return static_cast<uint32_t>(m_aiCallIds.size());
}

void CCallGroup::OnCallAnswered(int32_t iCallId)
{
    // A copy: ending a call may reach back into the group.
    for (int32_t iOther : std::vector<int32_t>(m_aiCallIds)) {
        if (iOther != iCallId)
            m_host.EndCall(iOther, "Forwarded call was answered", kReasonAnsweredElsewhere, kCleanupMs);
    }
}

void CCallGroup::EndCalls(const std::string& sText, uint32_t uiReason)
{
    // Walks a copy for the same reason as OnCallAnswered: removing an id during the loop would
    // invalidate the iterators.
    for (int32_t iCallId : std::vector<int32_t>(m_aiCallIds))
        m_host.EndCall(iCallId, sText, uiReason, kCleanupMs);
}

// Ids for which the host has no call are skipped, so the result can be shorter than the id list,
// or empty. The pointers are looked up afresh and are not kept in the group.
std::vector<CCall*> CCallGroup::Calls() const
{
    std::vector<CCall*> calls;
    for (int32_t iCallId : m_aiCallIds) {
        if (CCall* pCall = m_host.GetCall(iCallId))
            calls.push_back(pCall);
    }
    return calls;
}

// Stops at the first call that passes, so an output filled by the test comes from that call and
// later ones are not asked. An empty group gives false.
template<typename TTest> bool CCallGroup::Any(TTest test) const
{
    const std::vector<CCall*> calls = Calls();
    return std::any_of(calls.begin(), calls.end(), [&](CCall* pCall) { return test(*pCall); });
}

std::string CCallGroup::GetStatusText() const
{
    const CCall* pShown = nullptr;
    for (const CCall* pCall : Calls()) {
        // The highest state value wins, and on a tie the call added first stays. Calls in stNull
        // do not count, so a group of such calls shows an empty text.
        if (pCall->GetState() != CCall::stNull
            && (pShown == nullptr || pCall->GetState() > pShown->GetState()))
            pShown = pCall;
    }
    return pShown == nullptr ? std::string() : pShown->GetStatusText();
}

std::string CCallGroup::GetStartTimeText(bool bTimeOnly, std::time_t tNow) const
{
    const std::vector<CCall*> calls = Calls();
    // The first call still known to the host speaks for the group, so the time can change once
    // that call is gone.
    return calls.empty() ? std::string() : calls.front()->GetStartTimeText(bTimeOnly, tNow);
}

std::time_t CCallGroup::GetStartTime() const
{
    const std::vector<CCall*> calls = Calls();
    return calls.empty() ? 0 : calls.front()->GetStartTime();
}

bool CCallGroup::GetDurationText(std::string& sText) const
{
    return Any([&](CCall& call) { return call.GetDurationText(sText); });
}

bool CCallGroup::GetChargeText(std::string& sText) const
{
    return Any([&](CCall& call) { return call.GetChargeText(sText); });
}

bool CCallGroup::GetOtherPartyName(std::string& sName) const
{
    return Any([&](CCall& call) {
        if (call.GetName().empty())
            return false;
        sName = call.GetName();
        return true;
    });
}

bool CCallGroup::GetSignalLevels(float afLevels[4]) const
{
    return Any([&](CCall& call) { return call.GetSignalLevels(afLevels); });
}

bool CCallGroup::IsActive() const
{
    return Any([](CCall& call) { return call.IsActive(); });
}

bool CCallGroup::IsConnectedOrHeld() const
{
    return Any([](CCall& call) { return call.IsConnectedOrHeld(); });
}

bool CCallGroup::IsSettingUp() const
{
    return Any([](CCall& call) {
        // The call demands a place for the direction, which this question does not need.
        int32_t iDirection = 0;
        return call.IsSettingUp(iDirection);
    });
}

bool CCallGroup::IsRinging() const
{
    return Any([](CCall& call) { return call.IsRinging(); });
}

bool CCallGroup::IsRinging(int32_t& iDirection) const
{
    return Any([&](CCall& call) {
        // The direction is written only for a ringing call, so the caller's value survives a false
        // result.
        if (!call.IsRinging())
            return false;
        iDirection = call.GetDirection();
        return true;
    });
}

bool CCallGroup::IsLocalHeld() const
{
    return Any([](CCall& call) { return call.IsLocalHeld(); });
}

void CCallGroup::SendDtmf(char cDigit)
{
    for (CCall* pCall : Calls())
        pCall->SendDtmf(cDigit);
}

void CCallGroup::SetLocalHold(bool bHold, bool bAutomatic)
{
    for (CCall* pCall : Calls())
        pCall->SetLocalHold(bHold, bAutomatic);
}

void CCallGroup::SetDebugRecording(bool bOn)
{
    for (CCall* pCall : Calls())
        pCall->SetDebugRecording(bOn);
}

// Returns the group id only when the last call has left and the entry was removed from the list,
// otherwise -1. With ids 5 and 6, removing 5 gives -1 and removing 6 then gives the group id.
int32_t RemoveFromCallGroup(CCallGroupList& groups, ICallGroupMembers& group, int32_t iCallId)
{
    if (group.RemoveCallId(iCallId) != 0)
        return -1;
    // Read before the entry is removed, so the result does not depend on the group after that.
    const uint32_t uiGroupId = group.GetGroupId();
    if (ICallGroup* pEntry = groups.Find(uiGroupId)) {
        groups.Remove(pEntry);
        return static_cast<int32_t>(uiGroupId);
    }
    return -1;
}

} // namespace Zeq::Ng
