/*
 * Drives the speed meter through its public setters on a test clock and checks where the needle is
 * drawn, which values the animation passes through, and how often the dial is rendered and
 * painted. The fixture puts a 200 x 200 meter in a visible parent, and a derived class counts the
 * paints. Needle positions are read from the log of a fake DC, while caption and dial checks wait
 * for real paints from the message queue. Animation ticks come only when a test advances the clock
 * and pumps, so each step can be checked on its own.
 */
#include "ui/controls/SpeedMeterCtrl.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/TickSource.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/winmsg/MessageQueue.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Id of a picture in the installed client resources; the dial test loads it with the type "PNG".
constexpr UINT kDial = 1071;

// Asks the thread's queue, not the meter, so a timer of another window would count too. The tests
// rely on the meter's being the only one.
bool SpeedMeterCtrlTimerPending()
{
    return CMessageQueue::ForCurrentThread().GetTimerWaitMs() != kInfinite;
}

// Counts its paints.
class CCountedMeter : public CSpeedMeterCtrl
{
public:
    int m_iPaints = 0;

protected:
    // The base's OnPaint is not virtual, so counting needs its own entry for WM_PAINT in the map
    // below, which is searched before the base's map. The base must still paint, because that
    // renders the dial and lays out the caption.
    void OnCountedPaint()
    {
        ++m_iPaints;
        OnPaint();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountedMeter, CSpeedMeterCtrl)
ZD_VOID_ENTRY(WM_PAINT, OnCountedPaint)
END_MESSAGE_MAP()

class SpeedMeterTest : public ::testing::Test
{
protected:
    // Waits until the window is on screen and its first messages are handled, so that later paints
    // arrive and a test starts from a quiet queue.
    void SetUp() override
    {
        Resources::InstallClientResources();
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 260, 260}, nullptr, 0));
        ASSERT_TRUE(m_meter.Create(CSpeedMeterCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, RECT {10, 10, 210, 210},
            &m_parent, 1618));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(CWindowRecord::Find(m_parent.m_hWnd)->m_pWidget));
        PumpUntilIdle();
    }
    // The parent takes the child meter's window with it. The resource tables go last, after the
    // pending messages have run.
    void TearDown() override
    {
        m_parent.DestroyWindow();
        PumpUntilIdle();
        SetResourceTables(nullptr);
    }

    // The needle's line on a fake DC over a client of this size.
    std::string Needle(RECT client = {0, 0, 200, 200})
    {
        // The log shows a colour as blue, green, red: kNeedleColor (176, 12, 19) is B0, 0C, 13 in
        // hex and reads #130CB0. The last matching line wins, and the result is empty when no
        // needle was drawn.
        CFakeDc dc;
        m_meter.Draw(dc, client);
        std::string sNeedle;
        for (const std::string& sLine : dc.Log()) {
            if (sLine.find("#130CB0") != std::string::npos)
                sNeedle = sLine;
        }
        return sNeedle;
    }

    // Members are destroyed in reverse order, so the meter and its parent go before the clock they
    // were timed by.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CWnd m_parent;
    CCountedMeter m_meter;
};

// On 200 x 200 the needle is 0.8 x 100 long from the centre, 200 / 30 = 6
// wide; cos and sin of 45 degrees times 80 give 56 pixels each way.
TEST_F(SpeedMeterTest, TheNeedleSweepsFromLowerLeftOverTheTopToLowerRight)
{
    m_meter.SetRange(0, 300);
    m_meter.SetAnimation(20, 0);
    struct TCase
    {
        double dValue;
        std::string sNeedle;
    };
    // 150 is half of the range and points straight up; 400 and -5 are clamped to 300 and 0, the
    // two ends of the sweep.
    const TCase cases[] = {
        {150, "Polyline 100,100 100,20 pen 0/6/#130CB0"},
        {0, "Polyline 100,100 44,156 pen 0/6/#130CB0"},
        {400, "Polyline 100,100 156,156 pen 0/6/#130CB0"},
        {-5, "Polyline 100,100 44,156 pen 0/6/#130CB0"},
    };
    for (const TCase& test : cases) {
        m_meter.SetValue(test.dValue);
        EXPECT_EQ(Needle(), test.sNeedle) << test.dValue;
    }
    // From a quarter of the length, 1.5 times as wide; the smaller side of
    // 200 x 150 gives 75 x 0.8 and 150 / 30.
    m_meter.SetValue(300);
    // The start is a fraction of half the side, like the length: 0.25 x 100 = 25, times 0.7071 is
    // 17.7, cut to 17, hence 117. The width is cut to 6 before the factor, so 1.5 gives 9 and not
    // 10.
    m_meter.SetNeedle(0.8, 0.25);
    m_meter.SetNeedleWidth(1.5);
    EXPECT_EQ(Needle(), "Polyline 117,117 156,156 pen 0/9/#130CB0");
    m_meter.SetNeedle(0.8, 0);
    m_meter.SetNeedleWidth(1);
    EXPECT_EQ(Needle({0, 0, 200, 150}), "Polyline 100,75 142,117 pen 0/5/#130CB0");
}

TEST_F(SpeedMeterTest, AValueIsReachedInStepsOfOneTickEach)
{
    // 250 / 20 = 12 steps of one twelfth: 10 toward 120.
    m_meter.SetRange(0, 300);
    m_meter.SetAnimation(20, 250);
    m_meter.SetValue(120);
    // SetValue takes the first step itself, before any tick.
    EXPECT_DOUBLE_EQ(m_meter.GetValue(), 10);
    EXPECT_TRUE(SpeedMeterCtrlTimerPending());
    for (int iTick = 1; iTick <= 11; ++iTick) {
        AdvanceAndPump(m_clock, 20);
        EXPECT_DOUBLE_EQ(m_meter.GetValue(), 10 + 10 * iTick) << iTick;
    }
    // The eleventh tick has brought the value to 120, but the timer stops only on the tick after
    // that.
    EXPECT_TRUE(SpeedMeterCtrlTimerPending());
    AdvanceAndPump(m_clock, 20);
    EXPECT_EQ(m_meter.GetValue(), 120);
    EXPECT_FALSE(SpeedMeterCtrlTimerPending());

    // The same value again starts nothing.
    m_meter.SetValue(120);
    EXPECT_FALSE(SpeedMeterCtrlTimerPending());

    // Down to 60 in steps of 5; a new value on the way starts again from
    // where the needle stands.
    m_meter.SetValue(60);
    EXPECT_DOUBLE_EQ(m_meter.GetValue(), 115);
    AdvanceAndPump(m_clock, 40);
    EXPECT_DOUBLE_EQ(m_meter.GetValue(), 105);
    // From 105 to 225 is 120, again 12 steps of 10, and the first is taken at once.
    m_meter.SetValue(225);
    EXPECT_DOUBLE_EQ(m_meter.GetValue(), 115);
    AdvanceAndPump(m_clock, 20 * 12);
    EXPECT_EQ(m_meter.GetValue(), 225);
    EXPECT_FALSE(SpeedMeterCtrlTimerPending());
}

TEST_F(SpeedMeterTest, WithoutWholeTicksTheValueIsSetAtOnce)
{
    // No duration, no interval, and an interval longer than the duration. The value grows by 10
    // each round, so every call has a change to make.
    const std::pair<int, int> animations[] = {{20, 0}, {0, 250}, {300, 250}};
    double dValue = 10;
    for (const auto& [iInterval, iDuration] : animations) {
        m_meter.SetAnimation(iInterval, iDuration);
        m_meter.SetValue(dValue);
        EXPECT_EQ(m_meter.GetValue(), dValue) << iInterval << " " << iDuration;
        EXPECT_FALSE(SpeedMeterCtrlTimerPending());
        dValue += 10;
    }
}

TEST_F(SpeedMeterTest, WhileHiddenTheTimerRunsAndTheNeedleStays)
{
    m_meter.SetAnimation(20, 100);
    m_meter.ShowWindow(SW_HIDE);
    // 100 / 20 = 5 steps of 10. The first is taken even while hidden; the ten ticks that follow
    // would be more than enough to reach 50.
    m_meter.SetValue(50);
    EXPECT_DOUBLE_EQ(m_meter.GetValue(), 10);
    AdvanceAndPump(m_clock, 200);
    EXPECT_DOUBLE_EQ(m_meter.GetValue(), 10);
    EXPECT_TRUE(SpeedMeterCtrlTimerPending());
    m_meter.ShowWindow(SW_SHOW);
    AdvanceAndPump(m_clock, 20);
    EXPECT_DOUBLE_EQ(m_meter.GetValue(), 20);
}

TEST_F(SpeedMeterTest, TheDialIsRenderedOnceAndTheCaptionSitsInItsArea)
{
    m_meter.SetImage(kDial, "PNG");
    ASSERT_TRUE(m_meter.GetImage().IsLoaded());
    m_meter.SetTextArea(0.25, 0.75, 0.75, 0.875, false);
    m_meter.SetText("123 ms");
    m_meter.Invalidate();
    ASSERT_TRUE(PumpUntil([&] { return m_meter.GetDialBitmap() != nullptr; }));
    // The square dial fills the square client; the picture is let go.
    EXPECT_EQ(m_meter.GetDialRect(), (RECT {0, 0, 200, 200}));
    EXPECT_EQ(m_meter.GetTextRect(), (RECT {50, 150, 150, 175}));
    EXPECT_FALSE(m_meter.GetImage().IsLoaded());
    const HBITMAP hDial = m_meter.GetDialBitmap();

    // 1000 / 20 = 50 steps of 2: one at once, 49 on ticks, and a last tick to stop. Pumping in
    // each round keeps the steps from merging into one paint.
    m_meter.SetAnimation(20, 1000);
    const int iPaints = m_meter.m_iPaints;
    m_meter.SetValue(100);
    for (int i = 0; i < 50; ++i) {
        AdvanceAndPump(m_clock, 20);
        PumpUntilIdle();
    }
    EXPECT_EQ(m_meter.GetValue(), 100);
    EXPECT_GE(m_meter.m_iPaints - iPaints, 50);
    // The same handle after all these paints shows that the dial was not rendered again.
    EXPECT_EQ(m_meter.GetDialBitmap(), hDial);

    // The same caption again repaints nothing; another one does.
    PumpUntilIdle();
    const int iBefore = m_meter.m_iPaints;
    m_meter.SetText("123 ms");
    PumpUntilIdle();
    EXPECT_EQ(m_meter.m_iPaints, iBefore);
    m_meter.SetText("124 ms");
    ASSERT_TRUE(PumpUntil([&] { return m_meter.m_iPaints > iBefore; }));

    // A new picture is rendered again at the next paint.
    m_meter.SetImage(kDial, "PNG");
    EXPECT_EQ(m_meter.GetDialBitmap(), nullptr);
}

} // namespace
} // namespace Zeq::Ng
