/*
 * Table-driven tests for the two calls that decide a request's route: IsHostExcluded for a bare
 * no_proxy list, and FindWebProxy for a whole environment. The first test needs no environment at
 * all. The second rebuilds the proxy variables for each case, parses the URL and flattens the
 * resulting proxy into one string, so that host, port and credentials are checked together.
 */
#include "platform/web/WebProxy.h"

#include <gtest/gtest.h>

#include "platform/TestEnvironment.h"

namespace Zeq::Platform {
namespace {

TEST(WebProxy, NoProxyNamesHostsAsCurlReadsIt)
{
    struct TCase
    {
        const char* pszNoProxy;
        const char* pszHost;
        bool bExcluded;
    };
    // "badexample.com" ends with the entry's text but lacks the dot before it, so it is another
    // domain. "*" counts only as a whole entry, not as a wildcard inside one. fd12::1 lies in
    // fd00::/8 because the first 8 bits, fd, agree. A prefix of 33 bits is longer than an IPv4
    // address and matches nothing, and localhost is compared as a name, never resolved to
    // 127.0.0.1.
    const TCase cases[] = {
        {"*", "anything.example", true},
        {"example.com", "example.com", true},
        {"example.com", "WWW.Example.COM", true},
        {".example.com", "www.example.com", true},
        {".example.com", "example.com", true},
        {"example.com", "badexample.com", false},
        {"example.com", "example.com.evil", false},
        {"a.test, b.test,c.test", "c.test", true},
        {"a.test b.test", "b.test", true},
        {"", "example.com", false},
        {"*.example.com", "www.example.com", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.0/8", "127.0.0.9", true},
        {"10.0.0.0/8", "127.0.0.9", false},
        {"127.0.0.1", "127.0.0.10", false},
        {"::1", "::1", true},
        {"fd00::/8", "fd12::1", true},
        {"127.0.0.0/8", "::1", false},
        {"127.0.0.0/33", "127.0.0.1", false},
        {"localhost", "127.0.0.1", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszNoProxy) + " / " + c.pszHost);
        EXPECT_EQ(IsHostExcluded(c.pszNoProxy, c.pszHost), c.bExcluded);
    }
}

TEST(WebProxy, TheSchemesVariableNamesTheProxy)
{
    const char* const kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
        "ALL_PROXY", "no_proxy", "NO_PROXY"};
    struct TCase
    {
        const char* pszUrl;
        std::vector<std::pair<const char*, const char*>> variables;
        bool bValid;
        const char* pszProxy; // "host:port [authorization]", empty for none
    };
    // Where two variables apply, the scheme's own wins over all_proxy, and the lower case spelling
    // over the upper. In the bracketed case the credentials are unescaped to "us@r:p:ss" before
    // the Base64 step, and the host loses its brackets. An empty variable means no proxy and is
    // valid; port 99999 does not fit 16 bits and is not.
    const TCase cases[] = {
        {"http://web.test/", {}, true, ""},
        {"http://web.test/", {{"http_proxy", "http://127.0.0.5:3128"}}, true, "127.0.0.5:3128"},
        {"http://web.test/", {{"http_proxy", "127.0.0.5"}}, true, "127.0.0.5:1080"},
        // Upper case HTTP_PROXY is what a CGI program gets from a request's header.
        {"http://web.test/", {{"HTTP_PROXY", "127.0.0.5:3128"}}, true, ""},
        {"https://web.test/", {{"HTTPS_PROXY", "127.0.0.5:3128"}}, true, "127.0.0.5:3128"},
        {"https://web.test/", {{"https_proxy", "a:1"}, {"HTTPS_PROXY", "b:2"}}, true, "a:1"},
        {"https://web.test/", {{"http_proxy", "127.0.0.5:3128"}}, true, ""},
        {"https://web.test/", {{"ALL_PROXY", "127.0.0.6:8080"}}, true, "127.0.0.6:8080"},
        {"http://web.test/", {{"http_proxy", "p:1"}, {"all_proxy", "q:2"}}, true, "p:1"},
        {"http://web.test/", {{"http_proxy", "p:1"}, {"no_proxy", ".test"}}, true, ""},
        {"http://web.test/", {{"http_proxy", "p:1"}, {"NO_PROXY", "web.test"}}, true, ""},
        {"http://web.test/", {{"http_proxy", "p:1"}, {"no_proxy", "other.test"}}, true, "p:1"},
        {"http://web.test/", {{"http_proxy", "http://us%40r:p%3Ass@[::1]:3128/"}}, true,
            "::1:3128 Basic dXNAcjpwOnNz"},
        {"http://web.test/", {{"http_proxy", ""}}, true, ""},
        {"http://web.test/", {{"http_proxy", "socks5://127.0.0.5:1080"}}, false, ""},
        {"http://web.test/", {{"http_proxy", "http://127.0.0.5:99999"}}, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszUrl + ::testing::PrintToString(c.variables));
        CTestEnvironment environment;
        // Every spelling is cleared before a case sets its own, or a variable of the machine
        // running the test could pick the proxy.
        for (const char* pszName : kNames)
            environment.Unset(pszName);
        for (const auto& [pszName, pszValue] : c.variables)
            environment.Set(pszName, pszValue);
        TWebUrl url;
        ASSERT_TRUE(ParseWebUrl(c.pszUrl, url));
        TWebProxy proxy;
        ASSERT_EQ(FindWebProxy(url, proxy), c.bValid);
        // Stays empty unless the proxy is used, so the cases that return false also check that
        // bUsed was left false.
        std::string sProxy;
        if (proxy.bUsed) {
            sProxy = proxy.sHost + ":" + std::to_string(proxy.uiPort);
            if (!proxy.sAuthorization.empty())
                sProxy += " " + proxy.sAuthorization;
        }
        EXPECT_EQ(sProxy, c.pszProxy);
    }
}

} // namespace
} // namespace Zeq::Platform
