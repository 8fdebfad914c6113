// The player and the recorder on the real ALSA adapter, over ALSA's null
// and file PCMs from an asoundrc in the test's folder: no sound card.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "desktop/sounds/SoundPlayer.h"
#include "desktop/sounds/SoundRecorder.h"
#include "desktop/sounds/WaveSound.h"
#include "platform/TestFolder.h"
#include "platform/audio/AlsaBackend.h"
#include "platform/ui/Resources.h"
#include "resources/ClientResources.h"
#include "util/ResourceEnumeration.h"

namespace Zeq::Ng::Sounds {
namespace {

using namespace Zeq::Platform::Audio;

// Polls a condition of another thread's work, up to a generous bound.
template<class TDone> bool WaitFor(TDone done)
{
    for (int i = 0; i < 1000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

class SoundsAlsaTest : public ::testing::Test
{
protected:
    void SetUp() override { Zeq::Resources::InstallClientResources(); }
    void TearDown() override
    {
        SetBuiltInResources(nullptr, 0);
        Platform::SetResourceTables(nullptr);
    }
    Platform::CTestFolder m_folder;
};

TEST_F(SoundsAlsaTest, ASoundPlayedLandsInAFilePcm)
{
    std::ofstream(m_folder / "asoundrc") << "pcm.nullpcm { type null }\n"
                                            "pcm.fileout { type file slave.pcm \"nullpcm\" file \""
                                         << (m_folder / "out.raw") << "\" format \"raw\" }\n";
    CAlsaBackend backend;
    std::string sError;
    ASSERT_TRUE(backend.LoadConfiguration(m_folder / "asoundrc", sError)) << sError;
    const CScopedAudioBackend scope(backend);

    CWaveSound sound;
    ASSERT_TRUE(sound.LoadFromResource(181));
    CSoundPlayer player;
    ASSERT_TRUE(player.Open(1, "fileout", sound.IsStereo(), sound.GetSampleRate(), sound.GetBitsPerSample(), nullptr,
        &sError))
        << sError;
    ASSERT_TRUE(player.Play(sound.GetData(), sound.GetSize(), 1, &sError)) << sError;
    EXPECT_TRUE(WaitFor([&player] { return !player.IsPlaying(); }));
    player.Close();
    // The file device takes the sound as it is: 16-bit mono at 11025 Hz.
    std::ifstream file(m_folder / "out.raw", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
        std::vector<uint8_t>(sound.GetData(), sound.GetData() + sound.GetSize()));
}

TEST_F(SoundsAlsaTest, TheRecorderReadsAFilePcmsInput)
{
    // 2 s of a 1 kHz tone as the device gives it: 16-bit mono at 8 kHz.
    std::vector<int16_t> input(16000);
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = static_cast<int16_t>(std::lround(8192 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(n) / 8000)));
    std::ofstream(m_folder / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * 2));
    std::ofstream(m_folder / "asoundrc") << "pcm.nullpcm { type null }\n"
                                            "pcm.filein { type file slave.pcm \"nullpcm\" file \"/dev/null\" infile \""
                                         << (m_folder / "in.raw") << "\" format \"raw\" hint.description \"File microphone\" }\n";
    CAlsaBackend backend;
    std::string sError;
    ASSERT_TRUE(backend.LoadConfiguration(m_folder / "asoundrc", sError)) << sError;
    const CScopedAudioBackend scope(backend);

    CSoundRecorder recorder;
    ASSERT_TRUE(recorder.Open(1, "File microphone", false, 8000, 16, nullptr, &sError)) << sError;
    ASSERT_TRUE(recorder.Start(&sError)) << sError;
    EXPECT_TRUE(WaitFor([&recorder] { return recorder.GetRecordedSize() >= 8192; }));
    recorder.Stop();
    const uint8_t* pData = nullptr;
    uint32_t uiSize = 0;
    ASSERT_TRUE(recorder.GetData(pData, uiSize));
    ASSERT_GE(uiSize, 8192u);
    // The file's samples, in order.
    std::vector<int16_t> recorded(uiSize / 2);
    std::memcpy(recorded.data(), pData, recorded.size() * 2);
    recorded.resize(4096);
    EXPECT_EQ(recorded, std::vector<int16_t>(input.begin(), input.begin() + 4096));
}

TEST_F(SoundsAlsaTest, TheBuiltInSoundsHaveTheirFormatsAndLengths)
{
    struct Case
    {
        int iId;
        uint16_t uiChannels;
        uint32_t uiRate;
        double dSeconds;
    };
    const Case cases[] = {
        {180, 1, 8000, 5.50}, {181, 1, 11025, 0.30}, {182, 1, 22050, 2.84}, {183, 1, 22050, 1.57},
        {184, 1, 11025, 0.10}, {185, 1, 44100, 3.22}, {718, 1, 11025, 4.10}, {832, 1, 11025, 1.27},
        {834, 1, 11025, 0.11}, {835, 1, 11025, 0.11}, {836, 1, 44100, 0.35}, {873, 1, 44100, 6.46},
        {874, 1, 8000, 0.72}, {875, 1, 8000, 0.50}, {945, 2, 44100, 0.55}, {1035, 1, 8000, 8.34},
    };
    for (const Case& c : cases) {
        CWaveSound sound;
        ASSERT_TRUE(sound.LoadFromResource(c.iId)) << c.iId;
        EXPECT_EQ(sound.IsStereo(), c.uiChannels == 2) << c.iId;
        EXPECT_EQ(sound.GetSampleRate(), c.uiRate) << c.iId;
        EXPECT_EQ(sound.GetBitsPerSample(), 16u) << c.iId;
        const double dSeconds = static_cast<double>(sound.GetSize()) / (c.uiChannels * 2.0 * c.uiRate);
        EXPECT_NEAR(dSeconds, c.dSeconds, 0.010) << c.iId;
    }
}

// The ring and the ring-back play about as loud as a call's speech (the
// speech fixture is -21 dBFS RMS; a call plays it at -26 dBFS): their level
// while they sound, and the ring-back's silence between its rings.
TEST_F(SoundsAlsaTest, RingAndRingBackSoundAboutAsLoudAsSpeech)
{
    // The RMS level in dBFS of the samples from dFrom to dTo seconds.
    const auto level = [](const CWaveSound& sound, double dFrom, double dTo) {
        std::vector<int16_t> samples(sound.GetSize() / 2);
        std::memcpy(samples.data(), sound.GetData(), samples.size() * 2);
        const size_t uiCount = samples.size();
        const auto uiFrom = static_cast<size_t>(dFrom * sound.GetSampleRate());
        const auto uiTo = std::min(uiCount, static_cast<size_t>(dTo * sound.GetSampleRate()));
        double dSum = 0;
        for (size_t i = uiFrom; i < uiTo; ++i)
            dSum += static_cast<double>(samples[i]) * samples[i];
        return 10 * std::log10(std::max(dSum / static_cast<double>(uiTo - uiFrom), 1e-9) / (32768.0 * 32768.0));
    };
    CWaveSound ringBack;
    ASSERT_TRUE(ringBack.LoadFromResource(180));
    EXPECT_NEAR(level(ringBack, 0.1, 1.4), -24, 2);
    EXPECT_LT(level(ringBack, 1.6, 5.5), -80);
    CWaveSound ring;
    ASSERT_TRUE(ring.LoadFromResource(185));
    EXPECT_NEAR(level(ring, 0, 3.22), -24, 2);
}

} // namespace
} // namespace Zeq::Ng::Sounds
