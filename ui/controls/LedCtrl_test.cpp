/*
 * Checks the lamp's colour arithmetic, flash timing, requests from another thread and drawn
 * figures. The fixture installs a tick source of its own, so a test moves time by hand and pumps
 * messages to let timers fire. Figures are checked by passing Draw a recording DC and comparing
 * its log as text, and one test compares real windows with a stored picture. The fixture's lamp
 * notes each WM_APP it receives, which tells a flash that came as a message from one applied by a
 * direct call.
 */
#include "ui/controls/LedCtrl.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "platform/TickSource.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "platform/winmsg/MessageQueue.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr COLORREF kLedCtrlRed = RGB(220, 0, 0);
constexpr COLORREF kGreen = RGB(0, 200, 0);
constexpr COLORREF kLedCtrlBlue = RGB(0, 0, 210);

bool LedCtrlTimerPending()
{
    // The queue reports an infinite wait when no timer is set. This covers every timer of the
    // thread, not just the lamp's.
    return CMessageQueue::ForCurrentThread().GetTimerWaitMs() != kInfinite;
}

TEST(LedColourTest, AdjustColorRaisesByBrightnessScalesByContrastAndClamps)
{
    struct TCase
    {
        COLORREF colour;
        int iBrightness;
        int iContrast;
        COLORREF expected;
    };
    // Worked through: brightness 60 shifts by floor(76.2) = 76, so 10, 100, 200 become 86, 176 and
    // 276, which stops at 255. Brightness -100 shifts by -127, so 40 stops at 0 and 255 becomes
    // 128.
    const TCase cases[] = {
        {RGB(200, 100, 0), 65, 100, RGB(255, 182, 82)},
        {RGB(10, 100, 200), 60, 100, RGB(86, 176, 255)},
        // Contrast 50 halves the distance from 127: (ch - 127) / 2, floored.
        {RGB(255, 0, 128), 0, 50, RGB(191, 63, 127)},
        {RGB(0, 0, 0), 0, 100, RGB(0, 0, 0)},
        {RGB(255, 255, 255), 100, 100, RGB(255, 255, 255)},
        {RGB(40, 0, 255), -100, 100, RGB(0, 0, 128)},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(CLedCtrl::AdjustColor(test.colour, test.iBrightness, test.iContrast), test.expected)
            << test.iBrightness << " " << test.iContrast;
}

// Records the flash requests that arrive as messages, with the thread that
// served them.
class CWatchedLed : public CLedCtrl
{
public:
    std::vector<std::pair<WPARAM, LPARAM>> m_requests;
    std::thread::id m_servedOn;

protected:
    // The derived class's message map is searched before the base's, so this handler gets WM_APP
    // in place of OnFlashRequest and must call it itself, or no flash would follow.
    LRESULT OnRequest(WPARAM wParam, LPARAM lParam)
    {
        m_requests.emplace_back(wParam, lParam);
        m_servedOn = std::this_thread::get_id();
        return OnFlashRequest(wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CWatchedLed, CLedCtrl)
ON_MESSAGE(WM_APP, OnRequest)
END_MESSAGE_MAP()

class LedCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 260, 120}, nullptr, 0));
        ASSERT_TRUE(m_placeholder.Create("Static", "", WS_CHILD | WS_VISIBLE, RECT {10, 10, 50, 50}, &m_parent, 7));
        ASSERT_TRUE(m_led.CreateFromItem(WS_CHILD | WS_VISIBLE, &m_parent, 7));
        // The lamp has copied the rectangle by now, and from here on it alone holds id 7.
        m_placeholder.DestroyWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_parent)));
        // Lets the first paint run: Draw sets the lamp rectangle, which the first test reads
        // without drawing anything itself.
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    // Declared before the windows and so destroyed after them: their timers run on this clock.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CWnd m_parent;
    CStatic m_placeholder;
    CWatchedLed m_led;
};

TEST_F(LedCtrlTest, TakesThePlaceOfTheItemAndFlashesBackToTheBaseColour)
{
    RECT rect;
    m_led.GetWindowRect(&rect);
    m_parent.ScreenToClient(&rect);
    EXPECT_EQ(rect, (RECT {10, 10, 50, 50}));
    EXPECT_EQ(m_led.GetLampRect(), (RECT {0, 0, 40, 40}));
    EXPECT_FALSE(m_led.CreateFromItem(WS_CHILD, &m_parent, 99));

    m_led.SetColor(kLedCtrlRed);
    // The colour shown already: nothing changes, no timer starts.
    m_led.Flash(kLedCtrlRed, 500);
    EXPECT_FALSE(LedCtrlTimerPending());

    m_led.Flash(kGreen, 500);
    EXPECT_EQ(m_led.GetColor(), kGreen);
    AdvanceAndPump(m_clock, 300);
    // The same colour again does not restart the timer.
    m_led.Flash(kGreen, 500);
    // 300 + 199 is one millisecond short of the first request's 500. Had the second request
    // restarted the timer, the flash would last until 800 and the check after the next step would
    // fail.
    AdvanceAndPump(m_clock, 199);
    EXPECT_EQ(m_led.GetColor(), kGreen);
    AdvanceAndPump(m_clock, 1);
    EXPECT_EQ(m_led.GetColor(), kLedCtrlRed);
    EXPECT_FALSE(LedCtrlTimerPending());

    // Another colour while flashing replaces it and restarts the timer.
    m_led.Flash(kGreen, 500);
    AdvanceAndPump(m_clock, 400);
    m_led.Flash(kLedCtrlBlue, 500);
    // Counted from the start of the green flash this is 899, well past its own end at 500, so blue
    // shows that the old timer is gone.
    AdvanceAndPump(m_clock, 499);
    EXPECT_EQ(m_led.GetColor(), kLedCtrlBlue);
    AdvanceAndPump(m_clock, 1);
    EXPECT_EQ(m_led.GetColor(), kLedCtrlRed);

    // SetColor ends a flash at once.
    m_led.Flash(kGreen, 500);
    m_led.SetColor(kLedCtrlBlue);
    EXPECT_EQ(m_led.GetColor(), kLedCtrlBlue);
    EXPECT_FALSE(LedCtrlTimerPending());

    m_led.FlashBright(500);
    EXPECT_EQ(m_led.GetColor(), CLedCtrl::AdjustColor(kLedCtrlBlue, 60, 100));
    AdvanceAndPump(m_clock, 500);
    EXPECT_EQ(m_led.GetColor(), kLedCtrlBlue);
    // Flashes asked for on the owner thread are applied directly and send no message.
    EXPECT_TRUE(m_led.m_requests.empty());
}

TEST_F(LedCtrlTest, AFlashFromAWorkerArrivesAsAMessageServedOnTheOwnerThread)
{
    m_led.SetColor(kLedCtrlRed);
    std::thread worker([&] {
        m_led.Flash(kGreen, 700);
        m_led.FlashBright(900);
    });
    // Joining before any message is pumped works only because Flash does not wait for the owner; a
    // blocking send would deadlock here.
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return m_led.m_requests.size() == 2; }));
    EXPECT_EQ(m_led.m_requests[0], (std::pair<WPARAM, LPARAM> {kGreen, 700}));
    EXPECT_EQ(m_led.m_requests[1], (std::pair<WPARAM, LPARAM> {CLedCtrl::AdjustColor(kLedCtrlRed, 60, 100), 900}));
    EXPECT_EQ(m_led.m_servedOn, std::this_thread::get_id());
    // The second request replaced green and restarted the timer with 900, so the 700 of the first
    // no longer counts.
    EXPECT_EQ(m_led.GetColor(), CLedCtrl::AdjustColor(kLedCtrlRed, 60, 100));
    AdvanceAndPump(m_clock, 900);
    EXPECT_EQ(m_led.GetColor(), kLedCtrlRed);
}

std::vector<std::string> Shapes(const CFakeDc& dc)
{
    std::vector<std::string> shapes;
    for (const std::string& sLine : dc.Log()) {
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (sLine.rfind("Ellipse", 0) == 0 || sLine.rfind("Chord", 0) == 0 || sLine.rfind("Arc", 0) == 0)
            shapes.push_back(sLine);
    }
    return shapes;
}

TEST_F(LedCtrlTest, ACaptionSitsCentredAtTheBottomAndInsetsTheLamp)
{
    m_led.SetShadow(false);
    m_led.SetStyle(LED_STYLE_FLAT);
    m_led.SetColor(kGreen);
    CFakeDc empty;
    m_led.Draw(empty);
    EXPECT_EQ(m_led.GetLampRect(), (RECT {0, 0, 40, 40}));

    // The fake font's cell is 10 high and "On" 10 wide.
    m_led.SetText("On");
    CFakeDc captioned;
    m_led.Draw(captioned);
    EXPECT_EQ(m_led.GetLampRect(), (RECT {5, 0, 35, 30}));
    ASSERT_GE(captioned.Log().size(), 2u);
    EXPECT_EQ(captioned.Log()[0], "Font Arial 10");
    // The text is centred at (40 - 10) / 2 = 15 and starts at 40 - 10 = 30, right below the lamp.
    EXPECT_EQ(captioned.Log()[1], "Text 15,30 #000000 On");
    const std::vector<std::string> shapes = Shapes(captioned);
    ASSERT_FALSE(shapes.empty());
    EXPECT_EQ(shapes[0], "Ellipse 5,0,35,30 pen 0/1/#00C800 brush #00C800");
}

// The first figures of each style on a 40-pixel lamp, worked out by hand.
TEST_F(LedCtrlTest, EachStyleDrawsItsShadowRingDiscAndHighlight)
{
    struct TCase
    {
        int iStyle;
        bool bShadow;
        std::vector<std::string> first;
    };
    // The flat highlight comes from u = 40 / 3 = 13: 13 to 27, moved by -6, gives 7 to 21. Its
    // colour is green raised by 82, with 282 stopped at 255. The ring is 40 / 8 = 5 wide; the
    // plain ring's disc keeps that wide face pen, while the gradient disc selects its own pen of
    // width 1.
    const TCase cases[] = {
        {LED_STYLE_GRADIENT, true,
            {"Ellipse 10,10,40,40 pen 0/1/#868686 brush #868686", "Ellipse 0,0,36,36 pen 0/1/#00C800 brush #00C800"}},
        {LED_STYLE_GRADIENT, false, {"Ellipse 0,0,40,40 pen 0/1/#00C800 brush #00C800"}},
        {LED_STYLE_FLAT, true,
            {"Ellipse 10,10,40,40 pen 0/1/#868686 brush #868686", "Ellipse 0,0,36,36 pen 0/1/#00C800 brush #00C800",
                "Chord 7,7,21,21 from 21,7 to 7,21 pen 0/1/#52FF52 brush #52FF52"}},
        {LED_STYLE_FLAT, false,
            {"Ellipse 0,0,40,40 pen 0/1/#00C800 brush #00C800",
                "Chord 7,7,21,21 from 21,7 to 7,21 pen 0/1/#52FF52 brush #52FF52"}},
        {LED_STYLE_RING, true,
            {"Ellipse 0,0,40,40 pen 0/5/#C6C3C6 brush #C6C3C6", "Arc 0,0,40,40 from 0,40 to 40,0 pen 0/5/#B4B4B4",
                "Arc 0,0,40,40 from 40,0 to 0,40 pen 0/5/#848284", "Ellipse 5,5,35,35 pen 0/5/#C6C3C6 brush #00C800"}},
        {LED_STYLE_RING_GRADIENT, false,
            {"Ellipse 0,0,40,40 pen 0/5/#C6C3C6 brush #C6C3C6", "Arc 0,0,40,40 from 0,40 to 40,0 pen 0/5/#B4B4B4",
                "Arc 0,0,40,40 from 40,0 to 0,40 pen 0/5/#848284", "Ellipse 5,5,35,35 pen 0/1/#00C800 brush #00C800"}},
    };
    m_led.SetColor(kGreen);
    for (const TCase& test : cases) {
        m_led.SetStyle(test.iStyle);
        m_led.SetShadow(test.bShadow);
        CFakeDc dc;
        m_led.Draw(dc);
        std::vector<std::string> shapes = Shapes(dc);
        ASSERT_GE(shapes.size(), test.first.size());
        // Only the leading figures are compared, as the gradient styles draw many more. The size
        // check above matters because resize would pad a shorter list with empty strings.
        shapes.resize(test.first.size());
        EXPECT_EQ(shapes, test.first) << test.iStyle << " " << test.bShadow;
    }
}

TEST_F(LedCtrlTest, TheGradientDiscDrawsOneEllipsePerInsetTowardTheUpperLeft)
{
    m_led.SetShadow(false);
    m_led.SetColor(kLedCtrlBlue);
    // 40 pixels: a step of a quarter pixel gives 20 different insets.
    CFakeDc small;
    m_led.Draw(small);
    // The last step, i = 79, gives 19.75, cut to 19, so the insets run from 0 to 19.
    EXPECT_EQ(Shapes(small).size(), 20u);

    // 400 pixels: 80 insets of i x 2.5, moved by a third of the inset.
    m_led.MoveWindow(RECT {0, 0, 400, 400});
    CFakeDc large;
    m_led.Draw(large);
    const std::vector<std::string> shapes = Shapes(large);
    ASSERT_EQ(shapes.size(), 80u);
    // The log prints the COLORREF value, which has blue in its high byte, so D20000 is the blue of
    // 210.
    EXPECT_EQ(shapes[0], "Ellipse 0,0,400,400 pen 0/1/#D20000 brush #D20000");
    // i = 2 gives inset 5, moved by -5 / 3 = -1, and brightness 2 raises each channel by
    // floor(2.54) = 2.
    EXPECT_EQ(shapes[2], "Ellipse 4,4,394,394 pen 0/1/#D40202 brush #D40202");
    // i = 79: inset 197, moved by -65; brightness 79 raises by 100.
    EXPECT_EQ(shapes[79], "Ellipse 132,132,138,138 pen 0/1/#FF6464 brush #FF6464");
}

TEST_F(LedCtrlTest, TheFourStylesMatchTheirPicture)
{
    // Held by pointer so that each control keeps its address while the vector grows.
    std::vector<std::unique_ptr<CLedCtrl>> leds;
    CWnd board;
    ASSERT_TRUE(board.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {40, 40, 240, 100}, nullptr, 0));
    for (int iStyle = 0; iStyle < 4; ++iStyle) {
        leds.push_back(std::make_unique<CLedCtrl>());
        CLedCtrl& led = *leds.back();
        const int x = iStyle * 50;
        ASSERT_TRUE(led.Create("Static", "", WS_CHILD | WS_VISIBLE, RECT {x + 5, 5, x + 45, 45}, &board, 10 + iStyle));
        led.SetStyle(iStyle);
        led.SetColor(iStyle % 2 == 0 ? kGreen : kLedCtrlRed);
        if (iStyle == 3)
            led.SetText("Link");
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(board)));
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(WidgetOf(board)->grab().toImage(), "led-styles", {16, 40}));
    board.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Ng
