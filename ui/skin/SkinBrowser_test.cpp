/*
 * Checks how the banner view loads, hides and retries, with a scripted engine and a hand-driven
 * clock so that no 30 seconds pass for real. The fixture owns a visible parent and the clock; a
 * test sets up its script, starts a browser and usually moves the clock on. Results are read from
 * the script's list of navigations, the view's visibility and the notices the parent receives.
 * Where no script is used, a subclass counts the timer messages instead.
 */
#include "ui/skin/SkinBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef ZD_WEBENGINE
#include <memory>
#include <thread>

#include <httplib.h>
#endif

#include "platform/TickSource.h"
#include "platform/ui/testing/FakeBrowserView.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/skin/SkinControlKinds.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

using TUrls = std::vector<std::string>;

const std::string kBanner = "https://web.example.invalid/banner/banner.aspx?username=";
const std::string kOther = "http://web.example.invalid/other";

// Counts the retry timer's ticks.
class CCountedBrowser : public CSkinBrowser
{
public:
    int m_iRetries = 0;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uiMsg == WM_TIMER && wParam == kRetryTimer)
            ++m_iRetries;
        return CSkinBrowser::WindowProc(uiMsg, wParam, lParam);
    }
};

// Keeps whether the view showed at each of its notices.
class CNoticedParent : public CWnd
{
public:
    std::vector<bool> m_shown;

protected:
    // The notice arrives as a command: the low word of wParam is the pane id, the high word the
    // notice code, and lParam the view's window handle.
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uiMsg == WM_COMMAND && LOWORD(wParam) == kSkinBrowserPaneId
            && HIWORD(wParam) == kSkinBrowserShownChanged) {
            const CWnd* pView = CWnd::FromHandle(static_cast<HWND>(lParam));
            // Reads the view's own style bit rather than IsWindowVisible, so the record does not
            // depend on whether the parent itself shows.
            m_shown.push_back(pView != nullptr && (pView->GetStyle() & WS_VISIBLE) != 0);
        }
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

class SkinBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The parent is visible because a child of a hidden window does not count as visible,
        // which would make the IsWindowVisible checks meaningless.
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {0, 0, 400, 300}, nullptr, 0));
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    // Creates the banner and gives it the address.
    void Start(CSkinBrowser& browser, const std::string& sUrl)
    {
        ASSERT_TRUE(browser.Create(&m_parent, RECT {40, 230, 360, 290}));
        EXPECT_FALSE(browser.IsWindowVisible());
        browser.Navigate(sUrl);
        PumpUntilIdle();
    }

    // The clock is declared before the scoped source that refers to it, so it is built first and
    // outlives it.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CNoticedParent m_parent;
};

TEST_F(SkinBrowserTest, AFailingAddressNeverShowsAndIsTriedOncePer30Seconds)
{
    CFakeBrowserScript script;
    script.m_loads = [](const std::string&) { return false; };
    CSkinBrowser browser;
    Start(browser, kBanner);
    // Nothing in the test calls SetSilent, so the view must have asked for silence itself.
    EXPECT_TRUE(script.m_bSilent);
    EXPECT_EQ(script.m_navigations, TUrls {kBanner});
    EXPECT_FALSE(browser.IsWindowVisible());

    // At 29999 ms nothing may happen; the next millisecond completes 30000 and gives the second
    // navigation.
    AdvanceAndPump(m_clock, CSkinBrowser::kRetryMs - 1);
    EXPECT_EQ(script.m_navigations.size(), 1u);
    AdvanceAndPump(m_clock, 1);
    EXPECT_EQ(script.m_navigations, (TUrls {kBanner, kBanner}));
    // Each failed retry must arm the next one: two navigations plus three periods make five.
    for (int i = 0; i < 3; ++i)
        AdvanceAndPump(m_clock, CSkinBrowser::kRetryMs);
    EXPECT_EQ(script.m_navigations.size(), 5u);
    EXPECT_FALSE(browser.IsWindowVisible());
}

TEST_F(SkinBrowserTest, AFailedLoadThenASuccessfulRetryShowsTheView)
{
    CFakeBrowserScript script;
    int iLoads = 0;
    // The first call counts 1 and fails, the second counts 2 and loads.
    script.m_loads = [&iLoads](const std::string&) { return ++iLoads > 1; };
    CSkinBrowser browser;
    Start(browser, kBanner);
    EXPECT_FALSE(browser.IsWindowVisible());
    EXPECT_EQ(m_parent.m_shown, std::vector<bool> {false}) << "the dialog hears of each end of a load";

    AdvanceAndPump(m_clock, CSkinBrowser::kRetryMs);
    EXPECT_TRUE(browser.IsWindowVisible());
    EXPECT_TRUE(script.m_bPageShown);
    EXPECT_EQ(script.m_navigations, (TUrls {kBanner, kBanner}));
    EXPECT_EQ(m_parent.m_shown, (std::vector<bool> {false, true}));

    // Loaded: no more tries.
    AdvanceAndPump(m_clock, 3 * CSkinBrowser::kRetryMs);
    EXPECT_EQ(script.m_navigations.size(), 2u);
}

TEST_F(SkinBrowserTest, NavigatingDuringAPendingRetryCancelsItAndTakesTheNewAddress)
{
    CFakeBrowserScript script;
    script.m_loads = [](const std::string& sUrl) { return sUrl == kOther; };
    CSkinBrowser browser;
    Start(browser, kBanner);
    AdvanceAndPump(m_clock, CSkinBrowser::kRetryMs / 2);

    browser.Navigate(kOther);
    PumpUntilIdle();
    EXPECT_EQ(browser.GetURL(), kOther);
    EXPECT_TRUE(browser.IsWindowVisible());
    // Had the old timer survived, it would fire within these 60000 ms and add a third navigation.
    AdvanceAndPump(m_clock, 2 * CSkinBrowser::kRetryMs);
    EXPECT_EQ(script.m_navigations, (TUrls {kBanner, kOther}));

    // A later failure retries the new address.
    script.m_loads = [](const std::string&) { return false; };
    browser.Navigate(kOther);
    PumpUntilIdle();
    EXPECT_FALSE(browser.IsWindowVisible());
    AdvanceAndPump(m_clock, CSkinBrowser::kRetryMs);
    EXPECT_EQ(script.m_navigations, (TUrls {kBanner, kOther, kOther, kOther}));
}

TEST_F(SkinBrowserTest, OnlyWebAddressesLoadAndOthersStayHidden)
{
    CFakeBrowserScript script;
    CSkinBrowser browser;
    // Each round creates the view anew on the same object, so a refused address must leave nothing
    // behind that blocks the next Create.
    for (const char* pszUrl : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.invalid/", ""}) {
        SCOPED_TRACE(pszUrl);
        Start(browser, pszUrl);
        EXPECT_FALSE(browser.IsWindowVisible());
        browser.DestroyWindow();
    }
    EXPECT_TRUE(script.m_navigations.empty());

    // The scheme is matched without regard to case, and the address goes to the engine in its
    // original spelling.
    Start(browser, "HTTPS://web.example.invalid/");
    EXPECT_EQ(script.m_navigations, TUrls {"HTTPS://web.example.invalid/"});
    EXPECT_TRUE(browser.IsWindowVisible());
}

TEST_F(SkinBrowserTest, ThePendingRetryDiesWithTheView)
{
    CFakeBrowserScript script;
    script.m_loads = [](const std::string&) { return false; };
    {
        CSkinBrowser browser;
        Start(browser, kBanner);
    }
    AdvanceAndPump(m_clock, 2 * CSkinBrowser::kRetryMs);
    EXPECT_EQ(script.m_navigations, TUrls {kBanner});

    // Also when the parent takes the view's window with it.
    CSkinBrowser browser;
    Start(browser, kBanner);
    m_parent.DestroyWindow();
    AdvanceAndPump(m_clock, 2 * CSkinBrowser::kRetryMs);
    // The script spans both halves, so the two entries are one first load per browser and no
    // retry.
    EXPECT_EQ(script.m_navigations, (TUrls {kBanner, kBanner}));
}

#ifndef ZD_WEBENGINE
TEST_F(SkinBrowserTest, WithoutAWebEngineTheBannerStaysHiddenAndKeepsRetrying)
{
    CCountedBrowser browser;
    // No script records navigations here, so the timer messages themselves are counted; Create
    // must succeed even without an engine.
    Start(browser, kBanner);
    for (int i = 1; i <= 3; ++i) {
        AdvanceAndPump(m_clock, CSkinBrowser::kRetryMs);
        EXPECT_EQ(browser.m_iRetries, i);
        EXPECT_FALSE(browser.IsWindowVisible());
    }
}

#else
// The real engine against a page of a loopback server written here. Run by
// hand in a build with ZD_WEBENGINE; as root the engine needs
// QTWEBENGINE_DISABLE_SANDBOX=1, and under AddressSanitizer
// new_delete_type_mismatch=0 for the engine's own code.
TEST_F(SkinBrowserTest, TheWebEngineShowsALoadedPageAndHidesWhenTheServerIsGone)
{
    auto pServer = std::make_unique<httplib::Server>();
    pServer->Get("/banner", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body style=\"background:#2b4a6f\">Banner</body></html>", "text/html");
    });
    // Binding before the thread starts fixes the port for the address, and an early exit on
    // failure here leaves no running thread behind.
    const int iPort = pServer->bind_to_any_port("127.0.0.1");
    ASSERT_GT(iPort, 0);
    std::thread serving([&pServer] { pServer->listen_after_bind(); });
    const std::string sUrl = "http://127.0.0.1:" + std::to_string(iPort) + "/banner";

    CCountedBrowser browser;
    Start(browser, sUrl);
    EXPECT_TRUE(PumpUntil([&browser] { return browser.IsWindowVisible(); }));

    pServer->stop();
    // Joining before the second navigation makes sure the server no longer answers.
    serving.join();
    browser.Navigate(sUrl);
    EXPECT_TRUE(PumpUntil([&browser] { return !browser.IsWindowVisible(); }));
    AdvanceAndPump(m_clock, CSkinBrowser::kRetryMs);
    EXPECT_EQ(browser.m_iRetries, 1);
    EXPECT_TRUE(PumpUntil([&browser] { return !browser.IsWindowVisible() && browser.m_iRetries == 1; }));
}
#endif

} // namespace
} // namespace Zeq::Ng
