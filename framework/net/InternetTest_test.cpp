/*
 * Runs the internet test against a real resolver whose DNS library is replaced by one with
 * prepared answers. The cases cover both reports, cancelling while a query is held back, and a
 * resolver that is not running. Reports come from the resolver's worker, so the tests stop the
 * resolver before they read what the listener collected.
 */
#include "framework/net/InternetTest.h"

#include <gtest/gtest.h>
#include <mutex>
#include <vector>

#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsQueryTestLibrary.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Ng::Testing;

class CInternetTestListener : public IInternetTest
{
public:
    void OnInternetOk(CInternetTest::TTest*, void* pUser) override { Add(pUser, true); }
    void OnInternetNotOk(CInternetTest::TTest*, void* pUser) override { Add(pUser, false); }
    std::vector<std::pair<void*, bool>> Take()
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    void Add(void* pUser, bool bOk)
    {
        std::lock_guard lock(m_mutex);
        m_reports.emplace_back(pUser, bOk);
    }
    // The worker adds reports while the test's own thread may read them.
    std::mutex m_mutex;
    std::vector<std::pair<void*, bool>> m_reports;
};

class InternetTestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The resolver gets the framework's mutex, so its callbacks run under the lock that the
        // listener interface promises.
        ASSERT_TRUE(m_resolver.Start(&Synchronization::CSynchronization::GetMutex()));
        m_test.SetHostName("pool.example.test");
    }

    // Members are destroyed in reverse order, so the library outlives the resolver and the
    // resolver outlives the test object that refers to it.
    CDnsQueryTestLibrary m_library;
    DnsOld::CDnsQuery m_resolver;
    CInternetTest m_test {m_resolver};
    CInternetTestListener m_listener;
    int m_iUser = 0;
};

TEST_F(InternetTestTest, OkAndNotOkFollowTheAnswer)
{
    m_library.SetAnswer("pool.example.test", {0, {CDnsQueryTestLibrary::A("10.0.0.1")}});
    CInternetTest::TTest* pHandle = nullptr;
    ASSERT_TRUE(m_test.Start(&m_listener, &m_iUser, pHandle));
    m_library.WaitForQueries(1);
    m_resolver.Stop();
    ASSERT_TRUE(m_resolver.Start(&Synchronization::CSynchronization::GetMutex()));
    m_library.SetAnswer("pool.example.test", {DnsApi::DNS_ERROR_RCODE_NAME_ERROR, {}});
    // The null user value tells this report from the first one and shows that null is passed
    // through.
    ASSERT_TRUE(m_test.Start(&m_listener, nullptr, pHandle));
    m_resolver.Stop();
    const auto reports = m_listener.Take();
    const auto asked = m_library.GetAsked();
    ASSERT_EQ(asked.size(), 2u);
    // 0x160 covers the three bits of kWireOnlyOptions; the mask lets other options be set as well.
    EXPECT_EQ(asked[0].uiOptions & 0x160u, 0x160u);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::make_pair(static_cast<void*>(&m_iUser), true));
    EXPECT_EQ(reports[1], std::make_pair(static_cast<void*>(nullptr), false));
}

TEST_F(InternetTestTest, CancelEndsTheTestWithoutAReport)
{
    // Holds the answer back, so that Cancel surely comes while the query is still running.
    m_library.Hold();
    CInternetTest::TTest* pHandle = nullptr;
    ASSERT_TRUE(m_test.Start(&m_listener, &m_iUser, pHandle));
    m_library.WaitForQueries(1);
    m_test.Cancel(pHandle);
    m_library.Release();
    m_resolver.Stop();
    EXPECT_TRUE(m_listener.Take().empty());
}

TEST_F(InternetTestTest, StartFailsWhileTheResolverIsStopped)
{
    m_resolver.Stop();
    // A marker that is compared but never dereferenced; it shows that a refused Start leaves the
    // handle alone.
    CInternetTest::TTest* pHandle = reinterpret_cast<CInternetTest::TTest*>(&m_iUser);
    EXPECT_FALSE(m_test.Start(&m_listener, nullptr, pHandle));
    EXPECT_EQ(pHandle, reinterpret_cast<CInternetTest::TTest*>(&m_iUser));
    EXPECT_TRUE(m_listener.Take().empty());
}

} // namespace
} // namespace Zeq::Ng
