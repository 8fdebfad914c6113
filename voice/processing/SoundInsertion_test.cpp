/*
 * Plays sounds through the inserter one 20 ms frame at a time and checks which frames are replaced
 * and which events arrive, in order. The fixture is itself the event context, so OnEvent collects
 * pairs of event and value. Insert wraps samples as 16-bit mono; at 8000 Hz, 320 samples make one
 * 640-byte chunk, which lasts two calls of Frame. The frame counts in the tests follow from that.
 */
#include "voice/processing/SoundInsertion.h"
#include "voice/processing/DtmfDetector.h"
#include "voice/engine/base/VoiceTraceTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace VoiceEngine {

// The class names this struct as a friend, which gives the tests the queue length and the queueing
// flag without widening the public interface.
struct TSoundInsertionProbe
{
    static uint32_t Queued(CSoundInsertion& s) { return s.m_queue.GetCount(); }
    static void SetQueueing(CSoundInsertion& s, bool b) { s.m_bQueueing = b; }
};

namespace {

using TEvents = std::vector<std::pair<int, int>>;

// Fills each frame before the call, so an untouched frame can be recognised afterwards.
constexpr int16_t kMic = 1234;

class SoundInsertionTest : public VoiceTraceFixture
{
protected:
    static void OnEvent(void* pContext, int iEvent, int iValue)
    {
        static_cast<SoundInsertionTest*>(pContext)->m_events.emplace_back(iEvent, iValue);
    }
    // Must come before Insert, which is refused until Init has run.
    void Start(int nRate = 8000) { ASSERT_TRUE(m_sound.Init(nRate, this, &OnEvent)); }
    // One 20 ms frame of microphone samples; true when sound replaced some.
    bool Frame(std::vector<int16_t>& frame, int nRate = 8000)
    {
        // A fiftieth of a second: 160 samples or 320 bytes at 8000 Hz.
        frame.assign(static_cast<size_t>(nRate / 50), kMic);
        return m_sound.SoundInsertion(frame.data(), static_cast<int>(frame.size() * 2));
    }
    bool Insert(const std::vector<int16_t>& pcm, bool bRepeat, int iValue, int nRate = 8000)
    {
        TWaveFormat format;
        MakeWaveFormat(false, static_cast<uint32_t>(nRate), 16, format);
        return m_sound.InsertSound(reinterpret_cast<const uint8_t*>(pcm.data()), static_cast<int>(pcm.size() * 2),
            format, bRepeat, iValue);
    }
    // Mostly the length counts here: 160 samples fill one frame and 1600 make five chunks.
    static std::vector<int16_t> Ramp(size_t uiSamples)
    {
        std::vector<int16_t> pcm(uiSamples);
        for (size_t i = 0; i < uiSamples; ++i)
            pcm[i] = static_cast<int16_t>(i + 1);
        return pcm;
    }
    // Before the instance: its destructor still reports.
    TEvents m_events;
    CSoundInsertion m_sound;
};

TEST_F(SoundInsertionTest, DtmfToneReplacesExactlyTenFrames)
{
    Start();
    CAlignedBuffer<int16_t> tone;
    int nCount = 0;
    ASSERT_TRUE(GenerateDtmfTone('5', 8000, tone, nCount));
    // 200 ms at 8000 Hz are 1600 samples, so 3200 bytes in five chunks. The rates match, so the
    // samples must come out unchanged, 160 a frame.
    const std::vector<int16_t> pcm(tone.Data(), tone.Data() + nCount);
    ASSERT_EQ(pcm.size() * 2, 3200u);
    ASSERT_TRUE(Insert(pcm, false, 7));
    EXPECT_EQ(TSoundInsertionProbe::Queued(m_sound), 5u); // 640 bytes each
    std::vector<int16_t> frame;
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_TRUE(Frame(frame)) << i;
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), pcm.begin() + static_cast<long>(i * 160))) << i;
    }
    // Finished precedes ended, and both come with the tenth frame; the eleventh finds the queue
    // empty.
    EXPECT_EQ(m_events, (TEvents {{2, 7}, {0, 7}, {1, 7}}));
    EXPECT_FALSE(Frame(frame));
    EXPECT_EQ(frame, std::vector<int16_t>(160, kMic));
}

TEST_F(SoundInsertionTest, RepeatingSoundStartsEveryRepetitionAndNeverFinishes)
{
    Start();
    // Two chunks: 40 ms and 20 ms.
    const auto pcm = Ramp(480);
    ASSERT_TRUE(Insert(pcm, true, 3));
    std::vector<int16_t> frame;
    // One repetition takes two frames for the first chunk and one for the second, so nine frames
    // are three repetitions: three starts, and neither event 0 nor event 1.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(Frame(frame)) << i;
    EXPECT_EQ(m_events, (TEvents {{2, 3}, {2, 3}, {2, 3}}));
    // Both chunks wait in the queue again; the discard reports the sound once.
    EXPECT_TRUE(m_sound.DiscardSounds());
    EXPECT_EQ(m_events.back(), std::make_pair(5, 3));
    EXPECT_FALSE(Frame(frame));
    // No chunk was in play at the discard, so the next frame adds no event.
    EXPECT_EQ(m_events.size(), 4u);
}

TEST_F(SoundInsertionTest, DiscardDuringTheLastChunkEndsTheSound)
{
    Start();
    ASSERT_TRUE(Insert(Ramp(640), false, 4)); // two 40 ms chunks
    std::vector<int16_t> frame;
    // After three of four frames the second chunk is half played and the queue is empty. The
    // discard can therefore just set the abort flag, and the next frame ends the sound with event
    // 1 but no event 0.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Frame(frame));
    EXPECT_FALSE(m_sound.DiscardSounds()); // nothing queued any more
    EXPECT_FALSE(Frame(frame));
    EXPECT_EQ(frame, std::vector<int16_t>(160, kMic));
    EXPECT_EQ(m_events, (TEvents {{2, 4}, {1, 4}}));
    // A new sound plays again.
    ASSERT_TRUE(Insert(Ramp(160), false, 5));
    EXPECT_TRUE(Frame(frame));
}

TEST_F(SoundInsertionTest, DiscardOfQueuedSoundsReportsEachOnce)
{
    Start();
    ASSERT_TRUE(Insert(Ramp(1600), false, 1)); // five chunks
    ASSERT_TRUE(Insert(Ramp(320), false, 2)); // one chunk
    EXPECT_TRUE(m_sound.DiscardSounds());
    // Six chunks are dropped but two events come, since a chunk reports only if it is the last of
    // its sound.
    EXPECT_EQ(m_events, (TEvents {{5, 1}, {5, 2}}));
    std::vector<int16_t> frame;
    EXPECT_FALSE(Frame(frame));
}

TEST_F(SoundInsertionTest, FrameWhileARepeatingSoundIsQueuedIsUntouched)
{
    Start();
    ASSERT_TRUE(Insert(Ramp(320), true, 9));
    // InsertSound clears the flag before it returns, so the probe sets it again to imitate a frame
    // arriving halfway through. The sound must remain queued and play once the flag falls.
    TSoundInsertionProbe::SetQueueing(m_sound, true);
    std::vector<int16_t> frame;
    EXPECT_FALSE(Frame(frame));
    EXPECT_EQ(frame, std::vector<int16_t>(160, kMic));
    EXPECT_TRUE(m_events.empty());
    TSoundInsertionProbe::SetQueueing(m_sound, false);
    EXPECT_TRUE(Frame(frame));
}

TEST_F(SoundInsertionTest, StereoSoundAt44kIsConverted)
{
    Start(8000);
    // 200 ms of a 500 Hz tone on both channels.
    TWaveFormat format;
    MakeWaveFormat(true, 44100, 16, format);
    // 8820 sample pairs are 200 ms. A chunk of 176400 / 25 = 7056 bytes holds 1764 pairs and
    // becomes 320 mono samples at 8000 Hz, two frames.
    std::vector<int16_t> pcm(2 * 8820);
    for (size_t i = 0; i < 8820; ++i)
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 500 * static_cast<double>(i) / 44100));
    ASSERT_TRUE(m_sound.InsertSound(
        reinterpret_cast<const uint8_t*>(pcm.data()), static_cast<int>(pcm.size() * 2), format, false, 6));
    std::vector<int16_t> frame;
    int iFrames = 0;
    double dEnergy = 0;
    while (Frame(frame)) {
        ++iFrames;
        for (int16_t v : frame)
            dEnergy += static_cast<double>(v) * v;
    }
    // A chunk that gave even one sample more than 320 would need a third frame and raise this
    // count.
    EXPECT_EQ(iFrames, 10);
    // The RMS of the converted tone stays near 10000 / sqrt(2).
    EXPECT_NEAR(std::sqrt(dEnergy / (iFrames * 160)), 7071, 1000);
    EXPECT_EQ(m_events, (TEvents {{2, 6}, {0, 6}, {1, 6}}));
}

TEST_F(SoundInsertionTest, RefusedSoundsQueueNothing)
{
    const auto pcm = Ramp(320);
    EXPECT_FALSE(Insert(pcm, false, 1)); // before Init
    Start();
    TWaveFormat format;
    MakeWaveFormat(false, 8000, 16, format);
    // 24 / 25 gives a chunk size of 0.
    format.uiAvgBytesPerSec = 24;
    EXPECT_FALSE(m_sound.InsertSound(reinterpret_cast<const uint8_t*>(pcm.data()), 640, format, false, 1));
    // The format is rebuilt before each case, so each refusal comes from the one field changed.
    MakeWaveFormat(false, 8000, 16, format);
    format.usFormatTag = 0x55;
    EXPECT_FALSE(m_sound.InsertSound(reinterpret_cast<const uint8_t*>(pcm.data()), 640, format, false, 1));
    MakeWaveFormat(false, 12345, 16, format);
    EXPECT_FALSE(m_sound.InsertSound(reinterpret_cast<const uint8_t*>(pcm.data()), 640, format, false, 1));
    EXPECT_EQ(TSoundInsertionProbe::Queued(m_sound), 0u);
    std::vector<int16_t> frame;
    EXPECT_FALSE(Frame(frame));
    EXPECT_TRUE(m_events.empty());
}

TEST_F(SoundInsertionTest, ReleaseEndsEachPlayingSoundOnce)
{
    Start();
    ASSERT_TRUE(Insert(Ramp(1600), false, 1));
    ASSERT_TRUE(Insert(Ramp(1600), true, 2));
    std::vector<int16_t> frame;
    ASSERT_TRUE(Frame(frame));
    m_sound.Release();
    // Sound 1 has four chunks left in the queue and reports through its last one. Sound 2 never
    // started, but gets its event 1 as well because something was playing.
    EXPECT_EQ(m_events, (TEvents {{2, 1}, {1, 1}, {1, 2}}));
    EXPECT_FALSE(Frame(frame));
    EXPECT_FALSE(Insert(Ramp(160), false, 3));
}

} // namespace
} // namespace VoiceEngine
