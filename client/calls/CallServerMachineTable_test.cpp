// Every (state, event) row of the relayed-call machine as data: what goes to
// the service, what the engines, the transport and the sound slots see, what
// the window hears, and the state the call is left in.
#include <gtest/gtest.h>

#include "client/calls/Call.h"
#include "client/calls/CallTesting.h"

namespace Zeq::Ng::Testing {
namespace {

using T = CCallTesting;
using Message = CVoipSignalingMessageV2;

// Drives single transitions of RunServerCallMachine: Prepare supplies a call in the row's starting
// state, Fire delivers one event, and Make builds the message that the event carries. The
// overrides add what is special to relayed calls, namely their messages, the voice channel and the
// logged-off host. The host object is shared by the rows of the test, so an override that changes
// it has to put it back.
class ServerMachineTableTest : public CCallTableFixture
{
protected:
    // What the other events carry.
    enum EPayload {
        // Numbering goes on after pHangup of the base fixture. That one has to stay the highest
        // value there, or two payloads would share a number and Make would build the wrong
        // message. pNone and pFrame, used in the rows, come from the base as well.
        pEndRequired = pHangup + 1, // 305 with cause 6 "busy" and ResponseRequiredV1
        pEndCause1, // 305 with cause 1 "gone"
        pEndBare, // 305 without elements
        pAnswer, // 302 result 1, codec 16, kind 1 in element 308
        pSetup, // 301 with media, codecs 8 and 1
        pLateMedia, // 311 with media, codec 1, no element 308, encryption on
        pUpdate, // 311 with codec 18 and kind 3
        pLoggedOff, // nothing, while the kernel is logged off
    };

    // 5 is the id of the call in expected strings such as SetRelayMedia 5. With it the host names
    // this call as the connected one, so a far end in stConnected expects play 183. Another number
    // would silence that row, while the stLocalHeld row would still play the sound.
    ServerMachineTableTest() { host.iConnectedCall = 5; }

    // Builds the message for one payload; a payload without a case here gives an empty one. The
    // Has flags matter as much as the values, since the machine passes over an optional element
    // whose flag is false.
    Message Make(int32_t iPayload) override
    {
        Message m;
        switch (iPayload) {
        case pEndRequired:
            // The arguments are the cause and whether a response is required. Of the three end
            // messages only this one makes the machine answer with 306. Its cause 6 must come
            // through unchanged at location 2, except in stLocalEnding, where the 306 is still
            // expected but no cause is recorded.
            return EndMessage(6, true);
        case pEndCause1:
            // Cause 1 matters in stLocalRinging, where it has to turn into 3 with the text kept.
            return EndMessage(1, false);
        case pEndBare:
            // -1 leaves the cause element out, so the machine has to fall back on its defaults: 1
            // in stRemoteStarting, 24 in stRemoteAccepted and stRemoteRinging, 3 in
            // stLocalRinging.
            return EndMessage(-1, false);
        case pAnswer:
        case pUpdate:
            // The type completes the message but does not steer the machine: RunServerCallMachine
            // goes by the event in the row and does not read the header.
            m.Header.uiMessageType = iPayload == pAnswer ? 302 : 311;
            // The result code below is filled in for both payloads, but the flag is raised only
            // for the answer. OutgoingAcceptance tests the flag before the code.
            m.HasResultV1 = iPayload == pAnswer;
            m.ResultV1.uiResultCode = 1;
            m.HasMediaInfoV2 = true;
            m.MediaInfoV2.tPublicAddress = {0x0C00007F, 7000};
            m.MediaInfoV2.uiNumberOfCodecs = 1;
            // Different codecs keep the answer and the update apart in the rows: 16 has to arrive
            // as engine Start 16, and 18 as engine ChangeCodec 18.
            m.MediaInfoV2.aCodecs[0] = static_cast<Message::ECodec>(iPayload == pAnswer ? 16 : 18);
            m.MediaInfoV2.bEncryptionEnabled = true;
            m.HasType308 = true;
            m.Type308.uiCount = 1;
            // Kind 1 makes TakeCipherKind key the SRTP session and comes back as SetRelayMedia 5
            // 1. Kind 3 of the update is read only in stRemoteRinging; the stRemoteAccepted row
            // expects a 3 as well, but there it is the kind the prepared call already had.
            m.Type308.aValues[0] = iPayload == pAnswer ? 1 : 3;
            break;
        case pSetup:
        case pLateMedia:
            m.Header.uiMessageType = iPayload == pSetup ? 301 : 311;
            m.HasCallIdV1 = true;
            // 21 differs from the call's own id 5, so AllocateServerLineCallId 21 shows that the
            // line was taken from the setup.
            m.CallIdV1.iCallId = 21;
            m.HasMediaInfoV2 = true;
            // Only the private port is set. That is enough to keep IncomingSetup out of its branch
            // for zero ports, so the setup row runs right through to stLocalAccepted instead of
            // stopping in stRemoteStarting.
            m.MediaInfoV2.tPrivateAddress = {0x0C00007F, 7002};
            // Neither payload has element 308, so this flag alone has to give kind 3.
            m.MediaInfoV2.bEncryptionEnabled = true;
            // The setup lists 8 before 1 and its row expects engine Start 1, so the row covers
            // ChooseCodec passing over the first entry. The late media counts one codec, so the
            // second entry written below does not count for it.
            m.MediaInfoV2.uiNumberOfCodecs = iPayload == pSetup ? 2 : 1;
            m.MediaInfoV2.aCodecs[0] = static_cast<Message::ECodec>(iPayload == pSetup ? 8 : 1);
            m.MediaInfoV2.aCodecs[1] = static_cast<Message::ECodec>(1);
            break;
        default:
            break;
        }
        return m;
    }
    // Media runs from the acceptance on, on voice channel 42.
    std::unique_ptr<CCall> Prepare(const TCallTableRow& row) override
    {
        // The comparison relies on the order of the state constants: states after stRemoteStarting
        // are prepared with media, the others without. The 42 comes back as StopRtpSession 42
        // where the machine closes the channel; rows that start in stLocalStarting or
        // stRemoteStarting have no such entry.
        return PrepareCall(row, row.iState > CCall::stRemoteStarting, 42);
    }
    void Fire(CCall& call, const TCallTableRow& row) override
    {
        // pLoggedOff describes the host and not a message, so it is handled here and the event
        // goes straight to the call without data.
        if (row.ePayload != pLoggedOff) {
            CCallTableFixture::Fire(call, row);
            return;
        }
        host.bLoggedOn = false;
        call.HandleEvent(row.iEvent);
        // Put back because the rows that follow use the same host. In stConnected and stLocalHeld
        // a host left logged off would turn a plain evtDuration into an end with cause 22.
        host.bLoggedOn = true;
    }
};

// The type matters to the machine too: OutgoingAcceptance refuses a call that is not outbound, so
// the evtAccept row needs this one. The rows in stConnected, stLocalHeld, stLocalEnding and
// stFinal use it as well.
constexpr int32_t kCallServerMachineTableOut = CCall::ctOutboundRelayed;
// Used for the states that an incoming call passes before it is answered, which are
// stRemoteStarting, stLocalAccepted and stLocalRinging, and for the set-up by evtRemoteStart.
constexpr int32_t kCallServerMachineTableIn = CCall::ctInboundRelayed;

// The lists are written in the order in which the code acts. In stRemoteRinging evtDataTimeout
// closes the channel before it sends the 305, so StopRtpSession 42 stands ahead of engine
// GetStatistics; evtNoAnswer sends first, so the two stand the other way round. The statistics
// belong to the requests: rows that expect a 305 or 306 have engine GetStatistics too, while rows
// with 303 or 304 do not. Swapping two steps in the machine therefore means changing the row.
TEST_F(ServerMachineTableTest, EveryRowOfTheTable)
{
    using C = CCall;
    // Columns are call type, state before, event, payload, requests sent, calls to engine,
    // transport and sounds, window messages, end cause, end location, state after and, in some
    // rows, the end text. Cause and location stay 0 where the step records no end, as in
    // stLocalEnding. FinalTone stands in outgoing rows that reach stFinal before stConnected or
    // from stLocalEnding, Final in incoming, connected and held ones. The two lists of FinalUi
    // hold what comes before and after the messages of the final state itself: msgStopRing goes in
    // the first, msgCallFailed in the second.
    const TCallTableRow rows[] = {
        {kCallServerMachineTableOut, C::stNull, C::evtLocalStart, pNone, {"301 codecs 4"}, {"AllocateServerCallId 4"},
            {"msgUpdateCall,", "msgAddCallToUI,", "msgConnecting,"}, 0, 0, C::stLocalStarting},
        {kCallServerMachineTableIn, C::stNull, C::evtRemoteStart, pSetup, {"302 result 1 codecs 1"},
            {"AllocateServerLineCallId 21", "trace Call(5): media cipher CryptoAPI stream cipher (3)",
                "SetRelayMedia 5 3 cipher", "engine Start 1", "engine MuteMicrophone 1"},
            {"msgUpdateBanner,", "msgUpdateCall,"}, 0, 0, C::stLocalAccepted},
        {kCallServerMachineTableOut, C::stFinal, C::evtStartSilenceTicker, pNone, {}, {}, {}, 0, 0, C::stFinal},
        {kCallServerMachineTableOut, C::stFinal, C::evtCleanup, pNone, {}, {}, {"msgUpdateCall,", "msgCleanup,"}, 0, 0, C::stNull},
        {kCallServerMachineTableOut, C::stFinal, C::evtLocalEnd, pNone, {}, {}, {"msgUpdateCall,", "msgCleanup,"}, 0, 0, C::stNull},
        {kCallServerMachineTableOut, C::stFinal, C::evtRemoteEnd, pEndRequired, {}, {}, {}, 0, 0, C::stFinal},
        {kCallServerMachineTableOut, C::stLocalStarting, C::evtStartSilenceTicker, pNone, {}, {"play 718"}, {}, 0, 0,
            C::stLocalStarting},
        {kCallServerMachineTableOut, C::stLocalStarting, C::evtResponseTimeout, pNone, {}, FinalTone(),
            FinalUi({}, {"msgCallFailed,"}), 4, 4, C::stFinal},
        {kCallServerMachineTableOut, C::stLocalStarting, C::evtRemoteEnd, pEndRequired, {"306"},
            FinalTone({"engine GetStatistics"}),
            FinalUi({"msgDestinationNotFree,", "msgNoCreditsToStartCall,"}, {"msgCallFailed,"}), 6, 2,
            C::stFinal},
        {kCallServerMachineTableOut, C::stLocalStarting, C::evtLocalEnd, pHangup, {"305 cause 1 response required"},
            {"engine GetStatistics"}, {"msgUpdateCall,"}, 1, 4, C::stLocalEnding},
        {kCallServerMachineTableOut, C::stLocalStarting, C::evtAccept, pAnswer, {},
            {"trace Call(5): media cipher AES-128 counter mode (1)", "SetRelayMedia 5 1 cipher",
                "engine Start 16"},
            {"msgUpdateBanner,", "msgUpdateCall,", "msgUpdateBanner,"}, 0, 0, C::stRemoteAccepted},
        {kCallServerMachineTableOut, C::stLocalStarting, C::evtServerTimeout, pNone, {}, FinalTone(), FinalUi(), 4, 2, C::stFinal},
        {kCallServerMachineTableOut, C::stLocalStarting, C::evtRinging, pNone, {}, {}, {}, 0, 0, C::stLocalStarting},
        {kCallServerMachineTableIn, C::stRemoteStarting, C::evtAdditionalSessionInfo, pLateMedia, {},
            {"SetRelayMedia 5 3 cipher", "engine Start 1", "engine MuteMicrophone 1"}, {"msgUpdateCall,"}, 0,
            0, C::stLocalAccepted},
        {kCallServerMachineTableIn, C::stRemoteStarting, C::evtLocalEnd, pHangup, {"305 cause 1 response required"},
            {"engine GetStatistics"}, {"msgUpdateCall,"}, 1, 4, C::stLocalEnding},
        {kCallServerMachineTableIn, C::stRemoteStarting, C::evtRemoteEnd, pEndBare, {}, Final(), FinalUi({}, {"msgCallFailed,"}), 1,
            2, C::stFinal},
        {kCallServerMachineTableIn, C::stRemoteStarting, C::evtServerTimeout, pNone, {}, Final(), FinalUi(), 4, 2, C::stFinal},
        {kCallServerMachineTableIn, C::stRemoteStarting, C::evtLocalData, pFrame, {}, {}, {}, 0, 0, C::stRemoteStarting},
        {kCallServerMachineTableIn, C::stLocalAccepted, C::evtLocalData, pFrame, {}, {"SendMedia 5 0 0 38"}, {}, 0, 0,
            C::stLocalAccepted},
        {kCallServerMachineTableIn, C::stLocalAccepted, C::evtRemoteData, pFrame, {"303"}, {"engine InsertSound 88000 8000 1 0"},
            {"msgAddCallToUI,", "msgPresentInboundCall,", "msgUpdateCall,"}, 0, 0, C::stLocalRinging},
        {kCallServerMachineTableIn, C::stLocalAccepted, C::evtDataTimeout, pNone, {"305 cause 27"}, {"engine GetStatistics"},
            {"msgStopRing,", "msgUpdateCall,"}, 27, 4, C::stLocalEnding},
        {kCallServerMachineTableIn, C::stLocalAccepted, C::evtLocalEnd, pHangup, {"305 cause 1 response required"},
            {"engine GetStatistics", "StopRtpSession 42"}, {"msgUpdateCall,"}, 1, 4, C::stLocalEnding},
        {kCallServerMachineTableIn, C::stLocalAccepted, C::evtRemoteEnd, pEndRequired, {"306"},
            Final({"engine GetStatistics", "StopRtpSession 42"}),
            FinalUi({"msgDestinationNotFree,", "msgNoCreditsToStartCall,"}, {"msgCallFailed,"}), 6, 2,
            C::stFinal},
        {kCallServerMachineTableIn, C::stLocalAccepted, C::evtServerTimeout, pNone, {}, {}, {}, 0, 0, C::stLocalAccepted},
        {kCallServerMachineTableOut, C::stRemoteAccepted, C::evtAdditionalSessionInfo, pUpdate, {},
            {"UpdateRelayMedia 5 3", "engine ChangeCodec 18"}, {}, 0, 0, C::stRemoteAccepted},
        {kCallServerMachineTableOut, C::stRemoteAccepted, C::evtStartSilenceTicker, pNone, {}, {"play 718"}, {}, 0, 0,
            C::stRemoteAccepted},
        {kCallServerMachineTableOut, C::stRemoteAccepted, C::evtLocalData, pFrame, {}, {"SendMedia 5 0 0 38"}, {}, 0, 0,
            C::stRemoteAccepted},
        {kCallServerMachineTableOut, C::stRemoteAccepted, C::evtRemoteData, pFrame, {}, {"played 7"}, {}, 0, 0,
            C::stRemoteAccepted},
        {kCallServerMachineTableOut, C::stRemoteAccepted, C::evtRinging, pNone, {}, {"engine MuteSpeaker 0"},
            {"msgStartRingback,", "msgUpdateCall,"}, 0, 0, C::stRemoteRinging},
        {kCallServerMachineTableOut, C::stRemoteAccepted, C::evtRemoteEnd, pEndBare, {}, FinalTone({"StopRtpSession 42"}),
            FinalUi({}, {"msgCallFailed,"}), 24, 2, C::stFinal},
        {kCallServerMachineTableOut, C::stRemoteAccepted, C::evtLocalEnd, pHangup, {"305 cause 1 response required"},
            {"engine GetStatistics", "StopRtpSession 42"}, {"msgUpdateCall,"}, 1, 4, C::stLocalEnding},
        {kCallServerMachineTableOut, C::stRemoteAccepted, C::evtRemoteConnect, pNone, {},
            {"IncrementUsage 8", "engine MuteSpeaker 0", "engine SetReceivedAudioProcessing 1"},
            {"msgConnected,", "msgUpdateCall,"}, 0, 0, C::stConnected},
        {kCallServerMachineTableOut, C::stRemoteAccepted, C::evtServerTimeout, pNone, {}, FinalTone({"StopRtpSession 42"}),
            FinalUi(), 4, 2, C::stFinal},
        {kCallServerMachineTableOut, C::stRemoteAccepted, C::evtDialingTimeout, pNone, {}, FinalTone({"StopRtpSession 42"}),
            FinalUi(), 4, 2, C::stFinal},
        {kCallServerMachineTableOut, C::stRemoteAccepted, C::evtNoAnswer, pNone, {}, {}, {}, 0, 0, C::stRemoteAccepted},
        {kCallServerMachineTableIn, C::stLocalRinging, C::evtLocalData, pFrame, {}, {"SendMedia 5 0 0 38"}, {}, 0, 0,
            C::stLocalRinging},
        {kCallServerMachineTableIn, C::stLocalRinging, C::evtRemoteData, pFrame, {}, {}, {}, 0, 0, C::stLocalRinging},
        // A plain hang-up while ringing here is a missed call with the far text.
        {kCallServerMachineTableIn, C::stLocalRinging, C::evtRemoteEnd, pEndCause1, {}, Final({"engine StopInsertedSound"}),
            FinalUi({"msgStopRing,", "msgStopRing,"}, {"msgCallFailed,"}), 3, 2, C::stFinal, "gone"},
        {kCallServerMachineTableIn, C::stLocalRinging, C::evtRemoteEnd, pEndRequired, {"306"},
            Final({"engine GetStatistics", "engine StopInsertedSound"}),
            FinalUi({"msgStopRing,", "msgDestinationNotFree,", "msgNoCreditsToStartCall,", "msgStopRing,"},
                {"msgCallFailed,"}),
            6, 2, C::stFinal, ""},
        {kCallServerMachineTableIn, C::stLocalRinging, C::evtRemoteEnd, pEndBare, {}, Final({"engine StopInsertedSound"}),
            FinalUi({"msgStopRing,", "msgStopRing,"}, {"msgCallFailed,"}), 3, 2, C::stFinal},
        {kCallServerMachineTableIn, C::stLocalRinging, C::evtLocalEnd, pHangup, {"305 cause 24 response required"},
            {"engine GetStatistics", "engine StopInsertedSound"},
            {"msgStopRing,", "msgStopRing,", "msgUpdateCall,"}, 24, 4, C::stLocalEnding},
        {kCallServerMachineTableIn, C::stLocalRinging, C::evtLocalConnect, pNone, {"304"},
            {"engine MuteSpeaker 0", "engine MuteMicrophone 0", "engine SetReceivedAudioProcessing 1",
                "engine StopInsertedSound"},
            {"msgStopRing,", "msgConnected,", "msgUpdateCall,", "msgStopRing,"}, 0, 0, C::stConnected},
        {kCallServerMachineTableIn, C::stLocalRinging, C::evtDataTimeout, pNone, {"305 cause 27 response required"},
            {"engine GetStatistics", "engine StopInsertedSound"},
            {"msgStopRing,", "msgStopRing,", "msgUpdateCall,"}, 27, 4, C::stLocalEnding},
        {kCallServerMachineTableIn, C::stLocalRinging, C::evtServerTimeout, pNone, {}, Final({"engine StopInsertedSound"}),
            FinalUi({"msgStopRing,", "msgStopRing,"}), 4, 2, C::stFinal},
        {kCallServerMachineTableIn, C::stLocalRinging, C::evtRinging, pNone, {}, {}, {}, 0, 0, C::stLocalRinging},
        {kCallServerMachineTableOut, C::stRemoteRinging, C::evtAdditionalSessionInfo, pUpdate, {},
            {"UpdateRelayMedia 5 3", "engine ChangeCodec 18"}, {}, 0, 0, C::stRemoteRinging},
        {kCallServerMachineTableOut, C::stRemoteRinging, C::evtStartSilenceTicker, pNone, {}, {}, {}, 0, 0, C::stRemoteRinging},
        {kCallServerMachineTableOut, C::stRemoteRinging, C::evtLocalData, pFrame, {}, {"SendMedia 5 0 0 38"}, {}, 0, 0,
            C::stRemoteRinging},
        {kCallServerMachineTableOut, C::stRemoteRinging, C::evtRemoteData, pFrame, {}, {"played 7"}, {}, 0, 0, C::stRemoteRinging},
        {kCallServerMachineTableOut, C::stRemoteRinging, C::evtRemoteEnd, pEndBare, {}, FinalTone({"StopRtpSession 42"}),
            FinalUi({}, {"msgCallFailed,", "msgStopRingback,"}), 24, 2, C::stFinal},
        {kCallServerMachineTableOut, C::stRemoteRinging, C::evtLocalEnd, pHangup, {"305 cause 1 response required"},
            {"engine GetStatistics", "StopRtpSession 42"}, {"msgUpdateCall,", "msgStopRingback,"}, 3, 4,
            C::stLocalEnding},
        {kCallServerMachineTableOut, C::stRemoteRinging, C::evtRemoteConnect, pNone, {},
            {"IncrementUsage 8", "engine SetReceivedAudioProcessing 1"}, {"msgConnected,", "msgUpdateCall,"},
            0, 0, C::stConnected},
        {kCallServerMachineTableOut, C::stRemoteRinging, C::evtDataTimeout, pNone, {"305 cause 27 response required"},
            {"StopRtpSession 42", "engine GetStatistics"}, {"msgUpdateCall,", "msgStopRingback,"}, 27, 4,
            C::stLocalEnding},
        {kCallServerMachineTableOut, C::stRemoteRinging, C::evtServerTimeout, pNone, {}, FinalTone({"StopRtpSession 42"}),
            FinalUi({}, {"msgStopRingback,"}), 4, 2, C::stFinal},
        {kCallServerMachineTableOut, C::stRemoteRinging, C::evtNoAnswer, pNone, {"305 cause 3 response required"},
            {"engine GetStatistics", "StopRtpSession 42"}, {"msgUpdateCall,", "msgStopRingback,"}, 3, 4,
            C::stLocalEnding},
        {kCallServerMachineTableOut, C::stRemoteRinging, C::evtLocalConnect, pNone, {}, {}, {"msgStopRingback,"}, 0, 0,
            C::stRemoteRinging},
        {kCallServerMachineTableOut, C::stConnected, C::evtStartSilenceTicker, pNone, {}, {}, {}, 0, 0, C::stConnected},
        {kCallServerMachineTableOut, C::stConnected, C::evtLocalData, pFrame, {}, {"SendMedia 5 0 0 38"}, {}, 0, 0, C::stConnected},
        {kCallServerMachineTableOut, C::stConnected, C::evtRemoteData, pFrame, {}, {"played 7"}, {}, 0, 0, C::stConnected},
        {kCallServerMachineTableOut, C::stConnected, C::evtLocalEnd, pHangup, {"305 cause 1 response required"},
            {"engine Stop", "engine GetStatistics", "StopRtpSession 42"}, {"msgUpdateCall,"}, 1, 4,
            C::stLocalEnding},
        {kCallServerMachineTableOut, C::stConnected, C::evtDataTimeout, pNone, {"305 cause 27 response required"},
            {"engine Stop", "engine GetStatistics", "StopRtpSession 42"}, {"msgUpdateCall,"}, 27, 4,
            C::stLocalEnding},
        {kCallServerMachineTableOut, C::stConnected, C::evtRemoteEnd, pEndRequired, {"306"},
            Final({"engine Stop", "play 183", "engine GetStatistics", "StopRtpSession 42"}),
            FinalUi({"msgDestinationNotFree,", "msgNoCreditsToCompleteCall,"}), 6, 2, C::stFinal},
        {kCallServerMachineTableOut, C::stConnected, C::evtDuration, pNone, {}, {}, {"msgUpdateCall,"}, 0, 0, C::stConnected},
        {kCallServerMachineTableOut, C::stConnected, C::evtDuration, pLoggedOff, {}, Final(), FinalUi({"msgUpdateCall,"}), 22, 4,
            C::stFinal},
        {kCallServerMachineTableOut, C::stConnected, C::evtServerTimeout, pNone, {}, Final({"engine Stop", "StopRtpSession 42"}),
            FinalUi(), 4, 2, C::stFinal},
        {kCallServerMachineTableOut, C::stConnected, C::evtLocalHold, pNone, {}, {"play 835", "engine InsertSound 2426 11025 0 0"},
            {"msgLocalHeld,", "msgUpdateCall,"}, 0, 0, C::stLocalHeld},
        {kCallServerMachineTableOut, C::stConnected, C::evtLocalResume, pNone, {}, {}, {}, 0, 0, C::stConnected},
        {kCallServerMachineTableOut, C::stLocalHeld, C::evtLocalData, pFrame, {}, {"engine Hold"}, {}, 0, 0, C::stLocalHeld},
        {kCallServerMachineTableOut, C::stLocalHeld, C::evtRemoteData, pFrame, {}, {}, {}, 0, 0, C::stLocalHeld},
        {kCallServerMachineTableOut, C::stLocalHeld, C::evtLocalEnd, pHangup, {"305 cause 1 response required"},
            {"engine Stop", "engine GetStatistics", "StopRtpSession 42"}, {"msgUpdateCall,"}, 1, 4,
            C::stLocalEnding},
        {kCallServerMachineTableOut, C::stLocalHeld, C::evtDataTimeout, pNone, {"305 cause 27 response required"},
            {"engine GetStatistics", "StopRtpSession 42"}, {"msgUpdateCall,"}, 27, 4, C::stLocalEnding},
        {kCallServerMachineTableOut, C::stLocalHeld, C::evtRemoteEnd, pEndRequired, {"306"},
            Final({"engine Stop", "play 183", "engine GetStatistics", "StopRtpSession 42"}),
            FinalUi({"msgDestinationNotFree,", "msgNoCreditsToCompleteCall,"}), 6, 2, C::stFinal},
        {kCallServerMachineTableOut, C::stLocalHeld, C::evtDuration, pLoggedOff, {}, Final(), FinalUi({"msgUpdateCall,"}), 22, 4,
            C::stFinal},
        {kCallServerMachineTableOut, C::stLocalHeld, C::evtServerTimeout, pNone, {}, Final({"StopRtpSession 42"}), FinalUi(), 4, 2,
            C::stFinal},
        {kCallServerMachineTableOut, C::stLocalHeld, C::evtLocalResume, pNone, {},
            {"engine Resume", "play 834", "engine InsertSound 2426 11025 0 0"},
            {"msgConnected,", "msgUpdateCall,"}, 0, 0, C::stConnected},
        {kCallServerMachineTableOut, C::stLocalHeld, C::evtLocalHold, pNone, {}, {}, {}, 0, 0, C::stLocalHeld},
        {kCallServerMachineTableOut, C::stLocalEnding, C::evtStartSilenceTicker, pNone, {}, {}, {}, 0, 0, C::stLocalEnding},
        {kCallServerMachineTableOut, C::stLocalEnding, C::evtEndOk, pNone, {}, FinalTone(), FinalUi(), 0, 0, C::stFinal},
        {kCallServerMachineTableOut, C::stLocalEnding, C::evtServerTimeout, pNone, {}, FinalTone(), FinalUi(), 0, 0, C::stFinal},
        {kCallServerMachineTableOut, C::stLocalEnding, C::evtRemoteEnd, pEndRequired, {"306"}, FinalTone({"engine GetStatistics"}),
            FinalUi(), 0, 0, C::stFinal},
        {kCallServerMachineTableOut, C::stLocalEnding, C::evtResponseTimeout, pNone, {}, FinalTone(), FinalUi(), 0, 0, C::stFinal},
        {kCallServerMachineTableOut, C::stLocalEnding, C::evtRemoteData, pFrame, {}, {}, {}, 0, 0, C::stLocalEnding},
        {kCallServerMachineTableOut, C::stLocalEnding, C::evtLocalEnd, pHangup, {}, {}, {}, 0, 0, C::stLocalEnding},
    };
    // Only listed pairs are checked, so a new case in the machine needs a row of its own. Pairs
    // that must be ignored are listed as well: evtNoAnswer in stRemoteAccepted expects empty
    // lists, no cause and the same state, and would fail if the machine began to act on it.
    for (const TCallTableRow& row : rows)
        Check(row);
}

} // namespace
} // namespace Zeq::Ng::Testing
