#include "voice/engine/JitterBuffer.h"

#include "framework/core/FrameworkLock.h"
#include "platform/TickSource.h"
#include "voice/engine/PlayoutRecorderTesting.h"
#include "voice/engine/base/VoiceTraceTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace VoiceEngine {
namespace {

// Drives a jitter buffer by hand on a test clock: frames carry a tone, each
// put is followed by one pass.
class JitterBufferTest : public VoiceTraceFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        VoiceTraceFixture::SetUp();
        m_iRate = GetParam();
        m_iN = m_iRate / 50;
        m_iShift = m_iRate == 8000 ? 4 : 5;
        m_buffer.DriveByHand();
        ASSERT_TRUE(m_buffer.Init(nullptr, &m_sink, m_iRate, 16, 2 * m_iN, 65, 0));
    }
    void TearDown() override
    {
        m_buffer.Stop();
        VoiceTraceFixture::TearDown();
    }

    std::vector<int16_t> Frame(int iSamples, uint16_t usSeq)
    {
        std::vector<int16_t> samples(static_cast<size_t>(iSamples));
        for (int i = 0; i < iSamples; ++i) {
            const double t = (usSeq * iSamples + i) * 2.0 * M_PI * 200.0 / m_iRate;
            samples[static_cast<size_t>(i)] = static_cast<int16_t>(6000.0 * std::sin(t));
        }
        return samples;
    }
    void Put(uint16_t usSeq, int iSamples = 0, int iPayload = 20)
    {
        const std::vector<int16_t> frame = Frame(iSamples ? iSamples : m_iN, usSeq);
        m_clock.Advance(20);
        m_buffer.PutFrame(frame.data(), 2 * static_cast<int>(frame.size()), usSeq, iPayload);
    }
    // One pass that takes a queued frame, or times out at once.
    void Pass() { ASSERT_TRUE(m_buffer.PlayoutPass(0)); }
    void PutAndPass(uint16_t usSeq)
    {
        Put(usSeq);
        Pass();
    }
    int Ms(int iMs) const { return iMs << m_iShift; }
    TJitterStatistics Statistics()
    {
        TJitterStatistics statistics;
        m_buffer.GetStatistics(statistics);
        return statistics;
    }

    Zeq::Platform::CTestTickSource m_clock {50000};
    Zeq::Platform::CScopedTickSource m_scope {m_clock};
    int m_iRate = 0;
    int m_iN = 0;
    int m_iShift = 0;
    CPlayoutRecorder m_sink;
    CJitterBuffer m_buffer;
};

TEST_P(JitterBufferTest, SetUpFollowsTheRateAndTheDelayBase)
{
    const int iScale = m_iRate / 8000;
    const int kTable[6][2] = {{288, 432}, {352, 528}, {224, 336}, {640, 960}, {96, 144}, {960, 1440}};
    for (int iKind = 0; iKind < 6; ++iKind) {
        for (int iMode = 0; iMode < 2; ++iMode) {
            EXPECT_EQ(m_buffer.GetThreshold(static_cast<CJitterBuffer::EThreshold>(iKind), iMode),
                kTable[iKind][iMode] * iScale)
                << iKind << "/" << iMode;
        }
    }
    EXPECT_EQ(m_buffer.GetMinimumDelay(), 75);
    m_buffer.SetMinimumDelay(10);
    EXPECT_EQ(m_buffer.GetMinimumDelay(), 25);
    m_buffer.SetMinimumDelay(60);
    EXPECT_EQ(m_buffer.GetMinimumDelay(), 60);
    EXPECT_EQ(m_buffer.GetConcealment().GetOverlap(0), 48 * iScale);
    EXPECT_EQ(m_buffer.GetConcealment().GetOverlap(1), 72 * iScale);
    EXPECT_EQ(m_buffer.GetOverheadBytes(), 34);
    // The mode follows the first frame.
    EXPECT_EQ(m_buffer.GetMode(), 1);
    PutAndPass(1);
    EXPECT_EQ(m_buffer.GetMode(), 0);
}

// The first frame only prefills; the wait for the next one runs out as for
// any other, so the time of a talker held right after it is concealed.
TEST_P(JitterBufferTest, TheFirstFrameOnlyPrefillsAndTheWaitForTheNextRunsOut)
{
    m_sink.SetFill(0, true);
    PutAndPass(1);
    // Minimum delay + 40 ms appended, all but 20 ms played.
    EXPECT_EQ(m_sink.CallSizes(), std::vector<int>({Ms(75 + 40 - 20) / 2}));
    EXPECT_EQ(m_sink.Played(), std::vector<int16_t>(static_cast<size_t>(Ms(95) / 2), 0));
    EXPECT_EQ(m_buffer.GetConcealment().GetPendingCount(), Ms(20) / 2);
    EXPECT_TRUE(m_buffer.GetConcealment().IsMergePending());
    // What the sink holds above the minimum delay.
    EXPECT_EQ(m_buffer.GetWait(), 20u);
}

TEST_P(JitterBufferTest, AMissingFrameIsConcealedBeforeTheNextIsPlayed)
{
    PutAndPass(5);
    PutAndPass(6);
    m_sink.ClearCalls();
    Put(8);
    Pass();
    const TJitterStatistics statistics = Statistics();
    EXPECT_EQ(statistics.iPacketsLost, 1);
    EXPECT_EQ(statistics.iLatePackets, 0);
    EXPECT_EQ(statistics.iPacketsReceived, 3);
    EXPECT_EQ(m_buffer.GetLineQuality().GetLosses(), 1);
    EXPECT_FALSE(m_sink.Calls().empty());
    // 9 is the one expected next: it is neither late nor lost.
    PutAndPass(9);
    EXPECT_EQ(Statistics().iPacketsLost, 1);
    EXPECT_EQ(Statistics().iLatePackets, 0);
}

// A frame passed over for a later one or when its wait ran out and then
// come after all was received: it is late, not lost, however often it
// comes. One passed over that never comes is lost once a later one shows
// it missing; a sender that only pauses loses nothing.
TEST_P(JitterBufferTest, AFrameThatComesLateAfterAllIsNotLost)
{
    PutAndPass(5);
    PutAndPass(6);
    Put(8);
    Pass();
    EXPECT_EQ(Statistics().iPacketsLost, 1);
    PutAndPass(7);
    EXPECT_EQ(Statistics().iPacketsLost, 0);
    EXPECT_EQ(Statistics().iLatePackets, 1);
    PutAndPass(7);
    EXPECT_EQ(Statistics().iPacketsLost, 0);
    EXPECT_EQ(Statistics().iLatePackets, 2);
    Pass();
    EXPECT_EQ(Statistics().iPacketsLost, 0);
    PutAndPass(9);
    EXPECT_EQ(Statistics().iPacketsLost, 0);
    EXPECT_EQ(Statistics().iLatePackets, 3);
    // 10 never comes; 11 is the one expected after it.
    Pass();
    EXPECT_EQ(Statistics().iPacketsLost, 0);
    PutAndPass(11);
    EXPECT_EQ(Statistics().iPacketsLost, 1);
    EXPECT_EQ(Statistics().iLatePackets, 3);
}

// A frame that comes late while only time-outs were handled since still
// plays: the sequence goes back to it. Late frames are received, not lost;
// the line rating counts every frame missing or late once.
TEST_P(JitterBufferTest, AFrameLateAfterTimeOutsOnlyStillPlays)
{
    struct TCase
    {
        const char* sName;
        std::vector<int> events; // a number is put and handled, -1 is a pass that times out
        int iLate;
        int iLost;
        int iLineLosses;
        uint16_t usNext; // the number in turn after the events
    };
    const TCase cases[] = {
        {"missed, then the next", {-1, 7}, 0, 1, 1, 8},
        {"missed, then itself", {-1, 6}, 1, 0, 1, 7},
        {"missed, then itself and the next", {-1, 6, 7}, 1, 0, 1, 8},
        {"two missed, then the first", {-1, -1, 6}, 1, 0, 1, 7},
        {"two missed, then all in turn", {-1, -1, 6, 7, 8}, 1, 0, 1, 9},
        {"missed, the next played, then itself", {-1, 7, 6}, 1, 0, 1, 8},
        {"two missed, the second, then the first", {-1, -1, 7, 6}, 2, 0, 2, 8},
        {"a gap, then the missing ones", {8, 6, 7}, 2, 0, 2, 9},
    };
    for (const TCase& c : cases) {
        CJitterBuffer buffer;
        buffer.DriveByHand();
        ASSERT_TRUE(buffer.Init(nullptr, &m_sink, m_iRate, 16, 2 * m_iN, 65, 0));
        std::vector<int> events {1, 2, 3, 4, 5};
        events.insert(events.end(), c.events.begin(), c.events.end());
        events.push_back(c.usNext);
        for (int iEvent : events) {
            if (iEvent >= 0) {
                const std::vector<int16_t> frame = Frame(m_iN, static_cast<uint16_t>(iEvent));
                buffer.PutFrame(frame.data(), 2 * m_iN, static_cast<uint16_t>(iEvent), 20);
            }
            ASSERT_TRUE(buffer.PlayoutPass(0));
        }
        TJitterStatistics statistics;
        buffer.GetStatistics(statistics);
        EXPECT_EQ(statistics.iLatePackets, c.iLate) << c.sName;
        EXPECT_EQ(statistics.iPacketsLost, c.iLost) << c.sName;
        EXPECT_EQ(buffer.GetLineQuality().GetLosses(), c.iLineLosses) << c.sName;
        buffer.Stop();
    }
}

// A frame late after its time was concealed at length (a held packet and
// those queued behind it) is dropped: played after that concealment it would
// add its length to the delay.
TEST_P(JitterBufferTest, FramesLateAfterALongConcealmentAreDropped)
{
    for (uint16_t us = 1; us <= 5; ++us)
        PutAndPass(us);
    // Six time-outs on an empty sink: concealment, then silence, stand in
    // for 6 to 11 (well over 100 ms), which then come together.
    m_sink.SetFill(0);
    for (int i = 0; i < 6; ++i)
        Pass();
    for (uint16_t us = 6; us <= 11; ++us)
        Put(us);
    for (int i = 0; i < 6; ++i)
        Pass();
    EXPECT_EQ(Statistics().iLatePackets, 6);
    // 11, the last, came at its sender's pace with nothing behind it, and
    // 12 as well: the burst is over, and the sequence goes back to 12.
    PutAndPass(12);
    PutAndPass(13);
    PutAndPass(14);
    EXPECT_EQ(Statistics().iLatePackets, 7) << "13 and 14 are in turn";
}

TEST_P(JitterBufferTest, LateFramesAreCountedAndDropped)
{
    for (uint16_t us = 100; us <= 110; ++us)
        PutAndPass(us);
    const size_t uiCalls = m_sink.Calls().size();
    for (int k = 1; k <= 8; ++k)
        PutAndPass(static_cast<uint16_t>(111 - k));
    EXPECT_EQ(Statistics().iLatePackets, 8);
    EXPECT_EQ(m_buffer.GetLineQuality().GetLosses(), 8);
    EXPECT_EQ(m_sink.Calls().size(), uiCalls);
    PutAndPass(111);
    EXPECT_EQ(Statistics().iPacketsLost, 0);
}

TEST_P(JitterBufferTest, AJumpOfMoreThanEightResynchronises)
{
    for (uint16_t us = 100; us <= 103; ++us)
        PutAndPass(us);
    const size_t uiCalls = m_sink.Calls().size();
    PutAndPass(113);
    EXPECT_EQ(m_buffer.GetWait(), CJitterBuffer::kInfinite);
    EXPECT_EQ(m_sink.Calls().size(), uiCalls);
    EXPECT_EQ(Statistics().iPacketsLost, 0);
    // Any number restarts the sequence; the one after it is in order.
    PutAndPass(500);
    PutAndPass(501);
    EXPECT_EQ(Statistics().iPacketsLost, 0);
    EXPECT_EQ(Statistics().iLatePackets, 0);
}

TEST_P(JitterBufferTest, SequenceNumbersWrapWithoutLoss)
{
    for (uint16_t us : {65533, 65534, 65535, 0, 1, 2})
        PutAndPass(us);
    EXPECT_EQ(Statistics().iPacketsLost, 0);
    EXPECT_EQ(Statistics().iLatePackets, 0);
    EXPECT_NE(m_buffer.GetWait(), CJitterBuffer::kInfinite);
}

TEST_P(JitterBufferTest, FramesAreCutToTwentyMillisecondsAndKeepTheFirstSize)
{
    Put(1, 3 * m_iN / 2);
    Pass();
    EXPECT_EQ(m_buffer.GetPacketSamples(), m_iN);
    Put(2, m_iN / 2);
    Pass();
    EXPECT_EQ(m_trace.Messages(),
        std::vector<std::string>({"CJitterBuffer::HandlePacket - Received a packet with size "
            + std::to_string(m_iN / 2) + " words expected " + std::to_string(m_iN) + " words"}));
}

TEST_P(JitterBufferTest, AFullPlayBufferIgnoresThePacket)
{
    PutAndPass(1);
    m_sink.SetFill(Ms(1001));
    m_sink.ClearCalls();
    PutAndPass(2);
    EXPECT_EQ(m_buffer.GetWait(), CJitterBuffer::kIgnoredWait);
    EXPECT_TRUE(m_sink.Calls().empty());
    EXPECT_EQ(m_trace.Messages(), std::vector<std::string>({"Play buffer would exceed 1 second, ignored packet"}));
}

TEST_P(JitterBufferTest, FourStepsWithoutHistoryRefillWithSilenceAndCountARebufferLater)
{
    // More than 100 packets received, then the stream stops.
    uint16_t usSeq = 1;
    for (; usSeq <= 102; ++usSeq)
        PutAndPass(usSeq);
    m_sink.SetFill(0);
    // Two steps still find the previous packets, three replay the last one found.
    for (int i = 0; i < 5; ++i)
        Pass();
    EXPECT_EQ(Statistics().iRebufferEvents, 0);
    m_sink.ClearCalls();
    Pass();
    // Silence up to the upper end of the buffer's window (minimum delay + a
    // packet, 95 ms, while the delay estimate is below it), counted from an
    // empty sink: no further, as the refill stays in the delay.
    const int iInsertions = (Ms(95) + 2 * m_iN - 1) / (2 * m_iN);
    EXPECT_EQ(static_cast<int>(m_sink.Calls().size()), iInsertions);
    EXPECT_EQ(Statistics().iRebufferEvents, 0);

    // The stream comes back: the first frame finds no history, the second plays.
    usSeq = static_cast<uint16_t>(usSeq + 6);
    PutAndPass(usSeq);
    PutAndPass(static_cast<uint16_t>(usSeq + 1));
    EXPECT_EQ(Statistics().iRebufferEvents, 1);
}

TEST_P(JitterBufferTest, FewPacketsCountNoRebuffer)
{
    PutAndPass(1);
    PutAndPass(2);
    for (int i = 0; i < 6; ++i)
        Pass();
    PutAndPass(9);
    PutAndPass(10);
    EXPECT_EQ(Statistics().iRebufferEvents, 0);
}

TEST_P(JitterBufferTest, AtMostOneCompressionInEightDecisions)
{
    PutAndPass(1);
    int iLower = 0, iUpper = 0;
    for (int i = 0; i < 16; ++i)
        m_buffer.DecideStretch(m_iN - 10, iLower, iUpper);
    EXPECT_EQ(Statistics().iCompressions, 2);
    EXPECT_EQ(Statistics().iStretchDecisions, 2);
    // The sixteenth is the second compression.
    EXPECT_EQ(iLower, m_buffer.GetThreshold(CJitterBuffer::eCompressionFloor, 0));
    EXPECT_EQ(iUpper, m_iN - 10);
    m_buffer.DecideStretch(m_iN - 10, iLower, iUpper);
    EXPECT_EQ(iLower, m_iN);
    EXPECT_EQ(iUpper, m_iN);
    m_buffer.DecideStretch(m_iN + 10, iLower, iUpper);
    EXPECT_EQ(iLower, m_iN + 10);
    EXPECT_EQ(iUpper, m_buffer.GetThreshold(CJitterBuffer::eExpansionCeiling, 0));
    EXPECT_EQ(Statistics().iExpansions, 1);
}

TEST_P(JitterBufferTest, StretchTargetsSnapAndClamp)
{
    PutAndPass(1);
    const int iB = 2 * m_iN;
    EXPECT_EQ(m_buffer.ClampStretch(iB * 95 / 100), iB);
    EXPECT_EQ(m_buffer.ClampStretch(iB * 3), 2 * iB);
    EXPECT_EQ(m_buffer.ClampStretch(iB / 2), iB * 7 / 10);
    EXPECT_EQ(m_buffer.ClampStretch(iB * 3 / 2), iB * 3 / 2);
    // The edges, in bytes at 8000 Hz (twice that at 16000 Hz): snapping
    // takes what lies strictly between 288 and 352; 224 and 640 are the
    // smallest and largest targets.
    const int iScale = m_iRate / 8000;
    const int kEdges[][2] = {{288, 288}, {289, 320}, {351, 320}, {352, 352}, {224, 224}, {223, 224}, {640, 640},
        {641, 640}};
    for (const auto& edge : kEdges)
        EXPECT_EQ(m_buffer.ClampStretch(edge[0] * iScale), edge[1] * iScale) << edge[0] * iScale;
    m_sink.SetFill(Ms(100));
    EXPECT_EQ(m_buffer.NextWait(), 25u);
    m_sink.SetFill(Ms(75));
    EXPECT_EQ(m_buffer.NextWait(), 1u);
    int iLow = 0, iHigh = 0;
    m_buffer.TargetWindow(iLow, iHigh);
    EXPECT_EQ(iLow, Ms(75));
    EXPECT_EQ(iHigh, Ms(75) + iB);
}

// With no packet and both before it at hand, a short sink makes the step
// stretch the previous packet to at least twice its length, and all of it
// but 5 ms is played.
TEST_P(JitterBufferTest, AStretchedConcealmentKeepsFiveMillisecondsBack)
{
    for (uint16_t us = 1; us <= 3; ++us)
        PutAndPass(us);
    // What the step will make of packet 3 with 2 as history: a target of
    // twice the packet, up to three times it.
    CPacketWsola wsola;
    ASSERT_TRUE(wsola.Init(m_iRate, m_iN, 8));
    const std::vector<int16_t> p1 = Frame(m_iN, 3);
    const std::vector<int16_t> p2 = Frame(m_iN, 2);
    std::vector<int16_t> stretched(static_cast<size_t>(16 * m_iN));
    int iLength = 0;
    ASSERT_TRUE(wsola.TimeScale(p1.data(), m_iN, p2.data(), m_iN, stretched.data(), iLength, 2 * m_iN, 6 * m_iN));
    m_sink.ClearCalls();
    Pass();
    ASSERT_FALSE(m_sink.Calls().empty());
    // This tone stretches beyond twice the packet at 8000 Hz; at 16000 Hz
    // to exactly twice, which plays one packet's length.
    if (m_iRate == 8000) {
        ASSERT_GT(iLength, 2 * m_iN);
        EXPECT_EQ(m_sink.CallSizes().back(), iLength - Ms(5));
    } else {
        ASSERT_EQ(iLength, 2 * m_iN);
        EXPECT_EQ(m_sink.CallSizes().back(), m_iN);
    }
}

// A late frame does not restart the wait for the expected one: the time
// the pass took is taken off it, down to nothing.
TEST_P(JitterBufferTest, LateFramesSpendTheWaitTheyInterrupted)
{
    for (uint16_t us = 1; us <= 6; ++us)
        PutAndPass(us);
    m_sink.SetFill(Ms(100));
    PutAndPass(7);
    ASSERT_EQ(m_buffer.GetWait(), 25u);
    // A clock that moves on from the test clock by the given step at every
    // reading: the pass reads it when it starts and when it has the frame.
    class CSteppingClock : public Zeq::Platform::ITickSource
    {
    public:
        CSteppingClock(uint64_t uiStep, uint64_t uiNow) : m_uiStep(uiStep), m_uiNow(uiNow) {}
        uint64_t GetBootMilliseconds() const override { return GetMonotonicMilliseconds(); }
        uint64_t GetMonotonicMilliseconds() const override { return m_uiNow += m_uiStep; }

    private:
        uint64_t m_uiStep;
        mutable uint64_t m_uiNow;
    };
    struct TCase
    {
        uint16_t usSeq;
        uint64_t uiStep;
        uint32_t uiWait;
    };
    for (const TCase& c : {TCase {5, 7, 18}, TCase {6, 11, 7}, TCase {4, 30, 0}}) {
        CSteppingClock clock(c.uiStep, m_clock.GetMonotonicMilliseconds());
        Zeq::Platform::CScopedTickSource scope(clock);
        const std::vector<int16_t> frame = Frame(m_iN, c.usSeq);
        m_buffer.PutFrame(frame.data(), 2 * m_iN, c.usSeq, 20);
        Pass();
        EXPECT_EQ(m_buffer.GetWait(), c.uiWait) << c.usSeq;
    }
    EXPECT_EQ(Statistics().iLatePackets, 3);
}

TEST_P(JitterBufferTest, TheQueueHoldsAtMostFiftyOneFrames)
{
    for (uint16_t us = 0; us < 60; ++us)
        Put(us);
    EXPECT_EQ(m_buffer.GetQueued(), CJitterBuffer::kMaxQueued + 1);
}

TEST_P(JitterBufferTest, FramesQueuedBeforeAStopAreNotPlayedAfterTheNextInit)
{
    for (uint16_t us = 1; us <= 3; ++us)
        Put(us);
    m_buffer.Stop();
    ASSERT_TRUE(m_buffer.Init(nullptr, &m_sink, m_iRate, 16, 2 * m_iN, 65, 0));
    EXPECT_EQ(m_buffer.GetQueued(), 0);
    m_sink.ClearCalls();
    Pass();
    EXPECT_EQ(Statistics().iPacketsReceived, 0);
    PutAndPass(100);
    EXPECT_EQ(Statistics().iPacketsReceived, 1);
}

TEST_P(JitterBufferTest, TheCallAfterAStopPlaysAsOnANewBuffer)
{
    for (uint16_t us = 500; us <= 505; ++us)
        PutAndPass(us);
    m_buffer.Stop();
    ASSERT_TRUE(m_buffer.Init(nullptr, &m_sink, m_iRate, 16, 2 * m_iN, 65, 0));
    m_sink.ClearCalls();

    CPlayoutRecorder freshSink;
    CJitterBuffer fresh;
    fresh.DriveByHand();
    ASSERT_TRUE(fresh.Init(nullptr, &freshSink, m_iRate, 16, 2 * m_iN, 65, 0));
    for (uint16_t us = 1; us <= 4; ++us) {
        const std::vector<int16_t> frame = Frame(m_iN, us);
        m_clock.Advance(20);
        m_buffer.PutFrame(frame.data(), 2 * m_iN, us, 20);
        fresh.PutFrame(frame.data(), 2 * m_iN, us, 20);
        ASSERT_TRUE(m_buffer.PlayoutPass(0));
        ASSERT_TRUE(fresh.PlayoutPass(0));
    }
    EXPECT_EQ(m_sink.Calls(), freshSink.Calls());
    EXPECT_FALSE(m_sink.Calls().empty());
    TJitterStatistics freshStatistics;
    fresh.GetStatistics(freshStatistics);
    const TJitterStatistics statistics = Statistics();
    EXPECT_EQ(statistics.iPacketsReceived, 4);
    EXPECT_EQ(statistics.iPacketsReceived, freshStatistics.iPacketsReceived);
    EXPECT_EQ(statistics.iPacketsLost, freshStatistics.iPacketsLost);
    EXPECT_EQ(statistics.iLatePackets, freshStatistics.iLatePackets);
    EXPECT_EQ(m_buffer.GetWait(), fresh.GetWait());
    fresh.Stop();
}

TEST_P(JitterBufferTest, StatisticsCountBytesAndTheRateInKibibits)
{
    const TJitterStatistics fresh = Statistics();
    EXPECT_EQ(fresh.iJitterDelay, 0);
    EXPECT_EQ(fresh.iLineQuality, -1);
    // 100 frames of 1,246 + 34 bytes within one second, read a second later.
    m_clock.Set(60000);
    for (uint16_t us = 0; us < 100; ++us) {
        std::vector<int16_t> frame = Frame(m_iN, us);
        m_buffer.PutFrame(frame.data(), 2 * m_iN, us, 1246);
        Pass();
    }
    m_clock.Set(61000);
    const TJitterStatistics statistics = Statistics();
    EXPECT_EQ(statistics.iPacketsReceived, 100);
    EXPECT_EQ(statistics.iBytesReceived, 128000);
    EXPECT_EQ(statistics.iReceivedRate, 1000);
    EXPECT_EQ(statistics.iJitterDelay, statistics.iJitterDelay2);
    m_buffer.ResetCounters();
    EXPECT_EQ(Statistics().iPacketsReceived, 0);
}

TEST_P(JitterBufferTest, ResetStartsWithAPrefillAgain)
{
    for (uint16_t us = 1; us <= 4; ++us)
        PutAndPass(us);
    m_buffer.Reset();
    EXPECT_EQ(m_buffer.GetConcealment().GetPendingCount(), 0);
    m_sink.ClearCalls();
    PutAndPass(5);
    EXPECT_EQ(m_sink.CallSizes(), std::vector<int>({Ms(95) / 2}));
}

TEST_P(JitterBufferTest, OversizedFramesAreCutAtTheRecord)
{
    std::vector<int16_t> big(4000, 7);
    m_buffer.PutFrame(big.data(), 8000, 1, 20);
    Pass();
    EXPECT_EQ(m_buffer.GetPacketSamples(), m_iN);
    m_buffer.PutFrame(big.data(), -4, 2, 20);
    Pass();
    EXPECT_EQ(m_trace.Messages(),
        std::vector<std::string>(
            {"CJitterBuffer::HandlePacket - Received a packet with size 0 words expected " + std::to_string(m_iN)
                + " words"}));
}

INSTANTIATE_TEST_SUITE_P(Rates, JitterBufferTest, ::testing::Values(8000, 16000));

class JitterBufferThreadTest : public VoiceTraceFixture
{
};

TEST_F(JitterBufferThreadTest, InitFailsWhenTheConcealmentCannotBeSetUp)
{
    CPlayoutRecorder sink;
    CJitterBuffer buffer;
    EXPECT_FALSE(buffer.Init(nullptr, &sink, 100, 16, 4, 65, 0));
    EXPECT_EQ(m_trace.Messages(), std::vector<std::string>({"CJitterBuffer::CConcealment::Init - Could not init packet "
                                                            "wsola 20ms",
                                      "CJitterBuffer::Init - Could not init concealment"}));
}

// The real playout thread, with the framework mutex as the owner's lock.

TEST_F(JitterBufferThreadTest, PlaysQueuedFramesAndStopsWhileTheOwnerHoldsTheLock)
{
    CPlayoutRecorder sink;
    CJitterBuffer buffer;
    Zeq::Platform::CRecursiveMutex& lock = Zeq::Ng::Synchronization::CSynchronization::GetMutex();
    ASSERT_TRUE(buffer.Init(&lock, &sink, 8000, 16, 320, 65, 0));
    std::vector<int16_t> frame(160, 100);
    for (uint16_t us = 0; us < 5; ++us)
        buffer.PutFrame(frame.data(), 320, us, 20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sink.Calls().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(sink.Calls().size(), 2u);

    lock.Lock();
    buffer.PutFrame(frame.data(), 320, 5, 20);
    buffer.Stop();
    lock.Unlock();
    buffer.Stop();
}

} // namespace
} // namespace VoiceEngine
