/*
 * Ties the web request wrapper and the web configuration to one kernel, from Plug until Unplug.
 * Their questions are answered from the kernel, the P2P engine or the account store, and the
 * configuration's outcomes are passed on to the kernel. While m_pKernel is null, the kernel's
 * states read as false and outcomes go nowhere.
 */
#include "client/kernel/KernelWebLinks.h"

#include "client/calls/p2p/P2PEngine.h"
#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/web/WebRequestVtpWrapper.h"

namespace Zeq::Ng {

CKernelWebLinks::~CKernelWebLinks()
{
    // Both were given this object's address and must not keep it.
    Unplug();
}

void CKernelWebLinks::Plug(CKernel& kernel)
{
    m_pKernel = &kernel;
    GetWebRequestVtpWrapper().SetKernelState(this);
    GetWebConfig()->SetSources(&GetWebRequestVtpWrapper(), this);
    GetWebConfig()->SetListener(this);
}

void CKernelWebLinks::Unplug()
{
    if (m_pKernel == nullptr)
        return;
    // Stopped before its listener and sources are taken away; m_pKernel is cleared last.
    GetWebConfig()->Stop();
    GetWebConfig()->SetListener(nullptr);
    GetWebConfig()->SetSources(nullptr, nullptr);
    GetWebRequestVtpWrapper().SetKernelState(nullptr);
    m_pKernel = nullptr;
}

bool CKernelWebLinks::IsVtpUp()
{
    return m_pKernel != nullptr && m_pKernel->IsVtpUp();
}

bool CKernelWebLinks::IsLoggedOn()
{
    return m_pKernel != nullptr && m_pKernel->IsLoggedOn();
}

uint32_t CKernelWebLinks::GetConnectionMethod()
{
    return P2PEngine::GetInstance().GetConnectionMethod();
}

std::string CKernelWebLinks::GetUserName()
{
    return GetAccountStore().GetUserName();
}

void CKernelWebLinks::OnConfigLoaded()
{
    if (m_pKernel != nullptr)
        m_pKernel->OnWebConfigLoaded();
}

void CKernelWebLinks::OnConfigChanged()
{
    if (m_pKernel != nullptr)
        m_pKernel->OnWebConfigChanged();
}

void CKernelWebLinks::OnConfigFailed()
{
    if (m_pKernel != nullptr)
        m_pKernel->OnWebConfigFailed();
}

} // namespace Zeq::Ng
