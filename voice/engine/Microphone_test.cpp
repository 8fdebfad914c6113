// The wave-in microphone on in-memory wave-in devices and the test clock.
#include "voice/engine/Microphone.h"

#include <chrono>
#include <cmath>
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

// Keeps what the microphone delivers. The mutex is needed where the real frame thread delivers
// while the test looks on.
struct TMicFrames
{
    std::mutex mutex;
    std::vector<std::vector<int16_t>> frames;
    std::vector<uint64_t> times;
    std::vector<bool> modified;

    static void Deliver(void* pUser, const int16_t* pSamples, int iBytes, uint64_t uiTime, bool bModified)
    {
        auto* p = static_cast<TMicFrames*>(pUser);
        const std::lock_guard lock(p->mutex);
        // Copies the samples, because the microphone reuses their memory; the length arrives in
        // bytes, two to a sample.
        p->frames.emplace_back(pSamples, pSamples + iBytes / 2);
        p->times.push_back(uiTime);
        p->modified.push_back(bModified);
    }
};

class MicrophoneTest : public VoiceTraceFixture
{
protected:
    void SetUp() override
    {
        VoiceTraceFixture::SetUp();
        // Ties the test clock to the backend, so that AdvanceMs moves the arrival stamps along
        // with the recorded sound.
        m_backend.AttachTickSource(&m_ticks);
    }

    // Devices are numbered in the order they are added, and Init below picks one by that number.
    CMemoryAudioDevice& Add(const std::string& sName = "Microphone")
    {
        auto& device = m_backend.AddDevice(EDataFlow::Capture, sName, sName);
        std::vector<float> nearEnd(48000 * 2, 0.25f);
        device.SetNearEnd(std::move(nearEnd));
        return device;
    }

    bool Init(int iRate = 8000, int iDevice = 0, bool bMixer = false, Zeq::Platform::CRecursiveMutex* pLock = nullptr)
    {
        // The frame size is 20 ms of 16-bit mono: 8000 / 25 = 320 bytes.
        return m_mic.Init(&m_config, pLock, &m_frames, &TMicFrames::Deliver, nullptr, iRate / 25, iRate, 50, iDevice,
            bMixer);
    }

    // A buffer returned by the driver at uiMs on the millisecond clock.
    void Arrive(uint32_t uiIndex, uint64_t uiMs)
    {
        m_ticks.Set(uiMs);
        // Reports a full buffer straight to the microphone, so a test chooses the arrival time
        // freely without running the device.
        m_mic.OnBufferDone(uiIndex, static_cast<uint32_t>(m_mic.GetBufferBytes()));
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(CMicrophone::kWorked, m_mic.FramePass());
    }

    bool Contains(const std::string& sPrefix)
    {
        // Matches the start of a message, so tests can leave out the changing tail.
        for (const auto& s : m_trace.Messages())
            if (s.rfind(sPrefix, 0) == 0)
                return true;
        return false;
    }

    Zeq::Platform::CTestTickSource m_ticks { 100000 };
    Zeq::Platform::CScopedTickSource m_tickScope { m_ticks };
    CMemoryAudioBackend m_backend;
    CScopedAudioBackend m_scope { m_backend };
    CDeviceConfiguration m_config;
    TMicFrames m_frames;
    // Declared last and so destroyed first: its destructor calls Stop, which still uses the
    // configuration, the backend and the clock above.
    CMicrophone m_mic;
};

TEST_F(MicrophoneTest, TheTimingStartsFromTheStoredRecordOrTheDefaults)
{
    Add();
    // Stays in force over Stop and Init, so one call serves the whole test.
    m_mic.DriveByHand();
    ASSERT_TRUE(Init());
    EXPECT_EQ(200000.0f, m_mic.GetTiming().StepSize);
    EXPECT_EQ(199992.171875f, m_mic.GetTiming().TimeLine1);
    EXPECT_EQ(-196469.265625f, m_mic.GetTiming().TimeLine2);
    m_mic.Stop();
    for (const auto& [fStored, fUsed] : { std::pair { 260000.0f, 200000.0f }, std::pair { 240000.0f, 240000.0f } }) {
        // Inserted after Stop, which writes its own record under the same key. 260000 lies outside
        // 150000 to 250000 and falls back, 240000 is kept, and the filter state of 1 and 2 is
        // taken over in both cases.
        m_config.MicSpecific().Insert("Microphone_48000", MicSpecificValues { fStored, 1.0f, 2.0f });
        ASSERT_TRUE(Init());
        EXPECT_EQ(fUsed, m_mic.GetTiming().StepSize);
        EXPECT_EQ(1.0f, m_mic.GetTiming().TimeLine1);
        m_mic.Stop();
    }
}

TEST_F(MicrophoneTest, BuffersAndDecimationByDevice)
{
    Add("Microphone");
    Add("ess 1969 AudioDrive");
    m_mic.DriveByHand();
    const struct
    {
        int iDevice;
        int iRate;
        int iBytes;
        int iFactor;
    } kCases[] = { { 0, 8000, 1920, 6 }, { 0, 16000, 1920, 3 }, { 1, 8000, 320, 1 } };
    // The second device is named in lower case and still gets the special handling: 8000 / 25 =
    // 320 bytes and no decimation. The others record 1920 bytes and divide 48000 by the call rate.
    for (const auto& c : kCases) {
        ASSERT_TRUE(Init(c.iRate, c.iDevice));
        EXPECT_EQ(c.iBytes, m_mic.GetBufferBytes());
        EXPECT_EQ(c.iFactor, m_mic.GetDecimation());
        m_mic.Stop();
    }
    // 48000 divided by 22050 leaves 3900, so Init refuses before it opens the device.
    EXPECT_FALSE(Init(22050));
    EXPECT_TRUE(Contains("CVoipTransport::CMicrophone::Init - Call rate 22050 does not divide 48000"));
}

TEST_F(MicrophoneTest, RecordedFramesCarryTheModelTime)
{
    Add();
    m_mic.DriveByHand();
    ASSERT_TRUE(Init());
    ASSERT_TRUE(m_mic.StartSampling());
    for (int i = 0; i < 5; ++i) {
        m_backend.AdvanceMs(20);
        // Runs until the queue is empty, so the next 20 ms start without a backlog.
        while (m_mic.FramePass() == CMicrophone::kWorked) { }
    }
    ASSERT_EQ(5u, m_frames.frames.size());
    EXPECT_EQ(160u, m_frames.frames[0].size());
    // The first arrival stamp is the clock minus 2 ms; then the model steps.
    EXPECT_EQ((100000 + 20 - 2) * 10000ull, m_frames.times[0]);
    // The model adds the step without its fraction, so four steps may come out slightly short of
    // 800000.
    EXPECT_NEAR(static_cast<double>(m_frames.times[0] + 4 * 200000), static_cast<double>(m_frames.times[4]), 2);
}

TEST_F(MicrophoneTest, AnOutlierIsFilteredAsOneStep)
{
    Add();
    m_mic.DriveByHand();
    ASSERT_TRUE(Init());
    Arrive(0, 200000);
    // 130 ms after the first buffer, 6.5 times the step of 20 ms and so above the limit of 6.
    Arrive(1, 200130);
    EXPECT_TRUE(Contains("Outlier detected, Previous time = 1999980000 Newtime = 2001280000 Ratio=6.500000"));
    EXPECT_NEAR(200000.0, m_mic.GetTiming().StepSize, 1);
}

TEST_F(MicrophoneTest, AConstantDifferenceReanchorsAtThe17thBuffer)
{
    Add();
    m_mic.DriveByHand();
    ASSERT_TRUE(Init());
    Arrive(0, 200000);
    // From here on every buffer comes early. One short interval pulls the
    // smoothed step a hair below 20 ms, so 4 ms early counts 3 ms a buffer
    // towards the 50 ms limit, which the 17th passes.
    for (uint32_t k = 1; k <= 17; ++k)
        Arrive(k % 50, 200000 + 20 * k - 4);
    // The anchoring buffer and the 17 early ones; re-anchoring drops no frame.
    ASSERT_EQ(18u, m_frames.times.size());
    // Until the 17th the model keeps its own steps, then takes the arrival.
    EXPECT_NEAR(static_cast<double>(m_frames.times[0] + 16 * 200000), static_cast<double>(m_frames.times[16]), 20);
    // The count reaches 17 * 3 = 51 here, and the frame carries its own arrival stamp: 200336 ms
    // less 2 ms.
    EXPECT_EQ((200000 + 20 * 17 - 4 - 2) * 10000ull, m_frames.times[17]);
    // One buffer earlier the count is 48, so the model still runs ahead of the arrival.
    EXPECT_GT(m_frames.times[16], (200000 + 20 * 16 - 4 - 2) * 10000ull);
}

TEST_F(MicrophoneTest, WakeDeliversNothingAndMutedFramesAreZeros)
{
    Add();
    m_mic.DriveByHand();
    ASSERT_TRUE(Init());
    m_mic.Wake();
    // The entry is taken from the queue, hence kWorked, but its index of -1 belongs to no buffer.
    EXPECT_EQ(CMicrophone::kWorked, m_mic.FramePass());
    EXPECT_TRUE(m_frames.frames.empty());
    m_mic.SetMicrophoneMuted(true);
    Arrive(0, 200000);
    ASSERT_EQ(1u, m_frames.frames.size());
    EXPECT_EQ(std::vector<int16_t>(160, 0), m_frames.frames[0]);
    // Muting sets the flag, which tells the receiver that the samples are not those recorded.
    EXPECT_TRUE(m_frames.modified[0]);
}

TEST_F(MicrophoneTest, TheTimingRecordSurvivesStopInitAndTheConfigurationText)
{
    Add();
    m_mic.DriveByHand();
    ASSERT_TRUE(Init());
    Arrive(0, 200000);
    // Intervals of 21 ms pull the smoothed step slowly above 200000. The 40 buffers use separate
    // indices below the count of 50.
    for (uint32_t k = 1; k < 40; ++k)
        Arrive(k, 200000 + 21 * k);
    const float fStep = m_mic.GetTiming().StepSize;
    EXPECT_GT(fStep, 200000.0f);
    m_mic.Stop();
    MicSpecificValues stored;
    ASSERT_TRUE(m_config.MicSpecific().Get("Microphone_48000", stored));
    // Stored as a number, so it is equal to the last bit; the trip through the text below is
    // allowed a small rounding.
    EXPECT_EQ(fStep, stored.StepSize);
    CDeviceConfiguration copy;
    copy.Load(m_config.Save(1, 0));
    MicSpecificValues loaded;
    ASSERT_TRUE(copy.MicSpecific().Get("Microphone_48000", loaded));
    EXPECT_NEAR(fStep, loaded.StepSize, 0.01);
    ASSERT_TRUE(Init());
    // The learned step lies within 15 to 25 ms, so the next Init takes it over unchanged.
    EXPECT_EQ(fStep, m_mic.GetTiming().StepSize);
}

TEST_F(MicrophoneTest, AVanishedDriverEndsTheThread)
{
    auto& device = Add();
    m_mic.DriveByHand();
    ASSERT_TRUE(Init());
    // Set after Init, so the first round of AddBuffer succeeds and the failure meets the buffer
    // that FramePass gives back.
    device.FailStep(EMemoryStep::WaveInAdd, -ENODEV);
    m_ticks.Set(200000);
    m_mic.OnBufferDone(0, 1920);
    EXPECT_EQ(CMicrophone::kEnd, m_mic.FramePass());
    EXPECT_TRUE(Contains("CVoipTransport::CMicrophone::HandleMicFrameThread - Driver stopped, quit processing"));
}

TEST_F(MicrophoneTest, TheRateRatioAnswersAfter500Estimates)
{
    auto& device = m_backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone", TMemoryDeviceSetup { MakeFloatFormat(2, 48000), 100000, 30000, 0 });
    (void)device;
    m_mic.DriveByHand();
    ASSERT_TRUE(Init());
    ASSERT_TRUE(m_mic.StartSampling());
    double dRatio = 0;
    int iBuffers = 0;
    // The ratio is asked for before each further 20 ms; the bound of 700 ends the loop if no
    // answer comes.
    while (!m_mic.GetRateRatio(&dRatio) && iBuffers < 700) {
        m_backend.AdvanceMs(20);
        while (m_mic.FramePass() == CMicrophone::kWorked)
            ++iBuffers;
    }
    // 600 buffers of 20 ms are 12 s on the test clock.
    EXPECT_EQ(600, iBuffers);
    // Sound and clock advance together, so the measured rate matches the nominal one.
    EXPECT_NEAR(1.0, dRatio, 1e-3);
}

TEST_F(MicrophoneTest, MixerControlEnforcesTheMicrophoneUntilStop)
{
    auto& device = Add();
    auto pMixer = std::make_shared<CFixtureMixer>();
    const uint32_t uiRecording = pMixer->AddLine(EMixerLineType::Recording, "Capture");
    const uint32_t uiLine = pMixer->AddLine(EMixerLineType::Line, "Line", uiRecording);
    pMixer->AddControl(uiLine, EMixerControlType::Volume, "Line", 1);
    const uint32_t uiMic = pMixer->AddLine(EMixerLineType::Microphone, "Mic", uiRecording);
    pMixer->AddControl(uiMic, EMixerControlType::Volume, "Mic", 1);
    const uint32_t uiSelector = pMixer->AddControl(
        uiRecording, EMixerControlType::Selector, "Capture Source", 0, { { uiLine, "Line" }, { uiMic, "Mic" } });
    // Starts with the line input selected, so that both the switch by Init and the return by Stop
    // show.
    pMixer->SelectDirectly(uiSelector, 0);
    device.SetMixer(pMixer);
    m_mic.DriveByHand();
    ASSERT_TRUE(Init(8000, 0, true));
    EXPECT_EQ((std::vector<bool> { false, true }), pMixer->Selection(uiSelector));
    m_mic.Stop();
    EXPECT_EQ((std::vector<bool> { true, false }), pMixer->Selection(uiSelector));
}

TEST_F(MicrophoneTest, StopEndsTheThreadWhileTheOwnerHoldsTheLock)
{
    Add();
    Zeq::Platform::CRecursiveMutex lock;
    // Held by the test thread to the end, so the frame thread can never get the lock.
    const Zeq::Platform::CRecursiveMutexGuard guard(lock);
    ASSERT_TRUE(Init(8000, 0, false, &lock));
    ASSERT_TRUE(m_mic.StartSampling());
    for (int i = 0; i < 10; ++i) {
        m_backend.AdvanceMs(20);
        // Real time, in which the frame thread can take a buffer and begin to wait for the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Returns only because the waiting thread keeps checking the stop event; a plain wait for the
    // lock would block the join forever. It also has to happen before the local lock is gone,
    // since m_mic outlives it.
    m_mic.Stop();
    EXPECT_TRUE(m_frames.frames.empty());
}

TEST(MicrophoneAlsa, CapturesAFilePcmsSamplesDecimated)
{
    const Zeq::Platform::CTestFolder folder;
    // 1 s of a 1 kHz tone, 16-bit mono at 48 kHz.
    std::vector<int16_t> input(48000);
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = static_cast<int16_t>(std::lround(8192 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(n) / 48000)));
    std::ofstream(folder / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * 2));
    std::ofstream(folder / "asoundrc") << "pcm.nullpcm { type null }\n"
                                          "pcm.filein { type file slave.pcm \"nullpcm\" file \"/dev/null\" infile \""
                                       << (folder / "in.raw") << "\" format \"raw\" }\n";
    CAlsaBackend backend;
    std::string sError;
    ASSERT_TRUE(backend.LoadConfiguration(folder / "asoundrc", sError)) << sError;
    const CScopedAudioBackend scope(backend);
    TMicFrames frames;
    CDeviceConfiguration config;
    CMicrophone mic;
    ASSERT_TRUE(mic.Init(&config, nullptr, &frames, &TMicFrames::Deliver, nullptr, 320, 8000, 50, 1, false));
    ASSERT_TRUE(mic.StartSampling());
    // Waits for 20 frames from the real thread, for at most about 5 s.
    for (int i = 0; i < 1000; ++i) {
        {
            const std::lock_guard lock(frames.mutex);
            if (frames.frames.size() >= 20)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Joins the frame thread, so the frames no longer change while they are checked.
    mic.Stop();
    const std::lock_guard lock(frames.mutex);
    ASSERT_GE(frames.frames.size(), 20u);
    double dPower = 0;
    // Frame 15 starts 300 ms into the recording, well after the start of the filters, and holds 20
    // whole periods of the tone.
    for (int16_t s : frames.frames[15])
        dPower += static_cast<double>(s) * s;
    EXPECT_EQ(160u, frames.frames[15].size());
    // A sine with a peak of 8192 has an effective value of about 5793; the margin leaves room for
    // the filters.
    EXPECT_NEAR(8192 / std::sqrt(2.0), std::sqrt(dPower / 160), 900);
}

} // namespace
} // namespace VoiceEngine
