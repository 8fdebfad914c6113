/*
 * Drives a drop-down list with simulated mouse and key events and checks its selection, its
 * visibility and what its owner hears. The fixture links a visible list to an owner window that
 * counts WM_APP messages and reads the selection while handling them. So a pick is tested for its
 * moment as well as for its number.
 */
#include "ui/controls/ComboList.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The combo that owns the list: counts the picks it is told of and reads
// the selection as they arrive.
class CComboListOwner : public CWnd
{
public:
    int m_iPicks = 0;
    int m_iPicked = -1;
    CComboList* m_pList = nullptr;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uiMsg == WM_APP) {
            ++m_iPicks;
            // SendMessage returns only after this handler, so the value read is the selection at
            // the moment of the pick.
            m_iPicked = m_pList->GetCurSel();
            return 0;
        }
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

class ComboListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {0, 0, 200, 40}, nullptr, 0));
        ASSERT_TRUE(m_list.CreateEx(0, "ListBox", "", WS_VISIBLE, RECT {0, 40, 200, 200}, &m_owner, 0));
        for (const char* pszItem : {"Austria", "Belgium", "Croatia", "Denmark"})
            m_list.AddString(pszItem);
        // The links run both ways: the list needs its owner to report a pick, and the owner needs
        // the list to read it.
        m_list.m_pOwner = &m_owner;
        m_owner.m_pList = &m_list;
        m_pWidget = qobject_cast<QListWidget*>(CWindowRecord::Find(m_list.m_hWnd)->m_pWidget);
        ASSERT_NE(m_pWidget, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWidget));
    }
    void TearDown() override
    {
        // The list goes first, since it was created with the owner as its parent.
        m_list.DestroyWindow();
        m_owner.DestroyWindow();
        PumpUntilIdle();
    }
    // The point is in viewport coordinates, so the tests send their mouse events to the viewport
    // and not to the list widget.
    QPoint ItemCentre(int iItem) const { return m_pWidget->visualItemRect(m_pWidget->item(iItem)).center(); }

    CComboListOwner m_owner;
    CComboList m_list;
    QListWidget* m_pWidget = nullptr;
};

TEST_F(ComboListTest, MovingSelectsUnderThePointerAndAClickPicksAndHides)
{
    QTest::mouseMove(m_pWidget->viewport(), ItemCentre(2));
    EXPECT_EQ(m_list.GetCurSel(), 2);
    QTest::mouseMove(m_pWidget->viewport(), ItemCentre(1));
    EXPECT_EQ(m_list.GetCurSel(), 1);
    EXPECT_EQ(m_owner.m_iPicks, 0);

    // The pointer last rested on item 1, so a picked index of 3 shows that the click's own item
    // was selected before the owner was told.
    QTest::mouseClick(m_pWidget->viewport(), Qt::LeftButton, {}, ItemCentre(3));
    EXPECT_EQ(m_owner.m_iPicks, 1);
    EXPECT_EQ(m_owner.m_iPicked, 3);
    EXPECT_FALSE(m_list.IsWindowVisible());
}

TEST_F(ComboListTest, EnterTellsTheOwnerThenHidesEscapeAndFocusLossHideSilently)
{
    m_list.SetCurSel(2);
    QTest::keyClick(m_pWidget, Qt::Key_Return);
    EXPECT_EQ(m_owner.m_iPicks, 1);
    EXPECT_EQ(m_owner.m_iPicked, 2);
    EXPECT_FALSE(m_list.IsWindowVisible());

    // The previous key hid the list, so it is shown again before each further way of hiding it.
    m_list.ShowWindow(SW_SHOW);
    QTest::keyClick(m_pWidget, Qt::Key_Escape);
    EXPECT_FALSE(m_list.IsWindowVisible());

    m_list.ShowWindow(SW_SHOW);
    // The message is sent directly, so the test does not depend on the desktop really moving the
    // focus.
    m_list.SendMessage(WM_KILLFOCUS);
    EXPECT_FALSE(m_list.IsWindowVisible());
    // Still the one pick made with Enter: neither Escape nor the lost focus told the owner.
    EXPECT_EQ(m_owner.m_iPicks, 1);

    // Without an owner a pick only hides the list.
    m_list.m_pOwner = nullptr;
    m_list.ShowWindow(SW_SHOW);
    QTest::keyClick(m_pWidget, Qt::Key_Return);
    EXPECT_FALSE(m_list.IsWindowVisible());
    EXPECT_EQ(m_owner.m_iPicks, 1);
}

} // namespace
} // namespace Zeq::Ng
