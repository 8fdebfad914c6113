// The charge of a call to the dial field's number, asked of the service as
// the OffHook button's tip is about to show; the answer becomes the tip.
// The kernel's and desktop's side of the window's account requests.
#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/web/WebConfig.h"
#include "countries/PhoneNumber.h"
#include "desktop/ApplicationServices.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/AccountRequests.h"
#include "ui/app/MainWindowConfirmations.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/SessionKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ChargeText.h"
#include "ui/panes/KernelUi.h"
#include "util/GuidString.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr int32_t kCallSession = 1;
constexpr int32_t kChargeRequestMs = 5000;
// OnChargeAnswer ignores a message of any other type, and ChargeTextOfAnswer gives an empty text
// for one.
constexpr uint32_t kChargeAnswerType = 134;
constexpr uint16_t kResultOk = 1;
// These two are compared with the low word of an answer's wParam; the high word carries the query
// id.
constexpr WORD kStatusAnswer = 0;
constexpr WORD kStatusTimeout = 1;
// The page's action that the account page command asks for.
constexpr int32_t kAccountPageAction = 4;

// The window reaches the kernel and the desktop for these requests only through IAccountRequests,
// so another implementation can be put in by UseAccountRequests. This one keeps no state of its
// own: each call is passed on to the kernel, the GUID helper or the application services.
class CKernelAccountRequests final : public IAccountRequests
{
public:
    bool RequestCharge(HWND hWnd, UINT uiMsg, uint16_t& uiQueryId, const TDirectCallRequest& request) override
    {
        return GetKernel().StartDirectCall(hWnd, uiMsg, uiQueryId, request);
    }
    bool SendRequest(HWND hWnd, UINT uiMsg, uint16_t& uiQueryId, CVoipSignalingMessageV2& message,
        int32_t iTimeoutMs) override
    {
        // The framework lock is held until the kernel call has returned, here and in
        // CancelRequest.
        Synchronization::CFrameworkLock lock;
        return GetKernel().SendRequest(hWnd, uiMsg, uiQueryId, message, iTimeoutMs, 1);
    }
    void CancelRequest(uint16_t uiQueryId) override
    {
        Synchronization::CFrameworkLock lock;
        GetKernel().CancelRequest(uiQueryId);
    }
    bool CreateGuid(std::string& sGuid) override { return CreateGuidString(sGuid); }
    void OpenUrl(const std::string& sUrl) override
    {
        // Without application services the address is dropped and the caller isn't told.
        if (IApplicationServices* pServices = GetApplicationServices())
            pServices->OpenUrl(sUrl);
    }
};

// The plain charge of an answer: the newer element, else what the
// contacts' tips read.
bool ReadDialChargeAnswer(const CVoipSignalingMessageV2& answer, TChargeInfo& info)
{
    // Without the newer element the result is whatever ReadChargeAnswer decides, so false can only
    // come from here.
    if (!answer.HasChargeInfoV2)
        return ReadChargeAnswer(answer, info);
    // The record is reset first, so iNotice keeps its default when the answer has no extended
    // element, whatever the caller passed in.
    info = TChargeInfo();
    info.uiConnectionFee = answer.ChargeInfoV2.uiFirst;
    info.uiPerMinute = answer.ChargeInfoV2.uiSecond;
    if (answer.HasExtendedChargeInfoV1)
        info.iNotice = answer.ExtendedChargeInfoV1.uiValue;
    return true;
}

} // namespace

std::unique_ptr<IAccountRequests> MakeKernelAccountRequests()
{
    return std::make_unique<CKernelAccountRequests>();
}

// Takes ownership. The request methods below use the pointer without a null check, so it must be
// set before the first tip or account page command.
void CZeriDarevoDlg::UseAccountRequests(std::unique_ptr<IAccountRequests> pKernel)
{
    m_pAccountRequests = std::move(pKernel);
}

void CZeriDarevoDlg::RequestChargeInfo()
{
    // The number is read once, so the one that is checked, remembered and sent is the same.
    const std::string sNumber = GetDialNumber();
    const auto country = static_cast<CVoipCommonTypes::ECountry>(m_ownContact.country);
    if (!IsValidPhoneNumber(sNumber, country, false))
        return;
    // Remembered before the answer arrives, so UpdateChargeTip doesn't ask again for this number
    // while the request is under way. A number that fails the check above isn't remembered.
    m_sChargeNumber = sNumber;
    m_pAccountRequests->RequestCharge(GetSafeHwnd(), kChargeAnswerMsg, m_uiChargeQueryId, MakeChargeRequest(sNumber));
}

// Shared by the tip's request and RequestChargeOf, so both describe the call in the same way: from
// the own contact to sNumber.
TDirectCallRequest CZeriDarevoDlg::MakeChargeRequest(const std::string& sNumber)
{
    std::string sName;
    uint32_t uiKind = 0;
    bool bAmbiguous = false;
    TDirectCallRequest request;
    request.iSessionType = kCallSession;
    request.iSourceValue = m_ownContact.country;
    request.sSource = m_ownContact.userName;
    request.sDestination = sNumber;
    // Only whether a contact has this number matters here; the name, kind and ambiguity that the
    // lookup also returns are dropped.
    request.bDestinationIsContact
        = GetKernelUi().GetContactStore().FindByNumber(sNumber, m_ownContact.country, sName, uiKind, bAmbiguous, false);
    request.iValue = kChargeRequestMs;
    return request;
}

// Asks on behalf of a caller that keeps its own query id. The answer comes back under the same
// window message as the tip's, so OnChargeAnswer has to tell the two apart by id. When the user
// isn't logged on or the number isn't valid, it returns false and leaves uiQueryId untouched.
bool CZeriDarevoDlg::RequestChargeOf(const std::string& sNumber, uint16_t& uiQueryId)
{
    const auto country = static_cast<CVoipCommonTypes::ECountry>(m_ownContact.country);
    if (!m_pSessionKernel->IsLoggedOn() || !IsValidPhoneNumber(sNumber, country, false))
        return false;
    return m_pAccountRequests->RequestCharge(GetSafeHwnd(), kChargeAnswerMsg, uiQueryId, MakeChargeRequest(sNumber));
}

// An empty text stands for every failure: another message type, no result, a result code other
// than kResultOk, or no readable charge.
std::string CZeriDarevoDlg::ChargeTextOfAnswer(const CVoipSignalingMessageV2& answer)
{
    TChargeInfo info;
    if (answer.Header.uiMessageType != kChargeAnswerType || !answer.HasResultV1 || answer.ResultV1.uiResultCode != kResultOk
        || !ReadDialChargeAnswer(answer, info))
        return {};
    return BuildChargeText(info);
}

// Keeps the tip's text in step with the dial field. With the feature off the text is emptied. An
// unchanged number keeps its text and causes no request. Only the last number is remembered: for
// valid numbers A, B and A again, three requests are made.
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
    // Emptied before asking, so the former number's charge isn't left standing while the new
    // answer is awaited.
    m_sChargeText.clear();
    RequestChargeInfo();
}

// Handles the answers to both the tip's requests and those of the confirmations. The wParam packs
// two values: 0x00070001, for example, is query 7 with status 1, a timeout.
LRESULT CZeriDarevoDlg::OnChargeAnswer(WPARAM wParam, LPARAM)
{
    // Moved into a local because pAnswer is read from this payload and must stay valid to the end
    // of the handler.
    const TPayloadPtr pPayload = std::move(GetPayload());
    const auto uiQueryId = static_cast<uint16_t>(HIWORD(static_cast<uintptr_t>(wParam)));
    const WORD uiStatus = LOWORD(static_cast<uintptr_t>(wParam));
    const CVoipSignalingMessageV2* pAnswer = KernelMessageOf(pPayload.get());
    // The confirmations look first; an answer they take as theirs must not reach the tip.
    if (m_pConfirmations != nullptr && m_pConfirmations->OnChargeAnswer(uiQueryId, uiStatus, pAnswer))
        return 0;
    // A later request may have replaced the id, so an answer to an earlier one stops here and
    // can't overwrite the newer number's text.
    if (uiQueryId != m_uiChargeQueryId)
        return 0;
    // A timeout ends the query and leaves the tip's text as it is. The id is set to 0, so a second
    // timeout has nothing left to cancel.
    if (uiStatus == kStatusTimeout) {
        if (m_uiChargeQueryId != 0) {
            m_pAccountRequests->CancelRequest(m_uiChargeQueryId);
            m_uiChargeQueryId = 0;
        }
        return 0;
    }
    if (uiStatus != kStatusAnswer || pAnswer == nullptr || pAnswer->Header.uiMessageType != kChargeAnswerType)
        return 0;
    // Placed ahead of the result check, so the query is ended for a refused request as well as for
    // a granted one.
    m_pAccountRequests->CancelRequest(m_uiChargeQueryId);
    if (!pAnswer->HasResultV1 || pAnswer->ResultV1.uiResultCode != kResultOk)
        return 0;
    TChargeInfo info;
    m_sChargeText = ReadDialChargeAnswer(*pAnswer, info) ? BuildChargeText(info) : std::string();
    // A shown tip takes the new text.
    m_tips.Activate(false);
    m_tips.Activate(true);
    return 0;
}

// First half of opening the account page: a fresh GUID goes into m_accountToken and out in a
// request, and OnAccountPageAnswer later builds the address from the same token. Without a stored
// user name, with a request already pending or without a GUID, nothing is sent.
void CZeriDarevoDlg::OnAccountPageCommand()
{
    const std::string sUserName = m_links.GetStoredUserName();
    std::string sGuid;
    if (sUserName.empty() || m_bAccountPageBusy || !m_pAccountRequests->CreateGuid(sGuid))
        return;
    CVoipSignalingMessageV2 request;
    m_accountToken.MakeRequest(sGuid, request);
    // A request that never left gets no answer to wait for.
    if (!m_pAccountRequests->SendRequest(GetSafeHwnd(), kAccountPageMsg, m_uiAccountPageQuery, request,
            int32_t(CAccountPageToken::kRequestTimeoutMs)))
        return;
    // Set only once the request has gone out; until it is cleared, further commands are ignored.
    m_bAccountPageBusy = true;
    StartTimer(kAccountPageTimer, CAccountPageToken::kGiveUpMs);
}

// Second half: decides from the status whether the page opens. A timeout opens it just as an
// accepted answer does; a refusal, another message type or another status doesn't.
LRESULT CZeriDarevoDlg::OnAccountPageAnswer(WPARAM wParam, LPARAM)
{
    const TPayloadPtr pPayload = std::move(GetPayload());
    const auto uiQueryId = static_cast<uint16_t>(HIWORD(static_cast<uintptr_t>(wParam)));
    const WORD uiStatus = LOWORD(static_cast<uintptr_t>(wParam));
    if (uiQueryId != m_uiAccountPageQuery || !m_bAccountPageBusy)
        return 0;
    // Cleared before the outcome is known, so the command can be used again after a refusal, and a
    // second answer to the same query is ignored by the test above.
    m_bAccountPageBusy = false;
    const CVoipSignalingMessageV2* pAnswer = KernelMessageOf(pPayload.get());
    bool bOpen = false;
    if (uiStatus == kStatusTimeout) {
        m_pAccountRequests->CancelRequest(m_uiAccountPageQuery);
        bOpen = true;
    } else if (uiStatus == kStatusAnswer && pAnswer != nullptr && CAccountPageToken::IsAnswer(*pAnswer)) {
        m_pAccountRequests->CancelRequest(m_uiAccountPageQuery);
        bOpen = CAccountPageToken::IsAccepted(*pAnswer);
    }
    if (!bOpen)
        return 0;
    StopTimer(kAccountPageTimer);
    // Only an https page takes the GUID; anything else opens nothing.
    const std::string sUrl = m_accountToken.GetUrl(GetAutoLogonUrl(), m_links.GetStoredUserName(), kAccountPageAction);
    if (!sUrl.empty())
        m_pAccountRequests->OpenUrl(sUrl);
    return 0;
}

} // namespace Zeq::Ng
