/*
 * Runs the translator over a real window and menu tree and compares the texts that the controls
 * hold afterwards. The fixture builds one window with a label, edit field, combo box, list and
 * status bar, and a menu with nested pop-ups that is not attached to the window. Each test starts
 * from English texts and applies the German or French table, with or without remembering.
 * Assigning m_french to m_german, or clearing m_german, plays a change of language, since the
 * remembered texts stay with the object.
 */
#include "desktop/translation/Translator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/testing/MenuInput.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

void AddPairs(CTranslator& translator, std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    for (const auto& [pszOriginal, pszTranslation] : pairs)
        translator.AddPair(pszOriginal, pszTranslation);
}

// A window with one control of every kind the translator treats apart.
class TranslateWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // "Maybe" has no pair, so it shows what happens to an unknown text. "Name" translates to
        // itself and is still remembered.
        AddPairs(m_german, {{"Settings", "Einstellungen"}, {"Close", "Schliessen"}, {"Yes", "Ja"}, {"No", "Nein"},
                               {"Name", "Name"}, {"Number", "Nummer"}, {"Ready", "Bereit"}, {"Online", "Angemeldet"},
                               {"File", "Datei"}, {"Exit", "Beenden"}, {"Options", "Optionen"}, {"Sound", "Ton"}});
        // "Name", "Online", "Exit" and "Options" are left out, so that the fallback to English can
        // be seen after German.
        AddPairs(m_french, {{"Settings", "Parametres"}, {"Close", "Fermer"}, {"Yes", "Oui"}, {"No", "Non"},
                               {"Number", "Numero"}, {"Ready", "Pret"}, {"File", "Fichier"}, {"Sound", "Son"}});
        ASSERT_TRUE(m_window.CreateEx(0, "ZdTestWindow", "Settings", WS_VISIBLE, RECT {20, 20, 420, 320}, nullptr, 0));
        ASSERT_TRUE(m_label.Create("Static", "Close", WS_CHILD | WS_VISIBLE, RECT {0, 0, 100, 20}, &m_window, 10));
        ASSERT_TRUE(m_edit.Create("Edit", "", WS_CHILD | WS_VISIBLE, RECT {0, 30, 100, 50}, &m_window, 11));
        ASSERT_TRUE(m_combo.Create("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT {0, 60, 100, 200},
            &m_window, 12));
        m_combo.AddString("Yes");
        m_combo.AddString("Maybe");
        m_combo.AddString("No");
        // The data differs from the index, so an item that lost its data or got another's would be
        // noticed.
        for (int i = 0; i < 3; ++i)
            m_combo.SetItemData(i, static_cast<uintptr_t>(100 + i));
        // The selected item is one that gets translated, which means it is deleted and inserted
        // again while selected.
        m_combo.SetCurSel(2);
        ASSERT_TRUE(m_list.Create("SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT {120, 0, 380, 150},
            &m_window, 13));
        m_list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
        m_list.InsertColumn(1, "Number", LVCFMT_LEFT, 100);
        ASSERT_TRUE(m_status.Create("msctls_statusbar32", "", WS_CHILD | WS_VISIBLE, RECT {0, 280, 400, 300},
            &m_window, 14));
        // The values are right edges; -1 lets the last part run to the end of the bar.
        const int edges[] = {200, -1};
        ASSERT_TRUE(m_status.SetParts(2, edges));
        m_status.SetText("Ready", 0);
        m_status.SetText("Online", 1);

        ASSERT_TRUE(m_menu.CreateMenu());
        // A submenu is filled first and then moved into its parent, which owns it from then on;
        // the unique_ptr is empty after the move.
        auto pFile = std::make_unique<CMenu>();
        pFile->CreatePopupMenu();
        // The grey state here and the check mark on "Sound" are there to be lost if a change of
        // text dropped the flags.
        pFile->AppendMenu(MF_STRING | MF_GRAYED, 201, "Close");
        pFile->AppendMenu(MF_SEPARATOR);
        pFile->AppendMenu(MF_STRING, 202, "Exit");
        auto pOptions = std::make_unique<CMenu>();
        pOptions->CreatePopupMenu();
        pOptions->AppendMenu(MF_STRING | MF_CHECKED, 301, "Sound");
        pFile->AppendMenu(MF_POPUP, std::move(pOptions), "Options");
        m_menu.AppendMenu(MF_POPUP, std::move(pFile), "File");
        m_menu.AppendMenu(MF_STRING, 101, "Yes");
    }
    // The windows go before the fixture's members do, and the messages still waiting are handled
    // while those members exist.
    void TearDown() override
    {
        m_window.DestroyWindow();
        PumpUntilIdle();
    }

    // The tests fill this by position, so the order of the fields is part of every expected value:
    // caption, label, edit, two headers, two parts, three combo items.
    struct TTexts
    {
        std::string sCaption, sLabel, sEdit, sHeader0, sHeader1, sPart0, sPart1;
        std::string sCombo0, sCombo1, sCombo2;
        bool operator==(const TTexts&) const = default;
    };
    TTexts Texts()
    {
        TTexts texts;
        texts.sCaption = m_window.GetWindowText();
        texts.sLabel = m_label.GetWindowText();
        texts.sEdit = m_edit.GetWindowText();
        CWnd* pHeader = m_list.GetHeaderCtrl();
        // HDM_GETITEM writes into a std::string whose address is passed as the LPARAM.
        pHeader->SendMessage(HDM_GETITEM, 0, reinterpret_cast<LPARAM>(&texts.sHeader0));
        pHeader->SendMessage(HDM_GETITEM, 1, reinterpret_cast<LPARAM>(&texts.sHeader1));
        texts.sPart0 = m_status.GetText(0);
        texts.sPart1 = m_status.GetText(1);
        m_combo.GetLBText(0, texts.sCombo0);
        m_combo.GetLBText(1, texts.sCombo1);
        m_combo.GetLBText(2, texts.sCombo2);
        return texts;
    }
    std::string MenuText(const CMenu& menu, UINT uiPosition) const
    {
        std::string sText;
        menu.GetMenuString(uiPosition, sText, MF_BYPOSITION);
        return sText;
    }
    // The third text is what a test types into the edit field. The fixture leaves that field
    // empty, so a comparison with m_english needs SetWindowText("Close") first.
    const TTexts m_english {"Settings", "Close", "Close", "Name", "Number", "Ready", "Online", "Yes", "Maybe", "No"};

    CTranslator m_german;
    CTranslator m_french;
    CWnd m_window;
    CStatic m_label;
    CEdit m_edit;
    CComboBox m_combo;
    CListCtrl m_list;
    CStatusBarCtrl m_status;
    CMenu m_menu;
};

// The edit field holds "Close", which has a German pair and changes on the label, so the test
// fails if typed text is not spared.
TEST_F(TranslateWindowTest, TranslatesEveryKindOfWindowButTypedText)
{
    m_edit.SetWindowText("Close");
    ASSERT_EQ(Texts(), m_english);
    m_german.TranslateWindow(&m_window, false);
    EXPECT_EQ(Texts(), (TTexts {"Einstellungen", "Schliessen", "Close", "Name", "Nummer", "Bereit", "Angemeldet", "Ja",
                           "Maybe", "Nein"}));
    // The combo box keeps its selection and every item's data.
    EXPECT_EQ(m_combo.GetCurSel(), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_combo.GetItemData(i), static_cast<uintptr_t>(100 + i));
    EXPECT_EQ(m_combo.GetCount(), 3);
    // Without bRemember nothing is stored, although the texts did change.
    EXPECT_EQ(m_german.GetRememberedCount(), 0u);
}

// Goes from German to French to no language on the same object. "Online" is "Angemeldet" in
// between and must come back as "Online" under French, which has no pair for it.
TEST_F(TranslateWindowTest, RememberedTextsFollowEveryChangeOfLanguage)
{
    m_edit.SetWindowText("Close");
    m_german.TranslateWindow(&m_window, true);
    EXPECT_EQ(Texts().sLabel, "Schliessen");
    // French starts from the English texts; what French lacks shows in English.
    // The process-wide translator takes the new language in place.
    m_german = m_french;
    m_german.TranslateWindow(&m_window, true);
    EXPECT_EQ(Texts(), (TTexts {"Parametres", "Fermer", "Close", "Name", "Numero", "Pret", "Online", "Oui", "Maybe",
                           "Non"}));
    EXPECT_EQ(m_combo.GetCurSel(), 2);
    // "Maybe" has no pair, but with remembering on it is still deleted and inserted again, so its
    // data must survive that too.
    EXPECT_EQ(m_combo.GetItemData(1), 101u);
    // English: no pairs, every remembered text comes back.
    m_german.Clear();
    m_german.TranslateWindow(&m_window, true);
    EXPECT_EQ(Texts(), m_english);
}

// The German pass stores no originals, so the French pass looks up "Einstellungen" and
// "Schliessen", finds no such keys and leaves them.
TEST_F(TranslateWindowTest, AWindowTranslatedWithoutRememberingKeepsItsLanguage)
{
    m_german.TranslateWindow(&m_window, false);
    m_french.TranslateWindow(&m_window, true);
    EXPECT_EQ(Texts().sCaption, "Einstellungen");
    EXPECT_EQ(Texts().sLabel, "Schliessen");
}

// Checks that new texts leave the rest of an item alone: command ids, the submenu behind a pop-up,
// and the grey, checked and separator flags. It then changes the language twice.
TEST_F(TranslateWindowTest, MenusKeepTheirIdsSubMenusAndStates)
{
    m_german.TranslateMenu(&m_menu, &m_window, true);
    ASSERT_EQ(m_menu.GetMenuItemCount(), 2);
    EXPECT_EQ(MenuText(m_menu, 0), "Datei");
    EXPECT_EQ(MenuText(m_menu, 1), "Ja");
    EXPECT_EQ(m_menu.GetMenuItemID(1), 101u);
    CMenu* pFile = m_menu.GetSubMenu(0);
    ASSERT_NE(pFile, nullptr);
    // A pop-up reports -1 as its id, before and after the translation.
    EXPECT_EQ(m_menu.GetMenuItemID(0), static_cast<UINT>(-1));
    EXPECT_EQ(MenuText(*pFile, 0), "Schliessen");
    EXPECT_EQ(pFile->GetMenuItemID(0), 201u);
    EXPECT_NE(pFile->GetMenuState(0, MF_BYPOSITION) & MF_GRAYED, 0u);
    // The separator still holds position 1, so "Exit" is found at position 2.
    EXPECT_NE(pFile->GetMenuState(1, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    EXPECT_EQ(MenuText(*pFile, 2), "Beenden");
    EXPECT_EQ(MenuText(*pFile, 3), "Optionen");
    CMenu* pOptions = pFile->GetSubMenu(3);
    ASSERT_NE(pOptions, nullptr);
    EXPECT_EQ(MenuText(*pOptions, 0), "Ton");
    EXPECT_EQ(pOptions->GetMenuItemID(0), 301u);
    EXPECT_NE(pOptions->GetMenuState(0, MF_BYPOSITION) & MF_CHECKED, 0u);

    // German, French, English: each starts from the English texts.
    m_german = m_french;
    m_german.TranslateMenu(&m_menu, &m_window, true);
    EXPECT_EQ(MenuText(m_menu, 0), "Fichier");
    // French has neither "Exit" nor "Options", so both return from German to English.
    EXPECT_EQ(MenuText(*pFile, 2), "Exit");
    EXPECT_EQ(MenuText(*pFile, 3), "Options");
    EXPECT_EQ(MenuText(*pOptions, 0), "Son");
    m_german.Clear();
    // No owner is given, so the texts change without a menu bar being redrawn.
    m_german.TranslateMenu(&m_menu, nullptr, true);
    EXPECT_EQ(MenuText(m_menu, 0), "File");
    EXPECT_EQ(MenuText(m_menu, 1), "Yes");
    EXPECT_EQ(MenuText(*pFile, 0), "Close");
    EXPECT_EQ(MenuText(*pOptions, 0), "Sound");
    // The item still leads to the same CMenu object, not to a copy.
    EXPECT_EQ(pFile->GetSubMenu(3), pOptions);
}

// TranslateWindow reaches the menu through the window once SetMenu has attached it. MenuBarTexts
// looks at the bar itself, so the redraw is tested along with the menu's strings.
TEST_F(TranslateWindowTest, AWindowsMenuBarIsTranslatedWithItAndShowsTheTexts)
{
    ASSERT_TRUE(m_window.SetMenu(&m_menu));
    m_german.TranslateWindow(&m_window, true);
    EXPECT_EQ(MenuText(*m_menu.GetSubMenu(0), 0), "Schliessen");
    EXPECT_EQ(MenuBarTexts(m_window), (std::vector<std::string> {"Datei", "Ja"}));
    m_german.Clear();
    m_german.TranslateWindow(&m_window, true);
    EXPECT_EQ(MenuBarTexts(m_window), (std::vector<std::string> {"File", "Yes"}));
}

// Counts the remembered texts while their owners go away: 9 at first, 7 without the menu item and
// the label, 0 once the window is destroyed.
TEST_F(TranslateWindowTest, RememberedTextsGoWithTheirWindowsAndMenus)
{
    auto pMenu = std::make_unique<CMenu>();
    pMenu->CreatePopupMenu();
    pMenu->AppendMenu(MF_STRING, 1, "Close");
    // TranslateWindow forgets dead entries at its start; this menu is still alive then, so its
    // item stays in the count.
    m_german.TranslateMenu(pMenu.get(), nullptr, true);
    m_german.TranslateWindow(&m_window, true);
    const size_t uiAll = m_german.GetRememberedCount();
    // The menu item, caption, label, two headers, two parts, two combo items.
    EXPECT_EQ(uiAll, 9u);
    pMenu.reset();
    m_label.DestroyWindow();
    m_german.ForgetDestroyed();
    EXPECT_EQ(m_german.GetRememberedCount(), uiAll - 2);
    // The child windows are destroyed with their parent, so their entries become stale as well.
    m_window.DestroyWindow();
    m_german.ForgetDestroyed();
    EXPECT_EQ(m_german.GetRememberedCount(), 0u);
}

} // namespace
} // namespace Zeq::Ng
