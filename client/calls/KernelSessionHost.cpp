/*
 * Lets the kernel create incoming sessions and gives those sessions what they need of the kernel
 * and the engine. Building the host registers its factory with the kernel and destroying it takes
 * the factory back. Between the two, sessions ask it for names, addresses and versions, and return
 * their call ids through it.
 */
#include "client/calls/KernelSessionHost.h"

#include "client/calls/p2p/P2PEngine.h"
#include "client/kernel/ConnectionState.h"
#include "client/kernel/Kernel.h"
#include "framework/core/FrameworkLock.h"
#include "platform/net/AdapterList.h"
#include "util/FileVersion.h"

namespace Zeq::Ng {

CKernelSessionHost::CKernelSessionHost(CKernel& kernel, P2PEngine& engine, CTimerService& timers)
    : m_kernel(kernel)
    , m_engine(engine)
    , m_factory(*this, timers)
{
    Synchronization::CFrameworkLock lock;
    m_kernel.SetIncomingSessionFactory(&m_factory);
}

CKernelSessionHost::~CKernelSessionHost()
{
    // The factory is a member and dies after this body, so the kernel must let go of it first,
    // under the same lock as the registration.
    Synchronization::CFrameworkLock lock;
    m_kernel.SetIncomingSessionFactory(nullptr);
}

void CKernelSessionHost::ReleaseCallId(int32_t iCallId)
{
    // The id is freed before the event is posted, so whoever handles the event finds it already
    // released.
    m_engine.ReleaseCallId(iCallId, false, false);
    m_kernel.PostEvent(evSESSION_ENDED);
}

int32_t CKernelSessionHost::GetSessionValue()
{
    return static_cast<int32_t>(m_kernel.GetSessionId());
}

std::string CKernelSessionHost::GetOwnUserName()
{
    return m_kernel.GetLoggedOnUserName();
}

std::string CKernelSessionHost::GetOwnDisplayText()
{
    return m_kernel.GetOwnDisplayName();
}

std::string CKernelSessionHost::LookupDisplayName(const std::string& sUser)
{
    uint32_t uiKind = 0;
    TContact contact;
    return m_kernel.GetContactStore().Find(sUser, uiKind, contact) ? contact.displayName : std::string();
}

std::string CKernelSessionHost::GetLocalAddress()
{
    std::string sAddress;
    return P2PEngine::GetLocalAddress(Platform::Net::CAdapterList::GetInstance().Read(), sAddress) ? sAddress
                                                                                                  : std::string();
}

bool CKernelSessionHost::GetProductVersion(int32_t& iMajor, int32_t& iMinor, int32_t& iBuild)
{
    return CFileVersionST::GetInstance().GetProductVersion(iMajor, iMinor, iBuild);
}

CKernelSessionHost& StartKernelSessions()
{
    static CKernelSessionHost host(GetKernel(), P2PEngine::GetInstance(), CTimerService::GetInstance());
    return host;
}

} // namespace Zeq::Ng
