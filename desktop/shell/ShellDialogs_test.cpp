/*
 * Runs the hidden owner dialog and the suspend question as real windows, with a test clock in
 * place of real time. The owner test pumps messages itself. The suspend tests block in DoModal, so
 * their steps are queued beforehand with a zero timer and run inside the modal loop, where they
 * move the clock and press keys or buttons. Resource tables and the translator are shared by the
 * whole process, so the fixture sets up the first and resets both after each test.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>

#include "desktop/shell/MainDlg.h"
#include "desktop/shell/SuspendRequestDlg.h"
#include "desktop/translation/Translator.h"
#include "platform/TickSource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class ShellDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override { Zeq::Resources::InstallClientResources(); }
    void TearDown() override
    {
        // Pending messages are handled while the tables and the translator are still in place;
        // only then are both reset for the next test.
        PumpUntilIdle();
        GetTranslator().Clear();
        SetResourceTables(nullptr);
    }
    // Must be declared before m_useClock, which is built from it and destroyed first.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
};

class CFakeMainWindowFactory : public IMainWindowFactory
{
public:
    bool CreateMainWindow(CWnd* pOwner) override
    {
        m_pOwner = pOwner;
        // Created visible and with the hidden dialog as parent, so the test can show that a hidden
        // owner doesn't hide what it owns.
        return m_main.CreateEx(0, "ZdTestWindow", "Main", WS_VISIBLE, RECT {10, 10, 200, 200}, pOwner, 0);
    }
    CWnd* m_pOwner = nullptr;
    CWnd m_main;
};

TEST_F(ShellDialogsTest, TheHiddenOwnerStaysHiddenAndOwnsTheMainWindow)
{
    CFakeMainWindowFactory factory;
    CMainDlg owner(&factory);
    ASSERT_TRUE(owner.CreateHidden());
    // The factory was called during CreateHidden, so its record can be checked before any message
    // is pumped.
    EXPECT_EQ(factory.m_pOwner, &owner);
    EXPECT_EQ(factory.m_main.GetParent(), &owner);
    EXPECT_TRUE(factory.m_main.IsWindowVisible());
    PumpUntilIdle();
    EXPECT_FALSE(owner.IsWindowVisible());
    // The start-up counts as the first showing, so the counter still stands at 0.
    EXPECT_EQ(owner.GetUnexpectedShowings(), 0);

    // The program's 32 x 32 icon, big and small, which other dialogs take.
    const HICON hIcon = owner.GetIcon(true);
    ASSERT_NE(hIcon, nullptr);
    EXPECT_EQ(owner.GetIcon(false), hIcon);
    CFakeDc dc;
    ASSERT_TRUE(dc.DrawIcon(0, 0, hIcon));
    EXPECT_EQ(dc.Log().front(), "Bitmap 32x32 0,0,32,32 from 0,0,32,32");
    owner.SetDialogIcons(factory.m_main);
    EXPECT_EQ(factory.m_main.GetIcon(true), hIcon);
    EXPECT_EQ(factory.m_main.GetIcon(false), hIcon);

    // Every later showing is undone and counted once.
    owner.ShowWindow(SW_SHOW);
    PumpUntilIdle();
    EXPECT_FALSE(owner.IsWindowVisible());
    // Shows the widget directly through Qt, past ShowWindow; this way in must be noticed too,
    // which makes the count 2.
    WidgetOf(owner)->show();
    PumpUntilIdle();
    EXPECT_FALSE(owner.IsWindowVisible());
    EXPECT_EQ(owner.GetUnexpectedShowings(), 2);

    // Closing, Enter and Escape leave it.
    owner.SendMessage(WM_CLOSE);
    QTest::keyClick(WidgetOf(owner), Qt::Key_Return);
    QTest::keyClick(WidgetOf(owner), Qt::Key_Escape);
    PumpUntilIdle();
    EXPECT_TRUE(IsWindow(owner.m_hWnd));
    // Twice the hide interval of 10000 ms, so the timer falls due while the dialog is already
    // hidden and must leave it so.
    AdvanceAndPump(m_clock, 20000);
    EXPECT_FALSE(owner.IsWindowVisible());
    // The owned window goes first, while its owner still exists.
    factory.m_main.DestroyWindow();
    owner.DestroyWindow();
}

class CFakeKernel : public IKernelAccess
{
public:
    std::vector<uint32_t> GetActiveCallIds() override { return m_calls; }
    bool GetCall(int32_t, std::string&) override { return false; }
    // One running call at the start; a test clears the list to end the calls while the dialog is
    // open.
    std::vector<uint32_t> m_calls {7};
};

std::string TextOf(const CWnd& dialog, UINT uiId)
{
    return dialog.GetDlgItem(uiId)->GetWindowText();
}

TEST_F(ShellDialogsTest, WhenTheCallsEndTheDialogCountsDownToYes)
{
    CFakeKernel kernel;
    CSuspendRequestDlg dialog(kernel, nullptr);
    bool bChecked = false;
    // Queued before DoModal, which blocks; the lambda runs once the modal loop handles events.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dialog.GetWindowText(), "ZeriDarevo - System message");
        for (const UINT uiIcon : {CSuspendRequestDlg::kLeftIconId, CSuspendRequestDlg::kRightIconId}) {
            EXPECT_EQ(reinterpret_cast<HICON>(dialog.GetDlgItem(uiIcon)->SendMessage(STM_GETICON)),
                LoadSystemIcon(IDI_WARNING));
        }
        EXPECT_EQ(TextOf(dialog, 1075),
            "Your computer is about to suspend.\r\nIf you allow this, your calls will be terminated.\r\n\r\n"
            "Do you allow the computer to suspend?");
        // Enter and Escape answer nothing.
        QTest::keyClick(WidgetOf(dialog), Qt::Key_Return);
        QTest::keyClick(WidgetOf(dialog), Qt::Key_Escape);
        AdvanceAndPump(m_clock, 1000);
        kernel.m_calls.clear();
        // The calls ended at 1000 ms, but the dialog changes only 2500 ms after opening: 1000 +
        // 1499 is one millisecond short, and the next step reaches it.
        AdvanceAndPump(m_clock, 1499);
        EXPECT_TRUE(dialog.GetDlgItem(6)->IsWindowVisible());
        AdvanceAndPump(m_clock, 1);
        EXPECT_EQ(TextOf(dialog, 1075), "All your calls are finished.\r\n\r\nThe computer will suspend in 10 seconds.");
        EXPECT_EQ(TextOf(dialog, 7), "Cancel");
        EXPECT_FALSE(dialog.GetDlgItem(6)->IsWindowVisible());
        // The count starts at 10 and drops by one each second, so 9000 ms leave 1.
        AdvanceAndPump(m_clock, 9000);
        EXPECT_EQ(TextOf(dialog, 1075), "All your calls are finished.\r\n\r\nThe computer will suspend in 1 seconds.");
        // Set before the last step, because that step ends the dialog with yes. The check after
        // DoModal proves that the lambda got this far.
        bChecked = true;
        AdvanceAndPump(m_clock, 1000);
    });
    EXPECT_EQ(dialog.DoModal(), IDYES);
    EXPECT_TRUE(bChecked);
}

TEST_F(ShellDialogsTest, TheButtonsAnswerAtOnce)
{
    CFakeKernel kernel;
    {
        CSuspendRequestDlg dialog(kernel, nullptr);
        // Control 6 is the yes button and 7 the no button; with a call still running, a click ends
        // the dialog without any clock step.
        QTimer::singleShot(0, [&] { QTest::mouseClick(WidgetOf(*dialog.GetDlgItem(6)), Qt::LeftButton); });
        EXPECT_EQ(dialog.DoModal(), IDYES);
    }
    {
        CSuspendRequestDlg dialog(kernel, nullptr);
        QTimer::singleShot(0, [&] { QTest::mouseClick(WidgetOf(*dialog.GetDlgItem(7)), Qt::LeftButton); });
        EXPECT_EQ(dialog.DoModal(), IDNO);
    }
    // "Cancel" during the count refuses.
    CSuspendRequestDlg dialog(kernel, nullptr);
    kernel.m_calls.clear();
    QTimer::singleShot(0, [&] {
        // The count starts at 2500 ms, so the click comes 2000 ms into it. Control 7 still answers
        // no, although its text has changed.
        AdvanceAndPump(m_clock, 4500);
        QTest::mouseClick(WidgetOf(*dialog.GetDlgItem(7)), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), IDNO);
}

TEST_F(ShellDialogsTest, TheSuspendDialogSpeaksTheChosenLanguage)
{
    CTranslator german;
    // Only the part after the program's name is a pair, so the name itself stays untranslated in
    // the title.
    german.AddPair(" - System message", " - Systemmeldung");
    german.AddPair("Cancel", "Abbrechen");
    german.AddPair("No", "Nein");
    // The key holds %d, not a number: the text has to be looked up before the seconds are filled
    // in, or no pair would match.
    german.AddPair("All your calls are finished.\r\n\r\nThe computer will suspend in %d seconds.",
        "Alle Anrufe sind beendet.\r\n\r\nDer Computer geht in %d Sekunden in den Ruhezustand.");
    // Copies the pairs into the shared translator before the dialog is made; TearDown clears them
    // again.
    GetTranslator() = german;
    CFakeKernel kernel;
    kernel.m_calls.clear();
    CSuspendRequestDlg dialog(kernel, nullptr);
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dialog.GetWindowText(), "ZeriDarevo - Systemmeldung");
        // Before the count the button is a translated "No"; after 2500 ms the same control shows
        // the translated "Cancel".
        EXPECT_EQ(TextOf(dialog, 7), "Nein");
        AdvanceAndPump(m_clock, 2500);
        EXPECT_EQ(TextOf(dialog, 7), "Abbrechen");
        EXPECT_EQ(TextOf(dialog, 1075), "Alle Anrufe sind beendet.\r\n\r\nDer Computer geht in 10 Sekunden in den Ruhezustand.");
        // Ends the modal loop by hand; the test needs no button press and doesn't wait for the
        // count.
        dialog.EndDialog(IDNO);
    });
    EXPECT_EQ(dialog.DoModal(), IDNO);
}

} // namespace
} // namespace Zeq::Ng
