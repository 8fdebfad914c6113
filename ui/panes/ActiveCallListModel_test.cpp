/*
 * Drives the list model with rows, sizes, scroll codes and mouse points and compares the results
 * with worked numbers. The table tests bring the model to a known state for each case. The click
 * and drag tests are sequences instead, where a step relies on the selection, press or scroll
 * position left by earlier ones. The expected pixels follow from the 88-pixel rows and the line
 * edges, so a change to the geometry means working them out again.
 */
#include "ui/panes/ActiveCallListModel.h"

#include <gtest/gtest.h>

#include "platform/ui/ScrollBars.h"

namespace Zeq::Ng {
namespace {

using Platform::POINT;
using Platform::RECT;

class ActiveCallListModelTest : public ::testing::Test
{
protected:
    // Rows with the data 10, 11, ... in a list of that size.
    void Fill(int iRows, int32_t iWidth, int32_t iHeight)
    {
        for (int i = 0; i < iRows; ++i)
            m_model.AddItem(10 + i);
        m_model.SetClientSize(iWidth, iHeight);
    }
    // A point 40 pixels down the row. Taking off the scroll position makes it hit the same row
    // wherever the list is scrolled.
    POINT InRow(int iRow) const { return {100, iRow * CActiveCallListModel::kRowHeight + 40 - m_model.GetScrollPos()}; }

    CActiveCallListModel m_model;
};

TEST_F(ActiveCallListModelTest, ScrollRangeCoversTheRowsBeyondTheHeight)
{
    struct TCase
    {
        int iRows;
        int32_t iHeight;
        int32_t iMax;
        int32_t iLimit;
    };
    // Three rows are 264 pixels: maximum 263, limit 263 - 200 + 1 = 64. At 175, one pixel short of
    // two rows, 175 < 175 fails and no bar shows; 174 gives a limit of 175 - 174 + 1 = 2.
    const TCase cases[] = {
        {3, 200, 263, 64},
        {2, 176, 0, 0},
        {2, 175, 0, 0},
        {2, 174, 175, 2},
        {0, 200, 0, 0},
    };
    for (const TCase& test : cases) {
        CActiveCallListModel model;
        for (int i = 0; i < test.iRows; ++i)
            model.AddItem(i);
        model.SetClientSize(300, test.iHeight);
        EXPECT_EQ(model.GetScrollMax(), test.iMax) << test.iRows << " in " << test.iHeight;
        EXPECT_EQ(model.IsScrollBarShown(), test.iMax != 0) << test.iRows << " in " << test.iHeight;
        EXPECT_EQ(model.GetScrollLimit(), test.iLimit) << test.iRows << " in " << test.iHeight;
    }
}

TEST(ActiveCallListModelFlowTest, StatusTextsKeepTheirLinesUntilOneWrapsThenShareTheFour)
{
    struct TCase
    {
        std::array<int, kStatusLineCount> needed;
        std::array<TLineSpan, kStatusLineCount> spans;
    };
    // The first two cases sum to 4 with empty texts counted as one, and keep fixed lines; the
    // others sum to more and share. A span of count 0 still carries the next free line, hence {4,
    // 0} once all four are taken.
    const TCase cases[] = {
        // Each on its own line, empty ones too, as the row is laid out.
        {{1, 0, 1, 0}, {{{0, 1}, {1, 1}, {2, 1}, {3, 1}}}},
        {{0, 0, 0, 0}, {{{0, 1}, {1, 1}, {2, 1}, {3, 1}}}},
        // A wrap that the empty lines after it make room for.
        {{2, 1, 1, 0}, {{{0, 2}, {2, 1}, {3, 1}, {4, 0}}}},
        {{3, 0, 1, 0}, {{{0, 3}, {3, 0}, {3, 1}, {4, 0}}}},
        {{2, 0, 1, 0}, {{{0, 2}, {2, 0}, {2, 1}, {3, 0}}}},
        // Too long: every later text keeps one line.
        {{6, 1, 1, 0}, {{{0, 2}, {2, 1}, {3, 1}, {4, 0}}}},
        {{1, 1, 5, 1}, {{{0, 1}, {1, 1}, {2, 1}, {3, 1}}}},
        {{0, 0, 0, 9}, {{{0, 0}, {0, 0}, {0, 0}, {0, 4}}}},
    };
    for (const TCase& test : cases) {
        const auto spans = CActiveCallListModel::FlowStatusLines(test.needed);
        for (size_t i = 0; i < spans.size(); ++i)
            EXPECT_EQ(spans[i], test.spans[i]) << "text " << i << " of " << test.needed[0] << "," << test.needed[1]
                                                << "," << test.needed[2] << "," << test.needed[3];
    }
}

TEST_F(ActiveCallListModelTest, ScrollCodesMoveWithinTheRange)
{
    using namespace Platform;
    struct TCase
    {
        int32_t iFrom;
        UINT uiCode;
        int32_t iTrack;
        int32_t iTo;
        bool bChanged;
    };
    // 5 rows (440 px) in 200 px: positions 0 to 240.
    const TCase cases[] = {
        {0, SB_LINEDOWN, 0, 18, true},
        {240, SB_LINEDOWN, 0, 240, false},
        {230, SB_LINEDOWN, 0, 240, true},
        {0, SB_LINEUP, 0, 0, false},
        {10, SB_LINEUP, 0, 0, true},
        {30, SB_PAGEDOWN, 0, 230, true},
        {100, SB_PAGEDOWN, 0, 240, true},
        {150, SB_PAGEUP, 0, 0, true},
        {0, SB_THUMBTRACK, 77, 77, true},
        {0, SB_THUMBPOSITION, 500, 240, true},
        {50, SB_TOP, 0, 0, true},
        {50, SB_BOTTOM, 0, 240, true},
        {50, SB_ENDSCROLL, 0, 50, false},
    };
    // A page is the client height, so 30 + 200 = 230 stands while 100 + 200 is cut to 240, as is
    // the tracked 500. SB_ENDSCROLL falls to the default and moves nothing.
    Fill(5, 300, 200);
    for (const TCase& test : cases) {
        // Brings the model to the case's start. The result is false when it is already there, so
        // the position is asserted instead.
        m_model.VScroll(SB_THUMBTRACK, test.iFrom);
        ASSERT_EQ(m_model.GetScrollPos(), test.iFrom);
        EXPECT_EQ(m_model.VScroll(test.uiCode, test.iTrack), test.bChanged) << test.uiCode << " from " << test.iFrom;
        EXPECT_EQ(m_model.GetScrollPos(), test.iTo) << test.uiCode << " from " << test.iFrom;
    }
}

TEST_F(ActiveCallListModelTest, RowGeometryFollowsTheScrollPosition)
{
    Fill(3, 300, 200);
    m_model.VScroll(Platform::SB_THUMBTRACK, 20);
    // Row 1 spans 68 to 156 at position 20.
    EXPECT_EQ(m_model.GetRowRect(1), (RECT {0, 68, 300, 156}));
    // The row's middle is 68 + 44 = 112 and the box reaches 25 pixels each way. The overlay starts
    // at 60 - 24 = 36 and 137 - 24 = 113.
    EXPECT_EQ(m_model.GetPictureRect(1), (RECT {10, 87, 60, 137}));
    EXPECT_EQ(m_model.GetOverlayRect(1, {24, 24}), (RECT {36, 113, 60, 137}));
    struct TCase
    {
        ECallRowText eText;
        RECT rect;
    };
    // Line edges are added to the row's top, so Name runs from 68 + 5 to 68 + 23; the right edge
    // is 300 - 95 = 205. The time column splits at 68 + 44 = 112.
    const TCase cases[] = {
        {ECallRowText::Name, {70, 73, 205, 91}},
        {ECallRowText::StatusLine1, {70, 91, 205, 103}},
        {ECallRowText::StatusLine2, {70, 103, 205, 115}},
        {ECallRowText::RateLine1, {70, 115, 205, 127}},
        {ECallRowText::RateLine2, {70, 127, 205, 139}},
        {ECallRowText::LinkLine, {70, 139, 205, 151}},
        {ECallRowText::StartTime, {200, 68, 295, 112}},
        {ECallRowText::Duration, {200, 112, 295, 156}},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(m_model.GetTextRect(1, test.eText), test.rect) << static_cast<int>(test.eText);
    // The rows meet at y 68: 67 + 20 = 87 is still in row 0, 68 + 20 = 88 in row 1. An x of 300 is
    // one past the client's last pixel.
    EXPECT_EQ(m_model.HitTest({5, 67}), 0);
    EXPECT_EQ(m_model.HitTest({5, 68}), 1);
    EXPECT_EQ(m_model.HitTest({5, 199}), 2);
    EXPECT_EQ(m_model.HitTest({300, 100}), -1);
}

TEST_F(ActiveCallListModelTest, ArrowKeysWrapAndScrollTheRowIntoView)
{
    Fill(3, 300, 200);
    struct TCase
    {
        int iSelected; // -1: none
        bool bDown;
        int iExpected;
        int32_t iScrollPos;
    };
    // Row 2 spans 176 to 264, so showing it in 200 pixels scrolls by 64. Rows 0 and 1 already fit
    // at position 0.
    const TCase cases[] = {
        {-1, true, 0, 0},
        {-1, false, 2, 64},
        {2, true, 0, 0},
        {0, false, 2, 64},
        {0, true, 1, 0},
    };
    for (const TCase& test : cases) {
        m_model.ClearSelection();
        // SelectOnly does not scroll, so a position of 64 left by an earlier case would otherwise
        // remain for row 1 and fail its expected 0.
        m_model.VScroll(Platform::SB_TOP);
        if (test.iSelected >= 0)
            m_model.SelectOnly(test.iSelected);
        EXPECT_EQ(m_model.SelectNext(test.bDown), test.iExpected) << test.iSelected << test.bDown;
        EXPECT_EQ(m_model.GetSelectedCount(), 1);
        EXPECT_TRUE(m_model.GetItem(test.iExpected)->bFocused);
        EXPECT_EQ(m_model.GetScrollPos(), test.iScrollPos) << test.iSelected << test.bDown;
    }
}

TEST_F(ActiveCallListModelTest, ClicksSelectAsAListViewDoes)
{
    // The rows take 264 of the 300 pixels, which leaves empty space for the click at y 290.
    Fill(3, 300, 300);
    // A plain click on an unselected row reports it on press and release.
    EXPECT_EQ(m_model.OnLButtonDown(InRow(1), false, false), 1);
    EXPECT_EQ(m_model.OnLButtonUp(InRow(1), false, false), 1);
    // Ctrl adds a row, and takes a selected one away without a report.
    EXPECT_EQ(m_model.OnLButtonDown(InRow(2), true, false), 2);
    // Ctrl must be passed on release too: a plain release would select row 2 alone and drop row 1.
    m_model.OnLButtonUp(InRow(2), true, false);
    EXPECT_EQ(m_model.GetSelectedCount(), 2);
    EXPECT_EQ(m_model.OnLButtonDown(InRow(1), true, false), std::nullopt);
    m_model.OnLButtonUp(InRow(1), true, false);
    EXPECT_EQ(m_model.GetFirstSelectedItem(), 2);
    EXPECT_TRUE(m_model.GetItem(1)->bFocused);
    // The right button keeps a selected row's selection, takes an unselected
    // row alone, and empty space clears.
    m_model.OnLButtonDown(InRow(0), true, false);
    EXPECT_EQ(m_model.OnRButtonDown(InRow(2)), std::nullopt);
    EXPECT_EQ(m_model.GetSelectedCount(), 2);
    EXPECT_EQ(m_model.OnRButtonDown(InRow(1)), 1);
    EXPECT_EQ(m_model.GetSelectedCount(), 1);
    m_model.OnRButtonDown({100, 290});
    EXPECT_EQ(m_model.GetSelectedCount(), 0);
    // Released over another row: the press's selection stays alone.
    m_model.OnLButtonDown(InRow(0), false, false);
    EXPECT_EQ(m_model.OnLButtonUp(InRow(1), false, false), std::nullopt);
    EXPECT_EQ(m_model.GetFirstSelectedItem(), 0);
    EXPECT_EQ(m_model.GetNextSelectedItem(0), -1);
}

TEST_F(ActiveCallListModelTest, DragStartsPastTwoPixelsAndAutoScrollsNearTheEdges)
{
    Fill(5, 300, 200);
    m_model.VScroll(Platform::SB_THUMBTRACK, 100);
    // At position 100 this is content pixel 200, inside row 2, which covers 176 to 263.
    m_model.OnLButtonDown({100, 100}, false, false);
    EXPECT_FALSE(m_model.OnDragMove({102, 98}));
    // Inside the top zone, but no drag has started yet, so the answer is 0.
    EXPECT_EQ(m_model.AutoScrollDirection({100, 5}), 0);
    EXPECT_TRUE(m_model.OnDragMove({100, 103}));
    EXPECT_EQ(m_model.GetDraggedItem(), 2);
    EXPECT_EQ(m_model.AutoScrollDirection({100, 19}), -1);
    EXPECT_EQ(m_model.AutoScrollDirection({100, 20}), 0);
    EXPECT_EQ(m_model.AutoScrollDirection({100, 181}), 1);
    EXPECT_EQ(m_model.AutoScrollDirection({100, 180}), 0);
    m_model.VScroll(Platform::SB_BOTTOM);
    // The pointer is in the lower zone, but the position is already at its limit of 240.
    EXPECT_EQ(m_model.AutoScrollDirection({100, 190}), 0);
    m_model.VScroll(Platform::SB_TOP);
    EXPECT_EQ(m_model.AutoScrollDirection({100, 5}), 0);
    // Releasing ends the drag and selects nothing.
    EXPECT_EQ(m_model.OnLButtonUp({100, 103}, false, false), std::nullopt);
    EXPECT_FALSE(m_model.IsDragging());
    // At position 0 a live drag at y 190 would give 1, so the 0 shows that the release ended it.
    EXPECT_EQ(m_model.AutoScrollDirection({100, 190}), 0);
}

TEST_F(ActiveCallListModelTest, RowsByDataAndUnchangedTexts)
{
    Fill(3, 300, 200);
    EXPECT_TRUE(m_model.SetItemText(1, ECallRowText::Name, "Bob"));
    EXPECT_FALSE(m_model.SetItemText(1, ECallRowText::Name, "Bob"));
    EXPECT_FALSE(m_model.SetItemText(7, ECallRowText::Name, "Bob"));
    EXPECT_TRUE(m_model.SetItemOnHold(1, true));
    EXPECT_FALSE(m_model.SetItemOnHold(1, true));
    EXPECT_EQ(m_model.GetItemData(7), -1);
    EXPECT_FALSE(m_model.IsItemSelected(-1));
    EXPECT_TRUE(m_model.RemoveItemByData(10));
    EXPECT_FALSE(m_model.RemoveItemByData(10));
    // Data 11 moves up from row 1 to row 0, and its texts move with it.
    EXPECT_EQ(m_model.FindItemByData(11), 0);
    EXPECT_EQ(m_model.GetItem(0)->Text(ECallRowText::Name), "Bob");
    // Two rows fit: the bar goes and the position returns to 0.
    EXPECT_FALSE(m_model.IsScrollBarShown());
    m_model.DeleteAllItems();
    EXPECT_EQ(m_model.GetItemCount(), 0);
}

} // namespace
} // namespace Zeq::Ng
