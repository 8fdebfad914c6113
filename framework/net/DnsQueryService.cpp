/*
 * Starts the worker resolver with the framework's own mutex as its lock object, so that listeners
 * are called under the framework lock.
 */
#include "framework/net/DnsQueryService.h"

#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng::DnsOld {

bool CDnsQueryService::Start()
{
    return m_resolver.Start(&Synchronization::CSynchronization::GetMutex());
}

void CDnsQueryService::Stop()
{
    m_resolver.Stop();
}

CDnsQueryService& GetDnsQueryService()
{
    static CDnsQueryService s_service(CDnsQuery::GetInstance());
    return s_service;
}

} // namespace Zeq::Ng::DnsOld
