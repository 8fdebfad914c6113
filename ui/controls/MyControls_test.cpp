/*
 * Tests the wizard page controls (buttons, slider, edit display, progress bar and static text) by
 * sending mouse events and reading back pixels. The fixture builds a dialog that acts as tab host,
 * with a striped tab control and a page as its children. The controls report to that dialog, which
 * records every command and scroll message for the tests to compare. The stripes show whether, and
 * at which offset, the tab control was printed behind a button.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GdiData.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/controls/MyButton.h"
#include "ui/controls/MyEditCtrl.h"
#include "ui/controls/MyProgressCtrl.h"
#include "ui/controls/MyStatic.h"
#include "ui/controls/MySliderCtrl.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

QImage Pixels(const CWnd& wnd)
{
    // A grab makes the widget paint itself anew, so a test that has just changed a control needs
    // no pump before reading its pixels.
    return WidgetOf(wnd)->grab().toImage();
}

// A wizard page's dialog: the tab host, and the notes of its controls.
class CWizardDialog : public CWnd, public ITabHost
{
public:
    CStripedWindow m_tabs;
    std::vector<std::pair<WPARAM, LPARAM>> m_commands;
    std::vector<std::pair<UINT, int>> m_scrolls;
    // Null until the fixture has created the tab control.
    CWnd* GetTabControl() override { return m_tabs.GetSafeHwnd() != kNoWindow ? &m_tabs : nullptr; }

protected:
    bool OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // The control id is in the low word of wParam and the notification in the high word;
        // lParam carries the handle of the sender.
        m_commands.emplace_back(wParam, lParam);
        return true;
    }
    LRESULT OnHScroll(WPARAM wParam, LPARAM)
    {
        // The low word is the kind of scroll, the high word the position.
        m_scrolls.emplace_back(LOWORD(wParam), static_cast<int>(HIWORD(wParam)));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CWizardDialog, CWnd)
ON_MESSAGE(WM_HSCROLL, OnHScroll)
END_MESSAGE_MAP()

class MyControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dialog.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 420, 220}, nullptr, 0));
        ASSERT_TRUE(m_dialog.m_tabs.Create("ZdTestTabs", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 400, 200}, &m_dialog, 1));
        // The page lies over the tab control at the same place and size, so a point has the same
        // coordinates in both. Its parent is the dialog, which makes the dialog the grandparent of
        // a control on the page.
        ASSERT_TRUE(m_page.Create("ZdTestPage", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 400, 200}, &m_dialog, 2));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_dialog)));
    }
    void TearDown() override
    {
        // A test's own controls are locals and have been destroyed before this runs.
        m_dialog.DestroyWindow();
        PumpUntilIdle();
    }
    CWizardDialog m_dialog;
    CWnd m_page;
};

TEST(MyButtonTest, TheGlyphsThemeStateFollowsCheckPressAndHover)
{
    struct TRow
    {
        bool bChecked, bPressed, bHot;
        int iState;
    };
    // All eight combinations of the three flags. The checked half repeats the unchecked states
    // with 4 added: 2, 3, 2, 1 become 6, 7, 6, 5.
    const TRow rows[] = {{false, true, false, 2}, {false, true, true, 3}, {false, false, true, 2},
        {false, false, false, 1}, {true, true, false, 6}, {true, true, true, 7}, {true, false, true, 6},
        {true, false, false, 5}};
    for (const TRow& row : rows)
        EXPECT_EQ(CMyButtonBase::ThemeState(row.bChecked, row.bPressed, row.bHot), row.iState)
            << row.bChecked << row.bPressed << row.bHot;
}

TEST_F(MyControlsTest, ACheckBoxTogglesOnlyOnAReleaseOverIt)
{
    CMyCheckBox check;
    ASSERT_TRUE(check.Create(RECT {20, 20, 220, 40}, &m_dialog, 1048, WS_CHILD | WS_VISIBLE));
    QWidget* pWidget = WidgetOf(check);
    // Pressed, dragged off and released outside: nothing.
    QTest::mousePress(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    // The control is 200 pixels wide, so x 250 lies outside it.
    QTest::mouseMove(pWidget, QPoint(250, 5));
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, QPoint(250, 5));
    EXPECT_FALSE(check.GetCheck());
    EXPECT_TRUE(m_dialog.m_commands.empty());

    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(check.GetCheck());
    ASSERT_EQ(m_dialog.m_commands.size(), 1U);
    // The command names the control twice, by its id in wParam and by its window handle in lParam.
    EXPECT_EQ(m_dialog.m_commands[0],
        (std::pair<WPARAM, LPARAM> {MAKEWPARAM(1048, BN_CLICKED), static_cast<LPARAM>(check.m_hWnd)}));
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(check.GetCheck());
    // Unchecking is reported as well, so the count goes up although the box is clear again.
    EXPECT_EQ(m_dialog.m_commands.size(), 2U);
}

TEST_F(MyControlsTest, ACheckedRadioButtonClickedAgainSendsNothing)
{
    CMyRadioButton radio;
    ASSERT_TRUE(radio.Create(RECT {20, 50, 220, 70}, &m_dialog, 1097, WS_CHILD | WS_VISIBLE));
    QTest::mouseClick(WidgetOf(radio), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(radio.GetCheck());
    EXPECT_EQ(m_dialog.m_commands.size(), 1U);
    // The button stays checked and the count stays at 1, because Toggle refuses the second click.
    QTest::mouseClick(WidgetOf(radio), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(radio.GetCheck());
    EXPECT_EQ(m_dialog.m_commands.size(), 1U);
    // This is how a dialog clears the other buttons of a group; a click cannot do it.
    radio.SetCheck(false);
    EXPECT_FALSE(radio.GetCheck());
}

TEST_F(MyControlsTest, TheTabPageIsPrintedBehindTheControls)
{
    // On a page of the dialog: the grandparent is the tab host.
    CMyCheckBox check;
    ASSERT_TRUE(check.Create(RECT {25, 20, 225, 40}, &m_page, 1048, WS_CHILD | WS_VISIBLE));
    const QImage pixels = Pixels(check);
    // The control's x 199 is the tab control's x 224: a red stripe; x 189
    // lies on a green one.
    EXPECT_EQ(pixels.pixelColor(199, 2), QColor(255, 0, 0));
    EXPECT_EQ(pixels.pixelColor(189, 2), QColor(0, 255, 0));

    // Named explicitly, also from a control on the dialog itself.
    CMyCheckBox direct;
    ASSERT_TRUE(direct.Create(RECT {25, 50, 225, 70}, &m_dialog, 1049, WS_CHILD | WS_VISIBLE));
    // The parent is the dialog itself, which has no parent, so no tab host is found and no stripe
    // is printed.
    EXPECT_NE(Pixels(direct).pixelColor(199, 2), QColor(255, 0, 0));
    direct.SetWizard(&m_dialog);
    EXPECT_EQ(Pixels(direct).pixelColor(199, 2), QColor(255, 0, 0));
}

TEST_F(MyControlsTest, TheSliderThumbJumpsToAPressAndReportsADrag)
{
    CMySliderCtrl slider;
    ASSERT_TRUE(slider.Create(RECT {0, 100, 400, 130}, &m_dialog, 1618, WS_CHILD | WS_VISIBLE));
    Pixels(slider);
    const RECT channel = slider.GetChannelRect();
    EXPECT_EQ(channel.right, 250);
    // The thumb's travel is the channel less the width of the thumb: the channel's left edge gives
    // 0, and a thumb that ends at the right edge gives 100. The division cuts off fractions.
    auto position = [&channel](int x) { return (x - channel.left) * 100 / (channel.Width() - CMySliderCtrl::kThumbWidth); };
    QWidget* pWidget = WidgetOf(slider);
    QTest::mousePress(pWidget, Qt::LeftButton, {}, QPoint(100, 15));
    EXPECT_EQ(slider.GetThumbX(), 100);
    QTest::mouseMove(pWidget, QPoint(150, 15));
    EXPECT_EQ(slider.GetThumbX(), 150);
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, QPoint(150, 15));
    EXPECT_EQ(slider.GetPos(), position(150));
    // The press and the move each report a track at their own position, and the release ends the
    // drag at the last one.
    EXPECT_EQ(m_dialog.m_scrolls, (std::vector<std::pair<UINT, int>> {{TB_THUMBTRACK, position(100)},
                                      {TB_THUMBTRACK, position(150)}, {TB_ENDTRACK, position(150)}}));
    // A press near the edges leaves the thumb.
    QTest::mousePress(pWidget, Qt::LeftButton, {}, QPoint(3, 15));
    EXPECT_EQ(slider.GetThumbX(), 150);
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, QPoint(3, 15));
}

using CCountedEdit = CPaintCounted<CMyEditCtrl>;

TEST_F(MyControlsTest, AnEditDisplayCutsALongTextAtItsEdgeAndRepaintsOnlyForANewText)
{
    CCountedEdit edit;
    ASSERT_TRUE(edit.Create(RECT {10, 150, 70, 170}, &m_dialog, 1618, WS_CHILD | WS_VISIBLE));
    // Twenty wide letters for a control of only 60 pixels, so the text has to be cut.
    edit.SetText("WWWWWWWWWWWWWWWWWWWW");
    const QImage pixels = Pixels(edit);
    EXPECT_EQ(pixels.pixelColor(0, 0), QColor(255, 255, 255));
    // Ink up to the very edge: no ellipsis made room.
    int iInkAtEdge = 0;
    // Column 59 is the last one of the control; any pixel in it that is not white counts as ink.
    for (int y = 0; y < 20; ++y)
        iInkAtEdge += pixels.pixelColor(59, y) != QColor(255, 255, 255) ? 1 : 0;
    EXPECT_GT(iInkAtEdge, 0);
    EXPECT_TRUE(MatchesGolden(pixels, "my_edit_ctrl_cut", {8, 12}));
    PumpUntilIdle();
    // Counted after the pump, so that paints still waiting from the first text do not blur the
    // comparison.
    const int iPaints = edit.m_iPaints;
    // The same text again must not cause a paint, while the different one below must.
    edit.SetText("WWWWWWWWWWWWWWWWWWWW");
    PumpUntilIdle();
    EXPECT_EQ(edit.m_iPaints, iPaints);
    edit.SetText("1 Mbit/s");
    PumpUntilIdle();
    EXPECT_GT(edit.m_iPaints, iPaints);
}

TEST(MulDivTest, RoundsHalfAwayFromZero)
{
    EXPECT_EQ(MulDiv(7, 255, 15), 119);
    // One half becomes 1 and minus one half becomes -1, where plain integer division would give 0
    // for both.
    EXPECT_EQ(MulDiv(1, 1, 2), 1);
    EXPECT_EQ(MulDiv(-1, 1, 2), -1);
    EXPECT_EQ(MulDiv(2, 255, 15), 34);
    // A divisor of zero gives -1 instead of a fault.
    EXPECT_EQ(MulDiv(1, 2, 0), -1);
}

TEST_F(MyControlsTest, TheProgressBarTurnsFromGreenOverYellowToRedPastItsThreshold)
{
    CMyProgressCtrl progress;
    // 102 pixels wide with a border of 1 on each side, which leaves 100 columns: one for each step
    // of the range.
    ASSERT_TRUE(progress.Create("msctls_progress32", "", WS_CHILD | WS_VISIBLE, RECT {10, 100, 112, 116}, &m_dialog, 7));
    progress.SetRange(0, 100, 70);
    progress.SetPos(50);
    QImage pixels = Pixels(progress);
    EXPECT_EQ(pixels.pixelColor(1, 8), QColor(30, 210, 30));
    EXPECT_EQ(pixels.pixelColor(50, 8), QColor(30, 210, 30));
    // Position 50 fills the columns 1 to 50, so 51 is the first empty one.
    EXPECT_EQ(pixels.pixelColor(51, 8), QColor(255, 255, 255));

    progress.SetPos(90);
    pixels = Pixels(progress);
    // Threshold at x 71; 30 columns beyond it, halves of 15.
    EXPECT_EQ(pixels.pixelColor(70, 8), QColor(30, 210, 30));
    EXPECT_EQ(pixels.pixelColor(71, 8), QColor(0, 210, 0));
    // Column 78 is 7 past the threshold, so red has risen to 7 * 255 / 15 = 119 while green stays
    // at 210.
    EXPECT_EQ(pixels.pixelColor(78, 8), QColor(MulDiv(7, 255, 15), 210, 0));
    // The second half starts at 71 + 15 = 86. Two columns into it red is full and green has
    // dropped by 34 to 176.
    EXPECT_EQ(pixels.pixelColor(88, 8), QColor(255, 210 - MulDiv(2, 255, 15), 0));
    // Position 90 ends the fill at column 90, although the colours are laid out up to 100.
    EXPECT_EQ(pixels.pixelColor(91, 8), QColor(255, 255, 255));

    progress.EnableWindow(false);
    pixels = Pixels(progress);
    // A disabled bar is grey even in the part below the threshold, which was green before.
    EXPECT_EQ(pixels.pixelColor(40, 8), ToQColor(GetSysColor(COLOR_GRAYTEXT)));
}

} // namespace
} // namespace Zeq::Ng

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Paints itself blue: a transparent static shows it.
class CBlueDialog : public CWnd
{
protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(client, RGB(0, 0, 255));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBlueDialog, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(MyStaticTest, TheTextTakesItsColourOverTheDialogAndItsOwnFonts)
{
    CBlueDialog dialog;
    ASSERT_TRUE(dialog.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 220, 120}, nullptr, 0));
    CMyStatic label;
    ASSERT_TRUE(label.Create("Static", "MMMM", WS_CHILD | WS_VISIBLE, RECT {10, 10, 190, 40}, &dialog, 5));
    label.SetTextColor(RGB(255, 0, 0));
    EXPECT_EQ(label.GetTextColor(), RGB(255, 0, 0));
    // The label's own pixels are not painted: it shows in the dialog's grab.
    const QImage pixels = CWindowRecord::Find(dialog.m_hWnd)->m_pWidget->grab().toImage();
    // The point (170, 25) of the label, moved by its place at 10,10 in the dialog. It lies right
    // of the short text, so the dialog's blue must show through.
    EXPECT_EQ(pixels.pixelColor(10 + 170, 10 + 25), QColor(0, 0, 255));
    int iRed = 0;
    for (int x = 10; x < 60; ++x) {
        for (int y = 10; y < 40; ++y)
            iRed += pixels.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
    }
    EXPECT_GT(iRed, 0);

    label.SetBold(true);
    LOGFONT logFont;
    label.GetFont()->GetLogFont(&logFont);
    EXPECT_EQ(logFont.lfWeight, FW_BOLD);
    // A negative height asks for the height of the characters rather than of the whole line cell.
    // Changing it must keep the bold weight set before, as the second check shows.
    label.SetFontHeight(-20);
    label.GetFont()->GetLogFont(&logFont);
    EXPECT_EQ(logFont.lfHeight, -20);
    EXPECT_EQ(logFont.lfWeight, FW_BOLD);
    dialog.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Ng
