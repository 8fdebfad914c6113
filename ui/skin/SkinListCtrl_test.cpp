/*
 * Drives the list through real Qt widgets and judges it by painted pixels, received messages and
 * header state. The fixture builds a notify window, binds a list to a child window made
 * beforehand, and keeps the Qt tree behind it, whose viewport Picture() grabs. Clicks need two
 * steps: the fake screen's cursor is placed first, because the list asks for the pointer position
 * rather than reading it from the event, and then Qt delivers the click. CLinkWatcher records what
 * arrives.
 */
#include "ui/skin/SkinListCtrl.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include "platform/ui/ScrollBars.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr UINT kLinkLineMsg = WM_USER + 10;
constexpr UINT kTrailingLinkMsg = WM_USER + 11;
constexpr COLORREF kPair1 = RGB(250, 240, 200);
constexpr COLORREF kPair2 = RGB(200, 230, 250);

// COLORREF packs its bytes as blue, green, red from the top, so the channels are taken apart
// instead of passing the number on.
QColor SkinListCtrlToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The notify window: which link messages came, with their items.
class CLinkWatcher : public CWnd
{
public:
    // Kept in order of arrival, so a comparison with one whole vector also rules out extra
    // messages.
    std::vector<std::pair<UINT, int>> m_links;

protected:
    LRESULT OnLinkLine(WPARAM wParam, LPARAM)
    {
        m_links.emplace_back(kLinkLineMsg, static_cast<int>(wParam));
        return 0;
    }
    LRESULT OnTrailingLink(WPARAM wParam, LPARAM)
    {
        m_links.emplace_back(kTrailingLinkMsg, static_cast<int>(wParam));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLinkWatcher, CWnd)
ON_MESSAGE(kLinkLineMsg, OnLinkLine)
ON_MESSAGE(kTrailingLinkMsg, OnTrailingLink)
END_MESSAGE_MAP()

class SkinListCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 500, 400}, nullptr, 0));
        // As a dialog template makes it, then bound.
        const HWND hList = CWindowRecord::Create(WS_EX_CLIENTEDGE, "SysListView32", "",
            WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, RECT {0, 0, 300, 250}, m_pane.m_hWnd, 1400);
        // Binding an existing window takes the PreSubclassWindow() path, which is why this header
        // is locked.
        ASSERT_TRUE(m_list.SubclassWindow(hList));
        m_list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
        m_list.SetItemHeight(40);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_pane)));
        m_pTree = qobject_cast<QTreeWidget*>(WidgetOf(m_list));
        ASSERT_NE(m_pTree, nullptr);
    }
    void TearDown() override
    {
        // The list is the pane's child and goes with it, before the fixture's members are
        // destroyed.
        m_pane.DestroyWindow();
        PumpUntilIdle();
    }
    // The viewport leaves out the header, so y = 0 is the top of the first visible row.
    QImage Picture() { return m_pTree->viewport()->grab().toImage(); }
    // Members are destroyed in reverse, so the fake screen outlives both windows. The tree belongs
    // to the list's window and is not freed here.
    CScopedFakeScreen m_screen;
    CLinkWatcher m_pane;
    CSkinListCtrl m_list;
    QTreeWidget* m_pTree = nullptr;
};

TEST_F(SkinListCtrlTest, TwoPairsAlternateDownToTheBottomAndRowsFillToTheRightEdge)
{
    m_list.SetAlternateRowColors(RGB(0, 0, 0), kPair1, RGB(0, 0, 0), kPair2);
    for (int i = 0; i < 3; ++i)
        m_list.InsertItem(i, "Row " + std::to_string(i));
    // The column ends well left of the client's right edge.
    m_list.SetColumnWidth(0, 60);
    const QImage picture = Picture();
    const int x = picture.width() - 3;
    // Three items but five rows: rows 3 and 4 lie below the last item and must continue the
    // pattern. Each sample is taken mid-row, at y = 20, 60, 100, 140 and 180.
    for (int iRow = 0; iRow < 5; ++iRow) {
        SCOPED_TRACE(iRow);
        EXPECT_EQ(picture.pixelColor(x, iRow * 40 + 20), SkinListCtrlToQColor(iRow % 2 == 0 ? kPair1 : kPair2));
    }
}

TEST_F(SkinListCtrlTest, TheThirdLineIsALinkOnlyWithNotifyAndItsClickNamesTheItem)
{
    m_list.InsertItem(0, "Anna Berg\r\n+49 30 1234\r\nCall back\r\n");
    m_list.SetItemHeight(48);
    const auto blue = [this] {
        const QImage picture = Picture();
        int iBlue = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < picture.width(); ++x)
                iBlue += picture.pixelColor(x, y) == QColor(0, 0, 255) ? 1 : 0;
        return iBlue;
    };
    // Without a link message the third line is grey like the second, so no blue is found.
    EXPECT_EQ(blue(), 0);
    m_list.SetNotify(m_pane.m_hWnd, kLinkLineMsg, kTrailingLinkMsg);
    // SetNotify() does not repaint by itself.
    m_list.Invalidate();
    EXPECT_GT(blue(), 0);

    // The pointer on the third line: a click sends the link-line message.
    const QImage picture = Picture();
    QPoint link(-1, -1);
    // Scans from the top left and stops at the first blue pixel, which lies in the third line.
    for (int y = 0; y < 48 && link.x() < 0; ++y)
        for (int x = 0; x < picture.width() && link.x() < 0; ++x)
            if (picture.pixelColor(x, y) == QColor(0, 0, 255))
                link = QPoint(x, y);
    ASSERT_GE(link.x(), 0);
    const QPoint onScreen = m_pTree->viewport()->mapToGlobal(link);
    m_screen.m_cursor = POINT {onScreen.x(), onScreen.y()};
    QTest::mouseClick(m_pTree->viewport(), Qt::LeftButton, {}, link);
    EXPECT_EQ(m_pane.m_links, (std::vector<std::pair<UINT, int>> {{kLinkLineMsg, 0}}));

    // A click beside the link sends nothing.
    const QPoint beside = m_pTree->viewport()->mapToGlobal(QPoint(link.x(), 3));
    m_screen.m_cursor = POINT {beside.x(), beside.y()};
    // The last argument waits 1000 ms first, so that this press and the one before do not make a
    // double click.
    QTest::mouseClick(m_pTree->viewport(), Qt::LeftButton, {}, QPoint(link.x(), 3), 1000);
    EXPECT_EQ(m_pane.m_links.size(), 1U);

    // With Ctrl or Shift held the link line is plain text: no message.
    m_screen.m_cursor = POINT {onScreen.x(), onScreen.y()};
    EXPECT_EQ(m_list.HitTestLinkLine(), 0);
    for (const auto& [key, modifier] : {std::pair {Qt::Key_Control, Qt::ControlModifier},
             std::pair {Qt::Key_Shift, Qt::ShiftModifier}}) {
        SCOPED_TRACE(key);
        // The key goes down as its own event, since HitTestLinkLine() asks for the key state and
        // not for the modifiers of the click.
        QTest::keyPress(m_pTree->viewport(), key, modifier);
        EXPECT_EQ(m_list.HitTestLinkLine(), -1);
        QTest::mouseClick(m_pTree->viewport(), Qt::LeftButton, modifier, link, 1000);
        EXPECT_EQ(m_pane.m_links.size(), 1U);
        // Releasing the key makes the link active again, which shows that the key alone had
        // switched it off.
        QTest::keyRelease(m_pTree->viewport(), key, Qt::NoModifier);
        EXPECT_EQ(m_list.HitTestLinkLine(), 0);
    }
}

TEST_F(SkinListCtrlTest, ATrailingLinkClickSendsItsMessage)
{
    // The text has two lines, so no link line exists and the blue found below must be the trailing
    // link.
    m_list.InsertItem(0, "Call\r\n0:42");
    m_list.ShowTrailingLink(0);
    m_list.SetNotify(m_pane.m_hWnd, kLinkLineMsg, kTrailingLinkMsg);
    const QImage picture = Picture();
    // The trailing link is drawn in blue right of the last line.
    QPoint link(-1, -1);
    for (int x = picture.width() - 1; x >= 0 && link.x() < 0; --x)
        for (int y = 0; y < 40 && link.x() < 0; ++y)
            if (picture.pixelColor(x, y) == QColor(0, 0, 255))
                link = QPoint(x, y);
    ASSERT_GE(link.x(), 0);
    // Inside the link's rectangle, not on its last column.
    link.rx() -= 2;
    const QPoint onScreen = m_pTree->viewport()->mapToGlobal(link);
    m_screen.m_cursor = POINT {onScreen.x(), onScreen.y()};
    QTest::mouseClick(m_pTree->viewport(), Qt::LeftButton, {}, link);
    EXPECT_EQ(m_pane.m_links, (std::vector<std::pair<UINT, int>> {{kTrailingLinkMsg, 0}}));
}

TEST_F(SkinListCtrlTest, ColumnZeroFollowsTheWidthTheHeaderShowsAndIsLocked)
{
    // The size change runs OnSize(); with a client 260 wide the column becomes 210.
    m_list.MoveWindow(0, 0, 260, 200);
    PumpUntilIdle();
    RECT client;
    m_list.GetClientRect(&client);
    EXPECT_EQ(m_list.GetColumnWidth(0), client.right - client.left - 50);
    // Without LVS_NOCOLUMNHEADER (the skin's "caption") the header shows.
    EXPECT_TRUE(m_list.GetHeader().IsWindowVisible());
    EXPECT_TRUE(m_list.GetHeader().IsLocked());

    auto* pView = static_cast<QHeaderView*>(WidgetOf(m_list.GetHeader()));
    const int iWidth = m_list.GetColumnWidth(0);
    const int y = pView->height() / 2;
    // Grabs the divider at the column's right end and drags it 40 pixels left; a locked header
    // keeps the width.
    QTest::mousePress(pView->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(iWidth, y));
    QTest::mouseMove(pView->viewport(), QPoint(iWidth - 40, y));
    QTest::mouseRelease(pView->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(iWidth - 40, y));
    EXPECT_EQ(m_list.GetColumnWidth(0), iWidth);
    QMouseEvent move(QEvent::MouseMove, QPointF(iWidth, y), pView->viewport()->mapToGlobal(QPointF(iWidth, y)),
        Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pView->viewport(), &move);
    EXPECT_FALSE(pView->testAttribute(Qt::WA_SetCursor) && pView->cursor().shape() == Qt::SplitHCursor);
}

TEST_F(SkinListCtrlTest, AfterDeletingWhileScrolledThePositionIsAtMostTheCount)
{
    for (int i = 0; i < 30; ++i)
        m_list.InsertItem(i, "Row " + std::to_string(i));
    m_list.SetItemValue(3, 77);
    EXPECT_EQ(m_list.GetItemValue(3), 77);
    SetScrollPos(m_list, SB_VERT, 25);
    // Row 0 is deleted each time as the rest move up, so 5 of 30 rows remain while the position
    // was 25.
    for (int i = 0; i < 25; ++i)
        m_list.DeleteItem(0);
    EXPECT_LE(GetScrollPos(m_list, SB_VERT), m_list.GetItemCount());
    m_list.DeleteAllItems();
    EXPECT_EQ(m_list.GetItemCount(), 0);
}

TEST_F(SkinListCtrlTest, AListMadeByCodeHasItsHeaderUnlockedAndARowHeightBelowOneIsTheDefault)
{
    CSkinListCtrl made;
    // Creation goes through OnCreate(), which attaches the header but leaves it unlocked.
    ASSERT_TRUE(made.Create("SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT {0, 0, 200, 120}, &m_pane,
        1401));
    EXPECT_NE(made.GetHeader().m_hWnd, kNoWindow);
    EXPECT_EQ(made.GetHeader().m_hWnd, made.GetHeaderCtrl()->m_hWnd);
    EXPECT_FALSE(made.GetHeader().IsLocked());

    // A skin's "itemheight" of 0 or below: rows of 16 pixels, painted down
    // to the bottom in the alternating colours.
    for (const int iHeight : {0, -7, -1}) {
        SCOPED_TRACE(iHeight);
        m_list.SetItemHeight(iHeight);
        EXPECT_EQ(m_list.GetItemHeight(), 16);
    }
    m_list.SetAlternateRowColors(RGB(0, 0, 0), kPair1, RGB(0, 0, 0), kPair2);
    // The list is empty here, so the six sampled rows, at y = 8 to 88, come from the background
    // painting.
    const QImage picture = Picture();
    for (int iRow = 0; iRow < 6; ++iRow)
        EXPECT_EQ(picture.pixelColor(5, iRow * 16 + 8), SkinListCtrlToQColor(iRow % 2 == 0 ? kPair1 : kPair2)) << iRow;
}

} // namespace
} // namespace Zeq::Ng
