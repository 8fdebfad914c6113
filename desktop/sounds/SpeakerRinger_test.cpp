/*
 * Checks the trill twice: first as raw samples, by counting zero crossings, then as the bytes an
 * in-memory speaker receives while the test moves the backend's time forward. The device tests
 * compare the played bytes with MakeRing, so they rely on the first test for the sound itself.
 */
#include "desktop/sounds/SpeakerRinger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testing/audio/MemoryAudioBackend.h"

namespace Zeq::Ng::Sounds {
namespace {

using namespace Zeq::Testing::Audio;

std::vector<int16_t> ToSamples(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Rising zero crossings in each 100 ms: the tone's frequency in tens of Hz.
std::vector<int> CrossingsPer100Ms(const std::vector<int16_t>& samples)
{
    std::vector<int> counts;
    constexpr size_t kWindow = CSpeakerRinger::kSampleRate / 10;
    for (size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
        int iCount = 0;
        // Starting at the second sample leaves out a crossing on the window's edge. A 1000 Hz tone
        // therefore counts 99 and a 970 Hz tone 96, which is why the test allows a difference of
        // 1.
        for (size_t i = start + 1; i < start + kWindow; ++i)
            iCount += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
        counts.push_back(iCount);
    }
    return counts;
}

TEST(SpeakerRingerTest, ATrillOfEightTonesThenOneSecondOfSilence)
{
    const std::vector<int> counts = CrossingsPer100Ms(ToSamples(CSpeakerRinger::MakeRing()));
    // 8 tones of 800 samples and 8000 of pause make 14400 samples, or 18 windows of 800.
    ASSERT_EQ(counts.size(), 18u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(counts[i], i % 2 == 0 ? 100 : 97, 1) << i;
    for (size_t i = 8; i < 18; ++i)
        EXPECT_EQ(counts[i], 0) << i;
}

class SpeakerRingerDeviceTest : public ::testing::Test
{
protected:
    CMemoryAudioBackend m_backend;
    // Declared after the backend it refers to, so it is destroyed first.
    Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    CMemoryAudioDevice& m_speaker = m_backend.AddDevice(Platform::Audio::EDataFlow::Render, "Speakers", "Speakers");
};

TEST_F(SpeakerRingerDeviceTest, RingsUntilStoppedAndRestartsAtTheFirstTone)
{
    CSpeakerRinger ringer;
    ringer.SetDevice(0, "Speakers");
    ASSERT_TRUE(ringer.Start());
    // 4 seconds cover two full periods of 1.8 seconds, enough to show that the buffer loops
    // without a gap.
    for (int i = 0; i < 40; ++i)
        m_backend.AdvanceMs(100);
    EXPECT_TRUE(ringer.IsRinging());
    const std::vector<uint8_t> ring = CSpeakerRinger::MakeRing();
    std::vector<uint8_t> played = m_speaker.Played();
    ASSERT_GE(played.size(), ring.size() * 2);
    EXPECT_TRUE(std::equal(ring.begin(), ring.end(), played.begin()));
    EXPECT_TRUE(std::equal(ring.begin(), ring.end(), played.begin() + static_cast<std::ptrdiff_t>(ring.size())));

    // Stop in the pause ends it at once; a new start begins with 1000 Hz.
    ringer.Stop();
    EXPECT_FALSE(ringer.IsRinging());
    const size_t uiBefore = m_speaker.Played().size();
    // Longer than a whole period, so a trill still running in its pause would be noticed too.
    m_backend.AdvanceMs(3000);
    EXPECT_EQ(m_speaker.Played().size(), uiBefore);
    ASSERT_TRUE(ringer.Start());
    // The second Start meets a player already playing and must succeed as well.
    ASSERT_TRUE(ringer.Start());
    for (int i = 0; i < 20; ++i)
        m_backend.AdvanceMs(100);
    played = m_speaker.Played();
    ASSERT_GE(played.size(), uiBefore + ring.size());
    EXPECT_TRUE(std::equal(ring.begin(), ring.end(), played.begin() + static_cast<std::ptrdiff_t>(uiBefore)));
}

} // namespace
} // namespace Zeq::Ng::Sounds
