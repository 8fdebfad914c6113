/*
 * Runs a real modal property sheet as a three-page wizard and checks page order, window text,
 * button states and the value DoModal returns. DoModal blocks in its own event loop, so a test
 * first queues a zero-delay QTimer lambda; the lambda runs once that loop turns, clicks or types,
 * and has to end the dialog or DoModal would not return. CTestPage answers the sheet from fields
 * the test sets and writes what it was asked into one log that the three pages share, which gives
 * the order of calls across pages.
 */
#include "platform/ui/PropertySheet.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Platform {
namespace {

// This edit control gives page 601 a child to send keys to, so a test can press Enter from inside
// a page and not just on the sheet.
const TDialogItemTemplate kFirstItems[] = {
    {"Edit", "", 1001, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 7, 7, 100, 12},
};
// Page 602, at 180 x 90 dialog units, is the widest and the tallest, so it alone decides the page
// area. Page 603 has an empty caption and leaves the title to the sheet.
const TDialogTemplate kPropertySheetDialogs[] = {
    {601, WS_POPUP | WS_CAPTION, 0, 0, 0, 150, 80, "Choose, page 1 of 3", nullptr, "MS Shell Dlg", 8, 0,
        kFirstItems, 1},
    {602, WS_POPUP | WS_CAPTION, 0, 0, 0, 180, 90, "Enter the code, page 2 of 3", nullptr, "MS Shell Dlg", 8, 0,
        nullptr, 0},
    {603, WS_POPUP | WS_CAPTION, 0, 0, 0, 150, 60, "", nullptr, "MS Shell Dlg", 8, 0, nullptr, 0},
};
const TResourceTables kPropertySheetTables = {nullptr, 0, kPropertySheetDialogs, 3, nullptr, 0};

// A page that notes what the sheet asks it and answers as the test says.
class CTestPage : public CPropertyPage
{
public:
    // The log is held by reference and has to outlive the page.
    CTestPage(UINT uiTemplateId, std::vector<std::string>& log)
        : CPropertyPage(uiTemplateId)
        , m_log(log)
    {
    }
    // False makes OnSetActive refuse, so the sheet has to look for another page.
    bool m_bAccept = true;
    // False makes OnKillActive veto the move, and the page stays active.
    bool m_bLeave = true;
    // The answer to Next: 0 goes to the following page, -1 stays, and another value is the
    // template id of the page to go to.
    LRESULT m_iNext = 0;
    LPARAM m_buttons = PSWIZB_BACK | PSWIZB_NEXT;

    // The refusal is logged as well, so the log shows pages that were tried and passed over.
    // Buttons are set only on acceptance, which leaves a refused page without influence on them.
    bool OnSetActive() override
    {
        m_log.push_back("enter " + std::to_string(m_uiTemplateId) + (m_bAccept ? "" : " refused"));
        if (m_bAccept)
            GetSheet()->SetWizardButtons(m_buttons);
        return m_bAccept;
    }
    // Logged before the answer is given, so a "leave" entry means the page was asked, not that it
    // was left.
    bool OnKillActive() override
    {
        m_log.push_back("leave " + std::to_string(m_uiTemplateId));
        return m_bLeave;
    }
    LRESULT OnWizardNext() override { return m_iNext; }

private:
    std::vector<std::string>& m_log;
};

// The order of the members matters: the log is built before the pages that refer to it, and the
// sheet comes last, so it is destroyed while the pages added to it still exist.
class PropertySheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceTables(&kPropertySheetTables);
        // The order of adding gives the indexes: 601 is 0, 602 is 1 and 603 is 2.
        for (CTestPage* pPage : {&m_first, &m_second, &m_third})
            m_sheet.AddPage(pPage);
    }
    void TearDown() override
    {
        // Work still queued runs here, while the resource tables are installed and the sheet
        // exists.
        PumpUntilIdle();
        SetResourceTables(nullptr);
    }
    // The click goes through the Qt widget as a user's would; pumping afterwards lets the page
    // change finish before the test looks at it.
    void Click(UINT uiId)
    {
        QTest::mouseClick(WidgetOf(*m_sheet.GetDlgItem(uiId)), Qt::LeftButton);
        PumpUntilIdle();
    }
    // Reads the button's own style bit, so the answer does not depend on whether its parents are
    // visible.
    bool Shows(UINT uiId) const { return (m_sheet.GetDlgItem(uiId)->GetStyle() & WS_VISIBLE) != 0; }
    bool Enabled(UINT uiId) const { return m_sheet.GetDlgItem(uiId)->IsWindowEnabled(); }

    std::vector<std::string> m_log;
    CTestPage m_first {601, m_log};
    CTestPage m_second {602, m_log};
    CTestPage m_third {603, m_log};
    CPropertySheet m_sheet {"Verification"};
};

TEST_F(PropertySheetTest, PagesThatRefuseArePassedOverBothWaysAndFinishEndsTheWizard)
{
    m_second.m_bAccept = false;
    // Page 603 offers Finish in place of Next, which the sheet should take up once that page is
    // entered.
    m_third.m_buttons = PSWIZB_BACK | PSWIZB_FINISH;
    QTimer::singleShot(0, [&] {
        PumpUntilIdle();
        // The largest page sets the page area; pages are hidden children
        // but the active one.
        RECT page;
        m_first.GetClientRect(&page);
        EXPECT_EQ(page, DialogUnitsToPixels({0, 0, 180, 90}));
        EXPECT_EQ(m_first.GetParent(), &m_sheet);
        EXPECT_NE(m_first.GetStyle() & WS_CHILD, 0U);
        EXPECT_EQ(m_sheet.GetActiveIndex(), 0);
        EXPECT_EQ(m_sheet.GetWindowText(), "Choose, page 1 of 3");
        EXPECT_TRUE(m_first.IsWindowVisible());
        EXPECT_FALSE(m_second.IsWindowVisible());
        EXPECT_TRUE(Shows(ID_WIZNEXT));
        EXPECT_FALSE(Shows(ID_WIZFINISH));

        Click(ID_WIZNEXT);
        EXPECT_EQ(m_sheet.GetActivePage(), &m_third);
        // A page without a caption shows the sheet's.
        EXPECT_EQ(m_sheet.GetWindowText(), "Verification");
        EXPECT_FALSE(m_first.IsWindowVisible());
        EXPECT_TRUE(m_third.IsWindowVisible());
        // Finish stands in Next's place.
        EXPECT_FALSE(Shows(ID_WIZNEXT));
        EXPECT_TRUE(Shows(ID_WIZFINISH));

        // Back from 603 meets the refusing 602 again and has to go on to 601, index 0.
        Click(ID_WIZBACK);
        EXPECT_EQ(m_sheet.GetActiveIndex(), 0);
        Click(ID_WIZNEXT);
        Click(ID_WIZFINISH);
    });
    EXPECT_EQ(m_sheet.DoModal(), ID_WIZFINISH);
    // Page 602 has no "leave" entry because it was not active at any time, and the log ends with
    // "enter 603" because Finish closes the sheet without asking the page to leave.
    EXPECT_EQ(m_log, (std::vector<std::string> {"enter 601", "leave 601", "enter 602 refused", "enter 603", "leave 603",
                         "enter 602 refused", "enter 601", "leave 601", "enter 602 refused", "enter 603"}));
    // The pages' windows went with the sheet's.
    EXPECT_EQ(m_first.GetSafeHwnd(), kNoWindow);
    EXPECT_EQ(m_sheet.GetActiveIndex(), -1);
}

TEST_F(PropertySheetTest, APageKeepsTheWizardOrSendsItToAPageOfItsChoice)
{
    QTimer::singleShot(0, [&] {
        PumpUntilIdle();
        m_first.m_iNext = -1;
        Click(ID_WIZNEXT);
        EXPECT_EQ(m_sheet.GetActiveIndex(), 0);
        m_first.m_iNext = 0;
        m_first.m_bLeave = false;
        Click(ID_WIZNEXT);
        EXPECT_EQ(m_sheet.GetActiveIndex(), 0);
        m_first.m_bLeave = true;
        // This is a template id, not an index: 603 skips page 602 and arrives at index 2.
        m_first.m_iNext = 603;
        Click(ID_WIZNEXT);
        EXPECT_EQ(m_sheet.GetActiveIndex(), 2);
        // From code, backwards.
        EXPECT_TRUE(m_sheet.SetActivePage(1));
        EXPECT_EQ(m_sheet.GetActiveIndex(), 1);
        // Valid indexes run from 0 to 2, so 3 is refused.
        EXPECT_FALSE(m_sheet.SetActivePage(3));
        Click(IDCANCEL);
    });
    EXPECT_EQ(m_sheet.DoModal(), IDCANCEL);
}

TEST_F(PropertySheetTest, TheButtonFlagsEnableAndSwapTheButtonsAndEnterPressesTheOneShown)
{
    // Chosen before the window exists, this becomes the page the sheet opens on.
    m_sheet.SetActivePage(1);
    QTimer::singleShot(0, [&] {
        PumpUntilIdle();
        EXPECT_EQ(m_sheet.GetActiveIndex(), 1);
        struct TCase
        {
            LPARAM flags;
            bool bBack, bNextShown, bNext, bFinishShown, bFinish;
        };
        // With no flags Next stays visible but disabled; either of the Finish flags hides it, and
        // PSWIZB_DISABLEDFINISH shows Finish greyed.
        const TCase cases[] = {
            {0, false, true, false, false, false},
            {PSWIZB_BACK, true, true, false, false, false},
            {PSWIZB_BACK | PSWIZB_NEXT, true, true, true, false, false},
            {PSWIZB_DISABLEDFINISH, false, false, false, true, false},
            {PSWIZB_FINISH, false, false, false, true, true},
        };
        for (const TCase& c : cases) {
            m_sheet.SetWizardButtons(c.flags);
            PumpUntilIdle();
            // The flags are streamed into the failure message to tell which row of the table
            // failed.
            EXPECT_EQ(Enabled(ID_WIZBACK), c.bBack) << c.flags;
            EXPECT_EQ(Shows(ID_WIZNEXT), c.bNextShown) << c.flags;
            EXPECT_EQ(Enabled(ID_WIZNEXT), c.bNext) << c.flags;
            EXPECT_EQ(Shows(ID_WIZFINISH), c.bFinishShown) << c.flags;
            EXPECT_EQ(Enabled(ID_WIZFINISH), c.bFinish) << c.flags;
        }
        // Enter on a disabled Next does nothing.
        m_sheet.SetWizardButtons(PSWIZB_BACK);
        PumpUntilIdle();
        QTest::keyClick(WidgetOf(m_sheet), Qt::Key_Return);
        EXPECT_EQ(m_sheet.GetActiveIndex(), 1);
        m_sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
        PumpUntilIdle();
        // The key goes to the edit control of page 601 while index 1 is active. It still has to
        // reach the sheet and press Finish, or DoModal would not return.
        QTest::keyClick(WidgetOf(*m_first.GetDlgItem(1001)), Qt::Key_Return);
    });
    EXPECT_EQ(m_sheet.DoModal(), ID_WIZFINISH);
}

TEST_F(PropertySheetTest, EscapeCancelsAndASheetWithoutPagesDoesNotOpen)
{
    QTimer::singleShot(0, [&] {
        PumpUntilIdle();
        QTest::keyClick(WidgetOf(m_sheet), Qt::Key_Escape);
    });
    EXPECT_EQ(m_sheet.DoModal(), IDCANCEL);
    CPropertySheet empty;
    // No timer is needed here, since DoModal returns -1 at once without entering a loop.
    EXPECT_EQ(empty.DoModal(), -1);
}

} // namespace
} // namespace Zeq::Platform
