/*
 * Runs the real wizard, pages and request tasks against a fake kernel, a fake timer service and a
 * fake user interface. RunModal hands the sheet to a script, which plays the user, the server and
 * the clock in turn and then checks what the views were told. Start has already activated the
 * method page when a script begins, so its request for verified numbers is there to be answered.
 * Messages posted to the page's thread take effect at the next Pump, so checks that depend on them
 * have to follow one.
 */
#include "client/kernel/verification/VerifyNumberWizard.h"

#include "client/kernel/verification/VerificationTasks.h"
#include "client/kernel/verification/VerificationTesting.h"
#include "client/kernel/verification/VerifyWizardData.h"
#include "client/kernel/verification/VerifyWizardPages.h"
#include "framework/core/FrameworkLock.h"
#include "platform/winmsg/MessageQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace Zeq::Ng {
namespace {

using namespace VerifyWizardControls;
using Synchronization::CFrameworkLock;

// The number as the user gives it, and the form in which the server's list must hold it to count
// as verified.
constexpr const char* kNumber = "+4930123456";
constexpr const char* kNormalized = "4930123456";

using CFakeKernel = Testing::CFakeVerificationKernel;

// A second timer service that the test drives.
class CFakeTimers final : public TimersV2::Timers
{
public:
    // The interval and the repeat flag are ignored: a timer stays armed and fires once per Tick
    // until it is killed.
    void SetTimer(uint32_t, bool, TimersV2::ITimers& callback, uintptr_t uiUserData, TimersV2::TimerHandle& handle) override
    {
        // Handles start at 1, because the pages take 0 to mean that no timer is running.
        handle = ++m_uiLast;
        armed[handle] = {&callback, uiUserData};
    }
    void SetTimer(uint32_t uiMs, TimersV2::ITimers& callback, uintptr_t uiUserData, TimersV2::TimerHandle& handle) override
    {
        SetTimer(uiMs, false, callback, uiUserData, handle);
    }
    void ResetTimer(TimersV2::TimerHandle, uint32_t) override { }
    void ResetTimer(TimersV2::TimerHandle) override { }
    void KillTimer(TimersV2::TimerHandle handle) override { armed.erase(handle); }
    // One second passes for every armed timer, as the service's thread calls.
    void Tick()
    {
        CFrameworkLock lock;
        // OnTimer may kill timers and so erase from armed, which would break a loop over the map
        // itself. The count check then skips a timer that an earlier callback of the same Tick has
        // killed.
        const auto copy = armed;
        for (const auto& [handle, timer] : copy) {
            if (armed.count(handle) != 0)
                timer.first->OnTimer(handle, timer.second);
        }
    }
    std::map<TimersV2::TimerHandle, std::pair<TimersV2::ITimers*, uintptr_t>> armed;

private:
    TimersV2::TimerHandle m_uiLast = 0;
};

// Every view call lands here; the state of each control is kept.
class CTestPage final : public IWizardPageView
{
public:
    void ShowControl(int iControl, bool bShow) override { shown[iControl] = bShow; }
    void EnableControl(int iControl, bool bEnable) override { enabled[iControl] = bEnable; }
    void SetText(int iControl, const std::string& sText) override { texts[iControl] = sText; }
    // Reading a control that was not touched creates its entry, so an untouched control reads as
    // empty text, and likewise as false in shown and enabled. An EXPECT_FALSE on those maps
    // therefore does not prove that the page made the call.
    std::string GetText(int iControl) override { return texts[iControl]; }
    void SetImage(int iControl, int iImage) override { images[iControl] = iImage; }
    int GetSelectedChoice() override { return iChoice; }

    std::map<int, bool> shown;
    std::map<int, bool> enabled;
    std::map<int, std::string> texts;
    std::map<int, int> images;
    int iChoice = 0;
};

// Plays both the user interface and the sheet's view, so one object shows which page and buttons
// are current. Pages are created on first request, and the wizard may keep references to them
// because a std::map does not move its elements when others are added.
class CTestUi final : public IVerifyWizardUi, public IWizardSheetView
{
public:
    IWizardSheetView& GetSheetView() override { return *this; }
    IWizardPageView& GetPageView(int iDialogId) override { return pages[iDialogId]; }
    void RunModal(CWizardSheet& sheet) override
    {
        // The script runs on the caller's thread, which makes it the pages' own thread. The sheet
        // may still be running when the script returns.
        bRan = true;
        script(sheet);
    }
    void SetWizardButtons(uint32_t uiFlags) override { iButtons = static_cast<int>(uiFlags); }
    void ShowPage(int iDialogId) override { iPage = iDialogId; }

    std::map<int, CTestPage> pages;
    std::function<void(CWizardSheet&)> script;
    bool bRan = false;
    // Starts at -1 to differ from 0, which is a real setting with no button enabled.
    int iButtons = -1;
    int iPage = 0;
};

const std::string kTextVerified = "The phone number +4930123456 was successfully verified! Press FINISH to proceed.";

class VerifyNumberWizardTest : public ::testing::Test
{
protected:
    // The tasks reach the port through global state, so TearDown takes it back before the
    // fixture's members are destroyed.
    void SetUp() override { Task::Verification::SetRequestPort(&m_pending, &m_kernel); }
    void TearDown() override { Task::Verification::SetRequestPort(nullptr, nullptr); }

    // Runs the wizard for a user in Germany and returns its result. The pages in m_ui keep their
    // state between runs of the same test.
    bool Run(std::function<void(CWizardSheet&)> script, const std::string& sNumber = kNumber)
    {
        m_ui.script = std::move(script);
        m_ui.bRan = false;
        const bool bFinished = RunVerifyNumberWizard("alice", 146, sNumber, CVoipCommonTypes::Germany, m_ui, m_timers);
        // A number other than kNumber is expected to be refused before RunModal, so tests must
        // pass an invalid one here.
        EXPECT_EQ(m_ui.bRan, sNumber == kNumber);
        return bFinished;
    }
    static void Pump() { Platform::CMessageQueue::ForCurrentThread().PumpPending(); }
    // The answer to the last request of the type.
    void Answer(int iType, CVerificationServerV2Message& payload)
    {
        // The scan does not stop at the first match, so after a resend the newest request is
        // answered. With no request of the type the id stays 0.
        int32_t iQueryId = 0;
        for (const CFakeKernel::TSent& sent : m_kernel.sent) {
            if (sent.iType == iType)
                iQueryId = sent.iQueryId;
        }
        Testing::DeliverVerificationAnswer(m_pending, iQueryId, payload);
    }
    void Succeed(int iType, std::vector<std::string> numbers = {})
    {
        // Answers on the calling thread, so page callbacks run before this returns. The numbers
        // matter for type 10; with none given, the list in the answer is empty.
        CVerificationServerV2Message payload;
        payload.m_cResult.SetPresent(true);
        payload.m_cResult.Success.Set(true);
        CVerificationServerV2Message::IEVerificationInfo info;
        for (const std::string& sNumber : numbers) {
            info.Phonenumber.Set(sNumber);
            payload.m_aVerificationInfo.Add(info);
        }
        Answer(iType, payload);
    }
    void Fail(int iType, int32_t iCode)
    {
        CVerificationServerV2Message payload;
        payload.m_cResult.SetPresent(true);
        // Success is left unset; the code selects the text that the page shows.
        payload.m_cResult.ResultCode.Set(iCode);
        Answer(iType, payload);
    }
    size_t SentOfType(int iType)
    {
        size_t uiCount = 0;
        for (const CFakeKernel::TSent& sent : m_kernel.sent)
            uiCount += sent.iType == iType ? 1 : 0;
        return uiCount;
    }
    // Types the code into the page's edit.
    void Type(CWizardSheet& sheet, int iControl, const std::string& sCode)
    {
        // Writes into the page shown at the moment and then reports the change as an edit control
        // would. The cast holds for the SMS, call and have-code pages alone, so one of them must
        // be active.
        m_ui.pages[m_ui.iPage].texts[iControl] = sCode;
        static_cast<CVerifyWizardCodePage*>(sheet.GetActivePage())->OnCodeChanged();
        Pump();
    }
    // From the method page, with no number verified yet, to the chosen page.
    void ChooseMethod(CWizardSheet& sheet, int iChoice)
    {
        // The empty list makes the method page post Next. The choice must be in place before
        // sheet.Next, because the page reads it when it is left.
        Succeed(10);
        Pump();
        m_ui.pages[106].iChoice = iChoice;
        sheet.Next();
        Pump();
    }

    CFakeKernel m_kernel;
    // Declared after m_kernel, which it is constructed with, so it is also destroyed first.
    Kernel::CPendingRequests m_pending {m_kernel};
    CFakeTimers m_timers;
    CTestUi m_ui;
};

TEST_F(VerifyNumberWizardTest, TheChosenMethodLeadsToItsPage)
{
    const std::pair<int, int> cases[] = {{0, 1139}, {1, 1140}, {2, 1141}};
    for (const auto& [iChoice, iPage] : cases) {
        SCOPED_TRACE(iChoice);
        // The init captures copy the structured bindings, which a C++17 lambda cannot capture by
        // name alone.
        EXPECT_FALSE(Run([&, iChoice = iChoice, iPage = iPage](CWizardSheet& sheet) {
            Pump();
            EXPECT_EQ(m_ui.iPage, 106);
            EXPECT_EQ(m_ui.iButtons, 0);
            EXPECT_EQ(SentOfType(10), 1u);
            ChooseMethod(sheet, iChoice);
            EXPECT_EQ(m_ui.iPage, iPage);
            EXPECT_EQ(m_ui.iButtons, 1);
            // Back returns to the method page, which asks again.
            sheet.Back();
            Pump();
            EXPECT_EQ(m_ui.iPage, 106);
            // The second request comes from the page's new activation, not from a retry.
            EXPECT_EQ(SentOfType(10), 2u);
            sheet.Cancel();
        }));
        // The kernel outlives a run, so without this the next case would not count its requests
        // from one.
        m_kernel.sent.clear();
    }
}

TEST_F(VerifyNumberWizardTest, AVerifiedNumberGoesStraightToTheEnd)
{
    EXPECT_TRUE(Run([&](CWizardSheet& sheet) {
        // The empty entry is passed over, 491111 is another number, and the third equals the
        // normalized form of +4930123456, so the match is found at the end of the list.
        Succeed(10, {"", "491111", kNormalized});
        Pump();
        EXPECT_EQ(m_ui.iPage, 1142);
        EXPECT_EQ(m_ui.iButtons, 4);
        EXPECT_EQ(m_ui.pages[1142].texts[kReadyText], kTextVerified);
        EXPECT_EQ(m_ui.pages[1142].images[kReadyImage], kImageOk);
        EXPECT_EQ(VerifyWizardData::GetInstance().iMethod, vmVerified);
        sheet.Finish();
    }));
    // Listed only in another form, or not at all: the user chooses.
    for (const std::vector<std::string>& numbers : {std::vector<std::string> {kNumber}, std::vector<std::string> {}}) {
        // kNumber still has its plus sign, and the page compares listed numbers as they stand with
        // 4930123456, so it finds no match and enables Next.
        EXPECT_FALSE(Run([&](CWizardSheet& sheet) {
            Succeed(10, numbers);
            Pump();
            EXPECT_EQ(m_ui.iPage, 106);
            EXPECT_EQ(m_ui.iButtons, 2);
            sheet.Cancel();
        }));
    }
    // A failed request keeps Next disabled.
    EXPECT_FALSE(Run([&](CWizardSheet& sheet) {
        Fail(10, 104);
        Pump();
        EXPECT_EQ(m_ui.iPage, 106);
        EXPECT_EQ(m_ui.iButtons, 0);
        sheet.Cancel();
    }));
}

TEST_F(VerifyNumberWizardTest, AFourCharacterCodeIsValidated)
{
    EXPECT_TRUE(Run([&](CWizardSheet& sheet) {
        // The EVerifyMethod values equal the choice indexes of the method page, so vmHaveCode
        // works as choice 2.
        ChooseMethod(sheet, vmHaveCode);
        CTestPage& page = m_ui.pages[1141];
        EXPECT_FALSE(page.shown[kHaveCodeStatusText]);
        Type(sheet, kHaveCode, "123");
        EXPECT_EQ(m_ui.iButtons, 1);
        Type(sheet, kHaveCode, "1234");
        EXPECT_EQ(m_ui.iButtons, 3);
        Type(sheet, kHaveCode, "12345");
        EXPECT_EQ(m_ui.iButtons, 1);
        Type(sheet, kHaveCode, "12\xC3\xA4"); // three characters, four bytes
        EXPECT_EQ(m_ui.iButtons, 1);
        Type(sheet, kHaveCode, "4711");
        sheet.Next();
        // Next has started a validation but not moved the sheet; the page changes when the server
        // accepts the code.
        EXPECT_EQ(m_ui.iPage, 1141);
        EXPECT_EQ(page.texts[kHaveCodeStatusText], "Validating code...");
        EXPECT_EQ(page.images[kHaveCodeStatusImage], kImageOk);
        // A wrong code keeps the user on the page with the server's text.
        Fail(3, 100000);
        // No Pump is needed: the answer came on the page's own thread, where the status is drawn
        // directly.
        EXPECT_EQ(page.images[kHaveCodeStatusImage], kImageError);
        EXPECT_EQ(page.texts[kHaveCodeStatusText].substr(0, 40), "Sorry the verificaton code entered is no");
        // The code 4711 is still stored after the failure, so Next sends it again without new
        // typing.
        sheet.Next();
        Succeed(3);
        Pump();
        EXPECT_EQ(VerifyWizardData::GetInstance().iMethod, vmVerified);
        EXPECT_EQ(m_ui.iPage, 1142);
        EXPECT_EQ(m_ui.iButtons, 4);
        EXPECT_EQ(m_ui.pages[1142].texts[kReadyText], kTextVerified);
        sheet.Finish();
    }));
}

TEST_F(VerifyNumberWizardTest, TheSmsCountdownEndsInTheResendHint)
{
    EXPECT_FALSE(Run([&](CWizardSheet& sheet) {
        ChooseMethod(sheet, vmSms);
        CTestPage& page = m_ui.pages[1139];
        EXPECT_EQ(SentOfType(1), 1u);
        EXPECT_EQ(page.texts[kSmsStatusText], "Sending text message (SMS)... to phone number +4930123456");
        EXPECT_FALSE(page.enabled[kResend]);
        EXPECT_FALSE(page.shown[kResendHint]);
        m_timers.Tick();
        // Ticks post their display even when they come on the page's own thread, so the seconds
        // appear after Pump.
        Pump();
        EXPECT_EQ(page.texts[kSeconds], "19");
        // The first tick left 19; these 18 bring the counter to 1, one short of the end.
        for (int i = 1; i < 19; ++i)
            m_timers.Tick();
        Pump();
        EXPECT_EQ(page.texts[kSeconds], "1");
        EXPECT_FALSE(page.enabled[kResend]);
        // The twentieth tick shows 0, swaps the waiting text for the hint and stops the timer.
        m_timers.Tick();
        Pump();
        EXPECT_EQ(page.texts[kSeconds], "0");
        EXPECT_TRUE(page.shown[kResendHint]);
        EXPECT_TRUE(page.enabled[kResend]);
        EXPECT_FALSE(page.shown[kWithin]);
        EXPECT_TRUE(m_timers.armed.empty());

        // Resend starts again from 20 with a new request.
        static_cast<CVerifyWizardPageVerificationSms*>(sheet.GetActivePage())->OnResend();
        // OnResend draws directly, so the fresh countdown is visible without Pump.
        EXPECT_EQ(SentOfType(1), 2u);
        EXPECT_EQ(page.texts[kSeconds], "20");
        EXPECT_FALSE(page.enabled[kResend]);
        EXPECT_TRUE(page.shown[kWithin]);
        EXPECT_EQ(m_timers.armed.size(), 1u);
        Fail(1, 10000);
        EXPECT_EQ(page.images[kSmsStatusImage], kImageError);
        EXPECT_EQ(page.texts[kSmsStatusText].substr(0, 52), "The number you are trying to verify is not a mobile ");
        // Leaving the page ends the countdown.
        sheet.Back();
        // The failed request did not stop the countdown, so a timer was still armed until Back.
        EXPECT_TRUE(m_timers.armed.empty());
        sheet.Cancel();
    }));
}

TEST_F(VerifyNumberWizardTest, RedialComesAfterTwentySecondsOrAtOnceOnFailure)
{
    EXPECT_FALSE(Run([&](CWizardSheet& sheet) {
        ChooseMethod(sheet, vmCall);
        CTestPage& page = m_ui.pages[1140];
        EXPECT_EQ(page.texts[kCallStatusText], "Calling... phone number +4930123456");
        // Nineteen ticks take the counter from 20 to 1, so Redial must still be off.
        for (int i = 0; i < 19; ++i)
            m_timers.Tick();
        Pump();
        EXPECT_FALSE(page.enabled[kRedial]);
        m_timers.Tick();
        Pump();
        EXPECT_TRUE(page.enabled[kRedial]);
        EXPECT_TRUE(m_timers.armed.empty());

        static_cast<CVerifyWizardPageVerificationNarrator*>(sheet.GetActivePage())->OnRedial();
        EXPECT_FALSE(page.enabled[kRedial]);
        EXPECT_EQ(SentOfType(2), 2u);
        Fail(2, 1003);
        // A failure does not wait for the countdown: Redial returns at once, and on this thread
        // without a message.
        EXPECT_TRUE(page.enabled[kRedial]);
        EXPECT_TRUE(m_timers.armed.empty());
        EXPECT_EQ(page.images[kCallStatusImage], kImageError);
        sheet.Cancel();
    }));
}

TEST_F(VerifyNumberWizardTest, ResultsFromOtherThreadsAreShownOnThePagesThread)
{
    EXPECT_FALSE(Run([&](CWizardSheet& sheet) {
        ChooseMethod(sheet, vmSms);
        CTestPage& page = m_ui.pages[1139];
        // Joining at once means the answer has been handled completely, so the only thing
        // outstanding is the message to this thread.
        std::thread answerer([&] { Succeed(1); });
        answerer.join();
        // The text waits for the page's own thread.
        EXPECT_NE(page.texts[kSmsStatusText], "Verification code successfully sent!");
        Pump();
        EXPECT_EQ(page.texts[kSmsStatusText], "Verification code successfully sent!");
        EXPECT_EQ(page.images[kSmsStatusImage], kImageOk);

        // Leaving the page cancels the validation under way: its late answer reaches nobody.
        Type(sheet, kSmsCode, "4711");
        sheet.Next();
        sheet.Back();
        std::thread late([&] { Succeed(3); });
        late.join();
        Pump();
        // Had the late success reached the page, iMethod would be vmVerified and the sheet would
        // have moved on. The unchanged text below shows that no status was posted either.
        EXPECT_EQ(m_ui.iPage, 106);
        EXPECT_EQ(page.texts[kSmsStatusText], "Validating code...");
        sheet.Cancel();
    }));
}

TEST_F(VerifyNumberWizardTest, AnInvalidNumberStartsNothing)
{
    for (const char* pszNumber : {"", "+4", "hello", "+49 30x12", "+0000000"}) {
        SCOPED_TRACE(pszNumber);
        // The empty script would end a wizard that did start as cancelled, which also returns
        // false, so bRan and the empty request list are what prove the early refusal.
        EXPECT_FALSE(Run([](CWizardSheet&) {}, pszNumber));
        EXPECT_FALSE(m_ui.bRan);
    }
    EXPECT_TRUE(m_kernel.sent.empty());
}

} // namespace
} // namespace Zeq::Ng
