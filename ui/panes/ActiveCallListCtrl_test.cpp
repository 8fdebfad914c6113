/*
 * Runs the list in a real window under a recording parent and checks the model's state, the
 * notices sent, a golden image and the texts drawn into a fake DC. The fixture replaces the tick
 * source, so the auto-scroll timer moves on only as a test advances the clock. Clicks and keys
 * come in as Qt events that have to be pumped before their effects are checked; the drag test
 * sends window messages directly for exact points and flags.
 */
#include "ui/panes/ActiveCallListCtrl.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "platform/TickSource.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Keeps the list's notifications: code and row.
class CNoticeParent : public CWnd
{
public:
    std::vector<std::pair<UINT, int>> m_notices;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uiMsg == WM_NOTIFY) {
            // Reads any notice as an NMLISTVIEW, which fits because the list sends both of its
            // kinds in that structure.
            const auto* pNotice = reinterpret_cast<const NMLISTVIEW*>(lParam);
            m_notices.emplace_back(pNotice->hdr.code, pNotice->iItem);
            return 0;
        }
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

class ActiveCallListCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to precede the list's creation, where PreSubclassWindow loads the hold image and the
        // default picture from the resources.
        Resources::InstallClientResources();
        ASSERT_TRUE(m_parent.CreateEx(0, "Static", "", WS_VISIBLE, RECT {20, 20, 460, 300}, nullptr, 0));
        ASSERT_TRUE(m_list.Create(CActiveCallListCtrl::kClassName, "", WS_CHILD | WS_VISIBLE,
            RECT {0, 0, 400, 200}, &m_parent, 1477));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_parent)));
        // Clears what creating and showing the windows has queued, so each test starts with an
        // idle queue.
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_list.DestroyWindow();
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    void AddRow(int32_t iData, const std::string& sName, const std::string& sStatus)
    {
        const int iRow = m_list.AddItem(iData);
        m_list.SetItemText(iRow, ECallRowText::Name, sName);
        m_list.SetItemText(iRow, ECallRowText::StatusLine1, sStatus);
        m_list.SetItemText(iRow, ECallRowText::RateLine1, "0.02 EUR/min");
        m_list.SetItemText(iRow, ECallRowText::StartTime, "17:20");
        m_list.SetItemText(iRow, ECallRowText::Duration, "00:01:05");
    }
    // Takes off the scroll position, so the point follows the row: row 1 gives y = 88 + 30 = 118
    // unscrolled and 100 after one line of 18 pixels.
    QPoint InRow(int iRow) const { return {120, iRow * 88 + 30 - m_list.Model().GetScrollPos()}; }
    void Send(UINT uiMsg, WPARAM wParam, POINT point)
    {
        m_list.SendMessage(uiMsg, wParam, MAKELPARAM(point.x, point.y));
    }

    // The clock is declared ahead of the windows, so it is destroyed after them and outlives the
    // scoped source that refers to it.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CNoticeParent m_parent;
    CActiveCallListCtrl m_list;
};

TEST_F(ActiveCallListCtrlTest, ThreeRowsOneHeldOneWithALinkLookAsReviewed)
{
    AddRow(1, "Bob Smith (+3120000002)", "Connected");
    AddRow(2, "Carol (+3120000003)", "On hold");
    AddRow(65, "Phone-to-phone (+31201 to +31202)", "Not enough credit");
    m_list.SetItemOnHold(1, true);
    m_list.SetItemText(2, ECallRowText::LinkLine, "<a href=https://www.example.test/buy>Buy credit</a>");
    m_list.SetItemText(2, ECallRowText::RateLine2, "B-side 0.05 EUR/min");
    QTest::mouseClick(WidgetOf(m_list), Qt::LeftButton, {}, InRow(0));
    PumpUntilIdle();
    // 3 rows in 200 pixels scroll; in 270 they fit.
    EXPECT_EQ(m_list.Model().GetScrollMax(), 263);
    // Resizing is what recomputes the range: three rows take 3 * 88 = 264 pixels, which 270 can
    // hold.
    m_list.MoveWindow(0, 0, 400, 270);
    PumpUntilIdle();
    EXPECT_EQ(m_list.Model().GetScrollMax(), 0);
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_list)->grab().toImage(), "pane-active-calls", {48, 120}));
}

TEST_F(ActiveCallListCtrlTest, ClicksKeysAndDoubleClicksReachTheParent)
{
    AddRow(1, "a", "");
    AddRow(2, "b", "");
    QTest::mouseClick(WidgetOf(m_list), Qt::LeftButton, {}, InRow(1));
    PumpUntilIdle();
    // Press and release each report the row.
    EXPECT_EQ(m_parent.m_notices, (std::vector<std::pair<UINT, int>> {{LVN_ITEMCHANGED, 1}, {LVN_ITEMCHANGED, 1}}));
    m_parent.m_notices.clear();
    // Down from the last row wraps to the first.
    QTest::keyClick(WidgetOf(m_list), Qt::Key_Down);
    PumpUntilIdle();
    EXPECT_EQ(m_list.GetFirstSelectedItem(), 0);
    EXPECT_EQ(m_parent.m_notices, (std::vector<std::pair<UINT, int>> {{LVN_ITEMCHANGED, 0}}));
    m_parent.m_notices.clear();
    QTest::mouseDClick(WidgetOf(m_list), Qt::LeftButton, {}, InRow(1));
    PumpUntilIdle();
    ASSERT_FALSE(m_parent.m_notices.empty());
    // Only the last notice is compared, as the presses of a double click can report selections
    // before it.
    EXPECT_EQ(m_parent.m_notices.back(), (std::pair<UINT, int> {NM_DBLCLK, 1}));
}

TEST_F(ActiveCallListCtrlTest, DragNearTheBottomScrollsALineEveryFiftyMilliseconds)
{
    // Five rows take 440 pixels in a window 200 high, which leaves room for the three scroll steps
    // below.
    for (int32_t i = 0; i < 5; ++i)
        AddRow(i, "row", "");
    RECT client;
    m_list.GetClientRect(&client);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, {100, 100});
    // A move of two pixels is still too short to count as a drag.
    Send(WM_MOUSEMOVE, MK_LBUTTON, {100, 102});
    EXPECT_FALSE(m_list.Model().IsDragging());
    // Five pixels above the lower edge lies in the scroll zone, so this one move both begins the
    // drag and starts the timer.
    Send(WM_MOUSEMOVE, MK_LBUTTON, {100, client.bottom - 5});
    EXPECT_TRUE(m_list.Model().IsDragging());
    // One millisecond short of the period, which shows that entering the zone does not scroll at
    // once.
    AdvanceAndPump(m_clock, 49);
    EXPECT_EQ(m_list.Model().GetScrollPos(), 0);
    AdvanceAndPump(m_clock, 1);
    EXPECT_EQ(m_list.Model().GetScrollPos(), 18);
    AdvanceAndPump(m_clock, 100);
    // Another 100 ms are two periods of 18 pixels each: 18 + 36 = 54.
    EXPECT_EQ(m_list.Model().GetScrollPos(), 54);
    // Out of the zone the scrolling stops; the release drops nothing.
    Send(WM_MOUSEMOVE, MK_LBUTTON, {100, 100});
    AdvanceAndPump(m_clock, 200);
    EXPECT_EQ(m_list.Model().GetScrollPos(), 54);
    Send(WM_LBUTTONUP, 0, {100, 100});
    EXPECT_FALSE(m_list.Model().IsDragging());
    EXPECT_EQ(m_list.GetSelectedCount(), 1);
}

// The left-aligned texts a paint drew from the rectangle's left edge, line
// by line from the top (runs of one line joined by blanks).
std::string DrawnIn(const std::vector<std::string>& log, const RECT& rect)
{
    // Keyed by y, so the lines come out from top to bottom whatever order they were drawn in.
    std::map<int32_t, std::string> lines;
    for (const std::string& sEntry : log) {
        std::istringstream entry(sEntry);
        std::string sKind, sAt, sColour;
        char comma = 0;
        int32_t x = 0;
        int32_t y = 0;
        // Entries of other kinds, or without a position and colour, fail one of these reads and
        // are passed over.
        if (!(entry >> sKind) || sKind != "Text" || !(entry >> x >> comma >> y >> sColour))
            continue;
        std::string sText;
        std::getline(entry, sText);
        // Comparing x with the left edge keeps out other columns at the same height. The substr
        // drops the blank that getline leaves in front of the text.
        if (x == rect.left && y >= rect.top && y < rect.bottom)
            lines[y] += (lines[y].empty() ? "" : " ") + sText.substr(1);
    }
    std::string sAll;
    for (const auto& [y, sLine] : lines)
        sAll += (sAll.empty() ? "" : " | ") + sLine;
    return sAll;
}

// A status or start time wider than its line wraps onto lines the row has
// to spare instead of ending in "...".
TEST_F(ActiveCallListCtrlTest, LongStatusAndStartTimeWrapWhole)
{
    const int iRow = m_list.AddItem(1);
    m_list.SetItemText(iRow, ECallRowText::Name, "Bob");
    // At 52 characters this is too long for the 47 of a line; the words up to "on" make exactly
    // 47, so "this" moves to the next one.
    m_list.SetItemText(iRow, ECallRowText::StatusLine1, "The call failed due to sound device problems on this");
    m_list.SetItemText(iRow, ECallRowText::StatusLine2, "computer.");
    m_list.SetItemText(iRow, ECallRowText::RateLine1, "This call is FREE!");
    // "Today," and the date would need 6 + 1 + 10 = 17 characters, the date and the time 10 + 1 +
    // 8 = 19. Both exceed 15, so each part gets its own line.
    m_list.SetItemText(iRow, ECallRowText::StartTime, "Today, 17-12-2026 21:46:00");
    m_list.SetItemText(iRow, ECallRowText::Duration, "00:00:04");
    // Characters half the font's height wide: 47 fit a status line (10
    // pixels), 15 the right column (12 pixels).
    CFakeDc dc;
    m_list.Paint(dc);
    const CActiveCallListModel& model = m_list.Model();
    EXPECT_EQ(DrawnIn(dc.Log(), model.GetStatusBlockRect(iRow)),
        "The call failed due to sound device problems on | this | computer. | This call is FREE!");
    EXPECT_EQ(DrawnIn(dc.Log(), model.GetTextRect(iRow, ECallRowText::StartTime)), "Today, | 17-12-2026 | 21:46:00");
    EXPECT_EQ(DrawnIn(dc.Log(), model.GetTextRect(iRow, ECallRowText::Duration)), "00:00:04");
}

} // namespace
} // namespace Zeq::Ng
