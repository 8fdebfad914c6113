// The language menu's choices: the mark on the language in use, a choice
// that loads and one that does not, English again, and a language file of
// the user's own, refused when a translation would read other arguments.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/Menu.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/MenuInput.h"
#include "platform/ui/testing/ScriptedFileChooser.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

constexpr UINT kEnglish = CZeriDarevoDlg::kEnglishCommand;

// Builds the text of a language file: three header lines, then an ORIGINAL line and its
// TRANSLATION line for each pair. Nothing is escaped, so a name or text with a line break in it
// would start a line of its own. The LANGUAGE value is the name the menu shows.
std::string LanguageFile(const std::string& sName, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string sText = "FILEVERSION=1\nLANGUAGE=" + sName + "\nLANGVERSION=3\n";
    for (const auto& [sOriginal, sTranslation] : pairs)
        sText += "ORIGINAL=" + sOriginal + "\nTRANSLATION=" + sTranslation + "\n";
    return sText;
}

// Each test starts with a new window over two language files, Dutch and German. The German one
// translates fewer texts on purpose, so a Dutch text left behind after a change to German can be
// told apart.
class LanguageTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        // The list reads the folder when the window is made.
        Write(CZeriDarevoDlg::FindLanguageFolder() + "/dutch.lang",
            LanguageFile("Nederlands",
                {{"Sign in", "Aanmelden"}, {"The client is not logged on", "De client is niet aangemeld"}}));
        // Gets 33002, after the Dutch file's 33001, although "Deutsch" comes before "Nederlands":
        // the tests count on the list not being ordered by language name.
        Write(CZeriDarevoDlg::FindLanguageFolder() + "/german.lang",
            LanguageFile("Deutsch", {{"Sign in", "Anmelden"}}));
        KernelEventsTest::SetUp();
    }
    void TearDown() override
    {
        KernelEventsTest::TearDown();
        // The translator and the string table outlive the window, so both are put back to English
        // here; otherwise a language chosen in one test would still be in use in the next.
        GetTranslator().Clear();
        GetTranslator().ForgetDestroyed();
        InstallStringTable(GetEnglishStringTable());
        for (const std::string& sPath : m_files)
            std::filesystem::remove(sPath);
    }
    // Writes the file and notes its path for TearDown. The temporary stream closes at the end of
    // its statement, so the text is complete on disk before a command reads it. Removing a path
    // that a test has already deleted is no error.
    void Write(const std::string& sPath, const std::string& sText)
    {
        std::ofstream(sPath) << sText;
        m_files.push_back(sPath);
    }
    // SendMessage returns after the handler has run, so a test can check the results on its next
    // line.
    void Command(UINT uiId) { pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(uiId, 0), 0); }
    // Found by position, counted from zero: the third item of the fourth menu. Moving either in
    // the menu bar means changing these numbers.
    CMenu& LanguageMenu() { return *pWindow->GetMenuBar().GetSubMenu(3)->GetSubMenu(2); }
    // The language items as "id text", the marked one with " *".
    std::vector<std::string> Items()
    {
        // Stands in for the user opening the menu, so the marks are read as they would be seen at
        // this moment and not as an earlier opening left them.
        pWindow->SendMessage(WM_INITMENUPOPUP, static_cast<WPARAM>(LanguageMenu().GetSafeHmenu()), 2);
        std::vector<std::string> items;
        for (const CMenu::TItem& item : LanguageMenu().Items()) {
            // The range leaves out the separator, whose id is 0, and the command that loads a
            // custom file.
            if (item.uiId >= kEnglish && item.uiId <= CZeriDarevoDlg::kLastLanguageCommand)
                items.push_back(std::to_string(item.uiId) + " " + item.sText
                    + ((LanguageMenu().GetMenuState(item.uiId, MF_BYCOMMAND) & MF_CHECKED) != 0 ? " *" : ""));
        }
        return items;
    }
    std::string SignInText()
    {
        std::string sText;
        pWindow->GetMenuBar().GetMenuString(CZeriDarevoDlg::kAccountSignInCommand, sText, MF_BYCOMMAND);
        return sText;
    }
    // Reads what was saved, which differs from the option in memory for English: choosing it
    // clears the option, while the profile gets "english".
    std::string Selected() { return profile.values["Settings\\SelectedLanguageFile"]; }

    std::vector<std::string> m_files;
};

// A choice from the list loads and marks the language, translates the menu
// and the string table and is saved; the same choice again, or English
// while English is in use, does nothing.
TEST_F(LanguageTest, AChoiceLoadsMarksTranslatesAndIsSaved)
{
    const std::string sDutch = CZeriDarevoDlg::FindLanguageFolder() + "/dutch.lang";
    EXPECT_EQ(Items(), (std::vector<std::string> {"33000 English *", "33001 Nederlands", "33002 Deutsch"}));
    // Emptied first, so that a single saved value is enough to show that the command did not
    // return early.
    profile.values.clear();
    Command(kEnglish);
    EXPECT_TRUE(profile.values.empty()) << "English while English is in use";

    pWindow->ShowWindow(SW_SHOW);
    // This choice goes through the menu bar as a user's would; the later ones send the command
    // directly.
    ASSERT_TRUE(ChooseMenuBarCommand(*pWindow, kEnglish + 1));
    PumpUntilIdle();
    EXPECT_EQ(Items(), (std::vector<std::string> {"33000 English", "33001 Nederlands *", "33002 Deutsch"}));
    EXPECT_EQ(SignInText(), "Aanmelden");
    // Text 211 is "The client is not logged on" in English. Only the Dutch file translates it,
    // which shows that the string table changes along with the menu.
    EXPECT_EQ(LoadTranslatedString(211), "De client is niet aangemeld");
    EXPECT_EQ(Selected(), sDutch);
    profile.values.clear();
    // The path is the selected one already, so the handler returns before it reads the file or
    // saves.
    Command(kEnglish + 1);
    EXPECT_TRUE(profile.values.empty()) << "the language in use again";

    // From one language to another starts from the English texts.
    Command(kEnglish + 2);
    // Had the change started from the Dutch texts, "Aanmelden" would have found no pair in the
    // German file and stayed. The same goes for text 211, which must fall back to English.
    EXPECT_EQ(SignInText(), "Anmelden");
    EXPECT_EQ(LoadTranslatedString(211), "The client is not logged on");
    Command(kEnglish);
    EXPECT_EQ(Items(), (std::vector<std::string> {"33000 English *", "33001 Nederlands", "33002 Deutsch"}));
    EXPECT_EQ(SignInText(), "Sign in");
    EXPECT_EQ(Selected(), "english");
}

// A listed file that no longer reads leaves the language in use and its
// mark as they were.
TEST_F(LanguageTest, AListedFileThatDoesNotLoadChangesNothing)
{
    Command(kEnglish + 2);
    ASSERT_EQ(SignInText(), "Anmelden");
    // Deleted after the window has read the folder, so the menu still offers 33001 for a file that
    // is gone.
    std::filesystem::remove(CZeriDarevoDlg::FindLanguageFolder() + "/dutch.lang");
    profile.values.clear();
    // The file is read into a translator local to the handler, and the failure returns before that
    // one replaces the German one in use.
    Command(kEnglish + 1);
    EXPECT_EQ(SignInText(), "Anmelden");
    EXPECT_TRUE(GetTranslator().IsLoaded());
    EXPECT_EQ(Items(), (std::vector<std::string> {"33000 English", "33001 Nederlands", "33002 Deutsch *"}));
    EXPECT_TRUE(profile.values.empty());
}

TEST_F(LanguageTest, ACustomFileIsCheckedThenListedMarkedUsedAndSaved)
{
    CScriptedFileChooser chooser;
    // The chooser has no path yet and so answers as if cancelled, but it still records the
    // request, whose filter and mode are checked below.
    Command(CZeriDarevoDlg::kLoadCustomLanguageCommand);
    ASSERT_EQ(chooser.m_requests.size(), 1u);
    EXPECT_EQ(chooser.m_requests[0].sFilter, "Language files (*.lang)|*.lang|All Files (*.*)|*.*||");
    EXPECT_FALSE(chooser.m_requests[0].bSave);

    struct TCase
    {
        const char* pszName;
        std::string sText; // empty: no such file
        std::string sWhy;
    };
    // In the second file "%s" would take the number passed for "%d" as a pointer to text. That one
    // pair refuses the whole file, its good "Sign in" pair included, so the menu must not show
    // "Log in".
    const TCase refused[] = {
        {"missing.lang", "", "The file could not be read."},
        {"numbers.lang", LanguageFile("Numbers", {{"Sign in", "Log in"}, {"%d calls", "%s gesprekken"}}),
            "The translation of \"%d calls\" does not use the format specifiers of its original."},
    };
    for (const TCase& c : refused) {
        const std::string sPath = CZeriDarevoDlg::FindLanguageFolder() + "/custom/" + c.pszName;
        std::filesystem::create_directories(CZeriDarevoDlg::FindLanguageFolder() + "/custom");
        if (!c.sText.empty())
            Write(sPath, c.sText);
        chooser.m_sPath = sPath;
        log.clear();
        Command(CZeriDarevoDlg::kLoadCustomLanguageCommand);
        EXPECT_EQ(log, std::vector<std::string> {"MessageBox 0 " + GetProductName()
                           + ": Sorry, this language file could not be loaded\r\n" + c.sWhy})
            << c.pszName;
        EXPECT_FALSE(GetTranslator().IsLoaded()) << c.pszName;
        EXPECT_EQ(SignInText(), "Sign in") << c.pszName;
        // English and the two listed files: the list is refreshed only after a custom file has
        // passed the check.
        EXPECT_EQ(Items().size(), 3u) << c.pszName;
    }

    const std::string sOwn = CZeriDarevoDlg::FindLanguageFolder() + "/custom/own.lang";
    Write(sOwn, LanguageFile("Eigen", {{"Sign in", "Binnenkomen"}}));
    chooser.m_sPath = sOwn;
    log.clear();
    Command(CZeriDarevoDlg::kLoadCustomLanguageCommand);
    EXPECT_TRUE(log.empty());
    // The custom file takes the next id after the two listed ones, 33000 + 1 + 2 = 33003, and its
    // LANGUAGE value appears in brackets.
    EXPECT_EQ(Items(), (std::vector<std::string> {"33000 English", "33001 Nederlands", "33002 Deutsch",
                           "33003 Custom language file (Eigen) *"}));
    EXPECT_EQ(SignInText(), "Binnenkomen");
    // Both settings get the path. A later choice from the menu replaces only the selected file, so
    // the custom one stays known.
    EXPECT_EQ(profile.values["Settings\\CustomLanguageFile"], sOwn);
    EXPECT_EQ(Selected(), sOwn);
    std::filesystem::remove_all(CZeriDarevoDlg::FindLanguageFolder() + "/custom");

    // Cancelled: nothing.
    chooser.m_sPath.clear();
    profile.values.clear();
    Command(CZeriDarevoDlg::kLoadCustomLanguageCommand);
    EXPECT_TRUE(profile.values.empty());
}

// The open menu with a language of the list in use.
TEST_F(LanguageTest, TheOpenMenuLooksAsReviewed)
{
    // Chosen before the menu is grabbed, so the picture has its mark on 33001.
    Command(kEnglish + 1);
    pWindow->ShowWindow(SW_SHOW);
    const QImage shown = GrabPoppedUpMenu(
        [this] { LanguageMenu().TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, 40, 40, pWindow.get()); });
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(MatchesGolden(shown, "app_language_menu_marked", {24, 200}));
}

} // namespace
} // namespace Zeq::Ng
