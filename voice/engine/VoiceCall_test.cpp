// Whole calls between two engines on in-memory devices: engine A's
// microphone speaks the speech fixture, its encoded frames travel an
// in-process packet path to engine B, whose loudspeaker must carry the
// speech; every thread's pass driven by one scheduler on the test clock.
#include <gtest/gtest.h>

#include "client/calls/CallVoiceEngine.h"
#include "voice/engine/VoiceCallTesting.h"
#include "voice/engine/base/SpeechFixtureTesting.h"
#include "voice/engine/base/VoiceTraceTesting.h"

namespace VoiceEngine {
namespace {

class VoiceCallTest : public VoiceTraceFixture
{
protected:
    void TearDown() override
    {
        m_pCall.reset();
        VoiceTraceFixture::TearDown();
    }
    std::unique_ptr<CTwoEngineCall> m_pCall = std::make_unique<CTwoEngineCall>();
    CTwoEngineCall& m_call = *m_pCall;
};

struct TCodecCase
{
    int iCodec;
    double dMinCorrelation;
};

class VoiceCallCodecTest : public VoiceCallTest, public ::testing::WithParamInterface<TCodecCase>
{
};

TEST_P(VoiceCallCodecTest, BsLoudspeakerCarriesAsSpeechWithinTheDelayGoal)
{
    const int iCodec = GetParam().iCodec;
    const int iRate = CVocoder::GetSampleRate(iCodec);
    const std::vector<int16_t> speech = LoadSpeechFixture(
        std::string(ZD_SPEECH_DIR) + (iRate == 8000 ? "/speech-8k.wav" : "/speech-16k.wav"), static_cast<size_t>(iRate / 50));
    ASSERT_FALSE(speech.empty());
    m_call.a.pMicrophone->SetNearEnd(ToDeviceRate(speech, iRate));
    m_call.toB.iJitterMs = 10;
    ASSERT_TRUE(m_call.Start(iCodec));
    m_call.Run(4000);

    std::vector<float> sent(speech.size());
    for (size_t i = 0; i < speech.size(); ++i)
        sent[i] = speech[i] / 32768.0f;
    const std::vector<float> heard = PlayedAtRate(*m_call.b.pSpeaker, iRate);
    const TMatch match = MedianMatch(sent, static_cast<size_t>(iRate / 2), static_cast<size_t>(3 * iRate), heard, iRate);
    const int iDelayMs = match.iLagSamples * 1000 / iRate;
    std::printf("codec %d: correlation %.3f, mouth-to-ear %d ms\n", iCodec, match.dCorrelation, iDelayMs);
    EXPECT_GE(match.dCorrelation, GetParam().dMinCorrelation);
    EXPECT_LE(iDelayMs, 150);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VoiceCallCodecTest,
    ::testing::Values(TCodecCase {1, 0.95}, TCodecCase {2, 0.95}, TCodecCase {3, 0.9}, TCodecCase {4, 0.95},
        TCodecCase {5, 0.75}, TCodecCase {6, 0.75}, TCodecCase {7, 0.85}, TCodecCase {9, 0.95}, TCodecCase {10, 0.95},
        TCodecCase {11, 0.95}, TCodecCase {16, 0.7}),
    [](const auto& info) { return "Codec" + std::to_string(info.param.iCodec); });

TEST_F(VoiceCallTest, ADigitSentByAArrivesAtBAsEvent3)
{
    ASSERT_TRUE(m_call.Start(1));
    m_call.Run(200);
    {
        const Zeq::Platform::CRecursiveMutexGuard hold(m_call.lock);
        ASSERT_TRUE(m_call.a.engine.SendDtmfTone('5', 77));
    }
    m_call.Run(1000);
    EXPECT_TRUE(m_call.WaitForEvent(m_call.b, 3, '5'));
    // A hears of its own tone's start and end.
    EXPECT_TRUE(m_call.WaitForEvent(m_call.a, 2, 77));
    EXPECT_TRUE(m_call.WaitForEvent(m_call.a, 1, 77));
}

TEST_F(VoiceCallTest, TenPercentLossKeepsTheAudioFlowingAndIsCounted)
{
    const std::vector<int16_t> speech = LoadSpeechFixture(std::string(ZD_SPEECH_DIR) + "/speech-8k.wav", 160);
    ASSERT_FALSE(speech.empty());
    m_call.a.pMicrophone->SetNearEnd(ToDeviceRate(speech, 8000));
    m_call.toB.dLoss = 0.1;
    m_call.toB.iJitterMs = 20;
    ASSERT_TRUE(m_call.Start(1));
    m_call.Run(5000);
    Zeq::Ng::CCallStatistics statistics;
    m_call.b.engine.GetStatistics(statistics);
    std::printf("sent %d, lost on the path %d; B counted %d received, %d lost (%.1f %%)\n", m_call.toB.iSent,
        m_call.toB.iLost, statistics.iPacketsReceived, statistics.iPacketsLost, statistics.dLossPercent);
    EXPECT_GT(statistics.iPacketsLost, 0);
    EXPECT_NEAR(100.0 * m_call.toB.iLost / m_call.toB.iSent, statistics.dLossPercent, 5.0);
    std::vector<float> sent(speech.size());
    for (size_t i = 0; i < speech.size(); ++i)
        sent[i] = speech[i] / 32768.0f;
    const std::vector<float> heard = PlayedAtRate(*m_call.b.pSpeaker, 8000);
    const TMatch match = MedianMatch(sent, 4000, 36000, heard, 8000);
    std::printf("with loss: correlation %.3f\n", match.dCorrelation);
    EXPECT_GE(match.dCorrelation, 0.5);
}

std::vector<float> ToFloat(const std::vector<int16_t>& samples)
{
    std::vector<float> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = samples[i] / 32768.0f;
    return out;
}

// One packet held up 150 ms on the way, and those sent meanwhile behind it:
// they are not played after what was concealed for them, so the speech
// after the hold is heard with the delay it had before.
TEST_F(VoiceCallTest, APacketHeldUpLeavesTheDelayAsItWas)
{
    const std::vector<int16_t> speech = LoadSpeechFixture(std::string(ZD_SPEECH_DIR) + "/speech-8k.wav", 160);
    ASSERT_FALSE(speech.empty());
    m_call.a.pMicrophone->SetNearEnd(ToDeviceRate(speech, 8000));
    m_call.toB.holds.push_back({2000, 2150});
    ASSERT_TRUE(m_call.Start(1));
    m_call.Run(6000);
    const std::vector<float> sent = ToFloat(speech);
    const std::vector<float> heard = PlayedAtRate(*m_call.b.pSpeaker, 8000);
    const TMatch before = MedianMatch(sent, 4000, 15200, heard, 8000, 400);
    const TMatch after = MedianMatch(sent, 18400, 44000, heard, 8000, 400);
    std::printf("one packet held 150 ms: mouth-to-ear %d ms before (correlation %.3f), %d ms after (%.3f)\n",
        before.iLagSamples / 8, before.dCorrelation, after.iLagSamples / 8, after.dCorrelation);
    EXPECT_GE(after.dCorrelation, 0.9);
    EXPECT_LE(after.iLagSamples, before.iLagSamples + 8 * 20);
}

// A talker held up 305 ms, right after its first frame or in the call, its
// backlog then going out a frame every 12 or 16 ms (a busy machine letting
// its capture thread catch up): B hears the speech after it at the delay of
// a call without the hold and at an even pace, not at a delay lifted by the
// backlog and squeezed back over the rest of the call.
TEST_F(VoiceCallTest, ATalkerHeldUpIsHeardOnAtTheCallsDelay)
{
    const std::vector<int16_t> speech = LoadSpeechFixture(std::string(ZD_SPEECH_DIR) + "/speech-8k.wav", 160);
    ASSERT_FALSE(speech.empty());
    const std::vector<float> sent = ToFloat(speech);
    struct TCase
    {
        const char* pszName;
        CPacketPath::THold hold;
        int iCatchUpMs;
        size_t uiFrom; // the speech judged: from the talker's catch-up on
    };
    // One call at a time: each has its own test clock and devices.
    const auto Call = [&](const TCase* pCase) {
        m_pCall.reset();
        m_pCall = std::make_unique<CTwoEngineCall>();
        CTwoEngineCall& call = *m_pCall;
        call.a.pMicrophone->SetNearEnd(ToDeviceRate(speech, 8000));
        if (pCase) {
            call.toB.holds.push_back(pCase->hold);
            call.toB.iCatchUpMs = pCase->iCatchUpMs;
        }
        EXPECT_TRUE(call.Start(1));
        call.Run(6000);
        const std::vector<float> heard = PlayedAtRate(*call.b.pSpeaker, 8000);
        m_pCall.reset();
        return heard;
    };
    const std::vector<float> clean = Call(nullptr);
    for (const TCase& c : {TCase {"right after its first frame", {40, 345}, 12, 12000},
             TCase {"in the call", {2000, 2305}, 16, 29600}}) {
        const std::vector<float> heard = Call(&c);
        // The speech after the catch-up, and its two halves: the delay
        // neither lifted nor squeezed back meanwhile.
        const size_t uiMid = (c.uiFrom + 44000) / 2;
        const TMatch without = MedianMatch(sent, c.uiFrom, 44000, clean, 8000, 600);
        const TMatch held = MedianMatch(sent, c.uiFrom, 44000, heard, 8000, 600);
        const TMatch first = MedianMatch(sent, c.uiFrom, uiMid, heard, 8000, 600);
        const TMatch second = MedianMatch(sent, uiMid, 44000, heard, 8000, 600);
        std::printf("held 305 ms %s, catching up a frame each %d ms: mouth-to-ear %d ms (correlation %.3f), %d ms "
                    "then %d ms; without the hold %d ms (%.3f)\n",
            c.pszName, c.iCatchUpMs, held.iLagSamples / 8, held.dCorrelation, first.iLagSamples / 8,
            second.iLagSamples / 8, without.iLagSamples / 8, without.dCorrelation);
        EXPECT_GE(held.dCorrelation, 0.9) << c.pszName;
        EXPECT_LE(held.iLagSamples, without.iLagSamples + 8 * 30) << c.pszName;
        EXPECT_LE(std::abs(first.iLagSamples - second.iLagSamples), 8 * 30) << c.pszName;
    }
}

// A sender held up 150 ms every second: the speech between the holds gets
// through.
TEST_F(VoiceCallTest, ASenderHeldUpAgainAndAgainStillCarriesItsSpeech)
{
    const std::vector<int16_t> speech = LoadSpeechFixture(std::string(ZD_SPEECH_DIR) + "/speech-8k.wav", 160);
    ASSERT_FALSE(speech.empty());
    m_call.a.pMicrophone->SetNearEnd(ToDeviceRate(speech, 8000));
    for (uint64_t uiAt = 1000; uiAt < 6000; uiAt += 1000)
        m_call.toB.holds.push_back({uiAt, uiAt + 150});
    ASSERT_TRUE(m_call.Start(1));
    m_call.Run(6500);
    const std::vector<float> heard = PlayedAtRate(*m_call.b.pSpeaker, 8000);
    const TMatch match = MedianMatch(ToFloat(speech), 4000, 44000, heard, 8000, 400);
    std::printf("held 150 ms every second: correlation %.3f, mouth-to-ear %d ms\n", match.dCorrelation,
        match.iLagSamples / 8);
    EXPECT_GE(match.dCorrelation, 0.85);
}

class VoiceCallEchoTest : public VoiceCallTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(VoiceCallEchoTest, AsRoomEchoIsRemovedBeforeItReachesB)
{
    constexpr int kRawPcm8000 = 9;
    const bool bCanceller = GetParam();
    const std::vector<int16_t> speech = LoadSpeechFixture(std::string(ZD_SPEECH_DIR) + "/speech-8k.wav", 160);
    ASSERT_FALSE(speech.empty());
    // B talks; A's microphone hears only A's loudspeaker through the room.
    m_call.b.pMicrophone->SetNearEnd(ToDeviceRate(speech, 8000));
    CRoomEcho room;
    m_call.a.pMicrophone->SetEcho(m_call.a.pSpeaker, &room);
    m_call.a.engine.EnableEchoCanceller(bCanceller);
    ASSERT_TRUE(m_call.Start(kRawPcm8000));
    m_call.Run(8000);
    // The echo at A's microphone, and what of it came back out of B's loudspeaker.
    std::vector<float> echo48k = PlayedLeft(*m_call.a.pSpeaker);
    CRoomEcho measure;
    for (float& f : echo48k)
        f = measure.Process(f);
    const std::vector<float> echo = ToCallRate(echo48k, 8000);
    const std::vector<float> returned = PlayedAtRate(*m_call.b.pSpeaker, 8000);
    const size_t uiFrom = 4 * 8000;
    const size_t uiTo = 7 * 8000;
    const double dEcho = Power(echo, uiFrom, uiTo);
    const double dReturned = Power(returned, uiFrom, uiTo);
    const double dErle = 10.0 * std::log10(dEcho / std::max(dReturned, 1e-12));
    std::printf("canceller %s: echo %.1f dBFS, returned %.1f dBFS, ERLE %.1f dB\n", bCanceller ? "on" : "off",
        10 * std::log10(dEcho + 1e-12), 10 * std::log10(dReturned + 1e-12), dErle);
    if (bCanceller) {
        EXPECT_GE(dErle, 30.0);
    } else {
        EXPECT_LT(dErle, 10.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Canceller, VoiceCallEchoTest, ::testing::Bool(),
    [](const auto& info) { return info.param ? "On" : "Off"; });

} // namespace
} // namespace VoiceEngine
