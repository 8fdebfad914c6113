/*
 * Drives a real page inside a test wizard window, with the host, the message boxes and the clock
 * replaced. Host calls and boxes write to one shared log, so comparing it with an expected list
 * fixes their order as well as their text. Answers are built by Answer and delivered by Register,
 * which returns just what the answer caused. Time moves only when a test advances the clock, so
 * the page's poll can be checked to the millisecond.
 */
#include "ui/panes/ChildBusyDlg.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "platform/TickSource.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "resources/ClientResources.h"
#include "ui/app/base/RegistrationAnswer.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using TLog = std::vector<std::string>;

// Turns each host call into one line of text. It keeps a reference to the log, which must
// therefore outlive it.
class CLoggedHost : public ISignUpHost
{
public:
    explicit CLoggedHost(TLog& log)
        : m_log(log)
    {
    }
    void SetLastConnectionEvent(int iEvent) override { m_log.push_back("event " + std::to_string(iEvent)); }
    void SetLogonRequested() override { m_log.push_back("logon requested"); }
    void StoreAccount(const std::string& sUserName, const std::string& sPassword, bool bAutoLogon) override
    {
        // The bool prints as 1 or 0, so "store carol2 pass1234 1" means automatic log-on was set.
        m_log.push_back("store " + sUserName + " " + sPassword + " " + std::to_string(bAutoLogon));
    }
    void Logon() override { m_log.push_back("logon"); }
    void Logoff(int32_t iCode, const std::string& sText) override
    {
        m_log.push_back("logoff " + std::to_string(iCode) + " " + sText);
    }
    void RegisterAccount(HWND, UINT uiMsg, const TRegistrationData& data) override
    {
        // The bar between the phone numbers shows that no white space is left around either. The
        // names, city, birth date and country are not part of the line.
        m_log.push_back("register " + std::to_string(uiMsg) + " " + data.sEmail + " " + data.sFirstPhone + "|"
            + data.sSecondPhone + " " + std::to_string(data.uiGender));
    }
    void OnAccountRegistered() override { m_log.push_back("registered"); }

private:
    TLog& m_log;
};

constexpr UINT kError = MB_OK | MB_ICONERROR;
constexpr UINT kInformation = MB_OK | MB_ICONINFORMATION;

// Builds the line that a logged message box is expected to leave. Every part counts: a wrong
// caption or icon fails a comparison just as a wrong text does.
std::string Box(const std::string& sCaption, const std::string& sText, UINT uiType)
{
    return "box " + sCaption + " | " + sText + " | " + std::to_string(uiType);
}

// The cases sit on both sides of each limit: 4 and 3 characters at the bottom, 39 (38 letters and
// a digit) and 40 at the top. Each bad name breaks one rule, so its id shows which check refused
// it.
TEST(NewUserNameTest, LengthCharactersAndALetterAsTheRulesSay)
{
    struct TCase
    {
        std::string sName;
        uint32_t uiId;
        std::string sMessage;
    };
    const TCase cases[] = {
        {"abcd", 0, ""},
        {std::string(38, 'a') + "1", 0, ""},
        {"Ann.(x)_-9", 0, ""},
        {"abc", 216, "The username is too short, it should be at least 4 characters."},
        {std::string(40, 'a'), 215, "The username is too long, it should not exceed 39 characters."},
        {"12345", 221, "A username must at least contain one letter instead of only digits"},
        {"ann smith", 220, "An unsupported character ' ' was used in the username, please choose a different name."},
        {"ann@home", 220, "An unsupported character '@' was used in the username, please choose a different name."},
        // Characters, not bytes: four of them, the refused one shown whole.
        {"Zoë1", 220, "An unsupported character '\xC3\xAB' was used in the username, please choose a different name."},
    };
    // The expected messages are English, so the table must be in place before the first name is
    // checked.
    InstallStringTable(GetEnglishStringTable());
    for (const TCase& c : cases) {
        std::string sMessage;
        EXPECT_EQ(CheckNewUserName(c.sName, sMessage), c.uiId) << c.sName;
        // For a name that passes, this also shows that the message stays empty.
        EXPECT_EQ(sMessage, c.sMessage) << c.sName;
    }
}

// Gives each test a visible page in a wizard window. Some tests call TearDown and SetUp themselves
// to get a fresh page halfway; m_log is not cleared by that.
class ChildBusyDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallStringTable(GetEnglishStringTable());
        Resources::InstallClientResources();
        // From here on boxes are logged instead of shown, so none can block a test.
        SetMessageBoxes(&m_boxes);
        ASSERT_TRUE(m_wizard.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 431, 338}, nullptr, 0));
        m_pPage = std::make_unique<CChildBusyDlg>(&m_wizard);
        m_pPage->SetHost(&m_host);
        // The strings and resources are installed before this, since the page is created from a
        // template id.
        ASSERT_TRUE(m_pPage->Create(CChildBusyDlg::IDD, &m_wizard));
        m_pPage->SetBusyText(LoadTranslatedString(158));
        m_pPage->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // The child goes before its parent. The logging boxes are removed last, so that one raised
        // while the windows close is still caught.
        m_pPage->DestroyWindow();
        m_wizard.DestroyWindow();
        PumpUntilIdle();
        SetMessageBoxes(nullptr);
    }
    // Fills an account that passes all checks when the given name does. The phone numbers carry a
    // space or a tab on purpose, to show that the page trims them.
    void FillAccount(const std::string& sUserName)
    {
        CChildBusyDlg& page = *m_pPage;
        page.m_sUserName = sUserName;
        page.m_sPassword = page.m_sPasswordConfirmation = "pass1234";
        page.m_sEmail = "carol@example.org";
        page.m_sHomePhone = " +31201234567 ";
        page.m_sMobilePhone = "\t+31612345678";
        page.m_iGender = 2;
    }
    // A registration that passed its checks, its answer and what it logged.
    TLog Register(std::unique_ptr<CVoipSignalingMessageV2> pAnswer)
    {
        FillAccount("carol2");
        m_pPage->OnPageActivated();
        // Drops the "store" and "register" lines of the activation, so that the returned log
        // starts with the answer.
        m_log.clear();
        TPayloadPtr pPayload;
        if (pAnswer != nullptr) {
            auto pRecord = std::make_unique<TKernelMessagePayload>();
            pRecord->pMessage = std::move(pAnswer);
            pPayload = std::move(pRecord);
        }
        // The window belongs to this thread, so the message is handled before the call returns and
        // the log is complete. A null pAnswer sends an empty payload.
        SendNotifyMessage(m_pPage->GetSafeHwnd(), CChildBusyDlg::kAnswerMsg, 0, 0, std::move(pPayload));
        // Hands the lines out and leaves m_log empty for the next call.
        return std::exchange(m_log, {});
    }
    // A negative code gives a message with a header but no result, which the page reports as a
    // failure of its own.
    static std::unique_ptr<CVoipSignalingMessageV2> Answer(int iCode, const std::string& sText = "")
    {
        auto pAnswer = std::make_unique<CVoipSignalingMessageV2>();
        pAnswer->HasHeader = true;
        pAnswer->Header.uiMessageType = 103;
        if (iCode >= 0) {
            pAnswer->HasResultV1 = true;
            pAnswer->ResultV1.uiResultCode = static_cast<uint16_t>(iCode);
            pAnswer->ResultV1.sResultText = sText;
        }
        return pAnswer;
    }

    // The order matters, as members are destroyed in reverse: the log outlives the host and boxes
    // that refer to it, the clock outlives its user, and the page goes before its parent window.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    TLog m_log;
    CLoggedHost m_host {m_log};
    CLoggedMessageBoxes m_boxes {m_log, "box"};
    CStripedWindow m_wizard;
    std::unique_ptr<CChildBusyDlg> m_pPage;
};

TEST_F(ChildBusyDlgTest, ARegistrationThatPassesItsChecksStoresTheAccountAndAsksTheKernel)
{
    FillAccount("  carol2 ");
    m_pPage->m_bAutoLogon = true;
    m_pPage->OnPageActivated();
    // 32768 is WM_APP, the value of kAnswerMsg. The account is stored first, and name and phone
    // numbers arrive trimmed.
    EXPECT_EQ(m_log, (TLog {"store carol2 pass1234 1", "register 32768 carol@example.org +31201234567|+31612345678 2"}));
    EXPECT_EQ(m_pPage->m_sUserName, "carol2");
    // No answer has been sent, so the page is still waiting.
    EXPECT_EQ(m_pPage->GetResult(), 0);
    EXPECT_FALSE(m_pPage->IsPageFailed());
}

// Each case spoils one field of an otherwise valid account. All cases share one page, so they also
// show that a failed attempt does not disturb the next.
TEST_F(ChildBusyDlgTest, AFailedCheckShowsItsMessageSetsItsResultAndAsksNothing)
{
    struct TCase
    {
        const char* pszField;
        std::string sValue;
        int iResult;
        std::string sBox;
    };
    const TCase cases[] = {
        {"user", "abc", 8, Box(GetProductName(), "The username is too short, it should be at least 4 characters.", MB_OK)},
        {"user", "12345", 8, Box(GetProductName(), "A username must at least contain one letter instead of only digits", MB_OK)},
        {"confirm", "pass9999", 9, Box(GetProductName(), "The typed passwords differ, please retype the passwords", kError)},
        {"email", "", 8, Box(GetProductName(), "The email address is mandatory", MB_OK)},
        {"email", "carol@", 8, Box(GetProductName(), "The email address you supplied is not a valid address", MB_OK)},
    };
    for (const TCase& c : cases) {
        FillAccount("carol2");
        // The nested conditional yields the member itself, not a copy, so the assignment below it
        // changes the page's field.
        const std::string sField = c.pszField;
        (sField == "user" ? m_pPage->m_sUserName : sField == "confirm" ? m_pPage->m_sPasswordConfirmation
                                                                        : m_pPage->m_sEmail)
            = c.sValue;
        m_log.clear();
        m_pPage->OnPageActivated();
        // The box is the whole log: nothing was stored and no registration was requested.
        EXPECT_EQ(m_log, TLog {c.sBox}) << c.pszField << " " << c.sValue;
        EXPECT_EQ(m_pPage->GetResult(), c.iResult) << c.pszField << " " << c.sValue;
        EXPECT_TRUE(m_pPage->IsPageFailed());
    }
}

// Covers success, diversion, known refusals with and without a count, a silent refusal (39), and
// unlisted codes with and without the service's text. The last case has no result at all: its
// caption shows -2, while the page stores 45.
TEST_F(ChildBusyDlgTest, EveryAnswerGivesItsResultFlagsCountAndMessage)
{
    const std::string sRegistered = "Username carol2 was successfully registered for " + GetProductName()
        + ".\r\n\r\nYour username and password have been sent to you via email.\r\nPlease click the link in the email "
                                    "to verify your registration!";
    const std::string sUnknown = "Sorry, due to an unknown error your registration request was denied.";
    enum EOutcome { Succeeded, Failed, Diverted };
    struct TCase
    {
        int iCode; // -1: an answer without its result
        std::string sText;
        int iResult;
        EOutcome eOutcome;
        int iAttempts;
        TLog log;
        bool bUserNameRejected = false;
    };
    const TCase cases[] = {
        {1, "", 1, Succeeded, 0, {"registered", Box(GetProductName(), sRegistered, kInformation)}},
        {2, "", 2, Diverted, 0, {}, true},
        {8, "", 8, Failed, 0,
            {Box("Registration error - (8)",
                "Sorry, the username you have chosen is invalid.\r\nPlease choose a different name.", kError)},
            true},
        {15, "", 15, Failed, 1,
            {Box(GetProductName(),
                "Sorry, this version of the client is invalid.\r\nPlease download a new version or perform a LiveUpdate.",
                kError)}},
        {19, "", 19, Failed, 1, {Box("Registration error - (19)", "Sorry, we could not register you.", kError)}},
        {39, "", 39, Failed, 0, {}},
        {7, "Blocked region", 22, Failed, 1,
            {Box("Registration error - (7)", "Sorry, your registration was denied.\r\nAdditional info: Blocked region",
                kError)}},
        {7, "", 22, Failed, 1, {Box("Registration error - (7)", sUnknown, kError)}},
        {-1, "", 45, Failed, 0, {Box("Registration error - (-2)", sUnknown, kError)}},
    };
    for (const TCase& c : cases) {
        // A fresh page for each case starts the count at 0. On a shared page code 19 would report
        // 2 attempts, because code 15 before it counts as well.
        TearDown();
        SetUp();
        EXPECT_EQ(Register(Answer(c.iCode, c.sText)), c.log) << c.iCode;
        EXPECT_EQ(m_pPage->GetResult(), c.iResult) << c.iCode;
        EXPECT_EQ(m_pPage->GetFailedAttempts(), c.iAttempts) << c.iCode;
        // These three checks together show that just one outcome holds for each answer.
        EXPECT_EQ(m_pPage->IsPageSucceeded(), c.eOutcome == Succeeded) << c.iCode;
        EXPECT_EQ(m_pPage->IsPageFailed(), c.eOutcome == Failed) << c.iCode;
        EXPECT_EQ(m_pPage->IsPageDiverted(), c.eOutcome == Diverted) << c.iCode;
        EXPECT_EQ(m_pPage->m_bUserNameRejected, c.bUserNameRejected) << c.iCode;
    }
    // No answer object: its box and nothing else.
    TearDown();
    SetUp();
    EXPECT_EQ(Register(nullptr), TLog {Box("Registration error - (-1)", sUnknown, kError)});
    // Without an answer object the result stays 0, so the page is not failed either.
    EXPECT_EQ(m_pPage->GetResult(), 0);
    EXPECT_FALSE(m_pPage->IsPageFailed());
}

// Code 15 counts but never asks for the restart itself; the next refusal
// that is checked does, with five counted.
TEST_F(ChildBusyDlgTest, TheFifthCountedRefusalHidesThePageAndAsksForARestart)
{
    // Four counted refusals stay below the limit, and the page remains visible.
    for (int i = 0; i < 4; ++i)
        Register(Answer(19));
    EXPECT_TRUE(m_pPage->IsWindowVisible());
    Register(Answer(15));
    EXPECT_EQ(m_pPage->GetFailedAttempts(), 5);
    EXPECT_TRUE(m_pPage->IsWindowVisible());
    // Code 8 is not counted itself, but it gets as far as the limit check and finds 5 there.
    const TLog log = Register(Answer(8));
    // Stops the test here if a box is missing, since the next line reads the second entry. The
    // first is the refusal's own box.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], Box(GetProductName(), "Too many registration attempts, please restart the client and try again.", kError));
    EXPECT_FALSE(m_pPage->IsWindowVisible());
}

// The first activation lacks a password and must leave only the box, with no host call. The second
// must call the host in exactly this order, with the account stored before the log-on.
TEST_F(ChildBusyDlgTest, LogonModeNeedsNameAndPasswordThenLogsOnThroughTheMainWindow)
{
    m_pPage->SetLogonMode(true);
    m_pPage->m_sUserName = "alice";
    m_pPage->OnPageActivated();
    EXPECT_EQ(m_log,
        TLog {Box(GetProductName(), "The password is mandatory and should be at least 4 characters long", kInformation)});
    m_log.clear();
    m_pPage->m_sPassword = "secret";
    m_pPage->OnPageActivated();
    EXPECT_EQ(m_log, (TLog {"event 3", "logon requested", "store alice secret 0", "logon"}));
}

TEST_F(ChildBusyDlgTest, AbortLogsOffAndTheCompletionOrWmApp1FinishTheWork)
{
    m_pPage->OnPageAbort();
    // 9 is kAbortReason, passed to the host together with the fixed abort text.
    EXPECT_EQ(m_log, TLog {"logoff 9 Registration aborted by user"});
    EXPECT_TRUE(m_pPage->IsPageFailed());

    // The abort left the page finished, so each of the other two ways to finish needs a new page.
    TearDown();
    SetUp();
    m_pPage->Complete(1);
    // The timer was set when the page was created and the clock has stood still since. At 249 ms
    // there is no tick yet; one more millisecond brings it.
    AdvanceAndPump(m_clock, CChildBusyDlg::kPollMs - 1);
    EXPECT_FALSE(m_pPage->IsFinished());
    AdvanceAndPump(m_clock, 1);
    EXPECT_TRUE(m_pPage->IsFinished());

    TearDown();
    SetUp();
    // This way needs no tick: the handler sets the flag while the message is being sent.
    m_pPage->SendMessage(CChildBusyDlg::kFinishMsg, 0, 0);
    EXPECT_TRUE(m_pPage->IsFinished());
}

// The wizard comes back to the page for a new attempt: an aborted or failed
// earlier one does not end it at once, and its completion is still seen.
TEST_F(ChildBusyDlgTest, ANewAttemptStartsFromAClearOutcome)
{
    m_pPage->OnPageAbort();
    ASSERT_TRUE(m_pPage->IsPageFailed());
    // Two characters are too few, so this attempt fails by its result of 8 and no longer by the
    // abort.
    FillAccount("ab");
    m_pPage->OnPageActivated();
    ASSERT_TRUE(m_pPage->IsPageFailed());
    m_pPage->SetLogonMode(true);
    m_pPage->m_sUserName = "alice";
    m_pPage->m_sPassword = "secret";
    m_pPage->OnPageActivated();
    // Both kinds of failure are gone: the result is back at 0 and the finished flag is cleared.
    EXPECT_FALSE(m_pPage->IsPageFailed());
    EXPECT_FALSE(m_pPage->IsFinished());
    m_pPage->Complete(1);
    // One full interval is enough, because the activation set the timer again.
    AdvanceAndPump(m_clock, CChildBusyDlg::kPollMs);
    EXPECT_TRUE(m_pPage->IsFinished());
}

// Enter and Escape never end a page; its background and text let the
// wizard's show through.
TEST_F(ChildBusyDlgTest, ThePageLooksAsReviewedAtWorkAndAfterSuccessAndKeysDoNotEndIt)
{
    // The window must be on screen before its picture is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_wizard)));
    // These are the commands that Enter and Escape cause in a dialog. The page's empty OnOK and
    // OnCancel swallow them, so it must still be visible afterwards.
    m_pPage->SendMessage(WM_COMMAND, IDOK, 0);
    m_pPage->SendMessage(WM_COMMAND, IDCANCEL, 0);
    PumpUntilIdle();
    EXPECT_TRUE(m_pPage->IsWindowVisible());
    EXPECT_EQ(m_pPage->GetDlgItemText(CChildBusyDlg::kTextId), "Registering at the server...");
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_wizard)->grab().toImage(), "signup_busy_registering", {8, 40}));
    Register(Answer(1));
    PumpUntilIdle();
    EXPECT_TRUE(m_pPage->IsPageSucceeded());
    // Compared with the same picture as before the answer: success must not change the page's
    // look, and its box is only logged.
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_wizard)->grab().toImage(), "signup_busy_registering", {8, 40}));
}

} // namespace
} // namespace Zeq::Ng
