#include "desktop/shell/TranslateDlg.h"

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "desktop/ApplicationServices.h"
#include "desktop/MainWindowTesting.h"
#include "desktop/shell/Resources.h"
#include "desktop/translation/LanguageFileReader.h"
#include "desktop/translation/Translator.h"
#include "platform/TestFolder.h"
#include "platform/TickSource.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/MenuInput.h"
#include "platform/ui/testing/ScriptedFileChooser.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "util/LanguageList.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Binary mode keeps "\r\n" as it stands on disk, which the exact comparisons below rely on. A file
// that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& sPath)
{
    std::ifstream file(sPath, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// The unnamed stream is closed at the end of its statement, so the content is on disk when the
// function returns. Binary mode keeps the line ends as given.
void WriteFile(const std::string& sPath, const std::string& sContent)
{
    std::ofstream(sPath, std::ios::binary) << sContent;
}

// The application as the editor sees it.
class CFakeApplication : public IApplicationServices
{
public:
    // Installed for as long as the object lives, so it must be built before the dialog that uses
    // it and outlive it.
    CFakeApplication() { SetApplicationServices(this); }
    ~CFakeApplication() override { SetApplicationServices(nullptr); }
    void OpenUrl(const std::string&) override { }
    std::string GetLocaleListSeparator() const override { return m_sSeparator; }
    void SaveWindowPosition(CWnd*, const std::string& sPrefix, bool) override { m_saved.push_back(sPrefix); }
    // Reports no stored position, so the size test can count on the measures of the dialog
    // template.
    bool RestoreWindowPosition(CWnd*, const std::string&, bool) override { return false; }
    void SetDialogIcons(CWnd&) override { ++m_iIconsSet; }

    // Differs from the "," that serves without installed services, so an export with ";" proves
    // that the separator was asked for here.
    std::string m_sSeparator = ";";
    std::vector<std::string> m_saved;
    int m_iIconsSet = 0;
};

// Answers message boxes from a script and keeps what they said.
class CScriptedBoxes : public IMessageBoxes
{
public:
    CScriptedBoxes() { SetMessageBoxes(this); }
    ~CScriptedBoxes() override { SetMessageBoxes(nullptr); }
    // Text and caption are joined by " | " so that one comparison covers both. When the script has
    // run out the answer is IDNO, which lets an action go on without saving.
    int MessageBox(CWnd*, std::string_view sText, std::string_view sCaption, UINT) override
    {
        m_asked.push_back(std::string(sText) + " | " + std::string(sCaption));
        if (m_answers.empty())
            return IDNO;
        const int iAnswer = m_answers.front();
        m_answers.pop_front();
        return iAnswer;
    }
    // Used up from the front, one answer for each question; tests assign the whole queue anew.
    std::deque<int> m_answers;
    std::vector<std::string> m_asked;
};

class TranslateDlgTest : public ::testing::Test
{
protected:
    TranslateDlgTest()
    {
        // Must come before the first showing, because the dialog's template and the listed texts
        // come from these tables.
        Zeq::Resources::InstallClientResources();
        // Three pairs, of which one fits: "Never" is listed in this spelling, "always" differs in
        // case from the listed "Always", and "No such text" is not listed at all.
        WriteFile(m_folder / "German.lang",
            "FILEVERSION=2\r\nLANGUAGE=Deutsch\r\nLANGVERSION=3\r\nORIGINAL=Never\r\nTRANSLATION=Nie\r\n"
            "ORIGINAL=always\r\nTRANSLATION=immer\r\nORIGINAL=No such text\r\nTRANSLATION=Kein\r\n");
        // Built after the file is written, so that the refresh finds it. German then is item 1 of
        // the language box, behind the new language at 0.
        m_mainWindow.languages = CLanguageList(m_folder.Path(), MakeLanguageHeaderReaderFactory());
        m_mainWindow.languages.Refresh("");
        // The first showing fills the list, so the rows exist when a test body starts.
        m_dialog.ShowOrClose();
        PumpUntilIdle();
    }
    ~TranslateDlgTest() override
    {
        // The window goes while the fakes and resources are still installed, since the members are
        // destroyed only after this body. Clearing the translator keeps the activated texts of one
        // test out of the next.
        m_dialog.DestroyWindow();
        PumpUntilIdle();
        GetTranslator().Clear();
        SetResourceTables(nullptr);
    }

    CListCtrl& List() { return *static_cast<CListCtrl*>(m_dialog.GetDlgItem(CTranslateDlg::kListId)); }
    // Compares with letter case and gives -1 when the text is not listed, which Select takes as
    // "select nothing".
    int Row(const std::string& sOriginal)
    {
        for (int i = 0; i < List().GetItemCount(); ++i) {
            if (List().GetItemText(i, 0) == sOriginal)
                return i;
        }
        return -1;
    }
    std::string Translation(const std::string& sOriginal) { return List().GetItemText(Row(sOriginal), 1); }
    void Select(int iRow)
    {
        // The search starts again at -1 each time: the row just found is no longer selected, so
        // the next call finds another one or ends the loop. Clearing first leaves at most one row
        // selected, and with -1 none.
        for (int i = List().GetNextItem(-1, LVNI_SELECTED); i >= 0; i = List().GetNextItem(-1, LVNI_SELECTED))
            List().SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
        if (iRow >= 0)
            List().SetItemState(iRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // Types a key into the translation box, which holds sText.
    void KeyInTranslation(const std::string& sText, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // The text replaces what the box held, and the focus is set before the key because the
        // dialog's keys can depend on which control has it.
        CWnd* pBox = m_dialog.GetDlgItem(CTranslateDlg::kTranslationId);
        pBox->SetWindowText(sText);
        pBox->SetFocus();
        QTest::keyClick(WidgetOf(*pBox), key, modifiers);
        PumpUntilIdle();
    }
    // Chosen on the menu bar, as a person does.
    void Command(UINT uiId)
    {
        // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this
        // helper, not the calling test.
        ASSERT_TRUE(ChooseMenuBarCommand(m_dialog, uiId)) << uiId;
        PumpUntilIdle();
    }
    void ChooseLanguage(int iItem)
    {
        CWnd* pCombo = m_dialog.GetDlgItem(CTranslateDlg::kLanguagesId);
        // Setting the selection from code sends no CBN_SELCHANGE, so the notification a user's
        // choice would cause is sent by hand, with the control's id and the code packed into one
        // parameter.
        static_cast<CComboBox*>(pCombo)->SetCurSel(iItem);
        m_dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CTranslateDlg::kLanguagesId, CBN_SELCHANGE),
            static_cast<LPARAM>(pCombo->m_hWnd));
    }
    // A stored translation, as Enter in the box makes one.
    void Translate(const std::string& sOriginal, const std::string& sTranslation)
    {
        // Enter also moves the selection one row on, except on the last row, so the translated row
        // is usually not the selected one afterwards.
        Select(Row(sOriginal));
        KeyInTranslation(sTranslation, Qt::Key_Return, Qt::NoModifier);
    }

    // The order of these members matters: the dialog comes last, so it is built after the
    // services, clock, boxes, chooser and main window it uses, and destroyed before them.
    CTestFolder m_folder;
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CFakeApplication m_app;
    CRecordingMainWindow m_mainWindow;
    CScriptedBoxes m_boxes;
    CScriptedFileChooser m_chooser;
    CTranslateDlg m_dialog {m_mainWindow};
};

TEST(TranslateDlgListTest, EachTextOnceWithoutFormatsSeparatorsBlanksAndInternalItems)
{
    const std::vector<std::string> texts = {"Close", "close", "%", "Save %1 now", "----- line -----", "   ",
        "#Tray popup", "  #indented", "Zeta", "alpha", " padded ", "100%", "", "CLOSE"};
    // "Close", "close" and "CLOSE" leave one entry in the spelling given first. "%" goes only as a
    // whole text, so "100%" stays, and " padded " keeps its blanks. The order ignores case:
    // "alpha" stands before "Close", though a capital has the smaller byte.
    EXPECT_EQ(CTranslateDlg::ListedOriginals(texts),
        (std::vector<std::string> {" padded ", "100%", "alpha", "Close", "Zeta"}));
}

TEST(TranslateDlgListTest, ResourcesListMenusDialogsAndStringsInTheGeneratorsOrder)
{
    const TMenuItemTemplate menuItems[] = {{0, MF_POPUP, 0, "&File"}, {1, MF_SEPARATOR, 0, ""}, {1, 0, 5, "Open"}};
    const TMenuTemplate menus[] = {{900, menuItems, std::size(menuItems)}};
    const TDialogItemTemplate controls[] = {
        {"Button", "OK", 1, 0, 0, 0, 0, 10, 10}, {"Static", "", 2, 0, 0, 0, 0, 10, 10}};
    const TDialogTemplate dialogs[] = {
        {901, 0, 0, 0, 0, 50, 50, "", nullptr, nullptr, 8, 0, controls, std::size(controls)}};
    const TStringResource strings[] = {{902, "Hello"}};
    const TResourceTables tables {strings, std::size(strings), dialogs, std::size(dialogs), menus, std::size(menus)};
    SetResourceTables(&tables);
    CResources resources;
    ASSERT_TRUE(resources.Load());
    const std::vector<std::string> head(resources.GetTexts().begin(), resources.GetTexts().begin() + 6);
    // Three texts come from the menu, the separator counting as an empty one, then an empty text
    // and "OK" from the dialog, then the string.
    EXPECT_EQ(head, (std::vector<std::string> {"&File", "", "Open", "", "OK", "Hello"}));
    // The program's string table follows.
    EXPECT_NE(std::find(resources.GetTexts().begin(), resources.GetTexts().end(), "<New Language>"),
        resources.GetTexts().end());
    // Without tables loading must fail; this also leaves none behind that point to the local
    // arrays above.
    SetResourceTables(nullptr);
    EXPECT_FALSE(resources.Load());
}

TEST_F(TranslateDlgTest, TheListHoldsTheProgramsTextsSortedWithTheirFirstPositions)
{
    ASSERT_TRUE(m_dialog.IsShown());
    EXPECT_EQ(m_app.m_iIconsSet, 1);
    for (const char* pszText : {"Never", "Always", "When offline", "When offline, away or not available",
             "Language editor", "Original text", "Available languages:"})
        EXPECT_GE(Row(pszText), 0) << pszText;
    // A text that begins with '#' is internal and must not reach the translator's list.
    EXPECT_EQ(Row("#Main popup"), -1);
    for (int i = 0; i < List().GetItemCount(); ++i) {
        // The item data holds the row's index at filling time, so the first order can still be
        // told after a sort by column.
        EXPECT_EQ(List().GetItemData(i), static_cast<DWORD_PTR>(i));
        if (i > 0) {
            const QString sBefore = QString::fromStdString(List().GetItemText(i - 1, 0));
            EXPECT_LE(QString::compare(sBefore, QString::fromStdString(List().GetItemText(i, 0)), Qt::CaseInsensitive), 0);
        }
    }
    // Closing hides it and remembers its place; the list stays.
    const int iRows = List().GetItemCount();
    // The fixture has already shown the dialog, so this call closes it and the next one shows it
    // again, without filling the list twice.
    m_dialog.ShowOrClose();
    EXPECT_FALSE(m_dialog.IsShown());
    EXPECT_EQ(m_app.m_saved, std::vector<std::string> {"TranslateDlg"});
    m_dialog.ShowOrClose();
    EXPECT_EQ(List().GetItemCount(), iRows);
}

TEST_F(TranslateDlgTest, TheMenuBarHoldsTheFileAndToolsCommandsAboveTheTemplatesClientArea)
{
    EXPECT_EQ(MenuBarTexts(m_dialog), (std::vector<std::string> {"File", "Tools"}));
    ASSERT_NE(m_dialog.GetMenu(), nullptr);
    EXPECT_EQ(m_dialog.GetMenu()->GetSubMenu(0)->GetMenuItemCount(), 5);
    RECT client;
    m_dialog.GetClientRect(&client);
    // The menu bar must add to the window's height and not take its space from the client area, or
    // the template's controls would no longer fit.
    EXPECT_EQ(client, (RECT {0, 0, 591, 507}));
    RECT window;
    m_dialog.GetWindowRect(&window);
    EXPECT_GT(window.Height(), client.Height());
}

TEST_F(TranslateDlgTest, EveryLabelShowsItsWholeText)
{
    for (const UINT uiId : {1265U, 1262U, 1417U, 1264U, 1418U, 1263U}) {
        CWnd* pLabel = m_dialog.GetDlgItem(uiId);
        ASSERT_NE(pLabel, nullptr) << uiId;
        RECT client;
        pLabel->GetClientRect(&client);
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CFont* pOld = dc.SelectObject(pLabel->GetFont());
        // The calculation starts from the label's own width, wraps at words and lets the height
        // grow. Too many lines therefore show as excess height, and a single word wider than the
        // label as excess width.
        RECT needed = client;
        dc.DrawText(pLabel->GetWindowText(), &needed, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
        // The former font is put back before the device context goes, since a font should not stay
        // selected in it.
        dc.SelectObject(pOld);
        EXPECT_LE(needed.Height(), client.Height()) << uiId << " " << pLabel->GetWindowText();
        EXPECT_LE(needed.Width(), client.Width()) << uiId;
    }
}

TEST_F(TranslateDlgTest, ALanguageShowsOnlyPairsWhoseOriginalIsListedInTheSameCase)
{
    ChooseLanguage(1);
    EXPECT_EQ(m_dialog.GetFilePath(), m_folder / "German.lang");
    EXPECT_EQ(Translation("Never"), "Nie");
    // The file has "always" only, and pairs are matched with letter case, so the row stays empty.
    EXPECT_EQ(Translation("Always"), "");
    EXPECT_EQ(m_dialog.GetDlgItemText(CTranslateDlg::kLanguageNameId), "Deutsch");
    EXPECT_EQ(m_dialog.GetDlgItemText(CTranslateDlg::kRevisionId), "3");
    // Loading fills the rows and both boxes, yet must not count as a change by the user.
    EXPECT_FALSE(m_dialog.IsModified());

    // Saving writes the translated rows only: the dropped pair and an
    // emptied row are gone.
    Translate("When offline", "Wenn offline");
    Translate("Never", "");
    Command(CTranslateDlg::kSaveId);
    EXPECT_FALSE(m_dialog.IsModified());
    EXPECT_EQ(ReadFile(m_folder / "German.lang"),
        "FILEVERSION=2\r\nLANGUAGE=Deutsch\r\nLANGVERSION=3\r\nORIGINAL=When offline\r\nTRANSLATION=Wenn offline\r\n");

    // The new language: empty name, revision 1, no file.
    ChooseLanguage(0);
    EXPECT_EQ(m_dialog.GetFilePath(), "");
    EXPECT_EQ(m_dialog.GetDlgItemText(CTranslateDlg::kRevisionId), "1");
    EXPECT_EQ(Translation("When offline"), "");
}

TEST_F(TranslateDlgTest, KeysStoreAndMoveTheSelection)
{
    const int iLast = List().GetItemCount() - 1;
    const std::string sLast = List().GetItemText(iLast, 0);
    const std::string sFirst = List().GetItemText(0, 0);

    // Enter on the last row stores and keeps it.
    Select(iLast);
    KeyInTranslation("last", Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(Translation(sLast), "last");
    EXPECT_EQ(List().GetNextItem(-1, LVNI_SELECTED), iLast);
    EXPECT_TRUE(m_dialog.IsModified());

    // Enter elsewhere moves on.
    Select(0);
    KeyInTranslation("first", Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(Translation(sFirst), "first");
    EXPECT_EQ(List().GetNextItem(-1, LVNI_SELECTED), 1);

    // Ctrl+Up on the first row stores and stays.
    Select(0);
    KeyInTranslation("first again", Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Translation(sFirst), "first again");
    EXPECT_EQ(List().GetNextItem(-1, LVNI_SELECTED), 0);

    // Ctrl+Down with no selection selects the first row.
    Select(-1);
    // Sent to the list and not to the translation box, so the key has to work there too.
    QTest::keyClick(WidgetOf(List()), Qt::Key_Down, Qt::ControlModifier);
    PumpUntilIdle();
    EXPECT_EQ(List().GetNextItem(-1, LVNI_SELECTED), 0);

    // Ctrl+Z copies the original into the box without storing it.
    Select(Row("Never"));
    KeyInTranslation("draft", Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(m_dialog.GetDlgItemText(CTranslateDlg::kTranslationId), "Never");
    // The stored translation is still empty: neither "draft" nor the copied original reaches the
    // row before Enter or a move.
    EXPECT_EQ(Translation("Never"), "");
}

TEST_F(TranslateDlgTest, LeavingAChangedRowAsksWhetherToApplyIt)
{
    // Yes must come first. It stores "Immer"; the second round then refuses "Nimmer", so the row
    // reads "Immer" after both.
    for (const int iAnswer : {IDYES, IDNO}) {
        m_boxes.m_asked.clear();
        m_boxes.m_answers = {iAnswer};
        Select(Row("Always"));
        // Changes the box without Enter, so box and row differ when the selection leaves the row.
        m_dialog.SetDlgItemText(CTranslateDlg::kTranslationId, iAnswer == IDYES ? "Immer" : "Nimmer");
        Select(Row("Never"));
        EXPECT_EQ(m_boxes.m_asked,
            std::vector<std::string> {"You have made changes.\r\nShould these changes be applied? | Changes in the translation"});
        EXPECT_EQ(Translation("Always"), "Immer");
    }
}

TEST_F(TranslateDlgTest, CancellingTheSaveQuestionAbandonsTheAction)
{
    Translate("Never", "Nie");
    // One answer for each of the four actions: changing the language, opening, importing and
    // closing.
    m_boxes.m_answers = {IDCANCEL, IDCANCEL, IDCANCEL, IDCANCEL};
    ChooseLanguage(1);
    Command(CTranslateDlg::kOpenId);
    Command(CTranslateDlg::kImportId);
    m_dialog.SendMessage(WM_CLOSE);
    EXPECT_EQ(m_boxes.m_asked.size(), 4U);
    // The question comes before the file chooser, so a cancelled action never gets as far as
    // asking for a file.
    EXPECT_TRUE(m_chooser.m_requests.empty());
    EXPECT_EQ(m_dialog.GetFilePath(), "");
    EXPECT_EQ(Translation("Never"), "Nie");
    EXPECT_TRUE(m_dialog.IsShown());

    // Yes for a language never saved asks for a name first.
    m_boxes.m_answers = {IDYES};
    m_chooser.m_sPath = m_folder / "mine";
    m_dialog.SendMessage(WM_CLOSE);
    ASSERT_EQ(m_chooser.m_requests.size(), 1U);
    EXPECT_TRUE(m_chooser.m_requests[0].bSave);
    // The chosen "mine" has no extension and gets one. The save then succeeds, so the close goes
    // through.
    EXPECT_EQ(m_dialog.GetFilePath(), m_folder / "mine.lang");
    EXPECT_NE(ReadFile(m_folder / "mine.lang").find("ORIGINAL=Never\r\nTRANSLATION=Nie\r\n"), std::string::npos);
    EXPECT_FALSE(m_dialog.IsShown());
}

TEST_F(TranslateDlgTest, SaveAsAddsTheExtensionUnlessItIsThere)
{
    struct Case
    {
        const char* pszChosen;
        const char* pszPath;
    };
    // The second name shows that the extension is recognised in capitals; otherwise the path would
    // end in ".LANG.lang".
    const Case cases[] = {{"german", "german.lang"}, {"OTHER.LANG", "OTHER.LANG"}};
    Translate("Never", "Nie");
    for (const Case& c : cases) {
        m_chooser.m_sPath = m_folder / c.pszChosen;
        Command(CTranslateDlg::kSaveAsId);
        EXPECT_EQ(m_dialog.GetFilePath(), m_folder / c.pszPath);
        EXPECT_NE(ReadFile(m_folder / c.pszPath).find("TRANSLATION=Nie"), std::string::npos) << c.pszChosen;
    }
}

TEST_F(TranslateDlgTest, CsvExportAndImportKeepQuotesLineEndsAndSeparators)
{
    List().SetItemText(Row("Never"), 1, "Nie \"nie\"");
    List().SetItemText(Row("Always"), 1, "Immer;\r\nja");
    const CTranslateDlg::TRows rows = m_dialog.GetRows();
    m_chooser.m_sPath = m_folder / "table.csv";
    Command(CTranslateDlg::kExportId);
    const std::string sCsv = ReadFile(m_folder / "table.csv");
    // Quotes inside a field are doubled, so Nie "nie" is written as "Nie ""nie""". The separator
    // and line end in the next row stay as they are, protected by the quotes around the field.
    EXPECT_NE(sCsv.find("\"Never\";\"Nie \"\"nie\"\"\"\r\n"), std::string::npos);
    EXPECT_NE(sCsv.find("\"Always\";\"Immer;\r\nja\"\r\n"), std::string::npos);
    // Untranslated rows are exported as well, with an empty second field, so a spreadsheet holds
    // the whole list.
    EXPECT_NE(sCsv.find("\"When offline\";\"\"\r\n"), std::string::npos);

    Command(CTranslateDlg::kImportId);
    // The chooser still answers with the exported file, so equal rows in equal order show that
    // nothing is lost on the way out and back.
    EXPECT_EQ(m_dialog.GetRows(), rows);

    // Read with the other separator, every record is one field.
    m_app.m_sSeparator = ",";
    Command(CTranslateDlg::kImportId);
    // Records with one field are skipped, and the rows are empty instead of keeping their old
    // values, so an import clears the translations before it reads.
    EXPECT_EQ(Translation("Never"), "");
    EXPECT_EQ(Translation("Always"), "");
}

TEST_F(TranslateDlgTest, ImportSkipsShortOrEmptyRecordsAndTheFirstRecordWins)
{
    m_app.m_sSeparator = ",";
    // For "Never" the record with one field and the one with an empty translation are skipped,
    // "Nie" is taken, and "Niemals" comes too late. "never" and "Unlisted" change nothing. The
    // last record shows that quotes and a closing line end are not required.
    WriteFile(m_folder / "hand.csv",
        "\"Never\"\r\n\"Never\",\"\"\r\n\"Never\",\"Nie\"\r\n\"Never\",\"Niemals\"\r\n\"never\",\"x\"\r\n"
        "\"Unlisted\",\"y\"\r\nAlways,Immer");
    m_chooser.m_sPath = m_folder / "hand.csv";
    Command(CTranslateDlg::kImportId);
    EXPECT_EQ(Translation("Never"), "Nie");
    EXPECT_EQ(Translation("Always"), "Immer");
    EXPECT_TRUE(m_dialog.IsModified());

    // A file that cannot be opened says why.
    m_boxes.m_answers = {IDNO};
    m_chooser.m_sPath = m_folder / "missing.csv";
    Command(CTranslateDlg::kImportId);
    ASSERT_EQ(m_boxes.m_asked.size(), 2U);
    EXPECT_NE(m_boxes.m_asked[1].find("No such file"), std::string::npos);
}

TEST_F(TranslateDlgTest, TheTitleShowsThePathAndAChangeMark)
{
    // The title is renewed by a timer of 500 ms, so the clock moves by one full period before each
    // check. Without a file or a change only the caption is shown.
    AdvanceAndPump(m_clock, 500);
    EXPECT_EQ(m_dialog.GetWindowText(), "Language editor");
    ChooseLanguage(1);
    Translate("Never", "Niemals");
    AdvanceAndPump(m_clock, 500);
    EXPECT_EQ(m_dialog.GetWindowText(), "Language editor - " + (m_folder / "German.lang") + "*");
}

TEST_F(TranslateDlgTest, ActivationHandsTheTableToTheTranslatorAndRetranslates)
{
    Translate("Never", "Nie");
    Command(CTranslateDlg::kActivateId);
    std::string sText = "Never";
    // The text is replaced in place, and the result tells that a translation was found.
    EXPECT_TRUE(GetTranslator().TranslateString(sText));
    EXPECT_EQ(sText, "Nie");
    // Without a file the main window's language file stays.
    EXPECT_EQ(m_mainWindow.calls, std::vector<std::string> {"RetranslateOpenWindows"});
    // A save question raised here would meet an empty script and get IDNO, so the language loads
    // and nothing is written.
    ChooseLanguage(1);
    Command(CTranslateDlg::kActivateId);
    // The record still holds the call of the first activation. The second adds two: the windows
    // are retranslated first, then the language file is set.
    EXPECT_EQ(m_mainWindow.calls, (std::vector<std::string> {"RetranslateOpenWindows", "RetranslateOpenWindows",
                                      "SetLanguageFile(" + (m_folder / "German.lang") + ")"}));
}

} // namespace
} // namespace Zeq::Ng
