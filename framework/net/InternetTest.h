#pragma once
// Can this computer reach a DNS server on the internet? A test asks the
// worker-thread resolver, on the wire only, for the address of a host that
// every working connection can resolve, and reports ok on any answer.
// Start, Cancel and the reports run under the framework lock.
#include <cstdint>
#include <map>
#include <string>

#include "framework/net/DnsQuery.h"

namespace Zeq::Ng {

class IInternetTest;

class CInternetTest : public DnsOld::IDnsQuery
{
public:
    struct TTest
    {
        void* pUser;
        IInternetTest* pListener;
    };

    explicit CInternetTest(DnsOld::CDnsQuery& resolver)
        : m_resolver(resolver)
    {
    }
    ~CInternetTest();
    CInternetTest(const CInternetTest&) = delete;
    CInternetTest& operator=(const CInternetTest&) = delete;

    // False (no report follows, the handle unchanged) when the resolver
    // refuses the query. Any thread; takes the framework lock.
    bool Start(IInternetTest* pListener, void* pUser, TTest*& pHandle);
    // Ends every running test without a report; the handle must not have
    // reported yet. Any thread; takes the framework lock.
    void Cancel(TTest* pHandle);

    // The host asked for; a setting.
    void SetHostName(const std::string& sHost) { m_sHost = sHost; }

private:
    void OnDnsQueryFailed(uint32_t uiUser, const std::string& sErrorText, uint32_t uiErrorCode) override;
    void OnDnsQueryResult(uint32_t uiUser, const DnsOld::CStringList& addresses,
        const DnsOld::CStringList& names, const DnsOld::CStringList& texts) override;
    void Report(uint32_t uiUser, bool bOk);

    DnsOld::CDnsQuery& m_resolver;
    std::string m_sHost = "pool.ntp.org";
    // Running tests by the resolver's user value.
    std::map<uint32_t, TTest*> m_tests;
    uint32_t m_uiNextId = 1;
};

// Implemented by the caller; called on the resolver's worker with the
// framework lock held.
class IInternetTest
{
public:
    virtual void OnInternetOk(CInternetTest::TTest* pHandle, void* pUser) = 0;
    virtual void OnInternetNotOk(CInternetTest::TTest* pHandle, void* pUser) = 0;

protected:
    ~IInternetTest() = default;
};

// The process-wide test over the framework's resolver.
CInternetTest& GetInternetTest();

} // namespace Zeq::Ng
