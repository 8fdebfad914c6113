/*
 * Tests the quoting of outside text on its own, then drives a kernel through a log-on, a refusal
 * and a log-off and searches the captured log. The fixture supplies a test folder and a known
 * account, so the test can look for the account's password in the log. The account store and the
 * settings are process-wide and are put back after each test.
 */
#include "client/kernel/EventLog.h"

#include <gtest/gtest.h>

#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelMachineTesting.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "framework/core/LogCapture.h"
#include "platform/TestFolder.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {
namespace {

TEST(EventLogText, OutsideTextsAreCutAndKeptOnOneLine)
{
    // 40 bytes over the cap of 160, so exactly 160 x remain before the dots.
    const std::string sLong(EventLog::kMaxOutsideText + 40, 'x');
    // A two-byte character across the cap is left out whole.
    const std::string sAcross = std::string(EventLog::kMaxOutsideText - 1, 'y') + "\xC3\xA9" + "zz";
    // In the control case the literal is split after \x1b, because the d that follows would
    // otherwise count as a further hex digit. CR and LF each become their own '?'.
    const struct
    {
        const char* pszName;
        std::string sText;
        std::string sQuoted;
    } cases[] = {
        {"plain", "Wrong password", "\"Wrong password\""},
        {"empty", "", "\"\""},
        {"line breaks and controls", "a\r\nb\tc\x1b" "d\x7f", "\"a??b?c?d?\""},
        {"over the cap", sLong, "\"" + std::string(EventLog::kMaxOutsideText, 'x') + "...\""},
        {"at the cap", std::string(EventLog::kMaxOutsideText, 'w'),
            "\"" + std::string(EventLog::kMaxOutsideText, 'w') + "\""},
        {"cut before a character", sAcross, "\"" + std::string(EventLog::kMaxOutsideText - 1, 'y') + "...\""},
        {"UTF-8 kept", "K\xC3\xB6ln", "\"K\xC3\xB6ln\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventLog::Quoted(c.sText), c.sQuoted) << c.pszName;
}

class CEventLogAccount : public IAccountStore
{
public:
    std::string GetUserName() const override { return "alice"; }
    // A text that occurs nowhere else, so finding it in the log can only mean that the password
    // was written.
    std::string GetPassword() const override { return "pw-never-logged"; }
};

class EventLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.UseForXdgFolders();
        SetAccountStore(&m_account);
    }
    void TearDown() override
    {
        // The store is only pointed to, so it must be taken out before m_account is destroyed with
        // the fixture.
        SetAccountStore(nullptr);
        GetSettingsZeriDarevo().Reset();
    }

    Platform::CTestFolder m_folder;
    CEventLogAccount m_account;
};

// A refused log-on, the states on the way and a log-off reach the log with
// their reasons; the password never does.
TEST_F(EventLogTest, LogOnStatesFailuresAndLogOffsAreLogged)
{
    // Starts before the first event, so the change out of NULL is captured too.
    const CLogCapture log(m_folder / "log.txt");
    CMachineUnderTest m;
    m.kernel.Logon();
    // Ends the internet check without a connection, which brings the machine back to NULL with a
    // reason text.
    m.kernel.OnInternetNotOk();
    // Sets the state directly, so the refusal can be tested without a server or the connecting
    // states before it.
    CKernelTesting::SetState(m.kernel, LOGGING_ON);
    CVoipSignalingMessageV2 answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = 101;
    answer.HasResultV1 = true;
    answer.ResultV1.uiResultCode = 4;
    // The line feed tries to start a second log line; the expected text has '?' in its place, so
    // the forged part stays inside the quotes.
    answer.ResultV1.sResultText = "Invalid password\n2026-01-01 00:00:00 forged line";
    m.kernel.PostEventWithMessage(evLOGON_FAIL, answer);
    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    m.kernel.Logoff(1, "Manual logoff");

    const std::string sText = log.GetText();
    // Each line is searched for on its own: the test proves that it is there, not the order of the
    // lines. The whole log is printed on a failure.
    for (const char* pszLine : {
             "Connection: NULL -> CHECKING_INTERNET",
             "Connection: CHECKING_INTERNET -> NULL, Connection failure, no internet connection available",
             "Log-on refused: result 4 \"Invalid password?2026-01-01 00:00:00 forged line\"",
             "Connection: LOGGING_ON -> NULL",
             "Log-off 1: \"Manual logoff\"",
             "Connection: LOGGED_ON -> NULL",
         })
        EXPECT_NE(sText.find(pszLine), std::string::npos) << pszLine << "\n" << sText;
    EXPECT_EQ(sText.find("pw-never-logged"), std::string::npos) << sText;
}

} // namespace
} // namespace Zeq::Ng
