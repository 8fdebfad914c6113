/*
 * Drives the real password dialog through its modal loop, with a fake kernel in place of the
 * service and logged message boxes in place of visible ones. A test hands Run an action; the
 * action fills the fields, clicks OK and then plays the service by calling Answer on the fake.
 * Kernel calls and boxes go into one shared log, so comparing it checks both their content and
 * their order. Answer uses the window and message remembered from the last request, so a request
 * must come first. Each action has to bring the dialog to an end, or DoModal does not return.
 */
#include "ui/dialogs/ChangePasswordDlg.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "client/kernel/KernelNotifications.h"
#include "platform/TickSource.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "resources/ClientResources.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

using TLog = std::vector<std::string>;

// What must be locked while an answer is awaited: both buttons and the three password fields.
// Cancel is in the list too, because the dialog may not be left during that time.
const UINT kInputs[] = {IDOK, IDCANCEL, 1254, 1255, 1256};
const UINT kFields[] = {1254, 1255, 1256};

// Sends no answer by itself. The request is logged and its target remembered, so a test can look
// at the waiting dialog before it lets the answer arrive.
class CFakePasswordKernel : public IPasswordKernel
{
public:
    explicit CFakePasswordKernel(TLog& log)
        : m_log(log)
    {
    }
    bool ChangePassword(HWND hWnd, UINT uiMsg, std::string& sNewPassword, std::string& sOldPassword) override
    {
        // Logged before the wipe below, otherwise the log would hold zero bytes instead of the
        // passwords.
        m_log.push_back("Change " + sNewPassword + " from " + sOldPassword);
        m_hWnd = hWnd;
        m_uiMsg = uiMsg;
        // Keeps the interface's promise to wipe both texts, also when the call is refused. The
        // length stays and each character becomes zero, so a dialog that wants the new password
        // later needs its own copy.
        sNewPassword.assign(sNewPassword.size(), '\0');
        sOldPassword.assign(sOldPassword.size(), '\0');
        return m_bLoggedOn;
    }
    // The service's answer, as the kernel hands it over.
    void Answer(uint16_t uiCode, uint32_t uiReason, const std::string& sText)
    {
        auto pPayload = std::make_unique<TKernelMessagePayload>();
        pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pPayload->pMessage->HasHeader = true;
        pPayload->pMessage->Header.uiMessageType = 114;
        pPayload->pMessage->HasResultV1 = true;
        pPayload->pMessage->ResultV1.uiResultCode = uiCode;
        pPayload->pMessage->ResultV1.uiResultDetail = uiReason;
        pPayload->pMessage->ResultV1.sResultText = sText;
        // The window belongs to the calling thread here, so the message is handled before this
        // call returns and a test can check the outcome right after Answer.
        SendNotifyMessage(m_hWnd, m_uiMsg, 0, 0, std::move(pPayload));
    }

    // Returned by ChangePassword; false plays a kernel that is not logged on.
    bool m_bLoggedOn = true;
    HWND m_hWnd = kNoWindow;
    UINT m_uiMsg = 0;

private:
    TLog& m_log;
};

// One dialog object serves all runs of a test, so a case starts with whatever state the case
// before it left behind. The log is declared before the boxes and the kernel that are given it,
// and the kernel before the dialog, because members are built in that order.
class ChangePasswordDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dialog object exists already, but its window is created only in DoModal, so
        // installing the resources here is early enough.
        Resources::InstallClientResources();
        SetMessageBoxes(&m_boxes);
    }
    void TearDown() override
    {
        // The boxes are a member of this fixture; the global pointer to them has to go before they
        // do.
        SetMessageBoxes(nullptr);
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }
    // Runs the dialog; act runs once it shows, inside its modal loop.
    INT_PTR Run(const std::function<void()>& act)
    {
        // Queued before DoModal because that call blocks; the timer then fires from inside the
        // modal loop. Without a window there are no controls to act on, so act is skipped.
        QTimer::singleShot(0, [&] {
            if (m_dialog.GetSafeHwnd() != kNoWindow)
                act();
        });
        return m_dialog.DoModal();
    }
    void Fill(const std::string& sOld, const std::string& sNew, const std::string& sConfirm)
    {
        m_dialog.SetDlgItemText(CChangePasswordDlg::kOldPasswordId, sOld);
        m_dialog.SetDlgItemText(CChangePasswordDlg::kNewPasswordId, sNew);
        m_dialog.SetDlgItemText(CChangePasswordDlg::kConfirmPasswordId, sConfirm);
    }
    void ClickOk() { QTest::mouseClick(WidgetOf(*m_dialog.GetDlgItem(IDOK)), Qt::LeftButton); }
    std::string Field(UINT uiId) { return m_dialog.GetDlgItemText(uiId); }
    bool Enabled(UINT uiId) { return m_dialog.GetDlgItem(uiId)->IsWindowEnabled(); }
    // Builds the log line expected for one message box: title, text and icon flag, separated by
    // bars.
    std::string Box(const std::string& sText, UINT uiType)
    {
        return "Box " + GetProductName() + " | " + sText + " | " + std::to_string(uiType);
    }

    // Test time starts at 1000 and is moved by hand, so the 30 second wait costs no real time.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    TLog m_log;
    CLoggedMessageBoxes m_boxes {m_log, "Box"};
    CFakePasswordKernel m_kernel {m_log};
    CChangePasswordDlg m_dialog {nullptr, m_kernel};
};

TEST_F(ChangePasswordDlgTest, TheServicesAnswerEndsTheDialogOrLetsTheUserTryAgain)
{
    constexpr UINT kError = MB_ICONERROR;
    // Stands for "no result yet" in the table; it differs from IDOK and IDCANCEL, which DoModal
    // may return.
    constexpr INT_PTR kStaysOpen = -1;
    struct TCase
    {
        uint16_t uiCode;
        uint32_t uiReason;
        const char* pszText;
        const char* pszBox;
        UINT uiIcon;
        INT_PTR iResult;
    };
    // Code 1 is a success whatever reason and text come with it. Code 9 keeps the dialog open and
    // the reason picks the message: 1 and 0 have fixed texts, so "Too weak" is not shown, while 3
    // shows the service's own text. The other codes end the dialog with IDCANCEL, and their reason
    // and text have no effect: 2 with reason 1 does not report a wrong old password.
    const TCase cases[] = {
        {1, 0, "", "The password has been changed successfully", MB_ICONINFORMATION, IDOK},
        {1, 7, "whatever", "The password has been changed successfully", MB_ICONINFORMATION, IDOK},
        {9, 1, "", "The old password you used is incorrect.\r\nPlease enter it correctly and try again.", kError,
            kStaysOpen},
        {9, 0, "Too weak", "The new password is not strong enough.\r\nPlease choose a different password.", kError,
            kStaysOpen},
        {9, 2, "", "The password could not be changed, please try again later", kError, kStaysOpen},
        {9, 3, "Password used before", "Password used before", kError, kStaysOpen},
        {2, 1, "Database down", "The password could not be changed, please try again later", kError, IDCANCEL},
        {0, 0, "", "The password could not be changed, please try again later", kError, IDCANCEL},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.uiCode) + "/" + std::to_string(c.uiReason) + " " + c.pszText);
        m_log.clear();
        bool bCancelled = false;
        const INT_PTR iResult = Run([&] {
            Fill("0ld-pass", "n3w.pass", "n3w.pass");
            ClickOk();
            EXPECT_TRUE(m_dialog.IsWaitingForAnswer());
            for (const UINT uiId : kInputs)
                EXPECT_FALSE(Enabled(uiId)) << uiId;
            m_kernel.Answer(c.uiCode, c.uiReason, c.pszText);
            // The answer has ended the dialog, so there are no usable controls left to check.
            if (m_dialog.GetSafeHwnd() == kNoWindow || !m_dialog.IsWindowVisible())
                return;
            // Open for another try: empty fields, usable, the old password focused.
            EXPECT_FALSE(m_dialog.IsWaitingForAnswer());
            for (const UINT uiId : kFields)
                EXPECT_EQ(Field(uiId), "") << uiId;
            for (const UINT uiId : kInputs)
                EXPECT_TRUE(Enabled(uiId)) << uiId;
            EXPECT_EQ(WidgetOf(m_dialog)->focusWidget(), WidgetOf(*m_dialog.GetDlgItem(1254)));
            // Codes 2 and 0 also give IDCANCEL, so this flag tells the test's own cancel from one
            // made by the dialog.
            bCancelled = true;
            m_dialog.PostMessage(WM_COMMAND, IDCANCEL);
        });
        EXPECT_EQ(iResult, bCancelled ? IDCANCEL : c.iResult);
        EXPECT_EQ(bCancelled, c.iResult == kStaysOpen);
        EXPECT_EQ(m_log, (TLog {"Change n3w.pass from 0ld-pass", Box(c.pszBox, c.uiIcon)}));
        // The caller reads the new password after IDOK; the kernel had copies.
        if (c.iResult == IDOK) {
            EXPECT_EQ(m_dialog.m_sNewPassword, "n3w.pass");
        }
    }
}

TEST_F(ChangePasswordDlgTest, ANewPasswordIsCheckedHereFirstAndNotSentWhileLoggedOff)
{
    struct TCase
    {
        const char* pszNew;
        const char* pszConfirm;
        const char* pszBox;
    };
    // One text exactly at the limit of 39 and one a character past it. The table keeps pointers
    // into s39, so the string must outlive it.
    const std::string s39(39, 'a');
    const std::string s40(40, 'a');
    // "abc" and "xyz" are both too short and different, and only the length is reported, so that
    // check comes first. The rows without a box text pass the checks and reach the kernel, which
    // then refuses them.
    const TCase cases[] = {
        {"abc", "xyz", "The password is too short, it should be at least 4 characters."},
        {"ab_d", "ab_e", "The typed passwords differ, please retype the passwords"},
        {"ab d", "ab d", "An unsupported character ' ' was used in the password, please choose a different password."},
        {"abcd", "abcd", nullptr},
        {s39.c_str(), s39.c_str(), nullptr},
    };
    m_kernel.m_bLoggedOn = false;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszNew);
        m_log.clear();
        EXPECT_EQ(Run([&] {
            Fill("", c.pszNew, c.pszConfirm);
            ClickOk();
            // Open and usable, the fields as typed.
            EXPECT_FALSE(m_dialog.IsWaitingForAnswer());
            EXPECT_TRUE(Enabled(IDOK));
            // Nothing was sent, so the typed text stays, unlike after a service's answer, which
            // empties the fields.
            EXPECT_EQ(Field(1255), c.pszNew);
            m_dialog.PostMessage(WM_COMMAND, IDCANCEL);
        }),
            IDCANCEL);
        // A rejected password must leave no "Change" line. An accepted one leaves that line,
        // ending in "from " because the old password was empty, and then the box for the refused
        // call.
        const TLog expected = c.pszBox != nullptr
            ? TLog {Box(c.pszBox, MB_ICONERROR)}
            : TLog {"Change " + std::string(c.pszNew) + " from ",
                  Box("The password could not be changed, please try again later", MB_ICONERROR)};
        EXPECT_EQ(m_log, expected);
    }
    // The new password's field takes no more than 39 characters.
    Run([&] {
        // Typed key by key, so the field's own limit drops the fortieth character.
        QTest::keyClicks(WidgetOf(*m_dialog.GetDlgItem(1255)), QString::fromStdString(s40));
        EXPECT_EQ(Field(1255), s39);
        m_dialog.PostMessage(WM_COMMAND, IDCANCEL);
    });
}

TEST_F(ChangePasswordDlgTest, WhileWaitingOnlyTheAnswerOrItsTimeEndsTheWait)
{
    EXPECT_EQ(Run([&] {
        Fill("0ld-pass", "n3w.pass", "n3w.pass");
        ClickOk();
        // Escape and the window's close do nothing while the service is asked.
        QTest::keyClick(WidgetOf(*m_dialog.GetDlgItem(1254)), Qt::Key_Escape);
        m_dialog.SendMessage(WM_CLOSE);
        PumpUntilIdle();
        EXPECT_TRUE(m_dialog.IsWindowVisible());
        // At 29999 ms the dialog must still wait; the one millisecond added next completes the
        // 30000.
        AdvanceAndPump(m_clock, CChangePasswordDlg::kAnswerWaitMs - 1);
        EXPECT_TRUE(m_dialog.IsWaitingForAnswer());
        AdvanceAndPump(m_clock, 1);
        EXPECT_FALSE(m_dialog.IsWaitingForAnswer());
        EXPECT_TRUE(Enabled(IDCANCEL));
        EXPECT_EQ(Field(1254), "");
        // The answer after all: it tells what the service did.
        m_kernel.Answer(1, 0, "");
    }),
        IDOK);
    // The fields were emptied when the wait ran out, so the value must come from the copy kept
    // with the request.
    EXPECT_EQ(m_dialog.m_sNewPassword, "n3w.pass");
    EXPECT_EQ(m_log,
        (TLog {"Change n3w.pass from 0ld-pass",
            Box("The password could not be changed, please try again later", MB_ICONERROR),
            Box("The password has been changed successfully", MB_ICONINFORMATION)}));
}

} // namespace
} // namespace Zeq::Ng
