#include "ui/app/SessionKernel.h"

#include "client/kernel/Kernel.h"

namespace Zeq::Ng {

bool CKernelSession::IsLoggedOn()
{
    return GetKernel().IsLoggedOn();
}

bool CKernelSession::IsLoggedOff()
{
    return GetKernel().IsLoggedOff();
}

bool CKernelSession::IsConnecting()
{
    return GetKernel().IsConnecting();
}

void CKernelSession::Logoff(int32_t iCode, const std::string& sText)
{
    GetKernel().Logoff(iCode, sText);
}

void CKernelSession::MarkSystemSuspended()
{
    CKernel::SetSystemSuspended(true);
}

} // namespace Zeq::Ng
