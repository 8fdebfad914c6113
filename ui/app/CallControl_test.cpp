/*
 * Drives CCallControl through its entry points, such as StartCall, OnCallEvent, OnTaskbarButton
 * and the timers, with the kernel, call factory and window replaced by fakes. The three fakes
 * append one line of text per action to a shared log, so a single comparison checks what was done
 * and in which order. A step usually sets the state of a call in kernel.calls by hand, sends the
 * matching event or request and then takes the log. The fake kernel does not play a call forward
 * by itself, so a test has to change the call's flags before the event that reports the change.
 * Settings that outlive a call are checked in the in-memory profile.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "client/calls/ClickToCall.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactStore.h"
#include "desktop/shell/TaskbarWnd.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/MainWindowLinksTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using ::testing::ElementsAre;

class CallControlTest : public ::testing::Test
{
protected:
    // The expected log lines hold the English message texts, so the table must be installed before
    // a test makes control show anything.
    void SetUp() override
    {
        InstallStringTable(GetEnglishStringTable());
        window.options.eCountry = CVoipCommonTypes::Netherlands;
    }

    // An ASSERT that fails in here leaves only this helper, not the test that called it; the test
    // would go on without the contact and fail again at its own expectations.
    void AddContact(const std::string& sName, uint32_t uiKind, const std::string& sDisplay = {},
        const std::string& sNumber = {})
    {
        auto* pContact = new TContact();
        pContact->userName = sName;
        pContact->kind = uiKind;
        pContact->displayName = sDisplay;
        pContact->numbers[0] = sNumber;
        ASSERT_TRUE(contacts.Put(pContact));
    }
    // Each call builds a fresh request, so no flag leaks from one start into the next. Tests that
    // need the call id, the setup check skipped or click-to-call fill in a TCallRequest
    // themselves.
    bool Start(const std::string& sDestination, int32_t iKind = 0, bool bQuiet = false)
    {
        CCallControl::TCallRequest request;
        request.iKind = iKind;
        request.sDestination = sDestination;
        request.bQuiet = bQuiet;
        return control.StartCall(request);
    }
    void Event(uint32_t uiCode, int32_t iId, TPayload* pPayload = nullptr)
    {
        control.OnCallEvent(uiCode, iId, pPayload);
    }
    // The log since the last look.
    std::vector<std::string> Take()
    {
        // Swapping empties the log in place: the fakes hold on to this same vector, and the next
        // expectation sees only what happened after this look.
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    // Members are built in the order of declaration and destroyed in reverse. The log therefore
    // stands before the three fakes that are given it, and control stands last because it is built
    // from the five objects above it.
    std::vector<std::string> log;
    CFakeCallKernel kernel {log};
    CFakeCallFactory factory {log};
    CRecordingCallWindow window {log};
    CContactStore contacts;
    CMemoryProfile profile;
    CCallControl control {kernel, factory, window, contacts, profile};
};

TEST_F(CallControlTest, DestinationDecidesHowTheCallIsMade)
{
    // The second contact has a name made of digits only, to show that the contact lookup comes
    // before the text is taken for a phone number. The two contacts that share a display name make
    // that name ambiguous.
    AddContact("bob", TContact::kAccount, "Bob Builder");
    AddContact("0612345678", TContact::kAccount);
    AddContact("carol", TContact::kAccount, "Twin");
    AddContact("dave", TContact::kAccount, "Twin");
    struct TCase
    {
        std::string sDestination;
        bool bResult;
        std::vector<std::string> expected;
    };
    // The dial history gets the trimmed text as typed and the service gets the cleaned number: "
    // +31 (0)20-123 45 " is kept as "+31 (0)20-123 45" and dialled as "+312012345". Text that is
    // neither a contact nor a number goes out as a direct call. "ALICE" and "riva123" show that
    // the own name and the echo test's name match in any case. The echo call's id is 15 because
    // the five service and direct calls before it took 10 to 14; calls to contacts and refused
    // starts take none.
    const TCase cases[] = {
        // Contacts first, also when the text is all digits.
        {"bob", true, {"call contact bob"}},
        {"0612345678", true, {"call contact 0612345678"}},
        {"Bob Builder", true, {"call contact bob"}},
        {"#31201234567", true, {"dial history #31201234567", "service 31201234567"}},
        {"  +31 (0)20-123 45 ", true, {"dial history +31 (0)20-123 45", "service +312012345"}},
        {"+31 ( 0 )20 1234567", true, {"dial history +31 ( 0 )20 1234567", "service +31201234567"}},
        {"0031201234567", true, {"dial history 0031201234567", "service 0031201234567"}},
        {"erin", true, {"dial history erin", "direct erin"}},
        {"Twin", false,
            {"box Multiple contacts found.\nPlease select the contact you want to call from your contactlist. "
             "style 16",
                "pane 1051"}},
        {"ALICE", false, {"box Sorry, you cannot call yourself. style 16"}},
        {"riva123", true, {"dial history RIVA123", "direct RIVA123", "name 15 RIVA123"}},
    };
    for (const TCase& c : cases) {
        // Adds the destination to the message of a failure inside the loop, which otherwise would
        // not tell which row of the table failed.
        SCOPED_TRACE(c.sDestination);
        EXPECT_EQ(Start(c.sDestination), c.bResult);
        EXPECT_EQ(Take(), c.expected);
    }
    // Each start but the echo test's stops the WAN test.
    EXPECT_EQ(window.iWanTestStops, int(std::size(cases)) - 1);
}

TEST_F(CallControlTest, NumbersAreCleanedAndEmptyOnesRefused)
{
    EXPECT_EQ(CleanPhoneNumber("+31 (0)20-123 45"), "+312012345");
    // Only the first "(0)" goes as a whole. Of the second one just the brackets are dropped, so
    // its zero stays and the result is "01".
    EXPECT_EQ(CleanPhoneNumber("(0)(0)1"), "01");
    // Letters, the colon, the slash and the dot are all dropped, which leaves 555 and 12 and 34.
    EXPECT_EQ(CleanPhoneNumber("tel: 555/12.34"), "5551234");

    // Nothing is left of this text after cleaning. The refusal comes before the dial history is
    // written, so the box is the sole line in the log; a quiet request gets the popup in its
    // place.
    EXPECT_FALSE(Start("-- () --", 2));
    EXPECT_EQ(Take(), std::vector<std::string>({"box Empty number style 16"}));
    EXPECT_FALSE(Start("#", 2, true));
    EXPECT_EQ(Take(), std::vector<std::string>({"error popup Empty number"}));

    // Shift dials the text as it was typed, even a contact's name.
    AddContact("bob", TContact::kAccount);
    // With Shift held neither the contact lookup nor the cleaning applies. The service receives
    // the spaces at both ends as well, hence the two spaces after "service", while the dial
    // history still gets the trimmed text.
    window.bShift = true;
    EXPECT_TRUE(Start(" bob 1 "));
    EXPECT_EQ(Take(), std::vector<std::string>({"dial history bob 1", "service  bob 1 "}));
}

// The echo test is one call to the service's echo, whatever happens to it.
// A typed speed-dial number calls its contact unless Shift is held; every
// started call counts its destination as a number or a user name.
TEST_F(CallControlTest, SpeedDialNumbersCallTheirContactAndStartedCallsCount)
{
    TContact bob;
    bob.userName = "bob";
    bob.kind = TContact::kAccount;
    // bob is put in the speed-dial table and not in the contact store, so the call to him can come
    // only from the number. The typed " 7 " finds the key "7", which means the text is trimmed
    // before the lookup.
    window.speedDial["7"] = bob;
    EXPECT_TRUE(Start(" 7 "));
    EXPECT_EQ(Take(), std::vector<std::string>({"call contact bob"}));
    window.bShift = true;
    EXPECT_TRUE(Start("7"));
    EXPECT_EQ(Take(), std::vector<std::string>({"dial history 7", "service 7"}));
    window.bShift = false;
    EXPECT_TRUE(Start("erin"));
    EXPECT_FALSE(Start("-- () --", 2));
    Take();
    // Four starts leave two entries: 7 was started twice but is listed once, and the refused text
    // without digits adds nothing.
    EXPECT_EQ(window.counted, std::vector<std::string>({"number 7", "name erin"}));
}

TEST_F(CallControlTest, EchoTestCallStartsAlone)
{
    int32_t iCallId = -1;
    CCallControl::TCallRequest request;
    request.sDestination = " Riva123";
    // StartCall reports the new call's id through this pointer, so iCallId has to outlive each use
    // of the request.
    request.piCallId = &iCallId;
    // Another call goes on hold.
    kernel.calls[3] = TFakeCall {.bConnected = true};
    control.OnCallEvent(CCall::msgAddCallToUI, 3, nullptr);
    Take();
    // A connected call would normally bring up the conference question, as in
    // ConferenceQuestionJoinsOrHolds. The echo test skips it: the other call is put on hold
    // without asking, and only after the new call has been started.
    EXPECT_TRUE(control.StartCall(request));
    EXPECT_EQ(iCallId, 10);
    EXPECT_EQ(Take(), std::vector<std::string>({"dial history RIVA123", "direct RIVA123", "name 10 RIVA123", "hold 3 auto"}));

    // In a conference of two it joins, holds nothing and reports false.
    kernel.calls[3].bInConference = true;
    kernel.calls[4] = TFakeCall {.bConnected = true, .bInConference = true};
    // False does not mean that nothing was started: the id 11 and the log show a call that joined
    // the conference. A caller that needs to know whether a call exists has to look at the id.
    EXPECT_FALSE(control.StartCall(request));
    EXPECT_EQ(iCallId, 11);
    EXPECT_EQ(Take(), std::vector<std::string>({"dial history RIVA123", "direct RIVA123 joins", "name 11 RIVA123"}));

    // A failed start is told once, loud or quiet, and no other call follows.
    factory.bFail = true;
    EXPECT_FALSE(control.StartCall(request));
    // A failed start overwrites the id of the earlier call, 11, with -1, so the caller cannot go
    // on with an id that belongs to another call.
    EXPECT_EQ(iCallId, -1);
    EXPECT_EQ(Take(), std::vector<std::string>({"dial history RIVA123", "direct RIVA123 joins",
                          "box Unable to start the call.\r\nError: no server style 16"}));
    request.bQuiet = true;
    EXPECT_FALSE(control.StartCall(request));
    EXPECT_EQ(Take(), std::vector<std::string>({"dial history RIVA123", "direct RIVA123 joins",
                          "error popup Unable to start the call.\r\nError: no server"}));
}

TEST_F(CallControlTest, CallBeingSetUpRefusesANewOne)
{
    struct TCase
    {
        int32_t iDirection;
        std::string sText;
    };
    // The direction of the call being set up picks the text: 1 for an incoming call, 2 for an
    // outgoing one, and the general sentence for another value such as 5.
    const TCase cases[] = {
        {1, "Someone is calling you, please answer or end that call before starting a new call."},
        {2, "You are already calling someone, please complete that callsetup before starting a new call."},
        {5, "Only one callsetup at a time is allowed."},
    };
    for (const TCase& c : cases) {
        kernel.calls[4] = TFakeCall {.iSettingUpDirection = c.iDirection};
        Event(CCall::msgAddCallToUI, 4);
        Take();
        EXPECT_FALSE(Start("+31201234567"));
        // The box is the only line, so the check runs before the dial history is written and
        // before the factory is asked for a call.
        EXPECT_EQ(Take(), std::vector<std::string>({"box " + c.sText + " style 16"}));
    }
    // Skipping the check starts it; the other call goes on hold.
    CCallControl::TCallRequest request;
    request.sDestination = "+31201234567";
    // Call 4 still has the direction 5 from the last round of the loop, so the same state that was
    // refused there is let through here by this flag alone.
    request.bSkipSetupCheck = true;
    EXPECT_TRUE(control.StartCall(request));
    EXPECT_EQ(Take(),
        std::vector<std::string>({"dial history +31201234567", "service +31201234567", "hold 4 auto"}));
}

TEST_F(CallControlTest, ConferenceQuestionJoinsOrHolds)
{
    kernel.calls[3] = TFakeCall {.bConnected = true};
    Event(CCall::msgAddCallToUI, 3);
    Take();
    const std::string sQuestion
        = "box Do you want to start a conference call?\r\nIf you click 'no' the current call will be put on hold, "
          "if you click 'yes' you will be able to talk with both parties simultaneously. style 36";

    // With "No" the new call is a separate one: it starts first, then call 3 is held, and
    // StartCall returns true.
    window.answers = {IDNO};
    EXPECT_TRUE(Start("erin"));
    EXPECT_EQ(Take(), std::vector<std::string>({sQuestion, "dial history erin", "direct erin", "hold 3 auto"}));

    // With "Yes" call 3 is moved into a conference before the new call is made, so that the new
    // call can join it. As with the echo test, a start that joins returns false.
    window.answers = {IDYES};
    EXPECT_FALSE(Start("+31201234567"));
    EXPECT_EQ(Take(),
        std::vector<std::string>({sQuestion, "conference 3", "dial history +31201234567", "service +31201234567 joins"}));

    // Quiet calls are never asked.
    kernel.calls[3].bInConference = false;
    EXPECT_TRUE(Start("frank", 1, true));
    EXPECT_EQ(Take(), std::vector<std::string>({"dial history frank", "direct frank", "hold 3 auto"}));
}

TEST_F(CallControlTest, ConferenceQuestionWhoseCallEndedMeanwhileStartsAPlainCall)
{
    kernel.calls[3] = TFakeCall {.bConnected = true};
    Event(CCall::msgAddCallToUI, 3);
    Take();
    // The connected call ends while the question shows; "Yes" then has no call to join.
    window.answers = {IDYES};
    // The hook removes call 3 while the box is open, so the answer refers to a call that is gone
    // when StartCall continues. The state read before the question may not be used after it; the
    // call has to be looked up again, or "conference 3" would appear in the log.
    window.onBox = [this] { kernel.calls.erase(3); };
    // True marks a plain start, as opposed to the false of a call that joined a conference.
    EXPECT_TRUE(Start("+31201234567"));
    std::vector<std::string> taken = Take();
    ASSERT_FALSE(taken.empty());
    EXPECT_THAT(taken[0], ::testing::StartsWith("box Do you want to start a conference call?"));
    EXPECT_THAT(taken, ::testing::Contains("service +31201234567"));
    EXPECT_THAT(taken, ::testing::Not(::testing::Contains(::testing::StartsWith("conference "))));
    EXPECT_EQ(kernel.GetConferenceCallCount(), 0u);
}

TEST_F(CallControlTest, FailedStartsAreReportedAndClickToCallAsks)
{
    factory.bFail = true;
    EXPECT_FALSE(Start("+31201234567"));
    // The number goes into the dial history before the call is attempted, so it can be dialled
    // again from there even though the start failed.
    EXPECT_EQ(Take(),
        std::vector<std::string>({"dial history +31201234567", "service +31201234567",
            "box Unable to start the call.\r\nError: no server style 16"}));

    // A click-to-call without own number asks for it and keeps it.
    CCallControl::TCallRequest request;
    request.sDestination = "+31201234567";
    request.bClick2Call = true;
    request.iKind = 2;
    // The fake returns no number yet, which ends the start right after the question: no history
    // line, no call and no error box.
    EXPECT_FALSE(control.StartCall(request));
    EXPECT_EQ(Take(), std::vector<std::string>({"ask a-side number"}));
    window.sAskedNumber = "+31611111111";
    EXPECT_FALSE(control.StartCall(request));
    EXPECT_EQ(Take(),
        std::vector<std::string>({"ask a-side number", "reload caller number", "dial history +31201234567",
            "click2call +31611111111 +31201234567",
            "box Unable to start the call.\r\nError: not logged on style 16"}));
    // The number is kept per user, and it is stored although the call itself then failed.
    EXPECT_EQ(profile.values["Click2Call\\alice\\Cli"], "+31611111111");
    factory.bFail = false;
    EXPECT_TRUE(control.StartCall(request));

    // A user name as click-to-call asks whether to call from the computer.
    request.sDestination = "erin";
    request.iKind = 1;
    window.answers = {IDNO};
    Take();
    EXPECT_FALSE(control.StartCall(request));
    // "No" gives up the call, so StartCall returns false and the window turns to pane 1050
    // instead.
    EXPECT_EQ(Take().back(), "pane 1050");
}

TEST_F(CallControlTest, IncomingCallRingsIsAnsweredEndsAndTheFormerPaneReturns)
{
    window.options.bActiveCallsAutoHide = true;
    window.bCommandService = true;
    // The pane that is open when the call arrives is the one to return to. Control remembers 1052
    // before it switches to pane 1056, and with the auto-hide option on it goes back there once
    // the call is cleaned up.
    window.uiPane = 1052;
    kernel.calls[5] = TFakeCall {.iRingingDirection = 1, .iType = 3, .iDirection = 1, .sName = "bob"};
    Event(CCall::msgAddCallToUI, 5);
    Event(CCall::msgPresentInboundCall, 5);
    EXPECT_EQ(Take(),
        std::vector<std::string>({"priority high", "button shown", "pane 1056", "incoming popup 5 bob is calling you. direct",
            "ring on", "notify 5 10"}));
    EXPECT_EQ(control.GetReturnPane(), 1052u);

    // The pop-up's answer button.
    TTaskbarButton answer;
    // For this command iValue carries the id of the call that the pop-up belongs to.
    answer.iCommand = 0;
    answer.iValue = 5;
    control.OnTaskbarButton(answer);
    // The fake only logs "answer 5", so the test makes the call connected itself. The ringing flag
    // has to be cleared before msgStopRing, since the ring stops only when no call is left
    // ringing.
    kernel.calls[5].iRingingDirection = 0;
    kernel.calls[5].bConnected = true;
    Event(CCall::msgStopRing, 5);
    Event(CCall::msgConnected, 5);
    EXPECT_EQ(Take(), std::vector<std::string>({"answer 5", "close popup 5", "ring off", "notify 5 11", "timer 31 1000", "notify 5 7"}));

    // The end comes as three events in this order: the call ends, its history row is written, then
    // it is cleaned up. The call has to stay in the kernel until the last one, which deletes it
    // and brings back the priority, the pane and the button.
    kernel.calls[5] = TFakeCall {.bActive = false, .iType = 3, .iDirection = 1, .iEndCause = 1};
    Event(CCall::msgCallEnded, 5);
    Event(CCall::msgAppendToHistory, 5);
    Event(CCall::msgCleanup, 5);
    EXPECT_EQ(Take(),
        std::vector<std::string>({"close popup 5", "kill 31", "tray", "not topmost", "notify 5 9", "history call 1", "delete 5",
            "priority normal", "pane 1052", "button hidden"}));
    EXPECT_TRUE(control.GetRows().empty());
    // The end cause 1 of an answered call adds nothing to the count; compare
    // UnansweredIncomingCallsCountAsMissed, where the cause is 3.
    EXPECT_EQ(control.GetMissedCallCount(), 0);
    // The line is free to be measured again.
    EXPECT_EQ(window.iWanTestStarts, 1);
}

TEST_F(CallControlTest, ForkedCallShowsOneRowAndRingsBackWhileALegRings)
{
    // Two legs of one outgoing call carry the same group id. The list then holds the group id 65
    // as its single row, in place of the call ids 1 and 2.
    kernel.calls[1] = TFakeCall {.iRingingDirection = 2, .iType = 2, .iGroupId = 65};
    kernel.calls[2] = TFakeCall {.iRingingDirection = 2, .iType = 2, .iGroupId = 65};
    Event(CCall::msgAddCallToUI, 1);
    Event(CCall::msgAddCallToUI, 2);
    EXPECT_THAT(control.GetRows(), ElementsAre(65));
    Event(CCall::msgStartRingback, 1);
    Take();
    // One leg stops ringing: the other still rings, so the ringback goes on.
    kernel.calls[1].iRingingDirection = 0;
    Event(CCall::msgStopRingback, 1);
    EXPECT_TRUE(Take().empty());
    kernel.calls[2].iRingingDirection = 0;
    Event(CCall::msgStopRingback, 2);
    EXPECT_EQ(Take(), std::vector<std::string>({"ringback off"}));

    // The row goes with the group's last leg.
    Event(CCall::msgCleanup, 1);
    // Row 65 must survive the cleanup of the first leg, because leg 2 is still listed under it.
    EXPECT_THAT(control.GetRows(), ElementsAre(65));
    Event(CCall::msgCleanup, 2);
    EXPECT_TRUE(control.GetRows().empty());

    // A relayed call without group gets no ringback of ours; a direct one does.
    kernel.calls[7] = TFakeCall {.iType = 2};
    kernel.calls[8] = TFakeCall {.iType = 4};
    Take();
    Event(CCall::msgStartRingback, 7);
    Event(CCall::msgStartRingback, 8);
    EXPECT_EQ(Take(), std::vector<std::string>({"ringback on"}));
}

TEST_F(CallControlTest, UnansweredIncomingCallsCountAsMissed)
{
    kernel.calls[5] = TFakeCall {.bActive = false, .iType = 1, .iDirection = 1, .iEndCause = 3};
    Event(CCall::msgCallEnded, 5);
    EXPECT_EQ(Take().back(),
        "missed popup You have one missed call. | Click the left mouse");
    // The count goes up with each such event, not with each call id, so the same call 5 sent again
    // makes it 2. The text changes from the singular to the plural form with it.
    Event(CCall::msgCallEnded, 5);
    EXPECT_EQ(Take().back(),
        "missed popup You have 2 missed calls. | Click the left mouse");
    EXPECT_EQ(profile.values["CallHistory\\alice\\Missed Calls"], "2");

    // An outgoing call the other side did not answer is no missed call.
    kernel.calls[5].iDirection = 2;
    Event(CCall::msgCallEnded, 5);
    EXPECT_EQ(control.GetMissedCallCount(), 2);
}

TEST_F(CallControlTest, PaidCallsThatTalkedOfferTheNumbersVerification)
{
    window.options.bVerificationAfterConnect = true;
    struct TCase
    {
        int32_t iType;
        int32_t iEndCause;
        bool bTalked;
        bool bOffer;
    };
    // The offer needs a type of 2 or 31, end cause 1 and a call that talked. The last three rows
    // each break one of these: type 4, cause 2, not talked.
    const TCase cases[] = {
        {2, 1, true, true}, {31, 1, true, true}, {4, 1, true, false}, {2, 2, true, false}, {2, 1, false, false}};
    for (const TCase& c : cases) {
        kernel.calls[6] = TFakeCall {.bActive = false, .iType = c.iType, .iEndCause = c.iEndCause};
        kernel.calls[6].bTalked = c.bTalked;
        Event(CCall::msgCallEnded, 6);
        const std::vector<std::string> taken = Take();
        EXPECT_EQ(std::count(taken.begin(), taken.end(), "verify 8"), c.bOffer ? 1 : 0) << c.iType << c.iEndCause;
    }
    // Call 6 still has the state of the last row, which did not talk, so there is no offer here
    // either. Once it has talked the offer carries 9, where an ordinary call gives 8;
    // OnVerificationOffer tells them apart by this value.
    control.OnClick2CallEvent(CClick2Call::msgClick2CallEnded, 6, nullptr);
    EXPECT_EQ(Take().back(), "not topmost");
    kernel.calls[6].iEndCause = 1;
    kernel.calls[6].bTalked = true;
    control.OnClick2CallEvent(CClick2Call::msgClick2CallEnded, 6, nullptr);
    EXPECT_EQ(Take().back(), "verify 9");
    // The call would now qualify in every other respect, so it is the option alone that holds the
    // offer back.
    window.options.bVerificationAfterConnect = false;
    Event(CCall::msgCallEnded, 6);
    EXPECT_EQ(Take().back(), "not topmost");
}

TEST_F(CallControlTest, EndingCallResumesTheOnlyHeldCallAndRingsForWaitingOnes)
{
    // Once call 2 has ended nobody is talking and exactly one call is on hold, so that call is
    // resumed without the user doing anything.
    kernel.calls[1] = TFakeCall {.bLocallyHeld = true};
    kernel.calls[2] = TFakeCall {.bActive = false, .iEndCause = 1};
    Event(CCall::msgCallEnded, 2);
    EXPECT_EQ(Take(), std::vector<std::string>({"close popup 2", "resume 1 auto"}));

    // Call 1 now waits to be answered. While another call was going on it had the waiting tone;
    // with no call left to disturb, that tone stops before the normal ring starts.
    kernel.calls[1] = TFakeCall {.iRingingDirection = 1};
    Event(CCall::msgCallEnded, 2);
    EXPECT_EQ(Take(), std::vector<std::string>({"close popup 2", "waiting off", "ring on"}));

    // While another call still talks, the held call stays held and a
    // waiting one keeps its tone.
    kernel.calls[3] = TFakeCall {.bConnected = true};
    kernel.calls[1] = TFakeCall {.bLocallyHeld = true};
    Event(CCall::msgCallEnded, 2);
    EXPECT_EQ(Take(), std::vector<std::string>({"close popup 2"}));
    kernel.calls[1] = TFakeCall {.iRingingDirection = 1};
    Event(CCall::msgCallEnded, 2);
    EXPECT_EQ(Take(), std::vector<std::string>({"close popup 2"}));
}

TEST_F(CallControlTest, AnsweringWhileAnOutgoingCallIsSetUp)
{
    kernel.calls[1] = TFakeCall {.iSettingUpDirection = 2};
    kernel.calls[2] = TFakeCall {.iRingingDirection = 1, .iDirection = 1};
    Event(CCall::msgAddCallToUI, 1);
    Event(CCall::msgAddCallToUI, 2);
    Take();
    window.answers = {IDYES};
    control.AnswerIncomingCall(2);
    std::vector<std::string> taken = Take();
    // The first line is the question, whose text is not what is tested here.
    taken.erase(taken.begin());
    // The outgoing call is ended before the incoming one is answered. The fake leaves call 1 in
    // place after "end 1", so it still counts as another call and is put on hold as well.
    EXPECT_EQ(taken, std::vector<std::string>({"end 1 Incoming call answered 3 8000", "answer 2", "hold 1 auto"}));

    window.answers = {IDNO};
    control.AnswerIncomingCall(2);
    taken = Take();
    EXPECT_EQ(taken.back(), "end 2 Incoming call refused because an outgoing is in progress 2 8000");
    // Two lines, the question and the refusal: the outgoing call 1 is neither ended nor held.
    EXPECT_EQ(taken.size(), 2u);
}

TEST_F(CallControlTest, EndSelectedCallsEndsOneTheSelectedOrAllAfterAsking)
{
    for (int32_t iId : {1, 2, 3, 4})
        kernel.calls[iId] = TFakeCall {};
    for (int32_t iId : {1, 2, 3, 4})
        Event(CCall::msgAddCallToUI, iId);
    Take();
    // Several selected rows are ended without a question, since the selection already says which
    // calls are meant; call 1 is left alone.
    control.SetSelectedRows({2, 3, 4});
    EXPECT_TRUE(control.EndSelectedCalls("Hangup", 1));
    EXPECT_EQ(Take(),
        std::vector<std::string>({"end 2 Hangup 1 8000", "end 3 Hangup 1 8000", "end 4 Hangup 1 8000"}));

    control.SetSelectedRows({3});
    EXPECT_TRUE(control.EndSelectedCalls("Hangup", 1));
    EXPECT_EQ(Take(), std::vector<std::string>({"end 3 Hangup 1 8000"}));

    // None selected: asked; cancel ends nothing, OK ends all.
    control.SetSelectedRows({});
    window.answers = {IDCANCEL};
    // The result is true although nothing was ended, so it does not tell whether a call ended. The
    // single line in the log is the question.
    EXPECT_TRUE(control.EndSelectedCalls("Hangup", 1));
    EXPECT_EQ(Take().size(), 1u);
    window.answers = {IDOK};
    EXPECT_TRUE(control.EndSelectedCalls("Hangup", 1));
    // One question and four ends. The calls ended in the earlier steps count again, because the
    // fake logs an end without making the call inactive.
    EXPECT_EQ(Take().size(), 5u);

    // One active call of the listed ones ends without asking.
    for (int32_t iId : {1, 2, 4})
        kernel.calls[iId].bActive = false;
    EXPECT_TRUE(control.EndSelectedCalls("Hangup", 1));
    EXPECT_EQ(Take(), std::vector<std::string>({"end 3 Hangup 1 8000"}));
}

TEST_F(CallControlTest, PopupButtons)
{
    TTaskbarButton button;
    button.iCommand = 1;
    button.iValue = 7;
    control.OnTaskbarButton(button);
    // A value of -1 names no call, so neither the end command 1 nor the answer command 0 does
    // anything with it.
    button.iValue = -1;
    control.OnTaskbarButton(button);
    button.iCommand = 0;
    control.OnTaskbarButton(button);
    // This command dials sText and does not look at iValue, which is still -1. The unknown command
    // 9 after it is ignored, so five presses leave just the lines of two.
    button.iCommand = 3;
    button.sText = "+31201234567";
    control.OnTaskbarButton(button);
    button.iCommand = 9;
    control.OnTaskbarButton(button);
    EXPECT_EQ(Take(),
        std::vector<std::string>({"end 7 End call by taskwindow-button 1 8000", "dial history +31201234567",
            "service +31201234567"}));
}

TEST_F(CallControlTest, CallButtonsFollowCallsLogOnAndPresses)
{
    using TButtons = CCallControl::TCallButtons;
    // A number to dial is enough for the first button; the second one needs a call and stays off.
    window.sDialNumber = "123";
    EXPECT_EQ(control.UpdateCallButtons(), (TButtons {true, false}));
    // Within 2 s of a press only a ringing incoming call enables them.
    window.uiLastPress = window.uiNow - 1500;
    EXPECT_EQ(control.UpdateCallButtons(), (TButtons {false, false}));
    kernel.calls[1] = TFakeCall {.iRingingDirection = 1};
    Event(CCall::msgAddCallToUI, 1);
    EXPECT_EQ(control.UpdateCallButtons(), (TButtons {true, true}));
    // Logging off turns off the second button although the ringing call is still there.
    kernel.bLoggedOn = false;
    EXPECT_EQ(control.UpdateCallButtons(), (TButtons {true, false}));
    kernel.bLoggedOn = true;
    // The ringing call is over and call 2 does not ring, so the pause takes the first button away
    // again, while the active call 2 keeps the second one on.
    kernel.calls[1] = TFakeCall {.bActive = false};
    kernel.calls[2] = TFakeCall {};
    Event(CCall::msgAddCallToUI, 2);
    EXPECT_EQ(control.UpdateCallButtons(), (TButtons {false, true}));
    // With a selection the second button follows the selected rows alone. Call 1 is no longer
    // active, so the button is off even though call 2 still is.
    control.SetSelectedRows({1});
    EXPECT_EQ(control.UpdateCallButtons(), (TButtons {false, false}));
}

TEST_F(CallControlTest, OnlyTheFirstConnectedCallBlinksAndRaisesEachArmsTheAutomaticAddContact)
{
    window.options.bOnTopWhenConnected = true;
    window.options.uiAutoAddContactMs = 30000;
    kernel.calls[5] = TFakeCall {.bConnected = true, .iType = 2};
    Event(CCall::msgConnected, 5);
    EXPECT_EQ(Take(), std::vector<std::string>({"timer 31 1000", "topmost", "auto-add 5 30000"}));

    // A second call connecting leaves the blink and the window as they are.
    kernel.calls[6] = TFakeCall {.bConnected = true, .iType = 1};
    Event(CCall::msgConnected, 6);
    EXPECT_EQ(Take(), std::vector<std::string>({"auto-add 6 30000"}));

    // Without the automatic add-contact nothing is armed.
    window.options.uiAutoAddContactMs = 0;
    // Both earlier calls have to go, or call 7 would not be the first connected one and would
    // start neither the timer nor the raise.
    kernel.calls.erase(5);
    kernel.calls.erase(6);
    kernel.calls[7] = TFakeCall {.bConnected = true};
    Event(CCall::msgConnected, 7);
    EXPECT_EQ(Take(), std::vector<std::string>({"timer 31 1000", "topmost"}));
}

TEST_F(CallControlTest, TrayBlinksWhileCallsLastAndStopsOnTheTenthTickWithout)
{
    kernel.calls[1] = TFakeCall {};
    for (int i = 0; i < 10; ++i)
        control.OnTrayBlinkTimer();
    std::vector<std::string> taken = Take();
    // One line per tick: as long as a call is active the icon just alternates, starting with the
    // plain one, and the timer is not killed.
    EXPECT_EQ(taken.size(), 10u);
    EXPECT_EQ(taken[0], "tray plain");
    EXPECT_EQ(taken[1], "tray overlay");
    kernel.calls[1].bActive = false;
    for (int i = 0; i < 10; ++i)
        control.OnTrayBlinkTimer();
    taken = Take();
    // At the end the normal icon is put back, the timer is stopped and the window gives up its
    // topmost place.
    EXPECT_EQ(std::vector<std::string>(taken.end() - 3, taken.end()),
        std::vector<std::string>({"tray", "kill 31", "not topmost"}));
}

TEST_F(CallControlTest, NoticesBoxesAndPayloadTexts)
{
    auto text = [](const std::string& sText) {
        auto pPayload = std::make_unique<CCall::TTextPayload>();
        pPayload->sText = sText;
        return pPayload;
    };
    // The events receive bare pointers, so the payloads are kept in locals that live until the
    // last event has been handled.
    auto pLimit = text("60");
    auto pUser = text("zed");
    auto pShown = text("Call %s ended %n");
    Event(CCall::msgDestinationNotFree, 0);
    Event(CCall::msgFreeTimeLimitReached, 0, pLimit.get());
    // The two answers serve the two boxes in turn: "Yes" opens a search for the user, "No" leaves
    // the box as the only line.
    window.answers = {IDYES, IDNO};
    Event(CCall::msgOtherPartyNotFound, 0, pUser.get());
    Event(CCall::msgOtherPartyNotFound, 0, pUser.get());
    // The text is shown as it is. The "%s" and "%n" in it must come out unchanged and may not be
    // used as a format.
    Event(CCall::msgDisplayText, 0, pShown.get());
    Event(CCall::msgOneMinuteLeft, 0);
    Event(99, 0, pUser.get());
    Event(CCall::msgMaxFreeTrialCallsReached, 0);
    // With the bonus option on, the same event asks for the bonus instead of opening the account
    // page.
    window.options.bBonusEnabled = true;
    Event(CCall::msgMaxFreeTrialCallsReached, 0);
    const std::vector<std::string> taken = Take();
    // Nine events and one "Yes" that adds a search would make ten lines if the unknown code 99
    // were not ignored.
    ASSERT_EQ(taken.size(), 9u);
    EXPECT_EQ(taken[0],
        "notice 3 Sorry, you do not have enough credit to complete this call.\r\nPlease, buy credit here.");
    EXPECT_TRUE(taken[1].starts_with("notice 5 The 60 seconds time limit")) << taken[1];
    EXPECT_EQ(taken[2], "remembering box OtherPartyNotFound The user could not b");
    EXPECT_EQ(taken[3], "search zed");
    EXPECT_EQ(taken[5], "box Call %s ended %n style 0");
    EXPECT_EQ(taken[6], "account page 28 Within 1 minute your");
    EXPECT_EQ(taken[7], "account page 22 You have reached the");
    EXPECT_EQ(taken[8], "bonus query");

    // A history copy that names an invalid number shows the box.
    auto pCopy = std::make_unique<CCall::TCallCopyPayload>();
    pCopy->pCall = std::make_unique<CCall>();
    pCopy->pCall->SetEndCause(9, 0, {});
    Event(CCall::msgAppendToHistoryV2, -1, pCopy.get());
    // A message without a record adds neither a row nor a box, so the log holds the lines of the
    // first event alone.
    Event(CCall::msgAppendToHistoryV2, -1, nullptr);
    EXPECT_EQ(Take(), std::vector<std::string>({"history call 9", "invalid number box"}));
}

// A call's record rides with its message: the kernel may have let the
// call go before the window reads it.
TEST_F(CallControlTest, AnEndedCallsRecordNeedsNoKernelCopy)
{
    auto pCopy = std::make_unique<CCall::TCallCopyPayload>();
    pCopy->pCall = std::make_unique<CCall>();
    pCopy->pCall->SetEndCause(22, 0, {});
    // Call 7 was never put into the kernel, so the cause 22 in the history row can come only from
    // the payload.
    Event(CCall::msgAppendToHistory, 7, pCopy.get());
    EXPECT_EQ(Take(), std::vector<std::string>({"history call 22"}));
}

// Before the history goes (log-off, exit) every call still in progress gets
// its row at once, and once only.
TEST_F(CallControlTest, CallsInProgressAreKeptInTheHistoryOnce)
{
    kernel.calls[1] = TFakeCall {.bConnected = true, .iEndCause = 22};
    kernel.calls[2] = TFakeCall {.iRingingDirection = 1, .iEndCause = 3};
    kernel.calls[3] = TFakeCall {.bActive = false};
    // Each call is taken from the kernel before its row is written, and that is why the second
    // pass finds nothing more to keep. Call 3 is no longer active and gets no row.
    control.KeepCallsInProgressInHistory();
    EXPECT_EQ(Take(), std::vector<std::string>({"take 1", "history call 22", "take 2", "history call 3"}));
    control.KeepCallsInProgressInHistory();
    EXPECT_TRUE(Take().empty());
}

TEST_F(CallControlTest, ClickToCallEvents)
{
    kernel.calls[9] = TFakeCall {};
    // The end cause 9 brings up the invalid number box next to the history row, as it does for an
    // ordinary call.
    kernel.calls[9].iEndCause = 9;
    kernel.calls[9].sNumber = "+31201234567";
    control.OnClick2CallEvent(CClick2Call::msgClick2CallAddToUI, 9, nullptr);
    control.OnClick2CallEvent(CClick2Call::msgClick2CallAppendToHistory, 9, nullptr);
    auto pNumber = std::make_unique<CClick2Call::TTextPayload>();
    pNumber->sText = "+31622222222";
    control.OnClick2CallEvent(CClick2Call::msgClick2CallASideConnected, 9, pNumber.get());
    control.OnClick2CallEvent(CClick2Call::msgClick2CallOptAddContact, 9, nullptr);
    control.OnClick2CallEvent(CClick2Call::msgClick2CallCleanup, 9, nullptr);
    EXPECT_EQ(Take(),
        std::vector<std::string>({"priority high", "pane 1056", "history click2call", "invalid number box",
            "reload caller number", "profile 31622222222/1", "add contact +31201234567", "delete 9",
            "priority normal", "pane 1050"}));
    // The caller number is stored with its plus sign, while the profile record gets the digits
    // without it.
    EXPECT_EQ(profile.values["Click2Call\\alice\\Cli"], "+31622222222");

    // A confirmed number the record has already, or no valid number, changes
    // no profile; a new one takes the first free slot.
    window.own.numbers = {"31611111111", "", "31622222222", "", ""};
    for (const char* pszNumber : {"+31622222222", "call me", "+31633333333"}) {
        auto pText = std::make_unique<CClick2Call::TTextPayload>();
        pText->sText = pszNumber;
        control.OnClick2CallEvent(CClick2Call::msgClick2CallASideConnected, 9, pText.get());
    }
    std::vector<std::string> taken = Take();
    // These lines are taken out so that the comparison is about the profile changes; how often the
    // number is reloaded is left open here.
    std::erase(taken, "reload caller number");
    EXPECT_EQ(taken, std::vector<std::string>({"profile 31611111111/1 31633333333/1 31622222222/3"}));
}

// After calls the offer shows at most three times per user, and never to a
// user with a verified number or without a free number slot; asked for in
// other ways it always shows.
TEST_F(CallControlTest, VerificationOfferAfterCallsIsRationed)
{
    using TOffer = CCallControl::TVerificationOffer;
    // Reads the count from the profile, where control keeps it per user; an entry that does not
    // exist yet counts as 0.
    const auto count = [this] { return profile.GetProfileInt("Verification\\alice", "Count", 0); };
    window.own.numbers = {"31611111111", "31622222222", "31633333333", "31644444444", "31655555555"};
    EXPECT_EQ(control.OnVerificationOffer(8), TOffer {});
    EXPECT_EQ(count(), 0);
    // Frees a slot but marks another number as verified, so now the second condition is the one
    // that refuses. A refusal leaves the count at 0.
    window.own.numbers[4].clear();
    window.own.numberVerified[1] = true;
    EXPECT_EQ(control.OnVerificationOffer(9), TOffer {});
    EXPECT_EQ(count(), 0);

    window.own.numberVerified[1] = false;
    EXPECT_EQ(control.OnVerificationOffer(9), (TOffer {true, ""}));
    profile.WriteProfileString("Click2Call\\alice", "Cli", "31699999999");
    // Offer 9, the one after a click-to-call, proposes the stored caller number. Offer 8 leaves
    // the number empty even when one is stored.
    EXPECT_EQ(control.OnVerificationOffer(9), (TOffer {true, "31699999999"}));
    EXPECT_EQ(control.OnVerificationOffer(8), (TOffer {true, ""}));
    EXPECT_EQ(count(), 3);
    // Offers 8 and 9 share one count: two of kind 9 and one of kind 8 have used up the three, so
    // the fourth is refused and not counted.
    EXPECT_EQ(control.OnVerificationOffer(8), TOffer {});
    EXPECT_EQ(count(), 3);
    // The menu's and the service's offers still show.
    EXPECT_EQ(control.OnVerificationOffer(4), (TOffer {true, ""}));
    EXPECT_EQ(control.OnVerificationOffer(3), (TOffer {true, ""}));
    EXPECT_EQ(count(), 3);
}

} // namespace
} // namespace Zeq::Ng
