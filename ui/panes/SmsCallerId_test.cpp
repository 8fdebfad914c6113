/*
 * Checks what happens between choosing a caller ID and sending an SMS: first the plain functions
 * that sort, match and list numbers, then the flow that asks the service and the user. The flow
 * tests pass one fake as both the pane and the services, so a single object records boxes,
 * requests and sends. A service answer is given by calling the stored handler with the framework
 * lock held. That queues the follow-up, whose effects appear once Pump has worked off the thread's
 * message queue, so a test runs in the order Start, answer, Pump, check.
 */
#include "ui/panes/SmsCallerId.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "framework/core/FrameworkLock.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/winmsg/MessageQueue.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using Synchronization::CFrameworkLock;

constexpr const char* kMobile = "+31612345678";

// The own record: slot 2 holds the mobile number, verified or not.
TContact OwnWithMobile(const std::string& sNumber, bool bVerified)
{
    // The number types keep their defaults, under which slot 2 counts as mobile; the list test
    // below relies on this.
    TContact own;
    own.userName = "alice";
    own.numbers[2] = sNumber;
    own.numberVerified[2] = bVerified;
    return own;
}

TEST(SmsCallerIdTest, TheCallerIdDecidesWhatHappensBeforeSending)
{
    struct TCase
    {
        const char* pszCallerId;
        TContact own;
        ESmsCallerId eExpected;
    };
    // The first record holds an unverified number, so its Send can come only from the user name,
    // which matches regardless of letter case. A "+" without digits is no number. AskService
    // results both for an own number not yet verified and for a number the record does not hold.
    const TCase cases[] = {
        {"ALICE", OwnWithMobile(kMobile, false), ESmsCallerId::Send},
        {"", OwnWithMobile(kMobile, true), ESmsCallerId::NotANumber},
        {"my phone", OwnWithMobile(kMobile, true), ESmsCallerId::NotANumber},
        {"+", OwnWithMobile(kMobile, true), ESmsCallerId::NotANumber},
        {kMobile, OwnWithMobile(kMobile, true), ESmsCallerId::Send},
        // Leading "+" and zeros are no part of the comparison.
        {"0031612345678", OwnWithMobile(kMobile, true), ESmsCallerId::Send},
        {kMobile, OwnWithMobile("0031612345678", true), ESmsCallerId::Send},
        {kMobile, OwnWithMobile(kMobile, false), ESmsCallerId::AskService},
        {"+31687654321", OwnWithMobile(kMobile, true), ESmsCallerId::AskService},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszCallerId);
        EXPECT_EQ(ChooseSmsCallerId(c.pszCallerId, "alice", c.own), c.eExpected);
    }
}

TEST(SmsCallerIdTest, TheServicesListMatchesTheCallerIdWithoutItsPlusAndZeros)
{
    // Once its leading "+" and zeros are gone, the caller ID must equal a whole entry:
    // "0031612345678" becomes "31612345678" and matches the second one. A different last digit
    // fails, and an empty caller ID matches nothing.
    const std::vector<std::string> listed = {"31687654321", "31612345678"};
    const std::pair<const char*, bool> cases[] = {
        {"+31612345678", true},
        {"0031612345678", true},
        {"31612345678", true},
        {"+31612345679", false},
        {"", false},
    };
    for (const auto& [pszCallerId, bListed] : cases) {
        SCOPED_TRACE(pszCallerId);
        EXPECT_EQ(IsListedAsVerified(pszCallerId, listed), bListed);
    }
    // The listed numbers are taken as they come.
    EXPECT_FALSE(IsListedAsVerified("+31612345678", {"+31612345678"}));
}

TEST(SmsCallerIdTest, TheListOffersTheOwnMobileNumbers)
{
    TContact both = OwnWithMobile("+31611111111", false);
    // Slot 3 needs its type set to be listed as a mobile number beside slot 2.
    both.numberTypes[3] = 3;
    both.numbers[3] = "+31622222222";
    both.numberVerified[3] = true;
    struct TCase
    {
        const char* pszName;
        TContact own;
        const char* pszSaved;
        std::vector<std::string> mobiles;
        const char* pszText;
    };
    // A saved value leaves sText empty. Without one, a verified number is preferred to an earlier
    // unverified one: slot 3 wins over slot 2 in the second case, though the list itself stays in
    // slot order.
    const TCase cases[] = {
        {"saved value", both, "+316111", {"+31611111111", "+31622222222"}, ""},
        {"verified number first", both, "", {"+31611111111", "+31622222222"}, "+31622222222"},
        {"only unverified", OwnWithMobile("+31611111111", false), "", {"+31611111111"}, "+31611111111"},
        {"none", TContact(), "", {}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const TSmsCallerIdList list = MakeSmsCallerIdList(c.own, c.pszSaved);
        EXPECT_EQ(list.mobiles, c.mobiles);
        EXPECT_EQ(list.sSaved, c.pszSaved);
        EXPECT_EQ(list.sText, c.pszText);
    }
}

// Stands in for the running query and remembers that it was cancelled. The world owns it as a
// member and hands out its address, so nothing has to be freed.
class CSmsCallerIdFakeTask final : public ICancelable
{
public:
    void Cancel() override { bCancelled = true; }
    bool bCancelled = false;
};

// Plays both partners of the flow and records what is asked of it. Tests steer it through answers
// and the bStart and bWizardFinished flags, which must be set before the step that reads them.
class CFakeCallerIdWorld final : public ISmsCallerIdPane, public ISmsCallerIdServices
{
public:
    // The pane.
    int ShowBox(uint32_t uiStringId, const std::string& sText, UINT) override
    {
        boxes.push_back(uiStringId);
        if (uiStringId == SmsCallerIdStrings::kNotVerified)
            sNotVerifiedText = sText;
        const auto it = answers.find(uiStringId);
        // Boxes without a prepared answer are confirmed with IDOK. The not-verified box is a
        // yes/no question, so tests that reach it set IDYES or IDNO.
        return it == answers.end() ? IDOK : it->second;
    }
    void SendNow(const std::string& sCallerId, bool bVerified) override
    {
        // The flag becomes a suffix, so one string comparison checks both arguments. An empty
        // entry is a send without a caller ID, which goes out under the user name.
        sent.push_back(sCallerId + (bVerified ? " verified" : ""));
        sendThread = std::this_thread::get_id();
    }

    // The services.
    std::string GetUserName() override { return "alice"; }
    TContact GetOwnContact() override { return own; }
    bool StartGetVerifiedNumbers(
        const std::string& sUserName, Task::Verification::IGetVerifiedNumbers* pResultIn, ICancelable*& pTask) override
    {
        EXPECT_EQ(sUserName, "alice");
        ++iQueries;
        // A refused query is still counted, but pResult and pTask stay untouched, so there is no
        // handler to answer through.
        if (!bStartTask)
            return false;
        pResult = pResultIn;
        // A fresh task clears bCancelled from an earlier Start; its address stays the same.
        task = CSmsCallerIdFakeTask();
        pTask = &task;
        return true;
    }
    bool StartAddPhoneNumber(IAddPhoneNumber* pHandlerIn, CAddPhoneNumberRequest*& pRequest,
        const std::string& sUserName, const std::string& sNumber) override
    {
        // Recorded before the refusal below, so the list also holds requests that did not start.
        added.push_back(sUserName + " " + sNumber);
        if (!bStartAdd)
            return false;
        pHandler = pHandlerIn;
        // Only compared, never followed.
        pRequest = reinterpret_cast<CAddPhoneNumberRequest*>(&iAddToken);
        return true;
    }
    void CancelAddPhoneNumber(CAddPhoneNumberRequest*) override { ++iAddCancels; }
    bool RunVerifyNumberWizard(const std::string& sUserName, const std::string& sNumber) override
    {
        wizards.push_back(sUserName + " " + sNumber);
        return bWizardFinished;
    }

    // The same pointer that StartAddPhoneNumber hands out; an answer must carry it to be taken as
    // belonging to the flow's request.
    CAddPhoneNumberRequest* AddRequest() { return reinterpret_cast<CAddPhoneNumberRequest*>(&iAddToken); }

    // Unverified by default, so starting with kMobile leads to a query unless a test replaces the
    // record.
    TContact own = OwnWithMobile(kMobile, false);
    std::map<uint32_t, int> answers;
    bool bStartTask = true;
    bool bStartAdd = true;
    bool bWizardFinished = true;

    std::vector<uint32_t> boxes;
    std::string sNotVerifiedText;
    std::vector<std::string> sent;
    std::thread::id sendThread;
    int iQueries = 0;
    CSmsCallerIdFakeTask task;
    Task::Verification::IGetVerifiedNumbers* pResult = nullptr;
    std::vector<std::string> added;
    IAddPhoneNumber* pHandler = nullptr;
    int iAddToken = 0;
    int iAddCancels = 0;
    std::vector<std::string> wizards;
};

class SmsCallerIdFlowTest : public ::testing::Test
{
protected:
    // Handles what is queued for the calling thread, so it has to run on the thread that started
    // the flow.
    static void Pump() { CMessageQueue::ForCurrentThread().PumpPending(); }
    // The service's answer as the kernel gives it: with the lock held.
    template<class F> void Answer(F answer)
    {
        // Released when this function returns, so a following Pump runs without the lock.
        CFrameworkLock lock;
        answer(*m_world.pResult);
    }
    void AnswerNone()
    {
        Answer([](auto& result) { result.OnNoVerifiedNumbers(); });
    }

    // Declared before the flow, which is built on references to it: the world is constructed first
    // and destroyed last.
    CFakeCallerIdWorld m_world;
    CSmsCallerIdFlow m_flow {m_world, m_world};
};

TEST_F(SmsCallerIdFlowTest, UserNamesAndVerifiedNumbersGoAtOnceWithoutAnyRequest)
{
    // Neither entry carries the " verified" suffix, although the number is verified in the record:
    // the flag stays off when the caller ID goes out without a query.
    m_world.own = OwnWithMobile(kMobile, true);
    m_flow.Start("Alice");
    m_flow.Start("0031612345678");
    EXPECT_EQ(m_world.sent, (std::vector<std::string> {"Alice", "0031612345678"}));
    EXPECT_EQ(m_world.iQueries, 0);
    EXPECT_TRUE(m_world.boxes.empty());
}

TEST_F(SmsCallerIdFlowTest, WithoutANumberTheUserNameIsOffered)
{
    // IDOK gives one send with an empty caller ID, IDCANCEL gives no send.
    const std::pair<int, std::vector<std::string>> cases[] = {{IDOK, {""}}, {IDCANCEL, {}}};
    for (const auto& [iAnswer, sent] : cases) {
        SCOPED_TRACE(iAnswer);
        // The cases share the fixture's flow, so the records of the previous round must be cleared
        // first.
        m_world.sent.clear();
        m_world.boxes.clear();
        m_world.answers[SmsCallerIdStrings::kNoMobileNumber] = iAnswer;
        m_flow.Start("");
        EXPECT_EQ(m_world.boxes, std::vector<uint32_t> {SmsCallerIdStrings::kNoMobileNumber});
        EXPECT_EQ(m_world.sent, sent);
        EXPECT_EQ(m_world.iQueries, 0);
    }
}

TEST_F(SmsCallerIdFlowTest, TheServicesAnswerDecidesTheNextStep)
{
    struct TCase
    {
        const char* pszName;
        std::function<void(Task::Verification::IGetVerifiedNumbers&)> answer;
        std::vector<std::string> sent;
        bool bDialogue;
    };
    const TCase cases[] = {
        {"listed", [](auto& r) { r.OnVerifiedNumbers({"31600000000", "31612345678"}); }, {"+31612345678 verified"},
            false},
        {"not listed", [](auto& r) { r.OnVerifiedNumbers({"31600000000"}); }, {}, true},
        {"no list", [](auto& r) { r.OnNoVerifiedNumbers(); }, {}, true},
        // A failed query sends with the user name, never the unverified number.
        {"failed", [](auto& r) { r.OnGetVerifiedNumbersFailed("busy"); }, {""}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CFakeCallerIdWorld world;
        // These answers decline verification and then cancel, so the dialogue sends nothing. A
        // send in this test therefore comes straight from the service's answer.
        world.answers[SmsCallerIdStrings::kNotVerified] = IDNO;
        world.answers[SmsCallerIdStrings::kUserNameUsed] = IDCANCEL;
        CSmsCallerIdFlow flow(world, world);
        flow.Start(kMobile);
        EXPECT_TRUE(flow.IsWaiting());
        {
            CFrameworkLock lock;
            // Answer() works on the fixture's world, so the case's own world is answered here
            // under its own lock.
            c.answer(*world.pResult);
        }
        // The wait ends with the answer itself, before the queue is pumped.
        EXPECT_FALSE(flow.IsWaiting());
        // Nothing happens inside the answer: the boxes wait for the queue.
        EXPECT_TRUE(world.boxes.empty());
        Pump();
        EXPECT_EQ(world.sent, c.sent);
        const std::vector<uint32_t> dialogue = {SmsCallerIdStrings::kNotVerified, SmsCallerIdStrings::kUserNameUsed};
        EXPECT_EQ(world.boxes, c.bDialogue ? dialogue : std::vector<uint32_t>());
    }
}

TEST_F(SmsCallerIdFlowTest, AQueryThatCannotStartSendsTheChosenNumber)
{
    // With no query running there is no answer to wait for: the number goes out within Start,
    // without the verified flag and without a Pump.
    m_world.bStartTask = false;
    m_flow.Start(kMobile);
    EXPECT_EQ(m_world.sent, std::vector<std::string> {kMobile});
    EXPECT_FALSE(m_flow.IsWaiting());
}

TEST_F(SmsCallerIdFlowTest, TheDialogueEndsInOneSendOrNone)
{
    TContact full = OwnWithMobile("+31699999999", false);
    // The loop also overwrites slot 2, so no slot is free and none holds kMobile. Putting kMobile
    // in slot 0 afterwards gives the full record that can still verify it.
    for (int i = 0; i < TContact::kNumberSlots; ++i)
        full.numbers[static_cast<size_t>(i)] = "+3169999999" + std::to_string(i);
    TContact fullWithMobile = full;
    fullWithMobile.numbers[0] = kMobile;
    struct TCase
    {
        const char* pszName;
        std::map<uint32_t, int> answers;
        TContact own;
        bool bWizardFinished;
        std::vector<uint32_t> boxes;
        std::vector<std::string> wizards;
        std::vector<std::string> added;
        std::vector<std::string> sent;
    };
    using namespace SmsCallerIdStrings;
    // Boxes missing from a case's answers get IDOK. In "declined" only the first box is answered
    // with IDNO; the user-name box is then confirmed and one empty caller ID is sent. Cancelling
    // the kSendNow box after a finished wizard also leaves out the add request.
    const TCase cases[] = {
        {"declined", {{kNotVerified, IDNO}}, OwnWithMobile(kMobile, false), true, {kNotVerified, kUserNameUsed}, {},
            {}, {""}},
        {"declined, then cancelled", {{kNotVerified, IDNO}, {kUserNameUsed, IDCANCEL}}, OwnWithMobile(kMobile, false),
            true, {kNotVerified, kUserNameUsed}, {}, {}, {}},
        {"no free number", {{kNotVerified, IDYES}}, full, true, {kNotVerified, kNoFreeNumber}, {}, {}, {}},
        {"wizard cancelled", {{kNotVerified, IDYES}}, OwnWithMobile(kMobile, false), false, {kNotVerified, kSendNow},
            {"alice +31612345678"}, {}, {""}},
        {"wizard cancelled, then no SMS", {{kNotVerified, IDYES}, {kSendNow, IDCANCEL}}, OwnWithMobile(kMobile, false),
            false, {kNotVerified, kSendNow}, {"alice +31612345678"}, {}, {}},
        {"verified, then no SMS", {{kNotVerified, IDYES}, {kSendNow, IDCANCEL}}, OwnWithMobile(kMobile, false), true,
            {kNotVerified, kSendNow}, {"alice +31612345678"}, {}, {}},
        // A full profile still verifies a number it holds.
        {"verified", {{kNotVerified, IDYES}}, fullWithMobile, true, {kNotVerified, kSendNow}, {"alice +31612345678"},
            {"alice +31612345678"}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CFakeCallerIdWorld world;
        world.answers = c.answers;
        world.own = c.own;
        world.bWizardFinished = c.bWizardFinished;
        CSmsCallerIdFlow flow(world, world);
        flow.Start(kMobile);
        {
            CFrameworkLock lock;
            world.pResult->OnNoVerifiedNumbers();
        }
        Pump();
        EXPECT_EQ(world.boxes, c.boxes);
        EXPECT_EQ(world.wizards, c.wizards);
        EXPECT_EQ(world.added, c.added);
        EXPECT_EQ(world.sent, c.sent);
        // Only the case that starts an add request is left waiting. Its request is not answered
        // here, which is also why its sent list is empty.
        EXPECT_EQ(flow.IsWaiting(), !c.added.empty());
    }
}

TEST_F(SmsCallerIdFlowTest, TheNotVerifiedTextNamesTheNumber)
{
    m_world.answers[SmsCallerIdStrings::kNotVerified] = IDNO;
    m_world.answers[SmsCallerIdStrings::kUserNameUsed] = IDCANCEL;
    m_flow.Start(kMobile);
    AnswerNone();
    Pump();
    // rfind with position 0 can match only at the start, so this checks the opening of the text
    // and leaves the rest free.
    EXPECT_EQ(m_world.sNotVerifiedText.rfind("The mobile number +31612345678 you entered is not yet verified.", 0), 0u);
}

TEST_F(SmsCallerIdFlowTest, BothOutcomesOfAddingTheNumberSendIt)
{
    // The number has passed the wizard by the time it is added, so a failure to add it does not
    // take away the verified flag.
    for (const bool bAdded : {true, false}) {
        SCOPED_TRACE(bAdded);
        CFakeCallerIdWorld world;
        world.answers[SmsCallerIdStrings::kNotVerified] = IDYES;
        CSmsCallerIdFlow flow(world, world);
        flow.Start(kMobile);
        {
            CFrameworkLock lock;
            world.pResult->OnNoVerifiedNumbers();
        }
        Pump();
        // Stops the test here if no add request was started, since the handler is used below.
        ASSERT_NE(world.pHandler, nullptr);
        {
            CFrameworkLock lock;
            // Another request's answer is none of the flow's business.
            world.pHandler->OnAdded(reinterpret_cast<CAddPhoneNumberRequest*>(&world.task), 0);
            if (bAdded)
                world.pHandler->OnAdded(world.AddRequest(), 0);
            else
                world.pHandler->OnFailed(world.AddRequest(), 0, "no room");
        }
        // The add answer is queued like the query's answer, so nothing goes out until the next
        // Pump.
        EXPECT_TRUE(world.sent.empty());
        Pump();
        EXPECT_EQ(world.sent, std::vector<std::string> {"+31612345678 verified"});
        EXPECT_TRUE(flow.IsVerified());
    }
}

TEST_F(SmsCallerIdFlowTest, AnAddRequestThatCannotStartSendsTheVerifiedNumber)
{
    m_world.answers[SmsCallerIdStrings::kNotVerified] = IDYES;
    // The send follows in the same Pump as the dialogue, since no answer will come.
    m_world.bStartAdd = false;
    m_flow.Start(kMobile);
    AnswerNone();
    Pump();
    EXPECT_EQ(m_world.sent, std::vector<std::string> {"+31612345678 verified"});
}

TEST_F(SmsCallerIdFlowTest, AnAnswerFromAKernelThreadIsHandledOnTheFlowsThread)
{
    m_flow.Start(kMobile);
    std::thread kernel([this] {
        CFrameworkLock lock;
        m_world.pResult->OnVerifiedNumbers({"31612345678"});
    });
    // Joining first makes sure the answer has been given before the checks, and that the two
    // threads do not use the world at the same time.
    kernel.join();
    EXPECT_TRUE(m_world.sent.empty());
    Pump();
    EXPECT_EQ(m_world.sent, std::vector<std::string> {"+31612345678 verified"});
    EXPECT_EQ(m_world.sendThread, std::this_thread::get_id());
}

TEST_F(SmsCallerIdFlowTest, EscapeCancelsWhatWaitsAndDropsLateAnswers)
{
    // The query is cancelled; an answer already on its way finds nothing.
    m_flow.Start(kMobile);
    Task::Verification::IGetVerifiedNumbers* pResult = m_world.pResult;
    m_flow.Cancel();
    EXPECT_TRUE(m_world.task.bCancelled);
    EXPECT_FALSE(m_flow.IsWaiting());
    {
        CFrameworkLock lock;
        pResult->OnVerifiedNumbers({"31612345678"});
    }
    Pump();

    // An answer posted before the cancel is dropped when it arrives.
    m_flow.Start(kMobile);
    // No box answers are set yet. If this answer were handled despite the cancel, its box would
    // show up in the final check of boxes.
    AnswerNone();
    m_flow.Cancel();
    Pump();

    // The add-number request is cancelled too.
    m_world.answers[SmsCallerIdStrings::kNotVerified] = IDYES;
    m_flow.Start(kMobile);
    AnswerNone();
    Pump();
    ASSERT_TRUE(m_flow.IsWaiting());
    m_flow.Cancel();
    EXPECT_EQ(m_world.iAddCancels, 1);
    {
        CFrameworkLock lock;
        m_world.pHandler->OnAdded(m_world.AddRequest(), 0);
    }
    Pump();
    EXPECT_TRUE(m_world.sent.empty());
    // The boxes were never cleared, so this exact pair shows that only the third start reached the
    // dialogue.
    EXPECT_EQ(m_world.boxes,
        (std::vector<uint32_t> {SmsCallerIdStrings::kNotVerified, SmsCallerIdStrings::kSendNow}));
}

TEST_F(SmsCallerIdFlowTest, AnAnswerQueuedForAGoneFlowIsFreedUnread)
{
    // Both are on the heap so that the flow can go first while the world stays to be checked.
    auto pWorld = std::make_unique<CFakeCallerIdWorld>();
    auto pFlow = std::make_unique<CSmsCallerIdFlow>(*pWorld, *pWorld);
    pFlow->Start(kMobile);
    {
        CFrameworkLock lock;
        pWorld->pResult->OnVerifiedNumbers({"31612345678"});
    }
    // The answer is already queued here; Pump then meets a message whose flow no longer exists.
    pFlow.reset();
    Pump();
    EXPECT_TRUE(pWorld->sent.empty());
}

} // namespace
} // namespace Zeq::Ng
