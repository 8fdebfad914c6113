/*
 * Checks the call's state machine and what hangs on it: timers, window messages, the end of a
 * call, its history record and the mapping of server messages, timers and engine reports to
 * events. Most tests walk a table, making a new call per row so that rows do not affect each
 * other. ForceState puts a call into a starting state without running actions; SetState, or an
 * incoming message, is then the step under test. Results are read from the raised events, Ui(),
 * the host's log and the error reports. Reading Ui() or the log empties it, so leftovers are
 * drained between steps.
 */
#include "client/calls/Call.h"

#include <gtest/gtest.h>

#include <functional>

#include "client/calls/CallTesting.h"
#include "framework/core/LogCapture.h"
#include "platform/TestFolder.h"

namespace Zeq::Ng::Testing {
namespace {

using T = CCallTesting;
using Message = CVoipSignalingMessageV2;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class CallTest : public CCallFixture
{
};

// One transition and its whole visible effect. The ui and log lists are compared in full and in
// order, so an empty list demands that nothing was posted or logged.
struct TStateCase
{
    const char* pszName;
    int32_t iType;
    int32_t iFrom;
    int32_t iTo;
    // Timers started before the transition, so that a row can prove they are killed by it and not
    // merely never set.
    std::vector<uint32_t> armedBefore;
    std::vector<std::string> ui;
    std::vector<uint32_t> set;
    std::vector<uint32_t> notSet;
    // Expected interval in milliseconds; checked in addition to the timer being listed in set.
    uint32_t uiDataTimeout; // 0: not checked
    std::vector<std::string> log;
};

// Exit actions of the old state come before entry actions of the new one, and msgUpdateCall is
// last. Leaving LocalRinging for Connected, for example, gives msgStopRing, msgConnected,
// msgUpdateCall. Setting the state the call already has does nothing, not even msgUpdateCall.
TEST_F(CallTest, StateChangesRunTheirExitAndEntryActionsAndEndWithUpdateCall)
{
    // Types 1 and 2 are the relayed calls, in and out, 3 and 4 the direct ones; 31 is treated as
    // outgoing relayed except for its missing DataTimeout while ringing. The data timeout is 5000
    // ms for a relayed call being set up and 15000 once connected, but 60000 for a direct call in
    // both phases.
    const TStateCase cases[] = {
        {"LocalStarting kills the data timers", 2, CCall::stNull, CCall::stLocalStarting,
            {CCall::tmDataTimeout, CCall::tmNoAnswer}, {"msgUpdateCall,"}, {},
            {CCall::tmDataTimeout, CCall::tmNoAnswer}, 0, {}},
        {"RemoteStarting kills the data timers", 1, CCall::stNull, CCall::stRemoteStarting,
            {CCall::tmDataTimeout, CCall::tmNoAnswer}, {"msgUpdateCall,"}, {},
            {CCall::tmDataTimeout, CCall::tmNoAnswer}, 0, {}},
        {"both held kill the data timers", 2, CCall::stRemoteHeld, CCall::stLocalAndRemoteHeld,
            {CCall::tmDataTimeout, CCall::tmNoAnswer}, {"msgUpdateCall,"}, {},
            {CCall::tmDataTimeout, CCall::tmNoAnswer}, 0, {}},
        {"LocalHeld", 2, CCall::stConnected, CCall::stLocalHeld, {}, {"msgLocalHeld,", "msgUpdateCall,"}, {}, {}, 0,
            {}},
        {"LocalAccepted relayed", 1, CCall::stRemoteStarting, CCall::stLocalAccepted, {}, {"msgUpdateCall,"},
            {CCall::tmDataTimeout}, {}, 5000, {}},
        {"LocalAccepted direct", 3, CCall::stRemoteStarting, CCall::stLocalAccepted, {}, {"msgUpdateCall,"},
            {CCall::tmDataTimeout}, {}, 60000, {}},
        {"LocalAccepted of another type", 2, CCall::stLocalStarting, CCall::stLocalAccepted, {},
            {"msgUpdateCall,"}, {}, {CCall::tmDataTimeout}, 0, {}},
        {"RemoteAccepted relayed", 2, CCall::stLocalStarting, CCall::stRemoteAccepted, {}, {"msgUpdateCall,"},
            {CCall::tmDialingTimeout, CCall::tmDataTimeout}, {}, 5000, {}},
        {"RemoteAccepted of type 31", 31, CCall::stLocalStarting, CCall::stRemoteAccepted, {}, {"msgUpdateCall,"},
            {CCall::tmDialingTimeout, CCall::tmDataTimeout}, {}, 5000, {}},
        {"RemoteAccepted direct", 4, CCall::stLocalStarting, CCall::stRemoteAccepted, {}, {"msgUpdateCall,"},
            {CCall::tmDialingTimeout, CCall::tmDataTimeout}, {}, 60000, {}},
        {"RemoteRinging relayed; leaving RemoteAccepted kills DialingTimeout", 2, CCall::stRemoteAccepted,
            CCall::stRemoteRinging, {CCall::tmDialingTimeout}, {"msgStartRingback,", "msgUpdateCall,"},
            {CCall::tmNoAnswer, CCall::tmDataTimeout}, {CCall::tmDialingTimeout}, 5000, {}},
        {"RemoteRinging of type 31 has no DataTimeout", 31, CCall::stRemoteAccepted, CCall::stRemoteRinging, {},
            {"msgStartRingback,", "msgUpdateCall,"}, {CCall::tmNoAnswer}, {CCall::tmDataTimeout}, 0, {}},
        {"RemoteRinging direct", 4, CCall::stRemoteAccepted, CCall::stRemoteRinging, {},
            {"msgStartRingback,", "msgUpdateCall,"}, {CCall::tmNoAnswer, CCall::tmDataTimeout}, {}, 60000, {}},
        {"LocalRinging relayed", 1, CCall::stLocalAccepted, CCall::stLocalRinging, {}, {"msgUpdateCall,"},
            {CCall::tmDataTimeout}, {}, 5000, {}},
        {"LocalRinging direct", 3, CCall::stLocalAccepted, CCall::stLocalRinging, {}, {"msgUpdateCall,"},
            {CCall::tmDataTimeout}, {}, 60000, {}},
        {"Connected incoming relayed; leaving LocalRinging stops the ring", 1, CCall::stLocalRinging,
            CCall::stConnected, {CCall::tmNoAnswer}, {"msgStopRing,", "msgConnected,", "msgUpdateCall,"},
            {CCall::tmDuration, CCall::tmDataTimeout}, {CCall::tmNoAnswer}, 15000, {}},
        {"Connected outgoing relayed counts a relayed connection", 2, CCall::stRemoteRinging, CCall::stConnected,
            {CCall::tmNoAnswer}, {"msgConnected,", "msgUpdateCall,"}, {CCall::tmDuration, CCall::tmDataTimeout},
            {CCall::tmNoAnswer}, 15000, {"IncrementUsage 8"}},
        {"Connected of type 31 counts a relayed connection", 31, CCall::stRemoteRinging, CCall::stConnected, {},
            {"msgConnected,", "msgUpdateCall,"}, {CCall::tmDuration, CCall::tmDataTimeout}, {}, 15000,
            {"IncrementUsage 8"}},
        {"Connected outgoing direct counts a direct connection", 4, CCall::stRemoteRinging, CCall::stConnected, {},
            {"msgConnected,", "msgUpdateCall,"}, {CCall::tmDuration, CCall::tmDataTimeout}, {}, 60000,
            {"IncrementUsage 9"}},
        {"Connected incoming direct", 3, CCall::stLocalAccepted, CCall::stConnected, {},
            {"msgConnected,", "msgUpdateCall,"}, {CCall::tmDuration, CCall::tmDataTimeout}, {}, 60000, {}},
        {"RemoteHeld", 2, CCall::stConnected, CCall::stRemoteHeld, {CCall::tmDataTimeout, CCall::tmNoAnswer},
            {"msgRemoteHeld,", "msgUpdateCall,"}, {}, {CCall::tmDataTimeout, CCall::tmNoAnswer}, 0, {}},
        {"LocalEnding", 2, CCall::stConnected, CCall::stLocalEnding,
            {CCall::tmDuration, CCall::tmDataTimeout, CCall::tmNoAnswer}, {"msgUpdateCall,"},
            {CCall::tmResponseExpected}, {CCall::tmDuration, CCall::tmDataTimeout, CCall::tmNoAnswer}, 0, {}},
        {"Null kills every timer", 2, CCall::stConnected, CCall::stNull,
            {CCall::tmDuration, CCall::tmTicker, CCall::tmHangingCall, CCall::tmCleanupCall}, {"msgUpdateCall,"}, {},
            {CCall::tmDuration, CCall::tmTicker, CCall::tmHangingCall, CCall::tmCleanupCall}, 0, {}},
        {"the state the call has changes nothing", 2, CCall::stConnected, CCall::stConnected, {CCall::tmTicker}, {},
            {CCall::tmTicker}, {CCall::tmDuration}, 0, {}},
    };
    for (const TStateCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto pCall = MakeCall(c.iType);
        // Sets the state without its actions, so the lists below show the effects of the one
        // SetState.
        T::ForceState(*pCall, c.iFrom);
        for (uint32_t uiTimer : c.armedBefore)
            T::StartTimer(*pCall, uiTimer, 100000);
        // Drops what making the call and preparing its timers may have logged.
        log.Take();
        pCall->SetState(c.iTo);
        EXPECT_EQ(pCall->GetState(), c.iTo);
        EXPECT_EQ(Ui(), c.ui);
        for (uint32_t uiTimer : c.set)
            EXPECT_TRUE(T::IsTimerSet(*pCall, uiTimer)) << CCall::GetTimerNameByIndex(uiTimer);
        for (uint32_t uiTimer : c.notSet)
            EXPECT_FALSE(T::IsTimerSet(*pCall, uiTimer)) << CCall::GetTimerNameByIndex(uiTimer);
        // Zero skips the check, for rows where the timer is not running or its interval is of no
        // interest.
        if (c.uiDataTimeout != 0) {
            EXPECT_EQ(T::Interval(*pCall, CCall::tmDataTimeout), c.uiDataTimeout);
        }
        EXPECT_EQ(log.Take(), c.log);
        End(pCall);
        // Discards messages left over from ending this call, which would otherwise show up in the
        // next row.
        Ui();
    }
}

// Entering Final has a fixed order. The statistics have to be read while the engine still runs, so
// GetStatistics and the sending come before Stop; the history entry goes to the window before
// msgCallEnded.
TEST_F(CallTest, FinalTakesStatisticsSendsThemStopsTheEngineThenCleansUpAndReportsInOrder)
{
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    engines.devices[IVoiceEngineFactory::kindPlayout] = {"Speaker A", "Speaker B"};
    ASSERT_TRUE(pCall->InitVoiceEngine());
    // A recognisable number, found again in the "SendCallStatistics 7" entry.
    static_cast<CFakeVoiceEngine*>(T::Engine(*pCall))->statistics.iPacketsReceived = 7;
    // An outgoing call that has not been connected, so the end tone is part of the sequence.
    T::ForceState(*pCall, CCall::stRemoteRinging);
    log.Take();
    Ui();

    pCall->SetState(CCall::stFinal);
    EXPECT_EQ(log.Take(), (std::vector<std::string> {"ReleaseCallLink 5", "open 1 Speaker B", "play 183",
                              "engine GetStatistics", "SendCallStatistics 7", "engine Stop"}));
    EXPECT_TRUE(T::IsTimerSet(*pCall, CCall::tmCleanupCall));
    EXPECT_EQ(T::Interval(*pCall, CCall::tmCleanupCall), 8000u);
    EXPECT_EQ(Ui(), (std::vector<std::string> {"msgAppendToHistory,", "msgCallEnded,", "msgUpdateCall,"}));
    EXPECT_TRUE(pCall->IsAppendedToHistory());

    // Without an engine the statistics are zero and still sent.
    auto pOther = MakeCall(CCall::ctInboundRelayed, 6);
    // Incoming and connected: no end tone is due, and without an engine there is nothing to stop,
    // which leaves two log entries.
    T::ForceState(*pOther, CCall::stConnected);
    pOther->SetState(CCall::stFinal);
    EXPECT_EQ(log.Take(), (std::vector<std::string> {"ReleaseCallLink 6", "SendCallStatistics 0"}));
    EXPECT_EQ(pOther->GetEndStatistics(), CCallStatistics {});

    // Both cleanup timers were armed for 8000 ms without the clock moving in between, so they fall
    // due together.
    RunFor(8000);
    EXPECT_EQ(events, (std::vector<int32_t> {CCall::evtCleanup, CCall::evtCleanup}));
    End(pCall);
    End(pOther);
}

// The log keeps each call's end with its cause, where it arose and the
// service's text, kept to one line.
TEST_F(CallTest, TheLogTellsHowEachCallEnded)
{
    Platform::CTestFolder folder;
    const CLogCapture capture(folder / "log.txt");
    auto pOut = MakeCall(CCall::ctOutboundRelayed, 5);
    T::Number(*pOut) = "+31201234567";
    T::ForceState(*pOut, CCall::stRemoteRinging);
    // Given before Final, because the log line is written on entering that state.
    pOut->SetEndCause(4, 2, "No answer\r\nfrom the peer");
    pOut->SetState(CCall::stFinal);
    auto pIn = MakeCall(CCall::ctInboundRelayed, 6);
    T::Number(*pIn) = "bob";
    T::ForceState(*pIn, CCall::stConnected);
    clock.Advance(3000);
    pIn->SetEndCause(1, 1, "");
    pIn->SetState(CCall::stFinal);
    const std::string sText = capture.GetText();
    // CR and LF each turn into a question mark, hence two of them. The direction shows as "to" or
    // "from". The second call's line is searched in two pieces, which leaves its number of seconds
    // open.
    for (const char* pszLine : {"Call 5 to \"+31201234567\" ended after 0 s: cause 4 at 2 \"No answer??from the peer\"",
             "Call 6 from \"bob\" ended after ", "s: cause 1 at 1 \"\""})
        EXPECT_NE(sText.find(pszLine), std::string::npos) << pszLine << "\n" << sText;
    RunFor(8000);
    End(pOut);
    End(pIn);
    Ui();
    log.Take();
}

// Cause 2 plays sound 182, other causes 183. Silence is kept for incoming calls, for calls that
// were connected, for cause 31, and while another call of the group is still ringing.
TEST_F(CallTest, EndToneOnlyForOutgoingCallsThatNeverConnected)
{
    struct TCase
    {
        const char* pszName;
        int32_t iType;
        int32_t iCause;
        bool bConnected;
        bool bGroupRinging;
        std::vector<std::string> plays;
    };
    const TCase cases[] = {
        {"busy", 2, 2, false, false, {"play 182"}},
        {"other cause", 4, 0, false, false, {"play 183"}},
        {"type 31", 31, 3, false, false, {"play 183"}},
        {"answered on another line", 2, 31, false, false, {}},
        {"connected", 2, 2, true, false, {}},
        {"incoming", 1, 2, false, false, {}},
        {"group still ringing", 4, 0, false, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto pCall = MakeCall(c.iType);
        CGroupStub group;
        group.ids = {5, 9};
        // Id 5 is the call under test and 9 its companion in the group. The call asks the host for
        // the states, so they are set here apart from the call's own.
        host.callStates = {{5, CCall::stFinal}, {9, c.bGroupRinging ? CCall::stRemoteRinging : CCall::stFinal}};
        T::SetCallGroup(*pCall, &group);
        T::ForceState(*pCall, CCall::stRemoteRinging);
        if (c.bConnected) {
            // Goes through SetState, not ForceState, so that the call notes its connection the
            // regular way.
            pCall->SetState(CCall::stConnected);
            clock.Advance(1500);
        }
        // Written straight into the field, as SetEndCause would also post messages for some
        // causes.
        T::EndCause(*pCall) = c.iCause;
        // Connecting logs entries too; they must not mix with those of the end.
        log.Take();
        pCall->SetState(CCall::stFinal);
        EXPECT_EQ(log.TakeMatching("play"), c.plays);
        End(pCall);
        Ui();
    }
}

// The duration runs from the first connect to the end, time on hold included, and is cut to whole
// seconds. A call that rang for 30 s without connecting has duration 0.
TEST_F(CallTest, DurationCountsWholeSecondsFromTheFirstConnect)
{
    auto pNever = MakeCall(CCall::ctOutboundRelayed);
    T::ForceState(*pNever, CCall::stRemoteRinging);
    clock.Advance(30000);
    pNever->SetState(CCall::stFinal);
    EXPECT_EQ(pNever->GetDuration(), 0u);

    auto pCall = MakeCall(CCall::ctOutboundRelayed, 6);
    T::ForceState(*pCall, CCall::stRemoteRinging);
    pCall->SetState(CCall::stConnected);
    // Remembered to show that returning from hold does not restart the measurement.
    const uint32_t uiConnectTick = T::ConnectTick(*pCall);
    const std::time_t tConnStart = pCall->GetConnectStartTime();
    RunFor(10000);
    pCall->SetState(CCall::stLocalHeld);
    RunFor(10000);
    // Removes the usage count of the first connect, so the empty log further down proves there is
    // no second one.
    log.Take();
    pCall->SetState(CCall::stConnected);
    // Again Connected: the first connect stays, the counter is not counted again.
    EXPECT_EQ(T::ConnectTick(*pCall), uiConnectTick);
    EXPECT_EQ(pCall->GetConnectStartTime(), tConnStart);
    EXPECT_EQ(log.Take(), std::vector<std::string> {});
    // ... but Duration and DataTimeout start anew from now.
    events.clear();
    // Stops short of the service's early-fire window, where its own thread
    // may fire the timers due at 15000.
    RunFor(15000 - CTimerService::kEarlyFireMs - 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), CCall::evtDataTimeout), 0);
    // Duration fires every 500 ms: just short of 15000 ms it has fired at 500 to 14500, which is
    // 29 times.
    EXPECT_EQ(std::count(events.begin(), events.end(), CCall::evtDuration), 29);
    // Completes the 15000 ms since the second connect, the interval of DataTimeout for a connected
    // relayed call.
    RunFor(CTimerService::kEarlyFireMs + 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), CCall::evtDataTimeout), 1);

    // So far 10000 + 10000 + 15000 = 35000 ms have passed since the first connect. The rest brings
    // it to 59900, which must give 59 and not be rounded to 60.
    clock.Advance(59900 - 35000);
    pCall->SetState(CCall::stFinal);
    EXPECT_EQ(pCall->GetDuration(), 59u);
    End(pNever);
    End(pCall);
}

// The call is driven through its CP2PReference base, as the kernel sees it, and each report has to
// raise exactly one event.
TEST_F(CallTest, WhatTheKernelRoutesToTheCallsIdRaisesItsEvent)
{
    struct TCase
    {
        const char* pszName;
        std::function<void(CP2PReference&)> route;
        int32_t iEvent;
    };
    const uint8_t payload[3] = {7, 8, 9};
    // Declared outside the table because the lambdas capture it by reference and run later.
    MediaInfo media;
    const TCase cases[] = {
        {"media", [&](CP2PReference& owner) { owner.OnData(payload, sizeof payload, 4, 12); }, CCall::evtRemoteData},
        {"keep-alive", [&](CP2PReference& owner) { owner.OnKeepAlive(payload, 2); }, CCall::evtTestMessage},
        {"link closed", [](CP2PReference& owner) { owner.OnLinkClosed(1); }, CCall::evtServerTimeout},
        {"public address", [&](CP2PReference& owner) { owner.OnSetupData(0, media); }, CCall::evtPublicAddressOk},
        {"probing gave up", [&](CP2PReference& owner) { owner.OnSetupData(10, media); },
            CCall::evtPublicAddressTimeout},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto pCall = MakeCall(CCall::ctOutboundP2P);
        events.clear();
        c.route(*pCall);
        EXPECT_EQ(events, std::vector<int32_t> {c.iEvent});
        End(pCall);
    }
}

// Result 1 accepts, 31 forwards; the other results here end the call. If the message brings no end
// cause, one is made from the result: 3 gives cause 29, 7 gives 28, and 40 gives 0 with the
// result's text. An end cause already in the message is kept.
TEST_F(CallTest, SetupAnswerRaisesTheEventOfItsResult)
{
    struct TCase
    {
        uint16_t uiResult;
        const char* pszResultText;
        bool bEndCauseGiven;
        int32_t iEvent;
        // The cause and text expected in the message after the call has handled it; compared for
        // evtRemoteEnd alone.
        uint16_t uiEndCause;
        const char* pszEndText;
        // What the call itself keeps as its end text. It is empty when the message brought its own
        // end cause, even though a result text was present.
        const char* pszStoredText;
    };
    const TCase cases[] = {
        {1, "", false, CCall::evtAccept, 0, "", ""},
        {3, "", false, CCall::evtRemoteEnd, 29, "", ""},
        {7, "", false, CCall::evtRemoteEnd, 28, "", ""},
        {31, "", false, CCall::evtForwarded, 0, "", ""},
        {40, "Rejected here", false, CCall::evtRemoteEnd, 0, "Rejected here", "Rejected here"},
        {40, "Rejected here", true, CCall::evtRemoteEnd, 6, "given", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.uiResult);
        auto pCall = MakeCall(CCall::ctOutboundRelayed);
        Message message;
        message.Header.uiMessageType = 302;
        message.HasResultV1 = true;
        message.ResultV1.uiResultCode = c.uiResult;
        message.ResultV1.sResultText = c.pszResultText;
        if (c.bEndCauseGiven) {
            message.HasEndCauseV1 = true;
            message.EndCauseV1.uiEndCause = 6;
            message.EndCauseV1.sText = "given";
        }
        events.clear();
        pCall->OnServerMessage(message);
        EXPECT_EQ(events, std::vector<int32_t> {c.iEvent});
        // The call writes the end cause into the message it was given, so the message is read
        // again after OnServerMessage.
        if (c.iEvent == CCall::evtRemoteEnd) {
            EXPECT_TRUE(message.HasEndCauseV1);
            EXPECT_EQ(message.EndCauseV1.uiEndCause, c.uiEndCause);
            EXPECT_EQ(message.EndCauseV1.sText, c.pszEndText);
        }
        EXPECT_EQ(pCall->GetEndCauseString(), c.pszStoredText);
        End(pCall);
    }
    EXPECT_TRUE(reports.GetReports().empty());
}

// The report needs three things together: source kind 1, no SAR element and no forward info.
// Lifting one of them, as rows two to four do, silences it.
TEST_F(CallTest, SetupAnswerKeepsItsElementsAndReportsAPeerWithoutSar)
{
    struct TCase
    {
        uint16_t uiSourceKind;
        bool bSar;
        bool bForwardInfo;
        bool bReport;
    };
    const TCase cases[] = {{1, false, false, true}, {1, true, false, false}, {1, false, true, false},
        {3, false, false, false}};
    for (const TCase& c : cases) {
        CRecordingErrorReportSink sink;
        auto pCall = MakeCall(CCall::ctOutboundP2P);
        // The name appears in the report's text as the other party.
        T::Name(*pCall) = "Alice";
        Message message;
        message.Header.uiMessageType = 302;
        message.Header.bForCall = true;
        message.HasSourceV3 = true;
        message.SourceV3.uiKind = c.uiSourceKind;
        message.HasSAREnabledV1 = c.bSar;
        message.HasForwardInfoV1 = c.bForwardInfo;
        message.HasResultV1 = true;
        message.ResultV1.uiResultCode = 30;
        // Kept as the SIP cause if the source kind is 3; for kind 1 the call's value stays at -1.
        message.ResultV1.uiResultDetail = 486;
        pCall->OnServerMessage(message);
        const auto got = sink.GetReports();
        ASSERT_EQ(got.size(), c.bReport ? 1u : 0u);
        if (c.bReport) {
            EXPECT_EQ(got[0].sSubject, "Non sar request to a sar-only client");
            EXPECT_EQ(got[0].sText, "Outbound\r\nOther party: Alice");
        }
        // The SIP cause of a type-3 peer's refusal.
        EXPECT_EQ(pCall->GetEndCauseSip(), c.uiSourceKind == 3 ? 486 : -1);
        End(pCall);
    }
    // Messages of other types map one to one; 309 and 310 raise nothing.
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    events.clear();
    // Nine messages but seven events: 309 and 310 fall out, and 311 follows directly after 308 in
    // the expected list.
    for (uint32_t uiType : {303u, 304u, 305u, 306u, 307u, 308u, 309u, 310u, 311u}) {
        Message message;
        message.Header.uiMessageType = uiType;
        pCall->OnServerMessage(message);
    }
    EXPECT_EQ(events,
        (std::vector<int32_t> {CCall::evtRinging, CCall::evtRemoteConnect, CCall::evtRemoteEnd, CCall::evtEndOk,
            CCall::evtRemoteHold, CCall::evtRemoteResume, CCall::evtAdditionalSessionInfo}));
    End(pCall);
}

// For causes concerning credit or time limits a second message says whether the call could not
// start or could not be completed. The text is handed to the window for causes 19 and 20 and then
// not stored; cause 30 does not store it either.
TEST_F(CallTest, EndCauseTellsTheWindow)
{
    struct TCase
    {
        int32_t iCause;
        // Chooses between msgNoCreditsToStartCall and msgNoCreditsToCompleteCall; it stands for
        // having been connected earlier, not for the present state.
        bool bConnected;
        std::vector<std::string> ui;
        const char* pszStored;
    };
    const TCase cases[] = {
        {5, false, {"msgBalanceTooLow,", "msgNoCreditsToStartCall,"}, "text"},
        {5, true, {"msgBalanceTooLow,", "msgNoCreditsToCompleteCall,"}, "text"},
        {6, false, {"msgDestinationNotFree,", "msgNoCreditsToStartCall,"}, "text"},
        {19, false, {"msgFreeTimeLimitReached, \"text\"", "msgNoCreditsToStartCall,"}, ""},
        {20, true, {"msgTestTimeLimitReached, \"text\"", "msgNoCreditsToCompleteCall,"}, ""},
        {29, false, {"msgOtherPartyNotFound, \"Alice\""}, "text"},
        {30, false, {"msgMaxFreeTrialCallsReached"}, ""},
        {4, false, {}, "text"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.iCause);
        auto pCall = MakeCall(CCall::ctOutboundRelayed);
        T::Name(*pCall) = "Alice";
        // Set directly, so no state change adds messages of its own to the list.
        T::WasConnected(*pCall) = c.bConnected;
        pCall->SetEndCause(c.iCause, 2, "text");
        EXPECT_EQ(pCall->GetEndCause(), c.iCause);
        EXPECT_EQ(pCall->GetEndLocation(), 2);
        EXPECT_EQ(pCall->GetEndCauseString(), c.pszStored);
        EXPECT_EQ(Ui(), c.ui);
        End(pCall);
        Ui();
    }
}

// Fires each timer once and checks its full effect. Most raise one event; the contact and beep
// timers speak to the window without an event, and HangingCall and TestTimer have no visible
// effect.
TEST_F(CallTest, EachTimerDoesWhatItsTableRowSays)
{
    struct TCase
    {
        uint32_t uiTimer;
        std::vector<int32_t> events;
        std::vector<std::string> ui;
        std::vector<std::string> plays;
    };
    const TCase cases[] = {
        {CCall::tmCleanupCall, {CCall::evtCleanup}, {}, {}},
        {CCall::tmAutoAddContact, {}, {"msgOptAddContact,"}, {}},
        {CCall::tmResponseExpected, {CCall::evtResponseTimeout}, {}, {}},
        {CCall::tmDataTimeout, {CCall::evtDataTimeout}, {}, {}},
        {CCall::tmDuration, {CCall::evtDuration}, {}, {}},
        {CCall::tmTicker, {CCall::evtStartSilenceTicker}, {}, {}},
        {CCall::tmNoAnswer, {CCall::evtNoAnswer}, {}, {}},
        {CCall::tmP2PConnectionTimeout, {CCall::evtP2PConnectionTimeout}, {}, {}},
        {CCall::tmDialingTimeout, {CCall::evtDialingTimeout}, {}, {}},
        {CCall::tmVoiceMail, {CCall::evtActivateVoiceMail}, {}, {}},
        {CCall::tmVoiceMailLimit, {CCall::evtLocalEnd}, {}, {}},
        {CCall::tmBeepTimer, {}, {"msgOneMinuteLeft,"}, {"play 874"}},
        {CCall::tmHangingCall, {}, {}, {}},
        {CCall::tmTestTimer, {}, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(CCall::GetTimerNameByIndex(c.uiTimer));
        auto pCall = MakeCall(CCall::ctOutboundRelayed);
        // Leads from the timer service's key back to the index; the name must be the same by
        // either way.
        EXPECT_EQ(pCall->GetTimerName(T::Key(*pCall, c.uiTimer)), CCall::GetTimerNameByIndex(c.uiTimer));
        T::StartTimer(*pCall, c.uiTimer, 1000);
        events.clear();
        log.Take();
        // Exactly the interval set above, so the timer falls due once within the run.
        RunFor(1000);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(Ui(), c.ui);
        EXPECT_EQ(log.TakeMatching("play"), c.plays);
        if (c.uiTimer == CCall::tmVoiceMailLimit) {
            // The voice mail limit ends the call as a local hang-up, and reason 38 tells it from
            // others.
            EXPECT_EQ(T::LocalEndReason(*pCall), 38u);
        }
        End(pCall);
        Ui();
    }
    // The name tables have gaps as well as ends: this event exists and is raised by its timer, yet
    // has no name. Likewise 34 is unnamed although 36 has a name.
    EXPECT_STREQ(CCall::GetEventName(CCall::evtNoAnswer), "unknown");
    EXPECT_STREQ(CCall::GetEventName(CCall::evtDtmf), "evtDtmf");
    EXPECT_STREQ(CCall::GetEventName(34), "unknown");
    EXPECT_STREQ(CCall::GetEventName(36), "evtVoiceEngineStopped");
    EXPECT_STREQ(CCall::GetStateName(12), "LocalAndRemoteHeld");
    EXPECT_STREQ(CCall::GetStateName(13), "unknown");
    EXPECT_STREQ(CCall::GetUiMessageName(22), "msgMaxFreeTrialCallsReached");
    EXPECT_STREQ(CCall::GetUiMessageName(29), "unknown");

    // DataTimeout raises nothing while it is to be ignored.
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    // The timer still runs and expires; the flag suppresses the event, not the timer.
    T::IgnoreDataTimeout(*pCall) = true;
    T::StartTimer(*pCall, CCall::tmDataTimeout, 1000);
    events.clear();
    RunFor(1000);
    EXPECT_TRUE(events.empty());
    End(pCall);
}

// A negative balance is credit and counts tenfold: -12 gives 120. Less the setup fee, divided by
// the price and multiplied by the unit, that is the talk time in seconds, and the beep comes 60 s
// before its end. 120 s is just enough for a warning and 119 s is not; 14450 s still gets one,
// 14460 s does not.
TEST_F(CallTest, OneMinuteWarningArmsOnlyWithEnoughButLimitedCredit)
{
    struct TCase
    {
        int64_t iBalance;
        bool bCharge;
        uint64_t uiSetup;
        // A price of 0 yields no warning, which also keeps it out of the division.
        uint64_t uiPrice;
        uint32_t uiUnit;
        uint32_t uiBeepMs; // 0: no warning
    };
    const TCase cases[] = {
        {-12, true, 0, 1, 1, 60000}, // credit 120 -> 120 s
        {-12, true, 1, 1, 1, 0}, // 119 s
        {-1446, true, 0, 1, 1, 0}, // 14460 s
        {-1445, true, 0, 1, 1, 14390000},
        {-12, false, 0, 1, 1, 0},
        {0, true, 0, 1, 1, 0},
        {-12, true, 0, 0, 1, 0},
        {-60, true, 0, 10, 6, 300000}, // 600 / 10 * 6 = 360 s
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.iBalance);
        auto pCall = MakeCall(CCall::ctOutboundRelayed);
        // The charge has to be known before the call connects, as the warning is armed on entering
        // Connected. Without a charge there is nothing to compute it from.
        if (c.bCharge)
            T::SetCharge(*pCall, c.iBalance, c.uiSetup, c.uiPrice, c.uiUnit);
        T::ForceState(*pCall, CCall::stRemoteRinging);
        pCall->SetState(CCall::stConnected);
        const uint32_t uiExpected = c.uiBeepMs;
        EXPECT_EQ(T::IsTimerSet(*pCall, CCall::tmBeepTimer), uiExpected != 0);
        if (uiExpected != 0) {
            // For the last row 360 s of talk time less 60 s make 300000 ms.
            EXPECT_EQ(T::Interval(*pCall, CCall::tmBeepTimer), uiExpected);
        }
        End(pCall);
        Ui();
    }
}

// The flag IsAppendedToHistory is followed through a group of two, a call without id, a hidden
// call and calls whose window has ended.
TEST_F(CallTest, HistoryEntryOncePerCallOrGroup)
{
    // In a group that never connected, only the last call to end appends.
    CGroupStub group;
    group.ids = {5, 6};
    auto pFirst = MakeCall(CCall::ctOutboundP2P, 5);
    auto pSecond = MakeCall(CCall::ctOutboundP2P, 6);
    T::SetCallGroup(*pFirst, &group);
    T::SetCallGroup(*pSecond, &group);
    // The group check asks the host for its members' states, so the host's table must agree with
    // the states forced below.
    host.callStates = {{5, CCall::stRemoteRinging}, {6, CCall::stLocalStarting}};
    T::ForceState(*pFirst, CCall::stRemoteRinging);
    T::ForceState(*pSecond, CCall::stLocalStarting);
    pFirst->SetState(CCall::stFinal);
    // ForceState and SetState do not touch the host's table. Unless the first call is marked as
    // ended here, the second would not count as the last one.
    host.callStates[5] = CCall::stFinal;
    EXPECT_FALSE(pFirst->IsAppendedToHistory());
    pSecond->SetState(CCall::stFinal);
    EXPECT_TRUE(pSecond->IsAppendedToHistory());
    // The first three-message sequence is missing its history entry: two messages from the first
    // call, then three from the second.
    EXPECT_EQ(Ui(), (std::vector<std::string> {"msgCallEnded,", "msgUpdateCall,", "msgAppendToHistory,",
                        "msgCallEnded,", "msgUpdateCall,"}));

    // A call without id sends a copy of its record.
    auto pNoId = MakeCall(CCall::ctOutboundRelayed, -1);
    T::Number(*pNoId) = "+4420123";
    T::ForceState(*pNoId, CCall::stRemoteRinging);
    pNoId->SetState(CCall::stFinal);
    EXPECT_TRUE(pNoId->IsAppendedToHistory());
    auto messages = window.TakeAll();
    ASSERT_GE(messages.size(), 1u);
    // A different message from the one for calls with an id, since the window has no id to look
    // the call up by.
    EXPECT_EQ(messages[0].wParam, CCall::msgAppendToHistoryV2);
    // The cast gives null for a payload of another type, which the assertion after it catches
    // before the record is read.
    auto* pCopy = dynamic_cast<CCall::TCallCopyPayload*>(messages[0].pPayload.get());
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->pCall->GetNumber(), "+4420123");
    EXPECT_EQ(pCopy->pCall->GetCallId(), -1);

    // Hidden calls and calls whose window is gone append nothing.
    auto pHidden = MakeCall(CCall::ctOutboundRelayed, 7);
    T::Hidden(*pHidden) = true;
    pHidden->SetState(CCall::stFinal);
    EXPECT_FALSE(pHidden->IsAppendedToHistory());
    // From here on messages find no window. The flag must then stay false, both with and without a
    // call id, as the entry was not delivered.
    window.End();
    auto pOrphan = MakeCall(CCall::ctOutboundRelayed, -1);
    pOrphan->SetState(CCall::stFinal);
    EXPECT_FALSE(pOrphan->IsAppendedToHistory());
    auto pOrphanWithId = MakeCall(CCall::ctOutboundRelayed, 8);
    pOrphanWithId->SetState(CCall::stFinal);
    EXPECT_FALSE(pOrphanWithId->IsAppendedToHistory());
    for (auto* p : {&pFirst, &pSecond, &pNoId, &pHidden, &pOrphan, &pOrphanWithId})
        End(*p);
}

// The history message carries the record as the call ended, so the window
// needs no kernel copy; a call still in progress hands its record over once
// (log-off, exit), as if it ended then, and its end appends nothing more.
TEST_F(CallTest, HistoryRecordsGoWithTheMessageOrAreTakenOnce)
{
    auto pEnded = MakeCall(CCall::ctOutboundRelayed, 4);
    T::Number(*pEnded) = "+3120";
    T::ForceState(*pEnded, CCall::stRemoteRinging);
    pEnded->SetState(CCall::stFinal);
    auto messages = window.TakeAll();
    ASSERT_GE(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, CCall::msgAppendToHistory);
    // The call's id travels beside the record.
    EXPECT_EQ(messages[0].lParam, 4);
    const auto* pCopy = dynamic_cast<CCall::TCallCopyPayload*>(messages[0].pPayload.get());
    ASSERT_TRUE(pCopy != nullptr && pCopy->pCall);
    EXPECT_EQ(pCopy->pCall->GetNumber(), "+3120");
    // The entry sent at the end has used up the record, so a later request gets null.
    EXPECT_EQ(pEnded->TakeHistoryRecord(), nullptr) << "already appended";

    auto pTalking = MakeCall(CCall::ctOutboundRelayed, 5);
    T::Number(*pTalking) = "+3121";
    T::ForceState(*pTalking, CCall::stConnected);
    // Makes the call look as if it had been talking for 61 s without moving the clock.
    T::SetTalking(*pTalking, 61'000);
    const std::unique_ptr<CCall> pRecord = pTalking->TakeHistoryRecord();
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->GetNumber(), "+3121");
    EXPECT_GE(pRecord->GetDuration(), 61u);
    // The record has an end time although the call it was taken from is still connected.
    EXPECT_NE(T::CallEnd(*pRecord), 0);
    EXPECT_EQ(pTalking->TakeHistoryRecord(), nullptr);
    // Drains the window so that the count below covers the real end alone.
    Ui();
    pTalking->SetState(CCall::stFinal);
    const std::vector<std::string> ui = Ui();
    EXPECT_EQ(std::count(ui.begin(), ui.end(), "msgAppendToHistory,"), 0) << "taken before";

    // Legs of a forked call that never connected share one record.
    CGroupStub group;
    group.ids = {6, 7};
    auto pFirst = MakeCall(CCall::ctOutboundP2P, 6);
    auto pSecond = MakeCall(CCall::ctOutboundP2P, 7);
    T::SetCallGroup(*pFirst, &group);
    T::SetCallGroup(*pSecond, &group);
    // The host holds plain pointers, which let one leg of the group find the other. They have to
    // be removed before the calls are destroyed.
    host.calls[6] = pFirst.get();
    host.calls[7] = pSecond.get();
    T::ForceState(*pFirst, CCall::stRemoteRinging);
    T::ForceState(*pSecond, CCall::stRemoteRinging);
    // The first leg asked hands over the record for the group; the second then has none, though it
    // was not asked before.
    EXPECT_NE(pFirst->TakeHistoryRecord(), nullptr);
    EXPECT_EQ(pSecond->TakeHistoryRecord(), nullptr);

    auto pHidden = MakeCall(CCall::ctOutboundRelayed, 8);
    T::Hidden(*pHidden) = true;
    T::ForceState(*pHidden, CCall::stConnected);
    EXPECT_EQ(pHidden->TakeHistoryRecord(), nullptr);
    // Clears the plain pointers before the loop below ends the calls they refer to.
    host.calls.clear();
    window.End();
    for (auto* p : {&pEnded, &pTalking, &pFirst, &pSecond, &pHidden})
        End(*p);
}

// Destroying a call outside Null is reported with the state's name, but its timers must go with
// it: a timer firing afterwards would reach a deleted object.
TEST_F(CallTest, DeletingALiveCallReportsItAndNoTimerOutlivesIt)
{
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    T::ForceState(*pCall, CCall::stRemoteRinging);
    pCall->SetState(CCall::stConnected);
    T::StartTimer(*pCall, CCall::tmBeepTimer, 500);
    T::StartTimer(*pCall, CCall::tmTicker, 700);
    // Destroys the call while it is connected, with the timers of that state and two more still
    // running.
    pCall.reset();
    const auto got = reports.GetReports();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sSubject, "Call not in state NULL yet");
    EXPECT_EQ(got[0].sText, "State = Connected");
    events.clear();
    // Far beyond the intervals of the timers left running, so a survivor would have shown itself.
    RunFor(200000);
    EXPECT_TRUE(events.empty());

    // A call in Null ends quietly, also with a suspended timer.
    auto pQuiet = MakeCall(CCall::ctOutboundRelayed);
    host.bAutoPhonebook = true;
    pQuiet->ArmAutoAddContact(1000);
    pQuiet.reset();
    RunFor(2000);
    // Still the one report from the first call; the second added none.
    EXPECT_EQ(reports.GetReports().size(), 1u);
}

// Engine reports 1, 5 and 3 become events, while 2 raises none. Of the public address results 0, 3
// and 10 raise one each and 4 is dropped.
TEST_F(CallTest, VoiceEngineEventsBecomeCallEvents)
{
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    events.clear();
    pCall->OnVoiceEngineEvent(1, 17);
    pCall->OnVoiceEngineEvent(5, 18);
    // The digit is the low byte: 0x135 leaves 0x35, the character '5'.
    pCall->OnVoiceEngineEvent(3, 0x135);
    pCall->OnVoiceEngineEvent(2, 19);
    EXPECT_EQ(events, (std::vector<int32_t> {CCall::evtPlayComplete, CCall::evtPlayCanceled, CCall::evtDtmf}));
    // The tag of the last sound report, 18. Neither the digit nor the unknown report after it has
    // overwritten the value.
    EXPECT_EQ(T::VoiceEngineValue(*pCall), 18u);
    EXPECT_EQ(T::DtmfDigit(*pCall), '5');
    // Public-address results: 0, 3 and 10 only.
    events.clear();
    MediaInfo record {};
    {
        Synchronization::CFrameworkLock lock;
        for (uint32_t uiResult : {0u, 3u, 10u, 4u})
            pCall->OnPublicAddressResult(uiResult, record);
    }
    EXPECT_EQ(events, (std::vector<int32_t> {CCall::evtPublicAddressOk, CCall::evtPublicAddressFail,
                          CCall::evtPublicAddressTimeout}));
    // A call of no known type routes nothing, but the event is seen first.
    T::SetType(*pCall, 0);
    events.clear();
    pCall->HandleEvent(CCall::evtLocalEnd);
    // The event is recorded before the call's type is looked at, so even a type without a routing
    // shows it.
    EXPECT_EQ(events, std::vector<int32_t> {CCall::evtLocalEnd});
    End(pCall);
}

} // namespace
} // namespace Zeq::Ng::Testing
