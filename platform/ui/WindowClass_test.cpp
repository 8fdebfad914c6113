/*
 * Registers a window class, checks that its name cannot be taken twice, then compares a window of
 * that class with one of an unregistered class. Both are children of one parent and count their
 * presses and double clicks through a message map, so the same mouse input shows what the class's
 * style changes.
 */
#include "platform/ui/WindowClass.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/ui/GdiData.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Platform {
namespace {

class CPressCounter : public CWnd
{
public:
    int m_iDowns = 0;
    int m_iDoubles = 0;

protected:
    void OnLButtonDown(UINT, POINT) { ++m_iDowns; }
    void OnLButtonDblClk(UINT, POINT) { ++m_iDoubles; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPressCounter, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

TEST(WindowClassTest, AWindowOfARegisteredClassTakesItsCursorBackgroundAndClicks)
{
    WNDCLASS windowClass;
    // CS_DBLCLKS is not among the styles, and the click counts below depend on that.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.hCursor = LoadSystemCursor(IDC_HAND);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = "ZdTestRegistered";
    ASSERT_TRUE(RegisterClass(windowClass));
    EXPECT_FALSE(RegisterClass(windowClass));
    // Differs in case alone, so it hits the entry just made; "button" is refused as a standard
    // control's name.
    windowClass.lpszClassName = "zdtestregistered";
    EXPECT_FALSE(RegisterClass(windowClass));
    windowClass.lpszClassName = "button";
    EXPECT_FALSE(RegisterClass(windowClass));
    WNDCLASS found;
    ASSERT_TRUE(GetClassInfo("ZDTESTREGISTERED", &found));
    EXPECT_EQ(found.style, CS_HREDRAW | CS_VREDRAW);

    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 220, 120}, nullptr, 0));
    CPressCounter registered;
    ASSERT_TRUE(registered.Create("ZdTestRegistered", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 50, 50}, &parent, 1));
    CPressCounter plain;
    ASSERT_TRUE(plain.Create("ZdTestPlain", "", WS_CHILD | WS_VISIBLE, RECT {60, 0, 110, 50}, &parent, 2));
    QWidget* pRegistered = CWindowRecord::Find(registered.m_hWnd)->m_pWidget;
    QWidget* pPlain = CWindowRecord::Find(plain.m_hWnd)->m_pWidget;

    EXPECT_EQ(pRegistered->grab().toImage().pixelColor(25, 25), ToQColor(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(pRegistered->cursor().shape(), Qt::PointingHandCursor);
    // Without CS_DBLCLKS a double click is two presses. QTest's double click
    // leaves the button down; the release keeps it from holding the button
    // for the moves of later tests.
    QTest::mouseClick(pRegistered, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(pRegistered, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(pRegistered, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(registered.m_iDoubles, 0);
    EXPECT_EQ(registered.m_iDowns, 2);
    // "ZdTestPlain" is not registered, so double clicks stay on: the click adds one press, and the
    // double click adds one to the other counter.
    QTest::mouseClick(pPlain, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(pPlain, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(pPlain, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(plain.m_iDoubles, 1);
    EXPECT_EQ(plain.m_iDowns, 1);

    // Takes both children with it, so no window of the class is left when it is unregistered.
    parent.DestroyWindow();
    PumpUntilIdle();
    // The registry outlives the test, so this frees the name for a repeated run in the same
    // process.
    EXPECT_TRUE(UnregisterClass("ZdTestRegistered"));
    EXPECT_FALSE(GetClassInfo("ZdTestRegistered", nullptr));
}

} // namespace
} // namespace Zeq::Platform
