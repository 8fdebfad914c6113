/*
 * Runs click-to-calls against a recording kernel, host and window and checks state, window
 * messages, sent requests, texts and history records. The session tests share a fixture with a
 * hand-driven tick clock: Started makes an object and starts it, Apply feeds it one local action,
 * time step or server message, and Ui drains what the window received. What earlier steps left in
 * the window and the kernel must be drained before the step under test, or it shows up in that
 * step's result. The record tests need no session; they parse text blocks into objects made
 * without a window and write them back.
 */
#include "client/calls/ClickToCall.h"

#include <gtest/gtest.h>

#include "client/calls/CallTesting.h"
#include "client/calls/HistoryRecordFactory.h"
#include "client/kernel/MoneyAmount.h"
#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/TranslatedStrings.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng::Testing {
namespace {

using C = CClick2Call;
using Message = CVoipSignalingMessageV2;

// The object is told to report under this number, and Ui checks that every message it takes
// carries it.
constexpr Platform::UINT kClick2CallMessage = Platform::WM_APP + 18;
constexpr const char* kASide = "+31201234567";
constexpr const char* kBSide = "+442071234567";

// The machine values as the log-on requests add them.
class CMachineKernel : public CRecordingRequestKernel
{
public:
    // Fixed values make the start request predictable. StartRequestCarriesExactlyItsElements
    // repeats them in its expected message, so a change here needs the same change there.
    void AddMachineValues(Message& message) override
    {
        message.HasProcessVersionV1 = true;
        message.ProcessVersionV1.uiProcess = 1;
        message.ProcessVersionV1.aVersion = {4, 2, 117};
        message.HasMacAddressV1 = true;
        message.MacAddressV1.aMac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        message.HasUniqueIdV1 = true;
        message.UniqueIdV1.sUniqueId = "PK:0a1b;";
    }
};

// What one input to the machine is.
enum EInput : int32_t {
    // The local inputs stay far below the server's message types, which lets one integer hold
    // either kind; Apply treats a number it has no case for as a message type.
    inEnd = 1,       // End(1)
    inLogoff = 2,    // EndOnLogoff
    inNoAnswer = 3,  // 30000 ms pass
    inDuration = 4,  // 500 ms pass
    inCleanup = 5,   // 5000 ms pass
    // Server messages by their type: 302, 305, 312 to 317.
};

// {305, 3, 7} is a server end with cause 3 at location 7, while {305} alone sends the message
// without either element. Because -1 marks absence, cause 0 can still be sent as a real value.
struct TInput
{
    int32_t iInput;
    int32_t iCause = -1;    // EndCauseV1 of an end, -1 none
    int32_t iLocation = -1; // EndLocationV1, -1 none
};

class ClickToCallTest : public ::testing::Test
{
protected:
    ClickToCallTest()
    {
        // Several tests compare literal English texts, so the table has to be in place before any
        // text is loaded.
        InstallStringTable(GetEnglishStringTable());
        m_timers.Start(Synchronization::CSynchronization::GetMutex());
    }
    ~ClickToCallTest() override
    {
        // The object's destructor kills its timers in m_timers, so it goes before the service is
        // stopped.
        m_pClick2Call.reset();
        m_timers.Stop();
        SetAccountCurrencyCode("");
    }

    // Returns a session in Starting with call id 7. Its start request and three window messages
    // are still pending, so a test that looks at later output drains them first. The reference
    // dies with the next call of Started or a reset of the pointer.
    C& Started()
    {
        m_pClick2Call = std::make_unique<C>(host, window.Handle(), kClick2CallMessage, m_timers);
        int32_t iCallId = -1;
        EXPECT_TRUE(m_pClick2Call->Start(kASide, kBSide, 31, &iCallId, false));
        EXPECT_EQ(iCallId, 7);
        return *m_pClick2Call;
    }
    void Apply(const TInput& input)
    {
        C& c = *m_pClick2Call;
        switch (input.iInput) {
        case inEnd:
            c.End(1);
            return;
        case inLogoff:
            c.EndOnLogoff();
            return;
        case inNoAnswer:
            RunFor(30000);
            return;
        case inDuration:
            RunFor(500);
            return;
        case inCleanup:
            RunFor(5000);
            return;
        default:
            break;
        }
        Message message;
        message.Header.uiMessageType = static_cast<uint32_t>(input.iInput);
        if (input.iCause >= 0) {
            message.HasEndCauseV1 = true;
            // The element is added only when the input names a cause, which lets a test tell a
            // missing cause from one given as 0. The fixed text shows later whether it was stored
            // or handed to the window.
            message.EndCauseV1.uiEndCause = static_cast<uint16_t>(input.iCause);
            message.EndCauseV1.sText = "server text";
        }
        if (input.iLocation >= 0) {
            message.HasEndLocationV1 = true;
            message.EndLocationV1.uiValue = static_cast<uint16_t>(input.iLocation);
        }
        c.OnServerMessage(message);
    }
    void RunFor(uint64_t uiMs)
    {
        // Time moves in a single jump, after which the due timers run until the service reports
        // none handled. The lock is taken because timer callbacks expect the framework lock to be
        // held; Advance alone moves the clock without running them.
        clock.Advance(uiMs);
        Synchronization::CFrameworkLock lock;
        while (m_timers.HandleWakeUp(true) == 0) { }
    }
    // The window's messages as names, a text payload in quotes.
    std::vector<std::string> Ui()
    {
        // TakeAll empties the window, so a bare call of Ui discards what came before. A message
        // with a text reads like msgClick2CallASideConnected "+31201234567"; the others are the
        // name alone.
        std::vector<std::string> out;
        for (const CWindowThread::TMessage& message : window.TakeAll()) {
            EXPECT_EQ(message.uiMsg, kClick2CallMessage);
            std::string s = C::GetUiMessageName(static_cast<uint32_t>(message.wParam));
            if (auto* pText = dynamic_cast<C::TTextPayload*>(message.pPayload.get()))
                s += " \"" + pText->sText + "\"";
            out.push_back(s);
        }
        return out;
    }

    // The declaration order matters, as members are destroyed in reverse: the click-to-call goes
    // first, while the timers, host and window it uses still exist, and the clock goes last.
    Platform::CTestTickSource clock {100000};
    Platform::CScopedTickSource m_scopedClock {clock};
    CTimerService m_timers;
    CMachineKernel kernel;
    CRecordingClick2CallHost host {kernel};
    CWindowThread window;
    std::unique_ptr<C> m_pClick2Call;
};

TEST_F(ClickToCallTest, StartRequestCarriesExactlyItsElements)
{
    CPhoneInfoList& phones = CPhoneInfoList::GetInstance();
    const std::string sOldCallerId = phones.sCallerId;
    for (const bool bContact : {false, true}) {
        SCOPED_TRACE(bContact);
        // The two passes pair the optional parts: a visible caller id with a destination that is
        // no contact, then a hidden one with a contact. Each flag is thus seen both set and clear.
        phones.sCallerId = bContact ? "hidden" : "+31201234567";
        C click2Call(host, window.Handle(), kClick2CallMessage, m_timers);
        // The test clock replaces only the ticks, not the calendar time, so the request's date
        // can't be known beforehand. It is bracketed between two readings instead.
        const std::time_t tBefore = std::time(nullptr);
        int32_t iCallId = -1;
        ASSERT_TRUE(click2Call.Start(kASide, kBSide, 31, &iCallId, bContact));
        const std::time_t tAfter = std::time(nullptr);
        ASSERT_EQ(kernel.sent.size(), 1u);
        EXPECT_EQ(kernel.sent[0].uiPath, 1u);
        EXPECT_FALSE(kernel.sent[0].bWithCall);
        Message& sent = *kernel.sent[0].pMessage;
        ASSERT_TRUE(sent.HasDateTimeV1);
        EXPECT_FALSE(sent.DateTimeV1.tDateTime < tBefore);
        EXPECT_FALSE(sent.DateTimeV1.tDateTime > tAfter);

        Message expected;
        expected.Header.uiMessageType = 301;
        expected.HasCallIdV1 = true;
        expected.CallIdV1 = {true, 7};
        expected.HasSessionTypeV1 = true;
        expected.SessionTypeV1.uiSessionType = 4;
        expected.HasProcessVersionV1 = true;
        expected.ProcessVersionV1.uiProcess = 1;
        expected.ProcessVersionV1.aVersion = {4, 2, 117};
        expected.HasMacAddressV1 = true;
        expected.MacAddressV1.aMac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        expected.HasUniqueIdV1 = true;
        expected.UniqueIdV1.sUniqueId = "PK:0a1b;";
        expected.HasSourceV3 = true;
        expected.SourceV3.uiKind = 2;
        expected.SourceV3.sNumber = kASide;
        expected.SourceV3.bFirstFlag = bContact; // the caller id "hidden" is withheld
        expected.SourceV3.uiValue = 31;
        expected.HasDestinationV1 = true;
        expected.DestinationV1.uiKind = 2;
        expected.DestinationV1.sNumber = kBSide;
        expected.HasDateTimeV1 = true;
        // The date was checked above; taking it over from the sent message leaves every other
        // element to decide the comparison.
        expected.DateTimeV1 = sent.DateTimeV1;
        expected.HasProductInfoV1 = true;
        expected.ProductInfoV1.uiFirstNumber = static_cast<uint16_t>(GetProductNumber());
        expected.ProductInfoV1.uiSecondNumber = static_cast<uint16_t>(GetBrandNumber());
        expected.HasMediaInfoV2 = true;
        expected.HasClickToCallTypeV1 = true;
        expected.ClickToCallTypeV1.uiType = 2;
        expected.HasDestinationIsContactV1 = bContact;
        // Comparing the encoded bytes also catches an element that should not be there, which
        // checks of single fields would miss.
        ASSERT_TRUE(sent.Encode(Message::ptClient, 0, false));
        ASSERT_TRUE(expected.Encode(Message::ptClient, 0, false));
        EXPECT_EQ(std::vector<uint8_t>(sent.GetEncodedData(), sent.GetEncodedData() + sent.GetEncodedLength()),
            std::vector<uint8_t>(
                expected.GetEncodedData(), expected.GetEncodedData() + expected.GetEncodedLength()));
        // The kernel outlives this pass's object; without clearing, the next pass would find two
        // requests instead of one.
        kernel.sent.clear();
        EXPECT_EQ(Ui(), std::vector<std::string>({"msgClick2CallUpdate", "msgClick2CallAddToUI",
                            "msgClick2CallConnecting"}));
    }
    // The phone list is a singleton shared with other tests, so the caller id found at the start
    // is put back.
    phones.sCallerId = sOldCallerId;
}

TEST_F(ClickToCallTest, AStartThatCannotGoOutSendsNothingAndArmsNothing)
{
    struct TCase
    {
        const char* pszName;
        bool bLoggedOn;
        int32_t iFreeId;
        int32_t iEndCause;
    };
    // Without a log-on, Start records cause 22 at location 4. Without a free call id it records
    // nothing, so cause and location both stay 0.
    for (const TCase& c : {TCase {"logged off", false, 7, 22}, TCase {"no free call id", true, -1, 0}}) {
        SCOPED_TRACE(c.pszName);
        host.bLoggedOn = c.bLoggedOn;
        host.iNextCallId = c.iFreeId;
        auto pClick2Call = std::make_unique<C>(host, window.Handle(), kClick2CallMessage, m_timers);
        // Starting from 99 proves that a failing Start writes -1 itself and does not leave the
        // variable alone.
        int32_t iCallId = 99;
        EXPECT_FALSE(pClick2Call->Start(kASide, kBSide, 31, &iCallId, false));
        EXPECT_EQ(iCallId, -1);
        EXPECT_EQ(pClick2Call->GetEndCause(), c.iEndCause);
        EXPECT_EQ(pClick2Call->GetEndLocation(), c.iEndCause != 0 ? 4 : 0);
        EXPECT_EQ(pClick2Call->GetState(), C::stNull);
        // The caller deletes it; no timer of it fires afterwards.
        pClick2Call.reset();
        // The longest default interval of the object's timers is 30000 ms, so one left armed would
        // have come due within this minute.
        RunFor(60000);
        EXPECT_TRUE(kernel.TakeSentTypes().empty());
        EXPECT_TRUE(Ui().empty());
    }
}

TEST_F(ClickToCallTest, StateTable)
{
    struct TRow
    {
        const char* pszName;
        std::vector<TInput> path; // from Starting, before the input under test
        // Each row starts a new session, walks the path, drains all output and only then applies
        // this input. The expected messages and requests are therefore those of a single step.
        TInput input;
        bool bLoggedOff;          // the kernel lost its log-on before the input
        int32_t iNext;
        std::vector<std::string> ui;
        std::vector<uint32_t> sent;
        int32_t iEndCause;
        int32_t iEndLocation;
    };
    // Every first end reports in this order: history entry, end, update. A server end before
    // Connected adds msgClick2CallFailed as the last message; local ends, the missing answer and
    // ends after Connected don't.
    const std::vector<std::string> ended = {"msgClick2CallAppendToHistory", "msgClick2CallEnded", "msgClick2CallUpdate"};
    const std::vector<std::string> failed
        = {"msgClick2CallAppendToHistory", "msgClick2CallEnded", "msgClick2CallUpdate", "msgClick2CallFailed"};
    const std::vector<TInput> toASideConnected = {{312}, {314}};
    // The shortest way to Connected, through states 3, 5, 6 and 8. The ringing messages 313 and
    // 316 are optional, and other rows cover the way through them.
    const std::vector<TInput> toConnected = {{312}, {314}, {315}, {317}};
    // A progress message that doesn't fit the state is dropped silently, as with 315 before 314.
    // While starting, a server end is placed at location 2 whatever it says, so {305, 3, 7} gives
    // 3 at 2; once ringing, the same message gives 3 at 7. A missing cause becomes 24 while
    // starting but leaves 0 once connected. Log-off sends 305 before Connected, but after it sends
    // nothing and records 22. Cleanup returns to Null yet keeps the end cause, and ending again
    // then adds no history entry.
    const TRow rows[] = {
        {"A side dialing", {}, {312}, false, C::stASideDialing, {"msgClick2CallUpdate"}, {}, 0, 0},
        {"A side ringing", {{312}}, {313}, false, C::stASideRinging, {"msgClick2CallUpdate"}, {}, 0, 0},
        {"A side answers while dialing", {{312}}, {314}, false, C::stASideConnected,
            {"msgClick2CallUpdate", std::string("msgClick2CallASideConnected \"") + kASide + "\""}, {}, 0, 0},
        {"A side answers while ringing", {{312}, {313}}, {314}, false, C::stASideConnected,
            {"msgClick2CallUpdate", std::string("msgClick2CallASideConnected \"") + kASide + "\""}, {}, 0, 0},
        {"B side dialing", toASideConnected, {315}, false, C::stBSideDialing, {"msgClick2CallUpdate"}, {}, 0, 0},
        {"B side ringing", {{312}, {314}, {315}}, {316}, false, C::stBSideRinging, {"msgClick2CallUpdate"}, {}, 0,
            0},
        {"B side answers while dialing", {{312}, {314}, {315}}, {317}, false, C::stConnected,
            {"msgClick2CallConnected", "msgClick2CallUpdate"}, {}, 0, 0},
        {"B side answers while ringing", {{312}, {314}, {315}, {316}}, {317}, false, C::stConnected,
            {"msgClick2CallConnected", "msgClick2CallUpdate"}, {}, 0, 0},
        {"a second 313", {{312}, {313}}, {313}, false, C::stASideRinging, {}, {}, 0, 0},
        {"315 before 314", {{312}}, {315}, false, C::stASideDialing, {}, {}, 0, 0},
        {"313 while starting", {}, {313}, false, C::stStarting, {}, {}, 0, 0},
        {"anything after Final", {{inEnd}}, {312}, false, C::stFinal, {}, {}, 1, 4},
        {"a closed link changes nothing", {{312}}, {inDuration}, false, C::stASideDialing, {}, {}, 0, 0},
        {"local end while starting", {}, {inEnd}, false, C::stFinal, ended, {305}, 1, 4},
        {"log-off while ringing", {{312}, {313}}, {inLogoff}, false, C::stFinal, ended, {305}, 0, 4},
        {"server end without a cause while starting", {}, {305}, false, C::stFinal, failed, {}, 24, 2},
        {"server end while starting is always at 2", {}, {305, 3, 7}, false, C::stFinal, failed, {}, 3, 2},
        {"refusal while starting", {}, {302}, false, C::stFinal, failed, {}, 24, 2},
        {"server end while ringing", {{312}, {313}}, {305, 3, 7}, false, C::stFinal, failed, {}, 3, 7},
        {"server end without a location", {{312}}, {305, 9}, false, C::stFinal, failed, {}, 9, 0},
        {"no answer for 30 s", {}, {inNoAnswer}, false, C::stFinal, ended, {}, 4, 4},
        {"the first answer stops the wait", {{312}}, {inNoAnswer}, false, C::stASideDialing, {}, {}, 0, 0},
        {"local end while connected", toConnected, {inEnd}, false, C::stFinal, ended, {305}, 1, 4},
        {"log-off while connected leaves the session", toConnected, {inLogoff}, false, C::stFinal, ended, {}, 22,
            4},
        {"server end while connected keeps the values", toConnected, {305}, false, C::stFinal, ended, {}, 0, 0},
        {"server end with a cause while connected", toConnected, {305, 1, 7}, false, C::stFinal, ended, {}, 1, 7},
        {"duration tick", toConnected, {inDuration}, false, C::stConnected, {"msgClick2CallUpdate"}, {}, 0, 0},
        {"duration tick after the log-on was lost", toConnected, {inDuration}, true, C::stFinal,
            {"msgClick2CallUpdate", "msgClick2CallAppendToHistory", "msgClick2CallEnded", "msgClick2CallUpdate"}, {},
            22, 4},
        {"cleanup", {{inEnd}}, {inCleanup}, false, C::stNull, {"msgClick2CallUpdate", "msgClick2CallCleanup"}, {},
            1, 4},
        {"ended again after cleanup: no second history entry", {{inEnd}, {inCleanup}}, {inEnd}, false, C::stFinal,
            {"msgClick2CallEnded", "msgClick2CallUpdate"}, {305}, 1, 4},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        // An earlier row may have taken the log-on away, and Started needs it for Start to
        // succeed.
        host.bLoggedOn = true;
        host.usage.clear();
        C& c = Started();
        for (const TInput& step : row.path)
            Apply(step);
        // Drops what Start and the path produced in the window, the kernel and the usage list.
        Ui();
        kernel.TakeSentTypes();
        host.usage.clear();
        // Taken away only now, since the path has to run logged on. The next duration tick is what
        // notices the loss.
        if (row.bLoggedOff)
            host.bLoggedOn = false;
        Apply(row.input);
        EXPECT_EQ(c.GetState(), row.iNext);
        EXPECT_EQ(Ui(), row.ui);
        EXPECT_EQ(kernel.TakeSentTypes(), row.sent);
        EXPECT_EQ(c.GetEndCause(), row.iEndCause);
        EXPECT_EQ(c.GetEndLocation(), row.iEndLocation);
        // Only the 317 that enters Connected counts a use. A duration tick also leaves the state
        // at Connected but must not count again.
        EXPECT_EQ(host.usage, row.iNext == C::stConnected && row.input.iInput == 317
                ? std::vector<int32_t> {C::kUsageConnClick2Call}
                : std::vector<int32_t> {});
        m_pClick2Call.reset();
    }
}

TEST_F(ClickToCallTest, TheSessionEndNamesTheCallAndTheRequestedCause)
{
    C& c = Started();
    // Removes the start request, so the end is the only message left to look at.
    kernel.TakeSentTypes();
    // An unusual cause, so a fixed value in the request would show up. The end must carry 23, name
    // call 7 and ask for no response.
    c.End(23);
    ASSERT_EQ(kernel.sent.size(), 1u);
    const Message& end = *kernel.sent[0].pMessage;
    EXPECT_EQ(end.Header.uiMessageType, 305u);
    ASSERT_TRUE(end.HasEndCauseV1);
    EXPECT_EQ(end.EndCauseV1.uiEndCause, 23);
    EXPECT_EQ(end.EndCauseV1.sText, "");
    ASSERT_TRUE(end.HasCallIdV1);
    EXPECT_TRUE(end.CallIdV1.bFlag);
    EXPECT_EQ(end.CallIdV1.iCallId, 7);
    EXPECT_FALSE(end.HasResponseRequiredV1);
}

TEST_F(ClickToCallTest, ServerEndCausesTellTheWindowWhy)
{
    struct TCase
    {
        int32_t iCause;
        std::vector<std::string> ui; // before the Final messages
        std::string sStored;
    };
    const std::string sB = std::string("\"") + kBSide + "\"";
    // For 19 and 20 the server's text goes to the window and the stored string stays empty; for 30
    // it is not stored either. Cause 29 sends the B-side number instead of the server's text.
    // Cause 9 has no message of its own and only stores the text.
    const TCase cases[] = {
        {5, {"msgClick2CallBalanceTooLow", "msgClick2CallNoCreditsToStart"}, "server text"},
        {6, {"msgClick2CallDestinationNotFree", "msgClick2CallNoCreditsToStart"}, "server text"},
        {19, {"msgClick2CallFreeTimeLimitReached \"server text\"", "msgClick2CallNoCreditsToStart"}, ""},
        {20, {"msgClick2CallTestTimeLimitReached \"server text\"", "msgClick2CallNoCreditsToStart"}, ""},
        {29, {"msgClick2CallOtherPartyNotFound " + sB}, "server text"},
        {30, {"msgClick2CallMaxFreeTrialCallsReached"}, ""},
        {9, {}, "server text"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.iCause);
        C& click2Call = Started();
        // Every case ends in A-side dialing, before the call is connected, which is why the failed
        // message closes each expected list.
        Apply({312});
        Ui();
        Apply({305, c.iCause, 7});
        // The window learns the reason before the call ends, so the cause's own messages precede
        // the final ones.
        std::vector<std::string> expected = c.ui;
        for (const char* psz : {"msgClick2CallAppendToHistory", "msgClick2CallEnded", "msgClick2CallUpdate",
                 "msgClick2CallFailed"})
            expected.push_back(psz);
        EXPECT_EQ(Ui(), expected);
        EXPECT_EQ(click2Call.GetEndCauseString(), c.sStored);
        m_pClick2Call.reset();
    }
}

TEST_F(ClickToCallTest, NoAnswerReadsAsANetworkProblem)
{
    C& c = Started();
    Apply({inNoAnswer});
    // The wait ends with cause 4 at location 4. That location is neither 6 nor 7, so the row for
    // cause 4 yields its third text, 515.
    EXPECT_EQ(c.GetStatusText(), "Call ended (Sorry, a network problem ended this call)");
    kernel.TakeSentTypes();
}

TEST_F(ClickToCallTest, DurationAndAutoAddContactTimer)
{
    C& c = Started();
    for (const TInput& step : {TInput {312}, TInput {314}, TInput {315}, TInput {317}})
        Apply(step);
    std::string sText = "untouched";
    // No time has passed since the B side answered, so there is no duration yet and the text must
    // stay as it was.
    EXPECT_FALSE(c.GetDurationText(sText));
    c.StartAutoAddContactTimer(2000);
    RunFor(1000);
    EXPECT_TRUE(c.GetDurationText(sText));
    EXPECT_EQ(sText, "00:00:01");
    Ui();
    // Leaving Connected pauses the timer; starting it again resumes the time left.
    clock.Advance(500);
    // The clock moved without running timers, so the call has lasted 1500 ms by now. The duration
    // counts whole seconds and becomes 1.
    c.End(1);
    EXPECT_EQ(c.GetDuration(), 1u);
    Ui();
    // Of the first 2000 ms, 1000 and then 500 were used up while connected. The new interval of
    // 60000 is ignored in favour of the rest.
    c.StartAutoAddContactTimer(60000); // 500 ms were left
    // 480 ms leave the timer 20 ms short, and the next step reaches the 500 exactly, which pins
    // the remaining time from both sides.
    RunFor(480);
    EXPECT_EQ(Ui(), std::vector<std::string>());
    RunFor(20);
    EXPECT_EQ(Ui(), std::vector<std::string>({"msgClick2CallOptAddContact"}));

    // Switched off, the timer never starts.
    host.bAutoPhonebook = false;
    // Started replaces the object, so c must not be used from here on.
    C& other = Started();
    other.StartAutoAddContactTimer(10);
    RunFor(20);
    // The new session's own start messages are in this list as well, so only the absence of the
    // one message is checked.
    for (const std::string& s : Ui())
        EXPECT_NE(s, "msgClick2CallOptAddContact");
}

TEST_F(ClickToCallTest, RateTextBySides)
{
    SetAccountCurrencyCode("USD");
    // Expected amounts come from the same formatter the product uses, so this test checks how the
    // parts are put together and not how money is written.
    const auto money = [](int64_t iAmount) { return FormatMoneyAmount(iAmount); };
    struct TCase
    {
        const char* pszName;
        std::array<uint64_t, 4> charges; // A fee, A rate, B fee, B rate
        bool bFairUse;
        std::string sText;
    };
    const std::string sFree = "This call is FREE!";
    const TCase cases[] = {
        {"both free", {0, 0, 0, 0}, false, "A-side: " + sFree + ", B-side: " + sFree},
        {"A rate only", {0, 20000, 0, 0}, false, "A-side: " + money(20000) + " / Minute, B-side: " + sFree},
        {"A fee only", {100000, 0, 0, 0}, false, "A-side: " + money(100000) + " per call, B-side: " + sFree},
        {"A both, B rate", {100000, 20000, 0, 50000}, false,
            "A-side: " + money(20000) + " / Minute (connection fee: " + money(100000) + "), B-side: " + money(50000)
                + " / Minute"},
        {"fair use exceeded", {0, 0, 0, 0}, true,
            "A-side: " + sFree + ", B-side: " + sFree + " (fair use policy exceeded)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        C& click2Call = Started();
        std::string sText = "untouched";
        // Starting lies just below the first state that may show charges, and Final is checked
        // further down; both must leave the caller's string alone.
        EXPECT_FALSE(click2Call.GetRateText(sText)); // Starting
        Message dialing;
        dialing.Header.uiMessageType = 312;
        dialing.HasClickToCallChargeInfoV1 = true;
        // The four numbers go to the first, second, fourth and fifth fields, fee before rate on
        // each side. {100000, 20000, 0, 50000} therefore gives the A side a rate with a connection
        // fee and the B side a rate alone.
        dialing.ClickToCallChargeInfoV1.uiFirst = c.charges[0];
        dialing.ClickToCallChargeInfoV1.uiSecond = c.charges[1];
        dialing.ClickToCallChargeInfoV1.uiFourth = c.charges[2];
        dialing.ClickToCallChargeInfoV1.uiFifth = c.charges[3];
        // The element's presence alone is the signal; it carries no value here.
        dialing.HasFairUsePolicyExceededV1 = c.bFairUse;
        click2Call.OnServerMessage(dialing);
        EXPECT_TRUE(click2Call.GetRateText(sText));
        EXPECT_EQ(sText, c.sText);
        click2Call.End(1);
        sText = "untouched";
        EXPECT_FALSE(click2Call.GetRateText(sText)); // Final
        EXPECT_EQ(sText, "untouched");
        m_pClick2Call.reset();
    }
    // Without charge information there is no rate text in any state.
    C& plain = Started();
    // Walks through dialing, connected A side, dialing B side and Connected, all inside the
    // permitted range, so only the missing charge information can cause the refusal.
    for (const TInput& step : {TInput {312}, TInput {314}, TInput {315}, TInput {317}}) {
        Apply(step);
        std::string sText;
        EXPECT_FALSE(plain.GetRateText(sText));
    }
}

TEST_F(ClickToCallTest, EndCauseTextsByCauseAndLocation)
{
    struct TCase
    {
        int32_t iCause;
        int32_t iLocation;
        uint32_t uiText;
    };
    // Text number 0 stands for an empty result. Causes with one text need a single location, the
    // others one row per branch; 0, 33, 47 and 99 are in no table and reach the default.
    const TCase cases[] = {
        {1, 4, 506}, {1, 6, 506}, {1, 7, 507}, {1, 2, 508},
        {2, 6, 509}, {2, 7, 510}, {2, 4, 0},
        {3, 3, 511}, {3, 7, 511}, {3, 6, 512}, {3, 4, 0},
        {4, 6, 513}, {4, 7, 514}, {4, 4, 515},
        {6, 4, 413}, {7, 4, 412}, {19, 7, 412}, {20, 6, 412}, {8, 4, 516}, {18, 4, 516}, {9, 4, 414},
        {10, 4, 515}, {15, 4, 515}, {11, 4, 494},
        {21, 6, 518}, {21, 7, 517}, {21, 4, 519},
        {22, 4, 760}, {22, 6, 521}, {22, 7, 520}, {22, 2, 522},
        {23, 6, 524}, {23, 7, 523}, {23, 2, 525},
        {24, 4, 526}, {25, 6, 529}, {25, 7, 528}, {25, 4, 530}, {26, 6, 532}, {26, 7, 531}, {26, 4, 533},
        {27, 6, 537}, {27, 7, 538}, {27, 4, 536}, {28, 4, 542}, {29, 4, 543}, {30, 4, 565},
        {31, 6, 589}, {31, 7, 590}, {31, 4, 591},
        {32, 4, 610}, {32, 5, 606}, {32, 2, 611},
        {48, 4, 887},
        {0, 4, 416}, {0, 6, 416}, {33, 7, 504}, {47, 2, 505}, {99, 4, 416},
    };
    for (const TCase& c : cases) {
        C record;
        Message end;
        end.Header.uiMessageType = 305;
        // Reading a record is a way to set any cause and location without running a session. The
        // ANR line is there because Read returns false without it.
        CHistoryReader reader("ANR=1\r\nENDCAUSE=" + std::to_string(c.iCause) + "\r\nENDLOCATION="
            + std::to_string(c.iLocation) + "\r\n");
        ASSERT_TRUE(record.Read(reader));
        EXPECT_EQ(record.GetEndCauseText(), c.uiText != 0 ? LoadTranslatedString(c.uiText) : "")
            << c.iCause << " at " << c.iLocation;
    }
    // Cause 5 stands apart from the table because its text takes an argument. The missing
    // ENDLOCATION line doesn't matter, as this text ignores the location.
    C balance;
    CHistoryReader reader("ANR=1\r\nENDCAUSE=5\r\n");
    ASSERT_TRUE(balance.Read(reader));
    EXPECT_EQ(balance.GetEndCauseText(), FormatTranslatedString(415, GetAutoLogonUrl()));
}

TEST_F(ClickToCallTest, StatusTextByState)
{
    // Unlike toConnected this path includes both ringing messages, so every state from 3 to 8 is
    // visited once, in the order of the texts below.
    const std::vector<TInput> path = {{312}, {313}, {314}, {315}, {316}, {317}};
    const char* const texts[] = {"A-side dialing...", "A-side ringing... (pick up your phone !)", "A-side connected",
        "B-side dialing...", "B-side ringing...", "Connected"};
    C& c = Started();
    EXPECT_EQ(c.GetStatusText(), "Connecting...");
    for (size_t i = 0; i < path.size(); ++i) {
        Apply(path[i]);
        EXPECT_EQ(c.GetStatusText(), texts[i]);
    }
    c.End(1);
    EXPECT_EQ(c.GetStatusText(), "Call ended (You ended the call)");
    // The cleanup timer fires after 5000 ms and returns the object to Null, which has no status
    // text.
    RunFor(5000);
    EXPECT_EQ(c.GetStatusText(), "");
}

class ClickToCallRecordTest : public ::testing::Test
{
protected:
    // Ends every line with a carriage return and line feed, as the writer does; the round-trip
    // test compares whole strings, so the endings must agree.
    static std::string Block(std::initializer_list<const char*> lines)
    {
        std::string s;
        for (const char* psz : lines)
            s += std::string(psz) + "\r\n";
        return s;
    }

    // A fixed zone, one hour ahead of UTC with summer time from the last Sunday in March to the
    // last in October, makes the local times in the records independent of the machine.
    CScopedTimeZone m_zone {"CET-1CEST,M3.5.0,M10.5.0/3"};
};

TEST_F(ClickToCallRecordTest, WrittenLineByLineAndReadBack)
{
    // The lines stand in the order Write uses, with unpadded dates and times. The double space in
    // the end text must survive, and the duration equals the gap between 9:5:30 and 10:7:35.
    const std::string sRecord = Block({"ANR=+31201234567", "BNR=+442071234567", "ENDCAUSE=1",
        "ENDCAUSESTRING=bye  now", "ENDLOCATION=7", "CALLSTARTTIME=2010-3-7 9:5:0", "CONNSTARTTIME=2010-3-7 9:5:30",
        "CALLENDTIME=2010-3-7 10:7:35", "DURATION=1:2:5", "----------"});
    C record;
    // If Read ran past the separator, the second ANR line would replace the A side's number and
    // the comparison with sRecord would fail.
    CHistoryReader reader(sRecord + Block({"ANR=next record"}));
    ASSERT_TRUE(record.Read(reader));
    EXPECT_EQ(record.GetDuration(), 3725u);
    EXPECT_EQ(record.GetStartTime(), LocalTime(2010, 3, 7, 9, 5, 0));
    std::string sA, sB;
    record.GetNumbers(sA, sB);
    EXPECT_EQ(sB, kBSide);
    CHistoryWriter writer;
    record.Write(writer);
    EXPECT_EQ(writer.GetContent(), sRecord);

    // A copy carries the record's fields.
    C copy;
    // The copy is checked through its written form, so a field that CopyRecord forgets shows up as
    // a changed or missing line.
    copy.CopyRecord(record);
    CHistoryWriter copied;
    copy.Write(copied);
    EXPECT_EQ(copied.GetContent(), sRecord);
}

TEST_F(ClickToCallRecordTest, ReadingEdgeCases)
{
    struct TCase
    {
        const char* pszName;
        std::string sBlock;
        bool bFound;
        uint32_t uiDuration;
        std::time_t tStart;
    };
    const std::time_t tNotRead = 0;
    // In this zone 1970-1-1 1:0:0 is time 0, and it is expected back as the same day and hour in
    // 1980. Incomplete values, a duration of two fields or a start without its time, leave 0 but
    // don't make the record fail. The last row's duration stands after the separator and so
    // belongs to no part of this record.
    const TCase cases[] = {
        {"duration 0:1:5", Block({"ANR=1", "DURATION=0:1:5"}), true, 65, tNotRead},
        {"duration with two fields", Block({"ANR=1", "DURATION=1:2"}), true, 0, tNotRead},
        {"no ANR line", Block({"BNR=2", "ENDCAUSE=1", "----------"}), false, 0, tNotRead},
        {"1970 start", Block({"ANR=1", "CALLSTARTTIME=1970-1-1 1:0:0"}), true, 0, LocalTime(1980, 1, 1, 1, 0, 0)},
        {"old start key", Block({"ANR=1", "STARTTIME=2011-5-6 7:8:9"}), true, 0, LocalTime(2011, 5, 6, 7, 8, 9)},
        {"a start without its time", Block({"ANR=1", "CALLSTARTTIME=2010-3-7"}), true, 0, tNotRead},
        {"the record ends at the separator", Block({"ANR=1", "----------", "DURATION=0:0:9"}), true, 0, tNotRead},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        C record;
        CHistoryReader reader(c.sBlock);
        EXPECT_EQ(record.Read(reader), c.bFound);
        EXPECT_EQ(record.GetDuration(), c.uiDuration);
        EXPECT_EQ(record.GetStartTime(), c.tStart);
    }
    // Without a duration no DURATION line is written; a line break in a text stays inside its line.
    C record;
    CHistoryReader reader(Block({"ANR=1"}));
    ASSERT_TRUE(record.Read(reader));
    CHistoryWriter writer;
    record.Write(writer);
    // The duration is 0 after reading a block without one, and writing must not turn that into a
    // line of its own.
    EXPECT_EQ(writer.GetContent().find("DURATION="), std::string::npos);
}

TEST_F(ClickToCallRecordTest, TheFactoryMakesRecordsOfBothKinds)
{
    CHistoryRecordFactory factory;
    const std::unique_ptr<IHistoryRecord> pClick2Call = factory.NewClick2Call();
    CHistoryReader reader(Block({"ANR=+3120", "BNR=+4420", "----------"}));
    ASSERT_TRUE(pClick2Call->Read(reader));
    // The factory hands out interfaces, so the cast is what shows that the object behind this one
    // is really a click-to-call; the ordinary call below is checked in the same way.
    ASSERT_NE(dynamic_cast<C*>(pClick2Call.get()), nullptr);
    const std::unique_ptr<ICallRecord> pCall = factory.NewCall();
    CHistoryReader callReader(Block({"NUMBER=+4420", "----------"}));
    EXPECT_TRUE(pCall->Read(callReader));
    EXPECT_NE(dynamic_cast<CCall*>(pCall.get()), nullptr);
}

} // namespace
} // namespace Zeq::Ng::Testing
