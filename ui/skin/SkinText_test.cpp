/*
 * Runs a real text window inside a parent pane and checks its look through the getters and through
 * pixels of the grabbed widget. The fixture loads a small layout and a two-coloured picture, and
 * then creates the pane and the text as its child. Tests change the skin element or the text and
 * call Shown, which repaints before grabbing; the text extent is current only after such a
 * repaint.
 */
#include "ui/skin/SkinText.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/skin/SkinFixtureTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr COLORREF kSkinTextBlue = RGB(0, 0, 200);
constexpr COLORREF kSkinTextWhite = RGB(255, 255, 255);

// GDI colours and Qt colours order their bytes differently, so the components are passed one by
// one.
QColor SkinTextToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The credit texts of a main view: one with everything, one with a text
// colour only.
const char* const kSkinTextLayout = R"(<skin version="1"><view id="MainView">
  <text id="credits" bkcolor="#102030" textcolor="#FFFF00" bkimage="band.bmp"/>
  <text id="freedays" textcolor="#00FF00"/>
</view></skin>)";

// Members are destroyed in reverse order: the text first, then its parent pane, and the skin
// fixture last.
class SkinTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 4 x 2: blue on the left half, white on the right.
        m_skin.AddPicture("band.bmp", MakeBmp(4, 2, [](int x, int) { return x < 2 ? kSkinTextBlue : kSkinTextWhite; }));
        // The skin is in place before the windows exist, so tests can call LoadFromSkin straight
        // away.
        ASSERT_TRUE(m_skin.Load(kSkinTextLayout));
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {40, 40, 240, 100}, nullptr, 0));
        // The rectangle from (10,10) to (130,40) gives the 120 x 30 client area on which the pixel
        // positions below rely.
        ASSERT_TRUE(m_text.Create("", WS_CHILD | WS_VISIBLE, RECT {10, 10, 130, 40}, &m_pane, 1));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_pane)));
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        // Lets events still queued by the destruction run before the next test starts.
        PumpUntilIdle();
    }
    QImage Shown()
    {
        // Setting text or skin values need not request a repaint, so one is forced and pumped
        // through before the grab.
        m_text.Invalidate();
        PumpUntilIdle();
        return WidgetOf(m_text)->grab().toImage();
    }

    CSkinFixture m_skin;
    CStripedWindow m_pane;
    CSkinText m_text;
};

TEST_F(SkinTextTest, SkinValuesReplaceTheDefaultsOnlyWhereGiven)
{
    // Before any LoadFromSkin the window shows the system colours set during creation.
    EXPECT_EQ(m_text.GetBkColor(), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(m_text.GetTextColor(), GetSysColor(COLOR_WINDOWTEXT));

    m_text.LoadFromSkin("skin/view/text", "credits");
    EXPECT_EQ(m_text.GetBkColor(), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(m_text.GetTextColor(), RGB(0xFF, 0xFF, 0x00));
    EXPECT_EQ(m_text.GetBkImage(), "band.bmp");

    // A second element starts from the defaults again.
    m_text.LoadFromSkin("skin/view/text", "freedays");
    EXPECT_EQ(m_text.GetBkColor(), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(m_text.GetTextColor(), RGB(0x00, 0xFF, 0x00));
    EXPECT_EQ(m_text.GetBkImage(), "");

    // An id the layout does not contain also resets the window: the green of the previous element
    // must be gone.
    m_text.LoadFromSkin("skin/view/text", "nosuchtext");
    EXPECT_EQ(m_text.GetTextColor(), GetSysColor(COLOR_WINDOWTEXT));
}

TEST_F(SkinTextTest, ASmallPictureIsStretchedOverTheWholeClientArea)
{
    m_text.LoadFromSkin("skin/view/text", "credits");
    const QImage shown = Shown();
    ASSERT_EQ(shown.size(), QSize(120, 30));
    // The picture's halves cover the window's halves, corner to corner.
    EXPECT_EQ(shown.pixelColor(0, 0), SkinTextToQColor(kSkinTextBlue));
    // The picture is 4 pixels wide, so each stretches to 30 and the colours meet at x = 60.
    // Sampling at 55 and 65 stays clear of the seam, where scaling may blend them.
    EXPECT_EQ(shown.pixelColor(55, 29), SkinTextToQColor(kSkinTextBlue));
    EXPECT_EQ(shown.pixelColor(65, 0), SkinTextToQColor(kSkinTextWhite));
    EXPECT_EQ(shown.pixelColor(119, 29), SkinTextToQColor(kSkinTextWhite));
    EXPECT_TRUE(MatchesGolden(shown, "skin_text_stretched"));

    // Without a picture, the skin's colour.
    m_text.LoadFromSkin("skin/view/text", "freedays");
    // This element names no picture and no background colour, so the default face colour must show
    // where white was before.
    EXPECT_EQ(Shown().pixelColor(119, 29), SkinTextToQColor(GetSysColor(COLOR_BTNFACE)));
}

TEST_F(SkinTextTest, TheTextIsDrawnAtTheTopLeftAndMeasured)
{
    m_text.LoadFromSkin("skin/view/text", "freedays");
    m_text.SetWindowText("5 days");
    // The repaint must come before GetTextExtent, since painting is what measures the text.
    QImage shown = Shown();
    // Copied, because the getter returns a reference to the member that the second repaint below
    // overwrites.
    const RECT shortText = m_text.GetTextExtent();
    EXPECT_EQ(shortText.left, 0);
    EXPECT_EQ(shortText.top, 0);
    EXPECT_GT(shortText.right, 10);
    EXPECT_GT(shortText.bottom, 5);
    EXPECT_LT(shortText.bottom, 30);
    // Green text inside the extent, none beyond it.
    bool bInside = false;
    bool bBeyond = false;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // Only pure green counts as text; pixels blended at the glyph edges are skipped.
            if (shown.pixelColor(x, y) != QColor(0, 255, 0))
                continue;
            (x < shortText.right && y < shortText.bottom ? bInside : bBeyond) = true;
        }
    }
    EXPECT_TRUE(bInside);
    EXPECT_FALSE(bBeyond);

    m_text.SetWindowText("15 days left");
    Shown();
    EXPECT_GT(m_text.GetTextExtent().right, shortText.right);
    // The longer text still fits on one line, so only the width grows.
    EXPECT_EQ(m_text.GetTextExtent().bottom, shortText.bottom);
}

TEST_F(SkinTextTest, APressHoldsTheMouseUntilTheRelease)
{
    QWidget* pWidget = WidgetOf(m_text);
    QTest::mousePress(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    // Checked between press and release, since the capture exists only while the button is down.
    EXPECT_EQ(CWnd::GetCapture(), &m_text);
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

} // namespace
} // namespace Zeq::Ng
