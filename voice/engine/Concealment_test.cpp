/*
 * Checks the concealment's sample bookkeeping at 8000 and 16000 Hz: how much of an append is
 * played at once, how much stays pending, and how pending samples are joined to the next append.
 * The fixture sets a CConcealment up over a recording sink; a test feeds it samples and then
 * compares the playout calls, the pending count and the trace messages. Packet lengths come from
 * m_iN, one 20 ms packet, so they scale with the rate. Two tests also write a recording into the
 * state folder and unlink it at the end.
 */
#include "voice/engine/Concealment.h"

#include "platform/Folders.h"
#include "voice/engine/PlayoutRecorderTesting.h"
#include "voice/engine/base/VoiceTraceTesting.h"
#include "voice/engine/base/WaveFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <unistd.h>
#include <vector>

namespace VoiceEngine {
namespace {

// Counts upwards from iStart, so neighbouring samples differ and a shifted, lost or repeated
// sample shows up when vectors are compared.
std::vector<int16_t> Ramp(int iCount, int iStart = 1)
{
    std::vector<int16_t> samples(static_cast<size_t>(iCount));
    std::iota(samples.begin(), samples.end(), static_cast<int16_t>(iStart));
    return samples;
}

// A 200 Hz sine has a period of 40 samples at 8000 Hz and 80 at 16000 Hz, so a 20 ms packet holds
// four whole periods at either rate. That gives a merge or a stretch a repeating shape to line up,
// which a ramp lacks.
std::vector<int16_t> Tone(int iRate, int iCount)
{
    std::vector<int16_t> samples(static_cast<size_t>(iCount));
    for (int i = 0; i < iCount; ++i)
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 200.0 * i / iRate));
    return samples;
}

class ConcealmentTest : public VoiceTraceFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        VoiceTraceFixture::SetUp();
        m_iRate = GetParam();
        // Samples in 20 ms: 160 at 8000 Hz, 320 at 16000 Hz.
        m_iN = m_iRate / 50;
        // The two lengths scale with the packet: 48 and 72 samples at 8000 Hz, 96 and 144 at 16000
        // Hz. The first is the overlap that the silence test counts on.
        ASSERT_TRUE(m_concealment.Init(&m_sink, 3 * m_iN / 10, 9 * m_iN / 20, m_iRate));
    }

    int m_iRate = 0;
    int m_iN = 0;
    // Declared before m_concealment, so it is destroyed after it: the concealment plays into this
    // sink through the pointer given to Init.
    CPlayoutRecorder m_sink;
    CConcealment m_concealment;
};

TEST_P(ConcealmentTest, PartialPlayoutWithNothingPendingPlaysAtOnceAndKeepsTheRest)
{
    const std::vector<int16_t> packet = Ramp(m_iN);
    m_concealment.AppendAndPartlyPlayout(packet.data(), m_iN, m_iN / 2, false);
    ASSERT_EQ(m_sink.Calls().size(), 1u);
    EXPECT_EQ(m_sink.Calls()[0], std::vector<int16_t>(packet.begin(), packet.begin() + m_iN / 2));
    ASSERT_EQ(m_concealment.GetPendingCount(), m_iN - m_iN / 2);
    EXPECT_EQ(std::vector<int16_t>(m_concealment.GetPending(), m_concealment.GetPending() + m_iN - m_iN / 2),
        std::vector<int16_t>(packet.begin() + m_iN / 2, packet.end()));
    EXPECT_FALSE(m_concealment.IsMergePending());
}

TEST_P(ConcealmentTest, PlayoutLargerThanTheAppendIsCut)
{
    const std::vector<int16_t> packet = Ramp(m_iN);
    // Asks for five samples more than are appended, 165 of 160 at 8000 Hz. The request is cut to
    // the append size and traced, and nothing is left pending.
    m_concealment.AppendAndPartlyPlayout(packet.data(), m_iN, m_iN + 5, false);
    EXPECT_EQ(m_sink.CallSizes(), std::vector<int>({m_iN}));
    EXPECT_EQ(m_concealment.GetPendingCount(), 0);
    const std::string sExpected = "CJitterBuffer::CConcealment::AppendAndPartlyPlayout - iPlayoutSize["
        + std::to_string(m_iN + 5) + "] > iAppendSize[" + std::to_string(m_iN) + "]";
    EXPECT_EQ(m_trace.Messages(), std::vector<std::string>({sExpected}));
}

// The arguments are byte sizes and the expected values are samples. For 1920 and 1600, half of
// 1600 is played, 800 samples, and half of the 320 byte difference stays pending, 160 samples.
TEST_P(ConcealmentTest, PrefillSilencePlaysAllButTheSecondSizeAndSetsMergePending)
{
    const struct {
        int iA, iB, iPlayed, iPending;
    } cases[] = {
        {1920, 1600, 800, 160},
        {9000, 100, 50, 4046},
        {1000, 2000, 420, 80}, // above aBytes: aBytes - 160
    };
    for (const auto& c : cases) {
        // Without this the samples left by the previous case would be counted into the next one.
        m_concealment.Clear();
        m_sink.ClearCalls();
        m_concealment.PrefillSilence(c.iA, c.iB);
        EXPECT_EQ(m_sink.CallSizes(), std::vector<int>({c.iPlayed})) << c.iA;
        EXPECT_EQ(m_sink.Played(), std::vector<int16_t>(static_cast<size_t>(c.iPlayed), 0));
        EXPECT_EQ(m_concealment.GetPendingCount(), c.iPending) << c.iA;
        EXPECT_TRUE(m_concealment.IsMergePending());
    }
}

TEST_P(ConcealmentTest, FailedMergeFallsBackToConcatenation)
{
    const std::vector<int16_t> first = Ramp(m_iN);
    const std::vector<int16_t> second = Ramp(m_iN, 1000);
    // Ten samples pending: below a fifth of a packet.
    m_concealment.AppendAndPartlyPlayout(first.data(), m_iN, m_iN - 10, false);
    m_concealment.AppendAndPlayout(second.data(), m_iN, false);
    // The fallback loses nothing: the ten old samples come first, then the whole second packet, in
    // a single playout call of m_iN + 10 samples.
    std::vector<int16_t> expected(first.begin() + m_iN - 10, first.end());
    expected.insert(expected.end(), second.begin(), second.end());
    const auto calls = m_sink.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], expected);
    EXPECT_EQ(m_concealment.GetPendingCount(), 0);
    EXPECT_EQ(m_trace.Messages(),
        std::vector<std::string>({"CJitterBuffer::CConcealment::AppendAndPlayout - Merge failed [Splitposition (10) "
                                  "smaller than PacketSize/5 ("
            + std::to_string(m_iN / 5) + ")]"}));

    // The partial playout takes the same fallback but reports it with its own wording. The first
    // message has to go, or the count of one below would not hold.
    m_trace.Clear();
    m_concealment.AppendAndPartlyPlayout(first.data(), m_iN, m_iN - 10, false);
    m_concealment.AppendAndPartlyPlayout(second.data(), m_iN, m_iN, false);
    ASSERT_EQ(m_trace.Messages().size(), 1u);
    EXPECT_EQ(m_trace.Messages()[0],
        "CJitterBuffer::CConcealment::AppendAndPartlyPlayout - Merge failed [Splitposition (10) smaller than "
        "PacketSize/5 ("
            + std::to_string(m_iN / 5) + ")], performed simple copy");
    // m_iN + 10 samples were joined and m_iN of them played, which leaves ten.
    EXPECT_EQ(m_concealment.GetPendingCount(), 10);
}

TEST_P(ConcealmentTest, MergedPlayoutIsShorterBySomeOverlap)
{
    const std::vector<int16_t> tone = Tone(m_iRate, 2 * m_iN);
    // Half a packet stays pending, 80 samples at 8000 Hz and so well above the limit of 32 under
    // which a merge is refused.
    m_concealment.AppendAndPartlyPlayout(tone.data(), m_iN, m_iN / 2, false);
    m_concealment.AppendAndPlayout(tone.data() + m_iN, m_iN, false);
    const auto sizes = m_sink.CallSizes();
    ASSERT_EQ(sizes.size(), 2u);
    // Plain joining would give 240 samples at 8000 Hz. A merge lays the two parts over each other,
    // so the call must be shorter than that, yet longer than the new packet alone. The exact
    // length depends on where the parts match, so just the bounds are checked.
    EXPECT_LT(sizes[1], m_iN / 2 + m_iN);
    EXPECT_GT(sizes[1], m_iN);
    EXPECT_TRUE(m_trace.Messages().empty());
}

TEST_P(ConcealmentTest, SilenceJoinsOverTheOverlapWithoutSearch)
{
    const int iOverlap = 3 * m_iN / 10;
    const std::vector<int16_t> packet = Ramp(m_iN);
    m_concealment.AppendAndPartlyPlayout(packet.data(), m_iN, 0, false);
    m_concealment.InsertSilence(m_iN);
    // With silence the overlap is fixed, so the length is exact even for a ramp: 320 - 48 = 272
    // samples at 8000 Hz, 640 - 96 = 544 at 16000 Hz.
    EXPECT_EQ(m_sink.CallSizes(), std::vector<int>({2 * m_iN - iOverlap}));
}

TEST_P(ConcealmentTest, PendingSamplesStayBelowTheLimitAfterAPartialPlayout)
{
    const std::vector<int16_t> tone = Tone(m_iRate, 9000);
    m_concealment.AppendAndPartlyPlayout(tone.data(), 3000, 0, false);
    // Far more arrives than may stay pending, and just 100 samples are asked for. Afterwards the
    // pending count must lie within 100 samples of the limit without passing it.
    m_concealment.AppendAndPartlyPlayout(tone.data() + 3000, 6000, 100, false);
    EXPECT_LE(m_concealment.GetPendingCount(), CConcealment::kPendingLimit);
    EXPECT_GT(m_concealment.GetPendingCount(), CConcealment::kPendingLimit - 100);
}

TEST_P(ConcealmentTest, AppendsThatWouldNotFitPlayThePendingSamplesFirst)
{
    std::vector<int16_t> big(CConcealment::kPendingCapacity, 3);
    m_concealment.AppendAndPartlyPlayout(big.data(), 30000, 0, true);
    ASSERT_EQ(m_concealment.GetPendingCount(), 30000);
    // The 5000 samples do not fit behind the 30000 pending ones, so those are played in a call of
    // their own and the new ones follow in a second call.
    m_concealment.AppendAndPlayout(big.data(), 5000, true);
    EXPECT_EQ(m_sink.CallSizes(), std::vector<int>({30000, 5000}));
    // A silence longer than kMaxSilence is cut to it. Nothing is pending any more, so the last
    // call holds the silence alone.
    m_concealment.InsertSilence(100000);
    EXPECT_EQ(m_sink.CallSizes().back(), CConcealment::kMaxSilence);
}

TEST_P(ConcealmentTest, ExpandStretchesAPacketByAtLeastAFifth)
{
    int iMin = 0, iMax = 0;
    CConcealment::ExpandBounds(m_iN, iMin, iMax);
    EXPECT_EQ(iMin, m_iN == 160 ? 207 : 415);
    EXPECT_EQ(iMax, m_iN == 160 ? 256 : 512);

    const std::vector<int16_t> tone = Tone(m_iRate, m_iN);
    // Two packets of room, since the stretched length is expected to stay below that: between 192
    // and 320 samples at 8000 Hz.
    std::vector<int16_t> out(2 * m_iN);
    int iLength = 0;
    m_concealment.Expand1dot3(tone.data(), m_iN, out.data(), iLength);
    EXPECT_GT(iLength, m_iN + m_iN / 5);
    EXPECT_LT(iLength, 2 * m_iN);
    EXPECT_TRUE(m_trace.Messages().empty());
}

TEST_P(ConcealmentTest, PacketModeTakesTwentyAndThirtyOnly)
{
    m_concealment.SetPacketMode(30);
    EXPECT_EQ(m_concealment.GetMode(), 1);
    // An unknown packet size is traced and leaves the mode as it was, here 1 from the call with
    // 30.
    m_concealment.SetPacketMode(40);
    EXPECT_EQ(m_concealment.GetMode(), 1);
    EXPECT_EQ(m_trace.Messages(), std::vector<std::string>({"Illegal mode set, packetsize supplied of 40 ms"}));
    m_concealment.SetPacketMode(20);
    EXPECT_EQ(m_concealment.GetMode(), 0);
}

TEST_P(ConcealmentTest, RecordingMarksMergePendingOnTheRightChannel)
{
    // The process id keeps test processes that run at the same time from writing to the same file
    // in the shared state folder.
    const std::string sName = "concealment-test-" + std::to_string(getpid()) + ".wav";
    const std::string sOther = "concealment-other-" + std::to_string(getpid()) + ".wav";
    std::string sState, sError;
    ASSERT_TRUE(Zeq::Platform::GetFolder(Zeq::Platform::EFolder::State, sState, sError)) << sError;
    m_concealment.SetRecording(true, sName);
    ASSERT_TRUE(m_concealment.IsRecording());
    // Asking again while a recording runs must not switch files; the access check at the end shows
    // that the second file was never made.
    m_concealment.SetRecording(true, sOther);
    const std::vector<int16_t> packet = Ramp(m_iN);
    m_concealment.SetMergePending(true);
    m_concealment.Playout(packet.data(), m_iN);
    m_concealment.SetMergePending(false);
    m_concealment.Playout(packet.data(), 10);
    // Ends the recording before the file is read back.
    m_concealment.SetRecording(false, "");

    TWaveFormat format;
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadWaveFile(sState + "/" + sName, format, data));
    EXPECT_EQ(format.usChannels, 2);
    EXPECT_EQ(format.uiSamplesPerSec, static_cast<uint32_t>(m_iRate));
    // Four bytes for each played sample, two channels of 16 bits: 170 samples give 680 bytes at
    // 8000 Hz.
    ASSERT_EQ(data.size(), static_cast<size_t>(m_iN + 10) * 4);
    std::vector<int16_t> stereo(data.size() / 2);
    std::memcpy(stereo.data(), data.data(), data.size());
    for (int i = 0; i < m_iN + 10; ++i) {
        // The left channel carries the audio. The second playout started again at the head of the
        // packet, hence i - m_iN.
        EXPECT_EQ(stereo[2 * i], packet[static_cast<size_t>(i < m_iN ? i : i - m_iN)]);
        // The right channel is a marker: 32000 while a merge was pending, 0 otherwise.
        EXPECT_EQ(stereo[2 * i + 1], i < m_iN ? 32000 : 0) << i;
    }
    EXPECT_NE(access((sState + "/" + sOther).c_str(), F_OK), 0);
    unlink((sState + "/" + sName).c_str());
}

TEST_P(ConcealmentTest, RecordingAskedForBeforeInitStartsWithIt)
{
    const std::string sName = "concealment-early-" + std::to_string(getpid()) + ".wav";
    std::string sState, sError;
    ASSERT_TRUE(Zeq::Platform::GetFolder(Zeq::Platform::EFolder::State, sState, sError)) << sError;
    CConcealment fresh;
    fresh.SetRecording(true, sName);
    // The rate is not known before Init, so the request is just remembered until then.
    EXPECT_FALSE(fresh.IsRecording());
    ASSERT_TRUE(fresh.Init(&m_sink, 48, 72, m_iRate));
    EXPECT_TRUE(fresh.IsRecording());
    fresh.Shutdown();
    EXPECT_FALSE(fresh.IsRecording());
    unlink((sState + "/" + sName).c_str());
}

INSTANTIATE_TEST_SUITE_P(Rates, ConcealmentTest, ::testing::Values(8000, 16000));

} // namespace
} // namespace VoiceEngine
