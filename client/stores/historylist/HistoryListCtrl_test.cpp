#include "client/stores/historylist/HistoryListCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using TItem = CHistoryListCtrl::TItem;

constexpr UINT kListId = 1200;

// The pane: counts the list's notifications.
class CPane : public CWnd
{
public:
    std::vector<const TItem*> m_selected;
    std::vector<const TItem*> m_doubleClicked;

protected:
    void OnItemChanged(NMHDR* pHeader, LRESULT*)
    {
        m_selected.push_back(reinterpret_cast<const TItem*>(reinterpret_cast<NMLISTVIEW*>(pHeader)->lParam));
    }
    void OnDoubleClick(NMHDR* pHeader, LRESULT*)
    {
        m_doubleClicked.push_back(reinterpret_cast<NMHISTORYLIST*>(pHeader)->pItem);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPane, CWnd)
ON_NOTIFY(LVN_ITEMCHANGED, kListId, OnItemChanged)
ON_NOTIFY(NM_DBLCLK, kListId, OnDoubleClick)
END_MESSAGE_MAP()

class HistoryListCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 400, 300}, nullptr, 0));
        ASSERT_TRUE(m_list.Create(RECT {0, 0, 300, 200}, &m_pane, kListId));
        m_pWidget = CWindowRecord::Find(m_list.m_hWnd)->m_pWidget;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(CWindowRecord::Find(m_pane.m_hWnd)->m_pWidget));
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        PumpUntilIdle();
    }
    void Fill(int iCount)
    {
        for (int i = 0; i < iCount; ++i) {
            TItem* pItem = m_list.AddItem(static_cast<uint32_t>(100 + i));
            m_list.SetItemTitle(pItem, "Call " + std::to_string(i));
            m_list.SetItemSubtitle(pItem, "Monday 10:0" + std::to_string(i), i);
        }
    }
    void Wheel(int iDelta)
    {
        QWheelEvent wheel(QPointF(50, 50), m_pWidget->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, iDelta),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_pWidget, &wheel);
        PumpUntilIdle();
    }
    // A move to where the pointer already is makes no event: step aside first.
    void Click(QPoint point, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseMove(m_pWidget, point + QPoint(0, 1));
        // Long enough after the last click not to make a double click.
        QTest::mouseClick(m_pWidget, Qt::LeftButton, modifiers, point, 1000);
    }
    // The icons load with the list: the resources come first.
    struct TResources
    {
        TResources() { Resources::InstallClientResources(); }
    } m_resources;
    CPane m_pane;
    CHistoryListCtrl m_list;
    QWidget* m_pWidget = nullptr;
};

TEST_F(HistoryListCtrlTest, ClicksSelectWithTheParentToldAndCtrlTogglesWithoutTellingOnRemoval)
{
    Fill(3);
    Click(QPoint(50, 70));
    EXPECT_EQ(m_list.GetFirstSelectedItem(), m_list.GetItem(1));
    EXPECT_EQ(m_list.GetFocusedItem(), m_list.GetItem(1));
    ASSERT_FALSE(m_pane.m_selected.empty());
    EXPECT_EQ(m_pane.m_selected.back(), m_list.GetItem(1));

    const size_t uiTold = m_pane.m_selected.size();
    Click(QPoint(50, 10), Qt::ControlModifier);
    EXPECT_EQ(m_list.GetSelectedCount(), 2);
    EXPECT_EQ(m_pane.m_selected.size(), uiTold + 1);
    EXPECT_EQ(m_pane.m_selected.back(), m_list.GetItem(0));
    Click(QPoint(50, 70), Qt::ControlModifier);
    EXPECT_EQ(m_list.GetSelectedCount(), 1);
    EXPECT_EQ(m_pane.m_selected.size(), uiTold + 1);

    QTest::mouseDClick(m_pWidget, Qt::LeftButton, {}, QPoint(50, 140));
    ASSERT_FALSE(m_pane.m_doubleClicked.empty());
    EXPECT_EQ(m_pane.m_doubleClicked.back(), m_list.GetItem(2));
}

TEST_F(HistoryListCtrlTest, ArrowsWrapAndWheelAndPageKeysScroll)
{
    Fill(5);
    EXPECT_EQ(m_list.GetScrollMaximum(), 319);
    m_list.SelectItem(m_list.GetItem(4), true, true);
    QTest::keyClick(m_pWidget, Qt::Key_Down);
    EXPECT_EQ(m_list.GetFirstSelectedItem(), m_list.GetItem(0));
    QTest::keyClick(m_pWidget, Qt::Key_Up);
    EXPECT_EQ(m_list.GetFirstSelectedItem(), m_list.GetItem(4));
    EXPECT_EQ(m_list.GetSelectedCount(), 1);
    // Item 4 was brought into view.
    EXPECT_EQ(m_list.GetScrollPosition(), 120);

    QTest::keyClick(m_pWidget, Qt::Key_Home);
    PumpUntilIdle();
    EXPECT_EQ(m_list.GetScrollPosition(), 0);
    // A notch down: three lines of 18 pixels.
    Wheel(-120);
    EXPECT_EQ(m_list.GetScrollPosition(), 54);
    Wheel(120);
    EXPECT_EQ(m_list.GetScrollPosition(), 0);
    QTest::keyClick(m_pWidget, Qt::Key_PageDown);
    PumpUntilIdle();
    EXPECT_EQ(m_list.GetScrollPosition(), 120);

    // Few items fit: nothing to scroll.
    m_list.DeleteAllItems();
    Fill(3);
    EXPECT_EQ(m_list.GetScrollMaximum(), 0);
    EXPECT_EQ(m_list.GetScrollPosition(), 0);
}

TEST_F(HistoryListCtrlTest, ItemsShowIconTitleSubtitleAndTheirHtmlLines)
{
    Fill(3);
    m_list.SetItemIcon(m_list.GetItem(0), 0);
    m_list.SetItemIcon(m_list.GetItem(1), 16);
    m_list.SetItemLine3(m_list.GetItem(1), "<b>Delivered</b> to +49 30 1234");
    m_list.SetItemLine4(m_list.GetItem(1), "<a href=\"https://example.invalid/\">Details</a>");
    m_list.SetItemLine3(m_list.GetItem(2), "Voice mail, 0:42");
    m_list.SelectItem(m_list.GetItem(1), true, true);
    m_list.SetFocusItem(m_list.GetItem(1), true);
    EXPECT_TRUE(MatchesGolden(m_pWidget->grab().toImage(), "history-list", {24, 80}));
}

} // namespace
} // namespace Zeq::Ng
