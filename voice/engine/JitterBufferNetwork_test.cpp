// The jitter buffer on a simulated network: packets every 20 ms, each
// delayed at random and some lost, a sound device that drains the sink in
// real time, and the playout thread's waits, all on the test clock.
#include "voice/engine/JitterBuffer.h"

#include "platform/TickSource.h"
#include "voice/engine/base/VoiceTraceTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <random>
#include <vector>

namespace VoiceEngine {
namespace {

// A sink the simulated device drains: what it was not given plays as zeros.
class CDrainedSink : public CJitterBufferPlayout
{
public:
    int GetBufferedBytes() override { return 2 * static_cast<int>(m_pending.size()); }
    void Play(const int16_t* pSamples, int iBytes) override { m_pending.insert(m_pending.end(), pSamples, pSamples + iBytes / 2); }
    void Drain(int iSamples)
    {
        for (int i = 0; i < iSamples; ++i) {
            if (m_pending.empty()) {
                m_output.push_back(0);
            } else {
                m_output.push_back(m_pending.front());
                m_pending.pop_front();
            }
        }
    }
    const std::vector<int16_t>& Output() const { return m_output; }

private:
    std::deque<int16_t> m_pending;
    std::vector<int16_t> m_output;
};

struct TNetwork
{
    int iJitterMs; // each packet is delayed by 0 ... this, evenly
    double dLoss;
    int iSeconds;
    uint32_t uiSeed;
};

struct TFigures
{
    int iSent = 0;
    int iNetworkLost = 0;
    TJitterStatistics statistics;
    int iSilences = 0; // stretches of 10 ms or more of digital silence
    int iLongestSilenceMs = 0;
    int iSilenceMs = 0;
    int iMeanFillMs = 0; // what the sink holds, on average: the buffer's delay
};

// A tone without runs of zeros: digital silence in the output is the buffer's.
void ToneFrame(int iRate, uint16_t usSeq, std::vector<int16_t>& frame)
{
    const int n = iRate / 50;
    frame.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = (static_cast<double>(usSeq) * n + i) / iRate;
        frame[static_cast<size_t>(i)] = static_cast<int16_t>(3000.0 * std::sin(2 * M_PI * 203.0 * t) + 2000.0);
    }
}

int LatePackets(CJitterBuffer& buffer)
{
    TJitterStatistics statistics;
    buffer.GetStatistics(statistics);
    return statistics.iLatePackets;
}

TFigures Simulate(int iRate, const TNetwork& net)
{
    Zeq::Platform::CTestTickSource clock {100000};
    Zeq::Platform::CScopedTickSource scope {clock};
    CDrainedSink sink;
    CJitterBuffer buffer;
    buffer.DriveByHand();
    EXPECT_TRUE(buffer.Init(nullptr, &sink, iRate, 16, iRate / 25, 65, 0));

    std::mt19937 rng(net.uiSeed);
    std::uniform_int_distribution<int> delay(0, net.iJitterMs);
    std::bernoulli_distribution lost(net.dLoss);
    TFigures fig;
    const int iMs = net.iSeconds * 1000;
    // Arrival time of every packet that is not lost, by sequence number.
    std::vector<std::pair<int, uint16_t>> arrivals;
    for (int iSeq = 0; 20 * iSeq < iMs; ++iSeq) {
        ++fig.iSent;
        if (iSeq > 0 && lost(rng)) {
            ++fig.iNetworkLost;
            continue;
        }
        arrivals.emplace_back(20 * iSeq + delay(rng), static_cast<uint16_t>(iSeq));
    }
    std::stable_sort(arrivals.begin(), arrivals.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    size_t uiNext = 0;
    uint64_t uiWaitFrom = 0;
    std::vector<int16_t> frame;
    double dFillSum = 0;
    for (int t = 0; t < iMs + 200; ++t) {
        clock.Set(100000 + static_cast<uint64_t>(t));
        while (uiNext < arrivals.size() && arrivals[uiNext].first == t) {
            ToneFrame(iRate, arrivals[uiNext].second, frame);
            buffer.PutFrame(frame.data(), 2 * static_cast<int>(frame.size()), arrivals[uiNext].second, 20);
            ++uiNext;
        }
        // The thread takes what is queued at once; otherwise it times out
        // when its wait has passed. A late packet leaves the time-out where it was.
        while (buffer.GetQueued() > 0) {
            const int iLate = LatePackets(buffer);
            EXPECT_TRUE(buffer.PlayoutPass(0));
            if (LatePackets(buffer) == iLate)
                uiWaitFrom = static_cast<uint64_t>(t);
        }
        const uint32_t uiWait = buffer.GetWait();
        if (uiWait != CJitterBuffer::kInfinite && static_cast<uint64_t>(t) >= uiWaitFrom + uiWait) {
            EXPECT_TRUE(buffer.PlayoutPass(0));
            uiWaitFrom = static_cast<uint64_t>(t);
        }
        sink.Drain(iRate / 1000);
        dFillSum += sink.GetBufferedBytes() / 2.0 / (iRate / 1000);
    }
    fig.iMeanFillMs = static_cast<int>(dFillSum / (iMs + 200));
    buffer.GetStatistics(fig.statistics);
    buffer.Stop();

    // Runs of zeros from the first second on.
    const std::vector<int16_t>& out = sink.Output();
    const int iPerMs = iRate / 1000;
    size_t uiRun = 0;
    for (size_t i = static_cast<size_t>(iRate); i <= out.size(); ++i) {
        if (i < out.size() && out[i] == 0) {
            ++uiRun;
            continue;
        }
        const int iRunMs = static_cast<int>(uiRun) / iPerMs;
        if (iRunMs >= 10) {
            ++fig.iSilences;
            fig.iSilenceMs += iRunMs;
            fig.iLongestSilenceMs = std::max(fig.iLongestSilenceMs, iRunMs);
        }
        uiRun = 0;
    }
    return fig;
}

class JitterNetworkTest : public VoiceTraceFixture
{
};

// Under loss and jitter every gap is concealed (no digital silence), the
// loss counter holds what the network lost, and the delay stays where the
// buffer keeps it.
TEST_F(JitterNetworkTest, GapsAreConcealedAndLossesCounted)
{
    for (int iRate : {8000, 16000}) {
        for (int iJitter : {0, 20, 40, 80}) {
            const TFigures f = Simulate(iRate, {iJitter, 0.05, 60, 7});
            std::printf("%d Hz, jitter %d ms, 5 %% loss: sent %d, lost on the way %d | late %d, counted lost %d | "
                        "silences %d (longest %d ms, %d ms in all), mean delay %d ms\n",
                iRate, iJitter, f.iSent, f.iNetworkLost, f.statistics.iLatePackets, f.statistics.iPacketsLost,
                f.iSilences, f.iLongestSilenceMs, f.iSilenceMs, f.iMeanFillMs);
            EXPECT_EQ(f.iSilences, 0) << iRate << " Hz, jitter " << iJitter;
            EXPECT_EQ(f.statistics.iPacketsLost, f.iNetworkLost) << iRate << " Hz, jitter " << iJitter;
            EXPECT_LE(f.iMeanFillMs, 125) << iRate << " Hz, jitter " << iJitter;
        }
    }
}

} // namespace
} // namespace VoiceEngine
