/*
 * Drives a live list control with simulated mouse, wheel and key input and checks selection,
 * parent notifications, scrolling, skin colours and the painted picture. The fixture places a 300
 * by 200 list in a visible pane; the list notifies the pane, whose message map records the item
 * pointers it is told of. Fill supplies the rows, and the tests then act on the list's widget and
 * compare its state with the pane's records. The expected positions fit rows 64 pixels high: three
 * rows take 192 pixels and need no scrolling, five take 320 and do.
 */
#include "client/stores/historylist/HistoryListCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "platform/ui/ScrollBars.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "resources/ClientResources.h"
#include "ui/skin/SkinFixtureTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using TItem = CHistoryListCtrl::TItem;

constexpr UINT kListId = 1200;

// The pane: counts the list's notifications.
class CPane : public CWnd
{
public:
    // Both vectors keep pointers in the order of arrival. The list owns the items; the tests only
    // compare the pointers.
    std::vector<const TItem*> m_selected;
    std::vector<const TItem*> m_doubleClicked;

protected:
    void OnItemChanged(NMHDR* pHeader, LRESULT*)
    {
        // The item travels in the lParam field of NMLISTVIEW, not in the message's own LPARAM,
        // which is the header pointer.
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
    // The pane must exist before the list, which is its child, and the widget can be looked up
    // only once the list has a window. Waiting for exposure keeps the simulated input from
    // starting before the pane is on screen.
    void SetUp() override
    {
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 400, 300}, nullptr, 0));
        ASSERT_TRUE(m_list.Create(RECT {0, 0, 300, 200}, &m_pane, kListId));
        m_pWidget = CWindowRecord::Find(m_list.m_hWnd)->m_pWidget;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(CWindowRecord::Find(m_pane.m_hWnd)->m_pWidget));
    }
    void TearDown() override
    {
        // Destroying the pane takes the child list's window with it. Pumping afterwards lets
        // pending events finish while the fixture's members still exist.
        m_pane.DestroyWindow();
        PumpUntilIdle();
    }
    // Appends to what the list already holds, and the number passed to AddItem restarts at 100
    // with each call. Fill(3) followed by Fill(2) therefore gives five rows, with 100 and 101 used
    // twice.
    void Fill(int iCount)
    {
        for (int i = 0; i < iCount; ++i) {
            TItem* pItem = m_list.AddItem(static_cast<uint32_t>(100 + i));
            m_list.SetItemTitle(pItem, "Call " + std::to_string(i));
            m_list.SetItemSubtitle(pItem, "Monday 10:0" + std::to_string(i), i);
        }
    }
    // A negative delta scrolls towards the end of the list, a positive one towards the start; 120
    // is one notch.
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
    // Must stay declared after m_resources, because members are constructed in the order of
    // declaration.
    CHistoryListCtrl m_list;
    QWidget* m_pWidget = nullptr;
};

TEST_F(HistoryListCtrlTest, ClicksSelectWithTheParentToldAndCtrlTogglesWithoutTellingOnRemoval)
{
    Fill(3);
    // With rows of 64 pixels, y = 70 lies in row 1 (64 to 127); y = 10 below hits row 0 and y =
    // 140 hits row 2.
    Click(QPoint(50, 70));
    EXPECT_EQ(m_list.GetFirstSelectedItem(), m_list.GetItem(1));
    EXPECT_EQ(m_list.GetFocusedItem(), m_list.GetItem(1));
    ASSERT_FALSE(m_pane.m_selected.empty());
    EXPECT_EQ(m_pane.m_selected.back(), m_list.GetItem(1));

    // A plain click may notify more than once, so the Ctrl clicks are measured against this count.
    const size_t uiTold = m_pane.m_selected.size();
    Click(QPoint(50, 10), Qt::ControlModifier);
    EXPECT_EQ(m_list.GetSelectedCount(), 2);
    EXPECT_EQ(m_pane.m_selected.size(), uiTold + 1);
    EXPECT_EQ(m_pane.m_selected.back(), m_list.GetItem(0));
    // Row 1 is already selected, so this click removes it: the selection shrinks to one and the
    // pane's count stays as it was.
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
    // Five rows of 64 pixels make 320, and the maximum is the last pixel, 319.
    EXPECT_EQ(m_list.GetScrollMaximum(), 319);
    // Starting at the last row makes Down wrap to row 0; Up then wraps back to row 4.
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
    // From 0 a page down ends at 120, the last position that still fills the 200 pixel view (320 -
    // 200).
    QTest::keyClick(m_pWidget, Qt::Key_PageDown);
    PumpUntilIdle();
    EXPECT_EQ(m_list.GetScrollPosition(), 120);

    // Few items fit: nothing to scroll.
    m_list.DeleteAllItems();
    Fill(3);
    EXPECT_EQ(m_list.GetScrollMaximum(), 0);
    EXPECT_EQ(m_list.GetScrollPosition(), 0);
}

TEST_F(HistoryListCtrlTest, TheBarShowsWhileTheItemsDoNotFitAndItsMovesScroll)
{
    // True only if the query succeeds and the bar's own state, the first rgstate entry, lacks the
    // invisible flag.
    const auto barShows = [this] {
        SCROLLBARINFO bar;
        return GetScrollBarInfo(m_list, OBJID_VSCROLL, &bar) && (bar.rgstate[0] & STATE_SYSTEM_INVISIBLE) == 0;
    };
    Fill(3);
    EXPECT_FALSE(barShows());
    // These two rows join the three above, and 320 pixels no longer fit into 200.
    Fill(2);
    ASSERT_TRUE(barShows());
    RECT client;
    m_list.GetClientRect(&client);
    // The visible bar takes its width out of the client area; once it hides again, the full 300
    // pixels return.
    EXPECT_EQ(client.right, 300 - GetSystemMetrics(SM_CXVSCROLL));
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(m_list, SB_VERT, &info));
    // With this range and page the largest position is nMax - nPage + 1, here 319 - 200 + 1 = 120.
    EXPECT_EQ(info.nMax, 319);
    EXPECT_EQ(info.nPage, 200U);
    EXPECT_EQ(info.nPos, 0);

    // The bar follows the list's own scrolling, and the list the bar.
    QTest::keyClick(m_pWidget, Qt::Key_PageDown);
    PumpUntilIdle();
    EXPECT_EQ(GetScrollPos(m_list, SB_VERT), 120);
    auto* pBar = m_pWidget->findChild<QScrollBar*>("zdWindowVScroll");
    ASSERT_NE(pBar, nullptr);
    // One step back is a single line of 18 pixels, so 120 becomes 102 in both the list and the
    // bar.
    pBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    PumpUntilIdle();
    EXPECT_EQ(m_list.GetScrollPosition(), 102);
    EXPECT_EQ(pBar->value(), 102);

    // Dragged far down a long list, beyond what 16 bits hold.
    Fill(600);
    // While the slider is down, setting its position acts as a drag. The 605 rows are 38720 pixels
    // high, so 35000 is a reachable position, and it lies above 32767, the largest signed 16-bit
    // value. Releasing the slider must not change it.
    pBar->setSliderDown(true);
    pBar->setSliderPosition(35000);
    PumpUntilIdle();
    EXPECT_EQ(m_list.GetScrollPosition(), 35000);
    pBar->setSliderDown(false);
    PumpUntilIdle();
    EXPECT_EQ(m_list.GetScrollPosition(), 35000);
    EXPECT_EQ(pBar->value(), 35000);

    m_list.DeleteAllItems();
    EXPECT_FALSE(barShows());
    m_list.GetClientRect(&client);
    EXPECT_EQ(client.right, 300);
}

TEST_F(HistoryListCtrlTest, TheSkinGivesTheBackgroundAndThePicturesBehindTheItems)
{
    constexpr COLORREF kGround = RGB(230, 240, 255);
    constexpr COLORREF kMark = RGB(200, 40, 0);
    CSkinFixture skin;
    // Placed at left 200 and top 10, the 40 by 20 picture covers x 200 to 239 and y 10 to 29. The
    // probe at (235, 25) is inside it; (220, 100) is below it and must show the plain ground.
    skin.AddPicture("mark.bmp", MakeBmp(40, 20, [](int, int) { return kMark; }));
    ASSERT_TRUE(skin.Load(R"(<skin version="2"><view id="MainView"><view id="CallList">
        <list id="CallList1" bkcolor="230,240,255"><image id="mark" bitmap="mark.bmp" left="200" top="10"/></list>
        </view></view></skin>)"));
    m_list.ApplySkin(SkinDocument::GetInstance());
    EXPECT_EQ(m_list.GetBkColor(), kGround);
    Fill(1);
    const QImage picture = m_pWidget->grab().toImage();
    EXPECT_EQ(picture.pixelColor(5, 100), QColor(230, 240, 255));
    EXPECT_EQ(picture.pixelColor(220, 100), QColor(230, 240, 255));
    // Behind the item's texts, which are drawn over it.
    EXPECT_EQ(picture.pixelColor(235, 25), QColor(200, 40, 0));

    // The views spelled with capitals give the colour too.
    ASSERT_TRUE(skin.Load(R"(<skin version="2"><View id="MainView"><View id="CallList">
        <list id="CallList1" bkcolor="230,240,255"/></View></View></skin>)"));
    m_list.ApplySkin(SkinDocument::GetInstance());
    EXPECT_EQ(m_list.GetBkColor(), kGround);

    // A skin without them: the window colour and no pictures.
    ASSERT_TRUE(skin.Load(R"(<skin version="2"><view id="MainView"/></skin>)"));
    m_list.ApplySkin(SkinDocument::GetInstance());
    EXPECT_EQ(m_list.GetBkColor(), GetSysColor(COLOR_WINDOW));
    // The picture of the earlier skin must be gone from the same pixel.
    EXPECT_NE(m_pWidget->grab().toImage().pixelColor(235, 25), QColor(200, 40, 0));
}

TEST_F(HistoryListCtrlTest, ItemsShowIconTitleSubtitleAndTheirHtmlLines)
{
    Fill(3);
    m_list.SetItemIcon(m_list.GetItem(0), 0);
    m_list.SetItemIcon(m_list.GetItem(1), 16);
    m_list.SetItemLine3(m_list.GetItem(1), "<b>Delivered</b> to +49 30 1234");
    m_list.SetItemLine4(m_list.GetItem(1), "<a href=\"https://example.invalid/\">Details</a>");
    m_list.SetItemLine3(m_list.GetItem(2), "Voice mail, 0:42");
    // Row 1 is both selected and focused, so the golden picture covers the highlighted look
    // together with the HTML lines.
    m_list.SelectItem(m_list.GetItem(1), true, true);
    m_list.SetFocusItem(m_list.GetItem(1), true);
    EXPECT_TRUE(MatchesGolden(m_pWidget->grab().toImage(), "history-list", {24, 80}));
}

} // namespace
} // namespace Zeq::Ng
