/*
 * Drives the start operations, hold, digits, codec choice and voice channel of a call against a
 * scripted host and engine, and checks the results, the routed events and the log of host calls.
 * Most tests run a table of cases, setting the host's fields before each call because the call
 * reads them at that moment. The logs and the event list are shared across a test, so they are
 * emptied before the step whose entries count. Calls are finished explicitly before the next case
 * begins.
 */
#include <gtest/gtest.h>

#include "client/calls/Call.h"
#include "client/calls/CallTesting.h"
#include "client/calls/MediaInfoElement.h"
#include "client/calls/p2p/RtpHeader.h"
#include "client/kernel/TranslatedStrings.h"

namespace Zeq::Ng::Testing {
namespace {

using T = CCallTesting;
using Message = CVoipSignalingMessageV2;

// Fixed texts replace the string table for each test, so that the expected numbers do not depend
// on the real translations. The destructor puts the English table back, as the table outlives the
// fixture.
class CallControlsTest : public CCallFixture
{
protected:
    CallControlsTest()
    {
        InstallStringTable({{456, "private number"}, {648, "No number"}, {885, "presentation restricted"}});
    }
    ~CallControlsTest() override { InstallStringTable(GetEnglishStringTable()); }

    // A call whose machine hands out call id 12 on its first event.
    std::unique_ptr<CCall> MakeStartable(bool bGetsId = true)
    {
        // The call begins with id -1, the value RaiseStart takes as failure, so an id seen later
        // must come from handling the start event.
        auto pCall = MakeCall(0, -1);
        // The probe is kept with the call itself, so it captures a plain pointer. That address
        // stays valid when the unique_ptr is moved to the caller.
        CCall* pRaw = pCall.get();
        T::SetProbe(*pCall, [this, pRaw, bGetsId](int32_t iEvent) {
            events.push_back(iEvent);
            if (bGetsId && (iEvent == CCall::evtLocalStart || iEvent == CCall::evtRemoteStart))
                pRaw->SetCallId(12);
        });
        return pCall;
    }
    // Describes a relayed caller with call id 33 and connection type 4. HasSAREnabledV1 is left
    // unset, so a direct start with party type 1 is refused unless the test sets it.
    static Message Setup(const std::string& sNumber, bool bRestricted, bool bMedia)
    {
        Message setup;
        setup.Header.uiMessageType = 301;
        setup.HasSourceV3 = true;
        setup.SourceV3.uiKind = 2;
        setup.SourceV3.sNumber = sNumber;
        setup.SourceV3.bFirstFlag = bRestricted;
        setup.HasCallIdV1 = true;
        setup.CallIdV1.iCallId = 33;
        setup.HasMediaInfoV2 = bMedia;
        setup.MediaInfoV2.uiInternetConnectionType = 4;
        return setup;
    }
};

TEST_F(CallControlsTest, CodecOfferByCallKindCodecModeAndProcessor)
{
    struct TCase
    {
        int32_t iType;
        int32_t iOtherParty;
        int32_t iCodecMode;
        int32_t iMHz;
        std::vector<uint32_t> codecs;
    };
    // The speeds 701 and 700 sit on either side of the limit, and -1 has to count as slow. The
    // direct call with codec mode 1 shows that the mode does not matter there, and call type 0
    // offers nothing.
    const TCase cases[] = {
        {2, 2, 1, 2400, {16, 18, 2, 1}},
        {1, 2, 0, 2400, {1, 2, 16, 18}},
        {31, 2, 2, 2400, {1, 2, 16, 18}},
        {4, 3, 0, 2400, {1, 2}},
        {3, 1, 0, 701, {7, 6, 10, 2, 1}},
        {4, 1, 1, 700, {6, 10, 2, 1}},
        {4, 1, 0, -1, {6, 10, 2, 1}},
        {0, 1, 0, 2400, {}},
    };
    for (const TCase& c : cases) {
        // Type and speed together tell the cases apart: type 3 at 701 MHz is traced as 3701.
        SCOPED_TRACE(c.iType * 1000 + c.iMHz);
        auto pCall = MakeCall(c.iType);
        T::SetOtherPartyType(*pCall, c.iOtherParty);
        host.iCodecMode = c.iCodecMode;
        host.iProcessorMHz = c.iMHz;
        MediaInfo media {};
        // Set beforehand so that the check for 0 below proves that GetMediaInfo clears it.
        media.Rtp = 1;
        pCall->GetMediaInfo(media);
        EXPECT_EQ(std::vector<uint32_t>(media.Codec, media.Codec + media.NumberOfCodecs), c.codecs);
        EXPECT_EQ(media.ZeqCustom1 + media.ZeqCustom2 + media.ZeqCustom3, 3);
        EXPECT_EQ(media.Rtp, 0);
        End(pCall);
    }
}

TEST_F(CallControlsTest, CodecChoiceTakesTheFirstAcceptableOfAtMostFive)
{
    struct TCase
    {
        uint32_t uiCount;
        std::vector<uint32_t> codecs;
        int32_t iMHz;
        bool bChosen;
        uint32_t uiCodec;
    };
    // A stated count of 9 must stop after five entries: 4 in the fifth place is still found, while
    // five unacceptable codecs give no choice. Codec 7 goes through at 701 but not at 700, and a
    // count of 0 ignores the entry that is there.
    const TCase cases[] = {
        {3, {8, 11, 18}, 2400, true, 18},
        {2, {8, 11}, 2400, false, 0},
        {1, {7}, 700, false, 0},
        {2, {7, 1}, 701, true, 7},
        {9, {8, 11, 12, 13, 4}, 2400, true, 4},
        {9, {8, 11, 12, 13, 14}, 2400, false, 0},
        {0, {1}, 2400, false, 0},
        {2, {0, 19}, 2400, false, 0},
    };
    auto pCall = MakeCall(CCall::ctInboundP2P);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.codecs.front());
        host.iProcessorMHz = c.iMHz;
        MediaInfo offer {};
        offer.NumberOfCodecs = c.uiCount;
        std::copy(c.codecs.begin(), c.codecs.end(), offer.Codec);
        // A value no case expects, so a failed choice has to write its 0 for the check to pass.
        uint32_t uiCodec = 99;
        EXPECT_EQ(pCall->ChooseCodec(offer, uiCodec), c.bChosen);
        EXPECT_EQ(uiCodec, c.uiCodec);
    }
    End(pCall);
}

TEST_F(CallControlsTest, VoiceChannelOpensOnlyOnVtpWithTheCodecsPayload)
{
    // The last three entries, 8, 13 and 42, have no size and must give 0.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 160}, {4, 160}, {2, 80}, {10, 80}, {3, 40}, {5, 38}, {6, 38},
        {18, 38}, {7, 70}, {9, 320}, {11, 640}, {12, 900}, {16, 20}, {37, 20}, {19, 57}, {25, 33}, {26, 28}, {27, 22},
        {28, 21}, {36, 21}, {29, 19}, {30, 17}, {31, 15}, {32, 14}, {40, 14}, {34, 32}, {35, 27}, {38, 18}, {39, 16},
        {41, 13}, {8, 0}, {13, 0}, {42, 0}};
    for (const auto& [uiCodec, uiSize] : sizes)
        EXPECT_EQ(CCall::GetCodecPayloadSize(uiCodec), uiSize) << uiCodec;

    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    T::SetCodec(*pCall, 16);
    std::string sError;
    // No media address, or UDP: nothing opened, no failure.
    host.uiMethod = 2;
    // The method is already 2 here, so it is the missing address alone that keeps the channel
    // closed. The next step turns this round: an address, but method 0.
    EXPECT_TRUE(pCall->OpenVoiceChannel(sError));
    host.sPeerAddress = "127.0.0.12";
    host.uiPeerPort = 5004;
    host.uiMethod = 0;
    EXPECT_TRUE(pCall->OpenVoiceChannel(sError));
    EXPECT_TRUE(log.Take().empty());

    host.uiMethod = 2;
    EXPECT_TRUE(pCall->OpenVoiceChannel(sError));
    // The figures after the address are the RTP payload type of codec 16, the 160 samples of a
    // frame and the payload size 20.
    EXPECT_EQ(log.Take(), std::vector<std::string> {"StartRtpSession 127.0.0.12:5004 118 160 20"});
    pCall->CloseVoiceChannel();
    // The second close must add nothing: the log holds a single stop, for the handle 42 the host
    // gave out.
    pCall->CloseVoiceChannel();
    EXPECT_EQ(log.Take(), std::vector<std::string> {"StopRtpSession 42"});

    T::SetCodec(*pCall, 1);
    // With a refusal text the host turns the session down. The attempt is still logged, now with
    // payload type 8 and size 160 for codec 1, and the text has to reach the caller unchanged.
    host.sRtpRefusal = "All sessions are in use";
    EXPECT_FALSE(pCall->OpenVoiceChannel(sError));
    EXPECT_EQ(sError, "All sessions are in use");
    EXPECT_EQ(log.Take(), std::vector<std::string> {"StartRtpSession 127.0.0.12:5004 8 160 160"});
    EXPECT_EQ(CodecToRtpPayloadType(1), 8);
    End(pCall);
}

TEST_F(CallControlsTest, AutomaticResumeNeverUndoesTheUsersHold)
{
    struct TCase
    {
        const char* pszName;
        int32_t iState;
        bool bHeldAutomatically;
        bool bHold;
        bool bAutomatic;
        std::vector<int32_t> events;
    };
    // A user's resume ends either kind of hold, an automatic one only an automatic hold. A hold on
    // a held call and a resume of a call not held route no event at all.
    const TCase cases[] = {
        {"hold", CCall::stConnected, false, true, false, {CCall::evtLocalHold}},
        {"hold a held call", CCall::stLocalHeld, false, true, true, {}},
        {"user resumes a user hold", CCall::stLocalHeld, false, false, false, {CCall::evtLocalResume}},
        {"automatic resume of a user hold", CCall::stLocalAndRemoteHeld, false, false, true, {}},
        {"automatic resume of an automatic hold", CCall::stLocalHeld, true, false, true, {CCall::evtLocalResume}},
        {"user resumes an automatic hold", CCall::stLocalHeld, true, false, false, {CCall::evtLocalResume}},
        {"resume a call not held", CCall::stConnected, false, false, false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto pCall = MakeCall(CCall::ctOutboundRelayed);
        T::ForceState(*pCall, CCall::stConnected);
        if (c.iState != CCall::stConnected) {
            // The hold is made through SetLocalHold because that is what records who made it;
            // forcing the state alone would leave that flag unset. The state is then forced to the
            // one the case needs, such as held on both sides.
            pCall->SetLocalHold(true, c.bHeldAutomatically);
            T::ForceState(*pCall, c.iState);
        }
        // Drops the event of the preparing hold, so that only the tested request is compared.
        events.clear();
        pCall->SetLocalHold(c.bHold, c.bAutomatic);
        EXPECT_EQ(events, c.events);
        T::ForceState(*pCall, CCall::stNull);
        pCall.reset();
        Ui();
    }
}

TEST_F(CallControlsTest, DtmfGoesAsSignalingOrAsAnInBandTone)
{
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    // Neither signaling nor an engine is there yet, so the digit has nowhere to go.
    EXPECT_FALSE(pCall->SendDtmf('1'));
    ASSERT_TRUE(pCall->InitVoiceEngine());
    // Discards what starting the engine logged.
    log.Take();
    EXPECT_TRUE(pCall->SendDtmf('5'));
    EXPECT_EQ(log.TakeMatching("engine SendDtmfTone"), std::vector<std::string> {"engine SendDtmfTone 5"});
    host.bDtmfSignaling = true;
    // Signaling wins although the engine is ready. The false result does not mean a lost digit:
    // the log shows it went to the host, and no engine tone beside it.
    EXPECT_FALSE(pCall->SendDtmf('#'));
    EXPECT_EQ(log.Take(), std::vector<std::string> {"SendDtmf #"});
    End(pCall);
}

TEST_F(CallControlsTest, StartFailuresLeaveTheirEndCauseAtLocationFour)
{
    enum EArrange { EngineFails, KeyRefused, LoggedOff, NoMedia, BadPeerKey };
    struct TCase
    {
        const char* pszName;
        int iStart; // 0 outbound relayed, 1 outbound direct, 2 inbound relayed, 3 inbound direct
        EArrange eArrange;
        int32_t iCause;
        const char* pszText;
        std::vector<std::string> log;
    };
    // Each case breaks one condition and leaves the others good, so the cause can be traced to a
    // single check. Only the direct inbound start answers the peer, hence a logged response in its
    // three cases and none elsewhere.
    const TCase cases[] = {
        {"engine fails", 0, EngineFails, 21, "Unable to init", {}},
        {"session key refused", 0, KeyRefused, 26, "Failed to set the session key", {}},
        {"logged off, relayed", 0, LoggedOff, 22, "", {}},
        {"logged off, direct", 1, LoggedOff, 22, "", {}},
        {"no media, inbound relayed", 2, NoMedia, 25, "Missing MediaInfo", {}},
        {"session key refused, inbound relayed", 2, KeyRefused, 26, "", {}},
        {"no media, inbound direct, answered", 3, NoMedia, 25, "Missing MediaInfo", {"SendCallSetupResponse 25"}},
        {"bad peer key, inbound direct", 3, BadPeerKey, 26, "Failed to create public encryption key",
            {"SendCallSetupResponse 26"}},
        {"engine fails, inbound direct", 3, EngineFails, 21, "Unable to init", {"SendCallSetupResponse 21"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        Message setup = Setup("4420", false, true);
        // Kind 1 and the segmentation flag take the direct start past its early refusal and let it
        // reach the key exchange; otherwise the bad key would not be looked at.
        setup.SourceV3.uiKind = 1;
        setup.HasSAREnabledV1 = true;
        engines.failing = c.eArrange == EngineFails ? std::set<std::string> {"Init"} : std::set<std::string> {};
        host.bSessionKeyImports = c.eArrange != KeyRefused;
        host.bLoggedOn = c.eArrange != LoggedOff;
        setup.HasMediaInfoV2 = c.eArrange != NoMedia;
        if (c.eArrange == BadPeerKey) {
            setup.HasCryptoKeyV1 = true;
            // Three bytes are no usable public key, so CreateSessionKey has to reject them.
            setup.CryptoKeyV1.tKey.aBytes = {1, 2, 3};
        }
        auto pCall = MakeStartable();
        // A failed start must not write the caller's id; -7 still being there afterwards shows it,
        // which -1 could not.
        int32_t iCallId = -7;
        bool bStarted = true;
        switch (c.iStart) {
        case 0:
            bStarted = pCall->StartOutboundPstnCall("+4420", 0, "", &iCallId, nullptr, false);
            break;
        case 1:
            bStarted = pCall->StartOutboundP2PCall("bob", 0, false, &iCallId, "", nullptr, 1, false);
            break;
        case 2:
            bStarted = pCall->StartInboundPstnCall(setup, &iCallId, 0);
            break;
        default:
            bStarted = pCall->StartInboundP2PCall(setup, &iCallId, 0, false, 1);
            break;
        }
        EXPECT_FALSE(bStarted);
        EXPECT_EQ(iCallId, -7);
        EXPECT_EQ(pCall->GetCallId(), -1);
        EXPECT_EQ(pCall->GetEndCause(), c.iCause);
        EXPECT_EQ(pCall->GetEndLocation(), 4);
        EXPECT_EQ(pCall->GetEndCauseString(), c.pszText);
        EXPECT_EQ(log.TakeMatching("Send"), c.log);
        // The direct answer also goes to the history.
        const auto ui = Ui();
        // The fail helper of the direct inbound start appends one entry; the other starts append
        // none on failure.
        EXPECT_EQ(std::count(ui.begin(), ui.end(), "msgAppendToHistoryV2,"), c.iStart == 3 ? 1 : 0);
        End(pCall);
    }
}

TEST_F(CallControlsTest, IncomingNumbersAndStartedCalls)
{
    struct TCase
    {
        const char* pszNumber;
        bool bRestricted;
        const char* pszShown;
    };
    // The first case carries a number and the restriction together, and the restriction must win.
    // "4420" gets a plus, while "0800ABC" and "+4420" stay as they are because they are not digits
    // only.
    const TCase cases[] = {{"4420", true, "private number"}, {"", false, "No number"}, {"4420", false, "+4420"},
        {"0800ABC", false, "0800ABC"}, {"+4420", false, "+4420"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszNumber);
        auto pCall = MakeStartable();
        int32_t iCallId = -1;
        EXPECT_TRUE(pCall->StartInboundPstnCall(Setup(c.pszNumber, c.bRestricted, true), &iCallId, 0));
        // The relayed machine takes the id from the engine.
        EXPECT_EQ(iCallId, 5);
        EXPECT_EQ(pCall->GetNumber(), c.pszShown);
        EXPECT_EQ(pCall->GetCallType(), CCall::ctInboundRelayed);
        EXPECT_EQ(pCall->GetPeerCallId(), 33);
        EXPECT_EQ(pCall->GetPeerNatType(), 4);
        End(pCall);
    }

    // A refused incoming call starts without an engine.
    auto pRefused = MakeStartable();
    // The refuse cause 2 skips the engine but not the start event, so the start still succeeds.
    // Null shows that the caller need not ask for the id.
    EXPECT_TRUE(pRefused->StartInboundPstnCall(Setup("4420", false, true), nullptr, 2));
    EXPECT_EQ(T::Engine(*pRefused), nullptr);
    EXPECT_EQ(pRefused->GetRefuseCause(), 2);
    End(pRefused);

    // Outgoing direct: a key of our own unless the peer is of type 3; the
    // language of the start with information.
    auto pDirect = MakeStartable();
    EXPECT_TRUE(pDirect->StartOutboundP2PCallWithInfo("bob", 3, true, nullptr, "cid", nullptr, 1, true, 44));
    // The key buffer of 100 bytes has been cut to the reported length.
    EXPECT_EQ(pDirect->GetLocalPublicKey().size(), 84u);
    EXPECT_EQ(pDirect->GetName(), "bob");
    // The caller id "cid" is kept apart from the number, which an outgoing direct call leaves
    // empty.
    EXPECT_EQ(pDirect->GetNumber(), "");
    EXPECT_EQ(pDirect->GetLanguage(), 44);
    EXPECT_TRUE(pDirect->UsesP2PProxy());
    EXPECT_TRUE(pDirect->IsDestinationContact());
    auto pPlain = MakeStartable();
    EXPECT_TRUE(pPlain->StartOutboundP2PCall("sip", 0, false, nullptr, "", nullptr, 3, false));
    // A peer of type 3 gets no key context, so there is no key to send.
    EXPECT_TRUE(pPlain->GetLocalPublicKey().empty());

    // A start whose machine gets no call id fails.
    auto pNoId = MakeStartable(false);
    // Both sources of an id are shut off: the probe sets none, and the host's next id is the
    // failure value.
    host.iNextCallId = -1;
    EXPECT_FALSE(pNoId->StartOutboundPstnCall("+4420", 0, "", nullptr, nullptr, false));
    EXPECT_EQ(pNoId->GetCallId(), -1);
    // RaiseStart sets no cause when the id is missing, so this 25 comes from the handling of the
    // start event.
    EXPECT_EQ(pNoId->GetEndCause(), 25);

    // An incoming direct set-up from a user without segmentation support is
    // refused without a history entry.
    auto pOld = MakeStartable();
    // Earlier calls in this test have filled the log; only the response to the refused set-up
    // should be compared.
    log.Take();
    Message setup = Setup("alice", false, true);
    setup.SourceV3.uiKind = 1;
    EXPECT_FALSE(pOld->StartInboundP2PCall(setup, nullptr, 0, false, 1));
    ASSERT_EQ(reports.GetReports().size(), 1u);
    EXPECT_EQ(reports.GetReports()[0].sText, "Inbound\r\nOther party: alice");
    // The refusal does not go through the fail helper, so no cause has been set and the response
    // carries 0.
    EXPECT_EQ(log.TakeMatching("Send"), std::vector<std::string> {"SendCallSetupResponse 0"});
    EXPECT_FALSE(pOld->IsAppendedToHistory());
    for (auto* p : {&pDirect, &pPlain, &pNoId, &pOld})
        End(*p);
}

} // namespace
} // namespace Zeq::Ng::Testing
