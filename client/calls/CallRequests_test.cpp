/*
 * Runs the call message builders against the fixture's recording kernel and checks the messages
 * that reach it. The tests are tables of cases: each pass makes a new call, sends one request,
 * compares the recorded message, path and call flag, and ends the call. The kernel and its list of
 * sent messages outlive a pass, so a case that expects silence has to clear the list first.
 * Expected values such as the user name "me" or NAT type 6 are what the fixture's kernel reports.
 */
#include "client/calls/CallRequests.h"

#include <gtest/gtest.h>

#include "client/calls/CallTesting.h"
#include "client/calls/MediaInfoElement.h"

namespace Zeq::Ng::Testing {
namespace {

using T = CCallTesting;
using Message = CVoipSignalingMessageV2;

// The builders are bound to the kernel of the base fixture, which is constructed before this
// member.
class CallRequestsTest : public CCallFixture
{
protected:
    // Sets both a number and a name, with different texts, so that a test can tell which of the
    // two a builder picked. The message call id pair (1, 9) is what AddCallId should turn into a
    // true flag and id 9.
    std::unique_ptr<CCall> Call(int32_t iType, int32_t iOtherParty = 2)
    {
        auto pCall = MakeCall(iType, 9);
        T::SetOtherPartyType(*pCall, iOtherParty);
        T::Number(*pCall) = "+4420";
        T::Name(*pCall) = "bob";
        pCall->SetMessageCallId(1, 9);
        return pCall;
    }
    CCallRequests requests {kernel};
};

// Checks which elements the setup has for relayed and direct calls, and that incoming calls get
// none sent.
TEST_F(CallRequestsTest, SetupByCallType)
{
    MediaInfo media {};
    media.NumberOfCodecs = 1;
    media.Codec[0] = 16;
    struct TCase
    {
        int32_t iType;
        bool bSent;
        bool bDirect;
    };
    // Types 2 and 31 are the relayed outgoing calls and 4 the direct one. Types 1 and 3 are
    // incoming, which the setup refuses.
    for (const TCase& c : {TCase {2, true, false}, TCase {31, true, false}, TCase {4, true, true},
             TCase {1, false, false}, TCase {3, false, false}}) {
        SCOPED_TRACE(c.iType);
        auto pCall = Call(c.iType, c.bDirect ? 1 : 2);
        // Proxy use and a key are given to the relayed calls too, so their absence from those
        // messages shows that the builder left them out by call type.
        T::SetP2PStart(*pCall, true, {1, 2, 3});
        // Earlier passes have left messages behind; without this the check for an empty list would
        // fail on the refused types.
        kernel.sent.clear();
        EXPECT_EQ(requests.SendCallSetup(*pCall, media), c.bSent);
        if (!c.bSent) {
            EXPECT_TRUE(kernel.sent.empty());
            End(pCall);
            continue;
        }
        Message& m = *kernel.Last();
        EXPECT_EQ(m.Header.uiMessageType, 301u);
        EXPECT_EQ(kernel.sent.back().uiPath, 1u);
        EXPECT_TRUE(m.HasCallIdV1 && m.CallIdV1.bFlag && m.CallIdV1.iCallId == 9);
        EXPECT_EQ(m.SessionTypeV1.uiSessionType, 1);
        EXPECT_TRUE(m.HasProductInfoV1);
        EXPECT_EQ(m.SourceV3.uiKind, 1);
        EXPECT_EQ(m.SourceV3.sNumber, "me");
        EXPECT_TRUE(m.HasDateTimeV1);
        EXPECT_TRUE(m.HasMediaInfoV2);
        const MediaInfo sentMedia = MediaInfoFromElement(m.MediaInfoV2);
        // The media was passed in with address and port at 0, so these values can only have been
        // filled in from the kernel.
        EXPECT_EQ(sentMedia.PrivateAddress.uiAddressNet, 0x1500007Fu);
        EXPECT_EQ(sentMedia.PrivateAddress.uiPort, 5060);
        // From here on each element belongs to one branch of the builder: the first two to relayed
        // calls, the other four to direct ones.
        EXPECT_EQ(m.HasHttpsProxyAbleV1, !c.bDirect);
        EXPECT_EQ(m.HasPSTNCallStartStatsV1, !c.bDirect);
        EXPECT_EQ(m.HasSAREnabledV1, c.bDirect);
        EXPECT_EQ(m.HasCryptoKeyV1, c.bDirect);
        EXPECT_EQ(m.HasUseP2PProxyV1, c.bDirect);
        EXPECT_EQ(m.HasUsernameV1, c.bDirect);
        if (c.bDirect) {
            EXPECT_EQ(m.DestinationV1.uiKind, 1);
            EXPECT_EQ(m.DestinationV1.sNumber, "bob");
            EXPECT_EQ(m.UseP2PProxyV1.uiValue, 9);
            EXPECT_EQ(m.CryptoKeyV1.tKey.aBytes, (std::vector<uint8_t> {1, 2, 3}));
            EXPECT_EQ(m.MediaInfoV2.bEncryptionEnabled, true);
        } else {
            EXPECT_EQ(m.DestinationV1.uiKind, 2);
            EXPECT_EQ(m.DestinationV1.sNumber, "+4420");
            // The caller's NAT type has to be in the first place of the pair.
            EXPECT_EQ(m.PSTNCallStartStatsV1.uiFirstValue, 6);
            EXPECT_EQ(m.MediaInfoV2.bEncryptionEnabled, false);
        }
        End(pCall);
    }
}

// Covers the routing elements that only a relayed setup carries, and where their values come from.
TEST_F(CallRequestsTest, WanGatewayAndNodeOfTheRelayedSetup)
{
    struct TCase
    {
        std::map<std::string, uint32_t> options;
        int32_t iPreferred;
        bool bWan;
        bool bFlag;
        int32_t iWan;
    };
    // In order: the option beats the reported WAN, neither source gives no element, the reported
    // WAN is used with a false flag, and gateway and node work without any WAN.
    const TCase cases[] = {
        {{{"wan", 7}}, 3, true, true, 7},
        {{}, -1, false, false, 0},
        {{}, 3, true, false, 3},
        {{{"gateway", 12}, {"node", 4}}, -1, false, false, 0},
    };
    MediaInfo media {};
    media.PrivateAddress = {0x0100007F, 7000, 0};
    for (const TCase& c : cases) {
        // Both are assigned in each pass, since options from the previous case would otherwise
        // still be in the kernel.
        kernel.options = c.options;
        kernel.iPreferredWan = c.iPreferred;
        auto pCall = Call(CCall::ctOutboundRelayed);
        ASSERT_TRUE(requests.SendCallSetup(*pCall, media));
        Message& m = *kernel.Last();
        EXPECT_EQ(m.HasWanSpecifierV2, c.bWan);
        if (c.bWan) {
            EXPECT_EQ(m.WanSpecifierV2.bFlag, c.bFlag);
            EXPECT_EQ(m.WanSpecifierV2.iWanSpecifier, c.iWan);
        }
        EXPECT_EQ(m.HasGatewaySpecifierV1, c.options.count("gateway") != 0);
        EXPECT_EQ(m.HasNodeSpecifierV1, c.options.count("node") != 0);
        // A media address already set is kept.
        EXPECT_EQ(MediaInfoFromElement(m.MediaInfoV2).PrivateAddress.uiPort, 7000);
        End(pCall);
    }
}

// Checks the answer to an incoming call: result code, cipher offer, and whether the key goes
// along.
TEST_F(CallRequestsTest, SetupResponseAcceptsOrRefusesAndOffersCipherKinds)
{
    struct TCase
    {
        int32_t iType;
        int32_t iOtherParty;
        int32_t iEndCause;
        uint32_t uiMethod;
        uint16_t uiResult;
        uint8_t uiOfferCount; // 308
        bool bKey;
    };
    // The second row has connection method 2 and so expects an offer of 0 kinds. The third shows
    // that a refusal still carries the offer. The last two differ only in party type, 1 against 3,
    // and that alone decides on the key.
    const TCase cases[] = {
        {1, 2, 0, 0, 1, 2, false},
        {1, 2, 0, 2, 1, 0, false},
        {1, 2, 30, 0, 30, 2, false},
        {3, 1, 0, 0, 1, 0, true},
        {3, 3, 0, 0, 1, 0, false},
    };
    for (const TCase& c : cases) {
        // Joins type and cause into one number for the failure output: type 1 with cause 30 shows
        // as 130.
        SCOPED_TRACE(c.iType * 100 + c.iEndCause);
        kernel.uiMethod = c.uiMethod;
        auto pCall = Call(c.iType, c.iOtherParty);
        // Each call has a key, so a message without one is due to the call type or party type and
        // not to an empty key.
        T::SetP2PStart(*pCall, false, {9, 8});
        MediaInfo media {};
        ASSERT_TRUE(requests.SendCallSetupResponse(*pCall, &media, c.iEndCause));
        Message& m = *kernel.Last();
        EXPECT_EQ(m.Header.uiMessageType, 302u);
        EXPECT_EQ(m.ResultV1.uiResultCode, c.uiResult);
        EXPECT_EQ(m.HasEndCauseV1, c.iEndCause != 0);
        if (c.iEndCause != 0) {
            EXPECT_EQ(m.EndCauseV1.uiEndCause, c.iEndCause);
        }
        EXPECT_EQ(m.HasType308, c.iType == 1);
        if (c.iType == 1) {
            EXPECT_EQ(m.Type308.uiCount, c.uiOfferCount);
            if (c.uiOfferCount == 2) {
                EXPECT_EQ(m.Type308.aValues[0], 1);
                EXPECT_EQ(m.Type308.aValues[1], 3);
            }
        } else {
            EXPECT_EQ(m.UsernameV1.sUsername, "bob");
            EXPECT_TRUE(m.HasSAREnabledV1);
        }
        // Key element and encryption flag are held to the same expectation because the builder
        // derives both from one decision.
        EXPECT_EQ(m.HasCryptoKeyV1, c.bKey);
        EXPECT_EQ(m.MediaInfoV2.bEncryptionEnabled, c.bKey);
        End(pCall);
    }
    // The null media is never looked at here: the call type is rejected first.
    auto pOutgoing = Call(CCall::ctOutboundRelayed);
    kernel.sent.clear();
    EXPECT_FALSE(requests.SendCallSetupResponse(*pOutgoing, nullptr, 0));
    EXPECT_TRUE(kernel.sent.empty());
    End(pOutgoing);
}

// Checks which call types each signal accepts, the path it takes and whether it names the peer.
TEST_F(CallRequestsTest, SignalsEndAndTheirPaths)
{
    struct TCase
    {
        int32_t iType;
        int32_t iOtherParty;
        uint32_t uiSignal;
        bool bSent;
        uint32_t uiPath;
        bool bPeer;
    };
    // The path and peer columns count only in rows that are sent. The three 305 rows with path 1,
    // 2 and 1 show that path 2 needs a direct call with party type 3.
    const TCase cases[] = {
        {2, 2, 303, false, 0, false},
        {1, 2, 303, true, 1, false},
        {3, 1, 304, true, 1, true},
        {4, 1, 304, false, 0, false},
        {2, 2, 307, true, 1, false},
        {4, 1, 308, true, 1, true},
        {1, 2, 305, true, 1, false},
        {3, 3, 305, true, 2, true},
        {3, 1, 305, true, 1, true},
        {31, 2, 306, true, 1, false},
        {4, 1, 306, true, 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.uiSignal * 100 + c.iType);
        auto pCall = Call(c.iType, c.iOtherParty);
        kernel.sent.clear();
        bool bSent = false;
        switch (c.uiSignal) {
        case 303: bSent = requests.SendCallSignal303(*pCall); break;
        case 304: bSent = requests.SendCallSignal304(*pCall); break;
        case 305: bSent = requests.SendCallEnd(*pCall, true, 1, "bye"); break;
        case 306: bSent = requests.SendCallSignal306(*pCall); break;
        case 307: bSent = requests.SendCallSignal307(*pCall); break;
        default: bSent = requests.SendCallSignal308(*pCall); break;
        }
        EXPECT_EQ(bSent, c.bSent);
        // Has to stop the test on a mismatch, because the lines below read the last message and
        // would have none to read.
        ASSERT_EQ(kernel.sent.size(), c.bSent ? 1u : 0u);
        if (!c.bSent) {
            End(pCall);
            continue;
        }
        Message& m = *kernel.Last();
        EXPECT_EQ(m.Header.uiMessageType, c.uiSignal);
        EXPECT_EQ(kernel.sent.back().uiPath, c.uiPath);
        EXPECT_TRUE(kernel.sent.back().bWithCall);
        EXPECT_EQ(m.HasUsernameV1, c.bPeer);
        if (c.uiSignal == 305) {
            EXPECT_EQ(m.EndCauseV1.uiEndCause, 1);
            EXPECT_EQ(m.EndCauseV1.sText, "bye");
            EXPECT_TRUE(m.HasResponseRequiredV1);
        }
        End(pCall);
    }
    // End statistics travel only with an engine.
    auto pCall = Call(CCall::ctOutboundRelayed);
    // The same call is used first without and then with a voice engine, so the engine is what
    // makes the statistics element appear in the 306 below.
    ASSERT_TRUE(requests.SendCallEnd(*pCall, false, 1, ""));
    EXPECT_FALSE(kernel.Last()->HasPSTNCallEndStatsV1);
    EXPECT_FALSE(kernel.Last()->HasResponseRequiredV1);
    ASSERT_TRUE(pCall->InitVoiceEngine());
    ASSERT_TRUE(requests.SendCallSignal306(*pCall));
    EXPECT_TRUE(kernel.Last()->HasPSTNCallEndStatsV1);
    // Session end and DTMF.
    ASSERT_TRUE(requests.SendSessionEnd(17, true, 22, "off"));
    // A session end is sent by id alone, without a call; 17 is not the id of the call made above.
    EXPECT_FALSE(kernel.sent.back().bWithCall);
    EXPECT_EQ(kernel.Last()->CallIdV1.iCallId, 17);
    EXPECT_TRUE(kernel.Last()->CallIdV1.bFlag);
    ASSERT_TRUE(requests.SendDtmf(*pCall, "7"));
    EXPECT_EQ(kernel.Last()->Header.uiMessageType, 318u);
    EXPECT_EQ(kernel.Last()->DtmfInfoV1.uiValue, 2);
    EXPECT_EQ(kernel.Last()->DtmfInfoV1.sText, "7");
    End(pCall);
}

// Drives a call through its states with a controlled clock and checks the report made from it.
TEST_F(CallRequestsTest, CallStatisticsOrderByDirection)
{
    struct TCase
    {
        int32_t iType;
        bool bConnected;
        const char* pszCaller;
        const char* pszCallee;
        uint16_t uiFirstNat;
    };
    // The first NAT value is the caller's: 6 is this client's, 4 the peer's. The direct call
    // expects the name "bob" as callee, the relayed ones the number.
    const TCase cases[] = {
        {2, true, "me", "+4420", 6},
        {1, false, "+4420", "me", 4},
        {4, true, "me", "bob", 6},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.iType);
        auto pCall = Call(c.iType);
        T::SetPeerNat(*pCall, 4);
        T::SetCodec(*pCall, 16);
        // The clock steps of 1000, 3000 and 5000 are all different, so an interval put in the
        // wrong place would show.
        clock.Advance(1000);
        T::ForceState(*pCall, CCall::stRemoteAccepted);
        pCall->SetState(CCall::stRemoteRinging);
        clock.Advance(3000);
        // The unconnected case goes from ringing straight to the final state: its ringing time is
        // still 3000, but its talk time must be 0.
        if (c.bConnected) {
            pCall->SetState(CCall::stConnected);
            clock.Advance(5000);
        }
        // Cause 3 and location 2 differ on purpose of the check below, where the location is
        // expected before the cause: {16, 2, 3}.
        pCall->SetEndCause(3, 2, "");
        pCall->SetState(CCall::stFinal);
        kernel.sent.clear();
        ASSERT_TRUE(requests.SendCallStatistics(*pCall));
        EXPECT_FALSE(kernel.sent.back().bWithCall);
        const auto& s = kernel.Last()->CallStatsV3;
        EXPECT_EQ(s.uiValue, c.iType);
        EXPECT_EQ(s.sText1, c.pszCaller);
        EXPECT_EQ(s.sText2, c.pszCallee);
        EXPECT_EQ(s.sText3, "127.0.0.99:20000");
        EXPECT_EQ(s.sText4, "02-11-22-33-44-55");
        EXPECT_EQ(s.aValues[0], 1000);
        EXPECT_EQ(s.aValues[1], 3000);
        EXPECT_EQ(s.aValues[2], c.bConnected ? 5000 : 0);
        EXPECT_EQ(s.aShorts, (std::array<uint16_t, 3> {16, 2, 3}));
        EXPECT_EQ(s.sText5, "4.2.117");
        EXPECT_EQ(s.aMoreShorts[0], c.uiFirstNat);
        End(pCall);
        Ui();
    }
}

} // namespace
} // namespace Zeq::Ng::Testing
