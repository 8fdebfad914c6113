/*
 * Runs the whole log-on dialog against a fake kernel, with real widgets, a hand-driven clock and
 * logged message boxes. Run starts the modal loop and executes the test's steps inside it; the
 * steps type, click OK and check the state, and the test then checks the result of the run. Kernel
 * calls and boxes share one log, so a comparison also proves their order. Profile entries, the
 * current account store and the closed state of registration outlive a dialog, which is why the
 * fixture resets them before and after each test.
 */
#include "ui/dialogs/LogonDlgV2.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "client/kernel/KernelNotifications.h"
#include "client/stores/controls/AppProfileStore.h"
#include "platform/TickSource.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/dialogs/LogonKernel.h"
#include "util/LabelSettings.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// What the dialog did, in order: kernel calls and message boxes.
using TLog = std::vector<std::string>;

// Stands in for the service: it logs each request and answers registrations from a prepared list
// of result codes.
class CFakeLogonKernel : public ILogonKernel
{
public:
    explicit CFakeLogonKernel(TLog& log)
        : m_log(log)
    {
    }

    // Logs the name held by the current account store at the time of the call, so the entry also
    // shows which account was in place.
    void Logon() override { m_log.push_back("Logon " + GetAccountStore().GetUserName()); }
    void Logoff(int32_t iCode, const std::string& sText) override
    {
        m_log.push_back("Logoff " + std::to_string(iCode) + " " + sText);
    }
    void RegisterAccount(HWND hWnd, UINT uiMsg, const TRegistrationData& data) override
    {
        // The account the kernel would put into the request.
        m_log.push_back("Register " + GetAccountStore().GetUserName() + "/" + GetAccountStore().GetPassword());
        // Kept so that a test can look at the submitted fields once the dialog has closed.
        m_registration = data;
        // Runs before the answer is posted, so a test can inspect the dialog and the stores while
        // the request is still open.
        if (m_onRegister)
            m_onRegister();
        if (m_answers.empty())
            return;
        auto pPayload = std::make_unique<TKernelMessagePayload>();
        pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pPayload->pMessage->HasHeader = true;
        pPayload->pMessage->Header.uiMessageType = 103;
        pPayload->pMessage->HasResultV1 = true;
        pPayload->pMessage->ResultV1.uiResultCode = m_answers.front();
        // Codes are used up from the front: with {2, 1} the first registration gets 2 and the
        // second gets 1.
        m_answers.erase(m_answers.begin());
        // The answer is posted, not delivered by a direct call, so it reaches the dialog through
        // its message loop after this method has returned. The payload is moved into the message
        // and no longer belongs to the fake.
        Platform::PostMessage(hWnd, uiMsg, 0, 0, std::move(pPayload));
    }
    void SendMailRequest(HWND, UINT uiMsg, const CVoipSignalingMessageV2::IEMailRequestV1& mail) override
    {
        // Logged relative to WM_APP, so "Mail 2" in an expected log stands for the message WM_APP
        // + 2.
        m_log.push_back("Mail " + std::to_string(uiMsg - WM_APP));
        m_mail = mail;
    }
    void CancelMailRequest() override { m_log.push_back("CancelMail"); }
    std::string GetNewsletterEmail() override { return "newsletter@zeridarevo.test"; }

    // Answer codes, one per registration; none left: silence.
    std::vector<uint16_t> m_answers;
    TRegistrationData m_registration;
    CVoipSignalingMessageV2::IEMailRequestV1 m_mail;
    std::function<void()> m_onRegister;

private:
    // The same log goes to the message boxes, which puts calls and boxes into one sequence.
    TLog& m_log;
};

// Removes the account section, which also holds the two check box flags, and the name history, so
// that no test starts from values left by another.
void LogonDlgV2ForgetAccount()
{
    CRegistryKey app;
    if (app.OpenAppKey()) {
        app.DeleteSubKey(AccountStore::GetSectionName());
        app.DeleteSubKey(AccountStore::kUserNameHistorySection);
    }
}

// The letters of a new image: drawn once where they can be read, then the
// same code again for the control to paint.
std::string LogonDlgV2ImageText(CCaptchaCtrl& captcha, uint32_t uiSeed = 5)
{
    // The seed decides the code: seeding and setting the length a second time below repeats
    // exactly the code that was read from the fake drawing.
    captcha.Seed(uiSeed);
    captcha.SetLength(CLogonDlgV2New::kImageLength);
    CFakeDc dc;
    captcha.Draw(dc, RECT {0, 0, 165, 45});
    std::string sLetters;
    for (const std::string& sLine : dc.Log()) {
        // rfind with position 0 tests for a prefix. Only the text lines of the memory drawing
        // count, and the last character of each is one letter of the code.
        if (sLine.rfind("[mem] Text ", 0) == 0)
            sLetters += sLine.back();
    }
    captcha.Seed(uiSeed);
    captcha.SetLength(CLogonDlgV2New::kImageLength);
    // Painted now: only a drawn code can be checked.
    WidgetOf(captcha)->grab();
    return sLetters;
}

// Owns the objects around the dialog and offers helpers for acting on it from inside its modal
// loop.
class LogonDlgV2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        LogonDlgV2ForgetAccount();
        // Removes the vault's key file, so each test starts without one; the result is ignored
        // because the file may not exist.
        unlink(m_vault.GetKeyPath().c_str());
        m_pAccount = std::make_unique<AccountStore>(m_vault);
        SetAccountStore(m_pAccount.get());
        SetMessageBoxes(&m_boxes);
        // Whether registration is closed is not held by the dialog, so an earlier test's success
        // would otherwise hide the "New user" tab here.
        ReopenRegistration();
        m_pDialog = std::make_unique<CLogonDlgV2>(*m_pAccount, m_kernel);
    }
    void TearDown() override
    {
        // The dialog goes first because it was built on the account store and the kernel. The
        // global pointers are then cleared before the store they point to is destroyed.
        m_pDialog.reset();
        SetMessageBoxes(nullptr);
        SetAccountStore(nullptr);
        m_pAccount.reset();
        SetResourceTables(nullptr);
        PumpUntilIdle();
        LogonDlgV2ForgetAccount();
        ReopenRegistration();
    }

    // Runs the dialog; act runs once it shows, inside its modal loop.
    INT_PTR Run(const std::function<void()>& act)
    {
        // A zero timer fires only once an event loop runs, here the one inside RunModal. If the
        // dialog did not open, act is skipped and the returned value has to tell.
        QTimer::singleShot(0, [&] {
            if (m_pDialog->GetSafeHwnd() != kNoWindow)
                act();
        });
        return m_pDialog->RunModal(false);
    }
    // Inside the busy window's loop, once the work has answered: its tick.
    void TickBusyWindowLater()
    {
        // Queued before the click on OK, because that click does not return until the busy
        // window's own loop has ended. The clock is a fake, so the poll interval passes only when
        // it is advanced here.
        QTimer::singleShot(0, [this] { AdvanceAndPump(m_clock, CBusyDlg::kPollMs); });
    }
    CWnd& Ok() { return *m_pDialog->GetDlgItem(IDOK); }
    void ClickOk()
    {
        // A failed ASSERT leaves only this helper; the test's own steps go on after it.
        ASSERT_TRUE(Ok().IsWindowEnabled());
        TickBusyWindowLater();
        QTest::mouseClick(WidgetOf(Ok()), Qt::LeftButton);
    }
    void Type(UINT uiId, const std::string& sText)
    {
        m_pDialog->GetNewPage().SetDlgItemText(uiId, sText);
    }
    // Types the password into both password fields and makes a new image whose letters it enters,
    // so the form passes the checks unless the caller gives it bad values or changes a field
    // afterwards.
    void FillNewAccount(const std::string& sUserName, const std::string& sPassword, const std::string& sEmail)
    {
        CLogonDlgV2New& page = m_pDialog->GetNewPage();
        Type(CLogonDlgV2New::kUserNameId, sUserName);
        Type(CLogonDlgV2New::kPasswordId, sPassword);
        Type(CLogonDlgV2New::kRetypedId, sPassword);
        Type(CLogonDlgV2New::kEmailId, sEmail);
        // Comes last and replaces the code in the control; calling the helper again makes the
        // earlier image text worthless.
        Type(CLogonDlgV2New::kImageTextId, LogonDlgV2ImageText(page.GetCaptcha()));
    }
    // Boxes and calls logged since the mark.
    TLog Since(size_t uiMark) const { return TLog(m_log.begin() + static_cast<long>(uiMark), m_log.end()); }

    // Declaration order matters: the clock exists before the object that installs it, and the log
    // before the kernel and the boxes that keep writing to it. Destruction runs the other way
    // round.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CKeyFileVault m_vault;
    std::unique_ptr<AccountStore> m_pAccount;
    TLog m_log;
    CFakeLogonKernel m_kernel {m_log};
    CLoggedMessageBoxes m_boxes {m_log, "Box"};
    std::unique_ptr<CLogonDlgV2> m_pDialog;
};

// Covers the existing-account page: the stored values appear, editing the name drops the password,
// and OK stores the new pair before logging on.
TEST_F(LogonDlgV2Test, TheStoredAccountIsFilledInAndOkStoresTheTypedOneAndLogsOn)
{
    m_pAccount->SetPassword("alice", "secret", true);
    EXPECT_EQ(Run([&] {
        CLogonDlgV2Existing& page = m_pDialog->GetExistingPage();
        EXPECT_EQ(m_pDialog->GetTabs().GetItemCount(), 2);
        EXPECT_EQ(page.GetDlgItemText(1095), "alice");
        EXPECT_EQ(page.GetDlgItemText(1027), "secret");
        EXPECT_TRUE(Ok().IsWindowEnabled());
        // Another name: the password was the stored name's.
        auto* pCombo = WidgetAs<QComboBox>(*page.GetDlgItem(1095));
        // Turns "alice" into "alic", which is enough to clear the password; the "eX" typed below
        // makes it "aliceX".
        QTest::keyClick(pCombo->lineEdit(), Qt::Key_Backspace);
        EXPECT_EQ(page.GetDlgItemText(1027), "");
        EXPECT_FALSE(Ok().IsWindowEnabled());
        QTest::keyClicks(pCombo->lineEdit(), "eX");
        page.SetDlgItemText(1027, "hunter22");
        ClickOk();
    }),
        IDOK);
    // The fake reads the name from the current store, so this entry shows that the new account was
    // in place before Logon was called.
    EXPECT_EQ(m_log, (TLog {"Logon aliceX"}));
    EXPECT_EQ(m_pAccount->GetUserName(), "aliceX");
    EXPECT_EQ(m_pAccount->GetPassword(), "hunter22");
    CAppProfileStore profile;
    EXPECT_EQ(profile.GetProfileString(AccountStore::kUserNameHistorySection, "Name00", ""), "aliceX");
}

// Follows an accepted registration from the form to the stored account, including the newsletter
// mail, which is on by default.
TEST_F(LogonDlgV2Test, ANewAccountIsStoredOnlyOnceTheServiceAcceptsItThenTheNewsletterGoesOut)
{
    m_pAccount->SetPassword("alice", "secret", false);
    m_kernel.m_answers = {1};
    m_pDialog->ShowPage(CLogonDlgV2::kNewPage);
    EXPECT_EQ(Run([&] {
        EXPECT_EQ(m_pDialog->GetCurrentPage(), CLogonDlgV2::kNewPage);
        // The spaces around the name are deliberate: the log and the stored account below must
        // both show plain "carol2".
        FillNewAccount("  carol2 ", "pass1234", "carol@example.org");
        Type(1104, "Utrecht");
        // During the request the fixture's store still says "alice" while the fake logs "carol2"
        // from the current store, so a separate candidate store must be current at that moment.
        m_kernel.m_onRegister = [&] {
            // Not yet stored: the kernel reads the candidate.
            EXPECT_EQ(m_pAccount->GetUserName(), "alice");
        };
        ClickOk();
    }),
        IDOK);
    const TLog expected = {"Register carol2/pass1234",
        "Box " + GetProductName() + " | Username carol2 was successfully registered for " + GetProductName()
            + ".\r\n\r\nYour username and password have been sent to you via email.\r\nPlease click the link in the "
              "email to verify your registration! | 64",
        "Mail 2", "CancelMail"};
    // The order counts: the success box comes before the mail request, and the request is
    // cancelled at the end.
    EXPECT_EQ(m_log, expected);
    EXPECT_EQ(m_kernel.m_registration.sEmail, "carol@example.org");
    EXPECT_EQ(m_kernel.m_registration.sCity, "Utrecht");
    EXPECT_EQ(m_kernel.m_mail.sFirstText, "carol2");
    EXPECT_EQ(m_kernel.m_mail.sSecondText, "newsletter@zeridarevo.test");
    EXPECT_EQ(m_kernel.m_mail.sThirdText, "ENewsletterRequest");
    // 35 characters are 12 for the label with its equals sign, 17 for the address, 1 for the
    // semicolon and 5 of what follows.
    EXPECT_EQ(m_kernel.m_mail.sFourthText.substr(0, 35), "email adres=carol@example.org;qevpr");
    EXPECT_EQ(m_pAccount->GetUserName(), "carol2");
    EXPECT_EQ(m_pAccount->GetPassword(), "pass1234");
    // The candidate store has been taken out again and the fixture's own store is current.
    EXPECT_EQ(&GetAccountStore(), m_pAccount.get());
    EXPECT_EQ(m_pDialog->GetRegisteredAccounts(), 1);
    EXPECT_TRUE(IsRegistrationClosed());

    // One account per run: no "New user" tab again.
    m_pDialog->ShowPage(CLogonDlgV2::kNewPage);
    EXPECT_EQ(Run([&] {
        EXPECT_EQ(m_pDialog->GetTabs().GetItemCount(), 1);
        EXPECT_EQ(m_pDialog->GetCurrentPage(), CLogonDlgV2::kExistingPage);
        // Posted, not sent, so the dialog closes after these steps have returned to its loop.
        m_pDialog->PostMessage(WM_COMMAND, IDCANCEL);
    }),
        IDCANCEL);
}

// An account registered elsewhere in this run (the first-run wizard's page)
// closes the dialog's "New user" tab as well.
TEST_F(LogonDlgV2Test, RegistrationClosedElsewhereOffersNoNewUserTab)
{
    // No account is registered through this dialog; the closed state alone has to remove the tab.
    CloseRegistration();
    m_pDialog->ShowPage(CLogonDlgV2::kNewPage);
    EXPECT_EQ(Run([&] {
        EXPECT_EQ(m_pDialog->GetTabs().GetItemCount(), 1);
        EXPECT_EQ(m_pDialog->GetCurrentPage(), CLogonDlgV2::kExistingPage);
        m_pDialog->PostMessage(WM_COMMAND, IDCANCEL);
    }),
        IDCANCEL);
}

// Code 2 refuses the name and opens the suggestions page; code 1 accepts the second request.
TEST_F(LogonDlgV2Test, ATakenNameOffersSuggestionsAndTheChosenOneIsRegistered)
{
    m_kernel.m_answers = {2, 1};
    // Called while the dialog has no window yet, which NewImage has to bear.
    m_pDialog->GetNewPage().NewImage();
    m_pDialog->ShowPage(CLogonDlgV2::kNewPage);
    // Written before the page opens. Opening it reads the flag and writes back the same 0, so the
    // newsletter stays off.
    CAppProfileStore().WriteProfileInt(AccountStore::GetSectionName(), "NewsLetter", 0);
    // Stays -1 if the second request is not made, which the comparison with 2 below would catch.
    int iTabsAtSecondRequest = -1;
    EXPECT_EQ(Run([&] {
        FillNewAccount("dave", "pass1234", "dave@example.org");
        ClickOk();
        ASSERT_EQ(m_pDialog->GetCurrentPage(), CLogonDlgV2::kSuggestionsPage);
        EXPECT_EQ(m_pDialog->GetTabs().GetItemCount(), 3);
        EXPECT_TRUE(m_pDialog->GetRefusals().bUserName);
        CLogonDlgV2Suggestions& page = m_pDialog->GetSuggestionsPage();
        for (UINT uiId = 1097; uiId <= 1101; ++uiId)
            EXPECT_EQ(page.GetDlgItemText(uiId).rfind("dave", 0), 0u) << page.GetDlgItemText(uiId);
        // The third button: id 1099 less 1097 gives index 2.
        QTest::mouseClick(WidgetOf(*page.GetDlgItem(1099)), Qt::LeftButton);
        EXPECT_EQ(page.GetChosenName(), page.GetDlgItemText(1099));
        // An empty name of one's own cannot be sent.
        page.Choose(CLogonDlgV2Suggestions::kOwnName);
        EXPECT_FALSE(Ok().IsWindowEnabled());
        // This 1019 is the own-name field of the suggestions page; the form's user name field has
        // the same id on another page.
        page.SetDlgItemText(1019, "dave_b");
        EXPECT_TRUE(Ok().IsWindowEnabled());
        // Counted inside the request, because the dialog closes on the acceptance. Two tabs mean
        // that the third one was already gone when the new name went out.
        m_kernel.m_onRegister = [&] { iTabsAtSecondRequest = m_pDialog->GetTabs().GetItemCount(); };
        ClickOk();
    }),
        IDOK);
    EXPECT_EQ(iTabsAtSecondRequest, 2);
    EXPECT_EQ(m_log.front(), "Register dave/pass1234");
    // The chosen name is sent with the password typed earlier into the form.
    EXPECT_EQ(m_log.at(1), "Register dave_b/pass1234");
    EXPECT_EQ(m_pAccount->GetUserName(), "dave_b");
    // The success box being the last entry proves that no mail request followed it.
    EXPECT_EQ(m_log.back().rfind("Box " + GetProductName() + " | Username dave_b was", 0), 0u) << "no newsletter asked for";
}

// Code 9 refuses the password and code 18 the address; each has to be changed before OK comes
// back.
TEST_F(LogonDlgV2Test, ARefusedFieldKeepsOkDisabledUntilItChanges)
{
    m_pAccount->SetPassword("alice", "secret", true);
    m_kernel.m_answers = {9, 18};
    m_pDialog->ShowPage(CLogonDlgV2::kNewPage);
    EXPECT_EQ(Run([&] {
        FillNewAccount("erin", "pass1234", "erin@example.org");
        ClickOk();
        EXPECT_EQ(m_log.back(),
            "Box Registration error - (9) | Sorry, the password you have chosen is invalid.\r\nPlease choose a "
            "different password. | 16");
        EXPECT_FALSE(Ok().IsWindowEnabled());
        // Both password fields are changed, since differing ones would be stopped before the
        // second request.
        Type(CLogonDlgV2New::kPasswordId, "PASS1234");
        Type(CLogonDlgV2New::kRetypedId, "PASS1234");
        EXPECT_TRUE(Ok().IsWindowEnabled()) << "a password differs in letter case";
        ClickOk();
        EXPECT_FALSE(Ok().IsWindowEnabled());
        Type(CLogonDlgV2New::kEmailId, "ERIN@example.org");
        EXPECT_FALSE(Ok().IsWindowEnabled()) << "an address does not differ in letter case";
        // Only the address has to change now: the password sent along with it is left as it is and
        // no longer holds OK back.
        Type(CLogonDlgV2New::kEmailId, "erin@example.net");
        EXPECT_TRUE(Ok().IsWindowEnabled());
        m_pDialog->PostMessage(WM_COMMAND, IDCANCEL);
    }),
        IDCANCEL);
    // Nothing stored, the stored account read again.
    EXPECT_EQ(m_pAccount->GetUserName(), "alice");
    // After the cancelled run the old password is still there, although two other ones were sent.
    EXPECT_EQ(m_pAccount->GetPassword(), "secret");
    EXPECT_EQ(&GetAccountStore(), m_pAccount.get());
    EXPECT_EQ(m_pDialog->GetFailureCount(), 0);
}

// These codes blame no particular field, so OK stays enabled and the same form can be sent again.
// The fifth refusal ends the run without a posted cancel.
TEST_F(LogonDlgV2Test, TheFifthCountedRefusalEndsTheDialog)
{
    m_kernel.m_answers = {19, 20, 21, 77, 19};
    m_pDialog->ShowPage(CLogonDlgV2::kNewPage);
    EXPECT_EQ(Run([&] {
        FillNewAccount("frank", "pass1234", "frank@example.org");
        // For each of the first four refusals the window stays open, the count rises by one and
        // the final message is absent.
        for (int i = 1; i <= 4; ++i) {
            const size_t uiBefore = m_log.size();
            ClickOk();
            ASSERT_NE(m_pDialog->GetSafeHwnd(), kNoWindow) << "refusal " << i;
            EXPECT_EQ(m_pDialog->GetFailureCount(), i);
            const TLog shown = Since(uiBefore);
            EXPECT_TRUE(std::none_of(shown.begin(), shown.end(),
                [](const std::string& sLine) { return sLine.find("Too many") != std::string::npos; }))
                << "refusal " << i;
        }
        const size_t uiMark = m_log.size();
        ClickOk();
        // The last attempt shows its ordinary error box first and then the final one.
        EXPECT_EQ(Since(uiMark),
            (TLog {"Register frank/pass1234", "Box Registration error - (19) | Sorry, we could not register you. | 16",
                "Box " + GetProductName() + " | Too many registration attempts, please restart the client and try again. | 16"}));
    }),
        IDCANCEL);
}

// No answers are prepared, so the kernel stays silent and the busy window waits until its abort
// button is clicked.
TEST_F(LogonDlgV2Test, AbortingASilentRegistrationLogsOffAndKeepsTheStoredAccount)
{
    m_pAccount->SetPassword("alice", "secret", true);
    m_pDialog->ShowPage(CLogonDlgV2::kNewPage);
    EXPECT_EQ(Run([&] {
        FillNewAccount("gina", "pass1234", "gina@example.org");
        // Queued ahead of the click on OK, which blocks inside the busy window's loop; these steps
        // run in there.
        QTimer::singleShot(0, [&] {
            CBusyDlg& busy = m_pDialog->GetBusyDialog();
            AdvanceAndPump(m_clock, 5000);
            ASSERT_NE(busy.GetSafeHwnd(), kNoWindow) << "still waiting";
            QTest::mouseClick(WidgetOf(*busy.GetDlgItem(CBusyDlg::kAbortButton)), Qt::LeftButton);
            // One more poll interval lets the busy window act on the abort.
            AdvanceAndPump(m_clock, CBusyDlg::kPollMs);
        });
        // Clicks directly instead of using ClickOk, because the timer above already moves the
        // clock.
        QTest::mouseClick(WidgetOf(Ok()), Qt::LeftButton);
        EXPECT_NE(m_pDialog->GetSafeHwnd(), kNoWindow);
        m_pDialog->PostMessage(WM_COMMAND, IDCANCEL);
    }),
        IDCANCEL);
    EXPECT_EQ(m_log, (TLog {"Register gina/pass1234", "Logoff 9 Registration aborted by user"}));
    EXPECT_EQ(m_pAccount->GetUserName(), "alice");
    EXPECT_EQ(&GetAccountStore(), m_pAccount.get());
}

// Each row breaks one rule and keeps the other fields good, so the box shown identifies the check
// that stopped it.
TEST_F(LogonDlgV2Test, TheFormIsCheckedBeforeAnythingIsSent)
{
    constexpr UINT kPlain = MB_OK;
    struct TCase
    {
        const char* pszUserName;
        const char* pszRetyped;
        const char* pszEmail;
        const char* pszBox;
        UINT uiType;
    };
    const TCase cases[] = {
        {"abc", "pass1234", "h@example.org", "The username is too short, it should be at least 4 characters.", kPlain},
        {"12345", "pass1234", "h@example.org", "A username must at least contain one letter instead of only digits",
            kPlain},
        {"ha ns", "pass1234", "h@example.org",
            "An unsupported character ' ' was used in the username, please choose a different name.", kPlain},
        {"hans", "pass12345", "h@example.org", "The typed passwords differ, please retype the passwords",
            MB_OK | MB_ICONERROR},
        {"hans", "pass1234", "h@example", "The email address you supplied is not a valid address", kPlain},
    };
    m_pDialog->ShowPage(CLogonDlgV2::kNewPage);
    EXPECT_EQ(Run([&] {
        for (const TCase& c : cases) {
            // Called for each row to get a fresh image with matching text; the empty name and
            // address are replaced just below.
            FillNewAccount("", "pass1234", "");
            Type(CLogonDlgV2New::kUserNameId, c.pszUserName);
            Type(CLogonDlgV2New::kRetypedId, c.pszRetyped);
            Type(CLogonDlgV2New::kEmailId, c.pszEmail);
            const size_t uiMark = m_log.size();
            // No busy window opens when a check fails, so ClickOk with its queued tick is not
            // used.
            QTest::mouseClick(WidgetOf(Ok()), Qt::LeftButton);
            EXPECT_EQ(Since(uiMark), (TLog {"Box " + GetProductName() + " | " + std::string(c.pszBox) + " | " + std::to_string(c.uiType)}))
                << c.pszUserName;
        }
        // A wrong image text: a new image, nothing sent.
        FillNewAccount("hans", "pass1234", "h@example.org");
        // Has the full six characters, so it is wrong by its content and not by its length.
        Type(CLogonDlgV2New::kImageTextId, "wrong!");
        const size_t uiMark = m_log.size();
        QTest::mouseClick(WidgetOf(Ok()), Qt::LeftButton);
        EXPECT_EQ(Since(uiMark), (TLog {"Box " + GetProductName() + " | You did not enter the correct text from the image. Please retry.\r\nA "
                                        "new image will be created. | 0"}));
        // The emptied box is the visible sign that NewImage ran after the message.
        EXPECT_EQ(m_pDialog->GetNewPage().GetDlgItemText(CLogonDlgV2New::kImageTextId), "");
        m_pDialog->PostMessage(WM_COMMAND, IDCANCEL);
    }),
        IDCANCEL);
}

// Compares three states of the dialog with stored pictures. Code 18 gives the refused form and
// code 2 leads to the suggestions.
TEST_F(LogonDlgV2Test, LooksOfTheExistingAccountTheRefusedNewAccountAndTheSuggestions)
{
    m_pAccount->SetPassword("alice", "secret", true);
    m_kernel.m_answers = {18, 2};
    auto grab = [this] {
        // Handles pending events first, so that the picture shows the finished state.
        PumpUntilIdle();
        return WidgetOf(*m_pDialog)->grab().toImage();
    };
    EXPECT_EQ(Run([&] {
        EXPECT_TRUE(MatchesGolden(grab(), "logon_existing_account", {8, 60}));
        // Switches pages by a real click on the tab bar; the next line makes sure the point hit
        // the intended tab.
        QTest::mouseClick(WidgetOf(m_pDialog->GetTabs()), Qt::LeftButton, {}, QPoint(140, 10));
        ASSERT_EQ(m_pDialog->GetCurrentPage(), CLogonDlgV2::kNewPage);
        FillNewAccount("ivan", "pass1234", "ivan@example.org");
        ClickOk();
        EXPECT_TRUE(MatchesGolden(grab(), "logon_new_account_refused", {8, 60}));
        // The refused address must change, or ClickOk would find OK disabled.
        Type(CLogonDlgV2New::kEmailId, "ivan@example.net");
        // Fixes the generated names so the picture is repeatable. It has to come before the click,
        // because the names are made when the refusal arrives.
        m_pDialog->GetSuggestionsPage().Seed(3);
        ClickOk();
        ASSERT_EQ(m_pDialog->GetCurrentPage(), CLogonDlgV2::kSuggestionsPage);
        EXPECT_TRUE(MatchesGolden(grab(), "logon_suggestions", {8, 60}));
        m_pDialog->PostMessage(WM_COMMAND, IDCANCEL);
    }),
        IDCANCEL);
}

TEST_F(LogonDlgV2Test, ASecondRunWhileOpenAnswersFiveAtOnce)
{
    INT_PTR iSecond = 0;
    EXPECT_EQ(Run([&] {
        // Called from inside the first run's loop: it must return at once instead of starting a
        // second loop. The cancel posted after it ends the first run.
        iSecond = m_pDialog->RunModal(false);
        m_pDialog->PostMessage(WM_COMMAND, IDCANCEL);
    }),
        IDCANCEL);
    EXPECT_EQ(iSecond, CLogonDlgV2::kAlreadyOpen);
}

} // namespace
} // namespace Zeq::Ng
