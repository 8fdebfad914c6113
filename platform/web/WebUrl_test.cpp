#include "platform/web/WebUrl.h"

#include <gtest/gtest.h>

namespace Zeq::Platform {
namespace {

TEST(WebUrl, TakesHttpAndHttpsUrlsApart)
{
    struct TCase
    {
        const char* pszUrl;
        bool bValid;
        bool bHttps;
        const char* pszHost;
        uint16_t uiPort;
        const char* pszTarget;
        const char* pszAuthority;
    };
    const TCase cases[] = {
        {"http://127.0.0.1:8080/a/b?c=d#top", true, false, "127.0.0.1", 8080, "/a/b?c=d", "127.0.0.1:8080"},
        {"HTTPS://Web.Example/", true, true, "Web.Example", 443, "/", "Web.Example"},
        {"http://host", true, false, "host", 80, "/", "host"},
        {"http://host?q=1", true, false, "host", 80, "/?q=1", "host"},
        {"https://host:443/x", true, true, "host", 443, "/x", "host"},
        {"http://[::1]:81/x", true, false, "::1", 81, "/x", "[::1]:81"},
        {"http://[::1]/x", true, false, "::1", 80, "/x", "[::1]"},
        {"http://host/caf\xC3\xA9", true, false, "host", 80, "/caf%C3%A9", "host"},
        {"ftp://host/", false, false, "", 0, "", ""},
        {"file:///etc/passwd", false, false, "", 0, "", ""},
        {"no url", false, false, "", 0, "", ""},
        {"http://", false, false, "", 0, "", ""},
        {"http://:80/", false, false, "", 0, "", ""},
        {"http://host:0/", false, false, "", 0, "", ""},
        {"http://host:65536/", false, false, "", 0, "", ""},
        {"http://host:8x/", false, false, "", 0, "", ""},
        {"http://host:/", false, false, "", 0, "", ""},
        {"http://user:secret@host/", false, false, "", 0, "", ""},
        {"http://host/a b", false, false, "", 0, "", ""},
        {"http://host/a\r\nX: y", false, false, "", 0, "", ""},
        {"http://[::1/", false, false, "", 0, "", ""},
        {"http://[::1]x/", false, false, "", 0, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszUrl);
        TWebUrl url;
        ASSERT_EQ(ParseWebUrl(c.pszUrl, url), c.bValid);
        if (!c.bValid)
            continue;
        EXPECT_EQ(url.bHttps, c.bHttps);
        EXPECT_EQ(url.sHost, c.pszHost);
        EXPECT_EQ(url.uiPort, c.uiPort);
        EXPECT_EQ(url.sTarget, c.pszTarget);
        EXPECT_EQ(WebAuthority(url), c.pszAuthority);
    }
}

TEST(WebUrl, ReadsALocationAgainstTheUrlThatAnswered)
{
    TWebUrl base;
    ASSERT_TRUE(ParseWebUrl("https://host:8443/dir/page?old=1", base));
    struct TCase
    {
        const char* pszLocation;
        const char* pszUrl; // empty: refused
    };
    const TCase cases[] = {
        {"http://other/x", "http://other/x"},
        {"//other:81/x", "https://other:81/x"},
        {"/top?a=b", "https://host:8443/top?a=b"},
        {"next", "https://host:8443/dir/next"},
        {"next page", "https://host:8443/dir/next%20page"},
        {"?new=2", "https://host:8443/dir/page?new=2"},
        {"#part", "https://host:8443/dir/page?old=1"},
        {"ftp://other/x", ""},
        {"javascript:alert(1)", ""},
        {"/a\r\nSet-Cookie: x", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszLocation);
        TWebUrl url;
        const bool bValid = ResolveWebLocation(base, c.pszLocation, url);
        ASSERT_EQ(bValid, *c.pszUrl != '\0');
        if (bValid) {
            EXPECT_EQ(WebAbsoluteUrl(url), c.pszUrl);
        }
    }
}

} // namespace
} // namespace Zeq::Platform
