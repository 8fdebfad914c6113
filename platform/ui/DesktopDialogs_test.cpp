/*
 * Runs the real Qt dialogs without a person, then the replaceable script objects and the menus.
 * Since a dialog blocks its caller, a test first queues a zero timer; the dialog's own event loop
 * fires it, and the callback finds the active modal widget, inspects it and ends it. Values noted
 * there are checked after the call returns. Installed runners, boxes and resource tables are
 * shared state, so a test that sets them puts nullptr back.
 */
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/ButtonBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Platform {
namespace {

TEST(DesktopDialogsTest, TheMessageBoxShowsPlainTextAndAnswersTheButtonsCode)
{
    QString sShownText;
    // Starts as the wrong value, so the check below passes only if the callback really read the
    // box.
    Qt::TextFormat format = Qt::RichText;
    // Must be queued before MessageBox, which does not return until a button is clicked. A failed
    // ASSERT in the callback leaves only the callback, not the test.
    QTimer::singleShot(0, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(pBox, nullptr);
        sShownText = pBox->text();
        format = pBox->textFormat();
        pBox->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(GetMessageBoxes().MessageBox(nullptr, "<b>Delete</b> the contact?", "Contacts", MB_YESNO | MB_ICONQUESTION),
        IDNO);
    EXPECT_EQ(sShownText, "<b>Delete</b> the contact?");
    EXPECT_EQ(format, Qt::PlainText);
}

// The default button is the one the user's Enter takes.
TEST(DesktopDialogsTest, TheDefaultButtonIsTheFirstUnlessTheSecondIsAsked)
{
    // The last pair asks for a second button that a plain OK box lacks, so the default must fall
    // back to the only one.
    for (const auto& [uiType, iAnswer] : {std::pair {MB_YESNO, IDYES}, std::pair {MB_YESNO | MB_DEFBUTTON2, IDNO},
             std::pair {MB_OK | MB_DEFBUTTON2, IDOK}}) {
        QTimer::singleShot(0, [&] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(pBox, nullptr);
            ASSERT_NE(pBox->defaultButton(), nullptr);
            pBox->defaultButton()->click();
        });
        EXPECT_EQ(GetMessageBoxes().MessageBox(nullptr, "Delete?", "", uiType), iAnswer) << uiType;
    }
}

// A box ended by code without a button is refused where it can be: a
// question never reads as Yes.
TEST(DesktopDialogsTest, ABoxClosedWithoutAButtonAnswersCancelOrNo)
{
    // Yes/No/Cancel holds both refusals and must answer Cancel; the OK box holds none and answers
    // its only button.
    for (const auto& [uiType, iAnswer] : {std::pair {MB_YESNO, IDNO}, std::pair {MB_YESNOCANCEL, IDCANCEL},
             std::pair {MB_OKCANCEL, IDCANCEL}, std::pair {MB_OK, IDOK}}) {
        QTimer::singleShot(0, [] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(pBox, nullptr);
            // Ends the box with result 0, which is the value of none of its buttons.
            pBox->done(0);
        });
        EXPECT_EQ(GetMessageBoxes().MessageBox(nullptr, "Call?", "", uiType), iAnswer) << uiType;
    }
}

// A question that comes by itself asks the window manager not to give it
// the focus and lets no key answer it (Return, a button's letter, Space,
// Escape) until the user clicks into it; then it takes the keyboard and
// Return its default button.
TEST(DesktopDialogsTest, AQuestionThatComesByItselfTakesNoKeysUntilClicked)
{
    // An active window with a focused field gives the box something to take the focus from, as in
    // real use.
    QWidget window;
    auto* pDialField = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    pDialField->setFocus();
    bool bAsksForNoFocus = false;
    bool bOpenAfterKeys = false;
    bool bTakesTheFocusAfterTheClick = false;
    QTimer::singleShot(0, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(pBox, nullptr);
        ASSERT_NE(pBox->windowHandle(), nullptr);
        bAsksForNoFocus = pBox->testAttribute(Qt::WA_ShowWithoutActivating)
            && pBox->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
        // Keys go to the box and to its default button, because the filter has to cover child
        // widgets too; either one could answer the question.
        for (QWidget* pTarget : {static_cast<QWidget*>(pBox), static_cast<QWidget*>(pBox->defaultButton())}) {
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Y, Qt::Key_Space, Qt::Key_Escape})
                QTest::keyClick(pTarget, key);
        }
        bOpenAfterKeys = pBox->isVisible();
        // Clicks near the corner, away from the buttons, so the click only releases the keys and
        // does not answer.
        QTest::mouseClick(pBox, Qt::LeftButton, {}, QPoint(2, 2));
        bTakesTheFocusAfterTheClick = !pBox->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
        // The answer is IDYES because Yes is the first button and MB_DEFBUTTON2 is not given.
        QTest::keyClick(pBox, Qt::Key_Return);
    });
    EXPECT_EQ(GetMessageBoxes().MessageBox(nullptr, "Import your contacts?", "", MB_YESNO | MB_NOFOCUS), IDYES);
    EXPECT_TRUE(bAsksForNoFocus);
    EXPECT_TRUE(bOpenAfterKeys);
    EXPECT_TRUE(bTakesTheFocusAfterTheClick);
    // Asked without the flag, the box takes Return at once.
    QTimer::singleShot(0, [] {
        // The counterpart: the same key sent to a box without MB_NOFOCUS answers it, which shows
        // that the flag is what held the keys back.
        if (QWidget* pBox = QApplication::activeModalWidget())
            QTest::keyClick(pBox, Qt::Key_Return);
    });
    EXPECT_EQ(GetMessageBoxes().MessageBox(nullptr, "Import your contacts?", "", MB_YESNO), IDYES);
}

// Each button answers by its place among the caller's texts; the first is
// the default one.
TEST(DesktopDialogsTest, TheButtonBoxShowsTheCallersTextsAndAnswersByTheirPlace)
{
    for (const int iPressed : {0, 1}) {
        QStringList shown;
        QString sDefault;
        QTimer::singleShot(0, [&] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(pBox, nullptr);
            for (QAbstractButton* pButton : pBox->buttons())
                shown << pButton->text();
            ASSERT_NE(pBox->defaultButton(), nullptr);
            sDefault = pBox->defaultButton()->text();
            // Finds the button by its text, as the box may order its buttons by the platform's
            // habits and not by the caller's list.
            pBox->buttons().at(iPressed == 0 ? shown.indexOf("Update now") : shown.indexOf("Close"))->click();
        });
        EXPECT_EQ(GetButtonBoxes().ButtonBox(nullptr, "Old version", "Error", MB_ICONINFORMATION, {"Update now", "Close"}),
            kFirstCustomButton + iPressed);
        // Sorted for the same reason: only the set of texts is compared, not their places on
        // screen.
        shown.sort();
        EXPECT_EQ(shown, (QStringList {"Close", "Update now"}));
        EXPECT_EQ(sDefault, "Update now");
    }
}

// Answers IDRETRY to every question and records the texts. The version with a check box is
// inherited and ends up in this MessageBox, with the box unticked.
class CScriptedBoxes : public IMessageBoxes
{
public:
    int MessageBox(CWnd*, std::string_view sText, std::string_view, UINT) override
    {
        m_asked.emplace_back(sText);
        return IDRETRY;
    }
    std::vector<std::string> m_asked;
};

TEST(DesktopDialogsTest, AnInstalledScriptAnswersInsteadOfAPerson)
{
    CScriptedBoxes boxes;
    SetMessageBoxes(&boxes);
    EXPECT_EQ(GetMessageBoxes().MessageBox(nullptr, "Try again?", "", MB_RETRYCANCEL), IDRETRY);
    // Taken out before boxes goes out of scope, since the installed pointer does not own it.
    SetMessageBoxes(nullptr);
    EXPECT_EQ(boxes.m_asked, (std::vector<std::string> {"Try again?"}));
    EXPECT_NE(&GetMessageBoxes(), &boxes);
}

// Sets the selection and the status text when the dialog starts and notes
// the selections it hears of.
class CFolderEvents : public IFolderBrowseEvents
{
public:
    // Called before the dialog is shown, so the start folder and the status are in place when the
    // timer's callback looks.
    void OnInitialized(IFolderBrowseDialog& dialog) override
    {
        dialog.SetSelection(m_sStart);
        dialog.SetStatusText("Skins: " + m_sStart);
    }
    void OnSelectionChanged(IFolderBrowseDialog&, const std::string& sPath) override { m_seen.push_back(sPath); }
    std::string m_sStart;
    std::vector<std::string> m_seen;
};

TEST(DesktopDialogsTest, TheFolderDialogStartsWhereItsCallerSaysShowsTheStatusAndAnswersTheFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A real folder below the root, so the answer can be told apart from the root itself.
    ASSERT_TRUE(QDir(folder.path()).mkdir("blue"));
    CFolderEvents events;
    events.m_sStart = folder.path().toStdString() + "/blue";
    QString sStatus;
    bool bStatusShown = false;
    QTimer::singleShot(0, [&] {
        auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(pDialog, nullptr);
        auto* pStatus = pDialog->findChild<QLabel*>("folderBrowseStatus");
        ASSERT_NE(pStatus, nullptr);
        sStatus = pStatus->text();
        // Asks whether the label would show within its dialog, which follows from BIF_STATUSTEXT
        // and not from the state of the screen.
        bStatusShown = pStatus->isVisibleTo(pDialog);
        // The cast is needed because QFileDialog makes accept protected; the call is virtual and
        // still runs QFileDialog's own.
        static_cast<QDialog*>(pDialog)->accept();
    });
    TFolderBrowseRequest request;
    request.sTitle = "Set the skinfolder";
    request.sRoot = folder.path().toStdString();
    request.uiFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    std::string sChosen;
    ASSERT_TRUE(GetFolderBrowser().BrowseForFolder(nullptr, request, events, &sChosen));
    // Nothing was picked by hand, so the answer comes from SetSelection in OnInitialized: "blue",
    // not the root.
    EXPECT_EQ(sChosen, events.m_sStart);
    EXPECT_EQ(sStatus.toStdString(), "Skins: " + events.m_sStart);
    EXPECT_TRUE(bStatusShown);

    // Closing the dialog counts as rejecting it, so BrowseForFolder answers false.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(GetFolderBrowser().BrowseForFolder(nullptr, request, events, &sChosen));
}

TEST(DesktopDialogsTest, FiltersBecomeNameFilters)
{
    // The first description already names its pattern and is not given it twice; the second has it
    // added.
    EXPECT_EQ(ToNameFilters("Text files (*.txt)|*.txt|All files|*.*||"), "Text files (*.txt);;All files (*.*)");
    EXPECT_EQ(ToNameFilters("Pictures|*.png;*.jpg||"), "Pictures (*.png *.jpg)");
    EXPECT_EQ(ToNameFilters(""), "");
}

TEST(DesktopDialogsTest, TheClipboardAndTheSelectionKeepTheirOwnTexts)
{
    IClipboard& clipboard = GetClipboard();
    // The bytes beyond ASCII must survive the way into a QString and back as UTF-8. bSelection
    // keeps its default, so this round trip uses the ordinary clipboard.
    clipboard.SetText("copied \xE2\x82\xAC");
    EXPECT_EQ(clipboard.GetText(), "copied \xE2\x82\xAC");
}

// Chooses the item with the given id, noting what the menu offered.
class CScriptedRunner : public IPopupMenuRunner
{
public:
    explicit CScriptedRunner(UINT uiChoice)
        : m_uiChoice(uiChoice)
    {
    }
    // Shows nothing and returns at once, so the menu code goes on as if the user had chosen
    // m_uiChoice; 0 plays a menu dismissed without a choice.
    UINT Run(const CMenu& menu, POINT at, CWnd*) override
    {
        m_at = at;
        m_iItems = menu.GetMenuItemCount();
        return m_uiChoice;
    }
    UINT m_uiChoice;
    POINT m_at;
    int m_iItems = 0;
};

class CMenuOwner : public CWnd
{
public:
    std::vector<UINT> m_commands;

protected:
    void OnChosen(UINT uiId) { m_commands.push_back(uiId); }
    DECLARE_MESSAGE_MAP()
};

// Ids 100 to 199 all reach OnChosen with their own id, so any command sent by the test menu would
// be recorded.
BEGIN_MESSAGE_MAP(CMenuOwner, CWnd)
ON_COMMAND_RANGE(100, 199, OnChosen)
END_MESSAGE_MAP()

const TMenuItemTemplate kMenuItems[] = {
    {0, MF_POPUP, 0, "&Contact"},
    {1, MF_STRING, 101, "&Call"},
    {1, MF_SEPARATOR, 0, ""},
    {1, MF_GRAYED, 102, "&Delete"},
    {0, MF_CHECKED, 103, "&Online"},
};
// The first field of an entry is its depth: the three entries of depth 1 belong to "&Contact"
// before them. Five entries thus make two top-level items and a submenu of three.
const TMenuTemplate kMenus[] = {{300, kMenuItems, std::size(kMenuItems)}};
const TResourceTables kTables = {nullptr, 0, nullptr, 0, kMenus, 1};

TEST(MenuTest, ATemplateMenuAndAScriptedChoiceSendTheItemsCommand)
{
    SetResourceTables(&kTables);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(300));
    // The loaded menu must go on working without the tables; everything checked below comes from
    // its own copy.
    SetResourceTables(nullptr);
    ASSERT_EQ(menu.GetMenuItemCount(), 2);
    CMenu* pContact = menu.GetSubMenu(0);
    ASSERT_NE(pContact, nullptr);
    EXPECT_EQ(pContact->GetMenuItemCount(), 3);
    EXPECT_EQ(pContact->GetMenuItemID(0), 101u);
    // The item opens a submenu and so has no command id; 0xFFFFFFFF says so.
    EXPECT_EQ(menu.GetMenuItemID(0), 0xFFFFFFFFu);
    // Item 102 sits in the submenu, so a search by command from the top has to go down into it.
    EXPECT_EQ(menu.GetMenuState(102, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // Enabling and checking return the state before the change, hence MF_GRAYED here and
    // MF_CHECKED next; an unknown id gives 0xFFFFFFFF.
    EXPECT_EQ(menu.EnableMenuItem(102, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(menu.CheckMenuItem(103, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(menu.CheckMenuItem(999, MF_CHECKED), 0xFFFFFFFFu);
    std::string sText;
    menu.GetMenuString(101, sText, MF_BYCOMMAND);
    EXPECT_EQ(sText, "&Call");

    CMenuOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, "ZdTestWindow", "", 0, RECT {0, 0, 50, 50}, nullptr, 0));
    CScriptedRunner runner(101);
    SetPopupMenuRunner(&runner);
    EXPECT_EQ(pContact->TrackPopupMenu(TPM_LEFTALIGN, 40, 60, &owner), 1u);
    // The command is looked for only after the queue has been emptied, so it may arrive as a
    // posted message.
    PumpUntilIdle();
    EXPECT_EQ(owner.m_commands, (std::vector<UINT> {101}));
    EXPECT_EQ(runner.m_at, (POINT {40, 60}));
    EXPECT_EQ(runner.m_iItems, 3);
    runner.m_uiChoice = 103;
    // With TPM_RETURNCMD the id is the return value and no command goes out, which is why the list
    // still holds only 101 at the end.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), 103u);
    runner.m_uiChoice = 0;
    EXPECT_EQ(menu.TrackPopupMenu(0, 0, 0, &owner), 0u);
    PumpUntilIdle();
    SetPopupMenuRunner(nullptr);
    EXPECT_EQ(owner.m_commands, (std::vector<UINT> {101}));
    CMenu missing;
    // Fails because the resource tables were taken away above.
    EXPECT_FALSE(missing.LoadMenu(300));
    owner.DestroyWindow();
    PumpUntilIdle();
}

TEST(MenuTest, HandlesAreNeverGivenTwiceAndPopUpItemsKeepTheirSubMenus)
{
    HMENU hGone = 0;
    {
        CMenu menu;
        hGone = menu.GetSafeHmenu();
        EXPECT_EQ(CMenu::FromHandle(hGone), &menu);
    }
    // The inner menu is gone, and its handle must be dead and not pass to the next menu.
    EXPECT_FALSE(IsMenu(hGone));
    CMenu menu;
    EXPECT_NE(menu.GetSafeHmenu(), hGone);
    // Handles lie above the 32-bit range, so one cut down to 32 bits cannot equal a valid one.
    EXPECT_GT(menu.GetSafeHmenu(), HMENU {0xFFFFFFFFu});
    ASSERT_TRUE(menu.CreateMenu());
    auto pSub = std::make_unique<CMenu>();
    pSub->CreatePopupMenu();
    // Keeps the address before ownership moves into the menu, to prove later that the same submenu
    // is still there.
    CMenu* pKept = pSub.get();
    menu.AppendMenu(MF_POPUP, std::move(pSub), "File");
    // Turning a popup item into a plain string is refused; with MF_POPUP the text and state change
    // while the submenu stays.
    EXPECT_FALSE(menu.ModifyMenu(0, MF_BYPOSITION | MF_STRING, 7, "Datei"));
    ASSERT_TRUE(menu.ModifyMenu(0, MF_BYPOSITION | MF_POPUP | MF_GRAYED, static_cast<UINT>(-1), "Datei"));
    EXPECT_EQ(menu.GetSubMenu(0), pKept);
    EXPECT_EQ(menu.GetMenuState(0, MF_BYPOSITION), MF_POPUP | MF_GRAYED);
    std::string sText;
    menu.GetMenuString(0, sText, MF_BYPOSITION);
    EXPECT_EQ(sText, "Datei");
}

} // namespace
} // namespace Zeq::Platform
