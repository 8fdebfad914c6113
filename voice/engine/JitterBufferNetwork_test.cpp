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
    // A device that was kept from taking anything played silence.
    void PlaySilence(int iSamples) { m_output.insert(m_output.end(), static_cast<size_t>(iSamples), 0); }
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
    // Every 100 ms: the sink's fill, the delay estimate, and the samples
    // time-scaled so far in packets one hears.
    struct TTenth
    {
        int iFillMs;
        int iEstimateMs;
        int64_t iScaled;
    };
    std::vector<TTenth> tenths;
    int iRate = 0;
    // The largest share of time-scaled samples in any span of that many tenths.
    double MostScaledIn(size_t uiTenths) const
    {
        int64_t iMost = 0;
        for (size_t i = 0; i + uiTenths < tenths.size(); ++i)
            iMost = std::max(iMost, tenths[i + uiTenths].iScaled - tenths[i].iScaled);
        return static_cast<double>(iMost) / (static_cast<double>(uiTenths) * iRate / 10);
    }
};

// A tone without runs of zeros: digital silence in the output is the
// buffer's. A quiet one is at -60 dBFS, a pause one does not hear.
void ToneFrame(int iRate, uint16_t usSeq, std::vector<int16_t>& frame, bool bQuiet = false)
{
    const int n = iRate / 50;
    const double dScale = bQuiet ? 0.01 : 1.0;
    frame.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = (static_cast<double>(usSeq) * n + i) / iRate;
        frame[static_cast<size_t>(i)] =
            static_cast<int16_t>(dScale * (3000.0 * std::sin(2 * M_PI * 203.0 * t) + 2000.0));
    }
}

int LatePackets(CJitterBuffer& buffer)
{
    TJitterStatistics statistics;
    buffer.GetStatistics(statistics);
    return statistics.iLatePackets;
}

// Arrival time in ms of every packet that reaches the buffer, by sequence
// number, in the order they arrive.
using TArrivals = std::vector<std::pair<int, uint16_t>>;

TArrivals RandomArrivals(const TNetwork& net, TFigures& fig)
{
    std::mt19937 rng(net.uiSeed);
    std::uniform_int_distribution<int> delay(0, net.iJitterMs);
    std::bernoulli_distribution lost(net.dLoss);
    const int iMs = net.iSeconds * 1000;
    TArrivals arrivals;
    for (int iSeq = 0; 20 * iSeq < iMs; ++iSeq) {
        ++fig.iSent;
        if (iSeq > 0 && lost(rng)) {
            ++fig.iNetworkLost;
            continue;
        }
        arrivals.emplace_back(20 * iSeq + delay(rng), static_cast<uint16_t>(iSeq));
    }
    std::stable_sort(arrivals.begin(), arrivals.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return arrivals;
}

// The listener's playout thread kept from running for iMs from iFromMs on
// (none when iMs is 0); with bDevice its sound device too (the whole
// process stopped): it plays silence meanwhile and takes nothing from the
// sink.
struct THold
{
    int iFromMs = 0;
    int iMs = 0;
    bool bDevice = false;
    bool Holds(int t) const { return t >= iFromMs && t < iFromMs + iMs; }
};

TFigures Simulate(int iRate, const TArrivals& arrivals, TFigures fig = {}, bool bQuiet = false, THold hold = {})
{
    Zeq::Platform::CTestTickSource clock {100000};
    Zeq::Platform::CScopedTickSource scope {clock};
    CDrainedSink sink;
    CJitterBuffer buffer;
    buffer.DriveByHand();
    EXPECT_TRUE(buffer.Init(nullptr, &sink, iRate, 16, iRate / 25, 65, 0));
    const int iMs = arrivals.empty() ? 0 : arrivals.back().first;
    fig.iRate = iRate;

    size_t uiNext = 0;
    uint64_t uiWaitFrom = 0;
    std::vector<int16_t> frame;
    double dFillSum = 0;
    for (int t = 0; t < iMs + 200; ++t) {
        clock.Set(100000 + static_cast<uint64_t>(t));
        while (uiNext < arrivals.size() && arrivals[uiNext].first == t) {
            ToneFrame(iRate, arrivals[uiNext].second, frame, bQuiet);
            buffer.PutFrame(frame.data(), 2 * static_cast<int>(frame.size()), arrivals[uiNext].second, 20);
            ++uiNext;
        }
        // The thread takes what is queued at once; otherwise it times out
        // when its wait has passed. A late packet leaves the time-out where it was.
        while (!hold.Holds(t) && buffer.GetQueued() > 0) {
            const int iLate = LatePackets(buffer);
            EXPECT_TRUE(buffer.PlayoutPass(0));
            if (LatePackets(buffer) == iLate)
                uiWaitFrom = static_cast<uint64_t>(t);
        }
        const uint32_t uiWait = buffer.GetWait();
        if (!hold.Holds(t) && uiWait != CJitterBuffer::kInfinite && static_cast<uint64_t>(t) >= uiWaitFrom + uiWait) {
            EXPECT_TRUE(buffer.PlayoutPass(0));
            uiWaitFrom = static_cast<uint64_t>(t);
        }
        if (hold.bDevice && hold.Holds(t))
            sink.PlaySilence(iRate / 1000);
        else
            sink.Drain(iRate / 1000);
        const double dFillMs = sink.GetBufferedBytes() / 2.0 / (iRate / 1000);
        dFillSum += dFillMs;
        if (t % 100 == 0) {
            fig.tenths.push_back({static_cast<int>(dFillMs), static_cast<int>(buffer.GetDelayEstimator().GetDelayMs()),
                buffer.GetAudibleScaledSamples()});
        }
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
            TFigures f;
            const TArrivals arrivals = RandomArrivals({iJitter, 0.05, 60, 7}, f);
            f = Simulate(iRate, arrivals, f);
            std::printf("%d Hz, jitter %d ms, 5 %% loss: sent %d, lost on the way %d | late %d, counted lost %d | "
                        "silences %d (longest %d ms, %d ms in all), mean delay %d ms\n",
                iRate, iJitter, f.iSent, f.iNetworkLost, f.statistics.iLatePackets, f.statistics.iPacketsLost,
                f.iSilences, f.iLongestSilenceMs, f.iSilenceMs, f.iMeanFillMs);
            EXPECT_EQ(f.iSilences, 0) << iRate << " Hz, jitter " << iJitter;
            EXPECT_EQ(f.statistics.iPacketsLost, f.iNetworkLost) << iRate << " Hz, jitter " << iJitter;
            EXPECT_LE(f.iMeanFillMs, 135) << iRate << " Hz, jitter " << iJitter;
        }
    }
}

// Packets every uiPeriodUs (20 ms by the sender's clock, and so a little
// more or less by the receiver's when the clocks drift) for iSeconds; those
// sent from iJitterFromMs on are delayed by 0 ... iJitterMs, evenly.
TArrivals SteadyArrivals(int iSeconds, uint32_t uiPeriodUs, int iJitterFromMs = 0, int iJitterMs = 0)
{
    std::mt19937 rng(20261217);
    std::uniform_int_distribution<int> delay(0, iJitterMs);
    TArrivals arrivals;
    for (int iSeq = 0; static_cast<int64_t>(iSeq) * uiPeriodUs < 1000000 * int64_t {iSeconds}; ++iSeq) {
        const int iSent = static_cast<int>(static_cast<int64_t>(iSeq) * uiPeriodUs / 1000);
        arrivals.emplace_back(iSent + (iSent >= iJitterFromMs ? delay(rng) : 0), static_cast<uint16_t>(iSeq));
    }
    std::stable_sort(arrivals.begin(), arrivals.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return arrivals;
}

// One packet held up on a clean path, the ones sent meanwhile queued behind
// it and coming right after it (a sender whose machine stalled, a link
// that held its queue): the delay estimate takes it as one sample among
// many, not as the new delay (which the steady 20 ms gaps after it would
// never undo), and the held packets, whose time was concealed, are not
// played after it. Held longer than the search for late frames reaches
// (8 frames), they are still frames of the sequence, not a new one.
TEST_F(JitterNetworkTest, OneLatePacketLiftsNoDelayEstimate)
{
    for (int iHeldMs : {150, 305, 600}) {
        for (int iRate : {8000, 16000}) {
            // The sender catches up one frame a capture poll (5 ms).
            TArrivals arrivals = SteadyArrivals(20, 20000);
            int iPrevious = 0;
            for (auto& [iAt, usSeq] : arrivals) {
                if (iAt >= 5000 && iAt < 5000 + iHeldMs)
                    iAt = 5000 + iHeldMs;
                if (iAt >= 5000)
                    iAt = std::max(iAt, iPrevious + 5);
                iPrevious = iAt;
            }
            const TFigures f = Simulate(iRate, arrivals);
            int iHighest = 0;
            for (const TFigures::TTenth& tenth : f.tenths)
                iHighest = std::max(iHighest, tenth.iEstimateMs);
            // Tenths: before the hold, and 1 s after its end.
            const size_t uiBefore = 45;
            const size_t uiAfter = static_cast<size_t>(60 + iHeldMs / 100);
            std::printf("%d Hz, one packet %d ms late: estimate %d ms at most, %d ms at the end; fill %d ms before, "
                        "%d ms 1 s after, %d ms at the end; %.2f %% time-scaled, %d silences, %d late\n",
                iRate, iHeldMs, iHighest, f.tenths.back().iEstimateMs, f.tenths[uiBefore].iFillMs,
                f.tenths[uiAfter].iFillMs, f.tenths.back().iFillMs, 100.0 * f.MostScaledIn(f.tenths.size() - 1),
                f.iSilences, f.statistics.iLatePackets);
            EXPECT_LE(iHighest, 50) << iRate << " Hz, held " << iHeldMs;
            EXPECT_LE(f.tenths.back().iEstimateMs, 40) << iRate << " Hz, held " << iHeldMs;
            // The held packets are not played after their concealment, and
            // the silence refilled meanwhile goes no higher than the
            // buffer's window: the fill is back where it was at once, in
            // speech as in a pause.
            EXPECT_LE(f.tenths[uiAfter].iFillMs, f.tenths[uiBefore].iFillMs + 30) << iRate << " Hz, held " << iHeldMs;
            const TFigures quiet = Simulate(iRate, arrivals, {}, true);
            std::printf("%d Hz, one packet %d ms late in a pause: fill %d ms before, %d ms 1 s after\n", iRate,
                iHeldMs, quiet.tenths[uiBefore].iFillMs, quiet.tenths[uiAfter].iFillMs);
            EXPECT_LE(quiet.tenths[uiAfter].iFillMs, quiet.tenths[uiBefore].iFillMs + 30)
                << iRate << " Hz, held " << iHeldMs;
        }
    }
}

// A talker held up (its process kept from running): what it captured
// meanwhile goes out after each hold, one frame every iCatchUpMs (its capture
// thread takes the backlog one device packet a poll, slower on a busy
// machine) until it is back at its pace.
struct TTalkerHold
{
    int iFromMs;
    int iMs;
};

TArrivals HeldTalkerArrivals(int iSeconds, const std::vector<TTalkerHold>& holds, int iCatchUpMs)
{
    TArrivals arrivals;
    int iPrevious = 0;
    for (int iSeq = 0; 20 * iSeq < 1000 * iSeconds; ++iSeq) {
        int iAt = 20 * iSeq;
        for (const TTalkerHold& hold : holds) {
            if (iAt >= hold.iFromMs && iAt < hold.iFromMs + hold.iMs)
                iAt = hold.iFromMs + hold.iMs;
        }
        if (iSeq > 0 && iAt < iPrevious + iCatchUpMs && iAt >= holds.front().iFromMs)
            iAt = iPrevious + iCatchUpMs;
        arrivals.emplace_back(iAt, static_cast<uint16_t>(iSeq));
        iPrevious = iAt;
    }
    return arrivals;
}

// What a held talker captured comes late, also when its backlog reaches the
// listener spread out (10 to 16 ms apart on a busy machine): right after its
// first frame of the call, in the middle of it, or held again while it
// catches up. The frames whose time the listener concealed are not played
// after it, so the call goes on at the delay it had (within 30 ms a second
// after the talker caught up) instead of one lifted by the backlog, which
// time-scaling would take the rest of the call to undo. (Held twice within
// a second and catching up faster than a frame each 10 ms, the talker starts
// the estimate's rapid adaption to large gaps that repeat, which lifts the
// delay on purpose.)
TEST_F(JitterNetworkTest, ATalkersBacklogLiftsNoDelay)
{
    const struct {
        const char* pszName;
        std::vector<TTalkerHold> holds;
        std::vector<int> catchUpMs;
    } cases[] = {
        {"after its first frame", {{20, 150}}, {5, 12, 16}},
        {"after its first frame", {{20, 305}}, {5, 12, 16}},
        {"in the call", {{5000, 305}}, {5, 12, 16}},
        {"in the call, held again while catching up", {{5000, 150}, {5220, 200}}, {12, 16}},
    };
    for (const auto& c : cases) {
        for (int iCatchUpMs : c.catchUpMs) {
            for (int iRate : {8000, 16000}) {
                const TArrivals arrivals = HeldTalkerArrivals(12, c.holds, iCatchUpMs);
                // The talker is back at its pace where its frames come 20 ms apart again.
                int iCaughtUpMs = 0;
                for (size_t i = 1; i < arrivals.size(); ++i) {
                    if (arrivals[i].first - arrivals[i - 1].first < 20)
                        iCaughtUpMs = arrivals[i].first;
                }
                const TFigures f = Simulate(iRate, arrivals);
                const TFigures clean = Simulate(iRate, SteadyArrivals(12, 20000));
                const size_t uiAfter = static_cast<size_t>(iCaughtUpMs / 100 + 10);
                std::printf("%d Hz, talker held %s (%d ms), catching up a frame each %d ms until %d ms: fill %d ms "
                            "1 s after (%d ms without the hold), %d ms at the end; %d late\n",
                    iRate, c.pszName, c.holds.back().iMs, iCatchUpMs, iCaughtUpMs, f.tenths[uiAfter].iFillMs,
                    clean.tenths[uiAfter].iFillMs, f.tenths.back().iFillMs, f.statistics.iLatePackets);
                EXPECT_LE(f.tenths[uiAfter].iFillMs, clean.tenths[uiAfter].iFillMs + 30)
                    << iRate << " Hz, held " << c.pszName << ", catching up each " << iCatchUpMs << " ms";
            }
        }
    }
}

// The listener held up instead (its whole process with its sound device,
// or its playout thread alone): the frames that came meanwhile, whose time
// the device went silent or played out what the sink held, are not played
// after it. The fill is back within 40 ms of where it was in a second (the
// thread alone leaves the sink empty, and the buffer fills it again from
// there). A hold that the sink bridges but for less than 100 ms is jitter
// the buffer rides.
TEST_F(JitterNetworkTest, AListenerHeldUpGoesOnAtItsDelay)
{
    const struct {
        bool bDevice;
        int iHeldMs;
    } cases[] = {{true, 150}, {true, 305}, {true, 600}, {false, 305}, {false, 600}};
    for (const auto& c : cases) {
        for (int iRate : {8000, 16000}) {
            const TFigures f = Simulate(iRate, SteadyArrivals(20, 20000), {}, false, {5000, c.iHeldMs, c.bDevice});
            const size_t uiAfter = static_cast<size_t>(60 + c.iHeldMs / 100);
            const char* pszWhat = c.bDevice ? "process" : "playout thread";
            std::printf("%d Hz, %s held %d ms: fill %d ms before, %d ms 1 s after, %d ms at the end; %.2f %% "
                        "time-scaled, %d silences (%d ms), %d late\n",
                iRate, pszWhat, c.iHeldMs, f.tenths[45].iFillMs, f.tenths[uiAfter].iFillMs, f.tenths.back().iFillMs,
                100.0 * f.MostScaledIn(f.tenths.size() - 1), f.iSilences, f.iSilenceMs, f.statistics.iLatePackets);
            EXPECT_LE(f.tenths[uiAfter].iFillMs, f.tenths[45].iFillMs + 40)
                << iRate << " Hz, " << pszWhat << " held " << c.iHeldMs;
        }
    }
}

// A sender that pauses (0.3 to 1 s, nothing sent, as on a short hold) and
// goes on with its next numbers at its pace: what it sends after the pause
// is not late, only its first frame comes after the buffer gave up waiting.
// The listener hears silence for no longer than the pause.
TEST_F(JitterNetworkTest, ASenderThatPausedIsHeardFromItsFirstFramesOn)
{
    for (int iPauseMs : {300, 600, 1000}) {
        for (int iRate : {8000, 16000}) {
            TArrivals arrivals;
            for (int iAt = 0, iSeq = 0; iAt < 10000; iAt += 20) {
                if (iAt < 5000 || iAt >= 5000 + iPauseMs)
                    arrivals.emplace_back(iAt, static_cast<uint16_t>(iSeq++));
            }
            const TFigures f = Simulate(iRate, arrivals);
            std::printf("%d Hz, a pause of %d ms: late %d, silences %d (%d ms in all)\n", iRate, iPauseMs,
                f.statistics.iLatePackets, f.iSilences, f.iSilenceMs);
            EXPECT_LE(f.iSilenceMs, iPauseMs) << iRate << " Hz, paused " << iPauseMs;
        }
    }
}

// A sender that stops for 120 ms and goes on with numbers 4 below where it
// stopped: every frame comes late after a long concealment, and a time-out
// follows each. The buffer drops no more than the first of them, coming at
// the sender's pace, then follows the sender again: the silence is over
// within 0.5 s.
TEST_F(JitterNetworkTest, ASenderWhoseNumbersWentBackIsFollowedAgain)
{
    for (int iRate : {8000, 16000}) {
        TArrivals arrivals;
        for (int iAt = 0; iAt < 10000; iAt += 20) {
            if (iAt < 5000)
                arrivals.emplace_back(iAt, static_cast<uint16_t>(iAt / 20));
            else if (iAt >= 5120)
                arrivals.emplace_back(iAt, static_cast<uint16_t>(iAt / 20 - 4));
        }
        const TFigures f = Simulate(iRate, arrivals);
        std::printf("%d Hz, numbers 4 back after 120 ms: late %d, silences %d (longest %d ms, %d ms in all)\n", iRate,
            f.statistics.iLatePackets, f.iSilences, f.iLongestSilenceMs, f.iSilenceMs);
        EXPECT_LE(f.statistics.iLatePackets, 12) << iRate;
        EXPECT_LE(f.iSilenceMs, 500) << iRate;
    }
}

// A sender's clock 1 % fast or slow, or packets that jitter: the buffer
// follows by time-scaling, at no more than 2 % of any 4 s (an audible
// change of tempo beyond), and plays no digital silence.
TEST_F(JitterNetworkTest, TimeScalingStaysWithinTwoPercentOfAnyFourSeconds)
{
    const struct {
        const char* pszName;
        uint32_t uiPeriodUs;
        int iJitterMs;
    } cases[] = {{"1 % fast", 19800, 0}, {"1 % slow", 20200, 0}, {"40 ms jitter", 20000, 40},
        {"80 ms jitter", 20000, 80}};
    for (int iRate : {8000, 16000}) {
        for (const auto& c : cases) {
            const TFigures f = Simulate(iRate, SteadyArrivals(60, c.uiPeriodUs, 0, c.iJitterMs));
            const double dMost = f.MostScaledIn(40);
            std::printf("%d Hz, %s: %.2f %% time-scaled at most in 4 s, %.2f %% in all, mean delay %d ms, "
                        "%d silences\n",
                iRate, c.pszName, 100.0 * dMost, 100.0 * f.MostScaledIn(f.tenths.size() - 1), f.iMeanFillMs,
                f.iSilences);
            EXPECT_LE(dMost, 0.02) << iRate << " Hz, " << c.pszName;
            EXPECT_EQ(f.iSilences, 0) << iRate << " Hz, " << c.pszName;
            EXPECT_LE(f.iMeanFillMs, 110 + c.iJitterMs / 2) << iRate << " Hz, " << c.pszName;
        }
    }
}

// Jitter that sets in and stays (0 to 80 ms from 10 s on) is a real change
// of the path: the estimate comes within 80 % of where it settles (its
// median over the last 10 s) within 4 s (3.6 s here).
TEST_F(JitterNetworkTest, JitterThatStaysIsFollowedWithinFourSeconds)
{
    for (int iRate : {8000, 16000}) {
        const TFigures f = Simulate(iRate, SteadyArrivals(30, 20000, 10000, 80));
        std::vector<int> last;
        for (size_t i = 200; i < f.tenths.size(); ++i)
            last.push_back(f.tenths[i].iEstimateMs);
        ASSERT_FALSE(last.empty());
        std::nth_element(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(last.size() / 2), last.end());
        const int iSettled = last[last.size() / 2];
        int iFollowedAt = -1;
        for (size_t i = 100; i < f.tenths.size() && iFollowedAt < 0; ++i) {
            if (5 * f.tenths[i].iEstimateMs >= 4 * iSettled)
                iFollowedAt = static_cast<int>(i) * 100;
        }
        std::printf("%d Hz, jitter from 10 s: estimate %d ms before, settles at %d ms, within 80 %% of it at %d ms; "
                    "fill %d ms at the end, %d silences\n",
            iRate, f.tenths[99].iEstimateMs, iSettled, iFollowedAt, f.tenths.back().iFillMs, f.iSilences);
        EXPECT_LE(f.tenths[99].iEstimateMs, 30) << iRate;
        EXPECT_GT(iSettled, 40) << iRate;
        EXPECT_GE(iFollowedAt, 10000) << iRate;
        EXPECT_LE(iFollowedAt, 14000) << iRate;
    }
}

} // namespace
} // namespace VoiceEngine
