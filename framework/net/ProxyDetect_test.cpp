#include "framework/net/ProxyDetect.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/ThreadPool.h"
#include "platform/Event.h"
#include "platform/TestEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <mutex>

namespace Zeq::Ng {
namespace {

TEST(ProxyText, ParserTable)
{
    struct TCase
    {
        const char* pszText;
        const char* pszScheme;
        bool bFound;
        const char* pszHost;
        uint16_t uiPort;
        const char* pszCredentials;
    };
    const TCase cases[] = {
        {"proxy.example:8080", "https", true, "proxy.example", 8080, ""},
        {"192.0.2.10:3128", "http", true, "192.0.2.10", 3128, ""},
        {"http://Proxy.Example:80/", "http", true, "proxy.example", 80, ""},
        {"http=a.example:80;https=b.example:443", "https", true, "b.example", 443, ""},
        {"http=a.example:80;https=b.example:443", "http", true, "a.example", 80, ""},
        {"https=b.example:443", "http", false, "", 0, ""},
        {"http=a.example:80 b.example:81", "https", true, "b.example", 81, ""},
        {"http://User:Secret@proxy.example:3128", "https", true, "proxy.example", 3128, "User:Secret"},
        {"socks5://proxy.example:1080", "https", false, "", 0, ""},
        {"socks5://s.example:1080 http://h.example:8080", "https", true, "h.example", 8080, ""},
        {"socks=s.example:1080;SOCKS4://t.example:1080;https=h.example:443", "https", true, "h.example", 443,
            ""},
        {"proxy.example", "http", false, "", 0, ""},
        {"proxy.example:0", "http", false, "", 0, ""},
        {"proxy.example:65536", "http", false, "", 0, ""},
        {"proxy.example:80x", "http", false, "", 0, ""},
        {":80", "http", false, "", 0, ""},
        {" ; ", "http", false, "", 0, ""},
    };
    for (const TCase& row : cases) {
        TProxyEntry entry;
        ASSERT_EQ(ParseProxyText(row.pszText, row.pszScheme, entry), row.bFound) << row.pszText;
        if (row.bFound) {
            EXPECT_EQ(entry.sHost, row.pszHost) << row.pszText;
            EXPECT_EQ(entry.uiPort, row.uiPort) << row.pszText;
            EXPECT_EQ(entry.sCredentials, row.pszCredentials) << row.pszText;
        }
    }
}

TEST(ProxyText, EnvironmentByScheme)
{
    Platform::CTestEnvironment environment;
    for (const char* pszName : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy",
             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        environment.Unset(pszName);
    }
    EXPECT_EQ(GetEnvironmentProxyText("https://server.example/"), "");
    environment.Set("https_proxy", "http://secure.example:3128");
    environment.Set("HTTP_PROXY", "http://header.example:80");
    EXPECT_EQ(GetEnvironmentProxyText("https://server.example/"), "http://secure.example:3128");
    EXPECT_EQ(GetEnvironmentProxyText("http://server.example/"), "");
    environment.Set("ALL_PROXY", "all.example:8000");
    EXPECT_EQ(GetEnvironmentProxyText("http://server.example/"), "all.example:8000");
    environment.Set("no_proxy", "localhost, .internal.example");
    EXPECT_EQ(GetEnvironmentProxyText("https://host.internal.example:443/x"), "");
    EXPECT_EQ(GetEnvironmentProxyText("https://internal.example/"), "");
    EXPECT_EQ(GetEnvironmentProxyText("https://notinternal.example/"), "http://secure.example:3128");
}

class CRecordingListener : public IProxyDetect
{
public:
    void IProxyDetectSuccess(
        _Private::CProxyDetectPriv* pDetector, uintptr_t uiContext, const sockaddr_in& address) override
    {
        char szAddress[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address.sin_addr, szAddress, sizeof szAddress);
        Report(pDetector, uiContext, std::string(szAddress) + ":" + std::to_string(ntohs(address.sin_port)));
    }
    void IProxyDetectFailed(
        _Private::CProxyDetectPriv* pDetector, uintptr_t uiContext, const char* pszText) override
    {
        Report(pDetector, uiContext, pszText);
    }

    // The next report.
    std::string Wait()
    {
        reported.Wait();
        reported.Reset();
        return sReport;
    }

    _Private::CProxyDetectPriv* pReporter = nullptr;
    uintptr_t uiReportedContext = 0;
    int iReports = 0;

private:
    void Report(_Private::CProxyDetectPriv* pDetector, uintptr_t uiContext, const std::string& sText)
    {
        pReporter = pDetector;
        uiReportedContext = uiContext;
        sReport = sText;
        ++iReports;
        reported.Set();
    }

    Platform::CEvent reported {Platform::EEventReset::Manual};
    std::string sReport;
};

class ProxyDetectTest : public ::testing::Test
{
protected:
    ProxyDetectTest() { CThreadPool::GetInstance().Init(); }
    // No detection outlives the test, and the process-wide pool takes jobs again after it.
    ~ProxyDetectTest() override
    {
        CThreadPool::GetInstance().StopAll();
        CThreadPool::GetInstance().Init();
    }

    std::string Detect(const std::string& sUrl, const std::string& sEnvironment, const std::string& sDesktop)
    {
        TProxySources sources;
        sources.environment = [sEnvironment](const std::string&) { return sEnvironment; };
        sources.desktop = [sDesktop](const std::string&) { return sDesktop; };
        sources.resolve = [](const std::string& sHost) {
            return sHost == "proxy.example" ? std::vector<uint32_t> {htonl(0xC0000207), htonl(0xC0000208)}
                                            : std::vector<uint32_t> {};
        };
        CProxyDetect::THandle handle = nullptr;
        {
            Synchronization::CFrameworkLock lock;
            CProxyDetect::Start(listener, 7, handle, sUrl, sources);
        }
        const std::string sReport = listener.Wait();
        EXPECT_EQ(listener.pReporter, handle);
        EXPECT_EQ(listener.uiReportedContext, 7u);
        return sReport;
    }

    CRecordingListener listener;
};

TEST_F(ProxyDetectTest, ReportsTheProxyOrWhyThereIsNone)
{
    EXPECT_EQ(Detect("https://a.example/", "proxy.example:8080", ""), "192.0.2.7:8080");
    EXPECT_EQ(Detect("https://a.example/", "192.0.2.10:3128", ""), "192.0.2.10:3128");
    EXPECT_EQ(Detect("https://a.example/", "", "http://proxy.example:3128"), "192.0.2.7:3128");
    EXPECT_EQ(Detect("https://a.example/", "10.1.2.3:80", "http://proxy.example:3128"), "10.1.2.3:80");
    EXPECT_EQ(Detect("https://a.example/", "", ""), "No proxies configured");
    EXPECT_EQ(Detect("https://a.example/", "http=proxy.example:80", ""), "Could not extract proxy (a)");
    EXPECT_EQ(Detect("https://a.example/", "unknown.example:80", ""),
        "Could not resolve proxyhostname [unknown.example]");
    EXPECT_EQ(
        Detect("https://a.example/", "999.1.1.1:80", ""), "Could not resolve proxyhostname [999.1.1.1]");
    EXPECT_EQ(listener.iReports, 8);
}

TEST_F(ProxyDetectTest, ProxyFromHttpsProxyVariable)
{
    Platform::CTestEnvironment environment;
    environment.Unset("no_proxy");
    environment.Unset("NO_PROXY");
    environment.Set("https_proxy", "http://user:pw@192.0.2.99:8443/");
    TProxySources sources = GetSystemProxySources();
    sources.desktop = nullptr;
    CProxyDetect::THandle handle = nullptr;
    {
        Synchronization::CFrameworkLock lock;
        CProxyDetect::Start(listener, 1, handle, "https://service.example/", sources);
    }
    EXPECT_EQ(listener.Wait(), "192.0.2.99:8443");
}

TEST_F(ProxyDetectTest, ACancelledDetectionStillReportsOnce)
{
    TProxySources sources;
    Platform::CEvent release {Platform::EEventReset::Manual};
    sources.environment = [&release](const std::string&) {
        release.Wait();
        return std::string("192.0.2.1:80");
    };
    CProxyDetect::THandle handle = nullptr;
    _Private::CProxyDetectPriv* pStarted = nullptr;
    {
        Synchronization::CFrameworkLock lock;
        CProxyDetect::Start(listener, 3, handle, "https://a.example/", sources);
        pStarted = handle;
        CProxyDetect::Cancel(handle);
    }
    EXPECT_EQ(handle, nullptr);
    release.Set();
    EXPECT_EQ(listener.Wait(), "192.0.2.1:80");
    EXPECT_EQ(listener.pReporter, pStarted);
    EXPECT_NE(listener.pReporter, handle);
    CThreadPool::GetInstance().StopAll();
    EXPECT_EQ(listener.iReports, 1);
}

} // namespace
} // namespace Zeq::Ng
