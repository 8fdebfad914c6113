/*
 * Drives CMessageViewer through real windows on a fake screen with a fixed cursor. CWatchedViewer
 * sits in front of the viewer's window procedure, so the tests can see paints and posted messages
 * that leave no other trace. Showing, painting and dragging work through the message queue, so the
 * tests pump it until it is idle before they check a result.
 */
#include "ui/controls/MessageViewer.h"

#include <vector>

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Counts paints and keeps the messages it received.
class CWatchedViewer : public CMessageViewer
{
public:
    int m_iPaints = 0;
    std::vector<MSG> m_messages;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        // Recorded before it is passed on, so that a press which destroys the window is still
        // noted with the handle it came to.
        if (uiMsg == WM_PAINT)
            ++m_iPaints;
        m_messages.push_back(MSG {m_hWnd, uiMsg, wParam, lParam});
        return CMessageViewer::WindowProc(uiMsg, wParam, lParam);
    }
};

class MessageViewerTest : public ::testing::Test
{
protected:
    // With the first size of 320 x 170 a message shown here covers 200,150 to 520,320.
    void SetUp() override { m_screen.m_cursor = POINT {200, 150}; }
    // The test's own viewer is already gone at this point, but the fake screen is still in place
    // while the last messages are handled.
    void TearDown() override { PumpUntilIdle(); }

    CScopedFakeScreen m_screen;
};

TEST_F(MessageViewerTest, AShortMessageShowsAtTheCursorInTheFirstSize)
{
    CWatchedViewer viewer;
    viewer.ShowMessage("Title", "A few words.");
    PumpUntilIdle();
    ASSERT_TRUE(viewer.IsWindowVisible());
    EXPECT_EQ(WindowRect(viewer), (RECT {200, 150, 520, 320}));
    EXPECT_TRUE((viewer.GetExStyle() & WS_EX_TOPMOST) != 0);
    EXPECT_TRUE((viewer.GetExStyle() & WS_EX_NOACTIVATE) != 0);
    EXPECT_EQ(CWnd::GetFocus(), nullptr);
    // The box is 15 pixels wide and 10 away from the right edge, hence 320 - 25 to 320 - 10.
    EXPECT_EQ(viewer.CloseBox(), (RECT {320 - 25, 10, 320 - 10, 25}));
}

TEST_F(MessageViewerTest, ALongMessageGrowsTheHeightOnceAndRepaints)
{
    CWatchedViewer viewer;
    // Sixty sentences of 52 characters, far more than 170 pixels of height can hold at this width.
    std::string sLong;
    for (int i = 0; i < 60; ++i)
        sLong += "A line of the message that wraps across the pop-up. ";
    viewer.ShowMessage("Long", sLong);
    // The repaint after growing may come on the window system's next frame.
    EXPECT_TRUE(PumpUntil([&] { return viewer.m_iPaints >= 2; }));
    const RECT grown = WindowRect(viewer);
    EXPECT_EQ(grown.Width(), 320);
    EXPECT_GT(grown.Height(), 170);
    EXPECT_EQ(grown.left, 200);
    EXPECT_EQ(grown.top, 150);
    // Painting again measures a text that fits: no further growth.
    viewer.Invalidate();
    viewer.UpdateWindow();
    PumpUntilIdle();
    // The full rectangle is compared, so a move would fail the test as well as a second growth.
    EXPECT_EQ(WindowRect(viewer), grown);
}

TEST_F(MessageViewerTest, APressInTheCloseBoxClosesElsewhereItStartsAMove)
{
    CWatchedViewer viewer;
    viewer.ShowMessage("Title", "Text");
    PumpUntilIdle();
    QTest::mousePress(WidgetOf(viewer), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    PumpUntilIdle();
    ASSERT_TRUE(viewer.IsWindowVisible());
    bool bMove = false;
    // The press is posted on as a caption press, so it shows up only after the pump. The value 2
    // is the hit code for the caption, and the point is the one pressed.
    for (const MSG& msg : viewer.m_messages)
        bMove |= msg.message == WM_NCLBUTTONDOWN && msg.wParam == 2 && msg.lParam == MAKELPARAM(100, 100);
    EXPECT_TRUE(bMove);

    // The box's corners: its top-left pixel closes, the pixel left of it does not.
    QTest::mousePress(WidgetOf(viewer), Qt::LeftButton, Qt::NoModifier, QPoint(294, 10));
    PumpUntilIdle();
    EXPECT_TRUE(viewer.IsWindowVisible());
    // Releases the button so that the next press counts as a new one. The press at 295 has no
    // release, since its widget is gone by then.
    QTest::mouseRelease(WidgetOf(viewer), Qt::LeftButton, Qt::NoModifier, QPoint(294, 10));
    QTest::mousePress(WidgetOf(viewer), Qt::LeftButton, Qt::NoModifier, QPoint(295, 10));
    PumpUntilIdle();
    EXPECT_EQ(viewer.GetSafeHwnd(), kNoWindow);

    // A later show creates it again.
    viewer.ShowMessage("Again", "Text");
    PumpUntilIdle();
    EXPECT_TRUE(viewer.IsWindowVisible());
}

TEST_F(MessageViewerTest, TheSameBackgroundColourDoesNotRepaint)
{
    CWatchedViewer viewer;
    viewer.ShowMessage("Title", "Text");
    PumpUntilIdle();
    // Taken after the pump, so that the paint caused by showing the window is already counted.
    const int iPaints = viewer.m_iPaints;
    // The constructor starts with this very colour, so SetBkColor returns before it invalidates.
    viewer.SetBkColor(GetSysColor(COLOR_INFOBK));
    PumpUntilIdle();
    EXPECT_EQ(viewer.m_iPaints, iPaints);
    viewer.SetBkColor(RGB(200, 230, 255));
    PumpUntilIdle();
    EXPECT_GT(viewer.m_iPaints, iPaints);
}

TEST_F(MessageViewerTest, CreateCentresOnTheOwner)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {100, 100, 700, 500}, nullptr, 0));
    CMessageViewer viewer;
    ASSERT_TRUE(viewer.Create(&owner));
    // Centred over an owner of 600 x 400: (600 - 320) / 2 = 140 from its left and (400 - 170) / 2
    // = 115 from its top. Create leaves the window hidden.
    EXPECT_EQ(WindowRect(viewer), (RECT {240, 215, 560, 385}));
    EXPECT_FALSE(viewer.IsWindowVisible());
    owner.DestroyWindow();
}

TEST_F(MessageViewerTest, AUtf16MessageShowsCharactersBeyondLatin1)
{
    CMessageViewer viewer;
    // The last character lies outside the 16-bit range and takes two UTF-16 units, so the
    // conversion to UTF-8 has to join a surrogate pair.
    viewer.ShowMessageW("Unicode", u"\u041f\u0440\u0438\u0432\u0435\u0442 \u20ac 5 \U0001F600");
    PumpUntilIdle();
    // Emoji glyphs differ between font installations; the Cyrillic and
    // the euro sign come from DejaVu.
    EXPECT_TRUE(MatchesGolden(WidgetOf(viewer)->grab().toImage(), "message-viewer-utf16", {8, 60}));
}

} // namespace
} // namespace Zeq::Ng
