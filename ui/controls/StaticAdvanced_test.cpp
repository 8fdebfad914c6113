/*
 * Drives CStaticAdvanced through its setters and checks what it paints, which timers it obeys and
 * what it does with the mouse. Colours and coordinates are checked against a text log: Bind puts
 * the control on a static inside the pane, PaintLog paints it into a recording DC, and Lines picks
 * the entries of one kind. Behaviour that needs the real window is checked through its widget,
 * with grabbed pixels, Qt mouse events and the notifications the pane keeps. The log prints a
 * colour as its COLORREF in hex, blue first, so RGB(200, 0, 0) reads #0000C8.
 */
#include "ui/controls/StaticAdvanced.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "platform/TickSource.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/controls/StaticStyles.h"
#include "ui/controls/testing/PaneTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr UINT kLabelId = 7;
constexpr COLORREF kPaneColour = RGB(200, 40, 40);

// A dialog-like pane in one colour; keeps the WM_NOTIFY it hears.
class CPane : public CWnd
{
public:
    // A copy and not a pointer, since the sender's structure need not outlive the message.
    NMHDR m_lastNotify;
    WPARAM m_lastNotifyId = 0;
    // Lets a test see that a change in the label made the pane paint again.
    int m_iPaints = 0;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uiMsg == WM_NOTIFY) {
            m_lastNotify = *reinterpret_cast<const NMHDR*>(lParam);
            m_lastNotifyId = wParam;
            return 0;
        }
        if (uiMsg == WM_PAINT) {
            ++m_iPaints;
            // Constructing the paint DC also validates the update region; without it WM_PAINT
            // would keep coming.
            CPaintDC dc(this);
            RECT client;
            GetClientRect(&client);
            dc.FillSolidRect(client, kPaneColour);
            return 0;
        }
        // Messages other than the two above keep the normal window behaviour.
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

class StaticAdvancedTest : public Testing::CPaneTest<CPane>
{
protected:
    // A fatal failure in a helper only leaves the helper; the macro makes SetUp stop as well, so
    // that no test body runs without a pane.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(CreatePane(RECT {100, 100, 400, 300})); }
    // A static of the pane's template, bound to the control.
    void Bind(const std::string& sText, DWORD dwStyle, RECT place = {10, 10, 210, 50})
    {
        // The window exists as a plain static first and is taken over afterwards, the way a
        // dialog's template control is. The default place is 200 × 40 pixels, which the expected
        // text positions below are computed from.
        const HWND hStatic = CWindowRecord::Create(
            0, "Static", sText, WS_CHILD | WS_VISIBLE | dwStyle, place, m_pane.m_hWnd, kLabelId);
        ASSERT_TRUE(m_label.SubclassWindow(hStatic));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_pane)));
        // Lets the first paints finish, so that later counts and grabs start from a settled
        // window.
        PumpUntilIdle();
    }
    std::vector<std::string> PaintLog()
    {
        CFakeDc dc;
        // Paints directly, without invalidating the window. The DC is new on each call, so the log
        // holds this one paint alone.
        m_label.Paint(dc);
        return dc.Log();
    }
    static std::vector<std::string> Lines(const std::vector<std::string>& log, const std::string& sStart)
    {
        std::vector<std::string> lines;
        for (const std::string& sLine : log) {
            // rfind with position 0 can match only at the start of the line, which makes it a
            // prefix test.
            if (sLine.rfind(sStart, 0) == 0)
                lines.push_back(sLine);
        }
        return lines;
    }

    // Members are destroyed in reverse order: the label goes first, while the clock and the screen
    // it may use still exist. The clock must also stand before the scope object that refers to it.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CScopedFakeScreen m_screen;
    CStaticAdvanced m_label;
};

// The colour is kept in 1/256 steps and cut to whole numbers when drawn. Band 2 has 2 × 652 =
// 1304, and 1304 / 256 gives 5; band 99 has 64548, which gives 252 or FC, so the end colour 255 is
// not quite reached.
TEST(StaticAdvancedGradientTest, BandsInEightEightFixedPointUpToThreeHundred)
{
    {
        // Red 0 → 255 over 100 bands: a step of 255 × 256 / 100 = 652.
        CFakeDc dc;
        CStaticAdvanced::FillGradient(dc, {0, 0, 100, 20}, RGB(0, 0, 0), RGB(255, 0, 0), 300);
        const std::vector<std::string>& log = dc.Log();
        // The width is below the limit of 300, so there is one band per pixel. Each rectangle
        // reaches one pixel into the next band and one below the area.
        ASSERT_EQ(log.size(), 100U);
        EXPECT_EQ(log[0], "Rectangle 0,0,2,21 pen 5/1/#000000 brush #000000");
        EXPECT_EQ(log[1], "Rectangle 1,0,3,21 pen 5/1/#000000 brush #000002");
        EXPECT_EQ(log[2], "Rectangle 2,0,4,21 pen 5/1/#000000 brush #000005");
        EXPECT_EQ(log[99], "Rectangle 99,0,101,21 pen 5/1/#000000 brush #0000FC");
    }
    {
        // 400 pixels: 300 bands of one pixel, the last one to the edge; blue
        // 200 → 100 steps by -100 × 256 / 300 = -85.
        CFakeDc dc;
        CStaticAdvanced::FillGradient(dc, {0, 5, 400, 25}, RGB(0, 0, 200), RGB(0, 0, 100), 300);
        const std::vector<std::string>& log = dc.Log();
        ASSERT_EQ(log.size(), 300U);
        EXPECT_EQ(log[0], "Rectangle 0,5,2,26 pen 5/1/#000000 brush #C80000");
        // 200 × 256 - 85 = 51115, and 51115 / 256 gives 199 or C7.
        EXPECT_EQ(log[1], "Rectangle 1,5,3,26 pen 5/1/#000000 brush #C70000");
        // The last band starts at 299 like a normal one but is stretched to the right edge,
        // covering the 100 pixels left over. Its blue is (51200 - 299 × 85) / 256 = 100, or 64 in
        // hex.
        EXPECT_EQ(log[299], "Rectangle 299,5,401,26 pen 5/1/#000000 brush #640000");
    }
}

TEST_F(StaticAdvancedTest, CentreImageCentresOneLineBothWaysAndALineBreakOnlyAcross)
{
    // The static's font in the fake DC: 11 pixels high, 5 wide; the static
    // 200 × 40.
    Bind("Hi", SS_CENTERIMAGE);
    m_label.SetBkColor(RGB(1, 2, 3));
    // "Hi" is 10 pixels wide: (200 - 10) / 2 = 95 across and (40 - 11) / 2 = 14 down.
    EXPECT_EQ(Lines(PaintLog(), "Text"), std::vector<std::string> {"Text 95,14 #000000 Hi"});
    m_label.SetText("ab\r\ncd");
    // With a line break the lines start at the top, one font height of 11 apart, and each is still
    // centred across.
    EXPECT_EQ(Lines(PaintLog(), "Text"), (std::vector<std::string> {"Text 95,0 #000000 ab", "Text 95,11 #000000 cd"}));
}

TEST_F(StaticAdvancedTest, TheStylesTypeGivesTheAlignment)
{
    Bind("Hi", SS_RIGHT);
    // Right-aligned text starts at 200 - 10 = 190.
    EXPECT_EQ(Lines(PaintLog(), "Text"), std::vector<std::string> {"Text 190,0 #000000 Hi"});
    // The alignment is a value within the type bits, so the old one is removed in the same call
    // that adds the new one.
    m_label.ModifyStyle(SS_RIGHT, SS_CENTER);
    EXPECT_EQ(Lines(PaintLog(), "Text"), std::vector<std::string> {"Text 95,0 #000000 Hi"});
    // A border moves the text 4 pixels right.
    m_label.ModifyStyle(SS_CENTER, 0);
    m_label.SetBorder(true);
    EXPECT_EQ(Lines(PaintLog(), "Text"), std::vector<std::string> {"Text 4,0 #000000 Hi"});
}

TEST_F(StaticAdvancedTest, ThreeDCopyGoesUpLeftOrDownRight)
{
    Bind("Hi", 0);
    m_label.SetTextColor(RGB(0, 0, 128)).SetHighlightColor(RGB(255, 255, 0)).SetText3D(true, 0);
    // The plain text is drawn first and the highlight copy over it; direction 0 shifts the copy by
    // -1,-1 and direction 1 by +1,+1.
    EXPECT_EQ(Lines(PaintLog(), "Text"), (std::vector<std::string> {"Text 0,0 #800000 Hi", "Text -1,-1 #00FFFF Hi"}));
    m_label.SetText3D(true, 1);
    EXPECT_EQ(Lines(PaintLog(), "Text"), (std::vector<std::string> {"Text 0,0 #800000 Hi", "Text 1,1 #00FFFF Hi"}));
}

TEST_F(StaticAdvancedTest, RotatedTextStartsAtTheCentreOnItsBaseline)
{
    Bind("Rotated", 0, {10, 10, 70, 170});
    m_label.SetBkColor(RGB(255, 255, 255)).SetTextColor(RGB(0, 0, 0)).SetFontSize(12).SetRotationAngle(90, true);
    // lfEscapement counts tenths of a degree.
    EXPECT_EQ(m_label.GetLabelFont().lfEscapement, 900);
    const std::vector<std::string> log = PaintLog();
    // 16-pixel font in the fake DC: the baseline at the centre (30, 80) puts
    // the run's top 12 pixels above it (the ascent).
    EXPECT_EQ(Lines(log, "ViewportOrg"), (std::vector<std::string> {"ViewportOrg 30,80", "ViewportOrg 0,0"}));
    EXPECT_EQ(Lines(log, "Text"), std::vector<std::string> {"Text 30,68 #000000 Rotated"});
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_label)->grab().toImage(), "static-advanced-rotated", {8, 40}));
}

TEST_F(StaticAdvancedTest, FontSizeKeepsTheFaceAndBoldChains)
{
    Bind("Hi", 0);
    m_label.SetFontName("DejaVu Serif").SetFontSize(13).SetFontBold(true);
    const LOGFONT& font = m_label.GetLabelFont();
    // 13 points at 96 dots per inch are 13 × 96 / 72 = 17.3, cut to 17; the minus sign asks for
    // character height rather than cell height.
    EXPECT_EQ(font.lfHeight, -17);
    EXPECT_STREQ(font.lfFaceName, "DejaVu Serif");
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    EXPECT_EQ(font.lfCharSet, 1);
    m_label.SetFontName(std::string(40, 'x'));
    // The face name field has room for 32 characters including the terminator, so a longer name is
    // cut to 31.
    EXPECT_EQ(std::string(m_label.GetLabelFont().lfFaceName), std::string(31, 'x'));
}

TEST_F(StaticAdvancedTest, FlashingTextTakesTheBackgroundInTheOffPhase)
{
    Bind("Hi", 0);
    m_label.SetBkColor(RGB(10, 20, 30)).SetTextColor(RGB(200, 0, 0)).FlashText(true);
    // Flashing begins in the off phase: the text has the background's colour and cannot be seen.
    EXPECT_EQ(Lines(PaintLog(), "Text"), std::vector<std::string> {"Text 0,0 #1E140A Hi"});
    // The test clock moves by exactly one period, so the phase changes without real waiting.
    AdvanceAndPump(m_clock, CStaticAdvanced::kFlashPeriodMs);
    EXPECT_TRUE(m_label.IsFlashOn());
    EXPECT_EQ(Lines(PaintLog(), "Text"), std::vector<std::string> {"Text 0,0 #0000C8 Hi"});
    AdvanceAndPump(m_clock, CStaticAdvanced::kFlashPeriodMs);
    EXPECT_FALSE(m_label.IsFlashOn());
    m_label.FlashText(false);
    AdvanceAndPump(m_clock, CStaticAdvanced::kFlashPeriodMs);
    // After the stop a further period no longer flips the phase. The phase stays off, yet the text
    // is back in its own colour, because the phase counts only while something flashes.
    EXPECT_FALSE(m_label.IsFlashOn());
    EXPECT_EQ(Lines(PaintLog(), "Text"), std::vector<std::string> {"Text 0,0 #0000C8 Hi"});

    // The background flash swaps the two colours in the off phase.
    m_label.FlashBackground(true);
    std::vector<std::string> log = PaintLog();
    // Off phase again: the area is filled with the text colour and the text drawn in the
    // background colour.
    EXPECT_EQ(Lines(log, "FillRect").front(), "FillRect 0,0,200,40 #0000C8");
    EXPECT_EQ(Lines(log, "Text"), std::vector<std::string> {"Text 0,0 #1E140A Hi"});
    AdvanceAndPump(m_clock, CStaticAdvanced::kFlashPeriodMs);
    log = PaintLog();
    EXPECT_EQ(Lines(log, "FillRect").front(), "FillRect 0,0,200,40 #1E140A");
    EXPECT_EQ(Lines(log, "Text"), std::vector<std::string> {"Text 0,0 #0000C8 Hi"});
    m_label.FlashBackground(false);
}

TEST_F(StaticAdvancedTest, ClicksNotifyTheParentOrOpenTheLink)
{
    Bind("x@example.org", 0);
    QWidget* pWidget = WidgetOf(m_label);

    m_label.SetLink(true, true);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    // With notification asked for, the click goes to the pane as WM_NOTIFY and no link is opened.
    EXPECT_EQ(m_pane.m_lastNotify.code, CStaticAdvanced::kClickNotification);
    EXPECT_EQ(m_pane.m_lastNotify.idFrom, kLabelId);
    EXPECT_EQ(m_pane.m_lastNotify.hwndFrom, m_label.m_hWnd);
    EXPECT_EQ(m_pane.m_lastNotifyId, kLabelId);
    EXPECT_TRUE(m_opened.empty());

    m_label.SetMailLink(true, false);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_opened, std::vector<std::string> {"mailto:x@example.org"});
    // Chat-like text is no address: nothing opens.
    m_label.SetText("x@example.org -cc=y@example.org");
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    // Still the one entry from the click before.
    EXPECT_EQ(m_opened.size(), 1U);

    m_label.SetLink(true, false).SetLinkUrl("https://example.org/help");
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    // A link URL that has been set wins over the label's text.
    EXPECT_EQ(m_opened.back(), "https://example.org/help");
    m_label.SetLinkUrl("").SetText("http://example.org/");
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_opened.back(), "http://example.org/");
    // A static without SS_NOTIFY lets clicks through to its parent, so the style has to come and
    // go with the link.
    EXPECT_EQ(m_label.GetStyle() & SS_NOTIFY, SS_NOTIFY);
    m_label.SetLink(false, false);
    EXPECT_EQ(m_label.GetStyle() & SS_NOTIFY, 0U);
}

TEST_F(StaticAdvancedTest, ANotifyingLabelWithoutALinkShowsTheHandAndOpensNothing)
{
    Bind("http://example.org/", SS_NOTIFY);
    QWidget* pWidget = WidgetOf(m_label);
    POINT screen {5, 5};
    m_label.ClientToScreen(&screen);
    // The fake screen's cursor is put on the same point the mouse events report, in screen
    // coordinates.
    m_screen.m_cursor = screen;
    // Two different positions, so that the second call is a real move.
    QTest::mouseMove(pWidget, QPoint(5, 6));
    QTest::mouseMove(pWidget, QPoint(5, 5));
    EXPECT_EQ(pWidget->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(StaticAdvancedTest, ATransparentLabelShowsAndRepaintsTheParentsBackground)
{
    Bind("", 0);
    m_label.SetBkColor(RGB(0, 0, 255));
    EXPECT_EQ(WidgetOf(m_label)->grab().toImage().pixelColor(100, 20), QColor(0, 0, 255));
    const int iPaints = m_pane.m_iPaints;
    m_label.SetTransparent(true);
    EXPECT_GT(m_pane.m_iPaints, iPaints);
    // The label sits at 10,10 in the pane, so this is the pixel checked above as 100,20, now in
    // the pane's colour.
    EXPECT_EQ(WidgetOf(m_pane)->grab().toImage().pixelColor(110, 30), QColor(200, 40, 40));
    // A transparent label must not fill its area, or it would cover what the pane painted there.
    EXPECT_TRUE(Lines(PaintLog(), "FillRect").empty());
}

} // namespace
} // namespace Zeq::Ng
