/*
 * Attaches a CColorEdit to an existing edit window and reads the colours back from the Qt widget,
 * while a paint-counting parent shows that it is repainted too.
 */
#include "ui/controls/ColorEdit.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

QColor Colour(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

TEST(ColorEditTest, OwnColoursWhileEnabledAndTheParentRepaintsUnderIt)
{
    CPaintCounted<CWnd> pane;
    ASSERT_TRUE(pane.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {0, 0, 300, 100}, nullptr, 0));
    CColorEdit edit;
    const HWND hEdit
        = CWindowRecord::Create(0, "Edit", "text", WS_CHILD | WS_VISIBLE, RECT {10, 10, 210, 40}, pane.m_hWnd, 3);
    ASSERT_TRUE(edit.SubclassWindow(hEdit));
    auto* pLine = qobject_cast<QLineEdit*>(CWindowRecord::Find(hEdit)->m_pWidget);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pLine->window()));
    PumpUntilIdle();

    // The count is taken once the queue is idle, so the first paints of the window are not
    // mistaken for the one the new background causes.
    const int iPanePaints = pane.m_iPaints;
    edit.SetTextColor(RGB(200, 0, 0));
    edit.SetBackgroundColor(RGB(0, 90, 200));
    EXPECT_TRUE(PumpUntil([&pane, iPanePaints] { return pane.m_iPaints > iPanePaints; }));
    QImage image = pLine->grab().toImage();
    // Six pixels from the right edge at half height lies inside the frame and beyond the short
    // text at the left, so the sample is plain background.
    EXPECT_EQ(image.pixelColor(image.width() - 6, image.height() / 2), Colour(RGB(0, 90, 200)));
    EXPECT_EQ(pLine->palette().color(QPalette::Text), Colour(RGB(200, 0, 0)));

    // Disabled: the default colours.
    edit.EnableWindow(false);
    image = pLine->grab().toImage();
    EXPECT_NE(image.pixelColor(image.width() - 6, image.height() / 2), Colour(RGB(0, 90, 200)));
    pane.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Ng
