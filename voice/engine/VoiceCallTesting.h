#pragma once
// For tests and benchmarks: two call legs on in-memory devices joined by an
// in-process packet path with scriptable loss, jitter and reordering, and
// the measures of what one heard of the other. Driven by hand, one
// scheduler on the test clock runs every pass the engines' threads would
// run: capture every 5 ms, playout when a frame waits or the jitter
// buffer's wait has passed. Left to their threads, the clock follows real
// time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/TickSource.h"
#include "testing/audio/MemoryAudioBackend.h"
#include "voice/engine/VoiceEngine.h"

namespace VoiceEngine {

using Zeq::Testing::Audio::CMemoryAudioDevice;

constexpr int kDeviceRate = 48000;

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
    // A packet sent from a hold's start on waits for its end (a sender or a
    // path held up), then goes as the others do.
    struct THold
    {
        uint64_t uiFromMs;
        uint64_t uiToMs;
    };
    std::vector<THold> holds;
    // With it, what a hold kept back goes out one packet every iCatchUpMs
    // (a talker whose capture thread takes its backlog one device packet a
    // poll, slower on a busy machine), until the talker is back at its pace.
    int iCatchUpMs = 0;

    void Send(uint64_t uiNowMs, const uint8_t* pPayload, int iSize)
    {
        const uint16_t usSequence = m_usNext++;
        ++iSent;
        if (m_uniform(m_random) < dLoss) {
            ++iLost;
            return;
        }
        const int iJitter = iJitterMs > 0 ? static_cast<int>(m_random() % static_cast<uint32_t>(iJitterMs + 1)) : 0;
        uint64_t uiGoesMs = uiNowMs;
        for (const THold& hold : holds) {
            if (uiNowMs >= hold.uiFromMs && uiNowMs < hold.uiToMs)
                uiGoesMs = hold.uiToMs;
        }
        if (iCatchUpMs > 0 && m_iSentBefore > 0)
            uiGoesMs = std::max(uiGoesMs, m_uiLastGoesMs + static_cast<uint64_t>(iCatchUpMs));
        m_uiLastGoesMs = uiGoesMs;
        ++m_iSentBefore;
        m_packets.push_back({uiGoesMs + static_cast<uint64_t>(iBaseMs + iJitter), usSequence,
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
    uint64_t m_uiLastGoesMs = 0;
    int m_iSentBefore = 0;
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
inline std::vector<float> ToDeviceRate(const std::vector<int16_t>& samples, int iRate)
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
inline std::vector<float> PlayedLeft(const CMemoryAudioDevice& device)
{
    const std::vector<uint8_t> bytes = device.Played();
    const size_t uiFrames = bytes.size() / (2 * sizeof(float));
    std::vector<float> left(uiFrames);
    for (size_t n = 0; n < uiFrames; ++n)
        std::memcpy(&left[n], bytes.data() + 2 * sizeof(float) * n, sizeof(float));
    return left;
}

// Device-rate samples averaged down to the call rate.
inline std::vector<float> ToCallRate(const std::vector<float>& samples, int iRate)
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

inline std::vector<float> PlayedAtRate(const CMemoryAudioDevice& device, int iRate)
{
    return ToCallRate(PlayedLeft(device), iRate);
}

struct TMatch
{
    double dCorrelation = 0;
    int iLagSamples = 0;
    // Of neighbouring pieces that both matched well: how much the lag grew
    // over the time between them, summed, in percent of that time (the
    // playout's change of pace, slower when positive), and the largest
    // change of lag between two neighbours, in samples.
    double dPacePercent = 0;
    int iLargestStepSamples = 0;
    // Pieces of speech matched, and left out of the figures (see
    // MedianMatch).
    int iMatched = 0;
    int iLeftOut = 0;
};

// Ranges of sent samples, from and to (not included).
using TSampleRanges = std::vector<std::pair<size_t, size_t>>;

// The normalised cross-correlation of the sent window with what was heard,
// at the best lag up to iMaxLag.
inline TMatch BestMatch(const std::vector<float>& sent, size_t uiFrom, size_t uiLength, const std::vector<float>& heard,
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

inline double Power(const std::vector<float>& signal, size_t uiFrom, size_t uiTo)
{
    double d = 0;
    for (size_t i = uiFrom; i < uiTo && i < signal.size(); ++i)
        d += static_cast<double>(signal[i]) * signal[i];
    return d / static_cast<double>(std::max<size_t>(1, uiTo - uiFrom));
}

// The sent signal in 200 ms pieces that carry speech, each matched on its
// own (the jitter buffer stretches and squeezes time between them) at lags
// up to iMaxLagMs: the median correlation and the median lag. Pieces that
// reach into a range of leftOut are not matched.
inline TMatch MedianMatch(const std::vector<float>& sent, size_t uiFrom, size_t uiTo, const std::vector<float>& heard,
    int iRate, int iMaxLagMs = 250, const TSampleRanges& leftOut = {})
{
    constexpr double kWellMatched = 0.7;
    const size_t uiPiece = static_cast<size_t>(iRate / 5);
    std::vector<double> correlations;
    std::vector<int> lags;
    TMatch median;
    int64_t iGrowth = 0;
    size_t uiPaired = 0;
    size_t uiLastAt = 0;
    TMatch last;
    for (size_t uiAt = uiFrom; uiAt + uiPiece <= uiTo && uiAt + uiPiece <= sent.size(); uiAt += uiPiece) {
        if (Power(sent, uiAt, uiAt + uiPiece) < 1e-4)
            continue;
        if (std::any_of(leftOut.begin(), leftOut.end(),
                [&](const auto& range) { return uiAt < range.second && range.first < uiAt + uiPiece; })) {
            ++median.iLeftOut;
            continue;
        }
        const TMatch match = BestMatch(sent, uiAt, uiPiece, heard, iRate * iMaxLagMs / 1000);
        correlations.push_back(match.dCorrelation);
        lags.push_back(match.iLagSamples);
        if (uiLastAt + uiPiece == uiAt && last.dCorrelation >= kWellMatched
            && match.dCorrelation >= kWellMatched) {
            iGrowth += match.iLagSamples - last.iLagSamples;
            uiPaired += uiPiece;
            median.iLargestStepSamples = std::max(median.iLargestStepSamples, std::abs(match.iLagSamples - last.iLagSamples));
        }
        uiLastAt = uiAt;
        last = match;
    }
    if (uiPaired > 0)
        median.dPacePercent = 100.0 * static_cast<double>(iGrowth) / static_cast<double>(uiPaired);
    if (correlations.empty())
        return median;
    median.iMatched = static_cast<int>(correlations.size());
    std::sort(correlations.begin(), correlations.end());
    std::sort(lags.begin(), lags.end());
    median.dCorrelation = correlations[correlations.size() / 2];
    median.iLagSamples = lags[lags.size() / 2];
    return median;
}

class CTwoEngineCall
{
public:
    static constexpr int kReserve = 18;

    struct TSide
    {
        CVoiceEngine engine;
        CMemoryAudioDevice* pMicrophone = nullptr;
        CMemoryAudioDevice* pSpeaker = nullptr;
        uint64_t uiLastPassMs = 0;
        CPacketPath* pOutgoing = nullptr;
        CTwoEngineCall* pCall = nullptr;
        std::mutex mutex;
        std::condition_variable signal;
        std::vector<std::pair<int, int>> events;
    };

    // bKeepPlayed false: the speakers keep nothing of what they played (a
    // long run that never looks at it).
    explicit CTwoEngineCall(bool bKeepPlayed = true)
    {
        using Zeq::Platform::Audio::EDataFlow;
        m_backend.AttachTickSource(&m_ticks);
        a.pMicrophone = &m_backend.AddDevice(EDataFlow::Capture, "A microphone", "A microphone");
        b.pMicrophone = &m_backend.AddDevice(EDataFlow::Capture, "B microphone", "B microphone");
        Zeq::Testing::Audio::TMemoryDeviceSetup speakers;
        speakers.bKeepPlayed = bKeepPlayed;
        a.pSpeaker = &m_backend.AddDevice(EDataFlow::Render, "A speakers", "A speakers", speakers);
        b.pSpeaker = &m_backend.AddDevice(EDataFlow::Render, "B speakers", "B speakers", speakers);
        a.pOutgoing = &toB;
        b.pOutgoing = &toA;
        a.pCall = b.pCall = this;
    }
    ~CTwoEngineCall()
    {
        const Zeq::Platform::CRecursiveMutexGuard hold(lock);
        a.engine.Stop();
        b.engine.Stop();
    }

    bool Start(int iCodec, bool bByHand = true)
    {
        m_bByHand = bByHand;
        return StartSide(a, 0, iCodec) && StartSide(b, 1, iCodec);
    }

    // Runs the call for iMs of the test clock, every pass by hand.
    void Run(int iMs)
    {
        for (int i = 0; i < iMs; ++i) {
            m_backend.AdvanceMs(1);
            ++m_uiNowMs;
            if (m_uiNowMs % 5 == 0) {
                a.engine.GetTransport()->GetCoreAudioCapture().CapturePass();
                b.engine.GetTransport()->GetCoreAudioCapture().CapturePass();
            }
            Deliver(toB, b);
            Deliver(toA, a);
            Playout(a);
            Playout(b);
        }
    }
    // Runs the call for iMs of real time on the engines' own threads; the
    // test clock follows.
    void RunRealTime(int iMs)
    {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto uiElapsed = static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
            if (uiElapsed > m_uiRealMs) {
                m_backend.AdvanceMs(uiElapsed - m_uiRealMs);
                m_uiNowMs += uiElapsed - m_uiRealMs;
                m_uiRealMs = uiElapsed;
            }
            Deliver(toB, b);
            Deliver(toA, a);
            if (uiElapsed >= static_cast<uint64_t>(iMs))
                return;
        }
    }
    bool WaitForEvent(TSide& side, int iEvent, int iValue)
    {
        std::unique_lock hold(side.mutex);
        return side.signal.wait_for(hold, std::chrono::seconds(10), [&] {
            return std::find(side.events.begin(), side.events.end(), std::make_pair(iEvent, iValue))
                != side.events.end();
        });
    }
    uint64_t NowMs() const { return m_uiNowMs; }

    Zeq::Platform::CRecursiveMutex lock;
    CPacketPath toB;
    CPacketPath toA;

private:
    bool StartSide(TSide& side, int iDevice, int iCodec)
    {
        if (m_bByHand)
            side.engine.GetTransport()->DriveByHand();
        const Zeq::Platform::CRecursiveMutexGuard hold(lock);
        return side.engine.Init(&lock, nullptr, nullptr, kReserve, 0, iDevice, iDevice, &side, &OnEvent, &OnFrame,
                   false)
            && side.engine.Start(iCodec, &side);
    }
    void Deliver(CPacketPath& path, TSide& to)
    {
        std::vector<CPacketPath::TPacket> due;
        {
            const std::lock_guard hold(m_pathMutex);
            due = path.Due(m_uiNowMs);
        }
        for (CPacketPath::TPacket& packet : due) {
            const Zeq::Platform::CRecursiveMutexGuard hold(lock);
            to.engine.WriteFrame(packet.payload.data(), static_cast<int>(packet.payload.size()), packet.usSequence);
        }
    }
    void Playout(TSide& side)
    {
        CJitterBuffer& buffer = side.engine.GetTransport()->GetJitterBuffer();
        const uint32_t uiWait = buffer.GetWait();
        if (buffer.GetQueued() > 0 || (uiWait != CJitterBuffer::kInfinite && m_uiNowMs - side.uiLastPassMs >= uiWait)) {
            TJitterStatistics before;
            buffer.GetStatistics(before);
            buffer.PlayoutPass(0);
            TJitterStatistics after;
            buffer.GetStatistics(after);
            // A late frame leaves the wait running: the thread takes the
            // time it waited for it off the wait.
            if (after.iLatePackets == before.iLatePackets)
                side.uiLastPassMs = m_uiNowMs;
        }
    }
    static void OnFrame(void* pContext, uint8_t* pBuffer, int32_t iSize)
    {
        auto* pSide = static_cast<TSide*>(pContext);
        const std::lock_guard hold(pSide->pCall->m_pathMutex);
        pSide->pOutgoing->Send(pSide->pCall->m_uiNowMs, pBuffer + kReserve, iSize - kReserve);
    }
    static void OnEvent(void* pOwner, int32_t iEvent, int32_t iValue)
    {
        auto* pSide = static_cast<TSide*>(pOwner);
        const std::lock_guard hold(pSide->mutex);
        pSide->events.emplace_back(iEvent, iValue);
        pSide->signal.notify_all();
    }

    Zeq::Platform::CTestTickSource m_ticks {100000};
    Zeq::Platform::CScopedTickSource m_tickScope {m_ticks};
    Zeq::Testing::Audio::CMemoryAudioBackend m_backend;
    Zeq::Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    std::mutex m_pathMutex;
    std::atomic<uint64_t> m_uiNowMs {0};
    uint64_t m_uiRealMs = 0;
    bool m_bByHand = true;

public:
    TSide a;
    TSide b;
};

} // namespace VoiceEngine
