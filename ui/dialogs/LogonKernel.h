#pragma once
// What the log-on dialog asks of the kernel and the web configuration;
// the program's is over GetKernel(), tests give a stand-in.
#include <cstdint>
#include <string>

#include "client/kernel/Kernel.h"

namespace Zeq::Ng {

class ILogonKernel
{
public:
    virtual ~ILogonKernel() = default;
    virtual void Logon() = 0;
    virtual void Logoff(int32_t iCode, const std::string& sText) = 0;
    virtual void RegisterAccount(Platform::HWND hWnd, Platform::UINT uiMsg, const TRegistrationData& data) = 0;
    virtual void SendMailRequest(
        Platform::HWND hWnd, Platform::UINT uiMsg, const CVoipSignalingMessageV2::IEMailRequestV1& mail) = 0;
    virtual void CancelMailRequest() = 0;
    virtual std::string GetNewsletterEmail() = 0;
};

// Over the process-wide kernel and web configuration.
ILogonKernel& GetLogonKernel();

} // namespace Zeq::Ng
