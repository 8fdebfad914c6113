/*
 * Runs the real sheet modally and acts on it from inside its message loop. Most of the checks copy
 * what they need into locals while the sheet's windows exist and compare after Run has returned.
 * Recording pages write their reads and apply messages to a shared log, which shows the order OK
 * works in. Time comes from a test clock, so the delay of a hint passes only when a test advances
 * it. A result of IDABORT means that the action left the sheet open.
 */
#include "ui/dialogs/OptionsSheetV2.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTreeWidget>

#include "platform/TickSource.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/dialogs/OptionsSheetTesting.h"
#include "util/Registry.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Section and value name must equal the ones the sheet uses, because the tests write the
// remembered page before opening and read it after closing.
constexpr char kSection[] = "Settings";
constexpr char kLastPage[] = "LastOptionPage";

// A page that logs its reads and the apply message.
class CRecordingPage : public COptionsPage
{
public:
    // Borrows the General page's dialog template so that a real window can be created. The log is
    // held by reference and must outlive the page.
    CRecordingPage(std::string sName, std::vector<std::string>& log)
        : COptionsPage(COptionsPageGeneral::IDD)
        , m_sName(std::move(sName))
        , m_log(log)
    {
    }

protected:
    // Does not call the base class, so no field is exchanged and a read cannot fail. Only the
    // saving direction is logged; filling the controls leaves no line.
    void DoDataExchange(CDataExchange* pDX) override
    {
        if (pDX->m_bSaveAndValidate)
            m_log.push_back("read " + m_sName);
    }
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        // Logged before the base class handles the message, so the line marks its arrival.
        if (uiMsg == kApplyMsg)
            m_log.push_back("apply " + m_sName);
        return COptionsPage::WindowProc(uiMsg, wParam, lParam);
    }

private:
    std::string m_sName;
    std::vector<std::string>& m_log;
};

// Gives each test the client's resources, a controlled clock and an empty log.
class OptionsSheetTest : public ::testing::Test
{
protected:
    void SetUp() override { Resources::InstallClientResources(); }
    void TearDown() override
    {
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    static INT_PTR Run(COptionsSheetV2& sheet, const std::function<void()>& act)
    {
        return RunOptionsSheet(sheet, act);
    }

    // Every list position holds a recording page.
    void ListRecordingPages(COptionsSheetV2& sheet)
    {
        const char* pszNames[] = {"General", "Privacy", "Notifications", "Sound Devices", "Hotkeys", "Connection",
            "Advanced", "Call Settings"};
        for (int i = 0; i < COptionsSheetV2::kEntryCount; ++i) {
            m_pages.push_back(std::make_unique<CRecordingPage>(pszNames[i], m_log));
            sheet.SetListedPage(i, m_pages.back().get());
        }
    }

    // Escape in the page list.
    static void PressEscape(COptionsSheetV2& sheet)
    {
        QTest::keyClick(WidgetOf(sheet.GetPageList()), Qt::Key_Escape);
        PumpUntilIdle();
    }

    static void Click(CWnd& sheet, UINT uiId) { ClickItem(sheet, uiId); }

    // The visible page, by its entry; -1 when none or more than one shows.
    static int ShownEntry(COptionsSheetV2& sheet)
    {
        // -1 means none so far and -2 more than one. With entries 0 and 3 visible the value goes
        // from 0 to -2, and the result is -1.
        int iShown = -1;
        for (int i = 0; i < sheet.GetPageList().GetItemCount(); ++i) {
            auto* pPage = reinterpret_cast<COptionsPage*>(sheet.GetPageList().GetItemData(i));
            if (pPage->IsWindowVisible())
                iShown = iShown == -1 ? i : -2;
        }
        return iShown < 0 ? -1 : iShown;
    }

    // The clock is declared before the object that installs it, and the log before the pages that
    // refer to it. Members are destroyed in reverse order, so each user goes before what it uses.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    std::vector<std::string> m_log;
    std::vector<std::unique_ptr<CRecordingPage>> m_pages;
};

// Compares the list's texts and picture numbers with the fixed order, then the place of a page
// with the space beside the list. The caller id and voicemail pages, which the sheet only holds,
// must not appear.
TEST_F(OptionsSheetTest, ListsItsEightPagesInOrderAndNeverTheHiddenOnes)
{
    COptionsSheetV2 sheet;
    ListRecordingPages(sheet);
    std::vector<std::string> texts;
    std::vector<int> images;
    RECT pageRect {};
    RECT expected {};
    Run(sheet, [&] {
        CListCtrl& list = sheet.GetPageList();
        for (int i = 0; i < list.GetItemCount(); ++i) {
            texts.push_back(list.GetItemText(i, 0));
            LVITEM item;
            // The mask asks for the picture number alone; the text was fetched above.
            item.mask = LVIF_IMAGE;
            item.iItem = i;
            list.GetItem(&item);
            images.push_back(item.iImage);
        }
        RECT listRect;
        list.GetWindowRect(&listRect);
        sheet.ScreenToClient(&listRect);
        RECT client;
        sheet.GetClientRect(&client);
        expected = {listRect.right + 10, listRect.top, client.right - 10, listRect.bottom};
        // Any listed page would do, since all are created with the same rectangle whether or not
        // they are shown.
        m_pages[4]->GetWindowRect(&pageRect);
        sheet.ScreenToClient(&pageRect);
    });
    EXPECT_EQ(texts, (std::vector<std::string> {"General", "Privacy", "Notifications", "Sound Devices", "Hotkeys",
                         "Connection", "Advanced", "Call Settings"}));
    EXPECT_EQ(images, (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(pageRect, expected);
    EXPECT_EQ(sheet.GetPageRect(), expected);
    EXPECT_GT(expected.right, expected.left);
}

// Covers the stored value, the caller's start page and the range check together. -1 is stored as
// 0xFFFFFFFF and opens entry 0, 8 is one past the last entry and also opens 0, and 7 is the last
// one that is kept. In the final row the caller's 5 wins over the stored 3.
TEST_F(OptionsSheetTest, OpensTheRememberedPageAndRemembersTheLastOne)
{
    const struct
    {
        int iStored;
        int iStartPage;
        int iOpened;
    } cases[] = {
        {-1, -1, 0},
        {8, -1, 0},
        {99, -1, 0},
        {3, -1, 3},
        {7, -1, 7},
        {3, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iStored) + " / " + std::to_string(c.iStartPage));
        ASSERT_TRUE(AppRegWriteDword(kSection, kLastPage, uint32_t(c.iStored)));
        m_pages.clear();
        COptionsSheetV2 sheet;
        ListRecordingPages(sheet);
        sheet.m_iStartPage = c.iStartPage;
        int iSelected = -1;
        int iShown = -1;
        EXPECT_EQ(Run(sheet,
                      [&] {
                          // Both are taken before Escape, while the list and the pages still have
                          // windows. The selection and the visible page are checked apart because
                          // they are set by separate calls.
                          iSelected = sheet.GetSelectedEntry();
                          iShown = ShownEntry(sheet);
                          PressEscape(sheet);
                      }),
            IDCANCEL);
        EXPECT_EQ(iSelected, c.iOpened);
        EXPECT_EQ(iShown, c.iOpened);
    }

    // After Cancel the next opening shows what was selected then.
    m_pages.clear();
    COptionsSheetV2 first;
    ListRecordingPages(first);
    Run(first, [&] {
        first.SelectPage(4);
        PressEscape(first);
    });
    // The entry is stored when the window is destroyed, not on OK, so leaving with Escape records
    // it as well.
    EXPECT_EQ(AppRegGetDword(kSection, kLastPage, 0), 4u);
    m_pages.clear();
    COptionsSheetV2 second;
    ListRecordingPages(second);
    int iShown = -1;
    Run(second, [&] { iShown = ShownEntry(second); });
    EXPECT_EQ(iShown, 4);
}

// Checks the two passes of OK through the order of the log lines. Escape must leave the log empty,
// which also shows that opening the sheet reads no page.
TEST_F(OptionsSheetTest, OkReadsEveryPageThenAppliesThemInListOrderAndEscapeAppliesNone)
{
    COptionsSheetV2 sheet;
    ListRecordingPages(sheet);
    EXPECT_EQ(Run(sheet,
                  [&] {
                      PressEscape(sheet);
                  }),
        IDCANCEL);
    EXPECT_EQ(m_log, std::vector<std::string>());

    COptionsSheetV2 accepted;
    m_pages.clear();
    ListRecordingPages(accepted);
    EXPECT_EQ(Run(accepted, [&] { Click(accepted, IDOK); }), IDOK);
    std::vector<std::string> expected;
    const char* pszNames[] = {"General", "Privacy", "Notifications", "Sound Devices", "Hotkeys", "Connection",
        "Advanced", "Call Settings"};
    for (const char* pszName : pszNames)
        expected.push_back(std::string("read ") + pszName);
    // ApplyPage reads its page once more before the apply message arrives. The log therefore holds
    // eight reads first, then eight pairs of read and apply, 24 lines in all. The sheet's own
    // Advanced page is not listed here, so its extra read and the range check do not take place.
    for (const char* pszName : pszNames) {
        expected.push_back(std::string("read ") + pszName);
        expected.push_back(std::string("apply ") + pszName);
    }
    EXPECT_EQ(m_log, expected);
}

// Tries the values on both sides of each limit: 0 and 1, 10 and 11. The rows with the list
// switched off show that the count is checked even when its field is disabled.
TEST_F(OptionsSheetTest, AMostUsedCountOutsideOneToTenKeepsTheSheetOnAdvancedWithAHint)
{
    const struct
    {
        int iCount;
        int iShowList;
        bool bAccepted;
    } cases[] = {
        {0, 1, false},
        {11, 1, false},
        {0, 0, false},
        {1, 1, true},
        {10, 1, true},
        {1, 0, true},
        {10, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iCount) + (c.iShowList != 0 ? " shown" : " hidden"));
        COptionsSheetV2 sheet;
        // Starting on General means that the move to Advanced can only come from the refused OK.
        sheet.m_iStartPage = 0;
        sheet.m_pageAdvanced.m_iMaxMostUsed = c.iCount;
        sheet.m_pageAdvanced.m_iShowMostUsed = c.iShowList;
        bool bOnAdvanced = false;
        bool bFocused = false;
        std::string sEarly;
        std::string sHint;
        const INT_PTR iResult = Run(sheet, [&] {
            Click(sheet, IDOK);
            // The entry is recognised by the page pointer in its item data, so the check does not
            // depend on Advanced's index.
            bOnAdvanced = sheet.m_pageAdvanced.IsWindowVisible()
                && sheet.GetPageList().GetItemData(sheet.GetSelectedEntry())
                    == reinterpret_cast<DWORD_PTR>(&sheet.m_pageAdvanced);
            bFocused = WidgetOf(*sheet.m_pageAdvanced.GetDlgItem(COptionsPageAdvanced::kMostUsedCountEdit))
                           ->hasFocus();
            // The hint is due after 100 ms: at 99 nothing may show, and one more millisecond must
            // bring it up.
            AdvanceAndPump(m_clock, COptionsSheetV2::kHintDelayMs - 1);
            sEarly = sheet.GetInfoWnd().IsWindowVisible() ? "shown" : "";
            AdvanceAndPump(m_clock, 1);
            if (sheet.GetInfoWnd().IsWindowVisible())
                sHint = sheet.GetInfoWnd().GetText();
        });
        // A refused OK leaves the sheet running until RunOptionsSheet ends it with IDABORT.
        EXPECT_EQ(iResult, c.bAccepted ? IDOK : IDABORT);
        if (c.bAccepted)
            continue;
        EXPECT_TRUE(bOnAdvanced);
        // A switched-off list leaves its count disabled, so it cannot take
        // the focus; the hint still shows under it.
        EXPECT_EQ(bFocused, c.iShowList != 0);
        EXPECT_EQ(sEarly, "");
        EXPECT_EQ(sHint, "Please enter a value between 1 and 10");
    }
}

// Puts the real General page among recording pages and types into its away field. An empty text
// and a number too large for a 32-bit integer must both be refused, and the member then keeps its
// earlier 5.
TEST_F(OptionsSheetTest, AFieldThatCannotBeReadKeepsTheSheetOnItsPageAndAppliesNoPage)
{
    const struct
    {
        const char* pszAway;
        bool bAccepted;
        int iAway;
    } cases[] = {
        {"0", true, 0},
        {"45", true, 45},
        {"", false, 5},
        {"99999999999", false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszAway);
        m_log.clear();
        m_pages.clear();
        COptionsSheetV2 sheet;
        ListRecordingPages(sheet);
        sheet.SetListedPage(COptionsSheetV2::kGeneralEntry, &sheet.m_pageGeneral);
        // Opens on another entry, so that showing General is the work of the refused OK.
        sheet.m_iStartPage = 3;
        bool bOnGeneral = false;
        bool bFocused = false;
        std::string sHint;
        const INT_PTR iResult = Run(sheet, [&] {
            sheet.m_pageGeneral.SetDlgItemText(COptionsPageGeneral::kAwayEdit, c.pszAway);
            Click(sheet, IDOK);
            bOnGeneral = ShownEntry(sheet) == 0 && sheet.GetSelectedEntry() == 0;
            bFocused = WidgetOf(*sheet.m_pageGeneral.GetDlgItem(COptionsPageGeneral::kAwayEdit))->hasFocus();
            AdvanceAndPump(m_clock, COptionsSheetV2::kHintDelayMs);
            sHint = sheet.GetInfoWnd().GetText();
        });
        EXPECT_EQ(iResult, c.bAccepted ? IDOK : IDABORT);
        EXPECT_EQ(sheet.m_pageGeneral.m_iAwayMinutes, c.iAway);
        if (c.bAccepted)
            continue;
        EXPECT_TRUE(bOnGeneral);
        EXPECT_TRUE(bFocused);
        EXPECT_EQ(sHint, "Please enter an integer.");
        // A search from position 0 finds the word only at the start of a line. General is entry 0
        // and fails first, so the pages behind it must not have been applied.
        for (const std::string& sLine : m_log)
            EXPECT_EQ(sLine.rfind("apply", 0), std::string::npos) << sLine;
    }
}

// Clicks the empty part of the list with both buttons and with a double click, and expects entry 1
// to stay selected and shown. The last click, on entry 0, proves that ordinary clicks still reach
// the list.
TEST_F(OptionsSheetTest, AClickBelowTheLastEntryChangesNothing)
{
    COptionsSheetV2 sheet;
    // Lists only General and Privacy, which leaves free space below the second row.
    for (int i = 1; i < COptionsSheetV2::kEntryCount; ++i)
        sheet.SetListedPage(i, i == 1 ? &sheet.m_pagePrivacy : nullptr);
    sheet.m_iStartPage = 1;
    int iBefore = -1;
    int iAfterEmpty = -1;
    int iShownAfterEmpty = -1;
    int iAfterEntry = -1;
    Run(sheet, [&] {
        auto* pList = qobject_cast<QTreeWidget*>(WidgetOf(sheet.GetPageList()));
        ASSERT_NE(pList, nullptr);
        iBefore = sheet.GetSelectedEntry();
        const QRect lastRow = pList->visualRect(pList->model()->index(1, 0));
        const QPoint below(lastRow.center().x(), lastRow.bottom() + 20);
        // Guards the test itself: a point outside the viewport would not be a click into empty
        // list space.
        ASSERT_LT(below.y(), pList->viewport()->height());
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton})
            QTest::mouseClick(pList->viewport(), button, Qt::NoModifier, below);
        QTest::mouseDClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, below);
        PumpUntilIdle();
        iAfterEmpty = sheet.GetSelectedEntry();
        iShownAfterEmpty = ShownEntry(sheet);
        QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier,
            pList->visualRect(pList->model()->index(0, 0)).center());
        PumpUntilIdle();
        iAfterEntry = ShownEntry(sheet);
    });
    EXPECT_EQ(iBefore, 1);
    EXPECT_EQ(iAfterEmpty, 1);
    EXPECT_EQ(iShownAfterEmpty, 1);
    EXPECT_EQ(iAfterEntry, 0);
}

// The command only changes the list's selection, so seeing General afterwards proves the whole way
// through the notification to SelectPage.
TEST_F(OptionsSheetTest, CommandNineNineNineShowsGeneralAndWmApp21IsAnsweredWithZero)
{
    COptionsSheetV2 sheet;
    sheet.m_iStartPage = 2;
    int iShownBefore = -1;
    int iShownAfter = -1;
    // Starts at a value other than the expected answer, so the 0 must come from SendMessage.
    LRESULT lIgnored = -1;
    Run(sheet, [&] {
        iShownBefore = ShownEntry(sheet);
        lIgnored = sheet.SendMessage(COptionsSheetV2::kIgnoredMessage, 5, 6);
        sheet.SendMessage(WM_COMMAND, COptionsSheetV2::kSelectFirstCommand, 0);
        PumpUntilIdle();
        iShownAfter = ShownEntry(sheet);
    });
    EXPECT_EQ(iShownBefore, 2);
    EXPECT_EQ(lIgnored, 0);
    EXPECT_EQ(iShownAfter, 0);
}

} // namespace
} // namespace Zeq::Ng
