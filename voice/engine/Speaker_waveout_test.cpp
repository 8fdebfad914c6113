// The wave-out speaker on in-memory wave-out devices driven by the test
// clock, and once on ALSA's null and file PCMs.
#include "voice/engine/Speaker_waveout.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "platform/TestFolder.h"
#include "platform/audio/AlsaBackend.h"
#include "testing/audio/MemoryAudioBackend.h"
#include "voice/engine/base/VoiceTraceTesting.h"

namespace VoiceEngine {
namespace {

using namespace Zeq::Testing::Audio;

// Members are destroyed in reverse order, so the speaker goes first, while the in-memory backend
// and the test clock it was opened on are still installed. Keep m_speaker last.
class SpeakerWaveoutTest : public VoiceTraceFixture
{
protected:
    void SetUp() override
    {
        VoiceTraceFixture::SetUp();
        // The backend shares the test's tick source, so device time and the engine's clock belong
        // to one test.
        m_backend.AttachTickSource(&m_ticks);
    }

    // Matches a whole trace message, not a part of one, so expected texts must be complete.
    bool Contains(const std::string& sLine)
    {
        const auto v = m_trace.Messages();
        return std::find(v.begin(), v.end(), sLine) != v.end();
    }

    void Play(int iRate, int iFrames, int16_t sValue = 3000)
    {
        // One frame is 20 ms: 16000 / 50 = 320 samples, passed to Play as 640 bytes.
        const std::vector<int16_t> frame(static_cast<size_t>(iRate / 50), sValue);
        for (int i = 0; i < iFrames; ++i)
            m_speaker.Play(frame.data(), static_cast<int>(frame.size() * 2));
    }

    Zeq::Platform::CTestTickSource m_ticks { 100000 };
    Zeq::Platform::CScopedTickSource m_tickScope { m_ticks };
    CMemoryAudioBackend m_backend;
    CScopedAudioBackend m_scope { m_backend };
    CSpeaker_waveout m_speaker;
};

TEST_F(SpeakerWaveoutTest, Ess1969PlaysTheCallRateEveryOtherDevice48k)
{
    m_backend.AddDevice(EDataFlow::Render, "Speakers (Realtek)", "Speakers (Realtek)");
    m_backend.AddDevice(EDataFlow::Render, "ess 1969 PCI AudioDrive", "ess 1969 PCI AudioDrive");
    m_backend.AddDevice(EDataFlow::Render, "ESS 1969", "ESS 1969");
    m_backend.AddDevice(EDataFlow::Render, "ESS 196", "ESS 196");
    // The factor is device rate over call rate, such as 48000 / 8000 = 6. Devices 1 and 2 show
    // that the name matches in either case and with or without more text after it; device 3 is one
    // digit short and gets 48000 like any other.
    const struct
    {
        int iDevice;
        int iRate;
        double dDeviceRate;
        int iFactor;
    } kCases[] = { { 0, 8000, 48000, 6 }, { 0, 16000, 48000, 3 }, { 1, 8000, 8000, 1 }, { 1, 16000, 16000, 1 },
        { 2, 8000, 8000, 1 }, { 3, 16000, 48000, 3 } };
    for (const auto& c : kCases) {
        CWaveOut waveOut;
        // Without its own thread, the device's calibration moves only when a test calls
        // CalibrationPass, which keeps the results repeatable.
        waveOut.DriveByHand();
        ASSERT_TRUE(waveOut.Open(nullptr, c.iDevice, c.iRate, 20, 3000));
        EXPECT_EQ(c.dDeviceRate, waveOut.GetDeviceRate()) << c.iDevice << " " << c.iRate;
        EXPECT_EQ(c.iFactor, waveOut.GetFactor()) << c.iDevice << " " << c.iRate;
    }
    EXPECT_TRUE(Contains("Spk - Audiodevice is manufactured by ESS, special handling activated"));
}

TEST_F(SpeakerWaveoutTest, ThreeOrFourSecondsGive150BuffersAndAFullRingTakesNothing)
{
    m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    // 3000 / 20 is 150 buffers; 4000 / 20 would be 200, yet the count stays at 150.
    for (const int iTotal : { 3000, 4000 }) {
        CWaveOut waveOut;
        waveOut.DriveByHand();
        ASSERT_TRUE(waveOut.Open(nullptr, 0, 16000, 20, iTotal));
        EXPECT_EQ(150, waveOut.GetBufferCount());
    }
    m_speaker.GetWaveOut().DriveByHand();
    ASSERT_TRUE(m_speaker.Init(nullptr, nullptr, 640, 16000, 3000, 0, "Speakers"));
    EXPECT_TRUE(Contains("Init [Speakers] ok"));
    Play(16000, 150);
    // A 20 ms buffer at 48000 Hz is 960 samples or 1920 bytes, so data written is counted at the
    // device rate, not the call rate. The 150 frames exactly fill the ring without a loss being
    // traced.
    EXPECT_EQ(150u * 1920, m_speaker.GetWaveOut().GetDataWritten());
    EXPECT_FALSE(Contains("CSpeakerBufBase::WriteFrame - Data lost due to speakerbuffer full or device not running"));
    // Starts at -1 so that the 0 below proves Write sets the count even when it takes nothing.
    int iWritten = -1;
    bool bUnderrun = true;
    const std::vector<int16_t> frame(320, 1);
    m_speaker.GetWaveOut().Write(frame.data(), 640, iWritten, bUnderrun);
    EXPECT_EQ(0, iWritten);
    // The same refusal through the speaker shows up only as a trace, since Play returns nothing.
    Play(16000, 1);
    EXPECT_TRUE(Contains("CSpeakerBufBase::WriteFrame - Data lost due to speakerbuffer full or device not running"));
    // Played buffers come back.
    m_backend.AdvanceMs(40);
    // 40 ms is the length of two buffers, so the ring has room again and the next frame brings the
    // total to 151 * 1920 = 289920 bytes.
    m_ticks.Advance(1);
    Play(16000, 1);
    EXPECT_EQ(151u * 1920, m_speaker.GetWaveOut().GetDataWritten());
}

TEST_F(SpeakerWaveoutTest, TheRawPositionWrapsOnce)
{
    auto& device = m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    // The raw count starts 256 bytes short of 2^32, so playing 512 bytes carries it past the wrap
    // to 256.
    device.SetWaveOutStart(4294967040u);
    device.SetWaveOutStep(512);
    CWaveOut waveOut;
    waveOut.DriveByHand();
    ASSERT_TRUE(waveOut.Open(nullptr, 0, 8000, 20, 3000));
    uint64_t uiPosition = 0;
    ASSERT_TRUE(waveOut.GetDevicePlayPos_Samples(&uiPosition, nullptr));
    // The raw count is in bytes and the position in 16-bit samples, hence the division by two.
    EXPECT_EQ(4294967040u / 2, uiPosition);
    const std::vector<int16_t> frame(160, 100);
    int iWritten = 0;
    bool bUnderrun = false;
    waveOut.Write(frame.data(), 320, iWritten, bUnderrun);
    // Write reports bytes at the call rate: 320 here, although the device buffer holds 1920.
    ASSERT_EQ(320, iWritten);
    // 512 of the 1920 bytes played: the raw count reads 256.
    m_backend.Advance(53334);
    m_ticks.Advance(1);
    ASSERT_TRUE(waveOut.GetDevicePlayPos_Samples(&uiPosition, nullptr));
    // With the wrap added back the count is 2^32 + 256 bytes, and half of that is 2^31 + 128
    // samples. Without it the position would fall back to 128.
    EXPECT_EQ((1ull << 31) + 128, uiPosition);
    EXPECT_TRUE(Contains("::GetDevicePlayPos_Samples Play pos has wrapped Sample=256 LastPos=4294967040"));
}

TEST_F(SpeakerWaveoutTest, MutedPlaybackWritesZerosAndAdvances)
{
    auto& device = m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    m_speaker.GetWaveOut().DriveByHand();
    ASSERT_TRUE(m_speaker.Init(nullptr, nullptr, 320, 8000, 3000, 0, "Speakers"));
    m_speaker.SetMute(true);
    EXPECT_TRUE(m_speaker.IsMuted());
    // Each round queues one frame, plays 20 ms and calibrates, so the play position can follow the
    // device.
    for (int i = 0; i < 10; ++i) {
        Play(8000, 1);
        m_backend.AdvanceMs(20);
        m_speaker.GetWaveOut().CalibrationPass();
    }
    EXPECT_EQ(10u * 1920, m_speaker.GetWaveOut().GetDataWritten());
    const auto played = device.Played();
    // The comparison vector takes its size from what was played, so it would also match an empty
    // result; the size check after it rules that out by asking for at least nine buffers.
    EXPECT_EQ(std::vector<uint8_t>(played.size(), 0), played);
    EXPECT_GE(played.size(), 9u * 1920);
    // Muting silences the samples but must not stop the position, which the echo reference is
    // looked up by.
    EXPECT_GT(m_speaker.GetPlayPosition(0), 0u);
    // Close clears the mute.
    m_speaker.Close();
    EXPECT_FALSE(m_speaker.IsMuted());
}

TEST_F(SpeakerWaveoutTest, PositionsAndBufferedBytesFollowThePrediction)
{
    m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    m_speaker.GetWaveOut().DriveByHand();
    ASSERT_TRUE(m_speaker.Init(nullptr, nullptr, 320, 8000, 3000, 0, "Speakers"));
    // Initialised but with nothing queued, the speaker reports no bytes.
    EXPECT_EQ(0, m_speaker.GetBufferedBytes());
    Play(8000, 10);
    // Nothing predicted yet: all of it counts as buffered.
    EXPECT_EQ(3200, m_speaker.GetBufferedBytes());
    // Five rounds of 20 ms play 100 ms, which at 8000 Hz is 800 samples or 1600 bytes. The other
    // 1600 of the 3200 queued bytes remain buffered. The tolerance of 200 bytes is 12.5 ms.
    for (int i = 0; i < 5; ++i) {
        m_backend.AdvanceMs(20);
        m_speaker.GetWaveOut().CalibrationPass();
    }
    // About 100 ms of 200 played, at the call rate.
    EXPECT_NEAR(1600, m_speaker.GetPlayPosition(0), 200);
    EXPECT_NEAR(1600, m_speaker.GetBufferedBytes(), 200);
    // An even byte position never splits a 16-bit sample.
    EXPECT_EQ(0, m_speaker.GetPlayPosition(0) % 2);
    double dRatio = 0;
    // Five passes are not enough for a playout ratio, so the call has to say so by returning
    // false.
    EXPECT_FALSE(m_speaker.GetPlayoutRatio(&dRatio));
}

TEST_F(SpeakerWaveoutTest, TheCalibrationThreadSkipsItsPeriodWhileTheLockIsHeld)
{
    m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    Zeq::Platform::CRecursiveMutex lock;
    {
        // The mutex is recursive, so Init and Play can run on this thread while it holds the lock;
        // only the calibration thread is kept out.
        const Zeq::Platform::CRecursiveMutexGuard guard(lock);
        ASSERT_TRUE(m_speaker.Init(&lock, nullptr, 320, 8000, 3000, 0, "Speakers"));
        Play(8000, 50);
        // The sleeps add up to at least 250 ms of real time, enough for the thread to come round
        // repeatedly. Device time moves on too, so a position still at 0 means that the passes
        // were skipped.
        for (int i = 0; i < 10; ++i) {
            m_backend.AdvanceMs(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        EXPECT_EQ(0u, m_speaker.GetPlayPosition(0));
    }
    bool bMoved = false;
    // Polls for about five seconds at most. The guard is taken after the sleep, so the thread
    // finds the lock free for most of each round.
    for (int i = 0; i < 500 && !bMoved; ++i) {
        m_backend.AdvanceMs(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const Zeq::Platform::CRecursiveMutexGuard guard(lock);
        bMoved = m_speaker.GetPlayPosition(0) > 0;
    }
    EXPECT_TRUE(bMoved);
    // The lock is local while the speaker belongs to the fixture, so the speaker must be closed
    // before the lock goes out of scope.
    m_speaker.Close();
}

TEST(SpeakerWaveoutAlsa, NullAndFilePcmsTakeTheBuffers)
{
    const Zeq::Platform::CTestFolder folder;
    // The temporary stream closes at the end of this statement, so the configuration is complete
    // on disk before it is loaded. The second PCM writes its raw samples to a file and hands them
    // on to the null PCM.
    std::ofstream(folder / "asoundrc") << "pcm.nullpcm { type null }\n"
                                          "pcm.fileout { type file slave.pcm \"nullpcm\" file \""
                                       << (folder / "out.raw") << "\" format \"raw\" }\n";
    CAlsaBackend backend;
    std::string sError;
    ASSERT_TRUE(backend.LoadConfiguration(folder / "asoundrc", sError)) << sError;
    const CScopedAudioBackend scope(backend);
    for (const int iDevice : { 0, 1 }) {
        CWaveOut waveOut;
        waveOut.DriveByHand();
        ASSERT_TRUE(waveOut.Open(nullptr, iDevice, 8000, 20, 3000));
        const std::vector<int16_t> frame(160, 4000);
        int iTotal = 0;
        for (int i = 0; i < 150; ++i) {
            int iWritten = 0;
            bool bUnderrun = false;
            waveOut.Write(frame.data(), 320, iWritten, bUnderrun);
            iTotal += iWritten;
        }
        // All 150 frames fit without waiting for playback, because the ring has 150 buffers.
        EXPECT_EQ(150 * 320, iTotal) << iDevice;
        // The file device: every buffer reaches the file, resampled to 48 kHz.
        if (iDevice == 1) {
            // Playback runs outside this thread, so the test waits up to about five seconds. The
            // file is opened at its end to read its size; while it does not exist, tellg gives -1
            // and the wait goes on.
            for (int i = 0; i < 500; ++i) {
                std::ifstream file(folder / "out.raw", std::ios::binary | std::ios::ate);
                if (file.tellg() >= 150 * 1920)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Closing first means nothing more can be added while the exact size is checked.
            waveOut.Close();
            std::ifstream file(folder / "out.raw", std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
            ASSERT_EQ(150u * 1920, bytes.size());
            int16_t sMiddle = 0;
            // Frame 100 lies well inside the steady signal, away from the resampler's start; one
            // percent of 4000 is allowed for its ripple.
            std::memcpy(&sMiddle, bytes.data() + 100 * 1920, 2);
            EXPECT_NEAR(4000, sMiddle, 40);
        }
    }
}

} // namespace
} // namespace VoiceEngine
