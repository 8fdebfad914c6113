// The audio test on a real voice engine: on testing/audio's in-memory
// devices driven by the test clock, and on ALSA's file and null PCMs.
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>

#include "framework/core/FrameworkLock.h"
#include "framework/core/ThreadPool.h"
#include "platform/TestFolder.h"
#include "platform/TickSource.h"
#include "platform/audio/AlsaBackend.h"
#include "testing/audio/MemoryAudioBackend.h"
#include "ui/dialogs/AudioDeviceList.h"
#include "ui/dialogs/AudioTest.h"
#include "voice/engine/VoiceEngine.h"
#include "voice/engine/base/WaveFile.h"

namespace Zeq::Ng {
namespace {

using Platform::Audio::EDataFlow;

// Runs CAudioTest on a real CVoiceEngine and checks the reports its callback delivers. A fixture
// test loads a signal, starts the test and calls Run, which steps the clock, the capture and
// playout passes and the timers one millisecond at a time. OnResult stores the reports under
// m_mutex for Reports and WaitForCode to read. The ALSA test lets a thread pool and real timers do
// this work and waits for a level.
constexpr int kDeviceRate = 48000;

// A sine whose RMS is dDbfs below full scale.
std::vector<float> Tone(double dFrequency, double dDbfs, int iRate, double dSeconds)
{
    // A sine's RMS is its peak divided by the square root of 2, hence the factor. At -20 dBFS the
    // RMS is 0.1 and the peak about 0.141.
    const double dAmplitude = std::sqrt(2.0) * std::pow(10.0, dDbfs / 20.0);
    std::vector<float> samples(static_cast<size_t>(iRate * dSeconds));
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = static_cast<float>(dAmplitude * std::sin(2 * M_PI * dFrequency * static_cast<double>(n) / iRate));
    return samples;
}

// The power of one frequency in a block, relative to the block's power.
double GoertzelShare(const std::vector<float>& samples, size_t uiFrom, size_t uiLength, double dFrequency, int iRate)
{
    const double dCoefficient = 2 * std::cos(2 * M_PI * dFrequency / iRate);
    double s1 = 0, s2 = 0, dTotal = 0;
    for (size_t n = uiFrom; n < uiFrom + uiLength; ++n) {
        const double s0 = samples[n] + dCoefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        dTotal += static_cast<double>(samples[n]) * samples[n];
    }
    const double dPower = s1 * s1 + s2 * s2 - dCoefficient * s1 * s2;
    // For a sine of peak A over N samples and whole periods, dPower is (A*N/2) squared and dTotal
    // is A*A*N/2, so the share is 1. A silent block gives 0 instead of a division by zero.
    return dTotal > 0 ? 2 * dPower / (static_cast<double>(uiLength) * dTotal) : 0;
}

struct TReport
{
    uint32_t uiCode;
    float fLevel;
};

// One audio test on one microphone and one speaker in memory; every pass
// the engine's threads would run is run by hand, under the framework lock,
// with the test's timers on the same clock.
class AudioTestDevicesTest : public ::testing::Test
{
protected:
    AudioTestDevicesTest()
    {
        m_backend.AttachTickSource(&m_ticks);
        m_pMicrophone = &m_backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone");
        m_pSpeaker = &m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
        auto pEngine = std::make_unique<CAudioTestVoiceEngine>();
        // Taken before the wrapper is moved into the test. The move hands over ownership and
        // leaves the engine object where it is, so the pointer holds until m_pTest is reset.
        m_pEngine = &pEngine->GetEngine();
        m_pEngine->GetTransport()->DriveByHand();
        m_pTest = std::make_unique<CAudioTest>(std::move(pEngine), m_timers);
        m_pTest->Initialize(&OnResult, reinterpret_cast<uintptr_t>(this));
    }
    ~AudioTestDevicesTest() override
    {
        // The test goes away while the mutex, the signal and the report list still exist. They are
        // declared after m_pTest, so the member destructors would remove them first and a late
        // OnResult would touch dead members.
        m_pTest->Terminate();
        m_pTest.reset();
    }

    static void OnResult(uintptr_t uiUser, uint32_t uiCode, uint32_t uiValue)
    {
        auto* pThis = reinterpret_cast<AudioTestDevicesTest*>(uiUser);
        const std::lock_guard hold(pThis->m_mutex);
        pThis->m_reports.push_back({uiCode, CAudioTest::LevelOf(uiValue)});
        pThis->m_signal.notify_all();
    }

    // iMs of the test clock: capture every 5 ms, playout when the jitter
    // buffer asks, the timers when due; ends early when the test ended.
    void Run(int iMs)
    {
        for (int i = 0; i < iMs; ++i) {
            Synchronization::CFrameworkLock lock;
            if (m_pTest->GetStateName() == "Null")
                return;
            m_backend.AdvanceMs(1);
            ++m_uiNowMs;
            VoiceEngine::CVoipTransport& transport = *m_pEngine->GetTransport();
            if (m_uiNowMs % 5 == 0)
                transport.GetCoreAudioCapture().CapturePass();
            VoiceEngine::CJitterBuffer& buffer = transport.GetJitterBuffer();
            const uint32_t uiWait = buffer.GetWait();
            // Anything queued starts a pass at once; otherwise one is due when the buffer's wait
            // has gone by since the last. With a wait of 20 and a last pass at 100, that is at
            // 120. An infinite wait leaves only the queue.
            if (buffer.GetQueued() > 0
                || (uiWait != VoiceEngine::CJitterBuffer::kInfinite && m_uiNowMs - m_uiLastPlayoutMs >= uiWait)) {
                buffer.PlayoutPass(0);
                m_uiLastPlayoutMs = m_uiNowMs;
            }
            // A wait of 0 means that a timer is due, so the loop goes on until the wait is above
            // 0. Timers due in the same millisecond are handled before the clock moves.
            for (uint32_t uiTimerWait = m_timers.HandleWakeUp(false); uiTimerWait == 0;)
                uiTimerWait = m_timers.HandleWakeUp(true);
        }
    }
    bool WaitForCode(uint32_t uiCode)
    {
        // The predicate searches the stored reports, so a code that came before the wait counts
        // too. The 10 seconds are real time, not the test clock's.
        std::unique_lock hold(m_mutex);
        return m_signal.wait_for(hold, std::chrono::seconds(10), [&] {
            return std::any_of(
                m_reports.begin(), m_reports.end(), [&](const TReport& report) { return report.uiCode == uiCode; });
        });
    }
    std::vector<TReport> Reports()
    {
        const std::lock_guard hold(m_mutex);
        return m_reports;
    }

    // Order matters: each scope is declared after the object it refers to and destroyed before it,
    // and m_pTest comes after the m_timers it uses.
    Platform::CTestTickSource m_ticks {100000};
    Platform::CScopedTickSource m_tickScope {m_ticks};
    Testing::Audio::CMemoryAudioBackend m_backend;
    Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    TimersV2::_Private::TimersImplementation m_timers;
    Testing::Audio::CMemoryAudioDevice* m_pMicrophone = nullptr;
    Testing::Audio::CMemoryAudioDevice* m_pSpeaker = nullptr;
    VoiceEngine::CVoiceEngine* m_pEngine = nullptr;
    std::unique_ptr<CAudioTest> m_pTest;
    uint64_t m_uiNowMs = 0;
    uint64_t m_uiLastPlayoutMs = 0;
    std::mutex m_mutex;
    std::condition_variable m_signal;
    std::vector<TReport> m_reports;
    Platform::CTestFolder m_folder;
};

TEST_F(AudioTestDevicesTest, AToneAtMinusTwentyDbfsReadsMinusTwentyOnTheInputMeter)
{
    m_pMicrophone->SetNearEnd(Tone(1000, -20, kDeviceRate, 9));
    m_pTest->StartInputLevelTest(0, 0);
    Run(8000);
    const std::vector<TReport> reports = Reports();
    // 80 reports in 8000 ms is one level every 100 ms, so the entries from 70 on, checked below,
    // are those of the last second.
    ASSERT_EQ(80u, reports.size());
    for (const TReport& report : reports)
        EXPECT_EQ(CAudioTest::InputLevel, report.uiCode);
    // Once the gain control has settled the microphone's volume (which the
    // program's audio session keeps from an earlier run).
    for (size_t n = 70; n < reports.size(); ++n)
        EXPECT_NEAR(-20.0, reports[n].fLevel, 3.0) << n;
    m_pTest->StopInputTest();
    EXPECT_EQ(CAudioTest::LevelTestStopped, Reports().back().uiCode);
}

TEST_F(AudioTestDevicesTest, ARecordingHoldsTheToneForItsTime)
{
    m_pMicrophone->SetNearEnd(Tone(1000, -12, kDeviceRate, 4));
    const std::string sPath = m_folder / "recording.wav";
    // Two seconds are asked for and three are run; Run returns early once the recording time is up
    // and the state is Null.
    m_pTest->StartInputTest(0, 0, 2, sPath);
    Run(3000);
    ASSERT_EQ(CAudioTest::RecordingTimeElapsed, Reports().back().uiCode);

    VoiceEngine::TWaveFormat format;
    std::vector<uint8_t> data;
    ASSERT_TRUE(VoiceEngine::ReadWaveFile(sPath, format, data));
    EXPECT_EQ(8000u, format.uiSamplesPerSec);
    EXPECT_EQ(1u, format.usChannels);
    const size_t uiSamples = data.size() / 2;
    EXPECT_NEAR(2.0, static_cast<double>(uiSamples) / 8000, 0.1);
    // Samples are little-endian 16-bit: the bytes 0x00 0x80 give 0x8000, which the cast makes
    // -32768 and the division -1.0.
    std::vector<float> recorded(uiSamples);
    for (size_t n = 0; n < uiSamples; ++n)
        recorded[n] = static_cast<int16_t>(data[2 * n] | (data[2 * n + 1] << 8)) / 32768.0f;
    // Past the loop-back's delay the recording is the tone.
    ASSERT_GT(uiSamples, 8000u);
    // The 4000 samples from 0.5 s to 1 s hold 500 whole periods of 1000 Hz and 1000 of 2000 Hz, so
    // a pure tone gives almost 1 here and almost 0 below.
    EXPECT_GT(GoertzelShare(recorded, 4000, 4000, 1000, 8000), 0.8);
    EXPECT_LT(GoertzelShare(recorded, 4000, 4000, 2000, 8000), 0.05);
}

TEST_F(AudioTestDevicesTest, TheOutputTestPlaysTheSoundToItsEnd)
{
    const std::string sPath = m_folder / "tone.wav";
    std::vector<int16_t> tone(8000);
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(n) / 8000));
    VoiceEngine::TWaveFormat format;
    VoiceEngine::MakeWaveFormat(false, 8000, 16, format);
    ASSERT_TRUE(VoiceEngine::WriteWaveFile(sPath, format, tone.data(), tone.size() * 2));

    m_pTest->StartOutputTestFile(0, 0, false, sPath);
    {
        Synchronization::CFrameworkLock lock;
        ASSERT_EQ("TestingOutputDevice", m_pTest->GetStateName());
    }
    Run(1500);
    // The end of the sound is reported from the engine's event thread, which needs the framework
    // lock, so this waits in real time without holding it.
    ASSERT_TRUE(WaitForCode(CAudioTest::SoundFinished));
    const std::vector<TReport> reports = Reports();
    EXPECT_EQ(CAudioTest::OutputLevel, reports.front().uiCode);
    EXPECT_EQ(CAudioTest::SoundFinished, reports.back().uiCode);
    // Taking the lock lets a handler that still runs under it finish, so the state is read after
    // the change.
    Synchronization::CFrameworkLock lock;
    EXPECT_EQ("Null", m_pTest->GetStateName());
    EXPECT_FALSE(m_pEngine->IsStarted());
}

// The real ALSA adapter: a capture PCM that reads a file over the null PCM.
TEST(AudioTestAlsaTest, CaptureOverAFilePcmReturnsTheInfilesSamples)
{
    const Platform::CTestFolder folder;
    // The stream is a temporary, so the file is closed at the end of this statement, before
    // LoadConfiguration reads it.
    std::ofstream(folder / "asoundrc")
        << "pcm.nullpcm { type null }\n"
           "pcm.speaker { type file slave.pcm \"nullpcm\" file \"/dev/null\" format \"raw\" "
           "hint.description \"Test speaker\" hint.ioid \"Output\" }\n"
           "pcm.microphone { type file slave.pcm \"nullpcm\" file \"/dev/null\" infile \""
        << (folder / "in.raw") << "\" format \"raw\" hint.description \"Test microphone\" hint.ioid \"Input\" }\n";
    const std::vector<float> mono = Tone(1000, -20, kDeviceRate, 5);
    // Both channels carry the tone as interleaved 32-bit floats, 240000 frames or 1920000 bytes; a
    // raw file has no header to state this.
    std::vector<float> stereo(2 * mono.size());
    for (size_t n = 0; n < mono.size(); ++n)
        stereo[2 * n] = stereo[2 * n + 1] = mono[n];
    std::ofstream(folder / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(stereo.data()), static_cast<std::streamsize>(stereo.size() * 4));
    Platform::Audio::CAlsaBackend backend;
    std::string sError;
    ASSERT_TRUE(backend.LoadConfiguration(folder / "asoundrc", sError)) << sError;
    const Platform::Audio::CScopedAudioBackend scope(backend);

    std::string sMicrophone = "Test microphone";
    std::string sSpeaker = "Test speaker";
    const int32_t iMicrophone = FindAudioDevice(kAudioCapture, sMicrophone);
    const int32_t iSpeaker = FindAudioDevice(kAudioPlayback, sSpeaker);
    ASSERT_NE(-1, iMicrophone);
    ASSERT_NE(-1, iSpeaker);

    std::mutex mutex;
    std::condition_variable signal;
    std::vector<float> levels;
    struct TContext
    {
        std::mutex& mutex;
        std::condition_variable& signal;
        std::vector<float>& levels;
    } context {mutex, signal, levels};
    CThreadPool pool;
    pool.Init();
    TimersV2::_Private::TimersImplementation timers;
    ASSERT_TRUE(timers.Init(pool));
    CAudioTest test(std::make_unique<CAudioTestVoiceEngine>(), timers);
    test.Initialize(
        [](uintptr_t uiUser, uint32_t uiCode, uint32_t uiValue) {
            auto& c = *reinterpret_cast<TContext*>(uiUser);
            const std::lock_guard hold(c.mutex);
            if (uiCode == CAudioTest::InputLevel)
                c.levels.push_back(CAudioTest::LevelOf(uiValue));
            c.signal.notify_all();
        },
        reinterpret_cast<uintptr_t>(&context));
    test.StartInputLevelTest(iMicrophone, iSpeaker);
    {
        // An EXPECT and not an ASSERT guards the wait, so that the shutdown below still runs after
        // a failure. The hold ends with the block and leaves the mutex free for callbacks.
        std::unique_lock hold(mutex);
        // The tone heard by the meter: the infile's samples were captured.
        EXPECT_TRUE(signal.wait_for(hold, std::chrono::seconds(20), [&] {
            return std::any_of(levels.begin(), levels.end(), [](float f) { return std::abs(f + 20.0f) <= 3.0f; });
        }));
    }
    test.Terminate();
    timers.Stop();
    pool.StopAll();
}

} // namespace
} // namespace Zeq::Ng
