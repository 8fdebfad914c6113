// Whole calls between two engines on in-memory devices: engine A's
// microphone speaks the speech fixture, its encoded frames travel an
// in-process packet path with scriptable loss, jitter and reordering to
// engine B, whose loudspeaker must carry the speech. One scheduler on the
// test clock runs every pass the engines' threads would run: capture every
// 5 ms, playout when a frame waits or the jitter buffer's wait has passed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <random>

#include "client/calls/CallVoiceEngine.h"
#include "platform/TickSource.h"
#include "voice/engine/VoiceEngine.h"
#include "voice/engine/VoipTransportTesting.h"
#include "voice/engine/base/SpeechFixtureTesting.h"

namespace VoiceEngine {
namespace {

using Zeq::Platform::Audio::EDataFlow;
using Zeq::Testing::Audio::CMemoryAudioDevice;

constexpr int kDeviceRate = 48000;
constexpr int kReserve = 18;

// The packets from A to B: each is lost with a probability, delayed by a
// base plus a random jitter, and so may overtake another.
class CPacketPath
{
public:
    struct TPacket
    {
        uint64_t uiDueMs;
        uint16_t usSequence;
        std::vector<uint8_t> payload;
    };

    double dLoss = 0.0;
    int iBaseMs = 10;
    int iJitterMs = 0;
    int iLost = 0;
    int iSent = 0;

    void Send(uint64_t uiNowMs, const uint8_t* pPayload, int iSize)
    {
        const uint16_t usSequence = m_usNext++;
        ++iSent;
        if (m_uniform(m_random) < dLoss) {
            ++iLost;
            return;
        }
        const int iJitter = iJitterMs > 0 ? static_cast<int>(m_random() % static_cast<uint32_t>(iJitterMs + 1)) : 0;
        m_packets.push_back({uiNowMs + static_cast<uint64_t>(iBaseMs + iJitter), usSequence,
            std::vector<uint8_t>(pPayload, pPayload + iSize)});
    }
    // The packets due by now, in the order they arrive.
    std::vector<TPacket> Due(uint64_t uiNowMs)
    {
        std::vector<TPacket> due;
        for (auto it = m_packets.begin(); it != m_packets.end();) {
            if (it->uiDueMs <= uiNowMs) {
                due.push_back(std::move(*it));
                it = m_packets.erase(it);
            } else {
                ++it;
            }
        }
        std::stable_sort(due.begin(), due.end(), [](const TPacket& a, const TPacket& b) { return a.uiDueMs < b.uiDueMs; });
        return due;
    }

private:
    std::mt19937 m_random {20261214};
    std::uniform_real_distribution<double> m_uniform {0.0, 1.0};
    std::vector<TPacket> m_packets;
    uint16_t m_usNext = 1;
};

// A room behind real devices: the microphone hears the loudspeaker 30 ms
// after the played position passed (output and input latency and the
// path through the air) at a quarter of its level, with a weaker
// reflection 30 ms later.
class CRoomEcho final : public Zeq::Testing::Audio::IEchoPath
{
public:
    float Process(float fPlayed) override
    {
        m_history[m_uiAt % kLength] = fPlayed;
        const float f = 0.25f * At(30 * 48) + 0.1f * At(60 * 48);
        ++m_uiAt;
        return f;
    }

private:
    static constexpr size_t kLength = 48 * 64 * 2;
    float At(size_t uiDelay) const { return m_uiAt >= uiDelay ? m_history[(m_uiAt - uiDelay) % kLength] : 0.0f; }
    std::vector<float> m_history = std::vector<float>(kLength, 0.0f);
    size_t m_uiAt = 0;
};

// 16-bit samples at the call rate to the device rate, linearly.
std::vector<float> ToDeviceRate(const std::vector<int16_t>& samples, int iRate)
{
    const int iFactor = kDeviceRate / iRate;
    std::vector<float> out(samples.size() * static_cast<size_t>(iFactor));
    for (size_t n = 0; n < samples.size(); ++n) {
        const float a = samples[n] / 32768.0f;
        const float b = n + 1 < samples.size() ? samples[n + 1] / 32768.0f : a;
        for (int k = 0; k < iFactor; ++k)
            out[n * static_cast<size_t>(iFactor) + static_cast<size_t>(k)] = a + (b - a) * static_cast<float>(k) / static_cast<float>(iFactor);
    }
    return out;
}

// The left channel of what a render device played (float stereo).
std::vector<float> PlayedLeft(const CMemoryAudioDevice& device)
{
    const std::vector<uint8_t> bytes = device.Played();
    const size_t uiFrames = bytes.size() / (2 * sizeof(float));
    std::vector<float> left(uiFrames);
    for (size_t n = 0; n < uiFrames; ++n)
        std::memcpy(&left[n], bytes.data() + 2 * sizeof(float) * n, sizeof(float));
    return left;
}

// Device-rate samples averaged down to the call rate.
std::vector<float> ToCallRate(const std::vector<float>& samples, int iRate)
{
    const size_t uiFactor = static_cast<size_t>(kDeviceRate / iRate);
    std::vector<float> out(samples.size() / uiFactor);
    for (size_t n = 0; n < out.size(); ++n) {
        float f = 0;
        for (size_t k = 0; k < uiFactor; ++k)
            f += samples[n * uiFactor + k];
        out[n] = f / static_cast<float>(uiFactor);
    }
    return out;
}

std::vector<float> PlayedAtRate(const CMemoryAudioDevice& device, int iRate)
{
    return ToCallRate(PlayedLeft(device), iRate);
}

struct TMatch
{
    double dCorrelation = 0;
    int iLagSamples = 0;
};

// The normalised cross-correlation of the sent window with what was heard,
// at the best lag up to iMaxLag.
TMatch BestMatch(const std::vector<float>& sent, size_t uiFrom, size_t uiLength, const std::vector<float>& heard,
    int iMaxLag)
{
    TMatch best;
    double dSent = 0;
    for (size_t i = 0; i < uiLength; ++i)
        dSent += static_cast<double>(sent[uiFrom + i]) * sent[uiFrom + i];
    for (int iLag = 0; iLag <= iMaxLag; ++iLag) {
        if (uiFrom + static_cast<size_t>(iLag) + uiLength > heard.size())
            break;
        const float* pHeard = heard.data() + uiFrom + iLag;
        double dCross = 0;
        double dHeard = 0;
        for (size_t i = 0; i < uiLength; ++i) {
            dCross += static_cast<double>(sent[uiFrom + i]) * pHeard[i];
            dHeard += static_cast<double>(pHeard[i]) * pHeard[i];
        }
        const double d = dSent > 0 && dHeard > 0 ? dCross / std::sqrt(dSent * dHeard) : 0;
        if (d > best.dCorrelation) {
            best.dCorrelation = d;
            best.iLagSamples = iLag;
        }
    }
    return best;
}

double Power(const std::vector<float>& signal, size_t uiFrom, size_t uiTo)
{
    double d = 0;
    for (size_t i = uiFrom; i < uiTo && i < signal.size(); ++i)
        d += static_cast<double>(signal[i]) * signal[i];
    return d / static_cast<double>(std::max<size_t>(1, uiTo - uiFrom));
}

// The sent signal in 200 ms pieces that carry speech, each matched on its
// own (the jitter buffer stretches and squeezes time between them): the
// median correlation and the median lag.
TMatch MedianMatch(const std::vector<float>& sent, size_t uiFrom, size_t uiTo, const std::vector<float>& heard,
    int iRate)
{
    const size_t uiPiece = static_cast<size_t>(iRate / 5);
    std::vector<double> correlations;
    std::vector<int> lags;
    for (size_t uiAt = uiFrom; uiAt + uiPiece <= uiTo && uiAt + uiPiece <= sent.size(); uiAt += uiPiece) {
        if (Power(sent, uiAt, uiAt + uiPiece) < 1e-4)
            continue;
        const TMatch match = BestMatch(sent, uiAt, uiPiece, heard, iRate / 4);
        correlations.push_back(match.dCorrelation);
        lags.push_back(match.iLagSamples);
    }
    TMatch median;
    if (correlations.empty())
        return median;
    std::sort(correlations.begin(), correlations.end());
    std::sort(lags.begin(), lags.end());
    median.dCorrelation = correlations[correlations.size() / 2];
    median.iLagSamples = lags[lags.size() / 2];
    return median;
}

class VoiceCallTest : public VoiceTraceFixture
{
protected:
    struct TSide
    {
        CVoiceEngine engine;
        CMemoryAudioDevice* pMicrophone = nullptr;
        CMemoryAudioDevice* pSpeaker = nullptr;
        uint64_t uiLastPassMs = 0;
        CPacketPath* pOutgoing = nullptr;
        VoiceCallTest* pTest = nullptr;
        std::mutex mutex;
        std::condition_variable signal;
        std::vector<std::pair<int, int>> events;
    };

    void SetUp() override
    {
        VoiceTraceFixture::SetUp();
        m_backend.AttachTickSource(&m_ticks);
        m_a.pMicrophone = &m_backend.AddDevice(EDataFlow::Capture, "A microphone", "A microphone");
        m_b.pMicrophone = &m_backend.AddDevice(EDataFlow::Capture, "B microphone", "B microphone");
        m_a.pSpeaker = &m_backend.AddDevice(EDataFlow::Render, "A speakers", "A speakers");
        m_b.pSpeaker = &m_backend.AddDevice(EDataFlow::Render, "B speakers", "B speakers");
        m_a.pOutgoing = &m_toB;
        m_b.pOutgoing = &m_toA;
        m_a.pTest = m_b.pTest = this;
    }
    void TearDown() override
    {
        m_a.engine.Stop();
        m_b.engine.Stop();
        VoiceTraceFixture::TearDown();
    }

    bool Start(TSide& side, int iDevice, int iCodec)
    {
        side.engine.GetTransport()->DriveByHand();
        return side.engine.Init(&m_lock, nullptr, nullptr, kReserve, 0, iDevice, iDevice, &side, &OnEvent, &OnFrame,
                   false)
            && side.engine.Start(iCodec, &side);
    }
    bool StartCall(int iCodec)
    {
        return Start(m_a, 0, iCodec) && Start(m_b, 1, iCodec);
    }

    // Runs the call for iMs of the test clock.
    void Run(int iMs)
    {
        for (int i = 0; i < iMs; ++i) {
            m_backend.AdvanceMs(1);
            ++m_uiNowMs;
            if (m_uiNowMs % 5 == 0) {
                m_a.engine.GetTransport()->GetCoreAudioCapture().CapturePass();
                m_b.engine.GetTransport()->GetCoreAudioCapture().CapturePass();
            }
            Deliver(m_toB, m_b);
            Deliver(m_toA, m_a);
            Playout(m_a);
            Playout(m_b);
        }
    }
    void Deliver(CPacketPath& path, TSide& to)
    {
        for (CPacketPath::TPacket& packet : path.Due(m_uiNowMs)) {
            const Zeq::Platform::CRecursiveMutexGuard hold(m_lock);
            to.engine.WriteFrame(packet.payload.data(), static_cast<int>(packet.payload.size()), packet.usSequence);
        }
    }
    void Playout(TSide& side)
    {
        CJitterBuffer& buffer = side.engine.GetTransport()->GetJitterBuffer();
        const uint32_t uiWait = buffer.GetWait();
        if (buffer.GetQueued() > 0 || (uiWait != CJitterBuffer::kInfinite && m_uiNowMs - side.uiLastPassMs >= uiWait)) {
            buffer.PlayoutPass(0);
            side.uiLastPassMs = m_uiNowMs;
        }
    }
    bool WaitForEvent(TSide& side, int iEvent, int iValue)
    {
        std::unique_lock lock(side.mutex);
        return side.signal.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(side.events.begin(), side.events.end(), std::make_pair(iEvent, iValue)) != side.events.end();
        });
    }

    static void OnFrame(void* pContext, uint8_t* pBuffer, int32_t iSize)
    {
        auto* pSide = static_cast<TSide*>(pContext);
        pSide->pOutgoing->Send(pSide->pTest->m_uiNowMs, pBuffer + kReserve, iSize - kReserve);
    }
    static void OnEvent(void* pOwner, int32_t iEvent, int32_t iValue)
    {
        auto* pSide = static_cast<TSide*>(pOwner);
        const std::lock_guard lock(pSide->mutex);
        pSide->events.emplace_back(iEvent, iValue);
        pSide->signal.notify_all();
    }

    Zeq::Platform::CTestTickSource m_ticks {100000};
    Zeq::Platform::CScopedTickSource m_tickScope {m_ticks};
    Zeq::Testing::Audio::CMemoryAudioBackend m_backend;
    Zeq::Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    Zeq::Platform::CRecursiveMutex m_lock;
    uint64_t m_uiNowMs = 0;
    CPacketPath m_toB;
    CPacketPath m_toA;
    TSide m_a;
    TSide m_b;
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
    m_a.pMicrophone->SetNearEnd(ToDeviceRate(speech, iRate));
    m_toB.iJitterMs = 10;
    ASSERT_TRUE(StartCall(iCodec));
    Run(4000);

    std::vector<float> sent(speech.size());
    for (size_t i = 0; i < speech.size(); ++i)
        sent[i] = speech[i] / 32768.0f;
    const std::vector<float> heard = PlayedAtRate(*m_b.pSpeaker, iRate);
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
    ASSERT_TRUE(StartCall(1));
    Run(200);
    {
        const Zeq::Platform::CRecursiveMutexGuard hold(m_lock);
        ASSERT_TRUE(m_a.engine.SendDtmfTone('5', 77));
    }
    Run(1000);
    EXPECT_TRUE(WaitForEvent(m_b, 3, '5'));
    // A hears of its own tone's start and end.
    EXPECT_TRUE(WaitForEvent(m_a, 2, 77));
    EXPECT_TRUE(WaitForEvent(m_a, 1, 77));
}

TEST_F(VoiceCallTest, TenPercentLossKeepsTheAudioFlowingAndIsCounted)
{
    const std::vector<int16_t> speech = LoadSpeechFixture(std::string(ZD_SPEECH_DIR) + "/speech-8k.wav", 160);
    ASSERT_FALSE(speech.empty());
    m_a.pMicrophone->SetNearEnd(ToDeviceRate(speech, 8000));
    m_toB.dLoss = 0.1;
    m_toB.iJitterMs = 20;
    ASSERT_TRUE(StartCall(1));
    Run(5000);
    Zeq::Ng::CCallStatistics statistics;
    m_b.engine.GetStatistics(statistics);
    std::printf("sent %d, lost on the path %d; B counted %d received, %d lost (%.1f %%)\n", m_toB.iSent,
        m_toB.iLost, statistics.iPacketsReceived, statistics.iPacketsLost, statistics.dLossPercent);
    EXPECT_GT(statistics.iPacketsLost, 0);
    EXPECT_NEAR(100.0 * m_toB.iLost / m_toB.iSent, statistics.dLossPercent, 5.0);
    std::vector<float> sent(speech.size());
    for (size_t i = 0; i < speech.size(); ++i)
        sent[i] = speech[i] / 32768.0f;
    const std::vector<float> heard = PlayedAtRate(*m_b.pSpeaker, 8000);
    const TMatch match = MedianMatch(sent, 4000, 36000, heard, 8000);
    std::printf("with loss: correlation %.3f\n", match.dCorrelation);
    EXPECT_GE(match.dCorrelation, 0.5);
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
    m_b.pMicrophone->SetNearEnd(ToDeviceRate(speech, 8000));
    CRoomEcho room;
    m_a.pMicrophone->SetEcho(m_a.pSpeaker, &room);
    m_a.engine.EnableEchoCanceller(bCanceller);
    ASSERT_TRUE(StartCall(kRawPcm8000));
    Run(8000);
    // The echo at A's microphone, and what of it came back out of B's loudspeaker.
    std::vector<float> echo48k = PlayedLeft(*m_a.pSpeaker);
    CRoomEcho measure;
    for (float& f : echo48k)
        f = measure.Process(f);
    const std::vector<float> echo = ToCallRate(echo48k, 8000);
    const std::vector<float> returned = PlayedAtRate(*m_b.pSpeaker, 8000);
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
