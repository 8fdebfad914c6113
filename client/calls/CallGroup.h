#pragma once
// Calls that ring for one forwarded call: the forwarded call turned relayed
// and the direct calls to the parallel destinations. The main window shows
// them as one line under the group's id; the first to be answered ends the
// others. The group keeps only call ids and asks the kernel for the calls
// each time, skipping ids whose call is gone. The kernel's call-group list
// owns the group; it has no lock and runs under the framework lock.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "client/calls/CallHost.h"
#include "framework/messaging/CallGroup.h"

namespace Zeq::Ng {

class CCallGroupList;

class CCallGroup final : public ICallGroup, public ICallGroupMembers
{
public:
    static constexpr uint32_t kCleanupMs = 8000;
    static constexpr uint32_t kReasonAnsweredElsewhere = 31;

    CCallGroup(ICallHost& host, std::string sDisplayName);

    uint32_t GetGroupId() const override { return m_uiGroupId; }
    void SetGroupId(uint32_t uiGroupId) override { m_uiGroupId = uiGroupId; }
    std::vector<int32_t> GetMemberCallIds() const override { return m_aiCallIds; }
    std::string GetDisplayText() const override { return m_sDisplayName; }
    // Hangs up every other call of the group.
    void OnCallAnswered(int32_t iCallId) override;
    uint32_t RemoveCallId(int32_t iCallId) override;
    // Each id once, in the order added.
    void AddCallId(int32_t iCallId);
    // Ending the group's line ends every call in it.
    void EndCalls(const std::string& sText, uint32_t uiReason);

    // The group's line, from its calls.
    std::string GetStatusText() const;
    std::string GetStartTimeText(bool bTimeOnly, std::time_t tNow) const;
    std::time_t GetStartTime() const;
    bool GetDurationText(std::string& sText) const;
    bool GetChargeText(std::string& sText) const;
    bool GetOtherPartyName(std::string& sName) const;
    bool GetSignalLevels(float afLevels[4]) const;
    bool IsActive() const;
    bool IsConnectedOrHeld() const;
    bool IsSettingUp() const;
    bool IsRinging() const;
    // The first ringing call, with its direction.
    bool IsRinging(int32_t& iDirection) const;
    bool IsLocalHeld() const;
    void SendDtmf(char cDigit);
    void SetLocalHold(bool bHold, bool bAutomatic);
    void SetDebugRecording(bool bOn);

private:
    // The calls that still exist, in the order added.
    std::vector<CCall*> Calls() const;
    template<typename TTest> bool Any(TTest test) const;

    ICallHost& m_host;
    uint32_t m_uiGroupId = 0;
    std::string m_sDisplayName;
    std::vector<int32_t> m_aiCallIds;
};

// What CKernel::DeleteCall does for the group of a deleted call: the id
// leaves the group, and a group left without ids is taken out of the list
// and deleted. The deleted group's id, or -1 when the group stays.
int32_t RemoveFromCallGroup(CCallGroupList& groups, ICallGroupMembers& group, int32_t iCallId);

} // namespace Zeq::Ng
