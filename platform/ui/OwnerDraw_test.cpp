// Owner-drawn buttons, statics and report lists: WM_DRAWITEM to the parent,
// or, left to default processing, the control's own DrawItem.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Platform {
namespace {

constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 200);

// Draws the static with id 2 itself; leaves the rest to the controls.
class CDrawingParent : public CWnd
{
public:
    // Holds the ids in the order the messages arrived, including those handed on to the base, so a
    // control that drew itself still shows up here.
    std::vector<UINT> m_drawn;

protected:
    void OnDrawItem(int iId, LPDRAWITEMSTRUCT pItem)
    {
        m_drawn.push_back(static_cast<UINT>(iId));
        // For other ids the base call leads to the control's own DrawItem; without it the button
        // and the list would stay undrawn.
        if (iId != 2) {
            CWnd::OnDrawItem(iId, pItem);
            return;
        }
        CDC::FromHandle(pItem->hDC)->FillSolidRect(pItem->rcItem, kBlue);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDrawingParent, CWnd)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

class CRedButton : public CButton
{
public:
    // Copies, because the test reads the items after the draw call is over. Only plain fields such
    // as CtlID and rcItem are read from them then, not the hDC.
    std::vector<DRAWITEMSTRUCT> m_items;

    void DrawItem(LPDRAWITEMSTRUCT pItem) override
    {
        m_items.push_back(*pItem);
        CDC::FromHandle(pItem->hDC)->FillSolidRect(pItem->rcItem, kRed);
    }
};

// Rows 20 high in the colour their item data names.
class CColourList : public CListCtrl
{
public:
    void DrawItem(LPDRAWITEMSTRUCT pItem) override
    {
        CDC::FromHandle(pItem->hDC)->FillSolidRect(pItem->rcItem, static_cast<COLORREF>(pItem->itemData));
    }
    // The height decides which pixels the test probes: row 0 covers y 0 to 19 and row 1 covers y
    // 20 to 39.
    void MeasureItem(LPMEASUREITEMSTRUCT pItem) override { pItem->itemHeight = 20; }
};

TEST(OwnerDrawTest, TheParentOrTheControlDrawsTheItem)
{
    CDrawingParent parent;
    ASSERT_TRUE(parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 320, 220}, nullptr, 0));
    CRedButton button;
    ASSERT_TRUE(button.Create("Button", "B", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT {10, 10, 60, 30}, &parent, 1));
    CStatic label;
    ASSERT_TRUE(label.Create("Static", "S", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, RECT {70, 10, 120, 30}, &parent, 2));
    CColourList list;
    ASSERT_TRUE(list.Create("SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED,
        RECT {10, 40, 210, 190}, &parent, 3));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 150);
    list.InsertItem(0, "red");
    list.InsertItem(1, "blue");
    list.SetItemData(0, kRed);
    list.SetItemData(1, kBlue);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(parent)));

    // Grabbing renders the widget at once, which sends the draw request, so m_items has an entry
    // by the time it is checked.
    const QImage buttonImage = WidgetOf(button)->grab().toImage();
    EXPECT_EQ(buttonImage.pixelColor(25, 10), QColor(200, 0, 0));
    ASSERT_FALSE(button.m_items.empty());
    EXPECT_EQ(button.m_items.back().CtlType, ODT_BUTTON);
    EXPECT_EQ(button.m_items.back().CtlID, 1u);
    // The item rectangle starts at the control's own corner, not at its place in the parent: 60 -
    // 10 gives 50 wide and 30 - 10 gives 20 high.
    EXPECT_EQ(button.m_items.back().rcItem, (RECT {0, 0, 50, 20}));
    // CStatic has no drawing code here, so blue can only come from the parent's branch for id 2.
    EXPECT_EQ(WidgetOf(label)->grab().toImage().pixelColor(25, 10), QColor(0, 0, 200));

    auto* pTree = static_cast<QTreeWidget*>(WidgetOf(list));
    EXPECT_EQ(pTree->visualItemRect(pTree->topLevelItem(1)).height(), 20);
    // The viewport leaves out the column header, so y 10 falls in row 0 and y 30 in row 1; x 100
    // lies within the 150 wide column.
    const QImage rows = pTree->viewport()->grab().toImage();
    EXPECT_EQ(rows.pixelColor(100, 10), QColor(200, 0, 0));
    EXPECT_EQ(rows.pixelColor(100, 30), QColor(0, 0, 200));
    // The parent was asked about the list first, although the list drew its rows itself.
    EXPECT_NE(std::find(parent.m_drawn.begin(), parent.m_drawn.end(), 3u), parent.m_drawn.end());
    parent.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Platform
