/*
 * Checks the sorter on a real eight-row report list. Fill writes each row's original index into
 * column 0 and the text to sort by into column 1, so Order can read the resulting permutation back
 * after a sort on column 1. The parent window records progress messages. Several tests put the
 * sorter in an inner block, because the rows' item data can be checked only after its destructor
 * has run.
 */
#include "ui/controls/SortClass.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLocale>

#include "platform/Event.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Lies in the WM_APP range, which is kept for an application's own messages.
constexpr UINT kProgress = WM_APP + 5;
using TOrder = std::array<int, 8>;

// Keeps the progress messages it gets.
class CProgressWindow : public CWnd
{
public:
    std::vector<WPARAM> m_rows;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        // The message is noted and still goes on to the base class like any other.
        if (uiMsg == kProgress)
            m_rows.push_back(wParam);
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

class SortClassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", 0, RECT {0, 0, 300, 300}, nullptr, 0));
        ASSERT_TRUE(m_list.Create(
            "SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT {0, 0, 300, 300}, &m_parent, 9));
        m_list.InsertColumn(0, "Row", LVCFMT_LEFT, 50);
        m_list.InsertColumn(1, "Value", LVCFMT_LEFT, 200);
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    // Row i shows i in column 0 and its text in column 1, with its image and
    // item data (1000 + i unless given).
    void Fill(const std::array<std::string_view, 8>& texts, const std::array<int, 8>& images = {},
        const std::array<intptr_t, 8>* pData = nullptr)
    {
        // Starts from an empty list, so a test can call Fill again for its next round.
        m_list.DeleteAllItems();
        for (int i = 0; i < 8; ++i) {
            m_list.InsertItem(i, std::to_string(i), images[static_cast<size_t>(i)]);
            m_list.SetItemText(i, 1, texts[static_cast<size_t>(i)]);
            m_list.SetItemData(i, static_cast<DWORD_PTR>(pData != nullptr ? (*pData)[static_cast<size_t>(i)] : 1000 + i));
        }
    }
    // The rows' original indices in their present order.
    TOrder Order() const
    {
        TOrder order {};
        for (int i = 0; i < 8; ++i)
            order[static_cast<size_t>(i)] = std::stoi(m_list.GetItemText(i, 0));
        return order;
    }

    CProgressWindow m_parent;
    CListCtrl m_list;
};

// Both orders are spelled out because descending is not ascending read backwards: rows that
// compare equal keep their original order in both. In the first case rows 1 and 3 both hold "2"
// and appear as 1, 3 each time.
struct TSortCase
{
    int iType;
    std::array<std::string_view, 8> texts;
    std::array<int, 8> images;
    TOrder ascending;
    TOrder descending;
};

TEST_F(SortClassTest, EveryTypeSortsStablyBothWays)
{
    // Text without a number counts as 0, so "x" ties with "0". In the dates, 23:00 at -02:00 on 4
    // March is 01:00 UTC on 5 March, which puts row 7 after rows 0 and 2. "foo" is no month and
    // ranks 12, with "December". The twenty-digit number stays at the 64-bit maximum and ties with
    // row 0.
    const TSortCase cases[] = {
        {CSortClass::SortInt, {"10", "2", "x", "2", "-5", "10abc", "0", " 7"}, {},
            {4, 2, 6, 1, 3, 7, 0, 5}, {0, 5, 7, 1, 3, 2, 6, 4}},
        {CSortClass::SortText, {"beta", "Alpha", "alpha", "Beta", "gamma", "ALPHA", "delta", "Gamma"}, {},
            {1, 2, 5, 0, 3, 6, 4, 7}, {4, 7, 6, 0, 3, 1, 2, 5}},
        {CSortClass::SortDate,
            {"2024-03-05", "2023-12-31T23:59:59", "2024-03-05T00:00:00", "1999-01-01", "2030-01-01",
                "1999-01-01T00:00:00Z", "2000-02-29", "2024-03-04T23:00:00-02:00"},
            {}, {3, 5, 6, 1, 0, 2, 7, 4}, {4, 7, 0, 2, 1, 6, 3, 5}},
        {CSortClass::SortDouble, {"1.5", "-2", "1.50", "abc", "3e2", "0.1", "nan", "2"}, {},
            {1, 3, 6, 5, 0, 2, 7, 4}, {4, 7, 0, 2, 5, 3, 6, 1}},
        // "Monday" ranks 3 whatever its case; "Mon." matches nothing and
        // ranks 14, with "sat".
        {CSortClass::SortWeekday, {"Monday", "sun", "Mon.", "SUNDAY", "friday", "sat", "monday", "xyz"}, {},
            {3, 1, 0, 6, 4, 2, 5, 7}, {2, 5, 7, 4, 0, 6, 1, 3}},
        {CSortClass::SortMonth, {"October", "oktober", "March", "january", "foo", "December", "may", "MAY"}, {},
            {3, 2, 6, 7, 0, 1, 4, 5}, {4, 5, 0, 1, 6, 7, 2, 3}},
        // 10-20 after 9-30; undashed before dashed, case-sensitive among
        // themselves.
        {CSortClass::SortRange, {"10-20", "9-30", "abc", "10-5", "Abc", "9-30", "10-20", "b"}, {},
            {4, 2, 7, 1, 5, 3, 0, 6}, {0, 6, 3, 1, 5, 7, 2, 4}},
        // Keys: 0912, xx, 1001, abab, XX, 0915, QQ, abab.
        {CSortClass::SortTailHead, {"12/09", "x", "01/10", "ab", "X", "15/09", "Q", "ab"}, {},
            {0, 5, 2, 3, 7, 6, 1, 4}, {1, 4, 6, 3, 7, 2, 5, 0}},
        {CSortClass::SortTextImage, {"b", "a", "b", "a", "c", "a", "b", "c"}, {3, 2, 1, 2, 0, 1, 5, 0},
            {5, 1, 3, 2, 0, 6, 4, 7}, {4, 7, 6, 0, 2, 1, 3, 5}},
        {CSortClass::SortIntImage, {"5", "3", "5", "3", "1", "5", "3", "9"}, {2, 9, 1, 9, 0, 1, 0, 0},
            {4, 6, 1, 3, 2, 5, 0, 7}, {7, 0, 2, 5, 1, 3, 6, 4}},
        {CSortClass::SortInt64,
            {"9223372036854775807", "-9223372036854775808", "0", "x", "99999999999999999999", "-1", "4294967296",
                "0"},
            {}, {1, 5, 2, 3, 7, 6, 0, 4}, {0, 4, 6, 2, 3, 7, 5, 1}},
    };
    for (const TSortCase& test : cases) {
        for (const bool bAscending : {true, false}) {
            // Each direction starts from freshly filled rows; otherwise ties would keep the order
            // the previous sort had left.
            Fill(test.texts, test.images);
            {
                // The sorter reads column 1 only, so column 0 still tells where each row came
                // from.
                CSortClass sorter(&m_list, 1);
                sorter.Sort(bAscending, test.iType);
                EXPECT_EQ(Order(), bAscending ? test.ascending : test.descending)
                    << "type " << test.iType << (bAscending ? " ascending" : " descending");
            }
            // Every row carries its own item data again, in its new place.
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(m_list.GetItemData(i), static_cast<DWORD_PTR>(1000 + Order()[static_cast<size_t>(i)]));
            // The list shows its texts unchanged.
            EXPECT_EQ(m_list.GetItemText(0, 1), test.texts[static_cast<size_t>(Order()[0])]);
        }
    }
}

TEST_F(SortClassTest, DatesInTheUsersLocaleFormsSortByTheirTime)
{
    // Holds the default locale as it was, to be set again below so that later tests do not run in
    // German.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // 5 and 4 March 2024 in the long form, 10:30 alone (30 December 1899),
    // and ISO forms between.
    Fill({"Dienstag, 5. März 2024", "2024-03-04T12:00:00", "10:30", "Montag, 4. März 2024", "2024-03-05T08:00:00",
        "1900-01-01", "2030-01-01", "1899-12-30T11:00:00"});
    {
        CSortClass sorter(&m_list, 1);
        sorter.Sort(true, CSortClass::SortDate);
    }
    QLocale::setDefault(previous);
    // 10:30 alone falls on the same day as row 7's 11:00 and so comes just before it. Row 3 is 4
    // March at midnight, ahead of row 1 at noon, and row 0 is 5 March at midnight, ahead of row 4
    // at 08:00.
    EXPECT_EQ(Order(), (TOrder {2, 7, 5, 3, 1, 0, 4, 6}));
}

TEST_F(SortClassTest, ItemDataSortsAsSignedValuesAndIsPutBack)
{
    const std::array<intptr_t, 8> data {5, -1, 5, 0, 100, 3, 0, 7};
    // The texts are all empty, so nothing but the item data can decide the order.
    Fill({"", "", "", "", "", "", "", ""}, {}, &data);
    {
        CSortClass sorter(&m_list, 1);
        sorter.Sort(true, CSortClass::SortItemData);
        EXPECT_EQ(Order(), (TOrder {1, 3, 6, 5, 0, 2, 7, 4}));
        // The second sort uses the same records, which still hold the original data while the rows
        // carry pointers. The ties, rows 0 and 2 with 5 and rows 3 and 6 with 0, keep their order
        // again.
        sorter.Sort(false, CSortClass::SortItemData);
        EXPECT_EQ(Order(), (TOrder {4, 7, 0, 2, 5, 3, 6, 1}));
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<intptr_t>(m_list.GetItemData(i)), data[static_cast<size_t>(Order()[static_cast<size_t>(i)])]);
}

TEST_F(SortClassTest, AnEmptyListAndAnUnknownTypeChangeNothing)
{
    {
        CSortClass sorter(&m_list, 1);
        sorter.Sort(true, CSortClass::SortText);
    }
    EXPECT_EQ(m_list.GetItemCount(), 0);

    // The texts run backwards, so a sort that took effect would show at once.
    Fill({"h", "g", "f", "e", "d", "c", "b", "a"});
    CSortClass sorter(&m_list, 1);
    // 0 and 13 lie just outside the valid types 1 to 12.
    for (const int iType : {0, 13, -1})
        sorter.Sort(true, iType);
    EXPECT_EQ(Order(), (TOrder {0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(SortClassTest, SetAbortEventFinishesThePassWithEveryComparisonEqual)
{
    Fill({"h", "g", "f", "e", "d", "c", "b", "a"});
    // The event is set from the start. With manual reset it stays set through every poll; an
    // auto-reset event would be used up by the first comparison, and the rest would sort as usual.
    CEvent abort(EEventReset::Manual, true);
    {
        CSortClass sorter(&m_list, 1, m_parent.m_hWnd, kProgress, true, &abort);
        sorter.Sort(true, CSortClass::SortText);
        EXPECT_EQ(Order(), (TOrder {0, 1, 2, 3, 4, 5, 6, 7}));
        // Once the event is reset, the same sorter sorts in full: an abort leaves nothing behind
        // in it.
        abort.Reset();
        sorter.Sort(true, CSortClass::SortText);
        EXPECT_EQ(Order(), (TOrder {7, 6, 5, 4, 3, 2, 1, 0}));
    }
    // The first row is now original row 7, and with the sorter gone it holds 1000 + 7 again.
    EXPECT_EQ(m_list.GetItemData(0), 1007U);
}

TEST_F(SortClassTest, ProgressGoesOncePerNewHighestRowSentOrPosted)
{
    for (const bool bSend : {true, false}) {
        Fill({"h", "g", "f", "e", "d", "c", "b", "a"});
        m_parent.m_rows.clear();
        // The sorter is declared inside the loop, so it has restored the rows before the next
        // round's Fill deletes them.
        CSortClass sorter(&m_list, 1, m_parent.m_hWnd, kProgress, bSend);
        sorter.Sort(true, CSortClass::SortText);
        if (!bSend) {
            // Posted messages wait in the queue, so nothing has arrived until it is pumped; sent
            // ones are there when Sort returns.
            EXPECT_TRUE(m_parent.m_rows.empty());
            PumpUntilIdle();
        }
        ASSERT_FALSE(m_parent.m_rows.empty());
        for (size_t i = 1; i < m_parent.m_rows.size(); ++i)
            EXPECT_GT(m_parent.m_rows[i], m_parent.m_rows[i - 1]);
        EXPECT_LE(m_parent.m_rows.back(), 7U);
        // A second sort counts from the start again.
        const size_t uiFirstSort = m_parent.m_rows.size();
        // Sort sets the highest row back to 0. Without that, a row already reached in the first
        // sort would not be reported again.
        sorter.Sort(false, CSortClass::SortText);
        PumpUntilIdle();
        EXPECT_GT(m_parent.m_rows.size(), uiFirstSort);
    }
}

} // namespace
} // namespace Zeq::Ng
