// The hot-key page in the options sheet and the dialog that sets one key
// combination.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QTimer>
#include <QTreeView>

#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/dialogs/OptionsSheetTesting.h"
#include "ui/dialogs/SetHotkey.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The row texts of the page's list: action, status, hot key.
std::vector<std::vector<std::string>> Rows(COptionsPageHotKeys& page)
{
    std::vector<std::vector<std::string>> rows;
    CListCtrl& list = page.GetKeyList();
    for (int i = 0; i < list.GetItemCount(); ++i)
        rows.push_back({list.GetItemText(i, 0), list.GetItemText(i, 1), list.GetItemText(i, 2)});
    return rows;
}

// The fixture holds one options sheet whose hot-key page starts from known values. A test passes a
// lambda to Run, which opens the sheet, switches to the page and calls the lambda while the
// controls exist. Inside it, SelectRow and Change drive the page, and Change hands the opened
// dialog to a second lambda. Results are copied into locals of the test and compared after Run has
// returned.
class OptionsPageHotKeysTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        Resources::InstallClientResources();
        NewSheet();
    }
    void TearDown() override
    {
        // The sheet is destroyed while the resource tables are still set; the pump afterwards runs
        // events that its end may have left in the queue.
        m_pSheet.reset();
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    // A sheet whose hot-key page holds the main window's defaults.
    void NewSheet()
    {
        // The assignment destroys the former sheet, so a reference taken from Page() before this
        // call dangles. Fetch the page again after calling NewSheet, as the table test does.
        m_pSheet = std::make_unique<COptionsSheetV2>();
        // The list starts at its top whatever page was shown last.
        m_pSheet->m_iStartPage = COptionsSheetV2::kGeneralEntry;
        COptionsPageHotKeys& page = Page();
        // The three arrays run in parallel and their index is the row. Only row 0 starts enabled.
        // Key 123 is F12, and modifier 6 is 2 for CTRL plus 4 for SHIFT, so row 1 reads "CTRL +
        // SHIFT + D".
        page.m_aiEnabled = {1, 0, 0, 0, 0};
        page.m_auiVirtualKeys = {123, 'D', 'H', 'A', 'O'};
        page.m_auiModifiers = {0, 6, 6, 6, 6};
    }
    COptionsPageHotKeys& Page() { return m_pSheet->m_pageHotKeys; }
    // Runs the sheet on the hot-key page; act runs while it shows.
    INT_PTR Run(const std::function<void()>& act)
    {
        return RunOptionsSheet(*m_pSheet, [&] {
            CListCtrl& list = m_pSheet->GetPageList();
            for (int i = 0; i < list.GetItemCount(); ++i) {
                // The page is found by its address in the item data, so the lookup does not depend
                // on where it stands in the page list.
                if (list.GetItemData(i) == reinterpret_cast<DWORD_PTR>(&Page())) {
                    m_pSheet->SelectPage(i);
                    list.EnsureVisible(i, false);
                }
            }
            // Lets the events of the page switch run, so that act meets a settled page.
            PumpUntilIdle();
            act();
        });
    }

    // Clicks Change on the page; the dialog, once shown, gets act.
    void Change(const std::function<void(CSetHotkey&)>& act)
    {
        bool bShown = false;
        // The timer must be queued before the click: the click returns only when the dialog has
        // closed, so the timer has to fire in the dialog's own event loop. For the same reason act
        // must close the dialog, by OK or Cancel, and capturing locals by reference is sound here.
        QTimer::singleShot(0, [&] {
            CSetHotkey* pDialog = FindShownDialog<CSetHotkey>();
            bShown = pDialog != nullptr;
            // With no dialog found act is skipped, and the expectation after the click reports it.
            if (pDialog != nullptr)
                act(*pDialog);
        });
        ClickItem(Page(), COptionsPageHotKeys::kChangeButton);
        EXPECT_TRUE(bShown);
    }
    static void Press(CSetHotkey& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // The key goes straight to the Qt widget behind the field, so the test does not depend on
        // which control has the focus.
        QTest::keyClick(WidgetOf(*dialog.GetDlgItem(CSetHotkey::kHotKeyField)), key, modifiers);
        PumpUntilIdle();
    }
    void SelectRow(int iRow)
    {
        // The first pair of flags is the new state and the second the mask of bits to change, so
        // the row becomes both selected and focused.
        Page().GetKeyList().SetItemState(iRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        PumpUntilIdle();
    }
    std::string ToggleText() { return Page().GetDlgItemText(COptionsPageHotKeys::kToggleButton); }

    std::unique_ptr<COptionsSheetV2> m_pSheet;
};

// Checks three helpers that need no window, so it runs without the fixture and its sheet.
TEST(HotKeyTextsTest, ColumnWidthsBitExchangeAndKeyTexts)
{
    // The expected widths add up to the list's width. They fit 21 and 42 percent rounded down,
    // with the rest in the first column: 297 gives 62 and 124, which leaves 111. At width 1 both
    // shares round to 0 and the first column gets the 1.
    const struct
    {
        int iWidth;
        std::array<int, 3> widths;
    } columns[] = {{297, {111, 62, 124}}, {300, {111, 63, 126}}, {100, {37, 21, 42}}, {1, {1, 0, 0}}, {0, {0, 0, 0}}};
    for (const auto& c : columns)
        EXPECT_EQ(COptionsPageHotKeys::ColumnWidths(c.iWidth), c.widths) << c.iWidth;

    // Bits 1 and 4 trade places while 2 and 8 stay: 9 is 8 + 1 and becomes 8 + 4 = 12, and 5 holds
    // both bits and stays 5. The values above 15 come back unchanged, so 17 does not turn into 20.
    const struct
    {
        uint16_t uiIn;
        uint16_t uiOut;
    } bits[] = {{0, 0}, {1, 4}, {4, 1}, {2, 2}, {8, 8}, {5, 5}, {3, 6}, {6, 3}, {9, 12}, {10, 10}, {15, 15}, {16, 16},
        {17, 17}, {20, 20}, {0xFFFF, 0xFFFF}};
    for (const auto& c : bits)
        EXPECT_EQ(ExchangeAltShiftBits(c.uiIn), c.uiOut) << c.uiIn;

    // Modifier bits are 1 for ALT, 2 for CTRL and 4 for SHIFT, but the text names them in the
    // order CTRL, ALT, SHIFT, as 7 shows. No key and no modifier gives an empty text.
    const struct
    {
        uint16_t uiModifiers;
        uint16_t uiKey;
        const char* pszText;
    } texts[] = {{0, 123, "F12"}, {6, 'D', "CTRL + SHIFT + D"}, {1, 'A', "ALT + A"}, {7, 'H', "CTRL + ALT + SHIFT + H"},
        {3, 0x21, "CTRL + ALT + Page Up"}, {4, 0x65, "SHIFT + Num 5"}, {0, 0, ""}};
    for (const auto& c : texts)
        EXPECT_EQ(FormatHotKeyText(c.uiModifiers, c.uiKey), c.pszText);
}

// The rows read in id order with each key's state and text; the toggle
// button names what it would do to the selected row.
TEST_F(OptionsPageHotKeysTest, RowsShowTheKeysAndTheButtonFollowsTheSelection)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> toggles;
    std::vector<int> currentRows;
    Run([&] {
        rows = Rows(Page());
        toggles.push_back(ToggleText());
        // Nothing has been selected by the test yet, so this records the row the page picks on
        // opening, which is expected to be 0.
        currentRows.push_back(Page().m_iCurrentRow);
        SelectRow(2);
        toggles.push_back(ToggleText());
        currentRows.push_back(Page().m_iCurrentRow);
    });
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>> {{"Clipboard Dial Hotkey", "Enabled", "F12"},
                        {"Dial Hotkey", "Disabled", "CTRL + SHIFT + D"}, {"Hangup Hotkey", "Disabled", "CTRL + SHIFT + H"},
                        {"Answer Hotkey", "Disabled", "CTRL + SHIFT + A"},
                        {"Offhook Hotkey", "Disabled", "CTRL + SHIFT + O"}}));
    // Row 0 is enabled, so the button offers to disable it; row 2 is disabled, so it offers the
    // opposite.
    EXPECT_EQ(toggles, (std::vector<std::string> {"Disable Hotkey", "Enable Hotkey"}));
    EXPECT_EQ(currentRows, (std::vector<int> {0, 2}));
}

// The three columns share the list's width: no horizontal scroll bar.
TEST_F(OptionsPageHotKeysTest, TheColumnsFitTheList)
{
    int iColumns = 0;
    int iRoom = 0;
    Run([&] {
        auto* pView = qobject_cast<QTreeView*>(WidgetOf(Page().GetKeyList()));
        // A failed ASSERT leaves only this lambda. Both numbers then stay 0, and the check that
        // iColumns is above 0 fails as well.
        ASSERT_NE(pView, nullptr);
        iColumns = pView->header()->length();
        // The viewport leaves out the frame and a vertical scroll bar, so this is the room the
        // columns really have.
        iRoom = pView->viewport()->width();
    });
    EXPECT_GT(iColumns, 0);
    EXPECT_LE(iColumns, iRoom);
}

// Runs a table of user actions. A case selects its row, acts on it, reads the list and the toggle
// button while the page still shows, then confirms the sheet with OK. Afterwards the three stored
// arrays must hold the expected values at that row and their former values elsewhere.
TEST_F(OptionsPageHotKeysTest, TheSwitchesAndTheChangeDialog)
{
    const struct
    {
        const char* pszCase;
        int iRow;
        std::function<void(OptionsPageHotKeysTest&)> act;
        std::vector<std::string> row;
        int iEnabled;
        uint16_t uiKey;
        uint16_t uiModifiers;
        const char* pszToggle;
    } cases[] = {
        {"toggle disables an enabled row", 0,
            [](OptionsPageHotKeysTest& t) { ClickItem(t.Page(), COptionsPageHotKeys::kToggleButton); },
            {"Clipboard Dial Hotkey", "Disabled", "F12"}, 0, 123, 0, "Enable Hotkey"},
        {"toggle enables a disabled row", 3,
            [](OptionsPageHotKeysTest& t) { ClickItem(t.Page(), COptionsPageHotKeys::kToggleButton); },
            {"Answer Hotkey", "Enabled", "CTRL + SHIFT + A"}, 1, 'A', 6, "Disable Hotkey"},
        {"a change enables a disabled row", 1,
            [](OptionsPageHotKeysTest& t) {
                t.Change([](CSetHotkey& dialog) {
                    // After a change the row shows the key field's own wording, "Ctrl + Alt + K",
                    // not the capitals of FormatHotKeyText. The stored modifier is 2 + 1 = 3.
                    Press(dialog, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
                    ClickItem(dialog, IDOK);
                });
            },
            {"Dial Hotkey", "Enabled", "Ctrl + Alt + K"}, 1, 'K', 3, "Disable Hotkey"},
        {"alt and shift come back in the stored form", 2,
            [](OptionsPageHotKeysTest& t) {
                t.Change([](CSetHotkey& dialog) {
                    // A Windows hot-key control uses 1 for Shift and 4 for Alt, while the stored
                    // form has them the other way round. The expected 4 shows that the bits were
                    // exchanged on the way back. Key 0x76 is 118, five below F12's 123.
                    Press(dialog, Qt::Key_F7, Qt::ShiftModifier);
                    ClickItem(dialog, IDOK);
                });
            },
            {"Hangup Hotkey", "Enabled", "Shift + F7"}, 1, 0x76, 4, "Disable Hotkey"},
        {"cancel changes nothing", 1,
            [](OptionsPageHotKeysTest& t) {
                t.Change([](CSetHotkey& dialog) {
                    // The field takes the new combination, but Cancel drops it: the row keeps its
                    // text in capitals and stays disabled.
                    Press(dialog, Qt::Key_K, Qt::ControlModifier);
                    ClickItem(dialog, IDCANCEL);
                });
            },
            {"Dial Hotkey", "Disabled", "CTRL + SHIFT + D"}, 0, 'D', 6, "Enable Hotkey"},
        {"a cleared combination is stored disabled", 0,
            [](OptionsPageHotKeysTest& t) {
                t.Change([](CSetHotkey& dialog) {
                    // Backspace empties the field. OK then stores key 0 and modifier 0, and row 0,
                    // enabled until now, is switched off because it has no combination left.
                    Press(dialog, Qt::Key_Backspace, Qt::NoModifier);
                    ClickItem(dialog, IDOK);
                });
            },
            {"Clipboard Dial Hotkey", "Disabled", ""}, 0, 0, 0, "Enable Hotkey"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // A fresh sheet gives every case the same defaults, so no case depends on the one before
        // it.
        NewSheet();
        COptionsPageHotKeys& page = Page();
        // These are copies, not references, because the run below changes the page's arrays.
        const auto enabled = page.m_aiEnabled;
        const auto keys = page.m_auiVirtualKeys;
        const auto modifiers = page.m_auiModifiers;
        std::vector<std::string> row;
        std::string sToggle;
        EXPECT_EQ(Run(
                      [&] {
                          SelectRow(c.iRow);
                          c.act(*this);
                          // The row and the button are read before the OK click, since the
                          // controls are there only while the sheet shows.
                          row = Rows(page)[size_t(c.iRow)];
                          sToggle = ToggleText();
                          ClickItem(*m_pSheet, IDOK);
                      }),
            IDOK);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(sToggle, c.pszToggle);
        const size_t k = size_t(c.iRow);
        EXPECT_EQ(page.m_aiEnabled[k], c.iEnabled);
        EXPECT_EQ(page.m_auiVirtualKeys[k], c.uiKey);
        EXPECT_EQ(page.m_auiModifiers[k], c.uiModifiers);
        // The other rows stay.
        for (size_t i = 0; i < size_t(COptionsPageHotKeys::kKeyCount); ++i) {
            if (i == k)
                continue;
            EXPECT_EQ(page.m_aiEnabled[i], enabled[i]) << i;
            EXPECT_EQ(page.m_auiVirtualKeys[i], keys[i]) << i;
            EXPECT_EQ(page.m_auiModifiers[i], modifiers[i]) << i;
        }
    }
}

// The dialog opens on the row's combination, in its own form.
TEST_F(OptionsPageHotKeysTest, TheDialogShowsTheRowsCombination)
{
    std::string sShown;
    std::string sCaption;
    Run([&] {
        SelectRow(4);
        Change([&](CSetHotkey& dialog) {
            // The list writes this row as "CTRL + SHIFT + O"; the field is expected to name the
            // same key and modifiers as "Ctrl + Shift + O".
            sShown = static_cast<CHotKeyCtrl*>(dialog.GetDlgItem(CSetHotkey::kHotKeyField))->GetHotKeyName();
            sCaption = dialog.GetWindowText();
            // Closes only the dialog; the sheet stays open beneath it and Change can return.
            ClickItem(dialog, IDCANCEL);
        });
    });
    EXPECT_EQ(sShown, "Ctrl + Shift + O");
    EXPECT_EQ(sCaption, "Set hotkey");
}

// With the global switch off the list and both buttons are off; a current
// row past the last one is left alone.
TEST_F(OptionsPageHotKeysTest, TheGlobalSwitchAndTheRowGuard)
{
    COptionsPageHotKeys& page = Page();
    // The three flags are, in order, the list, the toggle button and the change button. Calling it
    // again reads the state anew.
    const auto Enabled = [&page] {
        return std::vector<bool> {page.GetKeyList().IsWindowEnabled(),
            page.GetDlgItem(COptionsPageHotKeys::kToggleButton)->IsWindowEnabled(),
            page.GetDlgItem(COptionsPageHotKeys::kChangeButton)->IsWindowEnabled()};
    };
    std::vector<std::vector<bool>> states;
    std::vector<std::vector<std::string>> rows;
    Run([&] {
        states.push_back(Enabled());
        ClickItem(page, COptionsPageHotKeys::kEnableCheck);
        states.push_back(Enabled());
        ClickItem(page, COptionsPageHotKeys::kEnableCheck);
        states.push_back(Enabled());
        rows = Rows(page);
        // Rows run from 0 to kKeyCount - 1, so this is the first index outside the arrays.
        page.m_iCurrentRow = COptionsPageHotKeys::kKeyCount;
        // The commands are sent directly, so they reach the handlers without a click. A word
        // parameter that holds just the id has notification code 0, which is BN_CLICKED.
        page.SendMessage(WM_COMMAND, COptionsPageHotKeys::kToggleButton, 0);
        // No timer is waiting to close a dialog here, so the handler has to return before it opens
        // one.
        page.SendMessage(WM_COMMAND, COptionsPageHotKeys::kChangeButton, 0);
        EXPECT_EQ(Rows(page), rows);
        // The third click leaves the switch off: on at the start, then off, on, off. OK must
        // therefore store 0, while the flags of the single rows keep their values.
        ClickItem(page, COptionsPageHotKeys::kEnableCheck);
        ClickItem(*m_pSheet, IDOK);
    });
    EXPECT_EQ(states, (std::vector<std::vector<bool>> {{true, true, true}, {false, false, false}, {true, true, true}}));
    EXPECT_EQ(page.m_iEnableHotkeys, 0);
    EXPECT_EQ(page.m_aiEnabled, (std::array<int, 5> {1, 0, 0, 0, 0}));
}

// Compares the whole sheet and the open dialog with stored pictures. Both are grabbed while they
// show and compared after the sheet has closed.
TEST_F(OptionsPageHotKeysTest, LooksAsAPersonSeesThePageAndTheDialog)
{
    QImage page;
    QImage dialog;
    Run([&] {
        page = WidgetOf(*m_pSheet)->grab().toImage();
        Change([&](CSetHotkey& shown) {
            dialog = WidgetOf(shown)->grab().toImage();
            ClickItem(shown, IDCANCEL);
        });
    });
    EXPECT_TRUE(MatchesGolden(page, "options_sheet_hotkeys", {16, 80}));
    EXPECT_TRUE(MatchesGolden(dialog, "set_hotkey", {16, 80}));
}

} // namespace
} // namespace Zeq::Ng
