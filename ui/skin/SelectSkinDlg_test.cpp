/*
 * Clicks and types through the skin dialog with scripted file and folder choosers, a test registry
 * and a main window that records its calls. The fixture shows the dialog modeless, so that a test
 * can look at controls and members between steps; the two modal tests run DoModal instead and
 * click from a queued timer. Together they pin when the source changes, what a cancelled chooser
 * leaves alone, and that Apply reaches owner and registry while OK only hands the members back.
 */
#include "ui/skin/SelectSkinDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "desktop/MainWindowTesting.h"
#include "platform/TestFolder.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/ScriptedFileChooser.h"
#include "platform/ui/testing/ScriptedFolderBrowser.h"
#include "platform/ui/testing/UiTest.h"
#include "resources/ClientResources.h"
#include "ui/skin/SkinDocument.h"
#include "util/RegistryTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Goes from the control's window handle to its record and on to the Qt widget. The id must exist
// in the dialog, as the results are used without a check.
QWidget* WidgetOf(const CWnd& dialog, UINT uiId)
{
    return CWindowRecord::Find(dialog.GetDlgItem(uiId)->m_hWnd)->m_pWidget;
}

// Opens the dialog with a skin file chosen, so every test starts from the source 1 and the path
// "/skins/old.skin".
class SelectSkinDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        ASSERT_TRUE(std::filesystem::create_directory(m_skins / "day"));
        // The members are set before Create because the dialog copies them into its controls while
        // it initialises.
        m_dialog.m_sSkinPath = "/skins/old.skin";
        m_dialog.m_iSkinSource = SkinSourceZipFile;
        ASSERT_TRUE(m_dialog.Create(CSelectSkinDlg::IDD));
        m_dialog.ShowWindow(SW_SHOW);
        // Waits until the window is really on screen, so that the clicks that follow meet a shown
        // dialog.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(CWindowRecord::Find(m_dialog.m_hWnd)->m_pWidget));
    }
    void TearDown() override
    {
        m_dialog.DestroyWindow();
        PumpUntilIdle();
        SetResourceTables(nullptr);
    }
    void Click(UINT uiId)
    {
        QTest::mouseClick(WidgetOf(m_dialog, uiId), Qt::LeftButton);
        PumpUntilIdle();
    }
    // What the controls show: the checked source and the path.
    int ShownSource() const
    {
        // The three radio ids are consecutive, so the offset equals the source: with 1017 checked
        // the loop returns 1, the skin file.
        for (int i = 0; i < 3; ++i) {
            if (IsDlgButtonChecked(m_dialog, CSelectSkinDlg::kBuiltInId + i) == BST_CHECKED)
                return i;
        }
        // No button is checked; -1 equals none of the sources, so a comparison fails.
        return -1;
    }
    std::string ShownPath() const { return m_dialog.GetDlgItemText(CSelectSkinDlg::kPathId); }

    CTestRegistry m_registry;
    CRecordingMainWindow m_owner;
    CScriptedFileChooser m_choosers;
    CScriptedFolderBrowser m_folders;
    // Holds the skin folder "day".
    CTestFolder m_skins;
    // Comes last because it takes the owner's address; it is also destroyed first, while the owner
    // and the scripted choosers still exist.
    CSelectSkinDlg m_dialog {&m_owner};
};

TEST_F(SelectSkinDlgTest, OpensWithTheOwnersChoiceAndOneBuiltInSkin)
{
    EXPECT_EQ(m_dialog.GetWindowText(), "Select skin");
    EXPECT_EQ(ShownSource(), SkinSourceZipFile);
    EXPECT_EQ(ShownPath(), "/skins/old.skin");
    auto* pCombo = qobject_cast<QComboBox*>(WidgetOf(m_dialog, CSelectSkinDlg::kInternalSkinId));
    ASSERT_NE(pCombo, nullptr);
    ASSERT_EQ(pCombo->count(), 1);
    EXPECT_EQ(pCombo->itemText(0), "Default");
    EXPECT_EQ(pCombo->currentIndex(), 0);
}

// Follows the source through one chain of steps: built-in, then folder by typing, file by its
// button, and built-in again by the list.
TEST_F(SelectSkinDlgTest, TypingAPathMeansAFolderAndTheComboMeansBuiltIn)
{
    Click(CSelectSkinDlg::kBuiltInId);
    EXPECT_EQ(ShownSource(), SkinSourceBuiltIn);
    EXPECT_EQ(ShownPath(), "/skins/old.skin");

    QTest::keyClicks(WidgetOf(m_dialog, CSelectSkinDlg::kPathId), "x");
    PumpUntilIdle();
    EXPECT_EQ(ShownSource(), SkinSourceFolder);
    EXPECT_EQ(ShownPath(), "/skins/old.skinx");
    // The member is checked besides the button, because typing has to reach the members at once
    // and not only on Apply or OK.
    EXPECT_EQ(m_dialog.m_iSkinSource, SkinSourceFolder);

    // Typing with a file chosen keeps the file.
    Click(CSelectSkinDlg::kFileId);
    // Removes the "x" typed above, which brings the path back to "/skins/old.skin".
    QTest::keyClick(WidgetOf(m_dialog, CSelectSkinDlg::kPathId), Qt::Key_Backspace);
    PumpUntilIdle();
    EXPECT_EQ(ShownSource(), SkinSourceZipFile);
    EXPECT_EQ(m_dialog.m_sSkinPath, "/skins/old.skin");

    auto* pCombo = qobject_cast<QComboBox*>(WidgetOf(m_dialog, CSelectSkinDlg::kInternalSkinId));
    // Emitted by hand since the list's only entry is already current. Qt sends this signal when a
    // user picks an entry, even the same one again.
    emit pCombo->activated(0);
    PumpUntilIdle();
    EXPECT_EQ(ShownSource(), SkinSourceBuiltIn);
    EXPECT_EQ(m_dialog.m_iInternalSkin, 0);
    // None of the steps above may reach the owner; that is left to Apply.
    EXPECT_TRUE(m_owner.calls.empty());
}

TEST_F(SelectSkinDlgTest, ChoosersSetPathAndSourceOnlyWhenTheyAreNotCancelled)
{
    // Moves away from the initial file source first; otherwise a cancelled file chooser that
    // wrongly set the file source would go unnoticed.
    Click(CSelectSkinDlg::kBuiltInId);
    // Cancels the folder browser. The file chooser has no path scripted yet, which the checks
    // below expect to act as a cancel.
    m_folders.m_bCancel = true;
    Click(CSelectSkinDlg::kBrowseFileId);
    Click(CSelectSkinDlg::kBrowseFolderId);
    EXPECT_EQ(ShownSource(), SkinSourceBuiltIn);
    EXPECT_EQ(ShownPath(), "/skins/old.skin");
    ASSERT_EQ(m_choosers.m_requests.size(), 1u);
    EXPECT_FALSE(m_choosers.m_requests[0].bSave);
    // The four patterns, as the dialog offers them.
    EXPECT_EQ(m_choosers.m_requests[0].sFilter, "All skinfiles (*.skin;*.zip)|*.skin;*.zip|"
                                                    "Skinfiles (*.skin)|*.skin|Zipfiles (*.zip)|*.zip|"
                                                    "All Files (*.*)|*.*||");
    // The folder browser opens on the current path and shows it.
    EXPECT_EQ(m_folders.m_iRuns, 1);
    EXPECT_EQ(m_folders.m_request.sTitle, "Set the skinfolder");
    EXPECT_EQ(m_folders.m_request.uiFlags, 0xC255u);
    EXPECT_EQ(m_folders.m_pOwner, &m_dialog);
    using TCall = CScriptedFolderBrowser::TCall;
    // Both calls belong to opening the browser, so they are recorded although the run is
    // cancelled. The path is handed over even while the source is built-in.
    EXPECT_EQ(m_folders.m_calls,
        (std::vector<TCall> {{"SetSelection", "/skins/old.skin"}, {"SetStatusText", "/skins/old.skin"}}));

    m_choosers.m_sPath = "/home/user/skins/night.zip";
    Click(CSelectSkinDlg::kBrowseFileId);
    EXPECT_EQ(ShownSource(), SkinSourceZipFile);
    EXPECT_EQ(ShownPath(), "/home/user/skins/night.zip");

    // The status line follows the selection; a chosen folder is taken.
    m_folders.m_calls.clear();
    m_folders.m_bCancel = false;
    // The script selects the parent folder and then "day"; each selection should add one status
    // text to the record.
    m_folders.m_selections = {m_skins.Path(), m_skins / "day"};
    m_folders.m_sChosen = m_skins / "day";
    Click(CSelectSkinDlg::kBrowseFolderId);
    EXPECT_EQ(ShownSource(), SkinSourceFolder);
    EXPECT_EQ(ShownPath(), m_skins / "day");
    // Two entries come from opening on the zip path chosen before and two from the scripted
    // selections, in that order.
    EXPECT_EQ(m_folders.m_calls,
        (std::vector<TCall> {{"SetSelection", "/home/user/skins/night.zip"},
            {"SetStatusText", "/home/user/skins/night.zip"}, {"SetStatusText", m_skins.Path()},
            {"SetStatusText", m_skins / "day"}}));

    // An item without a path changes nothing.
    m_folders.m_sChosen.clear();
    Click(CSelectSkinDlg::kBrowseFolderId);
    EXPECT_EQ(ShownPath(), m_skins / "day");
    EXPECT_TRUE(m_owner.calls.empty());
}

TEST_F(SelectSkinDlgTest, ApplyStoresTheChoiceHasTheOwnerApplyItAndStaysOpen)
{
    const std::string sDay = m_skins / "day";
    m_folders.m_sChosen = sDay;
    Click(CSelectSkinDlg::kBrowseFolderId);
    Click(CSelectSkinDlg::kApplyId);

    // The choice has to arrive before ApplySkin. In the recorded text, 2 is the folder source and
    // 0 the index of the built-in skin.
    EXPECT_EQ(m_owner.calls, (std::vector<std::string> {"SetSkinChoice(" + sDay + ", 2, 0)", "ApplySkin"}));
    EXPECT_EQ(m_owner.skinChoice, (TSkinChoice {sDay, SkinSourceFolder, 0}));
    EXPECT_EQ(AppRegGetString(kActiveSkinSection, kSkinPathValue, ""), sDay);
    // The fallback -1 is no valid source, so a value that was never written fails here.
    EXPECT_EQ(AppRegGetInt(kActiveSkinSection, kSkinSourceValue, -1), SkinSourceFolder);
    EXPECT_EQ(AppRegGetInt(kActiveSkinSection, kInternalSkinValue, -1), 0);
    EXPECT_TRUE(m_dialog.IsWindowVisible());
    EXPECT_EQ(ShownSource(), SkinSourceFolder);
}

// Cancel after Apply closes the dialog but takes nothing back, neither at the owner nor in the
// registry.
TEST(SelectSkinDlgModalTest, ApplyThenCancelKeepsTheAppliedChoice)
{
    Resources::InstallClientResources();
    CTestRegistry registry;
    CScriptedFileChooser choosers;
    CRecordingMainWindow owner;
    owner.skinChoice = {"", SkinSourceBuiltIn, 0};
    CSelectSkinDlg dialog(&owner);
    choosers.m_sPath = "/home/user/skins/night.skin";
    // Queued before DoModal because that call blocks; the window the lambda looks up exists only
    // once the modal loop runs.
    QTimer::singleShot(0, [&dialog] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(CWindowRecord::Find(dialog.m_hWnd)->m_pWidget));
        // The braces turn IDCANCEL into a UINT, as all entries of the list must have one type. The
        // order counts: choose, apply, close.
        for (const UINT uiId : {CSelectSkinDlg::kBrowseFileId, CSelectSkinDlg::kApplyId, UINT {IDCANCEL}})
            QTest::mouseClick(WidgetOf(dialog, uiId), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);

    const TSkinChoice applied {"/home/user/skins/night.skin", SkinSourceZipFile, 0};
    EXPECT_EQ(owner.skinChoice, applied);
    EXPECT_EQ(owner.calls,
        (std::vector<std::string> {"SetSkinChoice(/home/user/skins/night.skin, 1, 0)", "ApplySkin"}));
    EXPECT_EQ(AppRegGetString(kActiveSkinSection, kSkinPathValue, ""), "/home/user/skins/night.skin");
    EXPECT_EQ(AppRegGetInt(kActiveSkinSection, kSkinSourceValue, -1), SkinSourceZipFile);
    PumpUntilIdle();
    SetResourceTables(nullptr);
}

// The counterpart of Apply: OK leaves path and source in the members, and neither the owner nor
// the registry hears of them.
TEST(SelectSkinDlgModalTest, OkHandsTheChoiceBackWithoutStoringIt)
{
    Resources::InstallClientResources();
    CTestRegistry registry;
    CScriptedFileChooser choosers;
    CRecordingMainWindow owner;
    CSelectSkinDlg dialog(&owner);
    choosers.m_sPath = "/home/user/skins/night.zip";
    QTimer::singleShot(0, [&dialog] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(CWindowRecord::Find(dialog.m_hWnd)->m_pWidget));
        for (const UINT uiId : {CSelectSkinDlg::kBrowseFileId, UINT {IDOK}})
            QTest::mouseClick(WidgetOf(dialog, uiId), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_sSkinPath, "/home/user/skins/night.zip");
    EXPECT_EQ(dialog.m_iSkinSource, SkinSourceZipFile);
    // The owner stores and applies it after OK.
    EXPECT_TRUE(owner.calls.empty());
    // The fallback text tells a value that was never stored from one stored as an empty path.
    EXPECT_EQ(AppRegGetString(kActiveSkinSection, kSkinPathValue, "<none>"), "<none>");
    PumpUntilIdle();
    SetResourceTables(nullptr);
}

} // namespace
} // namespace Zeq::Ng
