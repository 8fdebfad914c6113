/*
 * Checks the rating arithmetic on its own, then drives the page inside its stand-alone host dialog
 * with simulated clicks and keys. A local server stands in for the bandwidth service, and
 * CFakeLinks replaces the kernel and the WAN test, whose reports come from the tests' own calls or
 * from inside the fake's start. Each run starts the server first, then opens the dialog and clicks
 * Start, since the page reads the server's address when it is activated. Closing aborts the page
 * and waits until it is no longer busy before the window is destroyed.
 */
#include "ui/dialogs/BandwidthTestDlg.h"

#include <climits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "testing/service/BandwidthTestServer.h"
#include "ui/dialogs/BandwidthTestParentDlg.h"
#include "util/BandwidthTestServer.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using EFailure = Zeq::Testing::CBandwidthTestServer::EFailure;
using TQuality = CBandwidthTestDlg::TQuality;

// Pins the order of the integer arithmetic: 999 is lost in the division, and INT32_MAX gives
// 2147483 * 8 = 17179864 without overflowing.
TEST(BandwidthTestRating, SpeedsInKbpsAreDividedFirst)
{
    const struct
    {
        int32_t iBytesPerSecond;
        int32_t iKbps;
    } cases[] = {
        {0, 0},
        {999, 0},
        {1000, 8},
        {125000, 1000},
        {1000000, 8000},
        {INT32_MAX, 17179864},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CBandwidthTestDlg::ToKbps(c.iBytesPerSecond), c.iKbps) << c.iBytesPerSecond;
}

TEST(BandwidthTestRating, StarsAgainstTheServersThresholds)
{
    // Upload 1000 kbps, download 2000 kbps, delay 150 ms, loss 3 %. Each row below rates a pair of
    // speeds and a separate pair of voice values; in "upload only, delay only" the speeds give 1 +
    // 1 + 0 = 2, and the voice gives 1 because 20 is below 150 but 50 is not below 3.
    const TQuality quality {1000, 2000, 150, 3};
    const struct
    {
        const char* pszName;
        int32_t iUpload, iDownload;
        int32_t iSpeedStars;
        int32_t iDelay, iLoss;
        int32_t iVoiceStars;
    } cases[] = {
        {"both above, all four met", 1001, 2001, 3, 149, 2, 2},
        {"equal earns nothing", 1000, 2000, 1, 150, 3, 0},
        {"upload only, delay only", 1001, 0, 2, 20, 50, 1},
        {"download only, loss only", 0, 2001, 2, 500, 0, 1},
        // The average of a WAN without a single echo.
        {"no echoes", 0, 0, 1, -1, 100, 0},
        {"not yet measured speeds", -1, -1, 1, 0, 0, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CBandwidthTestDlg::RateSpeeds(c.iUpload, c.iDownload, quality), c.iSpeedStars) << c.pszName;
        EXPECT_EQ(CBandwidthTestDlg::RateVoice(c.iDelay, c.iLoss, quality), c.iVoiceStars) << c.pszName;
    }
}

// The connection method and a WAN test the test ends by hand.
class CFakeLinks : public CBandwidthTestDlg::ILinks
{
public:
    uint32_t GetConnectionMethod() override { return uiMethod; }
    void StopOtherWanTest() override { ++iOtherStops; }
    void StartWanTest(WanTest::IWanTest* pListener, WanTest::_Private::CWanTest*& pTest) override
    {
        ++iStarts;
        // Set before the optional failure, as the page's pointer has to be in place when OnError
        // clears it. Setting it afterwards would leave the page holding a run that has already
        // ended.
        pTest = Running();
        if (bFailAtStart)
            pListener->OnError(0, "Main Dns could not be retrieved");
    }
    void StopWanTest(WanTest::_Private::CWanTest* pTest) override
    {
        // The page must hand back exactly the pointer it was given at the start.
        EXPECT_EQ(pTest, Running());
        ++iStops;
    }
    void GetWanResults(WanTest::_Private::CWanTest* pTest, int32_t iWan, int32_t& iDelayMs,
        int32_t& iLossPercent) override
    {
        EXPECT_EQ(pTest, Running());
        // The tests end the run with WAN 2, so this shows that the page passes the index on
        // unchanged.
        EXPECT_EQ(iWan, 2);
        iDelayMs = iDelay;
        iLossPercent = iLoss;
    }
    // Never looked into: the page only hands it back.
    WanTest::_Private::CWanTest* Running() { return reinterpret_cast<WanTest::_Private::CWanTest*>(&m_byRun); }

    // With 1 the page skips the WAN test; a test that wants it sets 0.
    uint32_t uiMethod = 1;
    bool bFailAtStart = false;
    // This delay and the loss below meet the thresholds of 150 and 3 that StartServer sets, so
    // both voice stars are earned unless a test changes them.
    int32_t iDelay = 20;
    int32_t iLoss = 0;
    int iStarts = 0;
    int iStops = 0;
    int iOtherStops = 0;

private:
    // Only its address matters, as a non-null pointer that can be recognised. Assigning a fresh
    // CFakeLinks to m_links resets the counters but leaves this address the same.
    char m_byRun = 0;
};

class BandwidthTestDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dialog templates, strings and images have to be installed before a dialog is
        // created.
        Resources::InstallClientResources();
        ASSERT_TRUE(m_engine.Start(nullptr, nullptr, CZeqAsyncSocket::kDefaultKeepAliveMs, 2, -1, false));
    }
    void TearDown() override
    {
        // The dialog goes first, because its page's engine works with the socket engine that is
        // shut down next.
        Close();
        m_engine.Shutdown();
        m_server.Stop();
        // The server setting and the resource tables outlive the fixture, so both are reset for
        // the tests that follow.
        SetBandwidthTestServer("", 443);
        SetResourceTables(nullptr);
    }

    // The server's thresholds: iQSpeed for both speeds, then delay and loss.
    void StartServer(int32_t iQSpeed, EFailure eFailure = EFailure::None)
    {
        Zeq::Testing::CBandwidthTestServer::TSettings settings;
        settings.sAddress = "127.0.0.1";
        // One value decides both speed stars: any measured speed is above -1, and none can be
        // above INT32_MAX, since ToKbps yields 17179864 at most.
        settings.iQUpload = iQSpeed;
        settings.iQDownload = iQSpeed;
        settings.iQDelay = 150;
        settings.iQLoss = 3;
        std::string sError;
        ASSERT_TRUE(m_server.Start(settings, sError)) << sError;
        m_server.SetFailure(eFailure);
        // The port is known only once the server runs, and the page reads this setting at each
        // activation, so it has to be set before the click on Start.
        SetBandwidthTestServer("127.0.0.1", m_server.GetPort());
    }
    // The page's engine stopped first, as its hosts do.
    void Close()
    {
        // Does nothing to a dialog that was never opened or whose window is gone, so loops can
        // close after each round and TearDown can call this again.
        if (m_pDialog && m_pDialog->GetSafeHwnd() != kNoWindow) {
            m_pDialog->GetPage().OnPageAbort();
            // The wait keeps messages flowing while the engine winds down; destroying the window
            // earlier would make the page retire a running engine.
            EXPECT_TRUE(PumpUntil([&] { return !m_pDialog->GetPage().IsPageBusy(); }));
            m_pDialog->DestroyWindow();
        }
        m_pDialog.reset();
        // Works off messages that are still queued once the dialog is gone.
        PumpUntilIdle();
        m_server.Stop();
    }
    void Open()
    {
        m_pDialog = std::make_unique<CBandwidthTestParentDlg>();
        // The socket engine is handed to the page's engine during Create, in OnInitDialog, so it
        // and the links must be set before.
        m_pDialog->GetPage().SetSocketEngine(&m_engine);
        m_pDialog->GetPage().SetLinks(&m_links);
        m_pDialog->SetTitle("Bandwidth Test");
        ASSERT_TRUE(m_pDialog->Create(CBandwidthTestParentDlg::IDD));
        m_pDialog->ShowWindow(SW_SHOW);
        PumpUntilIdle();
    }
    void ClickStart() { QTest::mouseClick(WidgetOf(*m_pDialog->GetDlgItem(CBandwidthTestParentDlg::kStartButton)), Qt::LeftButton); }
    bool WaitForState(int32_t iState)
    {
        // The state alone is not enough: it can be Done or Failed while the engine is still
        // winding down, and the page is busy until that is over.
        return PumpUntil([&] { return m_pDialog->GetPage().GetTestState() == iState && !m_pDialog->GetPage().IsPageBusy(); });
    }
    std::string Text(UINT uiId) { return m_pDialog->GetPage().GetDlgItem(uiId)->GetWindowText(); }
    bool Visible(UINT uiId) { return m_pDialog->GetPage().GetDlgItem(uiId)->IsWindowVisible(); }
    // For the three progress bars only, as the cast is not checked.
    int Bar(UINT uiId) { return static_cast<CProgressCtrl*>(m_pDialog->GetPage().GetDlgItem(uiId))->GetPos(); }
    bool Enabled(UINT uiId) { return m_pDialog->GetDlgItem(uiId)->IsWindowEnabled(); }
    QImage Grab() { return WidgetOf(*m_pDialog)->grab().toImage(); }

    CZeqAsyncSocket m_engine;
    Zeq::Testing::CBandwidthTestServer m_server;
    CFakeLinks m_links;
    // Declared last and therefore destroyed first, since the page refers to the links and the
    // socket engine above.
    std::unique_ptr<CBandwidthTestParentDlg> m_pDialog;
};

TEST_F(BandwidthTestDlgTest, BeforeAnyTestFiveGreyStarsAndNoVoiceValues)
{
    Open();
    CBandwidthTestDlg& page = m_pDialog->GetPage();
    EXPECT_EQ(m_pDialog->GetWindowText(), "Bandwidth Test");
    EXPECT_EQ(page.GetShownRating(), -1);
    EXPECT_EQ(Text(CBandwidthTestDlg::kUploadText), "0 kbps");
    EXPECT_EQ(Text(CBandwidthTestDlg::kDownloadText), "0 kbps");
    EXPECT_EQ(Text(CBandwidthTestDlg::kLossText), "--");
    EXPECT_EQ(Text(CBandwidthTestDlg::kDelayText), "--");
    // The voice rows start hidden and appear only when OnTestFinished begins a WAN test.
    for (const UINT uiId : CBandwidthTestDlg::kVoiceRows)
        EXPECT_FALSE(Visible(uiId)) << uiId;
    EXPECT_TRUE(Enabled(CBandwidthTestParentDlg::kStartButton));
    EXPECT_FALSE(Enabled(CBandwidthTestParentDlg::kAbortButton));
    EXPECT_FALSE(page.IsPageBusy());
    EXPECT_TRUE(MatchesGolden(Grab(), "bandwidth_test_idle", {16, 200}));
}

TEST_F(BandwidthTestDlgTest, OverTcpBothSpeedsAboveTheirThresholdsGiveFourStars)
{
    // Any speed is above -1.
    StartServer(-1);
    Open();
    ClickStart();
    EXPECT_FALSE(Enabled(CBandwidthTestParentDlg::kStartButton));
    EXPECT_TRUE(Enabled(CBandwidthTestParentDlg::kAbortButton));
    ASSERT_TRUE(WaitForState(CBandwidthTestDlg::Done));
    CBandwidthTestDlg& page = m_pDialog->GetPage();
    EXPECT_TRUE(page.IsPageSucceeded());
    // One star to start with, two for the speeds and one in place of the WAN test.
    EXPECT_EQ(page.GetShownRating(), 4);
    EXPECT_EQ(page.GetQuality().iDelay, 150);
    EXPECT_EQ(Bar(CBandwidthTestDlg::kUploadBar), 100);
    EXPECT_EQ(Bar(CBandwidthTestDlg::kDownloadBar), 100);
    EXPECT_NE(Text(CBandwidthTestDlg::kUploadText).find(" kbps"), std::string::npos);
    for (const UINT uiId : CBandwidthTestDlg::kVoiceRows)
        EXPECT_FALSE(Visible(uiId)) << uiId;
    // Method 1 must not touch the WAN test at all.
    EXPECT_EQ(m_links.iStarts, 0);
    // The host's poll gives the buttons back.
    EXPECT_TRUE(PumpUntil([&] { return Enabled(CBandwidthTestParentDlg::kStartButton); }));
    EXPECT_FALSE(Enabled(CBandwidthTestParentDlg::kAbortButton));
    // The speeds' texts differ from run to run.
    m_pDialog->GetPage().GetDlgItem(CBandwidthTestDlg::kUploadText)->SetWindowText("8000 kbps");
    m_pDialog->GetPage().GetDlgItem(CBandwidthTestDlg::kDownloadText)->SetWindowText("8000 kbps");
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(Grab(), "bandwidth_test_four_stars", {16, 200}));
}

TEST_F(BandwidthTestDlgTest, OverUdpTheWanTestAddsItsStars)
{
    // The stars add up as base, speeds and voice: 1 + 2 + 2 = 5 in the first case, 1 + 0 + 2 = 3
    // in the second. In the third, 150 and 3 equal their thresholds and earn nothing, which gives
    // 1 + 2 + 0 = 3.
    struct TCase
    {
        const char* pszName;
        int32_t iQSpeed;
        int32_t iDelay, iLoss;
        int32_t iStars;
        const char* pszLoss;
        const char* pszDelay;
    } const cases[] = {
        {"all four met", -1, 20, 0, 5, "0%", "20"},
        {"speeds below, voice met", INT32_MAX, 20, 2, 3, "2%", "20"},
        {"equal delay and loss", -1, 150, 3, 3, "3%", "150"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        StartServer(c.iQSpeed);
        // Clears the counters of the round before, so that iStarts == 1 below means this round's
        // start.
        m_links = {};
        m_links.uiMethod = 0;
        m_links.iDelay = c.iDelay;
        m_links.iLoss = c.iLoss;
        Open();
        ClickStart();
        CBandwidthTestDlg& page = m_pDialog->GetPage();
        // The WAN test's start shows that the engine has finished and the speeds are rated. The
        // page then stays in Running until the test reports in the WAN test's place.
        ASSERT_TRUE(PumpUntil([&] { return m_links.iStarts == 1; }));
        for (const UINT uiId : CBandwidthTestDlg::kVoiceRows)
            EXPECT_TRUE(Visible(uiId)) << uiId;
        EXPECT_EQ(m_links.iOtherStops, 1);
        EXPECT_TRUE(page.IsPageBusy());
        page.OnProgress(0, 40);
        PumpUntilIdle();
        EXPECT_EQ(Bar(CBandwidthTestDlg::kVoiceBar), 40);
        EXPECT_EQ(Text(CBandwidthTestDlg::kVoiceText), "40 %");
        page.OnFinished(0, 2);
        ASSERT_TRUE(WaitForState(CBandwidthTestDlg::Done));
        EXPECT_EQ(page.GetShownRating(), c.iStars);
        EXPECT_EQ(Text(CBandwidthTestDlg::kLossText), c.pszLoss);
        EXPECT_EQ(Text(CBandwidthTestDlg::kDelayText), c.pszDelay);
        EXPECT_EQ(Bar(CBandwidthTestDlg::kVoiceBar), 100);
        // The run ended by itself: the page does not stop it.
        EXPECT_EQ(m_links.iStops, 0);
        Close();
    }
}

TEST_F(BandwidthTestDlgTest, AWanTestErrorEndsTheRunWithTheSpeedsStars)
{
    // At its start, the error reaches the page while OnTestFinished is still inside StartWanTest;
    // later, it comes as a separate call after the start has returned. Both have to end the same
    // way.
    for (const bool bAtStart : {false, true}) {
        SCOPED_TRACE(bAtStart ? "at its start" : "later");
        StartServer(-1);
        m_links = {};
        m_links.uiMethod = 0;
        m_links.bFailAtStart = bAtStart;
        Open();
        ClickStart();
        CBandwidthTestDlg& page = m_pDialog->GetPage();
        ASSERT_TRUE(PumpUntil([&] { return m_links.iStarts == 1; }));
        if (!bAtStart)
            page.OnError(0, "No echo");
        ASSERT_TRUE(WaitForState(CBandwidthTestDlg::Failed));
        EXPECT_TRUE(page.IsPageFailed());
        // One star to start with and two for the speeds; the fixed fourth star belongs to the
        // other connection methods.
        EXPECT_EQ(page.GetShownRating(), 3);
        EXPECT_EQ(Text(CBandwidthTestDlg::kLossText), "--");
        // A late end of the forgotten run changes nothing.
        page.OnFinished(0, 2);
        PumpUntilIdle();
        EXPECT_EQ(page.GetShownRating(), 3);
        // OnError has already dropped the pointer, so the page has no run left to stop.
        EXPECT_EQ(m_links.iStops, 0);
        EXPECT_TRUE(PumpUntil([&] { return Enabled(CBandwidthTestParentDlg::kStartButton); }));
        Close();
    }
}

TEST_F(BandwidthTestDlgTest, ServerFailuresEndInTheFailedStateWithoutAMessage)
{
    for (const EFailure eFailure : {EFailure::InvalidConfig, EFailure::CloseAfterAccept, EFailure::Refuse}) {
        SCOPED_TRACE(static_cast<int>(eFailure));
        StartServer(-1, eFailure);
        Open();
        ClickStart();
        ASSERT_TRUE(WaitForState(CBandwidthTestDlg::Failed));
        // The rating of the reset stays, because the speeds are rated only when the engine reports
        // Finished.
        EXPECT_EQ(m_pDialog->GetPage().GetShownRating(), -1);
        EXPECT_TRUE(PumpUntil([&] { return Enabled(CBandwidthTestParentDlg::kStartButton); }));
        if (eFailure == EFailure::InvalidConfig) {
            EXPECT_TRUE(MatchesGolden(Grab(), "bandwidth_test_error", {16, 200}));
        }
        Close();
    }
}

TEST_F(BandwidthTestDlgTest, AbortAndCloseWaitForTheEngineToStop)
{
    // The server never answers: the test runs until it is stopped.
    StartServer(-1, EFailure::Silent);
    Open();
    ClickStart();
    CBandwidthTestDlg& page = m_pDialog->GetPage();
    // The connection at the server shows that the engine is really at work before the abort is
    // tried.
    ASSERT_TRUE(PumpUntil([&] { return m_server.GetConnections().size() == 1; }));
    PumpUntilIdle();
    EXPECT_TRUE(page.IsPageBusy());
    EXPECT_FALSE(page.IsPageFailed());
    EXPECT_TRUE(MatchesGolden(Grab(), "bandwidth_test_running", {16, 200}));
    // Abort: failed only once the engine is idle again.
    QTest::mouseClick(WidgetOf(*m_pDialog->GetDlgItem(CBandwidthTestParentDlg::kAbortButton)), Qt::LeftButton);
    ASSERT_TRUE(WaitForState(CBandwidthTestDlg::Failed));
    EXPECT_TRUE(page.GetEngine().IsIdle());
    EXPECT_TRUE(PumpUntil([&] { return Enabled(CBandwidthTestParentDlg::kStartButton); }));

    // Escape during a second run aborts it and ends the dialog once stopped.
    ClickStart();
    // The server's list still holds the connection of the first run, so the second run makes it
    // two.
    ASSERT_TRUE(PumpUntil([&] { return m_server.GetConnections().size() == 2; }));
    QTest::keyClick(WidgetOf(*m_pDialog), Qt::Key_Escape);
    // The abort sets the state at once; only the closing of the window has to wait for the engine.
    EXPECT_EQ(page.GetTestState(), CBandwidthTestDlg::Failed);
    // Either outcome counts as ended: the window is destroyed or merely hidden.
    ASSERT_TRUE(PumpUntil([&] { return m_pDialog->GetSafeHwnd() == kNoWindow || !m_pDialog->IsWindowVisible(); }));
    // The page can still be asked after its window is gone, because m_pDialog keeps the dialog
    // object until Close.
    EXPECT_TRUE(page.GetEngine().IsIdle());
}

} // namespace
} // namespace Zeq::Ng
