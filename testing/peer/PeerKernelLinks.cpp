#include "testing/peer/PeerKernelLinks.h"

#include <utility>

#include "client/calls/p2p/P2PEngine.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/web/WebRequestVtpWrapper.h"

namespace Zeq::Testing {

CPeerKernelLinks::CPeerKernelLinks(std::string sUserName, std::string sPassword)
    : m_sUserName(std::move(sUserName))
    , m_sPassword(std::move(sPassword))
{
}

CPeerKernelLinks::~CPeerKernelLinks()
{
    Unplug();
}

void CPeerKernelLinks::Plug()
{
    Ng::SetAccountStore(this);
    Ng::GetWebRequestVtpWrapper().SetKernelState(this);
    Ng::GetWebConfig()->SetSources(&Ng::GetWebRequestVtpWrapper(), this);
    Ng::GetWebConfig()->SetListener(this);
}

void CPeerKernelLinks::Unplug()
{
    Ng::GetWebConfig()->Stop();
    Ng::GetWebConfig()->SetSources(nullptr, nullptr);
    Ng::GetWebRequestVtpWrapper().SetKernelState(nullptr);
    Ng::SetAccountStore(nullptr);
}

bool CPeerKernelLinks::IsVtpUp()
{
    return Ng::GetKernel().IsVtpUp();
}

bool CPeerKernelLinks::IsLoggedOn()
{
    return Ng::GetKernel().IsLoggedOn();
}

uint32_t CPeerKernelLinks::GetConnectionMethod()
{
    return Ng::P2PEngine::GetInstance().GetConnectionMethod();
}

void CPeerKernelLinks::OnConfigLoaded()
{
    Ng::GetKernel().OnWebConfigLoaded();
}

void CPeerKernelLinks::OnConfigChanged()
{
    Ng::GetKernel().OnWebConfigChanged();
}

void CPeerKernelLinks::OnConfigFailed()
{
    Ng::GetKernel().OnWebConfigFailed();
}

} // namespace Zeq::Testing
