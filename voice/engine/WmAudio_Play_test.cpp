// The shared-stream loudspeaker on in-memory devices, and once on ALSA's
// file and null PCMs.
#include "voice/engine/WmAudio_Play.h"

#include <chrono>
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

// The player is the last member and so is destroyed first, while the backend is still installed.
// Add has to run before m_pSpeaker is used, and m_iCallRate must equal the rate given to Init,
// since it sets the frame size.
class WmAudioPlayTest : public VoiceTraceFixture
{
protected:
    void Add(const TMemoryDeviceSetup& setup = {})
    {
        m_pSpeaker = &m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers", setup);
    }

    void PlayFrames(int iCount, int16_t sValue = 1000)
    {
        // A fiftieth of a second per frame: 160 samples, or 320 bytes, at 8000 Hz.
        const std::vector<int16_t> frame(static_cast<size_t>(m_iCallRate / 50), sValue);
        for (int i = 0; i < iCount; ++i)
            m_play.Play(frame.data(), static_cast<int>(frame.size() * 2));
    }

    bool Contains(const std::string& sLine)
    {
        const auto v = m_trace.Messages();
        return std::find(v.begin(), v.end(), sLine) != v.end();
    }

    CMemoryAudioBackend m_backend;
    CScopedAudioBackend m_scope { m_backend };
    const TGuid m_guid = NewGuid();
    CMemoryAudioDevice* m_pSpeaker = nullptr;
    int m_iCallRate = 8000;
    CWmAudio_Play m_play;
};

TEST_F(WmAudioPlayTest, TheStreamStartsWithTheSecondFrame)
{
    Add();
    ASSERT_TRUE(m_play.Init(nullptr, nullptr, &m_guid, 8000, 3000, "Speakers"));
    EXPECT_EQ(24.0, m_play.GetDeviceBytesPerCallByte());
    PlayFrames(1);
    // 20 ms at 48000 Hz are 960 frames of 8 bytes. Divided by 24 they are the 320 call bytes that
    // went in.
    EXPECT_EQ(7680u, m_play.GetRenderPending());
    EXPECT_EQ(320, m_play.GetBufferedBytes());
    // The clock moves on while one frame is queued, and nothing may be played yet. After the
    // second frame the same 20 ms play 960 frames.
    m_backend.AdvanceMs(20);
    EXPECT_EQ(0u, m_pSpeaker->PlayedFrames());
    PlayFrames(1);
    m_backend.AdvanceMs(20);
    EXPECT_EQ(960u, m_pSpeaker->PlayedFrames());
    // The value is GetLatency's lower bound, which applies because the endpoint's own latency is
    // smaller.
    EXPECT_EQ(60, m_play.GetLatency());
}

TEST_F(WmAudioPlayTest, AMuteWritesEveryBufferSilentAndTheStreamRuns)
{
    Add();
    m_iCallRate = 16000;
    ASSERT_TRUE(m_play.Init(nullptr, nullptr, &m_guid, m_iCallRate, 3000, "Speakers"));
    m_play.SetSilent(true);
    EXPECT_TRUE(m_play.IsSilent());
    PlayFrames(3);
    m_backend.AdvanceMs(60);
    // One silent write per frame, including the one queued before the stream ran.
    EXPECT_EQ(3, m_pSpeaker->SilentWrites());
    const std::vector<uint8_t> played = m_pSpeaker->Played();
    // Allows for one device frame of 8 bytes less than the three buffers. The input samples are
    // 1000, so zeros in the recording come from the mute.
    EXPECT_GE(played.size(), 3u * 7680 - 8);
    EXPECT_EQ(std::vector<uint8_t>(played.size(), 0), played);
}

TEST_F(WmAudioPlayTest, WhatTheRingCannotTakeIsReportedAsNotPlayed)
{
    Add();
    // 100 ms in the endpoint and 100 ms in the ring: ten frames.
    ASSERT_TRUE(m_play.Init(nullptr, nullptr, &m_guid, 8000, 100, "Speakers"));
    // The clock stands still while these are written, so nothing drains although the stream has
    // started. Ten frames of 7680 bytes are 76800, exactly the two halves of 38400, and the
    // eleventh finds no room at all.
    PlayFrames(10);
    EXPECT_FALSE(Contains("Playout difference org=320 playedout=0"));
    PlayFrames(1);
    EXPECT_TRUE(Contains("Playout difference org=320 playedout=0"));
    EXPECT_EQ(2u * 38400, m_play.GetRenderPending());
    // Playing 20 ms makes room in the endpoint, so the flush has somewhere to move the ring's
    // data.
    m_backend.AdvanceMs(20);
    EXPECT_TRUE(m_play.FlushRing());
}

// At 44100 Hz a call byte is 2.75625 device frames, so the division often leaves an odd byte count
// and the rounding is put to work. The steps of 997 clock units match no frame length, and the
// second query asks for a moment up to 11063 units ahead.
TEST_F(WmAudioPlayTest, ThePlayOutPositionIsEvenForEveryInput)
{
    TMemoryDeviceSetup setup;
    setup.format = MakeIntegerFormat(2, 44100, 16);
    Add(setup);
    ASSERT_TRUE(m_play.Init(nullptr, nullptr, &m_guid, 8000, 3000, "Speakers"));
    PlayFrames(20);
    const uint64_t uiStart = m_backend.GetTime();
    for (int iStep = 0; iStep < 300; ++iStep) {
        m_backend.Advance(997);
        const int32_t iPosition = m_play.GetLastSpeakerPlayOutPosition(0);
        ASSERT_EQ(0, iPosition % 2) << iStep;
        const int32_t iAhead = m_play.GetLastSpeakerPlayOutPosition(m_backend.GetTime() + static_cast<uint64_t>(iStep) * 37);
        ASSERT_EQ(0, iAhead % 2) << iStep;
    }
    // 29.9 ms played of an 8 kHz call: about 478 bytes.
    EXPECT_NEAR(0.0299 * 16000, m_play.GetLastSpeakerPlayOutPosition(uiStart + 299100), 4);
}

TEST_F(WmAudioPlayTest, SetUpFailuresTraceTheirTexts)
{
    Add();
    EXPECT_FALSE(m_play.Init(nullptr, nullptr, &m_guid, 8000, 3000, "Headphones"));
    EXPECT_TRUE(Contains("CWmAudio_Play::Init - Could not initialize device [Headphones-No matching device present]"));
    m_pSpeaker->FailStep(EMemoryStep::Initialize, -5);
    EXPECT_FALSE(m_play.Init(nullptr, nullptr, &m_guid, 8000, 3000, "Speakers"));
    EXPECT_TRUE(
        Contains("CWmAudio_Play::Play_prepare for [Speakers] failed, reason [Failed Initializing device [-5]]"));
    // The player still exists, so the failed Init itself must have closed the endpoint.
    EXPECT_EQ(0, m_pSpeaker->OpenClients());
    EXPECT_FALSE(m_play.IsPrepared());
    // Nothing is played without a device.
    int iPlayed = -1;
    bool bReset = false;
    const int16_t frame[160] = {};
    m_play.OnSpeakerData(frame, 320, &iPlayed, &bReset);
    EXPECT_EQ(0, iPlayed);
}

TEST_F(WmAudioPlayTest, EachDisconnectReasonHasItsTrace)
{
    Add();
    ASSERT_TRUE(m_play.Init(nullptr, nullptr, &m_guid, 8000, 3000, "Speakers"));
    ExpectEachDisconnectReasonTraced(m_trace, m_pSpeaker->Info().sId, m_guid, "Speakers");
}

// The device thread rewrites the player's fields while it holds the lock, so the test reads them
// under the same lock. Two frames are played first, so the stream is already running when the
// format changes.
TEST_F(WmAudioPlayTest, AFormatChangeReopensOnTheDeviceThreadUnderTheLock)
{
    Add();
    Zeq::Platform::CRecursiveMutex lock;
    ASSERT_TRUE(m_play.Init(&lock, nullptr, &m_guid, 8000, 3000, "Speakers"));
    PlayFrames(2);
    // Until the endpoint changes, nothing waits for it to.
    EXPECT_EQ(0, CountThreadsNamed("WmAudioPlayDev"));
    m_pSpeaker->ChangeFormat(MakeIntegerFormat(1, 16000, 16));
    bool bChanged = false;
    for (int i = 0; i < 1000 && !bChanged; ++i) {
        {
            const Zeq::Platform::CRecursiveMutexGuard guard(lock);
            // 16000 Hz mono with 16 bits gives 2 * 16000 / 16000, or 2 device bytes per call byte,
            // where the old format gave 24. The value thus tells the reopened stream from the
            // first one.
            bChanged = m_play.IsPrepared() && m_play.GetDeviceBytesPerCallByte() == 2.0;
        }
        // Sleeps with the lock released, so the device thread can take it. The loop gives up after
        // about ten seconds.
        if (!bChanged)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(bChanged);
    // The thread outlives the change and goes on waiting for further requests.
    EXPECT_EQ(1, WaitForThreadsNamed("WmAudioPlayDev", 1));
    EXPECT_TRUE(Contains("Device [Speakers] is disconnected, Format changed"));
    // The old format's bytes were dropped; the stream runs at once.
    const Zeq::Platform::CRecursiveMutexGuard guard(lock);
    EXPECT_EQ(0u, m_play.GetRenderPending());
    // One frame is enough this time, because ChangeDevice starts the stream itself. It comes to
    // 320 device frames of 2 bytes.
    PlayFrames(1);
    EXPECT_EQ(640u, m_play.GetRenderPending());
    m_backend.AdvanceMs(20);
    EXPECT_EQ(320u, m_pSpeaker->PlayedFrames());
}

TEST(WmAudioPlayAlsa, RendersIntoAFilePcm)
{
    const Zeq::Platform::CTestFolder folder;
    // The file PCM writes what it is given to out.raw and passes it on to the null PCM, so no
    // sound hardware is needed. Its hint description is the name that Init looks for.
    std::ofstream(folder / "asoundrc") << "pcm.nullpcm { type null }\n"
                                          "pcm.fileout { type file slave.pcm \"nullpcm\" file \""
                                       << (folder / "out.raw") << "\" format \"raw\" hint.description \"File speaker\" }\n";
    CAlsaBackend backend;
    std::string sError;
    ASSERT_TRUE(backend.LoadConfiguration(folder / "asoundrc", sError)) << sError;
    const CScopedAudioBackend scope(backend);
    const TGuid guid = NewGuid();
    {
        CWmAudio_Play play;
        ASSERT_TRUE(play.Init(nullptr, nullptr, &guid, 8000, 3000, "File speaker"));
        const std::vector<int16_t> frame(160, 2000);
        for (int i = 0; i < 10; ++i)
            play.Play(frame.data(), 320);
        // Stopped, and then destroyed by the end of the block, before the file is measured.
        play.Stop();
    }
    std::ifstream file(folder / "out.raw", std::ios::binary | std::ios::ate);
    // Opened at its end, the file's read position is its size. Ten frames of 320 call bytes at 24
    // device bytes each are 76800.
    EXPECT_EQ(10 * 7680, static_cast<int>(file.tellg()));
}

} // namespace
} // namespace VoiceEngine
