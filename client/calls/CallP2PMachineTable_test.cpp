// Every (state, event) row of the direct-call machine as data, the held
// states' columns included.
#include <gtest/gtest.h>

#include "client/calls/Call.h"
#include "client/calls/CallTesting.h"

namespace Zeq::Ng::Testing {
namespace {

using T = CCallTesting;
using Message = CVoipSignalingMessageV2;

// Short names for the rows' first column, the direction the call is given before the event.
// LocalAccepted, LocalRinging and RemoteStarting are driven with kIn; RemoteAccepted,
// RemoteRinging and the states from Connected on are driven with kOut.
constexpr int32_t kOut = CCall::ctOutboundP2P;
constexpr int32_t kIn = CCall::ctInboundP2P;

// Adapts the shared table fixture to direct calls by overriding three hooks: Prepare builds a call
// that already stands in the row's state, Make turns a payload number into a server message, and
// Fire raises the row's event on the call. One instance serves the whole table, so whatever a hook
// changes in the host stays changed for the next row unless it is set again or put back.
class P2PMachineTableTest : public CCallTableFixture
{
protected:
    // What the other events carry.
    enum EPayload {
        // Counting starts one above the base fixture's pHangup, so none of these values coincides
        // with it. Make builds a server message for eight of them; pRecord and pLoggedOff are
        // handled in Fire, because they are not server messages. A payload added here needs a case
        // in one of the two, or it ends in Make's default branch.
        pEndRequired = pHangup + 1, // 305 with cause 6 "busy" and ResponseRequiredV1
        pEndCause1, // 305 with cause 1 "gone"
        pEndNoPath, // 305 with cause 32: the far side tries the proxy
        pEndBare, // 305 without elements
        pRecord, // the public-address record
        pSetup, // 301 of a peer of type 1 with codecs 8 and 6
        pAnswer, // 302 result 1 without a key, codec 2
        pForward, // 302 result 31, neither flag
        pConnect, // 304 with codecs 9 and 6
        pLoggedOff, // nothing, while the kernel is logged off
    };

    // Media runs from the connection on, straight to the peer bob.
    std::unique_ptr<CCall> Prepare(const TCallTableRow& row) override
    {
        // The second argument says whether media is already running. The comparison takes in
        // stRemoteHeld and every state numbered above it, so a state added up there gets media as
        // well, while stConnected and stLocalHeld are named one by one. The hang-up rows show the
        // effect: from Connected and the three held states they expect "engine Stop", from
        // LocalAccepted, RemoteAccepted and both ringing states they expect no engine action.
        auto pCall = PrepareCall(row,
            row.iState == CCall::stConnected || row.iState >= CCall::stRemoteHeld
                || row.iState == CCall::stLocalHeld,
            0);
        T::Name(*pCall) = "bob";
        // The row for an answer without a key depends on this type. A call to a peer of type 1
        // must end with cause 26 when the key is missing, whereas a call to type 3 whose answer
        // also says 3 goes on without a cipher, as CallP2PMachine_test.cpp checks.
        T::SetOtherPartyType(*pCall, 1);
        // The host counts this up with each id it hands out, so it is set anew for every row.
        // Expected actions such as "OfferP2PCall 5 5000 -1" contain the id, and the connected call
        // set below has to name the same one.
        host.iNextCallId = 5;
        // Only a connected call plays the end tone for being the one talking.
        host.iConnectedCall = row.iState == CCall::stConnected ? 5 : -1;
        return pCall;
    }
    // Builds each message from an empty one and sets the Has flag together with the element it
    // belongs to. The flag marks the element as present, so a value filled in without it would not
    // count as sent.
    Message Make(int32_t iPayload) override
    {
        Message m;
        switch (iPayload) {
        // Every row with this payload expects "306" as the reply, and no other 305 payload gets
        // one. Outside LocalEnding, cause 6 also brings msgDestinationNotFree and a credit message
        // that depends on the progress of the call: msgNoCreditsToStartCall before the connection,
        // msgNoCreditsToCompleteCall from Connected on.
        case pEndRequired:
            return EndMessage(6, true);
        // The cause received is not the cause recorded. A call ringing here ends with 3 and one
        // ringing at the far side ends with 24, and both rows expect an empty end text, so "gone"
        // has to be dropped.
        case pEndCause1:
            return EndMessage(1, false);
        // This cause announces another attempt, so the row in LocalAccepted writes out its three
        // UI lines instead of using FinalUi: msgCallEnded, msgUpdateCall and msgCallFailed, with
        // no history entry among them. The cause 32 itself is recorded unchanged.
        case pEndNoPath:
            return EndMessage(32, false);
        // Here -1 means that no cause element is sent. The state then supplies the cause: 1 in
        // LocalAccepted, 24 in RemoteAccepted and 3 in LocalRinging.
        case pEndBare:
            return EndMessage(-1, false);
        // The call has to pick from the offered codecs 8 and 6 and settles on 6, so the row
        // expects "codec 6 of 1" in the accept action and a 302 with one codec. No client
        // identifier is filled in, which is why the same action reads "peer 0/0"; the set-up in
        // CallP2PMachine_test.cpp carries 11 and 12 and is logged as "peer 11/12".
        case pSetup:
            m.Header.uiMessageType = 301;
            m.HasCallIdV1 = true;
            m.CallIdV1.iCallId = 21;
            m.HasSourceV3 = true;
            m.SourceV3.uiKind = 1;
            m.SourceV3.sNumber = "bob";
            m.HasMediaInfoV2 = true;
            m.MediaInfoV2.uiNumberOfCodecs = 2;
            m.MediaInfoV2.aCodecs[0] = static_cast<Message::ECodec>(8);
            m.MediaInfoV2.aCodecs[1] = static_cast<Message::ECodec>(6);
            break;
        // The kind is 3 although Prepare made the call one to a peer of type 1. The row still
        // expects "Missing encryption key", so the answer cannot waive the key just by naming
        // another kind. The 305 that goes out carries cause 0, while the call itself records 26 at
        // location 4.
        case pAnswer:
            m.Header.uiMessageType = 302;
            m.HasResultV1 = true;
            m.ResultV1.uiResultCode = 1;
            m.HasSourceV3 = true;
            m.SourceV3.uiKind = 3;
            m.HasMediaInfoV2 = true;
            m.MediaInfoV2.uiNumberOfCodecs = 1;
            m.MediaInfoV2.aCodecs[0] = static_cast<Message::ECodec>(2);
            break;
        // Forwarding information is present but both of its flags keep their defaults, so there is
        // nowhere to go on to. The call ends with cause 25 at location 5, and msgRemoveCallFromUI
        // follows the usual closing UI lines.
        case pForward:
            m.Header.uiMessageType = 302;
            m.HasResultV1 = true;
            m.ResultV1.uiResultCode = 31;
            m.HasStartForwardInfoV1 = true;
            break;
        // The RemoteRinging row expects both codecs to be set in the order of the message, first 9
        // and then 6, and the engine to start with 6, the last one. The 9 in "IncrementUsage 9"
        // has nothing to do with the codec: the RemoteAccepted row connects without any payload
        // and expects the same line.
        case pConnect:
            m.Header.uiMessageType = 304;
            m.HasMediaInfoV2 = true;
            m.MediaInfoV2.uiNumberOfCodecs = 2;
            m.MediaInfoV2.aCodecs[0] = static_cast<Message::ECodec>(9);
            m.MediaInfoV2.aCodecs[1] = static_cast<Message::ECodec>(6);
            break;
        // Every other payload yields the untouched message. A message payload forgotten in this
        // switch therefore raises no error here; it reaches the call without elements.
        default:
            break;
        }
        return m;
    }
    // Sorts the rows into three ways of raising an event: with the host logged off, with a media
    // record, or as the base fixture does it. The first two have to return early, or the event
    // would be raised a second time below.
    void Fire(CCall& call, const TCallTableRow& row) override
    {
        // The log-on state changes only around this one event and is put back at once, because the
        // host is shared with the rows that follow. The payload goes with evtDuration in Connected
        // and the three held states: logged on, the event merely refreshes the UI line; logged
        // off, it ends the call with cause 22 at location 4.
        if (row.ePayload == pLoggedOff) {
            host.bLoggedOn = false;
            call.HandleEvent(row.iEvent);
            host.bLoggedOn = true;
            return;
        }
        // The record goes to the overload of HandleEvent that takes a MediaInfo, which a server
        // message cannot replace. It lets the waiting step go ahead: LocalStarting sends its 301,
        // RemoteStarting its 302. The failure and timeout events of the same query carry no record
        // and take the ordinary way below.
        if (row.ePayload == pRecord) {
            MediaInfo record {};
            record.PublicAddress.uiPort = 7300;
            call.HandleEvent(row.iEvent, record);
            return;
        }
        CCallTableFixture::Fire(call, row);
    }
};

// Some results depend on more than the event. A data timeout ends a call in LocalAccepted or
// LocalRinging at once, but from RemoteRinging, Connected and the held states it goes through
// LocalEnding; all of them send cause 27. A missing direct path restarts the call from
// RemoteAccepted and changes nothing in RemoteRinging. Incoming media brings RemoteHeld back to
// Connected, while LocalHeld and LocalAndRemoteHeld ignore it. In LocalEnding a 305 with cause 6
// is still answered by 306, yet the recorded cause stays 0.
TEST_F(P2PMachineTableTest, EveryRowOfTheTable)
{
    using C = CCall;
    // Each row reads: direction, state, event, payload, messages sent, host and engine actions, UI
    // lines, end cause, end location, next state and, in some rows, the end text. Hanging up in
    // RemoteRinging shows why the sent and recorded values stand in separate columns: the 305 says
    // cause 1, the call records 3 at location 4 and moves to LocalEnding. Location 4 goes with
    // ends from this side such as evtLocalEnd, and 5 with evtRemoteEnd and evtServerTimeout,
    // except in LocalEnding, where both numbers stay 0.
    const TCallTableRow rows[] = {
        {kOut, C::stNull, C::evtLocalStart, pNone, {"301 codecs 5"}, {"OfferP2PCall 5 5000 -1"},
            {"msgUpdateCall,", "msgAddCallToUI,"}, 0, 0, C::stLocalStarting},
        {kIn, C::stNull, C::evtRemoteStart, pSetup, {"302 result 1 codecs 1"},
            {"AcceptP2PCall codec 6 of 1 peer 0/0 line -1 kind 1 proxy - 5000 -1", "SetMediaCipher 5 cipher",
                "trace Call(5): media cipher CryptoAPI stream cipher (3)"},
            {"msgUpdateBanner,", "msgUpdateCall,"}, 0, 0, C::stLocalAccepted},
        {kOut, C::stFinal, C::evtStartSilenceTicker, pNone, {}, {}, {}, 0, 0, C::stFinal},
        {kOut, C::stFinal, C::evtCleanup, pNone, {}, {}, {"msgUpdateCall,", "msgCleanup,"}, 0, 0, C::stNull},
        {kOut, C::stFinal, C::evtTestMessage, pNone, {}, {}, {}, 0, 0, C::stFinal},
        {kOut, C::stFinal, C::evtLocalEnd, pHangup, {}, {}, {}, 0, 0, C::stFinal},
        {kOut, C::stLocalStarting, C::evtStartSilenceTicker, pNone, {}, {"play 718"}, {}, 0, 0,
            C::stLocalStarting},
        {kOut, C::stLocalStarting, C::evtLocalEnd, pHangup, {}, FinalTone(), FinalUi(), 1, 4, C::stFinal},
        {kOut, C::stLocalStarting, C::evtPublicAddressFail, pNone, {}, FinalTone(), FinalUi(), 4, 4,
            C::stFinal, "Public address could not be retrieved"},
        {kOut, C::stLocalStarting, C::evtPublicAddressTimeout, pNone, {}, FinalTone(), FinalUi(), 4, 4,
            C::stFinal, "Public address could not be retrieved"},
        {kOut, C::stLocalStarting, C::evtPublicAddressOk, pRecord, {"301 codecs 5"}, {}, {}, 0, 0,
            C::stLocalStarting},
        {kOut, C::stLocalStarting, C::evtResponseTimeout, pNone, {}, FinalTone(), FinalUi(), 4, 4,
            C::stFinal},
        {kOut, C::stLocalStarting, C::evtAccept, pAnswer,
            {"305 cause 0 \"Missing encryption key\" response required"}, FinalTone(),
            FinalUi({},
                {"msgDisplayText, \"The other peer is probably using an old version that does not support "
                 "encrypted P2P messaging.\""}),
            26, 4, C::stFinal},
        {kOut, C::stLocalStarting, C::evtForwarded, pForward, {}, FinalTone(),
            FinalUi({}, {"msgRemoveCallFromUI,"}), 25, 5, C::stFinal},
        {kOut, C::stLocalStarting, C::evtRemoteEnd, pEndRequired, {"306"}, FinalTone(),
            FinalUi({"msgDestinationNotFree,", "msgNoCreditsToStartCall,"}), 6, 5, C::stFinal},
        {kOut, C::stLocalStarting, C::evtRinging, pNone, {}, {}, {}, 0, 0, C::stLocalStarting},
        {kIn, C::stRemoteStarting, C::evtLocalEnd, pHangup, {}, Final(), FinalUi(), 1, 4, C::stFinal},
        {kIn, C::stRemoteStarting, C::evtPublicAddressFail, pNone, {}, Final(), FinalUi(), 4, 4, C::stFinal,
            "Unable to get public address"},
        {kIn, C::stRemoteStarting, C::evtPublicAddressTimeout, pNone, {}, Final(), FinalUi(), 4, 4,
            C::stFinal, "Unable to get public address"},
        {kIn, C::stRemoteStarting, C::evtPublicAddressOk, pRecord, {"302 result 1 codecs 1"},
            {"SetMediaCipher 5 cipher"}, {"msgUpdateCall,"}, 0, 0, C::stLocalAccepted},
        {kIn, C::stRemoteStarting, C::evtTestMessage, pNone, {}, {}, {}, 0, 0, C::stRemoteStarting},
        {kIn, C::stLocalAccepted, C::evtStartSilenceTicker, pNone, {}, {"play 718"}, {}, 0, 0,
            C::stLocalAccepted},
        {kIn, C::stLocalAccepted, C::evtTestMessage, pNone, {"303"}, {},
            {"msgAddCallToUI,", "msgUpdateCall,", "msgPresentInboundCall,"}, 0, 0, C::stLocalRinging},
        {kIn, C::stLocalAccepted, C::evtRinging, pNone, {}, {}, {}, 0, 0, C::stLocalAccepted},
        {kIn, C::stLocalAccepted, C::evtRemoteEnd, pEndRequired, {"306"}, Final(),
            FinalUi({"msgDestinationNotFree,", "msgNoCreditsToStartCall,"}, {"msgCallFailed,"}), 6, 5,
            C::stFinal},
        {kIn, C::stLocalAccepted, C::evtRemoteEnd, pEndNoPath, {}, Final(),
            {"msgCallEnded,", "msgUpdateCall,", "msgCallFailed,"}, 32, 5, C::stFinal},
        {kIn, C::stLocalAccepted, C::evtRemoteEnd, pEndBare, {}, Final(), FinalUi({}, {"msgCallFailed,"}), 1,
            5, C::stFinal},
        {kIn, C::stLocalAccepted, C::evtLocalEnd, pHangup, {"305 cause 1 response required"}, {},
            {"msgUpdateCall,"}, 1, 4, C::stLocalEnding},
        {kIn, C::stLocalAccepted, C::evtServerTimeout, pNone, {}, Final(), FinalUi(), 4, 5, C::stFinal},
        {kIn, C::stLocalAccepted, C::evtDataTimeout, pNone, {"305 cause 27 response required"}, Final(),
            FinalUi(), 27, 4, C::stFinal},
        {kIn, C::stLocalAccepted, C::evtLocalData, pFrame, {}, {}, {}, 0, 0, C::stLocalAccepted},
        {kOut, C::stRemoteAccepted, C::evtStartSilenceTicker, pNone, {}, {"play 718"}, {}, 0, 0,
            C::stRemoteAccepted},
        {kOut, C::stRemoteAccepted, C::evtTestMessage, pNone, {}, {}, {}, 0, 0, C::stRemoteAccepted},
        {kOut, C::stRemoteAccepted, C::evtLocalData, pFrame, {}, {"SendMedia 5 0 0 38"}, {}, 0, 0,
            C::stRemoteAccepted},
        {kOut, C::stRemoteAccepted, C::evtRemoteData, pFrame, {}, {"played 7"}, {}, 0, 0,
            C::stRemoteAccepted},
        {kOut, C::stRemoteAccepted, C::evtRinging, pNone, {}, {}, {"msgStartRingback,", "msgUpdateCall,"}, 0,
            0, C::stRemoteRinging},
        {kOut, C::stRemoteAccepted, C::evtRemoteEnd, pEndBare, {}, FinalTone(),
            FinalUi({}, {"msgCallFailed,"}), 24, 5, C::stFinal},
        {kOut, C::stRemoteAccepted, C::evtLocalEnd, pHangup, {"305 cause 1 response required"}, {},
            {"msgUpdateCall,"}, 1, 4, C::stLocalEnding},
        {kOut, C::stRemoteAccepted, C::evtRemoteConnect, pNone, {}, {"IncrementUsage 9"},
            {"msgConnected,", "msgUpdateCall,"}, 0, 0, C::stConnected},
        {kOut, C::stRemoteAccepted, C::evtServerTimeout, pNone, {}, FinalTone(), FinalUi(), 4, 5, C::stFinal},
        {kOut, C::stRemoteAccepted, C::evtDialingTimeout, pNone, {}, FinalTone(), FinalUi(), 4, 5,
            C::stFinal},
        {kOut, C::stRemoteAccepted, C::evtP2PConnectionTimeout, pNone,
            {"305 cause 32 \"P2P communication is not possible\"", "301 codecs 0 proxy 5"}, {},
            {"msgUpdateCall,", "msgUpdateCall,"}, 0, 0, C::stLocalStarting},
        {kOut, C::stRemoteAccepted, C::evtLocalHold, pNone, {}, {}, {}, 0, 0, C::stRemoteAccepted},
        {kIn, C::stLocalRinging, C::evtLocalConnect, pNone, {"304"},
            {"engine Start 0", "engine MuteSpeaker 0", "engine MuteMicrophone 0"},
            {"msgStopRing,", "msgStopRing,", "msgConnected,", "msgUpdateCall,"}, 0, 0, C::stConnected},
        {kIn, C::stLocalRinging, C::evtTestMessage, pNone, {}, {}, {}, 0, 0, C::stLocalRinging},
        // A plain hang-up while ringing here is a missed call without text;
        // other causes keep the far side's text.
        {kIn, C::stLocalRinging, C::evtRemoteEnd, pEndCause1, {}, Final(),
            FinalUi({"msgStopRing,", "msgStopRing,"}), 3, 5, C::stFinal, ""},
        {kIn, C::stLocalRinging, C::evtRemoteEnd, pEndRequired, {"306"}, Final(),
            FinalUi({"msgDestinationNotFree,", "msgNoCreditsToStartCall,", "msgStopRing,", "msgStopRing,"}),
            6, 5, C::stFinal, "busy"},
        {kIn, C::stLocalRinging, C::evtRemoteEnd, pEndBare, {}, Final(),
            FinalUi({"msgStopRing,", "msgStopRing,"}), 3, 5, C::stFinal},
        {kIn, C::stLocalRinging, C::evtLocalEnd, pHangup, {"305 cause 1 response required"}, {},
            {"msgStopRing,", "msgStopRing,", "msgUpdateCall,"}, 1, 4, C::stLocalEnding},
        {kIn, C::stLocalRinging, C::evtServerTimeout, pNone, {}, Final(), FinalUi({"msgStopRing,"}), 4, 5,
            C::stFinal},
        {kIn, C::stLocalRinging, C::evtDataTimeout, pNone, {"305 cause 27 response required"}, Final(),
            FinalUi({"msgStopRing,"}), 27, 4, C::stFinal},
        {kIn, C::stLocalRinging, C::evtRemoteData, pFrame, {}, {}, {"msgStopRing,"}, 0, 0, C::stLocalRinging},
        {kOut, C::stRemoteRinging, C::evtStartSilenceTicker, pNone, {}, {}, {}, 0, 0, C::stRemoteRinging},
        {kOut, C::stRemoteRinging, C::evtTestMessage, pNone, {}, {}, {}, 0, 0, C::stRemoteRinging},
        {kOut, C::stRemoteRinging, C::evtRemoteEnd, pEndCause1, {}, FinalTone(),
            FinalUi({}, {"msgStopRingback,", "msgCallFailed,"}), 24, 5, C::stFinal, ""},
        {kOut, C::stRemoteRinging, C::evtRemoteEnd, pEndRequired, {"306"}, FinalTone(),
            FinalUi({"msgDestinationNotFree,", "msgNoCreditsToStartCall,"},
                {"msgStopRingback,", "msgCallFailed,"}),
            6, 5, C::stFinal, "busy"},
        {kOut, C::stRemoteRinging, C::evtLocalEnd, pHangup, {"305 cause 1 response required"}, {},
            {"msgUpdateCall,", "msgStopRingback,"}, 3, 4, C::stLocalEnding},
        {kOut, C::stRemoteRinging, C::evtRemoteConnect, pConnect, {},
            {"engine MuteSpeaker 0", "SetCodec 5 9", "SetCodec 5 6", "engine Start 6", "IncrementUsage 9"},
            {"msgStopRingback,", "msgConnected,", "msgUpdateCall,"}, 0, 0, C::stConnected},
        {kOut, C::stRemoteRinging, C::evtDataTimeout, pNone, {"305 cause 27 response required"}, {},
            {"msgStopRingback,", "msgUpdateCall,"}, 27, 4, C::stLocalEnding},
        {kOut, C::stRemoteRinging, C::evtServerTimeout, pNone, {}, FinalTone(), FinalUi({"msgStopRingback,"}),
            4, 5, C::stFinal},
        {kOut, C::stRemoteRinging, C::evtNoAnswer, pNone, {"305 cause 3 response required"}, {},
            {"msgUpdateCall,", "msgStopRingback,"}, 3, 4, C::stLocalEnding},
        {kOut, C::stRemoteRinging, C::evtP2PConnectionTimeout, pNone, {}, {}, {}, 0, 0, C::stRemoteRinging},
        {kOut, C::stRemoteRinging, C::evtLocalData, pFrame, {}, {}, {"msgStopRingback,"}, 0, 0,
            C::stRemoteRinging},
        {kOut, C::stConnected, C::evtStartSilenceTicker, pNone, {}, {}, {}, 0, 0, C::stConnected},
        {kOut, C::stConnected, C::evtTestMessage, pNone, {}, {}, {}, 0, 0, C::stConnected},
        {kOut, C::stConnected, C::evtLocalData, pFrame, {}, {"SendMedia 5 0 0 38"}, {}, 0, 0, C::stConnected},
        {kOut, C::stConnected, C::evtRemoteData, pFrame, {}, {"played 7"}, {}, 0, 0, C::stConnected},
        {kOut, C::stConnected, C::evtLocalEnd, pHangup, {"305 cause 1 response required"}, {"engine Stop"},
            {"msgUpdateCall,"}, 1, 4, C::stLocalEnding},
        {kOut, C::stConnected, C::evtDataTimeout, pNone, {"305 cause 27 response required"}, {},
            {"msgUpdateCall,"}, 27, 4, C::stLocalEnding},
        {kOut, C::stConnected, C::evtRemoteEnd, pEndRequired, {"306"}, Final({"engine Stop", "play 183"}),
            FinalUi({"msgDestinationNotFree,", "msgNoCreditsToCompleteCall,"}), 6, 5, C::stFinal},
        {kOut, C::stConnected, C::evtDuration, pNone, {}, {}, {"msgUpdateCall,"}, 0, 0, C::stConnected},
        {kOut, C::stConnected, C::evtDuration, pLoggedOff, {}, Final(), FinalUi({"msgUpdateCall,"}), 22, 4,
            C::stFinal},
        {kOut, C::stConnected, C::evtServerTimeout, pNone, {}, Final(), FinalUi(), 4, 5, C::stFinal},
        {kOut, C::stConnected, C::evtLocalHold, pNone, {"307"},
            {"StartKeepAlive 5", "play 835", "engine Hold"}, {"msgLocalHeld,", "msgUpdateCall,"}, 0, 0,
            C::stLocalHeld},
        {kOut, C::stConnected, C::evtRemoteHold, pNone, {}, {"StartKeepAlive 5", "play 835"},
            {"msgRemoteHeld,", "msgUpdateCall,"}, 0, 0, C::stRemoteHeld},
        {kOut, C::stConnected, C::evtLocalResume, pNone, {}, {}, {}, 0, 0, C::stConnected},
        {kOut, C::stLocalHeld, C::evtLocalHold, pNone, {}, {}, {}, 0, 0, C::stLocalHeld},
        {kOut, C::stLocalHeld, C::evtRemoteHold, pNone, {}, {}, {"msgUpdateCall,"}, 0, 0,
            C::stLocalAndRemoteHeld},
        {kOut, C::stLocalHeld, C::evtLocalResume, pNone, {"308"}, {"engine Resume", "play 834"},
            {"msgConnected,", "msgUpdateCall,"}, 0, 0, C::stConnected},
        {kOut, C::stLocalHeld, C::evtRemoteResume, pNone, {}, {}, {}, 0, 0, C::stLocalHeld},
        {kOut, C::stLocalHeld, C::evtTestMessage, pNone, {}, {}, {}, 0, 0, C::stLocalHeld},
        {kOut, C::stLocalHeld, C::evtLocalData, pFrame, {}, {}, {}, 0, 0, C::stLocalHeld},
        {kOut, C::stLocalHeld, C::evtRemoteData, pFrame, {}, {}, {}, 0, 0, C::stLocalHeld},
        {kOut, C::stLocalHeld, C::evtLocalEnd, pHangup, {"305 cause 1 response required"}, {"engine Stop"},
            {"msgUpdateCall,"}, 1, 4, C::stLocalEnding},
        {kOut, C::stLocalHeld, C::evtDataTimeout, pNone, {"305 cause 27 response required"}, {},
            {"msgUpdateCall,"}, 27, 4, C::stLocalEnding},
        {kOut, C::stLocalHeld, C::evtRemoteEnd, pEndRequired, {"306"}, Final({"engine Stop", "play 183"}),
            FinalUi({"msgDestinationNotFree,", "msgNoCreditsToCompleteCall,"}), 6, 5, C::stFinal},
        {kOut, C::stLocalHeld, C::evtDuration, pNone, {}, {}, {"msgUpdateCall,"}, 0, 0, C::stLocalHeld},
        {kOut, C::stLocalHeld, C::evtDuration, pLoggedOff, {}, Final(), FinalUi({"msgUpdateCall,"}), 22, 4,
            C::stFinal},
        {kOut, C::stLocalHeld, C::evtServerTimeout, pNone, {}, Final(), FinalUi(), 4, 5, C::stFinal},
        {kOut, C::stRemoteHeld, C::evtLocalHold, pNone, {"307"}, {"play 835", "engine Hold"},
            {"msgUpdateCall,"}, 0, 0, C::stLocalAndRemoteHeld},
        {kOut, C::stRemoteHeld, C::evtRemoteHold, pNone, {}, {}, {}, 0, 0, C::stRemoteHeld},
        {kOut, C::stRemoteHeld, C::evtLocalResume, pNone, {}, {}, {}, 0, 0, C::stRemoteHeld},
        {kOut, C::stRemoteHeld, C::evtRemoteResume, pNone, {}, {"play 834"},
            {"msgConnected,", "msgUpdateCall,"}, 0, 0, C::stConnected},
        {kOut, C::stRemoteHeld, C::evtTestMessage, pNone, {}, {}, {}, 0, 0, C::stRemoteHeld},
        {kOut, C::stRemoteHeld, C::evtLocalData, pFrame, {}, {}, {}, 0, 0, C::stRemoteHeld},
        {kOut, C::stRemoteHeld, C::evtRemoteData, pFrame, {}, {"played 7"},
            {"msgConnected,", "msgUpdateCall,"}, 0, 0, C::stConnected},
        {kOut, C::stRemoteHeld, C::evtLocalEnd, pHangup, {"305 cause 1 response required"}, {"engine Stop"},
            {"msgUpdateCall,"}, 1, 4, C::stLocalEnding},
        {kOut, C::stRemoteHeld, C::evtDataTimeout, pNone, {"305 cause 27 response required"}, {},
            {"msgUpdateCall,"}, 27, 4, C::stLocalEnding},
        {kOut, C::stRemoteHeld, C::evtRemoteEnd, pEndRequired, {"306"}, Final({"engine Stop", "play 183"}),
            FinalUi({"msgDestinationNotFree,", "msgNoCreditsToCompleteCall,"}), 6, 5, C::stFinal},
        {kOut, C::stRemoteHeld, C::evtDuration, pNone, {}, {}, {"msgUpdateCall,"}, 0, 0, C::stRemoteHeld},
        {kOut, C::stRemoteHeld, C::evtDuration, pLoggedOff, {}, Final(), FinalUi({"msgUpdateCall,"}), 22, 4,
            C::stFinal},
        {kOut, C::stRemoteHeld, C::evtServerTimeout, pNone, {}, Final(), FinalUi(), 4, 5, C::stFinal},
        {kOut, C::stLocalAndRemoteHeld, C::evtLocalHold, pNone, {}, {}, {}, 0, 0, C::stLocalAndRemoteHeld},
        {kOut, C::stLocalAndRemoteHeld, C::evtRemoteHold, pNone, {}, {}, {}, 0, 0, C::stLocalAndRemoteHeld},
        {kOut, C::stLocalAndRemoteHeld, C::evtLocalResume, pNone, {"308"}, {"engine Resume"},
            {"msgRemoteHeld,", "msgUpdateCall,"}, 0, 0, C::stRemoteHeld},
        {kOut, C::stLocalAndRemoteHeld, C::evtRemoteResume, pNone, {}, {},
            {"msgLocalHeld,", "msgUpdateCall,"}, 0, 0, C::stLocalHeld},
        {kOut, C::stLocalAndRemoteHeld, C::evtTestMessage, pNone, {}, {}, {}, 0, 0, C::stLocalAndRemoteHeld},
        {kOut, C::stLocalAndRemoteHeld, C::evtLocalData, pFrame, {}, {}, {}, 0, 0, C::stLocalAndRemoteHeld},
        {kOut, C::stLocalAndRemoteHeld, C::evtRemoteData, pFrame, {}, {}, {}, 0, 0, C::stLocalAndRemoteHeld},
        {kOut, C::stLocalAndRemoteHeld, C::evtLocalEnd, pHangup, {"305 cause 1 response required"},
            {"engine Stop"}, {"msgUpdateCall,"}, 1, 4, C::stLocalEnding},
        {kOut, C::stLocalAndRemoteHeld, C::evtDataTimeout, pNone, {"305 cause 27 response required"}, {},
            {"msgUpdateCall,"}, 27, 4, C::stLocalEnding},
        {kOut, C::stLocalAndRemoteHeld, C::evtRemoteEnd, pEndRequired, {"306"},
            Final({"engine Stop", "play 183"}),
            FinalUi({"msgDestinationNotFree,", "msgNoCreditsToCompleteCall,"}), 6, 5, C::stFinal},
        {kOut, C::stLocalAndRemoteHeld, C::evtDuration, pNone, {}, {}, {"msgUpdateCall,"}, 0, 0,
            C::stLocalAndRemoteHeld},
        {kOut, C::stLocalAndRemoteHeld, C::evtDuration, pLoggedOff, {}, Final(), FinalUi({"msgUpdateCall,"}), 22,
            4, C::stFinal},
        {kOut, C::stLocalAndRemoteHeld, C::evtServerTimeout, pNone, {}, Final(), FinalUi(), 4, 5, C::stFinal},
        {kOut, C::stLocalEnding, C::evtStartSilenceTicker, pNone, {}, {}, {}, 0, 0, C::stLocalEnding},
        {kOut, C::stLocalEnding, C::evtEndOk, pNone, {}, FinalTone(), FinalUi(), 0, 0, C::stFinal},
        {kOut, C::stLocalEnding, C::evtServerTimeout, pNone, {}, FinalTone(), FinalUi(), 0, 0, C::stFinal},
        {kOut, C::stLocalEnding, C::evtRemoteEnd, pEndRequired, {"306"}, FinalTone(), FinalUi(), 0, 0,
            C::stFinal},
        {kOut, C::stLocalEnding, C::evtResponseTimeout, pNone, {}, FinalTone(), FinalUi(), 0, 0, C::stFinal},
        {kOut, C::stLocalEnding, C::evtRemoteData, pFrame, {}, {}, {}, 0, 0, C::stLocalEnding},
        {kOut, C::stLocalEnding, C::evtTestMessage, pNone, {}, {}, {}, 0, 0, C::stLocalEnding},
    };
    // All rows run in one test on the same host, so a row must not rely on what an earlier one
    // left behind. Prepare and Fire keep this up by setting the next call id and the connected
    // call anew and by restoring the log-on state.
    for (const TCallTableRow& row : rows)
        Check(row);
}

} // namespace
} // namespace Zeq::Ng::Testing
