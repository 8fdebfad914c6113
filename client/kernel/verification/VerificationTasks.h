#pragma once
// The four phone-verification requests as background tasks: send a code by
// SMS, speak it in a call, validate a typed code, list the verified numbers.
// Each task sends its request through the kernel's verification requests,
// turns the answer into one call on its caller's result interface and ends
// itself; until then the caller may cancel it, and no call follows. Every
// operation expects the framework lock to be held; the results come with it
// held, on the thread that delivered the server's answer.
#include <cstdint>
#include <string>
#include <vector>

namespace Kernel {
class CPendingRequests;
}
namespace Session::Outbound::ConnectionServer {
class IKernelPort;
}

namespace Zeq::Ng {

class ICancelable
{
public:
    virtual void Cancel() = 0;

protected:
    ~ICancelable() = default;
};

namespace Task::Verification {

class IVerificationSms
{
public:
    // The server sent the code.
    virtual void OnSmsSent() = 0;
    virtual void OnSmsFailed(const std::string& sText) = 0;

protected:
    ~IVerificationSms() = default;
};

class IVerificationNarrator
{
public:
    // The server's call that speaks the code has been made.
    virtual void OnNarratorCallEnded() = 0;
    virtual void OnNarratorFailed(const std::string& sText) = 0;

protected:
    ~IVerificationNarrator() = default;
};

class IVerificationValidate
{
public:
    // The code is right: the number is verified.
    virtual void OnCodeValidated() = 0;
    virtual void OnValidateFailed(const std::string& sText) = 0;

protected:
    ~IVerificationValidate() = default;
};

class IGetVerifiedNumbers
{
public:
    virtual void OnVerifiedNumbers(const std::vector<std::string>& numbers) = 0;
    virtual void OnNoVerifiedNumbers() = 0;
    virtual void OnGetVerifiedNumbersFailed(const std::string& sText) = 0;

protected:
    ~IGetVerifiedNumbers() = default;
};

// Where requests go: the kernel's pending requests and its port to the
// server. Until both are set every start fails.
void SetRequestPort(Kernel::CPendingRequests* pPending, Session::Outbound::ConnectionServer::IKernelPort* pPort);

// True with the task in pTask when the request went out; false, with no
// callback, otherwise (for example when the kernel is not logged on).
bool StartSmsRequest(const std::string& sUserName, const std::string& sNumber, int32_t iLabel,
    IVerificationSms* pResult, ICancelable*& pTask);
bool StartNarratorRequest(const std::string& sUserName, const std::string& sNumber, int32_t iLabel,
    IVerificationNarrator* pResult, ICancelable*& pTask);
bool StartValidateRequest(const std::string& sUserName, const std::string& sNumber, const std::string& sCode,
    int32_t iLabel, IVerificationValidate* pResult, ICancelable*& pTask);
bool StartGetVerifiedNumbers(
    const std::string& sUserName, int32_t iQevProductNumber, IGetVerifiedNumbers* pResult, ICancelable*& pTask);

// The translated text of a verification result code. The success text names
// the number: sNumber, or an empty text when the caller has none.
std::string GetResultText(int32_t iResultCode, const std::string& sNumber = {});

} // namespace Task::Verification
} // namespace Zeq::Ng
