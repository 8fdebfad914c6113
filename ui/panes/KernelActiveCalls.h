/*
 * Declares one adapter that serves two call interfaces, the active-calls pane's and the
 * dashboard's, from the same kernel. Where both interfaces declare the same method, the single
 * override here answers for both, so the two panes can't disagree about a call. The object holds
 * no call state, only the reference to the kernel.
 */
#pragma once
// The active-calls pane's and the dashboard's call access over a kernel and
// its contacts. UI thread.
#include "ui/panes/ActiveCallRows.h"
#include "ui/panes/Dashboard.h"

namespace Zeq::Ng {

// The declaration is enough for a reference, so users of this header don't pull in the kernel's
// own.
class CKernel;

// Final, with both bases public, so one instance can be handed out as either interface.
class CKernelActiveCalls final : public IActiveCallKernel, public IDashboardKernel
{
public:
    explicit CKernelActiveCalls(CKernel& kernel);

    int32_t GetCallKind(int32_t iCallId) override;
    std::string GetCallStatusText(int32_t iCallId) override;
    int32_t GetCallEndCause(int32_t iCallId) override;
    bool GetClick2CallEndCause(int32_t iCallId, int32_t& iEndCause) override;
    void GetClick2CallNumbers(int32_t iCallId, std::string& sASide, std::string& sBSide) override;
    bool GetCallDurationText(int32_t iCallId, std::string& sText) override;
    bool GetCallStartTimeText(int32_t iCallId, std::string& sText, bool bWithDate) override;
    bool GetCallChargeText(int32_t iCallId, std::string& sText) override;
    bool GetCallOtherPartyName(int32_t iCallId, std::string& sName) override;
    bool GetCallNumberAndName(int32_t iCallId, std::string& sNumber, std::string& sName, std::string* pText) override;
    bool IsCallLocallyHeld(int32_t iCallId) override;
    int32_t GetCallType(int32_t iCallId) override;
    void SetCallName(int32_t iCallId, const std::string& sName) override;
    std::string GetContactDisplayName(const std::string& sUserName) override;
    // Sets sName only when it returns true, which takes an unambiguous match with a phone contact.
    bool FindContactNameByNumber(const std::string& sNumber, int32_t iCountry, std::string& sName) override;
    bool IsCallActive(int32_t iCallId) override;
    bool IsCallRinging(int32_t iCallId, int32_t& iDirection) override;
    bool IsCallSettingUp(int32_t iCallId, int32_t& iDirection) override;
    bool IsCallConnectedOrHeld(int32_t iCallId) override;
    bool IsCallInConference(int32_t iCallId) override;
    std::string GetCallDisplayName(int32_t iCallId) override;
    int32_t FindConnectedCall() override;
    bool GetCallSignalLevels(int32_t iCallId, float afLevels[4]) override;
    void HoldCall(int32_t iCallId, bool bHold) override;
    void EndCall(int32_t iCallId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs) override;
    void AddCallToConference(int32_t iCallId) override;
    void RemoveCallFromConference(int32_t iCallId) override;
    bool GetCallVoiceStatistics(int32_t iCallId, CCallStatistics& statistics) override;
    bool GetCallEchoFilter(int32_t iCallId, float* pValues, int32_t iCapacity, int32_t& iCount) override;

private:
    // Not owned. Being a reference, it can't be pointed at another kernel later, and the class
    // can't be assigned.
    CKernel& m_kernel;
};

} // namespace Zeq::Ng
