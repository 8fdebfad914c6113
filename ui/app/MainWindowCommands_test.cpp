#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance/Broadcast.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/MainWindowCommands.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/app/base/StartupCommandLine.h"
#include "ui/panes/ChildDlgDirectCall.h"
#include "ui/panes/HistoryRowsTesting.h"
#include "util/md5/MD5Checksum.h"

namespace Zeq::Ng {
namespace {

using namespace VoipApi;

// The window as the command service reaches it: every callback runs on a
// thread of its own, as the service's, while the test's thread pumps the
// window's messages.
class CommandServiceTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        pWindow->UseCallSeams(kernel, factory);
        kernel.bLoggedOn = true;
        ASSERT_NE(links.pCommandCallbacks, nullptr);
        log.clear();
    }
    bool OnServiceThread(const std::function<bool(IVoipApiCallbacks&)>& callback)
    {
        std::atomic<bool> bDone = false;
        bool bResult = false;
        std::thread service([&] {
            bResult = callback(*links.pCommandCallbacks);
            bDone = true;
        });
        const bool bAnswered = PumpUntil([&] { return bDone.load(); });
        service.join();
        EXPECT_TRUE(bAnswered);
        return bResult;
    }
    size_t Count(const std::string& sPrefix) const
    {
        return static_cast<size_t>(
            std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(sPrefix, 0) == 0; }));
    }
    // The confirmations whose caption and text begin so.
    size_t CountQuestions(const std::string& sBegin) const
    {
        return Count("MessageBox " + std::to_string(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) + " " + sBegin);
    }
    size_t CountCallsTo(const std::string& sNumber) const
    {
        return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& s) {
            return s.find(" " + sNumber) != std::string::npos && s.rfind("MessageBox", 0) != 0;
        }));
    }

    CFakeCallKernel kernel {log};
    CFakeCallFactory factory {log};
};

TEST_F(CommandServiceTest, ACallFromAnotherProgramIsPlacedOnlyAfterYes)
{
    for (const int iAnswer : {IDNO, IDYES}) {
        SCOPED_TRACE(iAnswer);
        log.clear();
        links.iMessageBoxAnswer = iAnswer;
        uint32_t uiCallId = 0;
        const bool bPlaced = OnServiceThread([&](IVoipApiCallbacks& callbacks) {
            return callbacks.PlaceCall(false, "0123456", uiCallId, false, false, "", 0);
        });
        EXPECT_EQ(CountQuestions("Call: Call 0123456?"), 1u);
        EXPECT_EQ(bPlaced, iAnswer == IDYES);
        EXPECT_EQ(CountCallsTo("0123456"), iAnswer == IDYES ? 1u : 0u);
        EXPECT_EQ(uiCallId != 0, iAnswer == IDYES);
    }
}

TEST_F(CommandServiceTest, AnSmsFromAnotherProgramIsSentOnlyAfterYes)
{
    std::string sOut;
    ASSERT_TRUE(OnServiceThread([&](IVoipApiCallbacks& callbacks) {
        return callbacks.UiAction(eUiSetSmsText, std::string(200, 'x'), sOut);
    }));
    EXPECT_EQ(sOut, std::string(160, 'x'));
    links.iMessageBoxAnswer = IDNO;
    ASSERT_TRUE(OnServiceThread(
        [&](IVoipApiCallbacks& callbacks) { return callbacks.UiAction(eUiSendSms, "+31612345678", sOut); }));
    EXPECT_EQ(sOut, "+31612345678");
    ASSERT_EQ(CountQuestions("Send SMS: Send an SMS to +31612345678?"), 1u);
    // The No sent nothing.
    EXPECT_EQ(CountCallsTo("+31612345678"), 0u);
}

TEST_F(CommandServiceTest, UserInterfaceActionsReachTheWindow)
{
    std::string sOut;
    ASSERT_TRUE(OnServiceThread(
        [&](IVoipApiCallbacks& callbacks) { return callbacks.UiAction(eUiSetDialText, "0201234567", sOut); }));
    EXPECT_EQ(pWindow->GetDialNumber(), "0201234567");
    ASSERT_TRUE(OnServiceThread([&](IVoipApiCallbacks& callbacks) { return callbacks.UiAction(eUiGetDialText, "", sOut); }));
    EXPECT_EQ(sOut, "0201234567");
    ASSERT_TRUE(OnServiceThread([&](IVoipApiCallbacks& callbacks) { return callbacks.UiAction(eUiOpenSms, "", sOut); }));
    EXPECT_EQ(pWindow->GetCurrentPane(), 1054u);
    ASSERT_TRUE(OnServiceThread([&](IVoipApiCallbacks& callbacks) { return callbacks.UiAction(eUiGetActiveTab, "", sOut); }));
    EXPECT_EQ(sOut, "1054");
    EXPECT_FALSE(OnServiceThread(
        [&](IVoipApiCallbacks& callbacks) { return callbacks.UiAction(eUiSetUserStatus, "sleeping", sOut); }));
    EXPECT_EQ(sOut, "UNKNOWN");
    EXPECT_FALSE(OnServiceThread(
        [&](IVoipApiCallbacks& callbacks) { return callbacks.UiAction(static_cast<EVoipApiUiAction>(29), "", sOut); }));
    // DTMF only into a call that talks: connected or held, not one being
    // set up, nor one that is not there.
    kernel.calls[71] = TFakeCall {.iSettingUpDirection = 2};
    kernel.calls[72] = TFakeCall {.bConnected = true};
    kernel.calls[73] = TFakeCall {.bLocallyHeld = true};
    for (const auto& [pszInput, bSent] : {std::pair {"12%%71", false}, {"12%%72", true}, {"12%%73", true},
             {"12%%77", false}, {"12%72", false}}) {
        EXPECT_EQ(OnServiceThread([&](IVoipApiCallbacks& callbacks) {
            return callbacks.UiAction(eUiSendDtmf, pszInput, sOut);
        }),
            bSent)
            << pszInput;
    }
}

// The direct-call numbers a program sets reach the pane by timers 34 and 35,
// 100 ms on: the number to call into its destination, the caller number
// into the user's stored click-to-call number.
TEST_F(CommandServiceTest, DirectCallNumbersReachThePaneByTheirTimers)
{
    std::string sOut;
    ASSERT_TRUE(OnServiceThread(
        [&](IVoipApiCallbacks& callbacks) { return callbacks.UiAction(eUiSetDirectCallTo, "+31201234567", sOut); }));
    EXPECT_EQ(sOut, "+31201234567");
    ASSERT_TRUE(OnServiceThread(
        [&](IVoipApiCallbacks& callbacks) { return callbacks.UiAction(eUiSetDirectCallFrom, "+31611111111", sOut); }));
    EXPECT_EQ(sOut, "+31611111111");
    EXPECT_EQ(Count("timer 34 100"), 1u);
    EXPECT_EQ(Count("timer 35 100"), 1u);
    log.clear();
    pWindow->OnTimer(CZeriDarevoDlg::kDirectCallNumberTimer);
    EXPECT_EQ(pWindow->GetCurrentPane(), 1053u);
    EXPECT_EQ(pWindow->GetDirectCallPane().GetDestinationNumber(), "+31201234567");
    pWindow->OnTimer(CZeriDarevoDlg::kDirectCallCallerTimer);
    EXPECT_EQ(pWindow->GetClick2CallValue(), "+31611111111");
    // Each runs once.
    EXPECT_EQ(Count("kill 34"), 1u);
    EXPECT_EQ(Count("kill 35"), 1u);
}

TEST_F(CommandServiceTest, CallControlIsPostedAndReported)
{
    kernel.calls[30] = TFakeCall {.iRingingDirection = 1};
    EXPECT_TRUE(links.pCommandCallbacks->CallControl(30, eVoipApiAnswerOrResume));
    EXPECT_TRUE(links.pCommandCallbacks->CallControl(30, eVoipApiReportType));
    EXPECT_TRUE(links.pCommandCallbacks->CallControl(30, eVoipApiEndCall));
    ASSERT_TRUE(PumpUntil([&] { return Count("end 30") == 1; }));
    const std::vector<std::string> expected = {"answer 30", "resume 30", "CallInfo 30 6 OUTGOING_PSTN",
        "end 30 End call by voipapi 1 8000"};
    std::vector<std::string> seen;
    for (const std::string& s : log)
        if (s.rfind("answer", 0) == 0 || s.rfind("resume", 0) == 0 || s.rfind("CallInfo", 0) == 0
            || s.rfind("end", 0) == 0)
            seen.push_back(s);
    EXPECT_EQ(seen, expected);
}

// A number or SMS handed over by another start or a link: the stored
// values are taken, and nothing is dialled or sent before Yes.
TEST_F(CommandServiceTest, AHandOverIsDialledOrSentOnlyAfterYes)
{
    const struct
    {
        const char* pszNumber;
        const char* pszSmsNumber;
        const char* pszSmsText;
        int iAnswer;
        const char* pszDialField;
        size_t uiCalls;
        size_t uiQuestions;
        const char* pszNumberLeft;
        const char* pszSmsNumberLeft;
    } cases[] = {
        {"callto://0123456", "", "", IDYES, "0123456", 1, 1, "", ""},
        {"callto:0123456", "", "", IDNO, "0123456", 0, 1, "", ""},
        {"callto:", "", "", IDYES, "", 0, 0, "callto:", ""},
        // Half an SMS stays stored and asks nothing.
        {"", "+31612345678", "", IDYES, "", 0, 0, "", "+31612345678"},
        {"", "+31612345678", "hello", IDNO, "", 0, 1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszNumber) + "|" + c.pszSmsNumber);
        WriteHandOverValue("TempNumber", c.pszNumber);
        WriteHandOverValue("TempSmsNumber", c.pszSmsNumber);
        WriteHandOverValue("TempSmsMessage", c.pszSmsText);
        links.iMessageBoxAnswer = c.iAnswer;
        log.clear();
        pWindow->SendMessage(CZeriDarevoDlg::GetProtocolMessage(), 0, 0);
        EXPECT_EQ(pWindow->GetDialNumber(), c.pszDialField);
        EXPECT_EQ(CountQuestions(""), c.uiQuestions);
        EXPECT_EQ(CountCallsTo("0123456"), c.uiCalls);
        EXPECT_EQ(ReadHandOverValue("TempNumber"), c.pszNumberLeft);
        EXPECT_EQ(ReadHandOverValue("TempSmsNumber"), c.pszSmsNumberLeft);
    }
    WriteHandOverValue("TempNumber", "");
    WriteHandOverValue("TempSmsNumber", "");
    // A value longer than any hand-over is not taken.
    WriteHandOverValue("TempNumber", std::string(kMaxHandOverBytes + 1, '1'));
    log.clear();
    pWindow->SendMessage(CZeriDarevoDlg::GetProtocolMessage(), 0, 0);
    EXPECT_EQ(CountQuestions(""), 0u);
    WriteHandOverValue("TempNumber", "");
}

// Quick second starts: each broadcast carries its own values, so the later
// start's stored number replaces nothing; both are asked, in their order,
// and a stored value that is not the carried one stays for its own message.
TEST_F(CommandServiceTest, QuickHandOversAreEachTakenInTheirOrder)
{
    const auto post = [this](const std::string& sValue) {
        Platform::PostMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::GetProtocolMessage(), 0, 0,
            std::make_unique<Platform::TBroadcastValue>(sValue));
    };
    const auto position = [this](const std::string& sPart) {
        const auto it = std::find_if(log.begin(), log.end(), [&](const std::string& s) { return s.find(sPart) != std::string::npos; });
        return it - log.begin();
    };
    links.iMessageBoxAnswer = IDYES;
    WriteHandOverValue("TempNumber", "callto:0222"); // the later start wrote last
    log.clear();
    post("call\ncallto:0111");
    post("call\ncallto:0222");
    PumpUntilIdle();
    EXPECT_EQ(CountQuestions("Call: Call 0111?"), 1u);
    EXPECT_EQ(CountQuestions("Call: Call 0222?"), 1u);
    EXPECT_LT(position("Call 0111?"), position("Call 0222?"));
    EXPECT_EQ(CountCallsTo("0111"), 1u);
    EXPECT_EQ(CountCallsTo("0222"), 1u);
    EXPECT_EQ(ReadHandOverValue("TempNumber"), "");

    WriteHandOverValue("TempSmsNumber", "0699");
    WriteHandOverValue("TempSmsMessage", "another start's");
    log.clear();
    post("sms\n0612\nHi");
    PumpUntilIdle();
    EXPECT_EQ(CountQuestions("Send SMS: Send an SMS to 0612?\r\n\r\nHi\r\n"), 1u);
    EXPECT_EQ(ReadHandOverValue("TempSmsNumber"), "0699");
    EXPECT_EQ(ReadHandOverValue("TempSmsMessage"), "another start's");
    WriteHandOverValue("TempSmsNumber", "");
    WriteHandOverValue("TempSmsMessage", "");
}

// A program is served once the user approved its executable: the question
// shows the path and defaults to No, a Yes is kept in the profile under the
// path's own value, a No holds for this run.
TEST_F(CommandServiceTest, AProgramIsApprovedOnceAndRememberedByItsExactPath)
{
    ASSERT_NE(links.pCommandGate, nullptr);
    IVoipApiClientGate& gate = *links.pCommandGate;
    const auto isApproved = [&](const std::string& sPath) {
        return OnServiceThread([&](IVoipApiCallbacks&) { return gate.IsApproved(sPath); });
    };
    const auto ask = [&](const std::string& sPath) {
        // Posted: the question comes once the window's thread runs it.
        gate.AskApproval(sPath);
        PumpUntilIdle();
    };
    const struct
    {
        const char* pszPath;
        int iAnswer;
        bool bApproved;
    } cases[] = {
        {"/usr/bin/phone-keys", IDNO, false},
        {"/opt/dialer/bin/Dial", IDYES, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszPath);
        log.clear();
        links.iMessageBoxAnswer = c.iAnswer;
        EXPECT_FALSE(isApproved(c.pszPath));
        ask(c.pszPath);
        EXPECT_EQ(CountQuestions(std::string("ZeriDarevo: Allow this program to control ZeriDarevo?\r\n\r\n")
                      + c.pszPath + "\r\n"),
            1u);
        EXPECT_EQ(isApproved(c.pszPath), c.bApproved);
        // Asked no more: approved, or refused for this run.
        ask(c.pszPath);
        EXPECT_EQ(CountQuestions(""), 1u);
    }
    EXPECT_EQ(profile.GetProfileString(CMainWindowCommands::kApprovedSection, Md5TextOfString("/opt/dialer/bin/Dial"), {}),
        "/opt/dialer/bin/Dial");
    // Value names compare without case; paths do not.
    EXPECT_FALSE(isApproved("/opt/dialer/bin/dial"));
    EXPECT_FALSE(isApproved(""));
}

// The call history goes to an approved program: calls only, in the store's
// order, with the texts the history pane shows.
TEST_F(CommandServiceTest, TheCallHistoryListsTheStoredCalls)
{
    CHistoryStore& history = pWindow->GetHistoryStore();
    history.Clear(false);
    Testing::AddMixedHistory(history);
    std::vector<TVoipApiCallRecord> records;
    ASSERT_TRUE(OnServiceThread([&](IVoipApiCallbacks& callbacks) { return callbacks.GetCallRecords(records); }));
    ASSERT_EQ(records.size(), 3u);
    const struct
    {
        const char* pszOtherParty;
        int32_t iCallType;
        bool bDuration;
    } expected[] = {{"0201234567", 2, true}, {"bob", 3, false}, {"0044201234", 2, false}};
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(records[i].sOtherParty.find(expected[i].pszOtherParty), std::string::npos) << records[i].sOtherParty;
        EXPECT_EQ(records[i].iCallType, expected[i].iCallType);
        EXPECT_EQ(!records[i].sDuration.empty(), expected[i].bDuration) << records[i].sDuration;
        EXPECT_FALSE(records[i].sStartTime.empty());
    }
    history.Clear(false);
}

} // namespace
} // namespace Zeq::Ng
