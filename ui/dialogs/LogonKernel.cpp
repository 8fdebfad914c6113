/*
 * Passes the log-on dialog's requests straight to the process-wide kernel, fetched through
 * GetKernel() on each call, and takes the newsletter address from the web configuration.
 */
#include "ui/dialogs/LogonKernel.h"

#include "client/kernel/web/WebConfig.h"

namespace Zeq::Ng {

namespace {

class CKernelLogon : public ILogonKernel
{
public:
    void Logon() override { GetKernel().Logon(); }
    void Logoff(int32_t iCode, const std::string& sText) override { GetKernel().Logoff(iCode, sText); }
    void RegisterAccount(Platform::HWND hWnd, Platform::UINT uiMsg, const TRegistrationData& data) override
    {
        GetKernel().RegisterAccount(hWnd, uiMsg, data);
    }
    void SendMailRequest(
        Platform::HWND hWnd, Platform::UINT uiMsg, const CVoipSignalingMessageV2::IEMailRequestV1& mail) override
    {
        GetKernel().SendMailRequest(hWnd, uiMsg, mail);
    }
    void CancelMailRequest() override { GetKernel().CancelMailRequest(); }
    std::string GetNewsletterEmail() override
    {
        const CWebConfig* pConfig = GetWebConfig();
        // A null configuration gives an empty string, so the caller sees no address instead of an
        // error.
        return pConfig != nullptr ? pConfig->GetNewsletterEmail() : std::string();
    }
};

} // namespace

ILogonKernel& GetLogonKernel()
{
    // Built on the first call and then shared; it has no fields, so callers share no state through
    // it.
    static CKernelLogon kernel;
    return kernel;
}

} // namespace Zeq::Ng
