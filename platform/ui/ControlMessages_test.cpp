// The controls' own messages, sent to plain window objects: each does what
// the member class's operation does.
#include <gtest/gtest.h>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Platform {
namespace {

class ControlMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", 0, RECT {0, 0, 400, 300}, nullptr, 0));
    }
    void TearDown() override
    {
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
    UINT m_uiId = 100;
};

TEST_F(ControlMessagesTest, EditButtonAndBoxMessages)
{
    auto pEdit = Make("Edit");
    pEdit->SetWindowText("hello world");
    pEdit->SendMessage(EM_LIMITTEXT, 20);
    EXPECT_EQ(pEdit->SendMessage(EM_GETLIMITTEXT), 20);
    pEdit->SendMessage(EM_SETSEL, 6, 11);
    DWORD dwStart = 0;
    DWORD dwEnd = 0;
    EXPECT_EQ(pEdit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart), reinterpret_cast<LPARAM>(&dwEnd)),
        MAKELPARAM(6, 11));
    EXPECT_EQ(dwEnd, 11u);
    pEdit->SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("there"));
    EXPECT_EQ(pEdit->GetWindowText(), "hello there");
    EXPECT_EQ(pEdit->SendMessage(WM_USER + 77), 0);

    auto pCheck = Make("Button", BS_AUTOCHECKBOX);
    pCheck->SendMessage(BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(pCheck->SendMessage(BM_GETCHECK), BST_CHECKED);

    auto pCombo = Make("ComboBox", CBS_DROPDOWNLIST | CBS_SORT);
    for (const char* pszItem : {"pear", "apple", "fig"})
        pCombo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszItem));
    EXPECT_EQ(pCombo->SendMessage(CB_GETCOUNT), 3);
    EXPECT_EQ(pCombo->SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("pe")), 2);
    EXPECT_EQ(pCombo->SendMessage(CB_GETCURSEL), 2);
    std::string sText;
    EXPECT_EQ(pCombo->SendMessage(CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(&sText)), 5);
    EXPECT_EQ(sText, "apple");
    EXPECT_EQ(pCombo->SendMessage(CB_GETLBTEXTLEN, 9), CB_ERR);
    pCombo->SendMessage(CB_RESETCONTENT);
    EXPECT_EQ(pCombo->SendMessage(CB_GETCOUNT), 0);

    auto pList = Make("ListBox", LBS_NOTIFY);
    pList->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    pList->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
    EXPECT_EQ(pList->SendMessage(LB_SETCURSEL, 1), 1);
    EXPECT_EQ(pList->SendMessage(LB_GETCURSEL), 1);
    EXPECT_EQ(pList->SendMessage(LB_SETITEMDATA, 1, 42), 0);
    EXPECT_EQ(pList->SendMessage(LB_GETITEMDATA, 1), 42);
}

TEST_F(ControlMessagesTest, CommonControlMessages)
{
    auto pSlider = Make("msctls_trackbar32");
    pSlider->SendMessage(TBM_SETRANGE, 0, MAKELPARAM(-70, 0));
    pSlider->SendMessage(TBM_SETPOS, 1, -20);
    EXPECT_EQ(pSlider->SendMessage(TBM_GETPOS), -20);
    EXPECT_EQ(pSlider->SendMessage(TBM_GETRANGEMIN), -70);

    auto pProgress = Make("msctls_progress32");
    pProgress->SendMessage(PBM_SETRANGE32, 0, 50);
    pProgress->SendMessage(PBM_SETPOS, 30);
    EXPECT_EQ(pProgress->SendMessage(PBM_GETPOS), 30);

    auto pStatus = Make("msctls_statusbar32");
    const int edges[] = {80, 150, -1};
    EXPECT_EQ(pStatus->SendMessage(SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 1);
    pStatus->SendMessage(SB_SETTEXT, 1, reinterpret_cast<LPARAM>("Online"));
    std::string sText;
    EXPECT_EQ(pStatus->SendMessage(SB_GETTEXT, 1, reinterpret_cast<LPARAM>(&sText)), 6);
    EXPECT_EQ(sText, "Online");
    int got[3] = {};
    EXPECT_EQ(pStatus->SendMessage(SB_GETPARTS, 3, reinterpret_cast<LPARAM>(got)), 3);
    EXPECT_EQ(got[0], 80);
    EXPECT_EQ(got[1], 150);

    auto pTabs = Make("SysTabControl32");
    CTabCtrl tabs;
    ASSERT_TRUE(tabs.SubclassWindow(pTabs->UnsubclassWindow()));
    tabs.InsertItem(0, "A");
    tabs.InsertItem(1, "B");
    EXPECT_EQ(tabs.SendMessage(TCM_SETCURSEL, 1), 0);
    EXPECT_EQ(tabs.SendMessage(TCM_GETCURSEL), 1);
    EXPECT_EQ(tabs.SendMessage(TCM_GETITEMCOUNT), 2);

    auto pListView = Make("SysListView32", LVS_REPORT);
    EXPECT_EQ(pListView->SendMessage(LVM_GETITEMCOUNT), 0);
    EXPECT_EQ(pListView->SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT), 0);
    EXPECT_EQ(pListView->SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE), static_cast<LRESULT>(LVS_EX_FULLROWSELECT));
    tabs.DestroyWindow();
}

} // namespace
} // namespace Zeq::Platform
