/*
 * Builds the four kinds of verification request, sends them as V2 messages and turns each answer
 * into one call on the caller. Start fills a message, creates the request object and has it
 * registered and sent; if any step fails, the registration and the object are both taken back.
 * Once pending, a request ends either by an answer or failure, after which it deletes itself, or
 * by Cancel, which deletes it without a callback.
 */
#include "protocol/service/VerificationRequests.h"

#include "protocol/service/V2BinaryData.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Kernel {
namespace {

constexpr uint32_t kTypeVerification = 806;

using EMessageType = CVerificationServerV2Message::IEMessageType::EMessageType;

} // namespace

bool SendVerificationServerRequest(CPendingRequests& pending,
    Session::Outbound::ConnectionServer::IKernelPort& port, CVerificationServerV2Message& request,
    IVerificationServer* pHandler, uint16_t& uiQueryId)
{
    CVoipSignalingMessageV2 message;
    message.HasHeader = true;
    message.Header.uiMessageType = kTypeVerification;
    if (!Zeq::Ng::Messaging::Catalogue::SetBinaryData(message, request)) {
        return false;
    }
    uint16_t uiId = 0;
    // Registration comes before sending because the query id has to travel in the message, and an
    // answer can only be matched to a registered id.
    if (!pending.RegisterVerification(message, pHandler, port.GetTickCountMs(), uiId)) {
        return false;
    }
    if (!port.SendServerMessage(message)) {
        // Start deletes the handler after a failure, so an entry left here would point to a
        // destroyed object.
        pending.CancelVerification(uiId);
        return false;
    }
    // Written only on success; on every failure path the caller's variable keeps its value.
    uiQueryId = uiId;
    return true;
}

namespace Verification {
namespace {

// Fills the message for one kind and returns a reference to a shared instance, valid until the
// next request of that kind. Start encodes it at once, so reuse does not disturb requests already
// pending.
CVerificationServerV2Message& Build(
    EKind eKind, const TRequester& requester, const std::string& sPhoneNumber, const std::string& sCode)
{
    // One instance per kind, cleared for every request.
    static CVerificationServerV2Message instances[4];
    auto& message = instances[static_cast<int>(eKind)];
    message.Clear();
    // Indexed by EKind, so the order must match the enum: SmsCode is 0 and picks StartSmsVerify,
    // VerifiedNumbers is 3 and picks GetVerificationInfo. A new kind also needs a larger instances
    // array.
    static constexpr EMessageType types[] = {EMessageType::StartSmsVerify, EMessageType::StartNarratorVerify,
        EMessageType::ValidateVerification, EMessageType::GetVerificationInfo};
    message.m_cMessageType.SetPresent(true);
    message.m_cMessageType.Type.Set(types[static_cast<int>(eKind)]);
    message.m_cUserName.SetPresent(true);
    message.m_cUserName.UserName.Set(requester.sUserName);
    // The list request names no phone number and carries the product number in QevInfo; the other
    // three carry it as the label.
    if (eKind == EKind::VerifiedNumbers) {
        message.m_cQevInfo.SetPresent(true);
        message.m_cQevInfo.QevCustomerNumber.Set(0);
        message.m_cQevInfo.QevProductNumber.Set(static_cast<uint32_t>(requester.iQevProductNumber));
    } else {
        message.m_cPhoneNumber.SetPresent(true);
        message.m_cPhoneNumber.Number.Set(sPhoneNumber);
        if (eKind == EKind::Validation) {
            message.m_cVerificationCode.SetPresent(true);
            message.m_cVerificationCode.Code.Set(sCode);
        }
        message.m_cLabel.SetPresent(true);
        message.m_cLabel.Label.Set(requester.iQevProductNumber);
    }
    message.m_cProcessVersion.SetPresent(true);
    message.m_cProcessVersion.Process.Set(CVerificationServerV2Message::IEProcessVersion::EProcess::ptClient);
    message.m_cProcessVersion.MajorVersion.Set(requester.uiMajor);
    message.m_cProcessVersion.MinorVersion.Set(requester.uiMinor);
    message.m_cProcessVersion.BuildNumber.Set(requester.uiBuild);
    message.m_cPlatform.SetPresent(true);
    message.m_cPlatform.Platform.Set(CVoipCommonTypes::pfWindowsDesktop);
    return message;
}

} // namespace

CRequest::CRequest(IVerificationResult* pCaller, EKind eKind)
    : m_pCaller(pCaller)
    , m_eKind(eKind)
{
}

// Makes one callback and then deletes the request. The pointer passed to the caller is valid only
// during that callback, and the caller must not cancel from inside it, since Cancel would delete
// the object a second time.
void CRequest::OnAnswer(const Zeq::Ng::Messaging::CMessage& answer)
{
    // An answer of another type under this request's id is no answer to it.
    const auto* pMessage = dynamic_cast<const CVerificationServerV2Message*>(&answer);
    if (pMessage == nullptr) {
        OnFailure();
        // OnFailure has already deleted this object, so no member may be used after it.
        return;
    }
    const auto& message = *pMessage;
    const auto& result = message.m_cResult;
    if (!result.Success.Get()) {
        m_pCaller->OnFailed(this, result.ResultCode.GetValue());
    } else if (m_eKind == EKind::VerifiedNumbers) {
        std::vector<std::string> numbers;
        for (uint32_t i = 0; i < message.m_aVerificationInfo.GetCount(); ++i) {
            numbers.push_back(message.m_aVerificationInfo.GetElement(i).Phonenumber.Get());
        }
        m_pCaller->OnNumbers(this, numbers);
    } else {
        m_pCaller->OnSucceeded(this);
    }
    delete this;
}

void CRequest::OnFailure()
{
    m_pCaller->OnFailed(this, 0);
    delete this;
}

CRequest* Start(CPendingRequests& pending, Session::Outbound::ConnectionServer::IKernelPort& port,
    IVerificationResult* pCaller, EKind eKind, const TRequester& requester, const std::string& sPhoneNumber,
    const std::string& sCode)
{
    auto& message = Build(eKind, requester, sPhoneNumber, sCode);
    auto* pRequest = new CRequest(pCaller, eKind);
    if (!SendVerificationServerRequest(pending, port, message, pRequest, pRequest->m_uiQueryId)) {
        delete pRequest;
        return nullptr;
    }
    return pRequest;
}

// Only for a request that has not reported yet. The registration goes first, so that no answer can
// reach the deleted object.
void Cancel(CPendingRequests& pending, CRequest* pRequest)
{
    pending.CancelVerification(pRequest->m_uiQueryId);
    delete pRequest;
}

} // namespace Verification

} // namespace Kernel
