#pragma once
// The client's four requests to the verification server: send a code by
// SMS, speak it in a call, validate a typed code, and list the verified
// numbers. Each travels encoded as the binary data of a V2 message of type
// 806 under a verification query id. A request reports once and then
// destroys itself; its caller may cancel it while it is pending. Callers hold
// the framework lock.
#include "protocol/service/ConnectionServerRelay.h"
#include "protocol/service/PendingRequests.h"
#include "protocol/service/VerificationServerV2Message.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kernel {

// Sends the request as a V2 message of type 806 under a new verification id
// whose answer goes to pHandler; false, with nothing pending, when the
// request is too long for the V2 data, no id is free or the kernel refuses.
[[nodiscard]] bool SendVerificationServerRequest(CPendingRequests& pending,
    Session::Outbound::ConnectionServer::IKernelPort& port, CVerificationServerV2Message& request,
    IVerificationServer* pHandler, uint16_t& uiQueryId);

namespace Verification {

class CRequest;

// The caller of a verification request.
class IVerificationResult
{
public:
    virtual ~IVerificationResult() = default;
    virtual void OnSucceeded(CRequest* pRequest) = 0;
    // The answer's result code, 0 when there was no usable answer.
    virtual void OnFailed(CRequest* pRequest, int32_t iResultCode) = 0;
    // The verified numbers in answer order; empty when there are none.
    virtual void OnNumbers(CRequest* pRequest, const std::vector<std::string>& numbers) = 0;
};

// Who asks: the account, the label's Qev product number and the client's version.
struct TRequester
{
    std::string sUserName;
    int32_t iQevProductNumber = 0;
    uint32_t uiMajor = 0;
    uint32_t uiMinor = 0;
    uint32_t uiBuild = 0;
};

enum class EKind { SmsCode, SpokenCode, Validation, VerifiedNumbers };

class CRequest final : public IVerificationServer
{
public:
    void OnAnswer(const Zeq::Ng::Messaging::CMessage& answer) override;
    void OnFailure() override;

private:
    friend CRequest* Start(CPendingRequests&, Session::Outbound::ConnectionServer::IKernelPort&,
        IVerificationResult*, EKind, const TRequester&, const std::string&, const std::string&);
    friend void Cancel(CPendingRequests&, CRequest*);

    CRequest(IVerificationResult* pCaller, EKind eKind);

    IVerificationResult* m_pCaller;
    EKind m_eKind;
    uint16_t m_uiQueryId = 0;
};

// Starts a request; nullptr when nothing was sent. The phone number serves
// the code requests, the code the validation.
CRequest* Start(CPendingRequests& pending, Session::Outbound::ConnectionServer::IKernelPort& port,
    IVerificationResult* pCaller, EKind eKind, const TRequester& requester, const std::string& sPhoneNumber,
    const std::string& sCode);
void Cancel(CPendingRequests& pending, CRequest* pRequest);

} // namespace Verification

} // namespace Kernel
