/*
 * Checks the conference against a fake engine that writes to the same log as the calls' own
 * engines, so that a test can compare the exact order of steps across both. A test makes connected
 * calls, empties the log, acts on the conference or on a call, and compares what Seen returns. The
 * cases cover joining, a start that fails, leaving by hold, removal or drop, and the path of media
 * and measurements. Joined calls are taken out of the conference before they end.
 */
#include "client/calls/Conference.h"

#include <gtest/gtest.h>

#include "client/calls/CallTesting.h"

namespace Zeq::Ng::Testing {
namespace {

using T = CCallTesting;

// Records every call into the fixture's log as "conference ...".
class CRecordingConferenceEngine : public IConferenceVoiceEngine
{
public:
    explicit CRecordingConferenceEngine(CCallLog& log)
        : m_log(log)
    {
    }
    bool InitConference(const std::string& sConfiguration, uint32_t uiHeadroom, uint32_t uiReserved,
        uint32_t uiCaptureId, uint32_t uiPlayoutId, IConferenceEngineOwner& owner, bool bWaveOutMixer) override
    {
        Add("InitConference " + sConfiguration + " " + std::to_string(uiHeadroom) + " " + std::to_string(uiReserved)
            + " " + std::to_string(uiCaptureId) + " " + std::to_string(uiPlayoutId) + (bWaveOutMixer ? " mixer" : ""));
        // Kept so that a test can deliver frames as the engine would: OnConferenceFrame is private
        // in CCallConference but public in this interface.
        pOwner = &owner;
        bInitialized = !bInitFails;
        return bInitialized;
    }
    bool IsInitialized() const override { return bInitialized; }
    void Stop() override
    {
        Add("Stop");
        bInitialized = false;
    }
    bool AddConferenceLeg(uint32_t uiCodec, int32_t& iLeg) override
    {
        Add("AddConferenceLeg " + std::to_string(uiCodec));
        if (bLegFails)
            return false;
        // Numbers are not reused: the first leg is 100, and a call that joins again gets a new
        // one.
        iLeg = iNextLeg++;
        return true;
    }
    void RefreshConferenceLeg(int32_t iLeg) override { Add("RefreshConferenceLeg " + std::to_string(iLeg)); }
    void RemoveConferenceLeg(int32_t iLeg) override { Add("RemoveConferenceLeg " + std::to_string(iLeg)); }
    void WriteConferenceFrame(int32_t iLeg, const uint8_t*, uint32_t uiLength, uint16_t uiSequence) override
    {
        Add("WriteConferenceFrame " + std::to_string(iLeg) + " " + std::to_string(uiLength) + " "
            + std::to_string(uiSequence));
    }
    void GetStatistics(CCallStatistics& out) override { out = statistics; }
    void GetEchoFilter(float* pValues, int32_t iCapacity, int32_t& iCount) override
    {
        iCount = std::min(iCapacity, 2);
        for (int32_t i = 0; i < iCount; ++i)
            pValues[i] = 0.5f;
    }
    void GetSignalLevels(float afOut[4]) override
    {
        for (int i = 0; i < 4; ++i)
            afOut[i] = -10.0f - static_cast<float>(i);
    }
    bool ChangeDevice(uint32_t, uint32_t) override { return true; }
    bool SendDtmfTone(char) override { return true; }

    IConferenceEngineOwner* pOwner = nullptr;
    bool bInitialized = false;
    bool bInitFails = false;
    bool bLegFails = false;
    int32_t iNextLeg = 100;
    CCallStatistics statistics;

private:
    void Add(const std::string& sCall) { m_log.Add("conference " + sCall); }
    CCallLog& m_log;
};

class ConferenceTest : public CCallFixture
{
protected:
    // A connected call with its own engine running.
    std::unique_ptr<CCall> Connected(int32_t iCallId)
    {
        auto pCall = MakeCall(CCall::ctOutboundRelayed, iCallId);
        // The state is forced, so no signalling has to run before the media starts.
        T::ForceState(*pCall, CCall::stConnected);
        T::SetCodec(*pCall, 3);
        EXPECT_TRUE(pCall->StartMedia());
        // pLast moves on when the next call makes its engine, so each engine is kept under its
        // call's id.
        m_engines[iCallId] = engines.pLast;
        return pCall;
    }
    // The log's conference and engine lines, and the hold tones.
    std::vector<std::string> Seen()
    {
        std::vector<std::string> out;
        // Taking the lines empties the log, so Seen returns only what happened since the last
        // take; rfind at position 0 matches a prefix.
        for (const std::string& s : log.Take()) {
            if (s.rfind("conference ", 0) == 0 || s == "engine Stop" || s.rfind("engine Start", 0) == 0
                || s.rfind("engine Init", 0) == 0 || s == "play 835")
                out.push_back(s);
        }
        return out;
    }
    void Finish(std::unique_ptr<CCall>& pCall)
    {
        // Dropped rather than removed, so that the ending call's own media isn't started again and
        // m_calls keeps no pointer to it.
        if (pCall->IsInConference())
            m_conference.DropCall(*pCall);
        End(pCall);
    }

    CRecordingConferenceEngine* m_pEngine = new CRecordingConferenceEngine(log);
    // Takes ownership of the engine, so m_pEngine has to be declared before it and must not be
    // deleted by a test.
    CCallConference m_conference {std::unique_ptr<IConferenceVoiceEngine>(m_pEngine)};
    std::map<int32_t, CFakeVoiceEngine*> m_engines;
};

TEST_F(ConferenceTest, CallsJoinOnceAndOnlyWhenEstablished)
{
    auto pFirst = Connected(5);
    engines.pLast->sDeviceConfiguration = "";
    log.Take();
    EXPECT_TRUE(m_conference.AddCall(*pFirst));
    // The call's own engine stops only after the conference has a leg for it, and the leg is
    // refreshed only after that stop.
    EXPECT_EQ(Seen(), std::vector<std::string>({"conference InitConference  18 0 1 1 mixer",
                          "conference AddConferenceLeg 3", "engine Stop", "conference RefreshConferenceLeg 100"}));
    EXPECT_EQ(m_conference.GetState(), CCallConference::stRunning);
    EXPECT_TRUE(pFirst->IsInConference());
    EXPECT_EQ(pFirst->GetConferenceLeg(), 100);

    // A second call: its engine stops too and both stay resumed.
    auto pSecond = Connected(6);
    log.Take();
    EXPECT_TRUE(m_conference.AddCall(*pSecond));
    // No InitConference here: the engine is already running and only gives out the next leg, 101.
    EXPECT_EQ(Seen(), std::vector<std::string>({"conference AddConferenceLeg 3", "engine Stop",
                          "conference RefreshConferenceLeg 101"}));
    EXPECT_EQ(m_conference.GetCallCount(), 2u);
    EXPECT_EQ(pFirst->GetState(), CCall::stConnected);
    EXPECT_EQ(pSecond->GetState(), CCall::stConnected);

    // Again, or not yet established: nothing changes, and the answer is still true.
    EXPECT_TRUE(m_conference.AddCall(*pSecond));
    auto pStarting = MakeCall(CCall::ctOutboundRelayed, 7);
    T::ForceState(*pStarting, CCall::stLocalStarting);
    EXPECT_TRUE(m_conference.AddCall(*pStarting));
    // Two different checks are at work: IsInConference stopped the second call, while MayJoin
    // stopped the third, whose state isn't among those let in.
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(m_conference.GetCallCount(), 2u);
    EXPECT_FALSE(pStarting->IsInConference());
    End(pStarting);
    Finish(pSecond);
    Finish(pFirst);
    EXPECT_EQ(m_conference.GetState(), CCallConference::stNull);
}

TEST_F(ConferenceTest, AFailedStartLeavesEverythingAsItWas)
{
    // Both rounds use the same conference, so the second also shows that a failed start can be
    // followed by another attempt.
    for (const bool bInitFails : {true, false}) {
        SCOPED_TRACE(bInitFails ? "init fails" : "leg fails");
        m_pEngine->bInitFails = bInitFails;
        m_pEngine->bLegFails = !bInitFails;
        auto pCall = Connected(5);
        log.Take();
        EXPECT_TRUE(m_conference.AddCall(*pCall));
        std::vector<std::string> expected = {"conference InitConference  18 0 1 1 mixer"};
        // An engine that failed to initialise is not stopped; one that did initialise but refused
        // the leg is stopped again by HandleEvent.
        if (!bInitFails) {
            expected.push_back("conference AddConferenceLeg 3");
            expected.push_back("conference Stop");
        }
        EXPECT_EQ(Seen(), expected);
        EXPECT_EQ(m_conference.GetState(), CCallConference::stNull);
        EXPECT_FALSE(pCall->IsInConference());
        // The leg is asked for before StopMedia, so a refusal never reaches the call's own engine.
        EXPECT_TRUE(m_engines[5]->IsStarted());
        End(pCall);
    }
}

TEST_F(ConferenceTest, LeavingRestoresMediaAndHoldsOnceButAnEndedCallOnlyLeaves)
{
    auto pFirst = Connected(5);
    auto pSecond = Connected(6);
    m_conference.AddCall(*pFirst);
    m_conference.AddCall(*pSecond);
    log.Take();

    // The user holds the first call: it leaves, its engine starts again and it is held once.
    pFirst->SetLocalHold(true, false);
    // Leave applies a hold of its own on top of the user's, yet the tone must play once: a single
    // "play 835".
    EXPECT_EQ(Seen(), std::vector<std::string>({"conference RemoveConferenceLeg 100", "engine Start 3", "play 835"}));
    EXPECT_EQ(pFirst->GetState(), CCall::stLocalHeld);
    EXPECT_FALSE(pFirst->IsInConference());
    EXPECT_EQ(m_conference.GetState(), CCallConference::stRunning);
    EXPECT_EQ(m_conference.GetCallCount(), 1u);

    // Removed through the conference: the automatic hold.
    m_conference.AddCall(*pFirst);
    log.Take();
    m_conference.RemoveCall(*pFirst);
    // The first call had joined again from stLocalHeld; with 100 and 101 used up, its new leg was
    // 102.
    EXPECT_EQ(Seen(), std::vector<std::string>({"conference RemoveConferenceLeg 102", "engine Start 3", "play 835"}));
    EXPECT_EQ(pFirst->GetState(), CCall::stLocalHeld);

    // The last call ends in the conference: nothing restarts and the engine stops.
    m_conference.DropCall(*pSecond);
    // No "engine Start", as DropCall passes false for bRestoreMedia; the conference engine stops
    // because m_calls is now empty.
    EXPECT_EQ(Seen(), std::vector<std::string>({"conference RemoveConferenceLeg 101", "conference Stop"}));
    EXPECT_EQ(m_conference.GetState(), CCallConference::stNull);
    EXPECT_FALSE(m_engines[6]->IsStarted());
    Finish(pSecond);
    Finish(pFirst);
}

TEST_F(ConferenceTest, MediaStatisticsAndLevelsGoThroughTheConference)
{
    auto pCall = Connected(5);
    CCallStatistics statistics;
    float afLevels[4] = {};
    // The engine exists from the constructor on but is not initialised until a call joins, so both
    // answers are false.
    EXPECT_FALSE(m_conference.GetStatistics(statistics));
    EXPECT_FALSE(m_conference.GetSignalLevels(afLevels));
    m_conference.AddCall(*pCall);
    log.Take();

    // Received payloads go to the conference engine under the call's leg.
    const uint8_t payload[20] = {};
    pCall->ReceiveMediaFrame(payload, sizeof payload, 77);
    EXPECT_EQ(Seen(), std::vector<std::string>({"conference WriteConferenceFrame 100 20 77"}));
    EXPECT_TRUE(m_engines[5]->written.empty());

    // Frames of the conference leave through the call's own send path; unknown legs are dropped.
    uint8_t frame[IVoiceEngine::kFrameHeadroom + 20] = {};
    m_pEngine->pOwner->OnConferenceFrame(100, frame, sizeof frame);
    m_pEngine->pOwner->OnConferenceFrame(55, frame, sizeof frame);
    m_pEngine->pOwner->OnConferenceFrame(100, frame, sizeof frame);
    // Three frames went in and two came out: leg 55 isn't in m_legs, and its frame doesn't advance
    // the two middle numbers, which go from 0 to 1 and from 0 to 160. The length is 18 bytes of
    // headroom plus 20 of payload, 38.
    EXPECT_EQ(log.TakeMatching("SendMedia"), std::vector<std::string>({"SendMedia 5 0 0 38", "SendMedia 5 1 160 38"}));
    // A relayed call on VTP: its voice channel.
    host.uiMethod = 2;
    T::SetMedia(*pCall, 0, 9, nullptr);
    m_pEngine->pOwner->OnConferenceFrame(100, frame, sizeof frame);
    EXPECT_EQ(host.rtpPayloads.size(), 1u);
    T::SetMedia(*pCall, 0, 0, nullptr);

    m_pEngine->statistics.iPacketsReceived = 4242;
    // Asked of the call, not of the conference: getting back the value set on the conference
    // engine proves that the call passes the question on.
    ASSERT_TRUE(pCall->GetStatistics(statistics));
    EXPECT_EQ(statistics.iPacketsReceived, 4242);
    ASSERT_TRUE(pCall->GetSignalLevels(afLevels));
    EXPECT_EQ(afLevels[3], -13.0f);
    float afEcho[4] = {};
    int32_t iCount = 0;
    ASSERT_TRUE(pCall->GetEchoFilter(afEcho, 4, iCount));
    EXPECT_EQ(iCount, 2);
    EXPECT_EQ(afEcho[1], 0.5f);
    Finish(pCall);
}

} // namespace
} // namespace Zeq::Ng::Testing
