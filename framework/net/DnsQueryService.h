#pragma once
// The framework's worker-thread resolver as the framework context starts and
// stops it: with the framework lock as its lock object. The client program
// plugs it into the context's services before the framework starts.
#include "framework/core/FrameworkServices.h"
#include "framework/net/DnsQuery.h"

namespace Zeq::Ng::DnsOld {

class CDnsQueryService : public IOldResolverService
{
public:
    explicit CDnsQueryService(CDnsQuery& resolver)
        : m_resolver(resolver)
    {
    }
    // Called without the framework lock held.
    bool Start() override;
    void Stop() override;

private:
    CDnsQuery& m_resolver;
};

// Over the process-wide resolver.
CDnsQueryService& GetDnsQueryService();

} // namespace Zeq::Ng::DnsOld
