/*
 * Drives the change-password command through the real dialog, with a timer in the user's place.
 * SendMessage does not return while the modal dialog is up, so Script has to be called before it;
 * the timer then fills in and closes the dialogs from inside that call. The fake kernel, the
 * message boxes and the window's links write to one log, so the tests can compare the order of
 * events across all of them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "client/kernel/KernelNotifications.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/dialogs/ChangePasswordDlg.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

// Every change is answered by the service with result 1.
class CAgreeingPasswordKernel : public IPasswordKernel
{
public:
    explicit CAgreeingPasswordKernel(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    bool ChangePassword(HWND hWnd, UINT uiMsg, std::string& sNew, std::string& sOld) override
    {
        // The new password is logged first: a change from secret to n3w.pass reads "ChangePassword
        // n3w.pass secret".
        m_log.push_back("ChangePassword " + sNew + " " + sOld);
        auto pPayload = std::make_unique<TKernelMessagePayload>();
        pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pPayload->pMessage->HasResultV1 = true;
        pPayload->pMessage->ResultV1.uiResultCode = 1;
        // Posted rather than sent, so the answer is handled after this call has returned true to
        // the dialog. The message takes over the payload.
        PostMessage(hWnd, uiMsg, 0, 0, std::move(pPayload));
        return true;
    }

private:
    // Borrowed from the fixture, whose log has to outlive the kernel.
    std::vector<std::string>& m_log;
};

class ChangePasswordCommandTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        SetMessageBoxes(&m_boxes);
        pWindow->UsePasswordKernel(m_kernel);
    }
    void TearDown() override
    {
        // The boxes belong to this fixture, so they are withdrawn while they still exist.
        SetMessageBoxes(nullptr);
        KernelEventsTest::TearDown();
    }
    static QWidget* FindDialog()
    {
        for (QWidget* pWidget : QApplication::topLevelWidgets())
            if (pWidget->isVisible() && pWidget->windowTitle() == "Change password")
                return pWidget;
        return nullptr;
    }
    // Each dialog that opens gets the next of the actions: the three
    // texts typed in and OK, or Cancel for an empty one.
    void Script(std::vector<std::vector<std::string>> actions)
    {
        m_actions = std::move(actions);
        // The timer also fires in the dialog's own event loop, which is what lets it act while the
        // command is still running.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* pDialog = FindDialog();
            // A dialog can stay up for several ticks while it waits for the kernel's answer.
            // Comparing it with the last one handled keeps it from using up a second action.
            if (pDialog == nullptr || pDialog == m_pLastDialog || m_actions.empty())
                return;
            m_pLastDialog = pDialog;
            ++m_iOpened;
            // Copied because the erase below destroys the element, and removed before the click so
            // that a tick during the click already sees the remaining actions.
            const std::vector<std::string> texts = m_actions.front();
            m_actions.erase(m_actions.begin());
            const QList<QLineEdit*> fields = pDialog->findChildren<QLineEdit*>();
            // Texts go to the fields in the order findChildren lists them: old password, new one,
            // repetition. The shorter of the two lists ends the loop.
            for (size_t i = 0; i < texts.size() && i < size_t(fields.size()); ++i)
                fields[int(i)]->setText(QString::fromStdString(texts[i]));
            for (QPushButton* pButton : pDialog->findChildren<QPushButton*>())
                if (pButton->text() == (texts.empty() ? "Cancel" : "OK"))
                    QTest::mouseClick(pButton, Qt::LeftButton);
        });
        m_timer.start();
    }

    // The prefix "Box" tells these entries from the "MessageBox" ones, which come from the main
    // window's links.
    CLoggedMessageBoxes m_boxes {log, "Box"};
    CAgreeingPasswordKernel m_kernel {log};
    QTimer m_timer;
    std::vector<std::vector<std::string>> m_actions;
    QWidget* m_pLastDialog = nullptr;
    int m_iOpened = 0;
};

TEST_F(ChangePasswordCommandTest, NotLoggedOnTheUserIsToldAndNoDialogOpens)
{
    // Armed although no dialog is expected: one that opened would raise m_iOpened.
    Script({{"secret", "n3w.pass", "n3w.pass"}});
    pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kChangePasswordCommand);
    PumpUntilIdle();
    EXPECT_EQ(m_iOpened, 0);
    EXPECT_EQ(log, (std::vector<std::string> {"MessageBox 0 " + GetProductName() + ": The client is not logged on"}));
}

TEST_F(ChangePasswordCommandTest, AChangedPasswordIsStoredAndCancelStoresNothing)
{
    links.kernelUi.sLoggedOnUser = "alice";
    Script({{"secret", "n3w.pass", "n3w.pass"}, {}});
    pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kChangePasswordCommand);
    const std::vector<std::string> changed = {"ChangePassword n3w.pass secret",
        "Box " + GetProductName() + " | The password has been changed successfully | 64",
        "StoreChangedPassword 'n3w.pass'"};
    EXPECT_EQ(log, changed);
    // A new dialog may be created at the old one's address and would then pass for the one already
    // handled.
    m_pLastDialog = nullptr;
    log.clear();
    pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kChangePasswordCommand);
    EXPECT_EQ(m_iOpened, 2);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(links.sPassword, "n3w.pass");
}

TEST_F(ChangePasswordCommandTest, WithoutAStoredPasswordTheDialogComesAgain)
{
    links.kernelUi.sLoggedOnUser = "alice";
    // With nothing stored, the changed password is not stored either. The notice follows, the
    // second dialog takes the empty action and is cancelled, which ends the loop.
    links.sPassword.clear();
    Script({{"secret", "n3w.pass", "n3w.pass"}, {}});
    pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kChangePasswordCommand);
    EXPECT_EQ(m_iOpened, 2);
    const std::vector<std::string> expected = {"ChangePassword n3w.pass secret",
        "Box " + GetProductName() + " | The password has been changed successfully | 64",
        "MessageBox 64 " + GetProductName() + ": The password is mandatory and should be at least 4 characters long"};
    EXPECT_EQ(log, expected);
}

} // namespace
} // namespace Zeq::Ng
