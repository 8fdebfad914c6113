/*
 * Drives the control wrappers in real windows and checks what they report, what they send to their
 * parent and what Qt paints. The fixture's parent records notices, scroll codes, box changes and
 * click points, which the cases compare with exact lists. Input comes either through the wrapper's
 * calls or as synthetic Qt events on the widget WidgetOf returns, so both directions of the bridge
 * are covered. Where setup sends notices of its own, the record is cleared before the step under
 * test. Small subclasses answer reflected notifications, header messages and custom draw, and the
 * paint cases grab a widget and read single pixels.
 */
#include "platform/ui/CommonControls.h"

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QCursor>
#include <QToolTip>
#include <QTreeWidget>
#include <QWidget>

#include "platform/LocalTime.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/ListCheckBoxes.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Platform {
namespace {

// One recorded notification. The defaulted comparison lets a whole sequence be checked against a
// literal list, order included; fields a notification does not fill keep -1 or 0.
struct TNotice
{
    // The control's id, except for a tooltip's text request, where idFrom is the tool's window
    // handle.
    UINT uiId;
    UINT uiCode;
    // The row of a list notification and -1 for tabs and date pickers; for a text request it holds
    // uFlags instead.
    int iItem;
    UINT uiNewState;
    // The item data sent along with a list notification, 0 where the sender gave none.
    LPARAM lParam;
    bool operator==(const TNotice&) const = default;
};

// Records the notifications and scroll messages of its controls.
class CRecordingParent : public CWnd
{
public:
    std::vector<TNotice> m_notices;
    std::vector<std::pair<UINT, int>> m_scrolls; // code, position
    // Box changes (item, old and new state image) and click points.
    std::vector<std::tuple<int, UINT, UINT>> m_boxes;
    std::vector<POINT> m_clicks;
    // The answer to a tooltip's text request.
    std::string m_sTipText;

protected:
    // What a control took back (reflected) never shows here.
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // The base class goes first and its true ends the matter. Recording before this call would
        // also list the clicks that a control handles itself.
        if (CWnd::OnNotify(wParam, lParam, pResult))
            return true;
        // Only the common header is read until the code is known; the code then decides which
        // larger record lParam is cast to.
        const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
        if (pHeader->code == TTN_NEEDTEXT) {
            auto* pInfo = reinterpret_cast<NMTTDISPINFO*>(lParam);
            m_notices.push_back({static_cast<UINT>(pHeader->idFrom), pHeader->code, int(pInfo->uFlags), 0, 0});
            // The caller reads this pointer after the handler has returned, so it points into a
            // member. A string local to this method would be gone by then.
            pInfo->lpszText = m_sTipText.c_str();
            return true;
        }
        // Custom draw comes with every paint, so recording it would make the exact lists depend on
        // how often the window was repainted. False leaves the drawing to the default.
        if (pHeader->code == NM_CUSTOMDRAW)
            return false;
        TNotice notice {static_cast<UINT>(pHeader->idFrom), pHeader->code, -1, 0, 0};
        // Tab and date notifications are not read as list records; their notice stays as built,
        // for example {9, TCN_SELCHANGE, -1, 0, 0}.
        if (pHeader->code != TCN_SELCHANGE && pHeader->code != DTN_DATETIMECHANGE) {
            const auto* pList = reinterpret_cast<const NMLISTVIEW*>(lParam);
            notice.iItem = pList->iItem;
            notice.uiNewState = pList->uNewState;
            notice.lParam = pList->lParam;
            // Old and new state are joined so that a change to or from no image counts too. A
            // plain selection change has none of these bits and goes to m_notices alone.
            if (pHeader->code == LVN_ITEMCHANGED && ((pList->uNewState | pList->uOldState) & LVIS_STATEIMAGEMASK) != 0)
                m_boxes.emplace_back(pList->iItem, pList->uOldState, pList->uNewState);
            if (pHeader->code == NM_CLICK)
                m_clicks.push_back(pList->ptAction);
        }
        m_notices.push_back(notice);
        // Recording does not count as handling: the sender still gets the answer for a
        // notification nobody took.
        return false;
    }
    LRESULT OnHScroll(WPARAM wParam, LPARAM)
    {
        // The low word is the scroll code and the high word the position, so one line step to 5 is
        // stored as {TB_LINEDOWN, 5}.
        m_scrolls.emplace_back(LOWORD(wParam), static_cast<int>(HIWORD(wParam)));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// Only scrolling needs an entry in the map; notifications come in through the OnNotify override.
BEGIN_MESSAGE_MAP(CRecordingParent, CWnd)
ON_MESSAGE(WM_HSCROLL, OnHScroll)
END_MESSAGE_MAP()

int CompareDataDescending(LPARAM lParam1, LPARAM lParam2, LPARAM)
{
    // Compares instead of subtracting, because an LPARAM difference may not fit the int result.
    // Data 11 against 10 gives -1, so the larger value goes to the top.
    return lParam1 > lParam2 ? -1 : lParam1 < lParam2 ? 1 : 0;
}

// Gives each case its own visible parent, 400 by 300 pixels, with an empty record.
class CommonControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 420, 320}, nullptr, 0));
        // Mouse events and grabs need a window that is really on screen, so no case starts before
        // it is exposed. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_parent)));
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        // Runs the events still queued when the window went, so that they do not reach into the
        // next case.
        PumpUntilIdle();
    }
    // A report list with two columns of 100 pixels and its header bound.
    void CreateTwoColumnList(CListCtrl& list, CHeaderCtrl& header, UINT uiId)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, which is why
        // callers check HasFatalFailure before they go on.
        ASSERT_TRUE(list.Create(
            "SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT {0, 0, 300, 200}, &m_parent, uiId));
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
        list.InsertColumn(1, "Number", LVCFMT_LEFT, 100);
        ASSERT_NE(list.GetHeaderCtrl(), nullptr);
        // The list has already made the header window; the wrapper is only bound to it. With both
        // columns 100 wide, the divider the cases aim at lies at x = 100.
        ASSERT_TRUE(header.SubclassWindow(list.GetHeaderCtrl()->m_hWnd));
        PumpUntilIdle();
    }
    CRecordingParent m_parent;
};

// Selecting an item of a single-selection list takes the selection from
// the one selected before, and tells the parent both.
TEST_F(CommonControlsTest, ASingleSelectionListKeepsOneSelectedItem)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create("SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL,
        RECT {0, 0, 300, 200}, &m_parent, 9));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
    for (const char* pszName : {"a", "b", "c"})
        list.InsertItem(list.GetItemCount(), pszName);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    PumpUntilIdle();
    // Drops what the first selection sent, leaving only the move from row 0 to row 2 to be judged.
    m_parent.m_notices.clear();
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // Repeats a state the row already has, which must not send a second notice.
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    PumpUntilIdle();
    EXPECT_EQ(list.GetSelectedCount(), 1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    // The order counts: row 0 loses its selection (new state 0) before row 2 reports
    // LVIS_SELECTED.
    EXPECT_EQ(m_parent.m_notices,
        (std::vector<TNotice> {{9, LVN_ITEMCHANGED, 0, 0, 0}, {9, LVN_ITEMCHANGED, 2, LVIS_SELECTED, 0}}));
}

// Takes one sorted list through inserting, clicking, deleting and sorting. The steps build on each
// other: row numbers and item data used later come from the order the earlier steps left.
TEST_F(CommonControlsTest, TheReportListSortsNotifiesAndDeletes)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create("SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SORTASCENDING,
        RECT {0, 0, 300, 200}, &m_parent, 7));
    EXPECT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(list.InsertColumn(1, "Number", LVCFMT_RIGHT, 100), 1);
    EXPECT_EQ(list.InsertItem(0, "bob"), 0);
    // The requested index gives way to the sort order: "carol" asks for 0 but lands after "bob",
    // at 1.
    EXPECT_EQ(list.InsertItem(0, "carol"), 1);
    // Case is ignored, and an index past the end is no error, so "Alice" goes to the top. The rows
    // are now Alice, bob, carol.
    EXPECT_EQ(list.InsertItem(5, "Alice"), 0);
    for (int i = 0; i < 3; ++i) {
        // Numbers the rows from the top after all inserts: Alice gets 10, bob 11 and carol 12, the
        // values the notices carry below.
        list.SetItemData(i, static_cast<DWORD_PTR>(10 + i));
        list.SetItemText(i, 1, std::to_string(100 + i));
    }
    EXPECT_EQ(list.GetItemText(1, 0), "bob");
    EXPECT_EQ(list.GetItemText(1, 1), "101");
    EXPECT_EQ(list.GetColumnWidth(0), 120);
    // Lets the pending layout finish before row rectangles are read from the tree.
    PumpUntilIdle();

    auto* pTree = static_cast<QTreeWidget*>(WidgetOf(list));
    const QRect row = pTree->visualItemRect(pTree->topLevelItem(1));
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    const QHeaderView* pHeader = pTree->header();
    // Ten pixels into the second section, clear of the divider, where a press would start a resize
    // instead of a column click.
    QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, Qt::NoModifier,
        QPoint(pHeader->sectionViewportPosition(1) + 10, pHeader->height() / 2));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(list.GetSelectedCount(), 1);
    // Clearing the selection from code is reported like a user's change, with new state 0.
    list.SetItemState(1, 0, LVIS_SELECTED);
    ASSERT_TRUE(list.DeleteItem(2));
    // Changes and deletions carry the row's item data (11 for bob, 12 for carol), while the click
    // records carry 0. The column click has no row and keeps -1.
    const std::vector<TNotice> expected {{7, LVN_ITEMCHANGED, 1, LVIS_SELECTED, 11}, {7, NM_CLICK, 1, 0, 0},
        {7, NM_DBLCLK, 1, 0, 0}, {7, LVN_COLUMNCLICK, -1, 0, 0}, {7, LVN_ITEMCHANGED, 1, 0, 11},
        {7, LVN_DELETEITEM, 2, 0, 12}};
    std::vector<TNotice> seen;
    // A double click presses again on the selected item: no new change.
    for (const TNotice& notice : m_parent.m_notices) {
        // Drops a click that directly follows a double click, as the extra presses of the double
        // click may report one.
        if (notice.uiCode != NM_CLICK || seen.empty() || seen.back().uiCode != NM_DBLCLK)
            seen.push_back(notice);
    }
    // Merges equal neighbours, such as the single click and the first press of the double click.
    // Click, click, double click, click thus shrinks to click, double click.
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen, expected);

    // With carol gone the rows are Alice and bob, so "dave" goes to the end.
    const int iDave = list.InsertItem(0, "dave");
    EXPECT_EQ(iDave, 2);
    list.SetItemData(iDave, 5);
    // The item data 10, 11, 5 sorts downwards to 11, 10, 5, which puts bob first, Alice second and
    // dave last.
    ASSERT_TRUE(list.SortItems(CompareDataDescending, 0));
    EXPECT_EQ(list.GetItemText(0, 0), "bob");
    EXPECT_EQ(list.GetItemText(2, 0), "dave");
    EXPECT_EQ(list.GetItemData(2), 5u);
    EXPECT_FALSE(list.DeleteItem(9));
}

// The rows' texts by item data, and the column and direction a sort uses.
struct TRowSort
{
    // Borrowed, not owned: the texts must outlive the sort. A row's item data is its index in this
    // vector.
    const std::vector<std::array<std::string, 2>>* pTexts;
    int iColumn;
    bool bAscending;

    bool Less(size_t a, size_t b) const
    {
        const int iOrder = QString::compare(QString::fromStdString((*pTexts)[a][iColumn]),
            QString::fromStdString((*pTexts)[b][iColumn]), Qt::CaseInsensitive);
        return bAscending ? iOrder < 0 : iOrder > 0;
    }
};

// Makes a three-way answer from two strict comparisons. "anna" and "Anna" give 0, so their order
// after the sort depends on the list keeping ties as they were.
int CompareRowTexts(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    // The sort's free parameter carries the address of a TRowSort on the caller's stack, valid
    // only while SortItems runs.
    const auto& sort = *reinterpret_cast<const TRowSort*>(lParamSort);
    const auto a = static_cast<size_t>(lParam1);
    const auto b = static_cast<size_t>(lParam2);
    return sort.Less(a, b) ? -1 : sort.Less(b, a) ? 1 : 0;
}

// A sorted insert goes before the first row whose text is greater (case
// aside), whichever order a sort, renaming or deleting left the rows in.
TEST_F(CommonControlsTest, ASortedInsertGoesBeforeTheFirstGreaterRowInAnyOrder)
{
    struct TCase
    {
        const char* pName;
        int iSortColumn; // -1: no sort, the rows are renamed instead
        bool bAscending;
    };
    const TCase cases[] = {{"by the first column", 0, true}, {"by the first column, descending", 0, false},
        {"by the second column", 1, true}, {"by the second column, descending", 1, false},
        {"renamed, not sorted", -1, true}};
    // Picked for trouble: pairs that differ only in case, with and without umlauts, an empty text,
    // and "b" as the beginning of "bert". Twelve names for far more rows also make many
    // duplicates.
    static const char* const names[] = {"anna", "Anna", "BERT", "bert", "carla", "Dieter", "eva", "\u00c4rger",
        "\u00e4rger", "zora", "", "b"};
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.pName);
        CListCtrl list;
        ASSERT_TRUE(list.Create("SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SORTASCENDING,
            RECT {0, 0, 300, 200}, &m_parent, 7));
        list.InsertColumn(0, "Name");
        list.InsertColumn(1, "City");
        // Only grows. A deleted row leaves its entry behind, because removing it would shift the
        // indexes that other rows hold as item data.
        std::vector<std::array<std::string, 2>> texts;
        std::vector<size_t> rows; // item data from the top, as the list should hold them
        // The fixed seed and the plain remainders give the same sequence on every run, so a
        // failure can be repeated.
        std::mt19937 random(23);
        const auto pick = [&] { return std::string(names[random() % std::size(names)]); };
        // Adds one row to the model and to the list and compares the places. Rows that are equal
        // or smaller are passed over, so a duplicate goes after the first run of such rows. When
        // the rows stand as zora, anna, a new "bert" goes to 0, as zora is already greater; a
        // binary search would not find that place in unsorted rows.
        const auto insert = [&] {
            texts.push_back({pick(), std::to_string(random() % 5)});
            const QString sNew = QString::fromStdString(texts.back()[0]);
            size_t uiAt = 0;
            while (uiAt < rows.size()
                && QString::compare(QString::fromStdString(texts[rows[uiAt]][0]), sNew, Qt::CaseInsensitive) <= 0)
                ++uiAt;
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(uiAt), texts.size() - 1);
            const int iRow = list.InsertItem(0, texts.back()[0]);
            // Checked before the row is used, since the next two calls write to this index. The
            // ASSERT leaves only the lambda, so each call is wrapped in ASSERT_NO_FATAL_FAILURE.
            ASSERT_EQ(iRow, static_cast<int>(uiAt)) << texts.back()[0];
            list.SetItemText(iRow, 1, texts.back()[1]);
            list.SetItemData(iRow, texts.size() - 1);
        };
        // Disturbs the order in the list and the model alike, either by the case's sort or by
        // renaming rows where they stand.
        const auto reorder = [&] {
            if (test.iSortColumn >= 0) {
                const TRowSort sort {&texts, test.iSortColumn, test.bAscending};
                // Stable, so ties keep their earlier order. The list has to do the same, or the
                // comparison of item data at the end fails.
                std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) { return sort.Less(a, b); });
                ASSERT_TRUE(list.SortItems(CompareRowTexts, reinterpret_cast<LPARAM>(&sort)));
                return;
            }
            // Renaming must not move a row, so only the text changes and the model's order stays.
            // A row picked twice simply keeps its last text.
            for (int i = 0; i < 4; ++i) {
                const size_t uiRow = random() % rows.size();
                texts[rows[uiRow]][0] = pick();
                ASSERT_TRUE(list.SetItemText(static_cast<int>(uiRow), 0, texts[rows[uiRow]][0]));
            }
        };
        for (int i = 0; i < 30; ++i)
            ASSERT_NO_FATAL_FAILURE(insert());
        ASSERT_NO_FATAL_FAILURE(reorder());
        // The 90 steps make 12 deletions (multiples of 7), 3 reorderings (30, 60 and 90) and 75
        // inserts. With the 30 rows from before, 93 remain, so the random row picks never meet an
        // empty list.
        for (int iStep = 1; iStep <= 90; ++iStep) {
            if (iStep % 7 == 0) {
                const size_t uiRow = random() % rows.size();
                ASSERT_TRUE(list.DeleteItem(static_cast<int>(uiRow)));
                rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(uiRow));
            } else if (iStep % 30 == 0) {
                ASSERT_NO_FATAL_FAILURE(reorder());
            } else {
                ASSERT_NO_FATAL_FAILURE(insert());
            }
        }
        ASSERT_EQ(list.GetItemCount(), static_cast<int>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            // Item data is unique to a row, so this also finds two rows with equal texts that
            // changed places.
            EXPECT_EQ(list.GetItemData(static_cast<int>(i)), rows[i]) << "row " << i;
            EXPECT_EQ(list.GetItemText(static_cast<int>(i), 0), texts[rows[i]][0]) << "row " << i;
        }
    }
}

// A sort moves the rows, not the user's place: the selected rows and the
// focused one stay selected and focused where they land, nobody is told of
// a change, and each row keeps its texts, image and item data.
TEST_F(CommonControlsTest, SortingKeepsSelectionFocusAndRowsWithoutNotices)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create(
        "SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT {0, 0, 300, 200}, &m_parent, 8));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
    list.InsertColumn(1, "Number", LVCFMT_LEFT, 100);
    for (int i = 0; i < 6; ++i) {
        // Text, image, number and data all derive from i, so any of them shows where a row came
        // from: row 4 is "e", image 14, number 104, data 4.
        list.InsertItem(i, std::string(1, static_cast<char>('a' + i)), 10 + i);
        list.SetItemText(i, 1, std::to_string(100 + i));
        list.SetItemData(i, static_cast<DWORD_PTR>(i));
    }
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(4, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    PumpUntilIdle();
    // The selecting above was reported; from here on the record must stay empty.
    m_parent.m_notices.clear();

    ASSERT_TRUE(list.SortItems(CompareDataDescending, 0));
    PumpUntilIdle();
    EXPECT_TRUE(m_parent.m_notices.empty());
    for (int i = 0; i < 6; ++i) {
        // Sorting downwards by data mirrors the six rows: the former row 4 is now at 1, and the
        // former row 1 at 4.
        const int iWas = 5 - i;
        LVITEM item;
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
        item.iItem = i;
        // Limits the state read to these two bits, so the comparison below is not upset by others.
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        ASSERT_TRUE(list.GetItem(&item));
        EXPECT_EQ(item.sText, std::string(1, static_cast<char>('a' + iWas)));
        EXPECT_EQ(list.GetItemText(i, 1), std::to_string(100 + iWas));
        EXPECT_EQ(item.iImage, 10 + iWas);
        EXPECT_EQ(item.lParam, iWas);
        const UINT uiState = iWas == 1 ? LVIS_SELECTED : iWas == 4 ? LVIS_SELECTED | LVIS_FOCUSED : 0;
        EXPECT_EQ(item.state, uiState) << "row " << i;
    }
    EXPECT_EQ(list.GetSelectedCount(), 2);
    // The search runs from the top and so meets the former row 4 first, now at 1.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
}

// The boxes of a check-box list: set and read as state images, turned over
// by a click on the box or by Space, each change told with old and new
// image; a click tells where in the row it was.
TEST_F(CommonControlsTest, CheckBoxRowsTellTheirChangesAndClickPoints)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create("SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER,
        RECT {0, 0, 300, 200}, &m_parent, 11));
    list.InsertColumn(0, "", LVCFMT_LEFT, 300);
    // Added before the boxes are switched on, to show that the style reaches rows already there as
    // well as later ones.
    list.InsertItem(0, "before");
    EXPECT_EQ(list.GetItemState(0, LVIS_STATEIMAGEMASK), 0u);
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    list.InsertItem(1, "after");
    PumpUntilIdle();
    m_parent.m_notices.clear();
    EXPECT_EQ(list.GetItemState(0, LVIS_STATEIMAGEMASK), kStateImageUnticked);
    EXPECT_EQ(list.GetItemState(1, LVIS_STATEIMAGEMASK), kStateImageUnticked);

    ASSERT_TRUE(ListView_SetCheckState(list, 1, true));
    // Ticking a ticked box is no change and must leave no entry in m_boxes.
    ListView_SetCheckState(list, 1, true);
    EXPECT_TRUE(ListView_GetCheckState(list, 1));
    EXPECT_FALSE(ListView_GetCheckState(list, 0));
    // Another state image leaves the box as it is.
    list.SetItemState(1, INDEXTOSTATEIMAGEMASK(3), LVIS_STATEIMAGEMASK);
    EXPECT_TRUE(ListView_GetCheckState(list, 1));

    auto* pTree = static_cast<QTreeWidget*>(WidgetOf(list));
    const QRect row = pTree->visualItemRect(pTree->topLevelItem(0));
    // Ten pixels from the row's left edge lies on the box. The click 150 pixels in lies on the
    // label and must not turn the box, even with full row select.
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 10, row.center().y()));
    EXPECT_TRUE(ListView_GetCheckState(list, 0));
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 150, row.center().y()));
    EXPECT_TRUE(ListView_GetCheckState(list, 0));
    // Space acts on the tree's current row, so the row is made current first.
    pTree->setCurrentItem(pTree->topLevelItem(0));
    QTest::keyClick(pTree, Qt::Key_Space);
    EXPECT_FALSE(ListView_GetCheckState(list, 0));
    // Three changes in all: row 1 ticked from code, row 0 ticked by the mouse and unticked by
    // Space. The repeated tick, the other state image and the label click add nothing.
    const std::vector<std::tuple<int, UINT, UINT>> expected {{1, kStateImageUnticked, kStateImageTicked},
        {0, kStateImageUnticked, kStateImageTicked}, {0, kStateImageTicked, kStateImageUnticked}};
    EXPECT_EQ(m_parent.m_boxes, expected);
    ASSERT_EQ(m_parent.m_clicks.size(), 2u);
    EXPECT_EQ(m_parent.m_clicks[0].x, row.left() + 10);
    EXPECT_EQ(m_parent.m_clicks[1].x, row.left() + 150);
    EXPECT_EQ(m_parent.m_clicks[1].y, row.center().y());

    // Setting the styles without LVS_EX_CHECKBOXES takes the boxes away, and even the ticked row 1
    // then has no state image.
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    EXPECT_EQ(list.GetItemState(1, LVIS_STATEIMAGEMASK), 0u);
}

TEST_F(CommonControlsTest, TrackbarTabsProgressStatusAndTips)
{
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create("msctls_trackbar32", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 200, 30}, &m_parent, 8));
    slider.SetRange(0, 10);
    slider.SetPos(4);
    slider.SetLineSize(1);
    QTest::keyClick(WidgetOf(slider), Qt::Key_Right);
    EXPECT_EQ(slider.GetPos(), 5);
    // One key press sends the step and then the end of tracking, both already with the new
    // position: 4 plus a line of 1 is 5.
    EXPECT_EQ(m_parent.m_scrolls, (std::vector<std::pair<UINT, int>> {{TB_LINEDOWN, 5}, {TB_ENDTRACK, 5}}));

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create("SysTabControl32", "", WS_CHILD | WS_VISIBLE, RECT {0, 40, 300, 70}, &m_parent, 9));
    tabs.InsertItem(0, "General");
    tabs.InsertItem(1, "Audio");
    EXPECT_EQ(tabs.SetCurSel(0), 0);
    auto* pTabBar = static_cast<QTabBar*>(WidgetOf(tabs));
    QTest::mouseClick(pTabBar, Qt::LeftButton, Qt::NoModifier, pTabBar->tabRect(1).center());
    EXPECT_EQ(tabs.GetCurSel(), 1);
    // Just one notice: inserting tabs and SetCurSel tell the parent nothing, only the user's click
    // does.
    ASSERT_EQ(m_parent.m_notices.size(), 1u);
    EXPECT_EQ(m_parent.m_notices[0], (TNotice {9, TCN_SELCHANGE, -1, 0, 0}));

    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create("msctls_progress32", "", WS_CHILD | WS_VISIBLE, RECT {0, 80, 200, 90}, &m_parent, 10));
    progress.SetRange32(0, 20);
    progress.SetStep(8);
    progress.StepIt();
    progress.StepIt();
    // StepIt answers the position before the step. Steps of 8 from 0 give 8, then 16, and the
    // third call returns that 16.
    EXPECT_EQ(progress.StepIt(), 16);
    // The third step would reach 24; past 20 the rest is counted from the start of the range, 24 -
    // 20 = 4.
    EXPECT_EQ(progress.GetPos(), 4) << "past the end it starts again";

    CStatusBarCtrl status;
    ASSERT_TRUE(status.Create("msctls_statusbar32", "", WS_CHILD | WS_VISIBLE, RECT {0, 280, 400, 300}, &m_parent, 11));
    // The first part ends at 100 and the second runs to the end of the bar. Indexes 0 and 1 are
    // valid, so the calls with 2 below must fail.
    const int edges[] = {100, -1};
    ASSERT_TRUE(status.SetParts(2, edges));
    EXPECT_TRUE(status.SetText("Online", 1));
    EXPECT_FALSE(status.SetText("x", 2));
    EXPECT_EQ(status.GetText(1), "Online");
    // An icon takes the part's place until it is taken away; the text set
    // meanwhile is the one shown then.
    const uint8_t aiRed[4 * 16 * 16] = {0, 0, 255, 255};
    const HICON hIcon = CreateIconFromBgra(16, 16, aiRed, POINT {}, false);
    EXPECT_TRUE(status.SetIcon(1, hIcon));
    EXPECT_EQ(status.GetIcon(1), hIcon);
    QLabel* pPart = nullptr;
    // The part has no name to search for, so its label is found by its left edge, which is the
    // first part's right edge, 100.
    for (QLabel* pLabel : WidgetOf(status)->findChildren<QLabel*>())
        if (pLabel->geometry().left() == 100)
            pPart = pLabel;
    ASSERT_NE(pPart, nullptr);
    EXPECT_FALSE(pPart->pixmap().isNull());
    EXPECT_TRUE(status.SetText("Away", 1));
    // The new text is stored but must not push the icon out; it shows only once the icon is taken
    // away.
    EXPECT_FALSE(pPart->pixmap().isNull());
    EXPECT_FALSE(status.SetIcon(2, hIcon));
    EXPECT_TRUE(status.SetIcon(1, nullptr));
    EXPECT_EQ(status.GetIcon(1), nullptr);
    EXPECT_EQ(pPart->text(), "Away");
    EXPECT_EQ(status.GetIcon(0), nullptr);
    // The caller owns the icon and destroys it here, after the part has let go of it.
    DestroyIcon(hIcon);

    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&m_parent));
    ASSERT_TRUE(tips.AddTool(&slider, "Volume"));
    EXPECT_EQ(WidgetOf(slider)->toolTip(), "Volume");
    tips.UpdateTipText("Loudness", &slider);
    EXPECT_EQ(WidgetOf(slider)->toolTip(), "Loudness");
    tips.Activate(false);
    // Deactivating empties the widget's own tooltip but keeps the text in the control, which puts
    // it back on activation.
    EXPECT_TRUE(WidgetOf(slider)->toolTip().isEmpty());
    tips.Activate(true);
    EXPECT_EQ(WidgetOf(slider)->toolTip(), "Loudness");
    tips.DestroyWindow();
}

// Reflected custom draw: fills the whole control at the button's pre-erase
// stage or the trackbar's channel stage, and records the stages.
using TStages = std::vector<std::pair<DWORD, DWORD_PTR>>;

// Shared by the button and the trackbar below. The answer at CDDS_PREPAINT asks for the item
// stages; without it a trackbar would not be asked about its channel, tics and thumb.
LRESULT FillOnCustomDraw(const CWnd& wnd, NMHDR* pHeader, TStages& stages)
{
    auto* pDraw = reinterpret_cast<NMCUSTOMDRAW*>(pHeader);
    stages.emplace_back(pDraw->dwDrawStage, pDraw->dwItemSpec);
    RECT client;
    wnd.GetClientRect(&client);
    // Both stages come before the rest is painted: the button's content goes over the pre-erase
    // fill, and the tics and thumb go over the channel's. Filling later would cover them.
    if (pDraw->dwDrawStage == CDDS_PREERASE
        || (pDraw->dwDrawStage == CDDS_ITEMPREPAINT && pDraw->dwItemSpec == TBCD_CHANNEL))
        pDraw->hdc->FillSolidRect(client, RGB(0, 0, 255));
    return pDraw->dwDrawStage == CDDS_PREPAINT ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
}

// A check box that handles its own custom draw through reflection; the stages it saw are kept for
// the test.
class CCustomDrawnCheck : public CButton
{
public:
    TStages m_stages;

protected:
    void OnCustomDraw(NMHDR* pHeader, LRESULT* pResult) { *pResult = FillOnCustomDraw(*this, pHeader, m_stages); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCustomDrawnCheck, CButton)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

class CCustomDrawnSlider : public CSliderCtrl
{
public:
    TStages m_stages;
    // When set, the thumb's stage is answered with CDRF_SKIPDEFAULT, so the style does not draw
    // it.
    bool m_bSkipThumb = false;

protected:
    void OnCustomDraw(NMHDR* pHeader, LRESULT* pResult)
    {
        *pResult = FillOnCustomDraw(*this, pHeader, m_stages);
        const auto* pDraw = reinterpret_cast<const NMCUSTOMDRAW*>(pHeader);
        // Replaces the shared answer for the thumb alone, after the stage has been recorded as
        // usual.
        if (m_bSkipThumb && pDraw->dwDrawStage == CDDS_ITEMPREPAINT && pDraw->dwItemSpec == TBCD_THUMB)
            *pResult = CDRF_SKIPDEFAULT;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCustomDrawnSlider, CSliderCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

TEST_F(CommonControlsTest, ButtonsAndTrackbarsPaintTheirCustomDrawUnderTheStyle)
{
    CCustomDrawnCheck check;
    ASSERT_TRUE(check.Create("Button", "Remember", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT {0, 0, 150, 24},
        &m_parent, 31));
    CCustomDrawnSlider slider;
    ASSERT_TRUE(slider.Create("msctls_trackbar32", "", WS_CHILD | WS_VISIBLE, RECT {0, 40, 200, 70}, &m_parent, 32));

    // Grabbing paints the widget at once, so the stages are recorded and the pixels final without
    // pumping events.
    const QImage checkPixels = WidgetOf(check)->grab().toImage();
    // Close to the right edge of the 150 pixel wide control, clear of the box and its label, where
    // only the fill can show.
    EXPECT_EQ(checkPixels.pixelColor(145, 2), QColor(0, 0, 255));
    ASSERT_GE(check.m_stages.size(), 2U);
    EXPECT_EQ(check.m_stages[0].first, CDDS_PREERASE);
    EXPECT_EQ(check.m_stages[1].first, CDDS_PREPAINT);

    const QImage sliderPixels = WidgetOf(slider)->grab().toImage();
    EXPECT_EQ(sliderPixels.pixelColor(1, 1), QColor(0, 0, 255));
    // The thumb is the style's, over the fill.
    EXPECT_NE(sliderPixels.pixelColor(sliderPixels.width() / 2, sliderPixels.height() / 2), QColor(0, 0, 255));
    ASSERT_GE(slider.m_stages.size(), 4U);
    // Only the first four stages are compared, as a control may be painted more than once and then
    // repeats them. Channel, tics and thumb come in painting order, each over the one before.
    EXPECT_EQ(std::vector(slider.m_stages.begin(), slider.m_stages.begin() + 4),
        (TStages {{CDDS_PREPAINT, 0}, {CDDS_ITEMPREPAINT, TBCD_CHANNEL},
            {CDDS_ITEMPREPAINT, TBCD_TICS}, {CDDS_ITEMPREPAINT, TBCD_THUMB}}));
}

TEST_F(CommonControlsTest, ATrackbarPartWhoseItemStageSkipsTheDefaultIsLeftToTheHandler)
{
    CCustomDrawnSlider slider;
    slider.m_bSkipThumb = true;
    ASSERT_TRUE(slider.Create("msctls_trackbar32", "", WS_CHILD | WS_VISIBLE, RECT {0, 40, 200, 70}, &m_parent, 32));
    slider.SetRange(0, 100);
    // Half of the range puts the thumb in the middle of the control, where the pixels are read.
    slider.SetPos(50);

    const QImage pixels = WidgetOf(slider)->grab().toImage();
    // No thumb over the fill; the groove is still the style's.
    EXPECT_EQ(pixels.pixelColor(pixels.width() / 2, pixels.height() / 2 - 6), QColor(0, 0, 255));
    // Counts the pixels along the middle line that are not the fill. More than half of the width
    // can only be the groove, so skipping the thumb did not skip the channel as well.
    int iOther = 0;
    for (int x = 0; x < pixels.width(); ++x)
        iOther += pixels.pixelColor(x, pixels.height() / 2) != QColor(0, 0, 255) ? 1 : 0;
    EXPECT_GT(iOther, pixels.width() / 2);
}

// The tip's own label, while shown.
QLabel* ShownTip()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        // Qt's tip label is a private class, so it can be known only by its class name. A hidden
        // label may still exist, hence the test for visibility.
        if (pWidget->inherits("QTipLabel") && pWidget->isVisible())
            return qobject_cast<QLabel*>(pWidget);
    }
    return nullptr;
}

// A tool without its own text shows what its owner answers at each
// request, and no tip for an empty answer.
TEST_F(CommonControlsTest, ATextRequestToolShowsItsOwnersAnswer)
{
    CStatic label;
    ASSERT_TRUE(label.Create("Static", "Call", WS_CHILD | WS_VISIBLE, RECT {10, 10, 110, 30}, &m_parent, 22));
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&m_parent));
    ASSERT_TRUE(tips.AddTextRequestTool(&label));
    QWidget* pTool = WidgetOf(label);
    // Hides any earlier tip and waits until it is gone, as Qt hides tips with a delay; otherwise
    // the label found could be the old one. The help event is sent directly, which saves the wait
    // for a resting pointer.
    auto hover = [&] {
        QToolTip::hideText();
        PumpUntil([] { return ShownTip() == nullptr; });
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), pTool->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(pTool, &help);
        return ShownTip();
    };
    for (const char* pszText : {"Connect", "Disconnect"}) {
        m_parent.m_sTipText = pszText;
        QLabel* pTip = hover();
        ASSERT_NE(pTip, nullptr);
        EXPECT_EQ(pTip->text(), pszText);
    }
    ASSERT_EQ(m_parent.m_notices.size(), 2u);
    // A tool is named by its window handle, so this is not the label's control id 22.
    EXPECT_EQ(m_parent.m_notices[0].uiId, static_cast<UINT>(label.GetSafeHwnd()));
    EXPECT_EQ(m_parent.m_notices[0].uiCode, TTN_NEEDTEXT);
    EXPECT_EQ(m_parent.m_notices[0].iItem, int(TTF_IDISHWND));
    m_parent.m_sTipText.clear();
    EXPECT_EQ(hover(), nullptr);
    tips.Activate(false);
    // The owner has a text again, so only the deactivated control can be what keeps the tip away.
    m_parent.m_sTipText = "Connect";
    EXPECT_EQ(hover(), nullptr);
}

// Deactivating the control hides a shown tip of its tools; activating it
// again shows that tip with the owner's new answer, where it was.
TEST_F(CommonControlsTest, AShownTipTakesTheNewTextWhenTheControlIsActivatedAgain)
{
    CStatic label;
    ASSERT_TRUE(label.Create("Static", "Call", WS_CHILD | WS_VISIBLE, RECT {10, 10, 110, 30}, &m_parent, 22));
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&m_parent));
    ASSERT_TRUE(tips.AddTextRequestTool(&label));
    QWidget* pTool = WidgetOf(label);
    QToolTip::hideText();
    // The tip label belongs to the whole application, so one left by an earlier case could be
    // taken for this one's.
    ASSERT_TRUE(PumpUntil([] { return ShownTip() == nullptr; })) << "an earlier tip stays";
    m_parent.m_sTipText = "Connect";
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), pTool->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(pTool, &help);
    QLabel* pTip = ShownTip();
    ASSERT_NE(pTip, nullptr);
    const QPoint shownAt = pTip->pos();

    m_parent.m_sTipText = "0.02 / Minute";
    // Outside the tool, so the new tip has no pointer position to follow and must return to where
    // it was.
    QCursor::setPos(pTool->mapToGlobal(QPoint(-20, -20)));
    tips.Activate(false);
    // No events run between the two calls, so the tip has to come back within Activate itself,
    // without a new hover.
    tips.Activate(true);
    pTip = ShownTip();
    ASSERT_NE(pTip, nullptr);
    EXPECT_EQ(pTip->text().toStdString(), "0.02 / Minute");
    EXPECT_EQ(pTip->pos(), shownAt) << "the pointer left the tool: where it showed";
    // Deactivating asks for no text; only showing a tip does.
    EXPECT_EQ(m_parent.m_notices.size(), 2u) << "one request at the hover, one at the activation";

    // With the pointer over the tool, at the pointer.
    QCursor::setPos(pTool->mapToGlobal(QPoint(60, 5)));
    m_parent.m_sTipText = "0.03 / Minute";
    tips.Activate(false);
    tips.Activate(true);
    pTip = ShownTip();
    ASSERT_NE(pTip, nullptr);
    // The pointer is now 60 pixels into the tool, against 5 at the hover, so the tip should move
    // by about 55; 40 leaves room for its placing.
    EXPECT_GT(pTip->x(), shownAt.x() + 40);

    // Deactivated, it goes and stays away.
    tips.Activate(false);
    EXPECT_TRUE(PumpUntil([] { return ShownTip() == nullptr; })) << "the deactivated control's tip still shows";
    tips.DestroyWindow();
}

TEST_F(CommonControlsTest, ATipShowsInItsControlsColoursAndWrapsAtItsWidth)
{
    CStatic label;
    ASSERT_TRUE(label.Create("Static", "Link", WS_CHILD | WS_VISIBLE, RECT {10, 10, 110, 30}, &m_parent, 21));
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&m_parent));
    EXPECT_EQ(tips.GetTipBkColor(), GetSysColor(COLOR_INFOBK));
    ASSERT_TRUE(tips.AddTool(&label, "Opens the page"));
    // Messages and member calls are mixed on purpose: a colour set one way has to be read back the
    // other way.
    tips.SendMessage(TTM_SETTIPBKCOLOR, RGB(255, 255, 0), 0);
    tips.SetTipTextColor(RGB(0, 0, 128));
    EXPECT_EQ(static_cast<COLORREF>(tips.SendMessage(TTM_GETTIPBKCOLOR, 0, 0)), RGB(255, 255, 0));
    EXPECT_EQ(tips.GetTipTextColor(), RGB(0, 0, 128));
    // The answer is the width before, -1 for no wrapping. 400 pixels is now the limit, wide enough
    // for the short text.
    EXPECT_EQ(tips.SendMessage(TTM_SETMAXTIPWIDTH, 0, 400), -1);
    MSG relayed {};
    EXPECT_EQ(tips.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed)), 0);

    QWidget* pTool = WidgetOf(label);
    auto hover = [&] {
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), pTool->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(pTool, &help);
        return ShownTip();
    };
    QLabel* pTip = hover();
    ASSERT_NE(pTip, nullptr);
    EXPECT_EQ(pTip->text(), "Opens the page");
    const QImage tip = pTip->grab().toImage();
    // The corner pixel belongs to the tip's frame, drawn in the text colour; two pixels further
    // in, the background shows.
    EXPECT_EQ(tip.pixelColor(0, 0), QColor(0, 0, 128));
    EXPECT_EQ(tip.pixelColor(2, 2), QColor(255, 255, 0));

    tips.SetMaxTipWidth(60);
    tips.UpdateTipText("A text far longer than sixty pixels, in several words", &label);
    pTip = hover();
    ASSERT_NE(pTip, nullptr);
    EXPECT_LE(pTip->width(), 60);
    // Taller than two lines of text, which shows that the text was wrapped and not just cut off at
    // 60 pixels.
    EXPECT_GT(pTip->height(), pTip->fontMetrics().height() * 2);

    // Without the tool, the widget shows no tip of the control.
    tips.DelTool(&label);
    QToolTip::hideText();
    EXPECT_TRUE(pTool->toolTip().isEmpty());
    tips.DestroyWindow();
}

// Paints the second row's background red by custom draw.
class CCustomDrawParent : public CWnd
{
public:
    std::vector<DWORD> m_stages;

protected:
    void OnCustomDraw(NMHDR* pHeader, LRESULT* pResult)
    {
        // The cast holds because the message map sends only the notifications of control 12 here,
        // and that control is the report list.
        auto* pDraw = reinterpret_cast<NMLVCUSTOMDRAW*>(pHeader);
        m_stages.push_back(pDraw->nmcd.dwDrawStage);
        if (pDraw->nmcd.dwDrawStage == CDDS_PREPAINT) {
            *pResult = CDRF_NOTIFYITEMDRAW;
            // At this stage no row is being drawn yet, so the item number must not be looked at.
            return;
        }
        // For a list the item number is the row index, so 1 is the second row. Other rows keep
        // CLR_DEFAULT and with it the style's colours.
        if (pDraw->nmcd.dwItemSpec == 1)
            pDraw->clrTextBk = RGB(200, 0, 0);
        *pResult = CDRF_DODEFAULT;
    }
    DECLARE_MESSAGE_MAP()
};

// The id has to match the one the list is created with below, or the handler is not called and no
// row turns red.
BEGIN_MESSAGE_MAP(CCustomDrawParent, CWnd)
ON_NOTIFY(NM_CUSTOMDRAW, 12, OnCustomDraw)
END_MESSAGE_MAP()

TEST(CustomDrawTest, TheParentsItemColoursShowInTheRows)
{
    CCustomDrawParent parent;
    ASSERT_TRUE(parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 320, 220}, nullptr, 0));
    CListCtrl list;
    ASSERT_TRUE(list.Create("SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT {0, 0, 300, 200}, &parent, 12));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
    list.InsertItem(0, "plain");
    list.InsertItem(1, "red");
    auto* pTree = static_cast<QTreeWidget*>(WidgetOf(list));
    const QImage rows = pTree->viewport()->grab().toImage();
    const QRect second = pTree->visualItemRect(pTree->topLevelItem(1));
    // At x = 190 the pixel is still within the 200 pixel column but past the short text, so it
    // shows the background alone.
    EXPECT_EQ(rows.pixelColor(190, second.center().y()), QColor(200, 0, 0));
    const QRect first = pTree->visualItemRect(pTree->topLevelItem(0));
    EXPECT_NE(rows.pixelColor(190, first.center().y()), QColor(200, 0, 0));
    ASSERT_FALSE(parent.m_stages.empty());
    EXPECT_EQ(parent.m_stages.front(), CDDS_PREPAINT);
    EXPECT_NE(std::find(parent.m_stages.begin(), parent.m_stages.end(), CDDS_ITEMPREPAINT), parent.m_stages.end());
    parent.DestroyWindow();
    PumpUntilIdle();
}

// The list: its header's notifications arrive here, as WM_NOTIFY from id 0;
// while locked it answers 1 to dragging and auto-sizing, as a lockable
// header does.
class CHeaderedList : public CListCtrl
{
public:
    // Every code from the header, refused ones included, in the order of arrival.
    std::vector<UINT> m_headerCodes;
    bool m_bLocked = true;

protected:
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
        // The header is child 0, so an id other than 0 is not the header's and goes straight to
        // the base class.
        if (pHeader->idFrom != 0)
            return CListCtrl::OnNotify(wParam, lParam, pResult);
        m_headerCodes.push_back(pHeader->code);
        // True with a result of 1 refuses the action. Other header codes pass to the base class
        // even while locked, so a column click still works.
        if (m_bLocked && (pHeader->code == HDN_BEGINTRACK || pHeader->code == HDN_DIVIDERDBLCLICK)) {
            *pResult = 1;
            return true;
        }
        return CListCtrl::OnNotify(wParam, lParam, pResult);
    }
};

TEST_F(CommonControlsTest, TheHeaderIsChildZeroAndALockStopsColumnDrags)
{
    CHeaderedList list;
    CHeaderCtrl header;
    CreateTwoColumnList(list, header, 14);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(header.GetItemCount(), 2);
    EXPECT_EQ(GetClassName(header.m_hWnd), "SysHeader32");
    std::string sText;
    // Setting and reading a header text answer 1 for a column that exists; index 2 is past the two
    // columns and gives 0.
    EXPECT_EQ(header.SendMessage(HDM_SETITEM, 1, reinterpret_cast<LPARAM>("Nummer")), 1);
    EXPECT_EQ(header.SendMessage(HDM_GETITEM, 1, reinterpret_cast<LPARAM>(&sText)), 1);
    EXPECT_EQ(sText, "Nummer");
    EXPECT_EQ(header.SendMessage(HDM_GETITEM, 2, reinterpret_cast<LPARAM>(&sText)), 0);

    auto* pView = static_cast<QHeaderView*>(WidgetOf(header));
    const int y = pView->height() / 2;
    // The middle of the second column, away from the divider at 100, so this is a click and no
    // resize.
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(150, y));
    // A drag on the divider after column 0, locked and then unlocked.
    auto drag = [&] {
        QTest::mousePress(pView->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, y));
        QTest::mouseMove(pView->viewport(), QPoint(140, y));
        QTest::mouseRelease(pView->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(140, y));
    };
    drag();
    EXPECT_EQ(list.GetColumnWidth(0), 100);
    list.m_bLocked = false;
    drag();
    // Only growth is asked for, not exactly 140, as the final width is the style's affair.
    EXPECT_GT(list.GetColumnWidth(0), 100);
    // The click gives the first code. The locked drag stops after its HDN_BEGINTRACK, so only the
    // second drag has an HDN_ENDTRACK.
    EXPECT_EQ(list.m_headerCodes,
        (std::vector<UINT> {HDN_ITEMCLICK, HDN_BEGINTRACK, HDN_BEGINTRACK, HDN_ENDTRACK}));
    ASSERT_FALSE(m_parent.m_notices.empty());
    EXPECT_EQ(m_parent.m_notices[0].uiCode, LVN_COLUMNCLICK);
}

// While locked it answers WM_SETCURSOR without a shape, as a lockable
// header does, so the pointer shows no sizing cursor over a divider.
class CCursorLockedHeader : public CHeaderCtrl
{
public:
    bool m_bLocked = true;

protected:
    // True counts as answered and keeps the view's own shape away; false lets the message take its
    // normal course.
    bool OnSetCursor(CWnd*, UINT, UINT) { return m_bLocked; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCursorLockedHeader, CHeaderCtrl)
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

TEST_F(CommonControlsTest, ALockedHeaderShowsNoSizingCursorOverADivider)
{
    CListCtrl list;
    CCursorLockedHeader header;
    CreateTwoColumnList(list, header, 15);
    if (HasFatalFailure())
        return;
    auto* pView = static_cast<QHeaderView*>(WidgetOf(header));
    const int y = pView->height() / 2;
    // Sends a move without buttons straight to the viewport, so the check does not depend on where
    // the real pointer is.
    auto hoverAt = [&](int x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), pView->viewport()->mapToGlobal(QPointF(x, y)),
            Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pView->viewport(), &move);
    };
    auto sizing = [&] {
        // Both parts are needed: a widget without a cursor of its own reports its parent's shape,
        // so the attribute tells whether the view has set one.
        return pView->testAttribute(Qt::WA_SetCursor) && pView->cursor().shape() == Qt::SplitHCursor;
    };

    hoverAt(100);
    EXPECT_FALSE(sizing());
    header.m_bLocked = false;
    hoverAt(101);
    EXPECT_TRUE(sizing());
    // Locked again over the divider: the shape the view took goes.
    header.m_bLocked = true;
    hoverAt(100);
    EXPECT_FALSE(sizing());
    // Lets go of the header window, which belongs to the list and not to this wrapper.
    header.UnsubclassWindow();
}

// Takes its own NM_CLICK and EN_CHANGE back from the parent.
class CSelfClickingList : public CListCtrl
{
public:
    int m_iClicks = 0;

protected:
    void OnClick(NMHDR*, LRESULT* pResult)
    {
        // Counts the clicks that came back to the list; the parent's record must have none of
        // them.
        ++m_iClicks;
        *pResult = 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfClickingList, CListCtrl)
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
END_MESSAGE_MAP()

class CSelfWatchingEdit : public CEdit
{
public:
    int m_iChanges = 0;

protected:
    void OnChange() { ++m_iChanges; }
    DECLARE_MESSAGE_MAP()
};

// An edit reports changes as control notifications and not as WM_NOTIFY, so it needs the other
// reflecting macro.
BEGIN_MESSAGE_MAP(CSelfWatchingEdit, CEdit)
ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
END_MESSAGE_MAP()

TEST_F(CommonControlsTest, ReflectedNotificationsReachTheControlInsteadOfTheParent)
{
    CSelfClickingList list;
    ASSERT_TRUE(list.Create("SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT {0, 0, 300, 150}, &m_parent, 15));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
    list.InsertItem(0, "one");
    auto* pTree = static_cast<QTreeWidget*>(WidgetOf(list));
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier,
        pTree->visualItemRect(pTree->topLevelItem(0)).center());
    EXPECT_EQ(list.m_iClicks, 1);
    // Other notices may stand here, such as the change of selection the same click causes; only
    // the reflected code must be missing.
    for (const TNotice& notice : m_parent.m_notices)
        EXPECT_NE(notice.uiCode, NM_CLICK);
    EXPECT_FALSE(m_parent.m_notices.empty()) << "what the list does not reflect still reaches the parent";

    CSelfWatchingEdit edit;
    ASSERT_TRUE(edit.Create("Edit", "", WS_CHILD | WS_VISIBLE, RECT {0, 160, 100, 180}, &m_parent, 16));
    QTest::keyClicks(WidgetOf(edit), "ab");
    // One change for each of the two typed characters.
    EXPECT_EQ(edit.m_iChanges, 2);
}

TEST_F(CommonControlsTest, TheDatePickerKeepsItsTimeAndNotifiesUserChanges)
{
    CDateTimeCtrl date;
    ASSERT_TRUE(date.Create("SysDateTimePick32", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 150, 24}, &m_parent, 13));
    TLocalTime when;
    when.uiYear = 2024;
    when.uiMonth = 2;
    // The leap day exists in 2024, so a picker that checks dates has to accept it.
    when.uiDay = 29;
    ASSERT_TRUE(date.SetTime(&when));
    TLocalTime back;
    ASSERT_EQ(date.GetTime(&back), GDT_VALID);
    EXPECT_EQ(back.uiYear, 2024);
    EXPECT_EQ(back.uiMonth, 2);
    EXPECT_EQ(back.uiDay, 29);
    // The weekday was not set above; GetTime works it out from the date, counting from Sunday as
    // 0.
    EXPECT_EQ(back.uiDayOfWeek, 4) << "a Thursday";
    // Setting the time from code does not notify the parent; only the key press below does.
    EXPECT_TRUE(m_parent.m_notices.empty());
    when.uiMonth = 13;
    // A month of 13 makes no date, so the call fails.
    EXPECT_FALSE(date.SetTime(&when));
    QWidget* pEdit = WidgetOf(date);
    // The picker takes the key as the user's edit and steps the date, which gives exactly one
    // notice.
    pEdit->setFocus();
    QTest::keyClick(pEdit, Qt::Key_Down);
    ASSERT_EQ(m_parent.m_notices.size(), 1u);
    EXPECT_EQ(m_parent.m_notices[0].uiCode, DTN_DATETIMECHANGE);
    EXPECT_EQ(m_parent.m_notices[0].uiId, 13u);
}

TEST_F(CommonControlsTest, TheDatePickerShowsItsFormatAndStaysInItsRange)
{
    CDateTimeCtrl date;
    ASSERT_TRUE(date.Create("SysDateTimePick32", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 150, 24}, &m_parent, 13));
    TLocalTime from {};
    from.uiYear = 2024;
    from.uiMonth = 2;
    from.uiDay = 29;
    from.uiHour = 10;
    TLocalTime to = from;
    to.uiYear = 2029;
    // The copied 29 February does not exist in 2029, so the day has to change along with the year.
    to.uiDay = 28;
    to.uiHour = 0;
    ASSERT_TRUE(date.SetFormat("yyyy-MM-dd"));
    ASSERT_TRUE(date.SetRange(&from, &to));
    ASSERT_TRUE(date.SetTime(&from));
    EXPECT_EQ(WidgetOf(date)->property("text").toString().toStdString(), "2024-02-29");

    // Outside the range the picker keeps to its ends; an inverted range is refused.
    TLocalTime before = from;
    // 2020 is a leap year too, so the date itself is valid and only the range can hold it back.
    before.uiYear = 2020;
    date.SetTime(&before);
    TLocalTime back;
    ASSERT_EQ(date.GetTime(&back), GDT_VALID);
    EXPECT_EQ(back.uiYear, 2024);
    TLocalTime after = to;
    after.uiYear = 2031;
    date.SetTime(&after);
    ASSERT_EQ(date.GetTime(&back), GDT_VALID);
    EXPECT_EQ(back.uiYear, 2029);
    EXPECT_EQ(back.uiMonth, 2);
    EXPECT_FALSE(date.SetRange(&to, &from));
    // Keeping the time inside the range is the program's change as well, and the parent is not
    // told.
    EXPECT_TRUE(m_parent.m_notices.empty());

    CDateTimeCtrl time;
    ASSERT_TRUE(time.Create("SysDateTimePick32", "", WS_CHILD | WS_VISIBLE | DTS_TIMEFORMAT, RECT {0, 30, 150, 54},
        &m_parent, 14));
    ASSERT_TRUE(time.SetFormat("HH:mm"));
    ASSERT_TRUE(time.SetTime(&from));
    // The same value through a time format shows only hour 10 and the minutes, which were left at
    // 0.
    EXPECT_EQ(WidgetOf(time)->property("text").toString().toStdString(), "10:00");
}

} // namespace
} // namespace Zeq::Platform
