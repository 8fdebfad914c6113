/*
 * Checks the player, the recorder and the wave loader against an in-memory audio backend whose
 * time moves when a test calls AdvanceMs, so durations are exact and no sound card is needed. The
 * fixtures install the backend for their lifetime and keep references to its devices, from which
 * the tests read what was played or into which they feed a microphone signal. Window messages go
 * to a recording window, and a test pumps the queue itself to count them. The expected sizes
 * follow from the sample rate times two bytes, as the devices work in 16-bit mono.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/kernel/SoundPlayer.h"
#include "desktop/sounds/SoundOutput.h"
#include "desktop/sounds/SoundPlayer.h"
#include "desktop/sounds/SoundRecorder.h"
#include "desktop/sounds/WaveSound.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "platform/winmsg/MessageQueue.h"
#include "platform/winmsg/TestWindow.h"
#include "testing/audio/MemoryAudioBackend.h"
#include "util/ResourceEnumeration.h"
#include "voice/engine/base/WaveFile.h"

namespace Zeq::Ng::Sounds {
namespace {

using namespace Zeq::Testing::Audio;
using Platform::HWND;

constexpr Platform::UINT kDoneMessage = 0x8000 + 40;

// The values as raw bytes in the machine's own order, the form that Play takes and Played returns.
std::vector<uint8_t> Samples(std::initializer_list<int16_t> values)
{
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

class SoundPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_hWnd = Platform::CreateWindowHandle(m_window); }
    void TearDown() override { Platform::DestroyWindowHandle(m_hWnd); }

    // Pumps what is posted and counts the matching messages since the test began; nothing is
    // cleared, so the expected numbers rise from check to check. The values 7 and 9 are those the
    // tests pass to OpenWithNotify.
    size_t DoneMessages()
    {
        Platform::CMessageQueue::ForCurrentThread().PumpPending();
        size_t uiCount = 0;
        for (const Platform::TReceived& message : m_window.Received())
            uiCount += message.uiMsg == kDoneMessage && message.wParam == 7 && message.lParam == 9 ? 1 : 0;
        return uiCount;
    }

    CMemoryAudioBackend m_backend;
    // Declared after the backend it installs, so it is destroyed first and the backend outlives
    // its use.
    Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    // The tests open the devices by the order they are added in: 0 is the speakers, 1 the headset.
    CMemoryAudioDevice& m_speaker = m_backend.AddDevice(Platform::Audio::EDataFlow::Render, "Speakers", "Speakers");
    CMemoryAudioDevice& m_headset = m_backend.AddDevice(Platform::Audio::EDataFlow::Render, "Headset", "Headset");
    Platform::CRecordingWindow m_window;
    HWND m_hWnd = Platform::kNoWindow;
};

TEST_F(SoundPlayerTest, PlaysOnceOrLoopedAndTellsTheWindowOncePerBuffer)
{
    CSoundPlayer player;
    ASSERT_TRUE(player.OpenWithNotify(0, "Speakers", false, 8000, 16, m_hWnd, kDoneMessage, 7, 9, nullptr, nullptr));
    const std::vector<uint8_t> sound = Samples({100, -100, 200, -200});
    ASSERT_TRUE(player.Play(sound.data(), static_cast<uint32_t>(sound.size()), 1, nullptr));
    EXPECT_TRUE(player.IsPlaying());
    // Four samples at 8000 Hz last 0.5 ms, so one step of 10 ms is more than enough.
    m_backend.AdvanceMs(10);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(m_speaker.Played(), sound);
    EXPECT_EQ(DoneMessages(), 1u);

    // Again without reopening, 10000 times over.
    ASSERT_TRUE(player.Play(sound.data(), static_cast<uint32_t>(sound.size()), 10000, nullptr));
    // 10000 loops of 0.5 ms are 5000 ms of sound. Two queued loops cover one step of 1 ms, and the
    // limit of 10000 steps ends the test instead of hanging if the end is not reported.
    for (int i = 0; i < 10000 && player.IsPlaying(); ++i)
        m_backend.AdvanceMs(1);
    EXPECT_FALSE(player.IsPlaying());
    // One loop from the first Play and 10000 from the second, 8 bytes each: 80008 bytes.
    EXPECT_EQ(m_speaker.Played().size(), sound.size() * 10001);
    EXPECT_EQ(DoneMessages(), 2u);
    EXPECT_EQ(m_speaker.OpenClients(), 0);
}

TEST_F(SoundPlayerTest, PlayWhilePlayingAndStopEndTheSoundWithOneNotice)
{
    CSoundPlayer player;
    // A negative id opens the first device, which is why the speakers are checked below.
    ASSERT_TRUE(player.OpenWithNotify(-1, "", false, 8000, 16, m_hWnd, kDoneMessage, 7, 9, nullptr, nullptr));
    // 8000 samples, or one second a loop, so the sound is far from its end when it is replaced
    // after 100 ms.
    const std::vector<uint8_t> first(16000, 1);
    const std::vector<uint8_t> second = Samples({5, 6});
    ASSERT_TRUE(player.Play(first.data(), static_cast<uint32_t>(first.size()), 3, nullptr));
    m_backend.AdvanceMs(100);
    ASSERT_TRUE(player.Play(second.data(), static_cast<uint32_t>(second.size()), 1, nullptr));
    // The first sound's message is there as soon as Play returns, since Play stops it and waits
    // for its reports. Three loops still make one message.
    EXPECT_EQ(DoneMessages(), 1u);
    m_backend.AdvanceMs(10);
    // The interrupted sound is expected to leave nothing in Played, although 100 ms of it had
    // passed.
    EXPECT_EQ(m_speaker.Played(), second);
    EXPECT_EQ(DoneMessages(), 2u);

    ASSERT_TRUE(player.Play(first.data(), static_cast<uint32_t>(first.size()), 1, nullptr));
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(DoneMessages(), 3u);
    player.Close();
    EXPECT_FALSE(player.IsOpen());
    // Closing an idle player posts nothing, so the count stays at 3.
    EXPECT_EQ(DoneMessages(), 3u);
}

TEST_F(SoundPlayerTest, OpeningTheSameDeviceAndFormatKeepsTheSoundPlaying)
{
    CSoundPlayer player;
    ASSERT_TRUE(player.Open(1, "Headset", false, 8000, 16, nullptr, nullptr));
    // 800 samples, exactly the 100 ms advanced below; a sound restarted or cut off by the second
    // Open would not match.
    const std::vector<uint8_t> sound(1600, 2);
    ASSERT_TRUE(player.Play(sound.data(), static_cast<uint32_t>(sound.size()), 1, nullptr));
    ASSERT_TRUE(player.Open(1, "Headset", false, 8000, 16, nullptr, nullptr));
    EXPECT_TRUE(player.IsPlaying());
    m_backend.AdvanceMs(100);
    EXPECT_EQ(m_headset.Played(), sound);
    // Another format reopens: a stereo 8-bit frame becomes one 16-bit sample.
    ASSERT_TRUE(player.Open(1, "Headset", true, 8000, 8, nullptr, nullptr));
    // 138 and 158 lie 10 and 30 above the centre 128, so their mean is 20, or 5120 after scaling
    // by 256. The two zeros give the lowest sample, -32768.
    const std::vector<uint8_t> stereo = {128 + 10, 128 + 30, 0, 0};
    ASSERT_TRUE(player.Play(stereo.data(), static_cast<uint32_t>(stereo.size()), 1, nullptr));
    m_backend.AdvanceMs(10);
    // Played keeps what the headset played before the reopening, so the new samples follow the old
    // sound.
    std::vector<uint8_t> expected = sound;
    for (uint8_t b : Samples({20 * 256, -128 * 256}))
        expected.push_back(b);
    EXPECT_EQ(m_headset.Played(), expected);
}

TEST_F(SoundPlayerTest, FailuresSayWhy)
{
    CSoundPlayer player;
    std::string sError;
    const std::vector<uint8_t> sound = Samples({1});
    EXPECT_FALSE(player.Play(sound.data(), 2, 1, &sError));
    EXPECT_EQ(sError, "Device not open for playing");

    // Makes the backend refuse the opening, to show that its code and text reach the caller
    // unchanged.
    m_speaker.FailStep(EMemoryStep::WaveOutOpen, -EBUSY);
    int iError = 0;
    EXPECT_FALSE(player.Open(0, "Speakers", false, 8000, 16, &iError, &sError));
    EXPECT_EQ(iError, -EBUSY);
    EXPECT_EQ(sError, m_backend.ErrorText(-EBUSY));
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.Open(5, "Nowhere", false, 8000, 16, &iError, &sError));
    EXPECT_FALSE(sError.empty());
}

TEST_F(SoundPlayerTest, TheKernelsPlayersPlayOnTheDevices)
{
    CSoundOutputFactory factory;
    SetSoundOutputFactory(&factory);
    {
        // The kernel's own player class, not the one of this namespace; it gets its output from
        // the factory. The block ends it before the factory is removed.
        Zeq::Ng::CSoundPlayer player;
        ASSERT_TRUE(player.Open(1, "Headset", false, 8000, 16));
        const std::vector<uint8_t> sound = Samples({300, -300});
        ASSERT_TRUE(player.Play(sound.data(), static_cast<uint32_t>(sound.size()), 2));
        m_backend.AdvanceMs(10);
        m_backend.AdvanceMs(10);
        EXPECT_EQ(m_headset.Played(), Samples({300, -300, 300, -300}));
    }
    SetSoundOutputFactory(nullptr);
}

class SoundRecorderTest : public ::testing::Test
{
protected:
    // The device fills the buffers it holds; the recorder gives them back
    // between steps.
    void Record(uint64_t uiMs)
    {
        // A step of 16 ms at 8000 Hz brings 256 bytes, far less than one capture buffer of 4096,
        // so the device does not run out of buffers within a step. Times that are no multiple of
        // 16 are rounded up.
        for (uint64_t ui = 0; ui < uiMs; ui += 16)
            m_backend.AdvanceMs(16);
    }

    CMemoryAudioBackend m_backend;
    Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    CMemoryAudioDevice& m_microphone = m_backend.AddDevice(Platform::Audio::EDataFlow::Capture, "Mic", "Mic");
};

TEST_F(SoundRecorderTest, RecordsIntoADoublingBlockAndDropsWhatComesAfterStop)
{
    std::vector<float> nearEnd(40000);
    for (size_t i = 0; i < nearEnd.size(); ++i)
        nearEnd[i] = static_cast<float>(i % 100) / 200.0f;
    m_microphone.SetNearEnd(nearEnd);
    CSoundRecorder recorder;
    std::string sError;
    EXPECT_FALSE(recorder.Start(&sError));
    EXPECT_EQ(sError, "Device not open for recording");
    ASSERT_TRUE(recorder.Open(0, "Mic", false, 8000, 16, nullptr, nullptr));
    ASSERT_TRUE(recorder.Start(&sError));
    const uint8_t* pData = nullptr;
    uint32_t uiSize = 0;
    EXPECT_EQ(recorder.GetCapacity(), 32768u);
    Record(2512); // 40192 bytes
    EXPECT_FALSE(recorder.GetData(pData, uiSize));
    // Of the 40192 bytes, nine full buffers or 36864 bytes have been reported, more than the first
    // 32768, so the block has doubled once.
    EXPECT_EQ(recorder.GetCapacity(), 65536u);
    Record(2512);
    // After 80384 bytes, 19 full buffers make 77824, which exceeds 65536 and doubles the block
    // again.
    EXPECT_EQ(recorder.GetCapacity(), 131072u);
    recorder.Stop();
    Record(1008);
    ASSERT_TRUE(recorder.GetData(pData, uiSize));
    // 5024 ms at 16 bytes each. The 2560 bytes beyond the 19 full buffers come in through Stop,
    // and the 1008 ms that follow it add nothing.
    EXPECT_EQ(uiSize, 80384u);
    // The stride of 997 meets the signal, which repeats every 100 samples, at changing places. The
    // last index checked is 39880, still inside the 40000 samples supplied.
    for (uint32_t i = 0; i < uiSize / 2; i += 997) {
        int16_t iSample = 0;
        std::memcpy(&iSample, pData + i * 2, 2);
        EXPECT_NEAR(iSample, nearEnd[i] * 32768.0f, 1.0f) << i;
    }
}

TEST_F(SoundRecorderTest, ReopeningTheSameDeviceKeepsTheFirstFormat)
{
    CSoundRecorder recorder;
    ASSERT_TRUE(recorder.Open(0, "Mic", false, 8000, 16, nullptr, nullptr));
    // Succeeds without reopening, although rate, channels and bits all differ.
    ASSERT_TRUE(recorder.Open(0, "Mic", true, 44100, 8, nullptr, nullptr));
    m_microphone.SetNearEnd(std::vector<float>(8000, 0.25f));
    ASSERT_TRUE(recorder.Start(nullptr));
    EXPECT_TRUE(recorder.IsRecording());
    Record(1024);
    recorder.Stop();
    const uint8_t* pData = nullptr;
    uint32_t uiSize = 0;
    ASSERT_TRUE(recorder.GetData(pData, uiSize));
    // 1024 ms at 16 bytes each, which is four full buffers.
    EXPECT_EQ(uiSize, 16384u); // 8000 Hz, not 44100
    recorder.Close();
    EXPECT_FALSE(recorder.IsOpen());
}

class WaveSoundTest : public ::testing::Test
{
protected:
    // Takes the test's table out again so that later tests do not find its resources.
    void TearDown() override { SetBuiltInResources(nullptr, 0); }
    Platform::CTestFolder m_folder;
};

TEST_F(WaveSoundTest, LoadsResourcesAndFiles)
{
    VoiceEngine::TWaveFormat format;
    format.usFormatTag = 1;
    format.usChannels = 1;
    format.uiSamplesPerSec = 11025;
    format.usBitsPerSample = 16;
    // One channel of 16 bits makes 2 bytes a block, and 11025 blocks a second make the 22050 bytes
    // below.
    format.usBlockAlign = 2;
    format.uiAvgBytesPerSec = 22050;
    format.usSize = 18;
    const std::vector<uint8_t> samples(6614, 3);
    const std::string sPath = m_folder / "sound.wav";
    ASSERT_TRUE(VoiceEngine::WriteWaveFile(sPath, format, samples.data(), samples.size()));
    std::string sImage;
    std::string sError;
    ASSERT_TRUE(Platform::ReadWholeFile(sPath, sImage, sError));
    static std::string s_image;
    // Filled before control reaches the static table, whose first entry is initialised from it.
    s_image = sImage;
    static const TBuiltInResource kTable[] = {
        {{0, "WAVE"}, {181, {}}, s_image},
        {{0, "WAVE"}, {190, {}}, "not a riff image"},
    };
    SetBuiltInResources(kTable, 2);

    CWaveSound sound;
    ASSERT_TRUE(sound.LoadFromResource(181));
    EXPECT_FALSE(sound.IsStereo());
    EXPECT_EQ(sound.GetSampleRate(), 11025u);
    EXPECT_EQ(sound.GetBitsPerSample(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(sound.GetData(), sound.GetData() + sound.GetSize()), samples);

    // An image that is no wave file still loads: its bytes become the data as they are, and the
    // sample rate of 0 shows that no format was found.
    ASSERT_TRUE(sound.LoadFromResource(190));
    EXPECT_EQ(sound.GetSampleRate(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sound.GetData()), sound.GetSize()), "not a riff image");
    // A failed load also empties the sound, so the data of the previous one does not linger; the
    // missing file below behaves the same.
    EXPECT_FALSE(sound.LoadFromResource(182));
    EXPECT_EQ(sound.GetSize(), 0u);

    ASSERT_TRUE(sound.LoadFromFile(sPath));
    EXPECT_EQ(sound.GetSize(), samples.size());
    EXPECT_FALSE(sound.LoadFromFile(m_folder / "missing.wav"));
    EXPECT_EQ(sound.GetSize(), 0u);
}

} // namespace
} // namespace Zeq::Ng::Sounds
