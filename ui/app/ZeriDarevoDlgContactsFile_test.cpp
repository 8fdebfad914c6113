/*
 * Drives the backup and restore of the contact list from the menu commands to the files written
 * and the contacts added. The fixture puts a fake session, a fake contacts kernel and a scripted
 * file chooser behind the main window. A command asks the chooser for a path and starts a run,
 * whose answer comes back as a window message, so a test sets the chooser's answer first and
 * serves messages with PumpUntil before it looks at the result. Message boxes are written to the
 * shared log, except in the exit test, which answers them itself.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/SessionKernelTesting.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/import/ContactsFileTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Answers every file dialog with the path given, remembering what it was
// asked.
class CScriptedChooser final : public IFileChooser
{
public:
    bool ChooseFile(CWnd*, const TFileChooserRequest& request, std::string* psPath) override
    {
        requests.push_back(request);
        *psPath = sAnswer;
        // An empty answer acts as a cancelled dialog, after which the window starts no run.
        return !sAnswer.empty();
    }
    std::string sAnswer;
    std::vector<TFileChooserRequest> requests;
};

// Answers every box with iAnswer after running onShow, as an event that
// comes while the box shows would.
class CEventfulBoxes final : public IMessageBoxes
{
public:
    int MessageBox(CWnd*, std::string_view, std::string_view, UINT) override
    {
        // Counted before onShow runs, so the count is already right while the event is being
        // handled.
        ++iShown;
        if (onShow)
            onShow();
        return iAnswer;
    }
    int iAnswer = IDYES;
    int iShown = 0;
    std::function<void()> onShow;
};

// The logged-on state set here is what lets the commands through; a test that needs the other
// state changes it in session.
class ContactsFileMenuTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        pWindow->UseSessionKernel(session);
        pWindow->UseContactsFileKernel(kernel);
        // Registers a pointer to a member of this fixture, which TearDown has to take back before
        // the member is gone.
        SetFileChooser(&chooser);
        session.eState = CFakeSessionKernel::EState::LoggedOn;
        links.kernelUi.sLoggedOnUser = "alice";
        kernel.sAccountUserName = "alice";
    }
    void TearDown() override
    {
        SetFileChooser(nullptr);
        KernelEventsTest::TearDown();
    }
    // Sends what choosing the menu item would send; a high word of 0 marks a menu command.
    void Command(UINT uiId) { pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(uiId, 0), 0); }
    // Serves the window's messages until the condition holds; a run that
    // never answers fails here instead of hanging the program.
    void PumpUntil(const std::function<bool()>& condition)
    {
        // Qualified, because the plain name would call this method again. EXPECT lets the test go
        // on after a time-out, so the checks that follow can fail as well.
        EXPECT_TRUE(Platform::PumpUntil(condition)) << "the contacts-file run did not answer in time";
    }
    // Compares the start of a line only, since the failure texts go on after "error:" with details
    // that differ.
    bool Logged(const std::string& sPrefix) const
    {
        return std::any_of(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(sPrefix, 0) == 0; });
    }
    static bool Exists(const std::string& sPath)
    {
        struct stat st {};
        return stat(sPath.c_str(), &st) == 0;
    }

    CTestFolder folder;
    CFakeSessionKernel session {log};
    CFakeContactsFileKernel kernel;
    CScriptedChooser chooser;
};

TEST_F(ContactsFileMenuTest, BacksUpAndRestoresThroughTheMenu)
{
    TContact anna;
    anna.kind = TContact::kAccount;
    anna.userName = "anna";
    kernel.Store(anna);

    // A name without extension becomes a vCard file.
    chooser.sAnswer = folder / "mine";
    // ExtensionOf finds no dot in "mine", so a backup takes "vcf" as its format and the path
    // becomes "mine.vcf".
    Command(CZeriDarevoDlg::kBackupContactsCommand);
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_TRUE(chooser.requests[0].bSave);
    EXPECT_EQ(chooser.requests[0].sFileName, "alice");
    EXPECT_EQ(chooser.requests[0].sFilter, "VCard Files (*.vcf)|*.vcf|Voip contacts (*.vcc)|*.vcc||");
    PumpUntil([&] { return Exists(folder / "mine.vcf"); });
    std::string sText;
    std::string sError;
    ASSERT_TRUE(ReadWholeFile(folder / "mine.vcf", sText, sError));
    EXPECT_NE(sText.find("X-VOIP-USERNAME:anna"), std::string::npos) << sText;

    // The restore asks first, naming the count; No sends nothing.
    ASSERT_TRUE(SaveFileAtomically(folder / "friends.VCC",
        "<voip>\r\n      <contact type=\"1\">bob\r\n      </contact>\r\n      <contact type=\"1\">carol\r\n"
        "      </contact>\r\n</voip>\r\n",
        sError));
    // The extension is handed on as it is written, "VCC", so this also checks that upper case is
    // read as the same format.
    chooser.sAnswer = folder / "friends.VCC";
    links.iMessageBoxAnswer = IDNO;
    // The 36 is MB_YESNO (4) combined with MB_ICONQUESTION (32); the 2 counts bob and carol,
    // neither of whom is in the list yet.
    const std::string sQuestion
        = "MessageBox 36 ZeriDarevo: Contacts in the file that are not in your contact list: 2.\r\nAdd them to your contact list?";
    Command(CZeriDarevoDlg::kRestoreContactsCommand);
    EXPECT_FALSE(chooser.requests.back().bSave);
    PumpUntil([&] { return Logged(sQuestion); });
    // Both restores ask the same question, so the first one's line has to go before the second is
    // checked.
    log.clear();
    links.iMessageBoxAnswer = IDYES;
    Command(CZeriDarevoDlg::kRestoreContactsCommand);
    PumpUntil([&] { return kernel.Added().size() == 2; });
    // The whole log is compared: one question, and no further box after the contacts were added.
    EXPECT_EQ(log, std::vector<std::string>({sQuestion}));
    EXPECT_EQ(kernel.Added()[0].userName, "bob");
    EXPECT_EQ(kernel.Added()[1].userName, "carol");
}

// Covers a "Yes" that comes too late: the application's exit begins while the question is still on
// the screen.
TEST_F(ContactsFileMenuTest, AnExitEndsARestoreThatWaitsForItsAnswer)
{
    std::string sError;
    ASSERT_TRUE(SaveFileAtomically(folder / "friends.vcc",
        "<voip>\r\n      <contact type=\"1\">bob\r\n      </contact>\r\n      <contact type=\"1\">carol\r\n"
        "      </contact>\r\n</voip>\r\n",
        sError));
    chooser.sAnswer = folder / "friends.vcc";
    // The exit comes while the restore's question shows; the question is
    // answered "Yes" only after the exit's first stages ran.
    CEventfulBoxes boxes;
    // Runs inside the MessageBox call, so the exit starts with OnContactsFileResult still waiting
    // for its answer.
    boxes.onShow = [this] { pWindow->ExitApplication(8, "The user exited the client", false); };
    // Sends the window's boxes to the object set with SetMessageBoxes instead of the log and its
    // prepared answer.
    links.bDesktopBoxes = true;
    SetMessageBoxes(&boxes);
    Command(CZeriDarevoDlg::kRestoreContactsCommand);
    PumpUntil([&] { return boxes.iShown > 0; });
    // boxes is a local object, so it is taken back before the test leaves it behind.
    SetMessageBoxes(nullptr);
    EXPECT_EQ(boxes.iShown, 1);
    EXPECT_GE(pWindow->GetExitStage(), 1);
    // The window's end waits for a run still going: after it, the late
    // "Yes" must have added nothing.
    pWindow.reset();
    // The fake kernel belongs to the fixture and outlives the window, so it can still be asked
    // here.
    EXPECT_TRUE(kernel.Added().empty());
}

TEST_F(ContactsFileMenuTest, FailuresShowTheirTextAndLoggedOffDoesNothing)
{
    chooser.sAnswer = folder / "missing.vcf";
    Command(CZeriDarevoDlg::kRestoreContactsCommand);
    PumpUntil([&] { return Logged("MessageBox 0 File open error: Failed opening file, error:"); });

    chooser.sAnswer = folder / "no/such/folder.vcc";
    // The failed restore and the failed backup show the same text; without clearing, the old line
    // would end the next wait at once.
    log.clear();
    Command(CZeriDarevoDlg::kBackupContactsCommand);
    PumpUntil([&] { return Logged("MessageBox 0 File open error: Failed opening file, error:"); });

    session.eState = CFakeSessionKernel::EState::LoggedOff;
    chooser.requests.clear();
    Command(CZeriDarevoDlg::kBackupContactsCommand);
    Command(CZeriDarevoDlg::kRestoreContactsCommand);
    // Needs no pumping: the log-on check comes before the chooser is asked, within the command
    // itself.
    EXPECT_TRUE(chooser.requests.empty());
}

TEST_F(ContactsFileMenuTest, TheMenuItemsAreEnabledWhileLoggedOn)
{
    CMenu* pContacts = pWindow->GetMenuBar().GetSubMenu(1);
    ASSERT_NE(pContacts, nullptr);
    // Before the separator, so the import items still follow it.
    EXPECT_EQ(pContacts->GetMenuItemID(3), CZeriDarevoDlg::kBackupContactsCommand);
    EXPECT_EQ(pContacts->GetMenuItemID(4), CZeriDarevoDlg::kRestoreContactsCommand);
    for (const bool bLoggedOn : {true, false}) {
        session.eState = bLoggedOn ? CFakeSessionKernel::EState::LoggedOn : CFakeSessionKernel::EState::LoggedOff;
        // The items' state is brought up to date when the menu is about to open, so each change of
        // the session needs this message before the state is read.
        pWindow->SendMessage(WM_INITMENUPOPUP, static_cast<WPARAM>(pContacts->GetSafeHmenu()), 0);
        for (const UINT uiId : {CZeriDarevoDlg::kBackupContactsCommand, CZeriDarevoDlg::kRestoreContactsCommand})
            EXPECT_EQ((pContacts->GetMenuState(uiId, MF_BYCOMMAND) & MF_GRAYED) == 0, bLoggedOn) << uiId;
    }
}

} // namespace
} // namespace Zeq::Ng
