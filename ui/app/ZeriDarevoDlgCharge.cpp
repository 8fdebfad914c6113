// The charge of a call to the dial field's number, asked of the service as
// the OffHook button's tip is about to show; the answer becomes the tip.
#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/web/WebConfig.h"
#include "countries/PhoneNumber.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/ChargeKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ChargeText.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr int32_t kCallSession = 1;
constexpr int32_t kChargeRequestMs = 5000;
constexpr uint32_t kChargeAnswerType = 134;
constexpr uint16_t kResultOk = 1;
constexpr WORD kStatusAnswer = 0;
constexpr WORD kStatusTimeout = 1;

class CKernelCharges final : public IChargeKernel
{
public:
    bool RequestCharge(HWND hWnd, UINT uiMsg, uint16_t& uiQueryId, const TDirectCallRequest& request) override
    {
        return GetKernel().StartDirectCall(hWnd, uiMsg, uiQueryId, request);
    }
    void CancelRequest(uint16_t uiQueryId) override
    {
        Synchronization::CFrameworkLock lock;
        GetKernel().CancelRequest(uiQueryId);
    }
};

// The plain charge of an answer: the newer element, else what the
// contacts' tips read.
bool ReadDialChargeAnswer(const CVoipSignalingMessageV2& answer, TChargeInfo& info)
{
    if (!answer.HasChargeInfoV2)
        return ReadChargeAnswer(answer, info);
    info = TChargeInfo();
    info.uiConnectionFee = answer.ChargeInfoV2.uiFirst;
    info.uiPerMinute = answer.ChargeInfoV2.uiSecond;
    if (answer.HasExtendedChargeInfoV1)
        info.iNotice = answer.ExtendedChargeInfoV1.uiValue;
    return true;
}

} // namespace

std::unique_ptr<IChargeKernel> MakeKernelCharges()
{
    return std::make_unique<CKernelCharges>();
}

void CZeriDarevoDlg::UseChargeKernel(std::unique_ptr<IChargeKernel> pKernel)
{
    m_pChargeKernel = std::move(pKernel);
}

void CZeriDarevoDlg::RequestChargeInfo()
{
    const std::string sNumber = GetDialNumber();
    const auto country = static_cast<CVoipCommonTypes::ECountry>(m_ownContact.country);
    if (!IsValidPhoneNumber(sNumber, country, false))
        return;
    std::string sName;
    uint32_t uiKind = 0;
    bool bAmbiguous = false;
    TDirectCallRequest request;
    request.iSessionType = kCallSession;
    request.iSourceValue = m_ownContact.country;
    request.sSource = m_ownContact.userName;
    request.sDestination = sNumber;
    request.bDestinationIsContact
        = GetKernelUi().GetContactStore().FindByNumber(sNumber, m_ownContact.country, sName, uiKind, bAmbiguous, false);
    request.iValue = kChargeRequestMs;
    m_sChargeNumber = sNumber;
    m_pChargeKernel->RequestCharge(GetSafeHwnd(), kChargeAnswerMsg, m_uiChargeQueryId, request);
}

void CZeriDarevoDlg::UpdateChargeTip()
{
    const CWebConfig* pConfig = GetWebConfig();
    if (pConfig == nullptr || !pConfig->GetRequestChargeInfo()) {
        m_sChargeText.clear();
        return;
    }
    const CWnd* pButton = GetDlgItem(kOffhookButton);
    if (pButton == nullptr || !pButton->IsWindowEnabled() || GetDialNumber() == m_sChargeNumber)
        return;
    m_sChargeText.clear();
    RequestChargeInfo();
}

LRESULT CZeriDarevoDlg::OnChargeAnswer(WPARAM wParam, LPARAM)
{
    const TPayloadPtr pPayload = std::move(GetPayload());
    const auto uiQueryId = static_cast<uint16_t>(HIWORD(static_cast<uintptr_t>(wParam)));
    const WORD uiStatus = LOWORD(static_cast<uintptr_t>(wParam));
    if (uiQueryId != m_uiChargeQueryId)
        return 0;
    if (uiStatus == kStatusTimeout) {
        if (m_uiChargeQueryId != 0) {
            m_pChargeKernel->CancelRequest(m_uiChargeQueryId);
            m_uiChargeQueryId = 0;
        }
        return 0;
    }
    const CVoipSignalingMessageV2* pAnswer = KernelMessageOf(pPayload.get());
    if (uiStatus != kStatusAnswer || pAnswer == nullptr || pAnswer->Header.uiMessageType != kChargeAnswerType)
        return 0;
    m_pChargeKernel->CancelRequest(m_uiChargeQueryId);
    if (!pAnswer->HasResultV1 || pAnswer->ResultV1.uiResultCode != kResultOk)
        return 0;
    TChargeInfo info;
    m_sChargeText = ReadDialChargeAnswer(*pAnswer, info) ? BuildChargeText(info) : std::string();
    // A shown tip takes the new text.
    m_tips.Activate(false);
    m_tips.Activate(true);
    return 0;
}

} // namespace Zeq::Ng
