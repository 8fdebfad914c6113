#pragma once
// The program's side of the call control's seams: the kernel's call
// queries over GetKernel(), and call objects made over the kernel's call
// host that report to the main window. UI thread.
#include "platform/ui/Wnd.h"
#include "ui/app/CallControl.h"

namespace Zeq::Ng {

class CKernelCalls final : public ICallKernel
{
public:
    bool IsLoggedOn() override;
    std::string GetUserName() override;
    int32_t GetActiveCallIds(std::vector<int32_t>* pIds) override;
    bool GetCallGroupId(int32_t iCallId, uint32_t& uiGroupId) override;
    void DeleteCall(int32_t iCallId, int32_t& iGroupId) override;
    bool IsCallSettingUp(int32_t iCallId, int32_t& iDirection) override;
    bool IsCallRinging(int32_t iCallId, int32_t& iDirection) override;
    bool IsCallActive(int32_t iCallId) override;
    bool IsCallConnectedOrHeld(int32_t iCallId) override;
    void EndCall(int32_t iCallId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs) override;
    void AnswerCall(int32_t iCallId) override;
    void HoldCall(int32_t iCallId, bool bHold, bool bAutomatic) override;
    int32_t GetCallType(int32_t iCallId) override;
    int32_t GetCallDirection(int32_t iCallId) override;
    int32_t GetCallEndCause(int32_t iCallId) override;
    bool GetCallDurationText(int32_t iCallId, std::string& sText) override;
    int32_t CountLocallyHeldCalls() override;
    int32_t FindLocallyHeldCall() override;
    int32_t FindConnectedCall() override;
    bool SendCallDtmf(int32_t iCallId, char cKey) override;
    int32_t CountRingingCalls() override;
    std::string GetCallDisplayName(int32_t iCallId) override;
    bool GetCallNumberAndName(int32_t iCallId, std::string& sNumber, std::string& sName, std::string* pText) override;
    void SetCallName(int32_t iCallId, const std::string& sName) override;
    void ArmAutoAddContact(int32_t iCallId, uint32_t uiIntervalMs) override;
    bool IsCallInConference(int32_t iCallId) override;
    void AddCallToConference(int32_t iCallId) override;
    size_t GetConferenceCallCount() override;
    std::unique_ptr<CCall> CopyCall(int32_t iCallId) override;
    std::unique_ptr<CCall> TakeHistoryRecord(int32_t iCallId) override;
    std::unique_ptr<IHistoryRecord> CopyClick2Call(int32_t iCallId, int32_t& iEndCause) override;
    bool GetClick2CallEndCause(int32_t iCallId, int32_t& iEndCause) override;
    void GetClick2CallNumbers(int32_t iCallId, std::string& sASide, std::string& sBSide) override;
    bool SendBonusQuery() override;
    void UpdateProfile(const TContact& profile) override;
};

// Calls that report to the window with uiCallMsg, click-to-calls with
// uiClick2CallMsg; the kernel's usage counters count the starts.
class CKernelCallFactory final : public ICallFactory
{
public:
    // The window's handle is read at each start: it comes after this.
    CKernelCallFactory(const Platform::CWnd& window, Platform::UINT uiCallMsg, Platform::UINT uiClick2CallMsg);

    bool StartServiceCall(const TOutgoingCall& call, int32_t& iCallId, std::string& sError) override;
    bool StartDirectCall(const TOutgoingCall& call, int32_t& iCallId, std::string& sError) override;
    bool StartClick2Call(const std::string& sASide, const std::string& sBSide, CVoipCommonTypes::ECountry eCountry,
        bool bIsContact, int32_t& iCallId, std::string& sError) override;

private:
    std::unique_ptr<CCall> NewCall(const TOutgoingCall& call) const;

    const Platform::CWnd& m_window;
    Platform::UINT m_uiCallMsg;
    Platform::UINT m_uiClick2CallMsg;
};

} // namespace Zeq::Ng
