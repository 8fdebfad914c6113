// The shared-stream microphone on in-memory devices driven by the test
// clock, and once on ALSA's file PCM.
#include "voice/engine/WmAudio_Record.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "platform/TestFolder.h"
#include "platform/audio/AlsaBackend.h"
#include "testing/audio/MemoryAudioBackend.h"
#include "voice/engine/WmAudioDeviceTesting.h"
#include "voice/engine/base/VoiceTraceTesting.h"

namespace VoiceEngine {
namespace {

using namespace Zeq::Testing::Audio;

// Collects what the frame callback delivers; the three vectors grow together, so one index
// describes one frame. The mutex covers tests in which a real capture thread delivers while the
// test counts.
struct TFrames
{
    std::mutex mutex;
    std::vector<std::vector<int16_t>> frames;
    std::vector<uint64_t> times;
    std::vector<bool> modified;

    static void Deliver(void* pUser, const int16_t* pSamples, int iBytes, uint64_t uiTime, bool bModified)
    {
        auto* p = static_cast<TFrames*>(pUser);
        const std::lock_guard lock(p->mutex);
        // Copied, because the recorder reuses its frame buffer on the next pass. iBytes counts
        // bytes, so 320 bytes are 160 samples.
        p->frames.emplace_back(pSamples, pSamples + iBytes / 2);
        p->times.push_back(uiTime);
        p->modified.push_back(bModified);
    }
    size_t Count()
    {
        const std::lock_guard lock(mutex);
        return frames.size();
    }
};

// Sets up a recorder on one in-memory microphone whose clock moves only when a test advances it,
// which makes frame counts exact.
class WmAudioRecordTest : public VoiceTraceFixture
{
protected:
    void Add(const TMemoryDeviceSetup& setup = {})
    {
        m_pMic = &m_backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone", setup);
        // A 500 Hz tone at half scale.
        std::vector<float> nearEnd(48000 * 20);
        // 20 s at 48 kHz, far more than the tests advance the clock; one period of the tone is 96
        // samples.
        for (size_t n = 0; n < nearEnd.size(); ++n)
            nearEnd[n] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 500.0 * static_cast<double>(n) / 48000));
        m_pMic->SetNearEnd(std::move(nearEnd));
    }

    bool Init(int iRate = 8000, bool bVolumeControl = false)
    {
        // iRate / 25 is the byte size of 20 ms of 16-bit mono: 320 bytes, or 160 samples, at 8000
        // Hz.
        return m_record.Init(&m_lock, &m_guid, iRate / 25, iRate, "Microphone", bVolumeControl, &m_frames,
            &TFrames::Deliver, nullptr);
    }

    // The capture thread's passes over iMs of the test clock.
    void Run(int iMs)
    {
        // One pass per 5 ms, like the thread's polling, so four passes cover a 20 ms frame and
        // Run(200) yields ten.
        for (int i = 0; i < iMs; i += 5) {
            m_backend.AdvanceMs(5);
            m_record.CapturePass();
        }
    }

    bool Contains(const std::string& sLine)
    {
        const auto v = m_trace.Messages();
        return std::find(v.begin(), v.end(), sLine) != v.end();
    }

    CMemoryAudioBackend m_backend;
    CScopedAudioBackend m_scope { m_backend };
    Zeq::Platform::CRecursiveMutex m_lock;
    const TGuid m_guid = NewGuid();
    CMemoryAudioDevice* m_pMic = nullptr;
    TFrames m_frames;
    // Declared last and so destroyed first, while the lock, the frame sink and the backend it uses
    // still exist.
    CWmAudio_Record m_record;
};

TEST_F(WmAudioRecordTest, FloatStereoPacketsBecomeCallFramesStampedOnTheDeviceClock)
{
    Add();
    ASSERT_TRUE(Init());
    m_record.DriveByHand();
    ASSERT_TRUE(m_record.Start());
    EXPECT_TRUE(m_record.IsRunning());
    Run(200);
    ASSERT_EQ(10u, m_frames.Count());
    for (size_t k = 0; k < 10; ++k) {
        EXPECT_EQ(160u, m_frames.frames[k].size());
        // 20 ms advance the time by 200000, so the stamps count units of 100 ns.
        EXPECT_EQ(m_frames.times[0] + k * 200000, m_frames.times[k]);
        EXPECT_FALSE(m_frames.modified[k]);
    }
    // The tone comes through at about its level.
    double dPower = 0;
    // The last frame is measured, well after the filters have started up. It holds ten whole
    // periods of 16 samples, so its RMS should be near the peak 16384 divided by the square root
    // of 2, about 11585.
    for (int16_t s : m_frames.frames[9])
        dPower += static_cast<double>(s) * s;
    EXPECT_NEAR(16384 / std::sqrt(2.0), std::sqrt(dPower / 160), 1500);
}

// Muting keeps the frame flow going: 60 ms still deliver three frames, with zeros for samples.
TEST_F(WmAudioRecordTest, MutedFramesAreZerosMarkedModified)
{
    Add();
    ASSERT_TRUE(Init());
    m_record.DriveByHand();
    ASSERT_TRUE(m_record.Start());
    m_record.SetMicrophoneMuted(true);
    EXPECT_TRUE(m_record.IsMicrophoneMuted());
    Run(60);
    ASSERT_EQ(3u, m_frames.Count());
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(std::vector<int16_t>(160, 0), m_frames.frames[k]);
        EXPECT_TRUE(m_frames.modified[k]);
    }
}

// Makes Init fail at three different points on the same object, which also shows that it can be
// called again after a failure.
TEST_F(WmAudioRecordTest, SetUpFailuresTraceTheirTexts)
{
    TMemoryDeviceSetup setup;
    setup.format = MakeIntegerFormat(2, 11025, 16);
    Add(setup);
    EXPECT_FALSE(Init());
    EXPECT_TRUE(Contains("Samplerate of 11025 khz can not be supported [Microphone]"));
    // The device had been opened before its rate was rejected, so the failed Init has to close it.
    EXPECT_EQ(0, m_pMic->OpenClients());
    EXPECT_FALSE(m_record.Init(&m_lock, &m_guid, 320, 8000, "Line In", false, &m_frames, &TFrames::Deliver, nullptr));
    EXPECT_TRUE(Contains("Could not init audio device [No matching device present]"));
    // Restores a usable format, so that the next failure comes from the injected step and not from
    // the sample rate.
    m_pMic->ChangeFormat(MakeFloatFormat(2, 48000));
    m_pMic->FailStep(EMemoryStep::BufferSize, -12);
    EXPECT_FALSE(Init());
    EXPECT_TRUE(Contains("Could not prepare audio capture device [Microphone-Failed retrieving buffersize [-12]]"));
    EXPECT_FALSE(m_record.IsPrepared());
}

TEST_F(WmAudioRecordTest, EachDisconnectReasonHasItsTrace)
{
    Add();
    ASSERT_TRUE(Init());
    ExpectEachDisconnectReasonTraced(m_trace, m_pMic->Info().sId, m_guid, "Microphone");
}

TEST_F(WmAudioRecordTest, AFormatChangeReopensOnTheDeviceThreadAndFramesGoOn)
{
    Add();
    ASSERT_TRUE(Init());
    m_record.DriveByHand();
    ASSERT_TRUE(m_record.Start());
    Run(40);
    ASSERT_EQ(2u, m_frames.Count());
    // Until the endpoint changes, nothing waits for it to.
    EXPECT_EQ(0, CountThreadsNamed("WmAudioRecDev"));
    m_pMic->ChangeFormat(MakeIntegerFormat(1, 16000, 16));
    bool bReopened = false;
    // Waits up to about 10 s for the device thread. The lock is released during each sleep,
    // because DeviceThreadStep needs it to begin; it holds it throughout the reopening, so this
    // check never sees a half-finished one.
    for (int i = 0; i < 1000 && !bReopened; ++i) {
        {
            const Zeq::Platform::CRecursiveMutexGuard guard(m_lock);
            int iNominal = 0;
            double dMeasured = 0;
            // IsRunning is also true before the reopening starts, so it proves nothing without the
            // other conditions.
            bReopened = m_record.IsRunning() && m_record.GetMeasuredRate(&dMeasured, &iNominal) == false
                && m_pMic->OpenClients() == 1 && Contains("Device [Microphone] is disconnected, Format changed");
        }
        if (!bReopened)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(bReopened);
    EXPECT_EQ(1, WaitForThreadsNamed("WmAudioRecDev", 1));
    // Keeps the device thread out while this thread drives the passes. CapturePass takes the lock
    // again on the same thread, which works because it is recursive.
    const Zeq::Platform::CRecursiveMutexGuard guard(m_lock);
    Run(40);
    // Two frames from before the change and two after it; 16 kHz mono input still becomes 160
    // samples at the 8 kHz call rate.
    ASSERT_EQ(4u, m_frames.Count());
    EXPECT_EQ(160u, m_frames.frames[3].size());
}

TEST_F(WmAudioRecordTest, SessionVolumeOnlyWithVolumeControl)
{
    Add();
    ASSERT_TRUE(Init(8000, false));
    // The device is prepared here, so the refusal comes from the missing volume control alone.
    EXPECT_FALSE(m_record.SetVolume(32768));
    m_record.Stop();
    ASSERT_TRUE(Init(8000, true));
    const auto pSession = GetAudioSession(m_pMic->Info().sId, m_guid);
    // A mute set from outside before Start, which Start lifts when volume control is on.
    pSession->SetMute(true, nullptr);
    m_record.DriveByHand();
    ASSERT_TRUE(m_record.Start());
    EXPECT_FALSE(pSession->GetMute());
    ASSERT_TRUE(m_record.SetVolume(32768));
    uint16_t usLevel = 0;
    ASSERT_TRUE(m_record.GetVolume(&usLevel));
    // The level passes through a float between 0 and 1 and must come back as the same integer.
    EXPECT_EQ(32768, usLevel);
    ASSERT_TRUE(m_record.SetMute(true));
    bool bMuted = false;
    ASSERT_TRUE(m_record.GetMute(&bMuted));
    EXPECT_TRUE(bMuted);
    m_record.Stop();
    EXPECT_FALSE(m_record.SetVolume(1));
}

// Uses the real capture thread. Stop joins it while this thread holds the lock, so the test would
// hang if the capture thread waited for the lock without watching its stop event.
TEST_F(WmAudioRecordTest, StopEndsTheThreadWhileTheOwnerHoldsTheLock)
{
    Add();
    ASSERT_TRUE(Init());
    ASSERT_TRUE(m_record.Start());
    // The thread gets frames it cannot deliver: the lock stays taken.
    const Zeq::Platform::CRecursiveMutexGuard guard(m_lock);
    for (int i = 0; i < 20; ++i) {
        m_backend.AdvanceMs(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_record.Stop();
    EXPECT_FALSE(m_record.IsRunning());
    // No frame can have arrived before the guard either, since the clock had not yet been
    // advanced.
    EXPECT_EQ(0u, m_frames.Count());
}

TEST(WmAudioRecordAlsa, CapturesAFilePcmsSamplesAtTheCallRate)
{
    const Zeq::Platform::CTestFolder folder;
    // 1 s of a 1 kHz tone, float stereo at 48 kHz.
    std::vector<float> input(2 * 48000);
    for (size_t n = 0; n < 48000; ++n)
        input[2 * n] = input[2 * n + 1] = 0.25f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * n / 48000));
    std::ofstream(folder / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * 4));
    std::ofstream(folder / "asoundrc") << "pcm.nullpcm { type null }\n"
                                          "pcm.filein { type file slave.pcm \"nullpcm\" file \"/dev/null\" infile \""
                                       << (folder / "in.raw") << "\" format \"raw\" hint.description \"File microphone\" }\n";
    CAlsaBackend backend;
    std::string sError;
    ASSERT_TRUE(backend.LoadConfiguration(folder / "asoundrc", sError)) << sError;
    const CScopedAudioBackend scope(backend);
    const TGuid guid = NewGuid();
    TFrames frames;
    CWmAudio_Record record;
    // With a null lock CapturePass calls the callback without locking.
    ASSERT_TRUE(record.Init(nullptr, &guid, 320, 8000, "File microphone", false, &frames, &TFrames::Deliver, nullptr));
    record.DriveByHand();
    ASSERT_TRUE(record.Start());
    // Real time drives this device, so the loop polls until 40 frames, 800 ms of the 1 s input,
    // have arrived, and gives up after 2000 passes.
    for (int i = 0; i < 2000 && frames.Count() < 40; ++i) {
        if (!record.CapturePass())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    record.Stop();
    ASSERT_GE(frames.Count(), 40u);
    // The tone at 8 kHz: a period of 8 samples at a quarter of full scale.
    double dPower = 0;
    // Frame 30 starts about 600 ms in, clear of both the start and the end of the tone. A peak of
    // 0.25 x 32768 = 8192 gives an RMS of about 5793.
    for (int16_t s : frames.frames[30])
        dPower += static_cast<double>(s) * s;
    // Within the pass filter's droop of about 1 dB at 1 kHz.
    EXPECT_NEAR(8192 / std::sqrt(2.0), std::sqrt(dPower / 160), 900);
}

} // namespace
} // namespace VoiceEngine
