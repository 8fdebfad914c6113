/*
 * Drives a CGroupListCtrl through window messages and mouse events and checks its scroll range,
 * its selection and what it paints. The fixture builds a pane with a 64 pixel high list as its
 * child for each test. The helpers add rows, scroll and click, and the tests read the outcome back
 * through the control and the scroll bar calls. The expected numbers rest on rows 16 pixels high.
 */
#include "ui/controls/GroupListCtrl.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/CommonControls.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class GroupListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {0, 0, 200, 100}, nullptr, 0));
        ASSERT_TRUE(m_list.Create(CGroupListCtrl::kClassName, "", WS_CHILD | WS_VISIBLE,
            RECT {0, 0, 150, 64}, &m_pane, 1));
        // Click sends its events to the Qt widget behind the list, so the pane has to be on screen
        // before a test starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(CWindowRecord::Find(m_pane.m_hWnd)->m_pWidget));
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        PumpUntilIdle();
    }
    void Rows(int iCount)
    {
        for (int i = 0; i < iCount; ++i)
            m_list.AddString("row " + std::to_string(i));
    }
    void Scroll(UINT uiCode, int iPos = 0)
    {
        m_list.SendMessage(WM_VSCROLL, MAKEWPARAM(uiCode, static_cast<uint32_t>(iPos)));
    }
    void Click(int y)
    {
        QTest::mouseClick(CWindowRecord::Find(m_list.m_hWnd)->m_pWidget, Qt::LeftButton, {}, QPoint(10, y));
    }

    CWnd m_pane;
    CGroupListCtrl m_list;
};

TEST_F(GroupListTest, TenRowsInSixtyFourPixelsScrollByPagesOfFour)
{
    Rows(10);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(m_list, SB_VERT, &info));
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, 9);
    EXPECT_EQ(info.nPage, 4U);
    // Ten rows with room for four leave 10 - 4 = 6 as the last top row, so ten line steps stop at
    // 6.
    for (int i = 0; i < 10; ++i)
        Scroll(SB_LINEDOWN);
    EXPECT_EQ(GetScrollPos(m_list, SB_VERT), 6);
    Scroll(SB_PAGEUP);
    EXPECT_EQ(GetScrollPos(m_list, SB_VERT), 6);
    Scroll(SB_LINEUP);
    EXPECT_EQ(GetScrollPos(m_list, SB_VERT), 5);
    Scroll(SB_THUMBTRACK, 2);
    EXPECT_EQ(GetScrollPos(m_list, SB_VERT), 2);
    // With row 2 on top, row 4 starts at (4 - 2) * 16 = 32, and the click at y 40 below lands on
    // it.
    EXPECT_EQ(m_list.GetRowRect(4).top, 32);

    Click(40);
    EXPECT_EQ(m_list.GetSelection(), 4);
    Click(5);
    EXPECT_EQ(m_list.GetSelection(), 2);
}

TEST_F(GroupListTest, AClickBelowTheRowsChangesNothing)
{
    Rows(3);
    Click(20);
    ASSERT_EQ(m_list.GetSelection(), 1);
    // Three rows end at y 48, so 56 is still inside the list but under its last row.
    Click(56);
    EXPECT_EQ(m_list.GetSelection(), 1);
}

TEST_F(GroupListTest, PaintsTheVisibleRowsTheSelectedInTheHighlight)
{
    Rows(10);
    Scroll(SB_THUMBTRACK, 3);
    Click(20);
    ASSERT_EQ(m_list.GetSelection(), 4);
    CFakeDc dc;
    m_list.Paint(dc);
    std::vector<std::string> texts;
    for (const std::string& sLine : dc.Log()) {
        if (sLine.rfind("Text ", 0) == 0)
            texts.push_back(sLine);
    }
    // Rows 3 to 7 (a page of four and the one cut at the bottom), at y 0,
    // 16, 32...; row 4 in the highlight text colour.
    ASSERT_EQ(texts.size(), 5U);
    // Builds the start of a log line. The checks compare it as a prefix, so what the log adds
    // after the row text does not matter.
    auto expected = [](int y, int iColour, int iRow) {
        char szLine[64];
        std::snprintf(szLine, sizeof(szLine), "Text 0,%d #%06X row %d", y, GetSysColor(iColour), iRow);
        return std::string(szLine);
    };
    EXPECT_EQ(texts[0].rfind(expected(0, COLOR_WINDOWTEXT, 3), 0), 0U) << texts[0];
    EXPECT_EQ(texts[1].rfind(expected(16, COLOR_HIGHLIGHTTEXT, 4), 0), 0U) << texts[1];
    EXPECT_EQ(texts[4].rfind(expected(64, COLOR_WINDOWTEXT, 7), 0), 0U) << texts[4];
}

} // namespace
} // namespace Zeq::Ng
