/*
 * Checks both static texts on a striped pane, where a missing or stale background shows at once.
 * CStaticPane builds the pane with two statics, one 25 pixels below the other, and the tests
 * compare screen images of the two or count paints.
 */
#include "ui/skin/SkinStatic.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// A striped pane with two statics, bound as a dialog binds its template's.
template<class TStatic> class CStaticPane
{
public:
    CStaticPane()
    {
        EXPECT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {50, 50, 250, 110}, nullptr, 0));
        for (int i = 0; i < 2; ++i) {
            const HWND hStatic = CWindowRecord::Create(0, "Static", "", WS_CHILD | WS_VISIBLE,
                {10, 10 + 25 * i, 190, 30 + 25 * i}, m_pane.m_hWnd, 100 + i);
            // Attaching to an existing window runs PreSubclassWindow, which is where CSkinStatic
            // makes its font.
            EXPECT_TRUE(m_statics[i].SubclassWindow(hStatic));
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_pane)));
        PumpUntilIdle();
    }
    ~CStaticPane()
    {
        m_pane.DestroyWindow();
        PumpUntilIdle();
    }
    QImage Shown()
    {
        // Pending paints are worked off first, so the image shows the final state.
        PumpUntilIdle();
        return WidgetOf(m_pane)->grab().toImage();
    }

    CPaintCounted<CStripedWindow> m_pane;
    CPaintCounted<TStatic> m_statics[2];
};

TEST(SkinStaticV2Test, AShorterTextLeavesNothingOfTheLongerOne)
{
    CStaticPane<CSkinStaticV2> pane;
    pane.m_statics[0].SetWindowText("A much longer text here");
    pane.m_statics[1].SetWindowText("Short");
    // The long text has to be really painted once. Otherwise there would be nothing that could be
    // left over.
    pane.Shown();
    pane.m_statics[0].SetWindowText("Short");
    const QImage shown = pane.Shown();

    // The first static now shows exactly what the second, never longer, shows.
    EXPECT_EQ(shown.copy(10, 10, 180, 20), shown.copy(10, 35, 180, 20));
    EXPECT_TRUE(MatchesGolden(shown, "skin_static_v2_shorter", {8, 20}));
}

TEST(SkinStaticV2Test, OnlyAChangedTextRepaintsThePaneBeneath)
{
    CStaticPane<CSkinStaticV2> pane;
    pane.m_statics[0].SetWindowText("Twelve left");
    PumpUntilIdle();
    // The counts are taken after pumping, so paints of the first text are not charged to the
    // second call.
    const int iPanePaints = pane.m_pane.m_iPaints;
    const int iStaticPaints = pane.m_statics[0].m_iPaints;

    pane.m_statics[0].SetWindowText("Twelve left");
    PumpUntilIdle();
    EXPECT_EQ(pane.m_pane.m_iPaints, iPanePaints);
    EXPECT_EQ(pane.m_statics[0].m_iPaints, iStaticPaints);
    EXPECT_EQ(pane.m_statics[0].GetWindowText(), "Twelve left");

    pane.m_statics[0].SetWindowText("Eleven left");
    PumpUntilIdle();
    // Only an increase is required, as the number of paints for one change is not fixed here.
    EXPECT_GT(pane.m_pane.m_iPaints, iPanePaints);
    EXPECT_EQ(pane.m_statics[0].GetWindowText(), "Eleven left");
}

TEST(SkinStaticTest, TheTextLiesOverThePaneInItsOwnOrTheSkinsFont)
{
    CStaticPane<CSkinStatic> pane;
    CSkinStatic& label = pane.m_statics[0];
    pane.m_statics[1].SetWindowText("Ab");
    label.SetWindowText("Ab");

    // Its own copy of the window's font, in the default character set.
    LOGFONT logFont {};
    ASSERT_NE(label.GetFont(), nullptr);
    label.GetFont()->GetLogFont(&logFont);
    EXPECT_EQ(logFont.lfCharSet, 1);

    // Transparent: the pane's stripes beside the text.
    QImage shown = pane.Shown();
    // Both points lie inside the static, which reaches from x 10 to 190, but right of its two
    // letters. Two different stripe colours prove that no single background colour was filled in.
    EXPECT_EQ(shown.pixelColor(180, 12), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(175, 12), QColor(0, 255, 0));

    ASSERT_TRUE(label.SetSkinFont(30, "Courier New"));
    label.GetFont()->GetLogFont(&logFont);
    EXPECT_EQ(logFont.lfHeight, 30);
    EXPECT_STREQ(logFont.lfFaceName, "Courier New");
    shown = pane.Shown();
    // Both statics hold the same text, and only the first got the new font, so their images must
    // now differ.
    EXPECT_NE(shown.copy(10, 10, 180, 20), shown.copy(10, 35, 180, 20));

    // Kept for the owner only.
    label.SetTextColor(RGB(1, 2, 3));
    label.SetBkColor(RGB(4, 5, 6));
    EXPECT_EQ(label.GetTextColor(), RGB(1, 2, 3));
    EXPECT_EQ(label.GetBkColor(), RGB(4, 5, 6));
}

} // namespace
} // namespace Zeq::Ng
