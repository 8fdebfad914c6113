/*
 * Runs one query through a started service and checks that its report comes under the framework
 * lock and that queries are refused after the stop.
 */
#include "framework/net/DnsQueryService.h"

#include <gtest/gtest.h>

#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsQueryTestLibrary.h"

namespace Zeq::Ng::DnsOld {
namespace {

class CLockCheckingListener : public IDnsQuery
{
public:
    void OnDnsQueryFailed(uint32_t, const std::string&, uint32_t) override { ++m_iReports; }
    void OnDnsQueryResult(uint32_t, const CStringList&, const CStringList&, const CStringList&) override
    {
        ++m_iReports;
        // Asked inside the call, on the reporting thread, because the mutex answers for the
        // current thread only.
        m_bLockHeld = Synchronization::CSynchronization::GetMutex().IsHeldByCurrentThread();
    }
    int m_iReports = 0;
    bool m_bLockHeld = false;
};

TEST(DnsQueryService, ReportsComeUnderTheFrameworkLock)
{
    Testing::CDnsQueryTestLibrary library;
    library.SetAnswer("a.test", {0, {Testing::CDnsQueryTestLibrary::A("10.0.0.1")}});
    CDnsQuery resolver;
    CDnsQueryService service(resolver);
    ASSERT_TRUE(service.Start());
    CLockCheckingListener listener;
    ASSERT_TRUE(resolver.Query("a.test", CDnsQuery::kTypeAddress, &listener, 1));
    // Stop runs the queued query before the worker ends, so the report is in without any waiting.
    service.Stop();
    EXPECT_EQ(listener.m_iReports, 1);
    EXPECT_TRUE(listener.m_bLockHeld);
    EXPECT_FALSE(resolver.Query("a.test", CDnsQuery::kTypeAddress, &listener, 2));
}

} // namespace
} // namespace Zeq::Ng::DnsOld
