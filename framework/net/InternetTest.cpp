/*
 * Runs each test as one DNS query whose user value is the test's number in a map. The resolver's
 * two callbacks both lead to Report, which finds the test by that number, tells its listener and
 * frees it. The map and the counter are shared between callers and the resolver's worker, under
 * the framework lock.
 */
#include "framework/net/InternetTest.h"

#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsQueryLibrary.h"

namespace Zeq::Ng {

namespace {

// On the wire only: no local name, no hosts file, no cache.
constexpr uint32_t kWireOnlyOptions
    = DnsApi::DNS_QUERY_NO_LOCAL_NAME | DnsApi::DNS_QUERY_NO_HOSTS_FILE | DnsApi::DNS_QUERY_WIRE_ONLY;

} // namespace

CInternetTest& GetInternetTest()
{
    static CInternetTest s_test(DnsOld::CDnsQuery::GetInstance());
    return s_test;
}

CInternetTest::~CInternetTest()
{
    for (auto& [uiId, pTest] : m_tests)
        delete pTest;
}

bool CInternetTest::Start(IInternetTest* pListener, void* pUser, TTest*& pHandle)
{
    // Held until the test is in the map, so that a quick answer, which needs the same lock in
    // Report, cannot come before its entry.
    Synchronization::CFrameworkLock lock;
    auto* pTest = new TTest {pUser, pListener};
    uint32_t uiId = m_uiNextId++;
    // Keeps 0 out of use: after 4294967295 the counter wraps to 0 and the test gets 1.
    if (uiId == 0)
        uiId = m_uiNextId++;
    if (!m_resolver.QueryWithOptions(
            m_sHost, DnsOld::CDnsQuery::kTypeAddress, kWireOnlyOptions, this, uiId)) {
        delete pTest;
        return false;
    }
    m_tests[uiId] = pTest;
    pHandle = pTest;
    return true;
}

void CInternetTest::Cancel(TTest* /*pHandle*/)
{
    Synchronization::CFrameworkLock lock;
    // The resolver cancels by listener, so every running test ends here.
    m_resolver.Cancel(this);
    for (auto& [uiId, pTest] : m_tests)
        delete pTest;
    m_tests.clear();
}

void CInternetTest::OnDnsQueryFailed(
    uint32_t uiUser, const std::string& /*sErrorText*/, uint32_t /*uiErrorCode*/)
{
    Report(uiUser, false);
}

void CInternetTest::OnDnsQueryResult(uint32_t uiUser, const DnsOld::CStringList& /*addresses*/,
    const DnsOld::CStringList& /*names*/, const DnsOld::CStringList& /*texts*/)
{
    Report(uiUser, true);
}

void CInternetTest::Report(uint32_t uiUser, bool bOk)
{
    Synchronization::CFrameworkLock lock;
    const auto it = m_tests.find(uiUser);
    if (it == m_tests.end())
        return;
    TTest* pTest = it->second;
    // Taken out before the listener is called, so a Cancel from within the report cannot free this
    // test a second time; the handle stays valid until the listener returns.
    m_tests.erase(it);
    if (bOk)
        pTest->pListener->OnInternetOk(pTest, pTest->pUser);
    else
        pTest->pListener->OnInternetNotOk(pTest, pTest->pUser);
    delete pTest;
}

} // namespace Zeq::Ng
