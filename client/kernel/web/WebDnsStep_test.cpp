// The resolvers' last step, the web DNS, through the installed engine.
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "client/kernel/web/WebRequestSession.h"
#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsClientTestServer.h"
#include "framework/net/DnsClient.h"
#include "framework/net/DnsWrapper.h"
#include "framework/net/WebDns.h"
#include "platform/web/TestHttpServer.h"

namespace Zeq {
namespace {

using namespace std::chrono_literals;

// Carries the outcome from the resolver's callbacks to the test: either callback stores its result
// under the mutex and wakes Wait, which may be running on another thread.
class CWebDnsStepListener : public Dns::IDnsWrapper
{
public:
    void OnResolved(Dns::_Private::CDnsWrapper*, void*, const std::vector<std::string>& results) override
    {
        std::lock_guard lock(m_mutex);
        m_results = results;
        m_bDone = true;
        m_changed.notify_all();
    }
    void OnFailed(Dns::_Private::CDnsWrapper*, void*, const std::string& sErrorText) override
    {
        std::lock_guard lock(m_mutex);
        // An empty error text is replaced, because Wait takes an empty m_sError to mean success.
        m_sError = sErrorText.empty() ? "failed" : sErrorText;
        m_bDone = true;
        m_changed.notify_all();
    }
    std::vector<std::string> Wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers a result that arrived before the wait began as well as spurious
        // wake-ups. After a timeout the test is marked failed but goes on with empty results.
        EXPECT_TRUE(m_changed.wait_for(lock, 30s, [&] { return m_bDone; }));
        EXPECT_EQ(m_sError, "");
        return m_results;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bDone = false;
    std::vector<std::string> m_results;
    std::string m_sError;
};

TEST(WebDnsStep, ResolvesThroughTheInstalledEngineWhenEveryDnsWayFails)
{
    using namespace Ng::Testing;
    auto servers = StartTestServersOnOnePort(
        {"127.0.0.46", "127.0.0.47"}, [](const CBytes& query) { return BuildTestAnswer(query, {}, 3); }, true);
    ASSERT_EQ(servers.size(), 2u);
    Ng::Dns::GetDnsService().SetSystemServers(std::vector<std::string> {"127.0.0.46"});
    // The settings hold one port for every server, which is why both test servers were started on
    // the same one.
    Ng::Dns::GetDnsService().SetTransportSettings({servers[0]->GetPort(), 2000, 2000});
    Dns::SetPublicDnsServer("127.0.0.47");

    Platform::Testing::CTestHttpServer web("127.0.0.13");
    // The NAME line between the addresses must not show up in the result, and the addresses keep
    // their order.
    web.SetAnswer(200, "ADDRESS=10.0.0.1\r\nNAME=host.test\r\nADDRESS=10.0.0.2\r\n");
    Ng::WebDns::SetWebDnsBaseOverride("http://" + web.GetHost() + "/dnsserver.aspx");
    // The session has to be running before the lookup starts, since the web step sends its request
    // through it.
    CWebRequestSession session;
    session.Init(Ng::Synchronization::CSynchronization::GetMutex(), nullptr);

    CWebDnsStepListener listener;
    Dns::_Private::CDnsWrapper* pWrapper = nullptr;
    Dns::CreateDnsWrapper("a.test", 0, &listener, &listener, pWrapper);
    EXPECT_EQ(listener.Wait(), (std::vector<std::string> {"10.0.0.1", "10.0.0.2"}));
    ASSERT_EQ(web.GetRequestLines().size(), 1u);
    EXPECT_EQ(web.GetRequestLines()[0].rfind("GET /dnsserver.aspx?", 0), 0u);

    EXPECT_TRUE(session.Stop(30000));
    // Stopping also withdraws the session as the installed engine.
    EXPECT_EQ(Ng::GetWebRequestSession(), nullptr);
    Ng::WebDns::SetWebDnsBaseOverride("");
}

} // namespace
} // namespace Zeq
