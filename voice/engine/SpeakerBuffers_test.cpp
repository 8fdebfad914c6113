/*
 * Checks the speaker buffers against a fake device and a mixer that adds a fixed amount to the
 * samples, so a test can tell a mixed frame from a plain one and knows which write it came from.
 * The parameterised fixture runs the device buffer at two rates: frames filled with their own
 * number go in through Write, and Plain and Mixed look them up by stream position. Further tests
 * take the position arithmetic, the pulled ring and the conference leg on their own. The fixtures
 * also collect trace messages, which tests compare word for word or expect to be absent.
 */
#include "voice/engine/SpeakerBufBase.h"
#include "voice/engine/Speaker_buffer.h"
#include "voice/engine/Speaker_conference.h"

#include "voice/engine/base/VoiceTraceTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VoiceEngine {
namespace {

// Larger than any frame number written here (at most 450), so a mixed sample such as 1001 cannot
// be taken for a plain one, and the sum still fits 16 bits.
constexpr int16_t kMarker = 1000;

// Every sample of frame k is k.
std::vector<int16_t> Frame(int iBytes, int k)
{
    // Sizes are in bytes throughout, samples are 16 bits: 320 bytes give 160 samples.
    return std::vector<int16_t>(static_cast<size_t>(iBytes / 2), static_cast<int16_t>(k));
}

bool SpeakerBuffersAllEqual(const int16_t* p, int iSamples, int iValue)
{
    for (int i = 0; i < iSamples; ++i) {
        if (p[i] != iValue)
            return false;
    }
    return true;
}

class CMarkerMixer : public ISpeakerBufferMixer
{
public:
    void MixIntoDeviceFrame(int16_t* pFrame, int iBytes, uint64_t uiPosition) override
    {
        for (int i = 0; i < iBytes / 2; ++i)
            pFrame[i] = static_cast<int16_t>(pFrame[i] + kMarker);
        // Kept so a test can check that the position handed over is the total before the frame,
        // not after it.
        m_positions.push_back(uiPosition);
    }
    std::vector<uint64_t> m_positions;
};

// The device: takes what it is told to, reports an underrun when asked.
struct TFakeDevice {
    int iAnswer = -1; // -1: all bytes
    bool bUnderrun = false;
    std::vector<int16_t> played;

    static void Write(void* pUser, const int16_t* pSamples, int iBytes, int& iWritten, bool& bUnderrun)
    {
        auto* pDevice = static_cast<TFakeDevice*>(pUser);
        pDevice->played.insert(pDevice->played.end(), pSamples, pSamples + iBytes / 2);
        // The count is answered independently of what was stored: played receives the whole frame
        // even when iAnswer claims 0 or more than was offered.
        iWritten = pDevice->iAnswer < 0 ? iBytes : pDevice->iAnswer;
        bUnderrun = pDevice->bUnderrun;
    }
};

class SpeakerBufBaseTest : public VoiceTraceFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        VoiceTraceFixture::SetUp();
        m_iRate = GetParam();
        // A rate divided by 500 is the bytes per millisecond of 16-bit mono: 8000 gives 16, so 20
        // ms are 320 bytes; 16000 gives 32 and 640 bytes.
        m_iFrame = m_iRate / 500 * 20;
        // 3000 ms of main region hold exactly 150 frames of 20 ms, the number the wrap tests below
        // build on.
        ASSERT_TRUE(m_buffer.Init(&m_mixer, &m_device, &TFakeDevice::Write, m_iRate, 3000, 20, 160));
    }
    void Write(int k)
    {
        const std::vector<int16_t> frame = Frame(m_iFrame, k);
        m_buffer.WriteFrame(frame.data(), m_iFrame);
    }
    const int16_t* Plain(uint64_t uiPosition)
    {
        // The flags are dropped here; tests that need them call the buffer directly.
        bool bAhead = false, bUnderrun = false;
        return m_buffer.GetLastSpeakerFrame(static_cast<uint32_t>(uiPosition), bAhead, bUnderrun);
    }
    const int16_t* Mixed(uint64_t uiPosition)
    {
        bool bAhead = false, bUnderrun = false;
        return m_buffer.GetLastSpeakerFrameMix(static_cast<uint32_t>(uiPosition), bAhead, bUnderrun);
    }

    int m_iRate = 0;
    int m_iFrame = 0;
    CMarkerMixer m_mixer;
    TFakeDevice m_device;
    CSpeakerBufBase m_buffer;
};

TEST_P(SpeakerBufBaseTest, GeometryOfTheWaveAudioSpeaker)
{
    // At 8000 the scale is 1: 48000 is 3000 ms of 16 bytes, 50880 is 3180 ms, and 153 is the 150
    // frames of the main region plus three. At 16000 the byte sizes double while the record count
    // stays.
    const int iScale = m_iRate / 8000;
    EXPECT_EQ(m_buffer.GetRing().GetMainBytes(), 48000 * iScale);
    EXPECT_EQ(m_buffer.GetRing().GetCapacity(), 50880 * iScale);
    EXPECT_EQ(m_buffer.GetRing().GetMaxRecords(), 153);
    // 400 writes go well past the record limit and round the main region more than twice, so the
    // bound is checked while old records are being dropped.
    for (int k = 1; k <= 400; ++k) {
        Write(k);
        // Pruning runs before each write's record.
        ASSERT_LE(m_buffer.GetRing().GetRecordCount(), 154);
    }
}

TEST_P(SpeakerBufBaseTest, BytesPastTheMainRegionAreMirroredAtTheStart)
{
    // At 8000, 150 frames fill the 48000 bytes exactly, so frame 151 starts at index 48000, in the
    // extension, and position 48002 maps to index 2.
    for (int k = 1; k <= 151; ++k)
        Write(k);
    // Frame 151 lies at the main region's end; two bytes into it is read at index 2.
    const int16_t* p = Mixed(150 * static_cast<uint64_t>(m_iFrame) + 2);
    // One sample fewer than a frame, because the lookup starts one sample into frame 151 and
    // nothing has been written after it.
    EXPECT_TRUE(SpeakerBuffersAllEqual(p, m_iFrame / 2 - 1, 151 + kMarker));
    EXPECT_EQ(m_mixer.m_positions.back(), 150u * static_cast<uint64_t>(m_iFrame));
}

TEST_P(SpeakerBufBaseTest, LookupsAcrossTheWholeRingFindTheirFrame)
{
    // Compares the pointer, not the samples: with no record yet, the lookup hands out the shared
    // silence frame itself.
    EXPECT_EQ(Mixed(0), m_buffer.GetSilenceFrame());
    Write(1);
    // Index 0 holds a real frame.
    EXPECT_TRUE(SpeakerBuffersAllEqual(Mixed(0), m_iFrame / 2, 1 + kMarker));
    EXPECT_TRUE(SpeakerBuffersAllEqual(Plain(0), m_iFrame / 2, 1));
    // 450 frames are three times the main region, so the frames checked below lie where older ones
    // have been overwritten.
    for (int k = 2; k <= 3 * 150; ++k)
        Write(k);
    EXPECT_TRUE(m_trace.Messages().empty());
    // The last 3 s: 150 frames.
    for (int k = 3 * 150 - 149; k <= 3 * 150; ++k) {
        // Frame k covers the bytes from (k - 1) * m_iFrame to k * m_iFrame. The mixed lookup is
        // asked for the start of that span, the plain one for its end, and both must give frame k.
        const uint64_t uiStart = static_cast<uint64_t>(k - 1) * static_cast<uint64_t>(m_iFrame);
        ASSERT_TRUE(SpeakerBuffersAllEqual(Mixed(uiStart), m_iFrame / 2, k + kMarker)) << k;
        ASSERT_TRUE(SpeakerBuffersAllEqual(Plain(uiStart + static_cast<uint64_t>(m_iFrame)), m_iFrame / 2, k)) << k;
    }
    EXPECT_EQ(m_device.played.size(), static_cast<size_t>(3 * 150 * m_iFrame / 2));
}

TEST_P(SpeakerBufBaseTest, ThePlainLookupEndsAtThePlayPositionTheMixStartsThere)
{
    Write(1);
    Write(2);
    // One sample past the end of frame 1, the plain frame ending there begins at byte 2: its first
    // sample is still from frame 1, and its last is the first of frame 2.
    const int16_t* pPlain = Plain(static_cast<uint64_t>(m_iFrame) + 2);
    EXPECT_EQ(pPlain[0], 1);
    EXPECT_EQ(pPlain[m_iFrame / 2 - 1], 2);
    const int16_t* pMixed = Mixed(static_cast<uint64_t>(m_iFrame) + 2);
    EXPECT_EQ(pMixed[0], 2 + kMarker);
    bool bAhead = false, bUnderrun = false;
    // Twice the frame size is the written total, so no data starts there and the position counts
    // as ahead; one frame earlier, frame 2 does start.
    m_buffer.GetLastSpeakerFrameMix(static_cast<uint32_t>(2 * m_iFrame), bAhead, bUnderrun);
    EXPECT_TRUE(bAhead);
    m_buffer.GetLastSpeakerFrameMix(static_cast<uint32_t>(m_iFrame), bAhead, bUnderrun);
    EXPECT_FALSE(bAhead);
}

TEST_P(SpeakerBufBaseTest, TheDeviceCountDecidesWhatIsKept)
{
    // A device that takes nothing must leave no trace in the ring: neither the total nor the
    // record count may move, or later positions would drift from the device's own.
    m_device.iAnswer = 0;
    Write(1);
    EXPECT_EQ(m_buffer.GetWritten(), 0u);
    EXPECT_EQ(m_buffer.GetRing().GetRecordCount(), 0);
    EXPECT_EQ(m_trace.Messages(), std::vector<std::string>(
                                      {"CSpeakerBufBase::WriteFrame - Data lost due to speakerbuffer full or device "
                                       "not running"}));

    m_trace.Clear();
    // The device claims 40 bytes more than it was given, so the stream total has to follow its
    // count rather than the frame size.
    m_device.iAnswer = m_iFrame + 40;
    m_device.bUnderrun = true;
    Write(2);
    EXPECT_EQ(m_buffer.GetWritten(), static_cast<uint64_t>(m_iFrame + 40));
    EXPECT_EQ(m_trace.Messages(),
        std::vector<std::string>({"CSpeakerBufBase::WriteFrame - Speaker was underrun for 40 octets"}));
    // The device's extra bytes are kept as silence; the underrun is reported once.
    bool bAhead = false, bUnderrun = false;
    // From byte 40, the rest of frame 2 is m_iFrame / 2 - 20 samples; the 20 samples after it are
    // the 40 extra bytes, kept as zeros.
    const int16_t* p = m_buffer.GetLastSpeakerFrameMix(static_cast<uint32_t>(40), bAhead, bUnderrun);
    EXPECT_TRUE(bUnderrun);
    EXPECT_TRUE(SpeakerBuffersAllEqual(p, m_iFrame / 2 - 20, 2 + kMarker));
    EXPECT_TRUE(SpeakerBuffersAllEqual(p + m_iFrame / 2 - 20, 20, 0));
    m_buffer.GetLastSpeakerFrameMix(0, bAhead, bUnderrun);
    EXPECT_FALSE(bUnderrun);

    m_trace.Clear();
    // A partial write moves the total by the 100 bytes taken: m_iFrame + 40 + 100 gives m_iFrame +
    // 140.
    m_device.iAnswer = 100;
    m_device.bUnderrun = false;
    Write(3);
    EXPECT_EQ(m_buffer.GetWritten(), static_cast<uint64_t>(m_iFrame + 140));
    EXPECT_EQ(m_trace.Messages().size(), 1u);
}

TEST_P(SpeakerBufBaseTest, AfterResetEveryLookupIsSilenceUntilAFrameComes)
{
    for (int k = 1; k <= 10; ++k)
        Write(k);
    m_buffer.Reset();
    // Five frames in was a valid position before the reset, so this also shows that samples left
    // over from earlier writes are no longer reachable.
    for (uint64_t uiPosition : {uint64_t {0}, uint64_t {2}, static_cast<uint64_t>(5 * m_iFrame)}) {
        EXPECT_EQ(Mixed(uiPosition), m_buffer.GetSilenceFrame());
        EXPECT_EQ(Plain(uiPosition), m_buffer.GetSilenceFrame());
    }
    // The stream starts again at position 0, so the new frame is found there.
    Write(11);
    EXPECT_TRUE(SpeakerBuffersAllEqual(Mixed(0), m_iFrame / 2, 11 + kMarker));
}

TEST_P(SpeakerBufBaseTest, APositionOutsideTheRingGivesSilenceAndItsTrace)
{
    Write(1);
    // Position 0's record stays; a key far behind it leaves the ring.
    const uint32_t uiFar = 200000;
    // The written total is below 2^32, so 200000 cannot be taken back by a span. Its floor is the
    // record at 0, and the resulting index lies beyond the capacity at either rate.
    EXPECT_EQ(Mixed(uiFar), m_buffer.GetSilenceFrame());
    EXPECT_EQ(Plain(uiFar), m_buffer.GetSilenceFrame());
    const auto messages = m_trace.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "CSpeaker_buffer::GetLastSpeakerFrameMix - requested a playposition outside of the buffer "
                           "[200000,iPos=200000,dS=200000 dI=0]");
    EXPECT_EQ(messages[1], "CSpeakerBufBase::GetLastSpeakerFrame - requested a playposition outside of the buffer "
                           "[200000]");
}

INSTANTIATE_TEST_SUITE_P(Rates, SpeakerBufBaseTest, ::testing::Values(8000, 16000));

TEST(SpeakerRingTest, PlayPositionsAreCompletedWithTheWrittenTotal)
{
    // With a total of 2^32 + 1000, position 500 belongs to the current span. Position 2000 would
    // lie ahead of the total and so comes from the span before. With a total of 1000 there is no
    // earlier span, so 2000 stays. A position equal to the total is kept.
    constexpr uint64_t kSpan = uint64_t {1} << 32;
    const struct {
        uint32_t uiPosition;
        uint64_t uiWritten, uiKey;
    } cases[] = {
        {500, kSpan + 1000, kSpan + 500},
        {2000, kSpan + 1000, 2000},
        {500, 1000, 500},
        {2000, 1000, 2000},
        {1000, kSpan + 1000, kSpan + 1000},
        {0xFFFFFFF0u, 2 * kSpan + 16, kSpan + 0xFFFFFFF0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSpeakerRing::CompletePosition(c.uiPosition, c.uiWritten), c.uiKey) << c.uiPosition;
}

class SpeakerBufferTest : public VoiceTraceFixture
{
protected:
    void SetUp() override
    {
        VoiceTraceFixture::SetUp();
        // At 32 bytes per millisecond this gives a main region of 96000 bytes and frames of 640.
        ASSERT_TRUE(m_buffer.Init(16000, 3000, 20, 20, 180));
    }
    CSpeaker_buffer m_buffer;
};

TEST_F(SpeakerBufferTest, AReadBeyondTheDataInsertsSilence)
{
    const std::vector<int16_t> part = Frame(200, 7);
    m_buffer.WriteFrame(part.data(), 200);
    // Filled with -1 so that inserted silence can be told from samples the read left untouched.
    std::vector<int16_t> out(320, -1);
    int16_t* pOut = out.data();
    ASSERT_TRUE(m_buffer.ReadFrame(pOut, 640, true));
    EXPECT_TRUE(SpeakerBuffersAllEqual(out.data(), 100, 7));
    EXPECT_TRUE(SpeakerBuffersAllEqual(out.data() + 100, 220, 0));
    EXPECT_EQ(m_trace.Messages(), std::vector<std::string>({"Speaker_buffer::ReadFrame - Underrun 440 octets"}));
    EXPECT_EQ(m_buffer.GetFill(), 0);
    // The 440 inserted bytes count as written, so the total is 640 and not 200.
    EXPECT_EQ(m_buffer.GetWritten(), 640u);
}

TEST_F(SpeakerBufferTest, ReadsAcrossTheMainEndComeBackJoinedAndInOrder)
{
    // Frames of 640 bytes read in pieces of 600: reads cross the end mid-frame.
    int iNextWritten = 0;
    int iNextRead = 0;
    // The samples carry a running number, so a lost, repeated or swapped piece shows up at once.
    // 400 frames are 256000 bytes, more than two rounds of the main region.
    for (int k = 1; k <= 400; ++k) {
        std::vector<int16_t> frame(320);
        for (auto& s : frame)
            s = static_cast<int16_t>(iNextWritten++ % 30000);
        m_buffer.WriteFrame(frame.data(), 640);
        while (m_buffer.GetFill() >= 600) {
            int16_t* p = nullptr;
            ASSERT_TRUE(m_buffer.ReadFrame(p, 600, false));
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ(p[i], static_cast<int16_t>(iNextRead++ % 30000)) << k;
        }
    }
    EXPECT_TRUE(m_trace.Messages().empty());
}

TEST_F(SpeakerBufferTest, AFullRingDropsTheFrame)
{
    const std::vector<int16_t> frame = Frame(640, 3);
    // 150 frames of 640 bytes are exactly the 96000 bytes of the main region; that still fits, and
    // the next frame is refused whole without moving the total.
    for (int k = 0; k < 150; ++k)
        m_buffer.WriteFrame(frame.data(), 640);
    EXPECT_TRUE(m_trace.Messages().empty());
    m_buffer.WriteFrame(frame.data(), 640);
    EXPECT_EQ(m_trace.Messages(), std::vector<std::string>({"CSpeaker_buffer::WriteFrame - Data lost due to speakerbuffer full"}));
    EXPECT_EQ(m_buffer.GetWritten(), 150u * 640u);
}

TEST(SpeakerConferenceTest, ReadsAndLookupsFollowTheMixer)
{
    CSpeaker_conference speaker;
    ASSERT_TRUE(speaker.Init(180, 640, 16000, 3000));
    EXPECT_EQ(speaker.GetSpeakerBuffer().GetRing().GetCapacity(), 32 * (3000 + 180 + 20));
    int16_t* p = nullptr;
    // Nothing has been played yet, so the read is refused instead of being filled with silence.
    EXPECT_FALSE(speaker.ReadFrame(p, 640, 0));
    for (int k = 1; k <= 5; ++k) {
        const std::vector<int16_t> frame = Frame(640, k);
        speaker.Play(frame.data(), 640);
    }
    EXPECT_EQ(speaker.GetBufferedBytes(), 5 * 640);

    const uint64_t uiMixer = 64000;
    // The offset is 64000 + 3 * 640 - 0 = 65920, taken from the read total before this read adds
    // to it.
    ASSERT_TRUE(speaker.ReadFrame(p, 640, uiMixer));
    EXPECT_TRUE(SpeakerBuffersAllEqual(p, 320, 1));
    EXPECT_EQ(speaker.GetBufferedBytes(), 4 * 640);
    EXPECT_EQ(speaker.GetPositionOffset(), static_cast<int32_t>(uiMixer + 3 * 640));
    // Below the offset during the first three frames: position 0.
    EXPECT_TRUE(SpeakerBuffersAllEqual(speaker.GetFrameAt(uiMixer), 320, 1));
    // Beyond it: the mixer position less the offset, less one frame.
    EXPECT_TRUE(SpeakerBuffersAllEqual(speaker.GetFrameAt(uiMixer + 3 * 640 + 2 * 640), 320, 2));

    speaker.ResetReading();
    // The reset also clears the mark that data has come, so the leg has to play again before it
    // can be read.
    EXPECT_FALSE(speaker.ReadFrame(p, 640, uiMixer));
    EXPECT_EQ(speaker.GetBufferedBytes(), 0);
    speaker.Close();
    EXPECT_EQ(speaker.GetBufferedBytes(), 0);
}

} // namespace
} // namespace VoiceEngine
