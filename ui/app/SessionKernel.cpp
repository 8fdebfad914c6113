/*
 * Hands the requests of the session interface straight to the process-wide kernel and keeps no
 * state of its own; the suspend mark goes through a static function of CKernel instead.
 */
#include "ui/app/SessionKernel.h"

#include "client/kernel/Kernel.h"

namespace Zeq::Ng {

bool CKernelSession::IsLoggedOn()
{
    return GetKernel().IsLoggedOn();
}

bool CKernelSession::IsConnecting()
{
    return GetKernel().IsConnecting();
}

void CKernelSession::MarkSystemSuspended()
{
    CKernel::SetSystemSuspended(true);
}

void CKernelSession::SetUserStatus(uint16_t uiStatus)
{
    GetKernel().SetUserStatus(uiStatus);
}

void CKernelSession::NotifyCallsOfDeviceChange(const std::string& sCapture, const std::string& sPlayout)
{
    GetKernel().NotifyCallsOfDeviceChange(sCapture, sPlayout);
}

} // namespace Zeq::Ng
