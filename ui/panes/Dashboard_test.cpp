/*
 * Runs the dashboard with real windows over a fake kernel and a clock the tests move by hand, so
 * timers and animations advance only when a test says so. The fixture opens the window with no
 * call connected; a test then changes the fake's fields, advances the clock by a timer interval
 * and reads gauge targets, fields or graph points. Targets are compared rather than needle
 * positions, so a running animation does not matter. Menus are answered by a chooser in place of a
 * user, and the last test compares both views with stored pictures.
 */
#include "ui/panes/Dashboard.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/TickSource.h"
#include "platform/ui/Menu.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/app/base/WindowPositions.h"
#include "ui/panes/DashboardTesting.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Chooses a command of the menu it is shown and keeps its ids.
class CMenuChooser : public IPopupMenuRunner
{
public:
    // The runner is registered by plain pointer, so the destructor takes it back; otherwise a
    // later menu would call an object that is gone.
    CMenuChooser() { SetPopupMenuRunner(this); }
    ~CMenuChooser() override { SetPopupMenuRunner(nullptr); }
    UINT Run(const CMenu& menu, POINT, CWnd*) override
    {
        ids.clear();
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            ids.push_back(menu.GetMenuItemID(i));
        // Picks the first command left in the menu, or 0, for no choice, when the menu is empty.
        // The dashboard has by then removed the command of the current view, so the pick switches
        // the view.
        return ids.empty() ? 0 : ids.front();
    }
    std::vector<UINT> ids;
};

class DashboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        // Positions stored by an earlier run or test would decide where the window opens, so both
        // values are deleted before Open reads them.
        CRegistryKey key;
        if (key.OpenAppSubKey(kWindowPositionsSection))
            for (const char* pszName : {"DashboardX", "DashboardY"})
                key.DeleteValue(pszName);
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {0, 0, 100, 100}, nullptr, 0));
        m_dashboard.Open();
        ASSERT_TRUE(m_dashboard.IsOpen());
        PumpUntilIdle();
    }
    void TearDown() override
    {
        // The dashboard goes before its parent, and the pump then handles the messages that the
        // destruction left behind.
        m_dashboard.DestroyWindow();
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    CSpeedMeterCtrl& Expert(CDashboardExpert::EGauge eGauge) { return m_dashboard.GetExpertView().GetGauge(eGauge); }
    std::string Field(UINT uiId) { return m_dashboard.GetExpertView().GetDlgItemText(uiId); }
    void Tick() { AdvanceAndPump(m_clock, CDashboard::kStatisticsIntervalMs); }
    // The values differ from one another, so a gauge or field wired to the wrong statistic shows
    // up. The loss of 7.5 lies beyond its gauge's scale on purpose.
    void Connect()
    {
        m_kernel.iConnected = 2;
        m_kernel.statistics.iPlayoutFill = 120;
        m_kernel.statistics.iJitterDelay = 12;
        m_kernel.statistics.iJitterDelaySecond = 20;
        m_kernel.statistics.iReceivedRate = 31;
        m_kernel.statistics.dLossPercent = 7.5;
        m_kernel.statistics.iPacketsLost = 17;
        m_kernel.statistics.iRebufferEvents = 3;
        m_kernel.statistics.dEffectiveSampleRate = 8000.25;
    }

    // The order of these members matters: the clock is in use before any window is made, and the
    // dashboard, declared last, is destroyed while kernel and parent still exist.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CFakeDashboardKernel m_kernel;
    CWnd m_parent;
    CDashboard m_dashboard {m_kernel, &m_parent};
};

TEST_F(DashboardTest, GaugesAndFieldsShowTheConnectedCall)
{
    // With no call the tick count stays at 0, which is why the first tick after Connect moves the
    // audio delay at once.
    Tick();
    EXPECT_EQ(m_dashboard.GetCompactView().GetGauge().GetTarget(), 0);
    for (int i = 0; i < CDashboardExpert::GaugeCount; ++i)
        EXPECT_EQ(Expert(CDashboardExpert::EGauge(i)).GetTarget(), 0) << i;
    EXPECT_EQ(Field(CDashboardExpert::kLostPacketsId), "");

    Connect();
    Tick();
    // A loss of 7.5 % puts the needle at the end of its scale of 5.
    EXPECT_EQ(Expert(CDashboardExpert::LossRate).GetTarget(), 5);
    EXPECT_EQ(Expert(CDashboardExpert::ShortTermDelay).GetTarget(), 12);
    EXPECT_EQ(Expert(CDashboardExpert::LongTermDelay).GetTarget(), 20);
    EXPECT_EQ(Expert(CDashboardExpert::ReceiveRate).GetTarget(), 31);
    EXPECT_EQ(Expert(CDashboardExpert::SpeakerBuffer).GetTarget(), 120);
    EXPECT_EQ(m_dashboard.GetCompactView().GetGauge().GetTarget(), 120);
    EXPECT_EQ(Field(CDashboardExpert::kLostPacketsId), "17");
    EXPECT_EQ(Field(CDashboardExpert::kSilencePeriodsId), "3");
    EXPECT_EQ(Field(CDashboardExpert::kDeviceFrequencyId), "8000.25");

    // The audio delay moves once a second, the network delay every tick.
    m_kernel.statistics.iPlayoutFill = 80;
    m_kernel.statistics.iJitterDelay = 15;
    // The tick above was number 0, so numbers 1 to 3 here must leave the audio delay at 120, while
    // the short-term delay follows at once. Number 4, after the loop, takes it to 80.
    for (int i = 1; i < CDashboard::kAudioDelayTicks; ++i) {
        Tick();
        EXPECT_EQ(Expert(CDashboardExpert::ShortTermDelay).GetTarget(), 15) << i;
        EXPECT_EQ(m_dashboard.GetCompactView().GetGauge().GetTarget(), 120) << i;
    }
    Tick();
    EXPECT_EQ(m_dashboard.GetCompactView().GetGauge().GetTarget(), 80);
    EXPECT_EQ(Expert(CDashboardExpert::SpeakerBuffer).GetTarget(), 80);

    // Statistics that cannot be read leave the display; the end of the
    // call takes every gauge back to 0.
    m_kernel.bStatistics = false;
    // The 29 must not appear: with the read failing, the gauge keeps the 15 it had.
    m_kernel.statistics.iJitterDelay = 29;
    Tick();
    EXPECT_EQ(Expert(CDashboardExpert::ShortTermDelay).GetTarget(), 15);
    m_kernel.iConnected = -1;
    Tick();
    EXPECT_EQ(Expert(CDashboardExpert::LossRate).GetTarget(), 0);
    EXPECT_EQ(m_dashboard.GetCompactView().GetGauge().GetTarget(), 0);
    EXPECT_EQ(Field(CDashboardExpert::kDeviceFrequencyId), "");
}

TEST_F(DashboardTest, TheGraphShowsTheEchoFilterScaled)
{
    Connect();
    // The expected points are these values times 50000, so 0.01 gives 500 and -0.02 gives -1000.
    // Infinity must come out as 0 and still take its place, which leaves the fourth value at x 3.
    m_kernel.filter = {0.01F, -0.02F, std::numeric_limits<float>::infinity(), 0.1F};
    AdvanceAndPump(m_clock, CDashboard::kFilterIntervalMs);
    const std::vector<CGraphCtrl::TPoint>& points = m_dashboard.GetExpertView().GetGraph().GetPoints();
    ASSERT_EQ(points.size(), 4u);
    // The fake records the capacity it was offered, which shows that the dashboard passes its own
    // limit.
    EXPECT_EQ(m_kernel.lastCapacity, 8192);
    EXPECT_NEAR(points[0].y, 500, 0.01);
    EXPECT_NEAR(points[1].y, -1000, 0.01);
    EXPECT_EQ(points[2].y, 0);
    EXPECT_EQ(points[3].x, 3);

    // More values than the graph takes are cut to its 8192.
    m_kernel.filter.assign(9000, 0.0F);
    AdvanceAndPump(m_clock, CDashboard::kFilterIntervalMs);
    EXPECT_EQ(m_dashboard.GetExpertView().GetGraph().GetPoints().size(), 8192u);

    // An empty filter keeps the graph; no call clears it.
    m_kernel.filter.clear();
    AdvanceAndPump(m_clock, CDashboard::kFilterIntervalMs);
    EXPECT_EQ(m_dashboard.GetExpertView().GetGraph().GetPoints().size(), 8192u);
    m_kernel.iConnected = -1;
    AdvanceAndPump(m_clock, CDashboard::kFilterIntervalMs);
    EXPECT_TRUE(m_dashboard.GetExpertView().GetGraph().GetPoints().empty());
}

TEST_F(DashboardTest, TheChosenViewAndThePlaceOutliveClosing)
{
    CMenuChooser menu;
    EXPECT_TRUE(m_dashboard.IsCompact());
    EXPECT_EQ(m_dashboard.GetWindowText(), "Audio delay");
    m_dashboard.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(10, 10));
    PumpUntilIdle();
    EXPECT_EQ(menu.ids, std::vector<UINT> {CDashboard::kExpertCommand});
    EXPECT_FALSE(m_dashboard.IsCompact());
    EXPECT_TRUE(m_dashboard.GetExpertView().IsWindowVisible());
    EXPECT_FALSE(m_dashboard.GetCompactView().IsWindowVisible());
    // A result of 0 from rfind means that the title begins with this text, so the test does not
    // depend on the version number.
    EXPECT_EQ(m_dashboard.GetWindowText().rfind("Dashboard (VoiceEngine version ", 0), 0u);

    // Moving the window away from the centre makes sure that the place found after reopening was
    // stored and not worked out anew.
    m_dashboard.SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT before;
    m_dashboard.GetWindowRect(&before);
    m_dashboard.SendMessage(WM_CLOSE, 0, 0);
    PumpUntilIdle();
    EXPECT_FALSE(m_dashboard.IsOpen());

    m_dashboard.Open();
    PumpUntilIdle();
    RECT after;
    m_dashboard.GetWindowRect(&after);
    // The view lives in the dashboard object and the place in the stored position, so both must
    // survive the destroyed window.
    EXPECT_FALSE(m_dashboard.IsCompact());
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    m_dashboard.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(10, 10));
    PumpUntilIdle();
    EXPECT_EQ(menu.ids, std::vector<UINT> {CDashboard::kStandardCommand});
    EXPECT_TRUE(m_dashboard.IsCompact());
}

TEST_F(DashboardTest, CompactAndExpertLookAsReviewed)
{
    Connect();
    // The pattern runs through whole steps from -5 to 5, which the graph's scale turns into
    // heights up to 5000. From the twentieth value on they shrink to 0.3 of that, so the picture
    // shows a curve that dies down.
    for (int i = 0; i < 40; ++i)
        m_kernel.filter.push_back(float(((i * 37) % 11) - 5) / 50000 * 1000 * (i < 20 ? 1 : 0.3F));
    // Two seconds cover the first statistics tick and the one-second glide, so the needles are at
    // rest in the picture.
    AdvanceAndPump(m_clock, 2000);
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_dashboard)->grab().toImage(), "pane-call-dashboard-compact", {24, 200}));
    CMenuChooser menu;
    m_dashboard.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(10, 10));
    AdvanceAndPump(m_clock, 2000);
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_dashboard)->grab().toImage(), "pane-call-dashboard-expert", {24, 200}));
}

} // namespace
} // namespace Zeq::Ng
