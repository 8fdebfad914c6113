#pragma once
// The rows' call access over a kernel and its contacts. UI thread.
#include "ui/panes/ActiveCallRows.h"

namespace Zeq::Ng {

class CKernel;

class CKernelActiveCalls final : public IActiveCallKernel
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
    bool FindContactNameByNumber(const std::string& sNumber, int32_t iCountry, std::string& sName) override;

private:
    CKernel& m_kernel;
};

} // namespace Zeq::Ng
