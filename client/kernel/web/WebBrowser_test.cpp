/*
 * Drives CWebBrowser with a recording opener in place of the desktop's, so the test sees exactly
 * which text Navigate hands on and no browser starts. A table pairs each input with the expected
 * result and target, and a last step makes the opener itself fail.
 */
#include "client/kernel/web/WebBrowser.h"

#include "util/LabelSettings.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(WebBrowserTest, OnlyWebPagesReachTheOpenerAsOneArgument)
{
    std::vector<std::string> opened;
    // Captured by reference, so clearing it later makes the same opener report failure.
    bool bOpens = true;
    CWebBrowser browser([&](const std::string& sUrl, std::string& sError) {
        opened.push_back(sUrl);
        sError = "no opener";
        return bOpens;
    });
    struct TCase
    {
        std::string sText;
        bool bOpened;
        std::string sTarget;
    };
    const TCase cases[] = {
        {"help", true, GetWwwUrl()},
        {"", true, GetWwwUrl()},
        {"account page", true, GetWwwUrl()},
        {"https://www.example.test/a?b=c&d=e f", true, "https://www.example.test/a?b=c&d=e f"},
        {"HTTP://www.example.test/", true, "HTTP://www.example.test/"},
        {"http://x.test/$(touch /tmp/x);`id`", true, "http://x.test/$(touch /tmp/x);`id`"},
        {"file:///etc/passwd", false, ""},
        {"javascript:alert(1)", false, ""},
        {"JavaScript:alert(1)", false, ""},
        {"mailto:a@b.test", false, ""},
        {std::string("http://a.test/\0x", 16), false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sText);
        // Emptied for each case, so a refused text must leave no entry rather than the previous
        // target.
        opened.clear();
        EXPECT_EQ(browser.Navigate(c.sText), c.bOpened);
        EXPECT_EQ(opened, c.bOpened ? std::vector<std::string> {c.sTarget} : std::vector<std::string> {});
    }
    bOpens = false;
    EXPECT_FALSE(browser.Navigate("help"));
    browser.Close();
}

} // namespace
} // namespace Zeq::Ng
