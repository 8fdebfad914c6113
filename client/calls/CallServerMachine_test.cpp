/*
 * Drives a CCall through complete outgoing and incoming calls by handing it numbered signalling
 * messages, timer runs and events, then checks the state it reaches. Each test builds its messages
 * with small helpers, feeds them to the call in protocol order and compares what the call sent,
 * logged and posted to the UI. Those recordings belong to the fixture and pile up until they are
 * taken, so a test empties them before the step it wants to judge. Table-driven tests also put
 * changed host settings back before the next row. The last test replaces the fixed order with
 * random input and checks that a call still winds down.
 */
#include <gtest/gtest.h>

#include <random>

#include "client/calls/Call.h"
#include "client/calls/CallTesting.h"
#include "client/calls/MediaInfoElement.h"
#include "client/kernel/TranslatedStrings.h"

namespace Zeq::Ng::Testing {
namespace {

using T = CCallTesting;
using Message = CVoipSignalingMessageV2;

// The helpers come in two groups: some build a message and the others bring a call to a known
// state. Calls from Outgoing and Incoming still have their first message waiting in kernel.sent,
// while ConnectedOutgoing hands over a call with the recordings already emptied.
class ServerMachineTest : public CCallFixture
{
protected:
    // Builds a 302 that serves both as acceptance and refusal, depending on uiResult: 1 lets the
    // call go on, 3 ends it. With uiKinds 0 the cipher list counts as empty although slot 0 is
    // still filled.
    static Message Answer(uint16_t uiResult, uint8_t uiKinds = 1, uint16_t uiKind = 1)
    {
        Message m;
        m.Header.uiMessageType = 302;
        m.HasResultV1 = true;
        m.ResultV1.uiResultCode = uiResult;
        m.HasMediaInfoV2 = true;
        // The IPv4 address is stored with its first octet in the lowest byte, so 0x7F gives 127
        // and 0x0C gives the last octet, 12.
        m.MediaInfoV2.tPublicAddress = {0x0C00007F, 7000};
        m.MediaInfoV2.uiNumberOfCodecs = 1;
        m.MediaInfoV2.aCodecs[0] = static_cast<Message::ECodec>(16);
        m.MediaInfoV2.bEncryptionEnabled = true;
        m.HasType308 = true;
        m.Type308.uiCount = uiKinds;
        m.Type308.aValues[0] = uiKind;
        return m;
    }
    static Message Signal(uint32_t uiType)
    {
        Message m;
        m.Header.uiMessageType = uiType;
        return m;
    }
    // The codec list is filled in either case; bMediaNow decides just whether an address comes
    // with it. Without the address the call has to wait for a later 311 before it can be accepted
    // locally.
    static Message IncomingSetup(bool bMediaNow)
    {
        Message m;
        m.Header.uiMessageType = 301;
        m.HasSourceV3 = true;
        m.SourceV3.uiKind = 2;
        m.SourceV3.sNumber = "+4420";
        m.HasCallIdV1 = true;
        m.CallIdV1.iCallId = 21;
        m.HasMediaInfoV2 = true;
        if (bMediaNow)
            m.MediaInfoV2.tPrivateAddress = {0x0C00007F, 7002};
        // Order and count both matter here. From 8 and 1 the call picks 1, so cutting the count to
        // 1 leaves 8 alone and the setup is refused.
        m.MediaInfoV2.uiNumberOfCodecs = 2;
        m.MediaInfoV2.aCodecs[0] = static_cast<Message::ECodec>(8);
        m.MediaInfoV2.aCodecs[1] = static_cast<Message::ECodec>(1);
        return m;
    }
    // Leaves the call in stLocalStarting with its 301 unread in kernel.sent. A test that checks
    // later messages must take that one first.
    std::unique_ptr<CCall> Outgoing()
    {
        auto pCall = MakeCall(0, -1);
        EXPECT_TRUE(pCall->StartOutboundPstnCall("+4420", 0, "", nullptr, nullptr, false));
        return pCall;
    }
    std::unique_ptr<CCall> ConnectedOutgoing()
    {
        // The steps mirror a real call: 302 accepts, 303 rings and 304 connects.
        auto pCall = Outgoing();
        Message answer = Answer(1);
        pCall->OnServerMessage(answer);
        Message ringing = Signal(303);
        pCall->OnServerMessage(ringing);
        Message connect = Signal(304);
        pCall->OnServerMessage(connect);
        EXPECT_EQ(pCall->GetState(), CCall::stConnected);
        // Emptying the recordings here means that whatever a test reads afterwards was caused by
        // its own steps and not by the set-up.
        kernel.TakeSentTypes();
        log.Take();
        Ui();
        return pCall;
    }
    // A nonzero iRefuse is the cause with which the call is turned down at once; 0 lets the setup
    // proceed.
    std::unique_ptr<CCall> Incoming(bool bMediaNow, int32_t iRefuse = 0)
    {
        auto pCall = MakeCall(0, -1);
        pCall->StartInboundPstnCall(IncomingSetup(bMediaNow), nullptr, iRefuse);
        return pCall;
    }
    // Ends the call through its cleanup.
    void Finish(std::unique_ptr<CCall>& pCall)
    {
        // A call in the middle of its life is forced to stFinal first, because cleanup is
        // delivered from that state. A call already in stNull skips both steps and so gets no
        // second cleanup.
        if (pCall->GetState() != CCall::stNull && pCall->GetState() != CCall::stFinal)
            pCall->SetState(CCall::stFinal);
        if (pCall->GetState() == CCall::stFinal)
            pCall->HandleEvent(CCall::evtCleanup);
        EXPECT_EQ(pCall->GetState(), CCall::stNull);
        // The pointer is taken by reference, so the caller's own pointer is empty after this.
        pCall.reset();
    }
};

// Follows one call through every signalling step of the normal path and checks at each step the
// state along with its side effects.
TEST_F(ServerMachineTest, OutgoingCallFromSetUpToEnd)
{
    auto pCall = Outgoing();
    EXPECT_EQ(pCall->GetState(), CCall::stLocalStarting);
    EXPECT_EQ(kernel.TakeSentTypes(), std::vector<uint32_t> {301});
    EXPECT_TRUE(T::IsTimerSet(*pCall, CCall::tmTicker));
    // This timer guards the wait for the 302. It must be gone once the answer has arrived, or it
    // would end an accepted call after 30 s.
    EXPECT_TRUE(T::IsTimerSet(*pCall, CCall::tmResponseExpected));
    EXPECT_EQ(Ui(), (std::vector<std::string> {"msgUpdateCall,", "msgAddCallToUI,", "msgConnecting,"}));

    log.Take();
    Message answer = Answer(1);
    pCall->OnServerMessage(answer);
    EXPECT_EQ(pCall->GetState(), CCall::stRemoteAccepted);
    EXPECT_EQ(pCall->GetMediaCipherKind(), 1);
    EXPECT_EQ(pCall->GetCodec(), 16u);
    EXPECT_FALSE(T::IsTimerSet(*pCall, CCall::tmResponseExpected));
    const auto actions = log.Take();
    // The first two entries are checked by position: the cipher is settled before the relay is
    // given its media settings. The engine start is merely searched for, so other entries may
    // surround it.
    EXPECT_EQ(actions.front(), "trace Call(5): media cipher AES-128 counter mode (1)");
    EXPECT_EQ(actions[1], "SetRelayMedia 5 1 cipher");
    EXPECT_NE(std::find(actions.begin(), actions.end(), "engine Start 16"), actions.end());
    // The microphone stays open on an outgoing call.
    EXPECT_EQ(std::find(actions.begin(), actions.end(), "engine MuteMicrophone 1"), actions.end());

    Message ringing = Signal(303);
    pCall->OnServerMessage(ringing);
    EXPECT_EQ(pCall->GetState(), CCall::stRemoteRinging);
    // The speaker is opened on the 303, before the call is connected, so sound from the far side
    // can be heard while it rings.
    EXPECT_EQ(log.TakeMatching("engine MuteSpeaker"), std::vector<std::string> {"engine MuteSpeaker 0"});
    Message connect = Signal(304);
    pCall->OnServerMessage(connect);
    EXPECT_EQ(pCall->GetState(), CCall::stConnected);
    Ui();

    // The last argument is the delay before cleanup in milliseconds. It shows up below as the
    // tmCleanupCall interval once the call is final, and running the clock for the same 2000 ms
    // brings the call to stNull.
    pCall->Hangup("", 1, 2000);
    EXPECT_EQ(pCall->GetState(), CCall::stLocalEnding);
    ASSERT_EQ(kernel.sent.size(), 1u);
    EXPECT_EQ(kernel.Last()->Header.uiMessageType, 305u);
    // The 305 asks for a reply, which is why the call stays in stLocalEnding until the 306 comes
    // in.
    EXPECT_TRUE(kernel.Last()->HasResponseRequiredV1);
    EXPECT_EQ(kernel.Last()->EndCauseV1.uiEndCause, 1);
    kernel.TakeSentTypes();
    Message ok = Signal(306);
    pCall->OnServerMessage(ok);
    EXPECT_EQ(pCall->GetState(), CCall::stFinal);
    EXPECT_EQ(pCall->GetEndCause(), 1);
    EXPECT_EQ(pCall->GetEndLocation(), 4);
    EXPECT_EQ(T::Interval(*pCall, CCall::tmCleanupCall), 2000u);
    RunFor(2000);
    EXPECT_EQ(pCall->GetState(), CCall::stNull);
    const auto ui = Ui();
    EXPECT_EQ(ui.back(), "msgCleanup,");
    pCall.reset();
}

// Each row breaks a fresh outgoing call before it rings and expects it to land directly in
// stFinal. The two rows that fail after an accepting 302 tell the server with a 305; the timeout
// and the refusal send nothing.
TEST_F(ServerMachineTest, OutgoingFailures)
{
    struct TCase
    {
        const char* pszName;
        std::function<void(CCall&)> act;
        int32_t iCause;
        int32_t iLocation;
        const char* pszText;
        // Holds message types sent after the set-up, since the 301 is taken before the row's
        // action runs.
        std::vector<uint32_t> sent;
    };
    const TCase cases[] = {
        {"no answer within 30 s", [this](CCall&) { RunFor(30000); }, 4, 4, "", {}},
        {"302 with result 3",
            [](CCall& call) {
                // Result 3 is a refusal by the other side and is stored with location 2, whereas
                // the failures found on this side carry location 4.
                Message m = Answer(3);
                call.OnServerMessage(m);
            },
            29, 2, "", {}},
        {"media path refused",
            [this](CCall& call) {
                // The host object is shared by the rows, so the flag has to go back to true before
                // the next call is built.
                host.bRelayAccepted = false;
                Message m = Answer(1);
                call.OnServerMessage(m);
                host.bRelayAccepted = true;
            },
            25, 4, "Unable to connect pstn session", {305}},
        {"voice channel refused",
            [this](CCall& call) {
                host.uiMethod = 2;
                host.sPeerAddress = "127.0.0.12";
                host.uiPeerPort = 7000;
                // This text must reappear in brackets inside the end cause string, which shows
                // that the reason for the refusal is passed on and not replaced by a general one.
                host.sRtpRefusal = "All sessions are in use";
                Message m = Answer(1, 0);
                call.OnServerMessage(m);
                host.sRtpRefusal.clear();
                // Going back to method 0 keeps the changed media path out of later calls.
                host.uiMethod = 0;
            },
            25, 4, "Unable to start vtp/rtp session (All sessions are in use)", {305}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto pCall = Outgoing();
        kernel.TakeSentTypes();
        // Emptied so that the check for engine starts covers this row alone.
        log.Take();
        c.act(*pCall);
        EXPECT_EQ(pCall->GetState(), CCall::stFinal);
        EXPECT_EQ(pCall->GetEndCause(), c.iCause);
        EXPECT_EQ(pCall->GetEndLocation(), c.iLocation);
        EXPECT_EQ(pCall->GetEndCauseString(), c.pszText);
        EXPECT_EQ(kernel.TakeSentTypes(), c.sent);
        // The engine was never started.
        EXPECT_TRUE(log.TakeMatching("engine Start").empty());
        Finish(pCall);
        Ui();
    }
}

// Covers a setup that has no media address yet. The call answers early, waits for the address, and
// starts ringing only when voice data proves that the path works.
TEST_F(ServerMachineTest, IncomingCallWithLateMediaRingsOnFirstDataAndIsAnswered)
{
    auto pCall = Incoming(false);
    EXPECT_EQ(pCall->GetState(), CCall::stRemoteStarting);
    ASSERT_EQ(kernel.sent.size(), 1u);
    EXPECT_EQ(kernel.Last()->Header.uiMessageType, 302u);
    // With no address to work with, the 302 lists four codecs. A setup that brings its address
    // gets one chosen codec instead.
    EXPECT_EQ(kernel.Last()->MediaInfoV2.uiNumberOfCodecs, 4);
    kernel.TakeSentTypes();

    Message late = IncomingSetup(true);
    // The late message reuses the setup's contents under type 311. It moves the call on without
    // sending anything, because the 302 has already gone out.
    late.Header.uiMessageType = 311;
    log.Take();
    pCall->OnServerMessage(late);
    EXPECT_EQ(pCall->GetState(), CCall::stLocalAccepted);
    EXPECT_TRUE(kernel.TakeSentTypes().empty());
    EXPECT_EQ(log.TakeMatching("engine MuteMicrophone"), std::vector<std::string> {"engine MuteMicrophone 1"});

    uint8_t payload[20] = {};
    // The first packet is the trigger for ringing: it sends the 303, presents the call to the user
    // and is itself passed to the engine, so no sound is lost.
    pCall->OnRemoteData(payload, sizeof payload, 1);
    EXPECT_EQ(pCall->GetState(), CCall::stLocalRinging);
    EXPECT_EQ(kernel.TakeSentTypes(), std::vector<uint32_t> {303});
    const auto ui = Ui();
    EXPECT_NE(std::find(ui.begin(), ui.end(), "msgPresentInboundCall,"), ui.end());
    const auto inserted = log.TakeMatching("engine InsertSound");
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_NE(inserted[0].find(" 1 0"), std::string::npos);

    pCall->Answer();
    EXPECT_EQ(pCall->GetState(), CCall::stConnected);
    EXPECT_EQ(kernel.TakeSentTypes(), std::vector<uint32_t> {304});
    End(pCall);
}

TEST_F(ServerMachineTest, IncomingCallWithMediaAnswersTheChosenCodecOrIsRefused)
{
    auto pCall = Incoming(true);
    EXPECT_EQ(pCall->GetState(), CCall::stLocalAccepted);
    ASSERT_EQ(kernel.sent.size(), 1u);
    EXPECT_EQ(kernel.Last()->ResultV1.uiResultCode, 1);
    EXPECT_EQ(kernel.Last()->MediaInfoV2.uiNumberOfCodecs, 1);
    // The setup offered 8 and then 1; the answer names 1, so the first entry is not taken blindly.
    EXPECT_EQ(static_cast<uint32_t>(kernel.Last()->MediaInfoV2.aCodecs[0]), 1u);
    kernel.TakeSentTypes();
    End(pCall);

    // Another call is active: refused with its cause, stored as busy.
    auto pRefused = Incoming(true, 7);
    EXPECT_EQ(pRefused->GetState(), CCall::stFinal);
    ASSERT_EQ(kernel.sent.size(), 1u);
    EXPECT_EQ(kernel.Last()->ResultV1.uiResultCode, 30);
    // The cause on the wire and the stored one differ: the server is told 7, as passed in, while
    // the call itself keeps 2 with its own text.
    EXPECT_EQ(kernel.Last()->EndCauseV1.uiEndCause, 7);
    EXPECT_EQ(pRefused->GetEndCause(), 2);
    EXPECT_EQ(pRefused->GetEndCauseString(), "Multicalls not allowed");
    const auto ui = Ui();
    EXPECT_NE(std::find(ui.begin(), ui.end(), "msgAddCallToUI,"), ui.end());
    kernel.TakeSentTypes();
    Finish(pRefused);

    // Nothing acceptable offered: refused with 21 before any answer.
    Message setup = IncomingSetup(true);
    // Hides the second entry and leaves just codec 8, which the call does not accept.
    setup.MediaInfoV2.uiNumberOfCodecs = 1;
    auto pNoCodec = MakeCall(0, -1);
    pNoCodec->StartInboundPstnCall(setup, nullptr, 0);
    EXPECT_EQ(pNoCodec->GetState(), CCall::stFinal);
    ASSERT_EQ(kernel.sent.size(), 1u);
    EXPECT_EQ(kernel.Last()->ResultV1.uiResultCode, 30);
    EXPECT_EQ(kernel.Last()->EndCauseV1.uiEndCause, 21);
    kernel.TakeSentTypes();
    Finish(pNoCodec);
}

// Checks how an end cause is translated when the call was never answered. The result depends on
// which side ends it and on which side it is ringing.
TEST_F(ServerMachineTest, EndsWhileRinging)
{
    struct TCase
    {
        const char* pszName;
        bool bIncoming;
        bool bLocal;
        int32_t iFarCause; // -1: no end cause element
        // Read for local hang-ups only; rows ended by the far end carry -1 as a filler.
        int32_t iSentCause;
        int32_t iStored;
        const char* pszStoredText;
    };
    // From the far end, cause 1 and a missing cause are both stored as 3, while 6 is kept. Reason
    // 1 from a local hang-up becomes 24 both on the wire and in the record when ringing here, but
    // is sent as 1 and stored as 3 when ringing there.
    const TCase cases[] = {
        {"far end with cause 1 while ringing here", true, false, 1, -1, 3, "gone"},
        {"far end with cause 6 while ringing here", true, false, 6, -1, 6, ""},
        {"far end without a cause while ringing here", true, false, -1, -1, 3, ""},
        {"hang-up with reason 1 while ringing here", true, true, 0, 24, 24, ""},
        {"hang-up with reason 1 while ringing there", false, true, 0, 1, 3, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::unique_ptr<CCall> pCall;
        if (c.bIncoming) {
            pCall = Incoming(true);
            // An accepted incoming call does not ring until data arrives, so a small packet is
            // needed to reach the state under test.
            uint8_t payload[4] = {};
            pCall->OnRemoteData(payload, 4, 1);
            ASSERT_EQ(pCall->GetState(), CCall::stLocalRinging);
        } else {
            pCall = Outgoing();
            Message answer = Answer(1);
            pCall->OnServerMessage(answer);
            Message ringing = Signal(303);
            pCall->OnServerMessage(ringing);
            ASSERT_EQ(pCall->GetState(), CCall::stRemoteRinging);
        }
        kernel.TakeSentTypes();
        if (c.bLocal) {
            pCall->Hangup("", 1, 8000);
            ASSERT_EQ(kernel.sent.size(), 1u);
            EXPECT_EQ(kernel.Last()->EndCauseV1.uiEndCause, c.iSentCause);
            EXPECT_EQ(pCall->GetState(), CCall::stLocalEnding);
        } else {
            Message end = Signal(305);
            if (c.iFarCause >= 0) {
                end.HasEndCauseV1 = true;
                end.EndCauseV1.uiEndCause = static_cast<uint16_t>(c.iFarCause);
                // The same text goes with causes 1 and 6, yet only the row with cause 1 expects to
                // find it stored.
                end.EndCauseV1.sText = "gone";
            }
            pCall->OnServerMessage(end);
            EXPECT_EQ(pCall->GetState(), CCall::stFinal);
        }
        // For a local hang-up this runs while the call is still in stLocalEnding, so the cause
        // must be stored before any reply.
        EXPECT_EQ(pCall->GetEndCause(), c.iStored);
        EXPECT_EQ(pCall->GetEndCauseString(), c.pszStoredText);
        kernel.TakeSentTypes();
        Finish(pCall);
        Ui();
    }
}

TEST_F(ServerMachineTest, RingbackStopsOnOtherEventsAndHeldStatesIgnoreEverything)
{
    auto pCall = Outgoing();
    Message answer = Answer(1);
    pCall->OnServerMessage(answer);
    Message ringing = Signal(303);
    pCall->OnServerMessage(ringing);
    Ui();
    // An event with no transition from this state still stops the ringback tone, and the call goes
    // on ringing.
    pCall->HandleEvent(CCall::evtLocalConnect);
    EXPECT_EQ(Ui(), std::vector<std::string> {"msgStopRingback,"});
    EXPECT_EQ(pCall->GetState(), CCall::stRemoteRinging);
    kernel.TakeSentTypes();

    for (int32_t iState : {CCall::stRemoteHeld, CCall::stLocalAndRemoteHeld}) {
        // The state is set directly, and then event numbers 0 to 36 are tried in turn. None may
        // change the state, send a message or reach the UI.
        T::ForceState(*pCall, iState);
        for (int32_t iEvent = 0; iEvent <= 36; ++iEvent)
            pCall->HandleEvent(iEvent);
        EXPECT_EQ(pCall->GetState(), iState);
    }
    EXPECT_EQ(Ui(), std::vector<std::string> {});
    EXPECT_TRUE(kernel.TakeSentTypes().empty());
    // The held state has just been shown to ignore these events, so the call is put back into a
    // ringing state before it is ended.
    T::ForceState(*pCall, CCall::stRemoteRinging);
    End(pCall);
}

// Sends the same 311 before and during ringing. The relay is updated and the timestamp is 0 both
// times, but the new codec 18 and cipher 3 are taken over only while ringing; before that 16 and 1
// stay.
TEST_F(ServerMachineTest, AdditionalSessionInfoResetsMediaAndSilencesDataTimeout)
{
    for (bool bRinging : {false, true}) {
        auto pCall = Outgoing();
        Message answer = Answer(1);
        pCall->OnServerMessage(answer);
        if (bRinging) {
            Message ringing = Signal(303);
            pCall->OnServerMessage(ringing);
        }
        log.Take();
        Message update = Answer(1, 1, 3);
        update.Header.uiMessageType = 311;
        update.MediaInfoV2.aCodecs[0] = static_cast<Message::ECodec>(18);
        pCall->OnServerMessage(update);
        EXPECT_EQ(log.TakeMatching("UpdateRelayMedia").size(), 1u);
        EXPECT_EQ(pCall->GetCodec(), bRinging ? 18u : 16u);
        EXPECT_EQ(pCall->GetMediaCipherKind(), bRinging ? 3 : 1);
        EXPECT_EQ(T::RtpTimestamp(*pCall), 0u);
        // Cleared so that the count covers just the 70 s that follow, in which no data arrives and
        // no data timeout may be raised.
        events.clear();
        RunFor(70000);
        EXPECT_EQ(std::count(events.begin(), events.end(), CCall::evtDataTimeout), 0);
        End(pCall);
        Ui();
    }
}

// Local frames keep going out during the first 500 ms of a hold, so that the tone reaches the far
// end before the engine is stopped.
TEST_F(ServerMachineTest, HoldSendsTheHoldToneForHalfASecondThenHoldsTheEngine)
{
    auto pCall = ConnectedOutgoing();
    pCall->SetLocalHold(true, false);
    EXPECT_EQ(pCall->GetState(), CCall::stLocalHeld);
    EXPECT_EQ(log.TakeMatching("play"), std::vector<std::string> {"play 835"});
    uint8_t frame[38] = {};
    pCall->HandleEvent(CCall::evtLocalData, frame, sizeof frame);
    // Checks the edge from below: the frames at 0 ms and 499 ms are both sent, which gives the two
    // SendMedia entries.
    clock.Advance(499);
    pCall->HandleEvent(CCall::evtLocalData, frame, sizeof frame);
    EXPECT_EQ(log.TakeMatching("SendMedia").size(), 2u);
    // At exactly 500 ms the next frame puts the engine on hold instead of being sent. The second
    // frame adds nothing, so the whole log is a single entry.
    clock.Advance(1);
    pCall->HandleEvent(CCall::evtLocalData, frame, sizeof frame);
    pCall->HandleEvent(CCall::evtLocalData, frame, sizeof frame);
    EXPECT_EQ(log.Take(), std::vector<std::string> {"engine Hold"});

    pCall->SetLocalHold(false, false);
    EXPECT_EQ(pCall->GetState(), CCall::stConnected);
    EXPECT_EQ(log.TakeMatching("engine Resume"), std::vector<std::string> {"engine Resume"});
    pCall->HandleEvent(CCall::evtLocalData, frame, sizeof frame);
    EXPECT_EQ(log.TakeMatching("SendMedia").size(), 1u);
    End(pCall);
}

TEST_F(ServerMachineTest, OneMinuteWarningAndLogOffWhileConnected)
{
    auto pCall = Outgoing();
    // Set before the call connects, so the charge is in place when the 304 starts the one-minute
    // beep timer.
    T::SetCharge(*pCall, -12, 0, 1, 1);
    Message answer = Answer(1);
    pCall->OnServerMessage(answer);
    Message connect = Signal(304);
    pCall->OnServerMessage(connect);
    EXPECT_TRUE(T::IsTimerSet(*pCall, CCall::tmBeepTimer));
    EXPECT_EQ(T::Interval(*pCall, CCall::tmBeepTimer), 60000u);
    host.bLoggedOn = false;
    // Half a second of running time is enough for the call to notice the lost log-on and end
    // itself with cause 22.
    RunFor(500);
    EXPECT_EQ(pCall->GetState(), CCall::stFinal);
    EXPECT_EQ(pCall->GetEndCause(), 22);
    EXPECT_EQ(pCall->GetEndLocation(), 4);
    Finish(pCall);
}

TEST_F(ServerMachineTest, MissedCallRecord)
{
    // A one-entry table pins the wording, so the check does not depend on the regular text. It is
    // in place just while the record is built and is swapped out right after.
    InstallStringTable({{307, "You have missed a call from %s."}});
    CCall record;
    TDateTime when;
    when.tDate = {2026, 3, 7};
    when.tTime = {10, 20, 30};
    record.InitMissedCallRecord("+4420", when);
    InstallStringTable(GetEnglishStringTable());
    EXPECT_EQ(record.GetNumber(), "+4420");
    EXPECT_EQ(record.GetEndCause(), 3);
    EXPECT_EQ(record.GetEndLocation(), 2);
    EXPECT_EQ(record.GetCallType(), CCall::ctInboundRelayed);
    EXPECT_EQ(record.GetEndCauseString(), "You have missed a call from +4420.");
    EXPECT_EQ(record.GetCallId(), -1);
    EXPECT_EQ(record.GetState(), CCall::stNull);
    std::tm local {};
    const std::time_t tStart = record.GetStartTime();
    // The start time is compared in local time, so the expected hour and day hold in whatever time
    // zone the test runs.
    localtime_r(&tStart, &local);
    EXPECT_EQ(local.tm_hour, 10);
    EXPECT_EQ(local.tm_mday, 7);
}

TEST_F(ServerMachineTest, RandomEventsNeverLeaveATimerOrASecondCleanup)
{
    // A fixed seed gives the same sequence on each run, so a failing round number can be
    // reproduced.
    std::mt19937 random(20261214);
    for (int iRound = 0; iRound < 40; ++iRound) {
        // Even rounds are outgoing. Odd ones alternate: rounds 1 and 5 bring media with the setup,
        // rounds 3 and 7 leave it out.
        auto pCall = (iRound % 2 == 0) ? Outgoing() : Incoming(iRound % 4 == 1);
        for (int iStep = 0; iStep < 60; ++iStep) {
            // Picks 3 to 5 all fall through to a bare event, so about half of the steps are events
            // and the rest are split between messages, time and data.
            const int iPick = static_cast<int>(random() % 6);
            if (iPick == 0) {
                const uint32_t uiTypes[] = {302, 303, 304, 305, 306, 307, 308, 311};
                Message m = Answer(static_cast<uint16_t>(random() % 4));
                // Overwrites the 302 with one of eight types, so a message may carry a body that
                // does not belong to its type.
                m.Header.uiMessageType = uiTypes[random() % 8];
                m.HasResponseRequiredV1 = random() % 2 == 0;
                pCall->OnServerMessage(m);
            } else if (iPick == 1) {
                // Up to 39999 ms, which is long enough to run past the 30 s wait for an answer.
                RunFor(random() % 40000);
            } else if (iPick == 2) {
                uint8_t frame[38] = {};
                pCall->HandleEvent(static_cast<int32_t>(random() % 2 == 0 ? CCall::evtLocalData : CCall::evtRemoteData),
                    frame, sizeof frame, static_cast<uint16_t>(iStep));
            } else {
                pCall->HandleEvent(static_cast<int32_t>(random() % 37));
            }
        }
        // Whatever happened, the call winds down to Null.
        RunFor(200000);
        // Ending is tried twice with long runs around it, since random steps may have left the
        // call in a state where one end event plus its timers is not enough.
        pCall->HandleEvent(CCall::evtLocalEnd);
        RunFor(200000);
        pCall->HandleEvent(CCall::evtLocalEnd);
        RunFor(200000);
        if (pCall->GetState() == CCall::stFinal)
            pCall->HandleEvent(CCall::evtCleanup);
        EXPECT_EQ(pCall->GetState(), CCall::stNull) << iRound;
        for (uint32_t uiTimer = 0; uiTimer < CCall::kTimerCount; ++uiTimer)
            EXPECT_FALSE(T::IsTimerSet(*pCall, uiTimer)) << iRound << " " << uiTimer;
        const auto ui = Ui();
        // The UI list is emptied once per round, so this counts cleanups over the whole life of
        // one call.
        EXPECT_LE(std::count(ui.begin(), ui.end(), "msgCleanup,"), 1) << iRound;
        kernel.TakeSentTypes();
        log.Take();
        pCall.reset();
    }
    EXPECT_TRUE(reports.GetReports().empty());
}

} // namespace
} // namespace Zeq::Ng::Testing
