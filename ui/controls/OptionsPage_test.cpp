/*
 * Tests pages inside a real host dialog, both built from the small templates below. CTestPage
 * records what its apply handler saw and CTestHost records its button calls, so the tests can
 * check the order of reading and applying and where the keys went. The templates are found through
 * the resource tables that the fixture installs, so no dialog can be created before SetUp has run.
 */
#include "ui/controls/OptionsPage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr UINT kHostTemplate = 910;
constexpr UINT kFramedPageTemplate = 911;
constexpr UINT kNumberEdit = 1001;
constexpr UINT kNameEdit = 1002;
// Styles a template drawn as a window of its own carries.
constexpr DWORD kSysMenu = 0x00080000u;
constexpr DWORD kModalFrame = 0x00000080u;
constexpr DWORD kExModalFrame = 0x00000001u;

const TDialogItemTemplate kHostItems[] = {
    {"Button", "OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 100, 110, 40, 14},
    {"Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 150, 110, 40, 14},
};
const TDialogItemTemplate kPageItems[] = {
    {"Static", "Minutes:", 0xFFFF, WS_VISIBLE, 0, 7, 9, 40, 8},
    {"Edit", "", kNumberEdit, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 50, 7, 40, 12},
    {"Edit", "", kNameEdit, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 50, 25, 80, 12},
};
// The framed page carries each style that FindTemplate has to remove. The number after each item
// array is its length and must follow it: 2 for the host, 3 for the page.
const TDialogTemplate kOptionsPageDialogs[] = {
    {kHostTemplate, WS_POPUP | WS_CAPTION, 0, 0, 0, 200, 130, "Host", nullptr, "MS Shell Dlg", 8, 0, kHostItems, 2},
    {kFramedPageTemplate, WS_POPUP | WS_VISIBLE | WS_CAPTION | kSysMenu | kModalFrame, kExModalFrame, 20, 20, 140, 50,
        "Framed page", nullptr, "MS Shell Dlg", 8, 0, kPageItems, 3},
};
const TResourceTables kOptionsPageTables = {nullptr, 0, kOptionsPageDialogs, 2, nullptr, 0};

// A page with a number and a name. Its apply handler turns the name to
// upper case, as pages finish their values there.
class CTestPage : public COptionsPage
{
public:
    CTestPage()
        : COptionsPage(kFramedPageTemplate)
    {
    }
    int m_iMinutes = 5;
    std::string m_sName;
    int m_iApplied = 0;
    std::string m_sNameAtApply;

protected:
    // A number that cannot be read ends the exchange and leaves m_iMinutes at its old value.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, kNameEdit, m_sName);
        DDX_Text(pDX, kNumberEdit, m_iMinutes);
    }
    LRESULT OnApply(WPARAM, LPARAM)
    {
        ++m_iApplied;
        // Kept before the change below, to prove that the fields were read first: "anna" here,
        // "ANNA" in m_sName afterwards.
        m_sNameAtApply = m_sName;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& c : m_sName)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestPage, COptionsPage)
ON_MESSAGE(COptionsPage::kApplyMsg, OnApply)
END_MESSAGE_MAP()

// A modeless host that notes its OK and Cancel.
class CTestHost : public CDialog
{
public:
    std::vector<std::string> m_buttons;

protected:
    // Neither handler calls the base class, so the host stays open and one test can press both
    // keys.
    void OnOK() override { m_buttons.push_back("OK"); }
    void OnCancel() override { m_buttons.push_back("Cancel"); }
};

class OptionsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tables come first, because creating the host looks up its template in them.
        SetResourceTables(&kOptionsPageTables);
        ASSERT_TRUE(m_host.Create(kHostTemplate, nullptr));
        m_host.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        m_host.DestroyWindow();
        PumpUntilIdle();
        // Taken away last, once the host is destroyed and its queued messages have run.
        SetResourceTables(nullptr);
    }
    // CreatePage leaves the page hidden, so it is shown here. A failed assertion leaves only this
    // helper; the calling test goes on.
    void MakePage(CTestPage& page, const RECT& rect)
    {
        ASSERT_TRUE(page.CreatePage(m_host, rect));
        page.ShowWindow(SW_SHOW);
    }
    CTestHost m_host;
};

TEST_F(OptionsPageTest, AFramedTemplateShowsFramelessInsideItsHost)
{
    CTestPage page;
    MakePage(page, RECT {10, 10, 290, 110});
    EXPECT_EQ(page.GetStyle() & (WS_POPUP | WS_CAPTION | kSysMenu | kModalFrame), 0u);
    EXPECT_NE(page.GetStyle() & WS_CHILD, 0u);
    EXPECT_EQ(page.GetExStyle() & kExModalFrame, 0u);
    EXPECT_EQ(page.GetParent(), &m_host);
    EXPECT_FALSE(WidgetOf(page)->isWindow());
    // The page's rect is given by edges, Qt's by size: 290 - 10 = 280 wide, 110 - 10 = 100 high.
    EXPECT_EQ(WidgetOf(page)->geometry(), QRect(10, 10, 280, 100));
    page.SetDlgItemText(kNumberEdit, "12");
    page.SetDlgItemText(kNameEdit, "Anna");
    // The host must be on screen before its picture is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_host)));
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_host)->grab().toImage(), "options_page_in_host"));
}

TEST_F(OptionsPageTest, EachPageIsReadThenAppliedOnceAndAFailedReadIsReported)
{
    struct TCase
    {
        const char* pszMinutes;
        bool bRead;
        int iMinutes;
    };
    // Neither the empty text nor the word is a number, so those pages keep the initial 5.
    const TCase cases[] = {
        {"12", true, 12},
        {"", false, 5},
        {"twelve", false, 5},
    };
    CTestPage pages[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) {
        MakePage(pages[i], RECT {10, 10, 290, 110});
        // The name comes before the number, so it is read either way.
        pages[i].SetDlgItemText(kNameEdit, "anna");
        pages[i].SetDlgItemText(kNumberEdit, cases[i].pszMinutes);
    }
    // All pages are applied before any is checked, so a message that reached the wrong page would
    // show as a count other than 1.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(pages[i].ApplyPage(), cases[i].bRead) << cases[i].pszMinutes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].pszMinutes);
        EXPECT_EQ(pages[i].m_iApplied, 1);
        EXPECT_EQ(pages[i].m_iMinutes, cases[i].iMinutes);
        EXPECT_EQ(pages[i].m_sNameAtApply, "anna");
        EXPECT_EQ(pages[i].m_sName, "ANNA");
    }
}

TEST_F(OptionsPageTest, EnterAndEscapeInAPageWorkTheHostsButtonsAndThePageStays)
{
    CTestPage page;
    MakePage(page, RECT {10, 10, 290, 110});
    // The keys go to an edit field inside the page, where a user would be typing.
    QWidget* pEdit = WidgetOf(*page.GetDlgItem(kNameEdit));
    QTest::keyClick(pEdit, Qt::Key_Return);
    QTest::keyClick(pEdit, Qt::Key_Escape);
    PumpUntilIdle();
    EXPECT_EQ(m_host.m_buttons, (std::vector<std::string> {"OK", "Cancel"}));
    // Had the page handled Escape as a dialog of its own, it would have closed.
    EXPECT_TRUE(page.IsWindowVisible());
}

} // namespace
} // namespace Zeq::Ng
