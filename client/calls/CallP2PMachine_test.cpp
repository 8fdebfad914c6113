/*
 * Plays direct calls through whole scenarios against a fake host and kernel: starting, answering
 * with a key, falling back to the proxy, ringing, forwarding and grouping. A test sets the host's
 * result switches, starts a call or feeds it messages built by the fixture, and then compares its
 * state, timers and end cause with the messages, actions and UI lines that were collected. Those
 * collections are shared by all calls of a test, so they are emptied before the step under test.
 * The host knows calls only by raw pointer, and calls are set to Null before they are freed.
 */
#include <gtest/gtest.h>

#include "client/calls/Call.h"
#include "client/calls/CallGroup.h"
#include "client/calls/CallTesting.h"
#include "client/kernel/TranslatedStrings.h"

namespace Zeq::Ng::Testing {
namespace {

using T = CCallTesting;
using Message = CVoipSignalingMessageV2;

constexpr const char* kKeyContainer = "S6K OakhOjhgme";

// Keeps started calls alive for the length of a test and builds the messages a far client would
// send. The host finds a call through its own table of raw pointers, so a call kept here has to be
// entered in both places, which is the work of Keep.
class P2PMachineTest : public CCallFixture
{
protected:
    // Calls still running at the end of a test are put to Null first. The host then drops its
    // pointers while the calls still exist, because the map that owns them is destroyed only after
    // this body has run.
    ~P2PMachineTest() override
    {
        for (auto& [iCallId, pCall] : own)
            pCall->SetState(CCall::stNull);
        host.DropCallsAndGroups();
    }

    // An outgoing direct call to bob, known to the host under its id.
    CCall& Outgoing(int32_t iOtherPartyType = 1, bool bUseProxy = false)
    {
        // The call begins without type or id (0 and -1) and gets both from the start. The result
        // is not checked, so this helper suits only offers that succeed or wait for the public
        // address; after a failed start the id would still be -1 and the call would be kept under
        // that key.
        auto pCall = MakeCall(0, -1);
        int32_t iCallId = -1;
        pCall->StartOutboundP2PCall("bob", 0, bUseProxy, &iCallId, "", nullptr, iOtherPartyType, false);
        return Keep(std::move(pCall));
    }
    CCall& Keep(std::unique_ptr<CCall> pCall)
    {
        // The reference is taken before the move, since pCall is empty afterwards. Keeping a
        // second call under an id already in use would destroy the first one and leave earlier
        // references to it dangling, so tests that reset the id counter in a loop clear both maps
        // after each round.
        CCall& call = *pCall;
        host.calls[call.GetCallId()] = &call;
        own[call.GetCallId()] = std::move(pCall);
        return call;
    }
    // The far client's answer with the session key made for the call's key.
    Message Answer(const CCall& call, bool bKey = true)
    {
        // The plain part is an accepting 302 with kind 1 and the single codec 6. The call must
        // already have been started, because the key below is made from its public key.
        Message m;
        m.Header.uiMessageType = 302;
        m.HasResultV1 = true;
        m.ResultV1.uiResultCode = 1;
        m.HasSourceV3 = true;
        m.SourceV3.uiKind = 1;
        m.HasMediaInfoV2 = true;
        m.MediaInfoV2.uiNumberOfCodecs = 1;
        m.MediaInfoV2.aCodecs[0] = static_cast<Message::ECodec>(6);
        // A second crypto session plays the far client. It makes a session key for the call's
        // public key and writes it into a buffer of 256 bytes, which is then cut to the length
        // reported; leftover bytes would otherwise travel as part of the key. Each run produces a
        // key for one particular call, so an answer cannot be reused for another.
        if (bKey) {
            CCryptoSession peer;
            EXPECT_TRUE(peer.AcquireContext(kKeyContainer));
            const std::vector<uint8_t>& key = call.GetLocalPublicKey();
            std::vector<uint8_t> blob(256);
            uint32_t uiLength = 0;
            EXPECT_TRUE(peer.CreateSessionKey(key.data(), static_cast<uint32_t>(key.size()), blob.data(),
                static_cast<uint32_t>(blob.size()), uiLength));
            blob.resize(uiLength);
            m.HasCryptoKeyV1 = true;
            m.CryptoKeyV1.tKey.aBytes = blob;
        }
        return m;
    }
    static Message Signal(uint32_t uiType)
    {
        Message m;
        m.Header.uiMessageType = uiType;
        return m;
    }
    static Message Setup(uint16_t uiPeerKind)
    {
        Message m;
        m.Header.uiMessageType = 301;
        m.HasCallIdV1 = true;
        m.CallIdV1.iCallId = 21;
        m.HasSourceV3 = true;
        m.SourceV3.uiKind = uiPeerKind;
        m.SourceV3.sNumber = "alice";
        m.HasSAREnabledV1 = true;
        m.HasClientIdentifierV1 = true;
        m.ClientIdentifierV1 = {11, 12};
        m.HasMediaInfoV2 = true;
        m.MediaInfoV2.uiNumberOfCodecs = 2;
        m.MediaInfoV2.aCodecs[0] = static_cast<Message::ECodec>(8);
        m.MediaInfoV2.aCodecs[1] = static_cast<Message::ECodec>(6);
        return m;
    }
    // Looks for one exact line anywhere in the list, so it checks neither order nor count. The
    // comma at the end of names such as "msgCallFailed," belongs to the text and must be given.
    static bool Has(const std::vector<std::string>& lines, const std::string& sLine)
    {
        return std::find(lines.begin(), lines.end(), sLine) != lines.end();
    }

    // The owner of the calls, ordered by id. Where a test keeps a single call per round, begin()
    // is that call.
    std::map<int32_t, std::unique_ptr<CCall>> own;
};

// The host's offer result decides how far a start gets: 0 sends the 301 at once, 2 keeps the call
// waiting for its public address, and the other values used here fail.
TEST_F(P2PMachineTest, OutgoingStartByTheEnginesOffer)
{
    struct TCase
    {
        const char* pszName;
        int32_t iResult;
        bool bUseProxy;
        std::vector<uint32_t> sent;
        int32_t iState;
        bool bConnectionTimer;
        int32_t iCallId;
        const char* pszEndText;
        std::vector<std::string> released;
    };
    // The two failures differ in what has to be undone. With result 9 no id was ever assigned, so
    // none is released; with 3 the call already had id 5, which must go back to the host even
    // though the call ends up showing -1. The connection timer runs only for a direct 301, since a
    // call through the proxy has no direct path to wait for.
    const TCase cases[] = {
        {"ready", 0, false, {301}, CCall::stLocalStarting, true, 5, "", {}},
        {"ready, through the proxy", 0, true, {301}, CCall::stLocalStarting, false, 5, "", {}},
        {"public address follows", 2, false, {}, CCall::stLocalStarting, false, 5, "", {}},
        {"no free call id", 9, false, {}, CCall::stNull, false, -1, "No free call id's available", {}},
        {"no public address", 3, false, {}, CCall::stNull, false, -1, "Unable to start outbound P2P session",
            {"ReleaseCallId 5"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        host.iOfferResult = c.iResult;
        host.iNextCallId = 5;
        auto pCall = MakeCall(0, -1);
        int32_t iCallId = -1;
        EXPECT_EQ(pCall->StartOutboundP2PCall("bob", 0, c.bUseProxy, &iCallId, "", nullptr, 1, false),
            c.iCallId != -1);
        EXPECT_EQ(pCall->GetCallId(), c.iCallId);
        EXPECT_EQ(pCall->GetState(), c.iState);
        EXPECT_EQ(kernel.TakeSentTypes(), c.sent);
        // The response timer belongs to the 301: it runs exactly in the cases that sent one, and
        // not while the public address is still awaited.
        EXPECT_EQ(T::IsTimerSet(*pCall, CCall::tmResponseExpected), !c.sent.empty());
        EXPECT_EQ(T::IsTimerSet(*pCall, CCall::tmP2PConnectionTimeout), c.bConnectionTimer);
        // The interval is fixed whether or not the timer was started, so this holds in the failing
        // cases too.
        EXPECT_EQ(T::Interval(*pCall, CCall::tmP2PConnectionTimeout), 4000u);
        EXPECT_EQ(pCall->GetEndCauseString(), c.pszEndText);
        EXPECT_EQ(log.TakeMatching("ReleaseCallId"), c.released);
        const auto ui = Ui();
        EXPECT_EQ(Has(ui, "msgCallFailed,"), c.iCallId == -1);
        EXPECT_EQ(Has(ui, "msgAddCallToUI,"), c.iCallId != -1);
        End(pCall);
    }

    // The set-up that waited goes out with the public-address record.
    host.iOfferResult = 2;
    // At this point the call is in LocalStarting with nothing sent and neither timer running, as
    // in the "public address follows" case above.
    CCall& call = Outgoing();
    MediaInfo record {};
    record.PublicAddress.uiPort = 7300;
    call.OnPublicAddressResult(0, record);
    ASSERT_EQ(kernel.sent.size(), 1u);
    EXPECT_EQ(kernel.Last()->Header.uiMessageType, 301u);
    EXPECT_EQ(kernel.Last()->MediaInfoV2.tPublicAddress.iPort, 7300);
    EXPECT_EQ(kernel.Last()->MediaInfoV2.uiNumberOfCodecs, 5);
    // The wait for the direct path begins with the sending of the 301 and not with the start of
    // the call, so a slow address query does not use up its time.
    EXPECT_TRUE(T::IsTimerSet(call, CCall::tmP2PConnectionTimeout));
    EXPECT_EQ(call.GetState(), CCall::stLocalStarting);
}

// An answer leads to RemoteAccepted only if the key question is settled and the host takes the
// peer's media path. Otherwise the call ends, and each failure has its own way of telling the far
// side.
TEST_F(P2PMachineTest, TheFarClientsAnswerAndItsKey)
{
    enum EAnswer { Key, PlainPeer, NoKey, BadKey, PathRefused };
    struct TCase
    {
        const char* pszName;
        EAnswer eAnswer;
        int32_t iState;
        std::vector<std::string> peerMedia;
        int32_t iCipher;
        int32_t iEndCause;
        std::vector<std::string> sent305;
        std::vector<std::string> ui;
    };
    // A missing key sends 305 with cause 0 and tells the user, while the call records 26. A key
    // that does not import records the same 26 but sends nothing and shows no text. A refused
    // media path sends and records 25, and no cipher counts as active afterwards, although a key
    // had arrived. Without a key the call goes on only for the peer of type 3, with cipher kind 0.
    const TCase cases[] = {
        {"key imported", Key, CCall::stRemoteAccepted, {"SetPeerMedia 5 kind 1 cipher proxy -"}, 3, 0, {},
            {"msgUpdateBanner,", "msgUpdateCall,"}},
        {"peer of type 3", PlainPeer, CCall::stRemoteAccepted, {"SetPeerMedia 5 kind 3 plain proxy -"}, 0, 0,
            {}, {"msgUpdateBanner,", "msgUpdateCall,"}},
        {"no key", NoKey, CCall::stFinal, {}, 0, 26, {"0 Missing encryption key"},
            {"msgAppendToHistory,", "msgCallEnded,", "msgUpdateCall,",
                "msgDisplayText, \"The other peer is probably using an old version that does not support "
                "encrypted P2P messaging.\""}},
        {"key that does not import", BadKey, CCall::stFinal, {}, 0, 26, {},
            {"msgAppendToHistory,", "msgCallEnded,", "msgUpdateCall,"}},
        {"media path refused", PathRefused, CCall::stFinal, {"SetPeerMedia 5 kind 1 cipher proxy -"}, 0, 25,
            {"25 Unable to connect outbound P2P session"},
            {"msgAppendToHistory,", "msgCallEnded,", "msgUpdateCall,"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        host.iNextCallId = 5;
        // For the plain peer both the call's own type and the kind in the answer are 3. The table
        // test pairs type 1 with an answer of kind 3 and expects the missing key to end the call.
        CCall& call = Outgoing(c.eAnswer == PlainPeer ? 3 : 1);
        Message answer = Answer(call, c.eAnswer != NoKey && c.eAnswer != PlainPeer);
        if (c.eAnswer == PlainPeer)
            answer.SourceV3.uiKind = 3;
        // Replaces a good key by three bytes, so the key element is present and the failure comes
        // from the import and not from a missing element.
        if (c.eAnswer == BadKey)
            answer.CryptoKeyV1.tKey.aBytes = {1, 2, 3};
        host.bPeerMediaAccepted = c.eAnswer != PathRefused;
        // Starting the call has already produced a 301, an offer action and UI lines. They are
        // thrown away here so that the lists compared below hold only the reaction to the answer.
        kernel.sent.clear();
        log.Take();
        Ui();
        call.OnServerMessage(answer);
        EXPECT_EQ(call.GetState(), c.iState);
        EXPECT_EQ(log.TakeMatching("SetPeerMedia"), c.peerMedia);
        EXPECT_EQ(call.GetMediaCipherKind(), c.iCipher);
        EXPECT_EQ(call.GetEndCause(), c.iEndCause);
        EXPECT_EQ(call.GetCodec(), 6u);
        std::vector<std::string> ends;
        for (const auto& sent : kernel.sent) {
            // A 305 is the only message an answer may trigger, so a successful round must leave
            // this list empty.
            EXPECT_EQ(sent.pMessage->Header.uiMessageType, 305u);
            ends.push_back(
                std::to_string(sent.pMessage->EndCauseV1.uiEndCause) + " " + sent.pMessage->EndCauseV1.sText);
        }
        kernel.sent.clear();
        EXPECT_EQ(ends, c.sent305);
        EXPECT_EQ(Ui(), c.ui);
        // The order matters: the host's switch is restored for the next round, the call goes to
        // Null before it is freed, and the host's pointers, which dangle once the owner is
        // cleared, are removed before anything looks them up.
        host.bPeerMediaAccepted = true;
        own.begin()->second->SetState(CCall::stNull);
        own.clear();
        host.calls.clear();
    }
}

TEST_F(P2PMachineTest, WithoutTheFarClientsMediaTheCallGoesThroughTheProxy)
{
    CCall& call = Outgoing();
    // A copy of the media offered first, taken before the restart, to show below that the second
    // 301 names the same public port.
    const MediaInfo offer = T::LocalMedia(call);
    Message answer = Answer(call);
    call.OnServerMessage(answer);
    ASSERT_EQ(call.GetState(), CCall::stRemoteAccepted);
    kernel.sent.clear();
    Ui();
    events.clear();

    // Exactly the interval of the connection timer, with no media received in the meantime. The
    // timeout sends two messages, and their order counts: the 305 closes the direct attempt before
    // the 301 opens the one through the proxy.
    RunFor(4000);
    ASSERT_EQ(kernel.sent.size(), 2u);
    const Message& end = *kernel.sent[0].pMessage;
    EXPECT_EQ(end.Header.uiMessageType, 305u);
    EXPECT_EQ(end.EndCauseV1.uiEndCause, 32);
    EXPECT_EQ(end.EndCauseV1.sText, "P2P communication is not possible");
    // No reply is requested, because the call does not wait in LocalEnding but goes straight on to
    // the new 301.
    EXPECT_FALSE(end.HasResponseRequiredV1);
    const Message& again = *kernel.sent[1].pMessage;
    EXPECT_EQ(again.Header.uiMessageType, 301u);
    ASSERT_TRUE(again.HasUseP2PProxyV1);
    EXPECT_EQ(again.UseP2PProxyV1.uiValue, 5);
    EXPECT_EQ(again.MediaInfoV2.tPublicAddress.iPort, offer.PublicAddress.uiPort);
    EXPECT_TRUE(call.UsesP2PProxy());
    EXPECT_EQ(call.GetState(), CCall::stLocalStarting);
    EXPECT_TRUE(T::IsTimerSet(call, CCall::tmResponseExpected));
    // Only the wait for the answer is started again. A running connection timer would break off
    // the proxied call in its turn.
    EXPECT_FALSE(T::IsTimerSet(call, CCall::tmP2PConnectionTimeout));
    // It passed through Null on the way.
    EXPECT_EQ(Ui(), (std::vector<std::string> {"msgUpdateCall,", "msgUpdateCall,"}));

    // Answered through the proxy, it waits for no direct path any more.
    kernel.sent.clear();
    // The restarted call is answered afresh, with a new session key. The 40 set below is the far
    // side's proxy value, and it has to reach the host as "proxy 40" in the SetPeerMedia action.
    Message proxied = Answer(call);
    proxied.HasUseP2PProxyV1 = true;
    proxied.UseP2PProxyV1 = {true, 40};
    log.Take();
    call.OnServerMessage(proxied);
    EXPECT_EQ(
        log.TakeMatching("SetPeerMedia"), std::vector<std::string> {"SetPeerMedia 5 kind 1 cipher proxy 40"});
    // More than twice the 4000 of the connection timer. Had the proxied answer started it, the
    // call would have left RemoteAccepted and sent messages by now.
    RunFor(10000);
    EXPECT_EQ(call.GetState(), CCall::stRemoteAccepted);
    EXPECT_TRUE(kernel.sent.empty());

    // The far client's media in time keeps the direct path.
    CCall& direct = Outgoing();
    Message directAnswer = Answer(direct);
    direct.OnServerMessage(directAnswer);
    uint8_t payload[20] = {};
    // One packet before the 4000 are over is enough. The run of 5000 that follows passes the
    // moment at which the first call fell back, and this one stays in RemoteAccepted.
    direct.OnRemoteData(payload, sizeof payload, 1);
    RunFor(5000);
    EXPECT_EQ(direct.GetState(), CCall::stRemoteAccepted);
}

TEST_F(P2PMachineTest, IncomingDirectCall)
{
    enum EArrange { Accepted, CipherRefused, AcceptFails, PortLater };
    struct TCase
    {
        const char* pszName;
        EArrange eArrange;
        int32_t iState;
        std::vector<std::string> sent;
        const char* pszEndText;
    };
    // Two results of the host decide the outcome, and the refusals differ on the wire. A refused
    // cipher is answered by a 302 with result 30 and cause 25, a failed accept by a 305 with cause
    // 25. The end text kept in the call is not the text sent. While the public address is awaited
    // nothing goes out, and the call stays in RemoteStarting.
    const TCase cases[] = {
        {"accepted", Accepted, CCall::stLocalAccepted, {"302 result 1 cause 0"}, ""},
        {"media cipher refused", CipherRefused, CCall::stFinal, {"302 result 30 cause 25"},
            "Unable to connect inbound P2P session (1)"},
        {"engine cannot accept", AcceptFails, CCall::stFinal,
            {"305 cause 25 Unable to start inbound P2P session"},
            "Unable to connect inbound P2P session (2)"},
        {"public address follows", PortLater, CCall::stRemoteStarting, {}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        host.iNextCallId = 5;
        // An accept result of 0 succeeds at once, 2 means that the public address comes later, and
        // 3 is used as the failure.
        host.iAcceptResult = c.eArrange == AcceptFails ? 3 : c.eArrange == PortLater ? 2 : 0;
        host.bMediaCipherAccepted = c.eArrange != CipherRefused;
        auto pCall = MakeCall(0, -1);
        log.Take();
        pCall->StartInboundP2PCall(Setup(3), nullptr, 0, false, 3);
        EXPECT_EQ(pCall->GetState(), c.iState);
        std::vector<std::string> sent;
        for (const auto& s : kernel.sent) {
            const Message& m = *s.pMessage;
            std::string sLine = std::to_string(m.Header.uiMessageType);
            if (m.HasResultV1)
                sLine += " result " + std::to_string(m.ResultV1.uiResultCode);
            // A message without a cause element is written as cause 0, which is why the accepting
            // 302 reads "302 result 1 cause 0".
            sLine += " cause " + std::to_string(m.HasEndCauseV1 ? m.EndCauseV1.uiEndCause : 0);
            if (m.HasEndCauseV1 && !m.EndCauseV1.sText.empty())
                sLine += " " + m.EndCauseV1.sText;
            sent.push_back(sLine);
            if (m.Header.uiMessageType == 302 && m.ResultV1.uiResultCode == 1) {
                // The own media with the one codec chosen from the offer.
                EXPECT_EQ(m.MediaInfoV2.uiNumberOfCodecs, 1);
                EXPECT_EQ(static_cast<uint32_t>(m.MediaInfoV2.aCodecs[0]), 6u);
                EXPECT_EQ(m.MediaInfoV2.tPublicAddress.iPort, 7200);
            }
        }
        kernel.sent.clear();
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(pCall->GetEndCauseString(), c.pszEndText);
        // Only a call that has really sent its acceptance is watched by this timer; a call still
        // waiting for its address is not.
        EXPECT_EQ(T::IsTimerSet(*pCall, CCall::tmHangingCall), c.eArrange == Accepted);
        const auto accepted = log.TakeMatching("AcceptP2PCall");
        // The accept action appears once in every case, even when the cipher is refused: the
        // cipher is set only after the host has accepted the call.
        ASSERT_EQ(accepted.size(), 1u);
        EXPECT_EQ(accepted[0], "AcceptP2PCall codec 6 of 1 peer 11/12 line 21 kind 3 proxy - 5000 -1");
        End(pCall);
        Ui();
    }
    host.iAcceptResult = 0;
    // Both switches may still hold the values of the last case, and the calls below need a host
    // that accepts.
    host.bMediaCipherAccepted = true;

    // A peer of type 3 sends no test message: it rings on 303.
    for (uint16_t uiKind : {3, 1}) {
        SCOPED_TRACE(uiKind);
        host.iNextCallId = 5;
        auto pCall = MakeCall(0, -1);
        pCall->StartInboundP2PCall(Setup(uiKind), nullptr, 0, false, 3);
        Message ringing = Signal(303);
        pCall->OnServerMessage(ringing);
        EXPECT_EQ(pCall->GetState(), uiKind == 3 ? CCall::stLocalRinging : CCall::stLocalAccepted);
        // For kind 1 the 303 leaves the state at LocalAccepted, yet the timer is not running
        // afterwards either.
        EXPECT_FALSE(T::IsTimerSet(*pCall, CCall::tmHangingCall));
        kernel.sent.clear();
        // For kind 1 this is the step that makes the call ring, and it answers with a 303 of its
        // own. For kind 3 the call is ringing already, so the test message changes no state and
        // sends nothing. By the end both kinds have presented the call to the user.
        pCall->OnTestMessage();
        EXPECT_EQ(pCall->GetState(), CCall::stLocalRinging);
        const auto ui = Ui();
        EXPECT_TRUE(Has(ui, "msgPresentInboundCall,"));
        EXPECT_EQ(kernel.TakeSentTypes(), uiKind == 3 ? std::vector<uint32_t> {} : std::vector<uint32_t> {303});
        End(pCall);
    }

    // The caller gives up the direct path: this attempt leaves no history.
    host.iNextCallId = 5;
    auto pCall = MakeCall(0, -1);
    pCall->StartInboundP2PCall(Setup(3), nullptr, 0, false, 3);
    Ui();
    Message end = Signal(305);
    end.HasEndCauseV1 = true;
    end.EndCauseV1.uiEndCause = 32;
    pCall->OnServerMessage(end);
    EXPECT_EQ(pCall->GetState(), CCall::stFinal);
    EXPECT_EQ(pCall->GetEndLocation(), 5);
    const auto ui = Ui();
    EXPECT_FALSE(Has(ui, "msgAppendToHistory,"));
    EXPECT_TRUE(Has(ui, "msgCallFailed,"));
    EXPECT_FALSE(pCall->IsAppendedToHistory());
    End(pCall);
}

// A 302 with result 31 moves a direct call elsewhere. The first flag turns the call itself into a
// relayed one, the second adds a parallel leg, and each named target adds one more.
TEST_F(P2PMachineTest, ForwardingToTheServiceAndToParallelDestinations)
{
    struct TCase
    {
        const char* pszName;
        bool bInfo;
        bool bRelay;
        bool bParallel;
        std::array<std::string, 3> targets;
        std::vector<std::string> legs;
        int32_t iType;
        int32_t iState;
        int32_t iEndCause;
        int32_t iEndLocation;
        bool bGroup;
    };
    // Ids show how the legs add up. The call has 5, so in the second case the parallel leg and the
    // three targets get 6 to 9. With only the parallel flag the original call ends with 25, but
    // leg 6 lives on in a group. Without a flag, or without the information element, there is
    // neither leg nor group and the call simply ends.
    const TCase cases[] = {
        {"relay", true, true, false, {}, {}, CCall::ctOutboundRelayed, CCall::stLocalStarting, 0, 0, true},
        {"relay, parallel and three targets", true, true, true, {"carol", "dave", "erin"},
            {"AdoptCall 6", "AdoptCall 7", "AdoptCall 8", "AdoptCall 9"}, CCall::ctOutboundRelayed,
            CCall::stLocalStarting, 0, 0, true},
        {"only parallel", true, false, true, {"", "", ""}, {"AdoptCall 6"}, CCall::ctOutboundP2P,
            CCall::stFinal, 25, 5, true},
        {"neither", true, false, false, {"", "", ""}, {}, CCall::ctOutboundP2P, CCall::stFinal, 25, 5, false},
        {"no forwarding information", false, false, false, {}, {}, CCall::ctOutboundP2P, CCall::stFinal, 25,
            5, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        host.iNextCallId = 5;
        CCall& call = Outgoing();
        kernel.sent.clear();
        log.Take();
        Ui();
        Message forward = Signal(302);
        forward.HasResultV1 = true;
        forward.ResultV1.uiResultCode = 31;
        forward.HasStartForwardInfoV1 = c.bInfo;
        forward.StartForwardInfoV1.bFirstFlag = c.bRelay;
        forward.StartForwardInfoV1.bSecondFlag = c.bParallel;
        forward.StartForwardInfoV1.aNumbers = c.targets;
        call.OnServerMessage(forward);

        EXPECT_EQ(call.GetCallType(), c.iType);
        EXPECT_EQ(call.GetState(), c.iState);
        EXPECT_EQ(call.GetEndCause(), c.iEndCause);
        EXPECT_EQ(call.GetEndLocation(), c.iEndLocation);
        // Takes the whole log once, because the legs, the group and the cipher trace are all
        // looked up in the same list.
        const auto actions = log.Take();
        std::vector<std::string> legs;
        std::copy_if(actions.begin(), actions.end(), std::back_inserter(legs),
            [](const std::string& s) { return s.rfind("AdoptCall", 0) == 0; });
        EXPECT_EQ(legs, c.legs);
        EXPECT_EQ(std::any_of(actions.begin(), actions.end(),
                      [](const std::string& s) { return s.rfind("AddCallGroup", 0) == 0; }),
            c.bGroup);
        const auto ui = Ui();
        ASSERT_FALSE(ui.empty());
        if (c.bRelay) {
            // The UI shows the call again as the group's line.
            EXPECT_EQ(ui[0], "msgRemoveCallFromUI,");
            EXPECT_EQ(ui[1], "msgAddCallToUI,");
            EXPECT_TRUE(Has(actions, "trace Call(5): media cipher none (0)"));
            // The service gets the call's media offer for the relay.
            ASSERT_FALSE(kernel.sent.empty());
            // The 309 has to be the first message, ahead of the legs' 301s. It offers 4 codecs,
            // while a direct 301 offers 5.
            EXPECT_EQ(kernel.sent[0].pMessage->Header.uiMessageType, 309u);
            EXPECT_EQ(kernel.sent[0].pMessage->MediaInfoV2.uiNumberOfCodecs, 4);
        } else {
            EXPECT_TRUE(Has(ui, "msgRemoveCallFromUI,"));
        }
        // Every leg asks the service not to forward it again.
        for (const auto& sent : kernel.sent) {
            // Without this mark the service could forward a leg again and the call would branch
            // further.
            if (sent.pMessage->Header.uiMessageType == 301) {
                EXPECT_TRUE(sent.pMessage->HasOverruleForwardingV1);
            }
        }
        kernel.sent.clear();
        if (c.bGroup) {
            // The newest group is the one this forward made. Its members follow the order of
            // creation: the relayed call 5 first, then the legs from 6 on. With only the parallel
            // leg, call 5 has ended and is no member, so the expected list is just 6.
            ICallGroup* pEntry = host.groups.Find(host.groupIds.back());
            ASSERT_NE(pEntry, nullptr);
            auto* pGroup = dynamic_cast<CCallGroup*>(pEntry);
            ASSERT_NE(pGroup, nullptr);
            EXPECT_EQ(pGroup->GetDisplayText(), "bob");
            std::vector<int32_t> ids;
            if (c.bRelay)
                ids.push_back(5);
            for (size_t i = 0; i < c.legs.size(); ++i)
                ids.push_back(static_cast<int32_t>(6 + i));
            EXPECT_EQ(pGroup->GetMemberCallIds(), ids);
        }
        // The legs belong to the host and the first call to the fixture, so both are put to Null
        // separately before the lists are emptied. The next round starts again with id 5 and must
        // find no leftovers.
        for (auto& pLeg : host.adopted)
            pLeg->SetState(CCall::stNull);
        own.begin()->second->SetState(CCall::stNull);
        own.clear();
        host.calls.clear();
        host.DropCallsAndGroups();
    }
}

TEST_F(P2PMachineTest, AForwardedCallWhoseSessionKeyIsRefusedStillMovesToTheService)
{
    CCall& call = Outgoing();
    kernel.sent.clear();
    // The refusal is recorded as cause 26 with a text, but it does not stop the forward: the type
    // still changes, the state is LocalStarting and the 309 goes out. A recorded end cause alone
    // therefore does not mean that a call has ended.
    host.bSessionKeyImports = false;
    Message forward = Signal(302);
    forward.HasResultV1 = true;
    forward.ResultV1.uiResultCode = 31;
    forward.HasStartForwardInfoV1 = true;
    forward.StartForwardInfoV1.bFirstFlag = true;
    call.OnServerMessage(forward);
    EXPECT_EQ(call.GetCallType(), CCall::ctOutboundRelayed);
    EXPECT_EQ(call.GetState(), CCall::stLocalStarting);
    EXPECT_EQ(call.GetEndCause(), 26);
    EXPECT_EQ(call.GetEndCauseString(), "Failed to set the session key");
    EXPECT_EQ(kernel.TakeSentTypes(), std::vector<uint32_t> {309});
}

TEST_F(P2PMachineTest, TheFirstAnswerInAGroupEndsTheOthers)
{
    CCall& call = Outgoing();
    Message forward = Signal(302);
    forward.HasResultV1 = true;
    forward.ResultV1.uiResultCode = 31;
    forward.HasStartForwardInfoV1 = true;
    // The call itself is relayed and two targets are named, with no parallel leg. That gives three
    // members: 5 for the relay, 6 for carol and 7 for dave.
    forward.StartForwardInfoV1 = {true, false, {"carol", "dave", ""}};
    call.OnServerMessage(forward);
    ASSERT_EQ(host.adopted.size(), 2u);
    CCall& dave = *host.calls.at(7);
    Message answer = Answer(dave);
    dave.OnServerMessage(answer);
    ASSERT_EQ(dave.GetState(), CCall::stRemoteAccepted);
    log.Take();
    Message connect = Signal(304);
    // The 304 makes dave the connected call, and the group then ends every other member. Calls 5
    // and 6 get cause 31 and a clean-up interval of 8000; 7 must not appear in the list.
    dave.OnServerMessage(connect);
    EXPECT_EQ(dave.GetState(), CCall::stConnected);
    EXPECT_EQ(log.TakeMatching("EndCall"),
        (std::vector<std::string> {"EndCall 5 31 8000 Forwarded call was answered",
            "EndCall 6 31 8000 Forwarded call was answered"}));
    EXPECT_EQ(call.GetState(), CCall::stLocalEnding);
    // Call 6 had no answer yet and was still in LocalStarting, from where a local end leads
    // straight to Final. The relayed call passes through LocalEnding instead.
    EXPECT_EQ(host.calls.at(6)->GetState(), CCall::stFinal);
    EXPECT_EQ(T::Interval(*host.calls.at(6), CCall::tmCleanupCall), 8000u);
    EXPECT_EQ(host.calls.at(6)->GetEndCause(), 31);
}

TEST_F(P2PMachineTest, GroupLineFromItsCalls)
{
    // The status texts compared below come from this table, so it has to be in place before they
    // are asked for.
    InstallStringTable(GetEnglishStringTable());
    auto* pGroup = new CCallGroup(host, "Forwarded");
    auto pRinging = MakeCall(CCall::ctOutboundP2P, 3);
    auto pEnding = MakeCall(CCall::ctOutboundP2P, 4);
    auto pNull = MakeCall(CCall::ctOutboundP2P, 6);
    // The states are forced without events, so that the group's answers can be tested for
    // combinations that need no real course of calls.
    T::ForceState(*pRinging, CCall::stRemoteRinging);
    T::ForceState(*pEnding, CCall::stLocalEnding);
    T::Name(*pEnding) = "dave";
    for (CCall* pCall : {pNull.get(), pRinging.get(), pEnding.get()}) {
        host.calls[pCall->GetCallId()] = pCall;
    }
    // Id 9 has no call: skipped by everything.
    for (int32_t iCallId : {9, 6, 3, 4, 3})
        pGroup->AddCallId(iCallId);
    // Members keep the order in which they were added. The second 3 is dropped, and 9 stays in the
    // list although no call has that id.
    EXPECT_EQ(pGroup->GetMemberCallIds(), (std::vector<int32_t> {9, 6, 3, 4}));
    host.AddCallGroup(pGroup);
    EXPECT_EQ(pGroup->GetGroupId(), 65u);

    // The highest state shows; a call in Null never does.
    EXPECT_EQ(pGroup->GetStatusText(), pRinging->GetStatusText());
    T::ForceState(*pEnding, CCall::stConnected);
    EXPECT_EQ(pGroup->GetStatusText(), pEnding->GetStatusText());
    std::string sName;
    EXPECT_TRUE(pGroup->GetOtherPartyName(sName));
    // The name comes from the same call as the status text, the connected one.
    EXPECT_EQ(sName, "dave");
    EXPECT_EQ(pGroup->GetStartTime(), pNull->GetStartTime());

    int32_t iDirection = 0;
    EXPECT_TRUE(pGroup->IsActive());
    EXPECT_TRUE(pGroup->IsConnectedOrHeld());
    // Several answers are true together because each looks for some member that fits: one call is
    // connected while another is still ringing.
    EXPECT_TRUE(pGroup->IsSettingUp());
    EXPECT_TRUE(pGroup->IsRinging(iDirection));
    EXPECT_EQ(iDirection, 2);
    EXPECT_FALSE(pGroup->IsLocalHeld());
    T::ForceState(*pRinging, CCall::stFinal);
    T::ForceState(*pEnding, CCall::stFinal);
    // With both calls in Final everything turns false, although four ids are still members.
    // Neither the call in Null nor the id without a call keeps the line active.
    EXPECT_FALSE(pGroup->IsActive());
    EXPECT_FALSE(pGroup->IsRinging());
    EXPECT_FALSE(pGroup->IsSettingUp());
    EXPECT_FALSE(pGroup->IsConnectedOrHeld());

    // Ending the line ends every call; "every" operations reach each call.
    T::ForceState(*pRinging, CCall::stRemoteRinging);
    T::ForceState(*pEnding, CCall::stConnected);
    log.Take();
    pGroup->EndCalls("bye", 1);
    // The end is passed on by id and in member order, without a look at the state, so even 9 and
    // the call in Null are named.
    EXPECT_EQ(log.TakeMatching("EndCall"),
        (std::vector<std::string> {
            "EndCall 9 1 8000 bye", "EndCall 6 1 8000 bye", "EndCall 3 1 8000 bye", "EndCall 4 1 8000 bye"}));
    EXPECT_EQ(pRinging->GetState(), CCall::stLocalEnding);
    EXPECT_EQ(pEnding->GetState(), CCall::stLocalEnding);

    // The calls leave one by one; the last reports the group's id.
    EXPECT_EQ(RemoveFromCallGroup(host.groups, *pGroup, 9), -1);
    EXPECT_EQ(RemoveFromCallGroup(host.groups, *pGroup, 6), -1);
    EXPECT_EQ(RemoveFromCallGroup(host.groups, *pGroup, 3), -1);
    EXPECT_EQ(RemoveFromCallGroup(host.groups, *pGroup, 4), 65);
    EXPECT_EQ(host.groups.Find(65), nullptr);
    // Ids are not used again.
    auto* pNext = new CCallGroup(host, "Next");
    pNext->AddCallId(3);
    host.AddCallGroup(pNext);
    EXPECT_EQ(pNext->GetGroupId(), 66u);
    std::string sNone;
    auto* pEmpty = new CCallGroup(host, "Empty");
    // A group without members has to answer every question without finding a call: empty text,
    // false or 0.
    EXPECT_EQ(pEmpty->GetStatusText(), "");
    EXPECT_FALSE(pEmpty->GetDurationText(sNone));
    EXPECT_FALSE(pEmpty->IsActive());
    EXPECT_EQ(pEmpty->GetStartTime(), 0);
    // This group was never handed to the host, so the test has to free it itself.
    delete pEmpty;
    // The list holds the addresses of the pointers, since a unique_ptr cannot be copied into it.
    for (auto* p : {&pRinging, &pEnding, &pNull})
        End(*p);
}

} // namespace
} // namespace Zeq::Ng::Testing
