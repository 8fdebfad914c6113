// The controls' own messages, sent to plain window objects: each does what
// the member class's operation does.
#include <gtest/gtest.h>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Platform {
namespace {

// Gives each test a parent window of its own. The controls are made as plain CWnd objects, so what
// the tests see comes from the messages and not from a member class's methods.
class ControlMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", 0, RECT {0, 0, 400, 300}, nullptr, 0));
    }
    void TearDown() override
    {
        // The window is destroyed first and the queue emptied afterwards, so that work still
        // pending from one test does not run during the next.
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    // A window of the class with a plain object bound to it.
    std::unique_ptr<CWnd> Make(const char* pszClass, DWORD dwStyle = 0)
    {
        auto pWnd = std::make_unique<CWnd>();
        EXPECT_TRUE(pWnd->Create(pszClass, "", WS_CHILD | WS_VISIBLE | dwStyle, RECT {0, 0, 200, 30}, &m_parent, ++m_uiId));
        return pWnd;
    }
    CWnd m_parent;
    // Raised before use, so the first control from Make gets 101. The ids 50 and 51 that one test
    // passes itself stay clear of these.
    UINT m_uiId = 100;
};

TEST_F(ControlMessagesTest, EditButtonAndBoxMessages)
{
    auto pEdit = Make("Edit");
    pEdit->SetWindowText("hello world");
    pEdit->SendMessage(EM_LIMITTEXT, 20);
    EXPECT_EQ(pEdit->SendMessage(EM_GETLIMITTEXT), 20);
    // Selects "world": five characters from 6 up to but not including 11. Replacing them with
    // "there" gives the text expected below.
    pEdit->SendMessage(EM_SETSEL, 6, 11);
    DWORD dwStart = 0;
    DWORD dwEnd = 0;
    EXPECT_EQ(pEdit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart), reinterpret_cast<LPARAM>(&dwEnd)),
        MAKELPARAM(6, 11));
    EXPECT_EQ(dwEnd, 11u);
    pEdit->SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("there"));
    EXPECT_EQ(pEdit->GetWindowText(), "hello there");
    // A message number that no helper knows must come back as 0.
    EXPECT_EQ(pEdit->SendMessage(WM_USER + 77), 0);

    auto pCheck = Make("Button", BS_AUTOCHECKBOX);
    pCheck->SendMessage(BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(pCheck->SendMessage(BM_GETCHECK), BST_CHECKED);

    // With the sort style the three texts end up as apple, fig, pear, whatever the order they were
    // added in.
    auto pCombo = Make("ComboBox", CBS_DROPDOWNLIST | CBS_SORT);
    for (const char* pszItem : {"pear", "apple", "fig"})
        pCombo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszItem));
    EXPECT_EQ(pCombo->SendMessage(CB_GETCOUNT), 3);
    // The search starts after -1, so it looks at items 0, 1 and 2 in turn, and "pe" first fits
    // pear at 2.
    EXPECT_EQ(pCombo->SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("pe")), 2);
    EXPECT_EQ(pCombo->SendMessage(CB_GETCURSEL), 2);
    std::string sText;
    // Item 0 is apple after sorting; the result is its length, and the text itself goes into the
    // string.
    EXPECT_EQ(pCombo->SendMessage(CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(&sText)), 5);
    EXPECT_EQ(sText, "apple");
    // Index 9 lies beyond the three items, so the error code comes back instead of a length.
    EXPECT_EQ(pCombo->SendMessage(CB_GETLBTEXTLEN, 9), CB_ERR);
    pCombo->SendMessage(CB_RESETCONTENT);
    EXPECT_EQ(pCombo->SendMessage(CB_GETCOUNT), 0);

    auto pList = Make("ListBox", LBS_NOTIFY);
    pList->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    pList->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
    EXPECT_EQ(pList->SendMessage(LB_SETCURSEL, 1), 1);
    EXPECT_EQ(pList->SendMessage(LB_GETCURSEL), 1);
    // Here 0 means success, not the former data.
    EXPECT_EQ(pList->SendMessage(LB_SETITEMDATA, 1, 42), 0);
    EXPECT_EQ(pList->SendMessage(LB_GETITEMDATA, 1), 42);
}

TEST_F(ControlMessagesTest, CommonControlMessages)
{
    auto pSlider = Make("msctls_trackbar32");
    // A negative end checks that the halves of lParam are read as signed; read as unsigned, -70
    // would arrive as 65466.
    pSlider->SendMessage(TBM_SETRANGE, 0, MAKELPARAM(-70, 0));
    pSlider->SendMessage(TBM_SETPOS, 1, -20);
    EXPECT_EQ(pSlider->SendMessage(TBM_GETPOS), -20);
    EXPECT_EQ(pSlider->SendMessage(TBM_GETRANGEMIN), -70);

    auto pProgress = Make("msctls_progress32");
    pProgress->SendMessage(PBM_SETRANGE32, 0, 50);
    pProgress->SendMessage(PBM_SETPOS, 30);
    EXPECT_EQ(pProgress->SendMessage(PBM_GETPOS), 30);

    auto pStatus = Make("msctls_statusbar32");
    // An edge of -1 lets the last part run to the right end of the bar, so only the two fixed
    // edges are compared afterwards.
    const int edges[] = {80, 150, -1};
    EXPECT_EQ(pStatus->SendMessage(SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 1);
    pStatus->SendMessage(SB_SETTEXT, 1, reinterpret_cast<LPARAM>("Online"));
    std::string sText;
    // The result is the byte length of "Online", and the part index 1 is the one written just
    // before.
    EXPECT_EQ(pStatus->SendMessage(SB_GETTEXT, 1, reinterpret_cast<LPARAM>(&sText)), 6);
    EXPECT_EQ(sText, "Online");
    int got[3] = {};
    EXPECT_EQ(pStatus->SendMessage(SB_GETPARTS, 3, reinterpret_cast<LPARAM>(got)), 3);
    EXPECT_EQ(got[0], 80);
    EXPECT_EQ(got[1], 150);

    auto pTabs = Make("SysTabControl32");
    CTabCtrl tabs;
    // Inserting tabs needs the member class, so the window is released from the plain object and
    // bound to this one. From here on pTabs no longer holds it.
    ASSERT_TRUE(tabs.SubclassWindow(pTabs->UnsubclassWindow()));
    tabs.InsertItem(0, "A");
    tabs.InsertItem(1, "B");
    // The answer is the former selection: tab 0 was current before tab 1 was chosen.
    EXPECT_EQ(tabs.SendMessage(TCM_SETCURSEL, 1), 0);
    EXPECT_EQ(tabs.SendMessage(TCM_GETCURSEL), 1);
    EXPECT_EQ(tabs.SendMessage(TCM_GETITEMCOUNT), 2);

    auto pListView = Make("SysListView32", LVS_REPORT);
    EXPECT_EQ(pListView->SendMessage(LVM_GETITEMCOUNT), 0);
    // A mask of 0 replaces the whole style, and the answer is the style before, still 0. The next
    // line reads the new one back.
    EXPECT_EQ(pListView->SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT), 0);
    EXPECT_EQ(pListView->SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE), static_cast<LRESULT>(LVS_EX_FULLROWSELECT));
    tabs.DestroyWindow();
}

TEST_F(ControlMessagesTest, ItemRectanglesHitTestsAndCharacterPositions)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create("SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT {0, 0, 300, 200}, &m_parent, 50));
    // The widths of 120 and 100 are what the checks below count on: a full row is 220 wide, and
    // the second column starts 120 from its left.
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
    list.InsertColumn(1, "Number", LVCFMT_LEFT, 100);
    list.InsertItem(0, "one");
    list.InsertItem(1, "two");
    RECT first;
    RECT second;
    ASSERT_TRUE(list.GetItemRect(0, &first, LVIR_BOUNDS));
    ASSERT_TRUE(list.GetItemRect(1, &second, LVIR_BOUNDS));
    EXPECT_EQ(second.top, first.bottom);
    EXPECT_EQ(second.Width(), 220);
    RECT cell;
    ASSERT_TRUE(list.GetSubItemRect(1, 1, LVIR_LABEL, cell));
    EXPECT_EQ(cell.left, second.left + 120);
    EXPECT_EQ(cell.top, second.top);
    UINT uiFlags = 0;
    // Ten pixels in and halfway down the second row is inside the first column, which reports a
    // hit on the label.
    EXPECT_EQ(list.HitTest({second.left + 10, (second.top + second.bottom) / 2}, &uiFlags), 1);
    EXPECT_EQ(uiFlags, LVHT_ONITEMLABEL);
    // Two rows do not reach down to 190 in a list 200 high, so the point is over empty space.
    EXPECT_EQ(list.HitTest({10, 190}, &uiFlags), -1);
    EXPECT_EQ(uiFlags, LVHT_NOWHERE);
    EXPECT_FALSE(list.GetItemRect(5, &cell, LVIR_BOUNDS));
    LVHITTESTINFO info;
    // At 130 from the left the point lies in the second column. The row is still found, but the
    // flag names the item and not its label.
    info.pt = {second.left + 130, (second.top + second.bottom) / 2};
    EXPECT_EQ(list.SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 1);
    EXPECT_EQ(info.flags, LVHT_ONITEM);
    // Asks by message for the cell that GetSubItemRect returned above: left holds the code and top
    // the sub-item, and both are overwritten by the answer.
    RECT asked {LVIR_LABEL, 1, 0, 0};
    EXPECT_EQ(list.SendMessage(LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&asked)), 1);
    EXPECT_EQ(asked, cell);

    auto pBox = Make("ListBox");
    // Made taller than the 30 pixels that Make gives, so there is empty space under the two items
    // for the second point.
    pBox->MoveWindow(0, 150, 200, 100);
    pBox->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
    pBox->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("second"));
    const LRESULT lNear = pBox->SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(10, 5));
    EXPECT_EQ(lNear, MAKELPARAM(0, 0));
    const LRESULT lBelow = pBox->SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(10, 95));
    // The last item is 1, and the high word says that the point was outside it.
    EXPECT_EQ(lBelow, MAKELPARAM(1, 1));

    auto pMulti = Make("Edit", ES_MULTILINE);
    pMulti->MoveWindow(0, 0, 200, 100);
    pMulti->SetWindowText("ab\ncd");
    // The line break counts as one character, so position 3 is the c that opens the second line.
    const LRESULT lStart = pMulti->SendMessage(EM_POSFROMCHAR, 3);
    const POINT lineTwo {GET_X_LPARAM(lStart), GET_Y_LPARAM(lStart)};
    const LRESULT lFirst = pMulti->SendMessage(EM_POSFROMCHAR, 0);
    EXPECT_GT(lineTwo.y, GET_Y_LPARAM(lFirst));
    // Moved slightly right and down so that the point falls inside the character and not on its
    // border. The answer has the character, 3, in the low word and the line, 1, in the high word.
    const LRESULT lHit = pMulti->SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(lineTwo.x + 1, lineTwo.y + 2));
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(lHit)), 3u);
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(lHit)), 1u);

    CEdit line;
    ASSERT_TRUE(line.Create("Edit", "hello", WS_CHILD | WS_VISIBLE, RECT {0, 120, 200, 144}, &m_parent, 51));
    const POINT third = line.PosFromChar(2);
    EXPECT_GT(third.x, line.PosFromChar(0).x);
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(line.CharFromPos({third.x + 1, third.y + 2}))), 2u);
    // The text has five characters, so 9 is past its end.
    EXPECT_EQ(line.PosFromChar(9).x, -1);
}

} // namespace
} // namespace Zeq::Platform
