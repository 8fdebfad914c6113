// The "Select Language" menu built from the language files of the data
// folder: English first and the default, then one item per language.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/Menu.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/MenuInput.h"
#include "ui/app/ZeriDarevoDlgTesting.h"

namespace Zeq::Ng {
namespace {

const std::vector<std::string> kLanguages
    = {"Dansk", "Deutsch", "Español", "Français", "Italiano", "Nederlands", "Polski", "Svenska"};

class LanguageMenuTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        const std::string sFolder = CZeriDarevoDlg::FindLanguageFolder();
        for (size_t i = 0; i < kLanguages.size(); ++i) {
            const std::string sPath = sFolder + "/" + std::to_string(i) + ".lang";
            std::ofstream(sPath) << "FILEVERSION=1\nLANGUAGE=" << kLanguages[i] << "\nLANGVERSION=1\n";
            m_files.push_back(sPath);
        }
        KernelEventsTest::SetUp();
    }
    void TearDown() override
    {
        KernelEventsTest::TearDown();
        for (const std::string& sPath : m_files)
            std::filesystem::remove(sPath);
    }
    CMenu* LanguageMenu()
    {
        CMenu* pTools = pWindow->GetMenuBar().GetSubMenu(3);
        return pTools != nullptr ? pTools->GetSubMenu(2) : nullptr;
    }
    std::vector<std::pair<UINT, std::string>> Items()
    {
        std::vector<std::pair<UINT, std::string>> items;
        for (const CMenu::TItem& item : LanguageMenu()->Items())
            items.emplace_back(item.uiId, item.sText);
        return items;
    }

    std::vector<std::string> m_files;
};

// Eight languages give English and 33001 to 33008 in the list's order, then
// the custom file's command; a rebuild replaces them, and English is the
// default.
TEST_F(LanguageMenuTest, EnglishThenEachLanguageOfTheList)
{
    ASSERT_NE(LanguageMenu(), nullptr);
    std::vector<std::pair<UINT, std::string>> expected = {{CZeriDarevoDlg::kEnglishCommand, "English"}};
    for (size_t i = 0; i < kLanguages.size(); ++i)
        expected.emplace_back(CZeriDarevoDlg::kEnglishCommand + 1 + UINT(i), kLanguages[i]);
    // The user's own file comes last, after a separator.
    expected.emplace_back(0, "");
    expected.emplace_back(CZeriDarevoDlg::kLoadCustomLanguageCommand, "Load custom language file...");
    EXPECT_EQ(Items(), expected);
    EXPECT_EQ(LanguageMenu()->GetDefaultItem(), CZeriDarevoDlg::kEnglishCommand);
    pWindow->RebuildLanguageMenu();
    EXPECT_EQ(Items(), expected);
}

// The open menu as the toolkit shows it.
TEST_F(LanguageMenuTest, TheOpenMenuLooksAsReviewed)
{
    pWindow->ShowWindow(SW_SHOW);
    const QImage shown = GrabPoppedUpMenu(
        [this] { LanguageMenu()->TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, 40, 40, pWindow.get()); });
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(MatchesGolden(shown, "app_language_menu_eight", {24, 200}));
}

} // namespace
} // namespace Zeq::Ng
