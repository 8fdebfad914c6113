// The device layer's data operations on in-memory devices: capture frames
// and their stamps, the measured capture rate, the render ring, play-out
// positions and the measured render rate.
#include <cstring>
#include <gtest/gtest.h>

#include "testing/audio/MemoryAudioBackend.h"
#include "voice/engine/WmAudioDeviceTesting.h"

namespace VoiceEngine {
namespace {

using namespace Zeq::Testing::Audio;

// One second in 100 ns units. It is not 0 because the device code reads a frame time or reference
// time of 0 as not set.
constexpr uint64_t kStart = 10000000;

// Runs the capture side on an in-memory microphone. The tests move time with AdvanceMs, so stamps
// can be compared with computed values.
class CaptureFrameTest : public ::testing::Test
{
protected:
    // iDevicePeriod is the packet length in 100 ns units, 100000 for 10 ms, and dPpm is how much
    // faster than nominal the device's clock runs. The endpoint must be opened before the stream,
    // and the stream before it starts. A failed ASSERT here leaves only this helper, not the
    // calling test.
    void Open(int64_t iDevicePeriod, double dPpm = 0)
    {
        TMemoryDeviceSetup setup;
        setup.iDefaultPeriod = iDevicePeriod;
        setup.dPpm = dPpm;
        m_pMic = &m_backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone", setup);
        std::string sError;
        ASSERT_TRUE(m_device.OpenByName(&m_guid, "Microphone", CWmAudioDevice::eCapture, sError)) << sError;
        TAudioFormat format;
        ASSERT_TRUE(m_device.OpenCaptureStream(20, 3000, format, sError)) << sError;
        ASSERT_TRUE(m_device.StartCapture());
    }

    // A frame is 20 ms at 48 kHz: 960 frames of 8 bytes. The size is checked only when a frame
    // came, since false is an expected answer in many tests.
    bool Read(uint64_t& uiTime)
    {
        const uint8_t* pData = nullptr;
        int iBytes = 0;
        const bool b = m_device.ReadCaptureFrame(&pData, &iBytes, &uiTime);
        if (b) {
            EXPECT_EQ(960 * 8, iBytes);
        }
        return b;
    }

    // When frame k's first sample was captured, with the device's clock.
    static double TrueTime(uint64_t k, double dPpm = 0)
    {
        // Frames lie 200,000 units apart at 0 ppm and about 199,800 at 1000 ppm.
        return static_cast<double>(kStart) + static_cast<double>(k) * 960 * 1e7 / (48000 * (1 + dPpm * 1e-6));
    }

    // Members are destroyed in reverse order, so the device goes before the scope and the backend
    // it was opened on.
    CMemoryAudioBackend m_backend { kStart };
    CScopedAudioBackend m_scope { m_backend };
    const TGuid m_guid = NewGuid();
    CMemoryAudioDevice* m_pMic = nullptr;
    CTestDevice m_device;
};

// One packet holds 480 frames, half of what a frame needs, so the first read of each round only
// accumulates. The third read drops the returned frame and finds no packet.
TEST_F(CaptureFrameTest, TenMillisecondPacketsGiveAFrameEverySecondOne)
{
    Open(100000);
    for (uint64_t k = 0; k < 5; ++k) {
        uint64_t uiTime = 0;
        m_backend.AdvanceMs(10);
        EXPECT_FALSE(Read(uiTime));
        m_backend.AdvanceMs(10);
        ASSERT_TRUE(Read(uiTime));
        EXPECT_EQ(kStart + k * 200000, uiTime);
        EXPECT_FALSE(Read(uiTime));
    }
}

TEST_F(CaptureFrameTest, AFramesStampIsItsFirstSamplesCaptureTime)
{
    // 15 ms packets: frames start inside packets.
    Open(150000);
    // Packets of 720 frames leave 480, 240 and then 0 frames over, so four packets give three
    // frames and 40 packets give 30. The tolerance is the length of one sample.
    uint64_t k = 0;
    for (int i = 0; i < 40; ++i) {
        m_backend.AdvanceMs(15);
        uint64_t uiTime = 0;
        if (Read(uiTime)) {
            EXPECT_NEAR(TrueTime(k), static_cast<double>(uiTime), 1e7 / 48000) << k;
            ++k;
        }
    }
    EXPECT_EQ(30u, k);
}

TEST_F(CaptureFrameTest, ALeftoverFrameComesOnTheNextCallWithoutReading)
{
    // A packet holds 1,440 frames. The first read returns 960 and leaves 480; the second packet
    // raises that to 1,920, enough for two reads. The last stamp is then the one before it plus
    // exactly 200,000.
    Open(300000);
    uint64_t uiTimes[3] = {};
    m_backend.AdvanceMs(30);
    ASSERT_TRUE(Read(uiTimes[0]));
    m_backend.AdvanceMs(30);
    ASSERT_TRUE(Read(uiTimes[1]));
    ASSERT_TRUE(Read(uiTimes[2]));
    EXPECT_EQ(kStart, uiTimes[0]);
    EXPECT_EQ(uiTimes[1] + 200000, uiTimes[2]);
    uint64_t uiTime = 0;
    EXPECT_FALSE(Read(uiTime));
}

TEST_F(CaptureFrameTest, ATimestampErrorAdvancesByExactlyOneFrame)
{
    // 20 ms packets of a clock 1000 ppm fast: frames 199,800 apart.
    Open(200000, 1000);
    uint64_t uiTimes[4] = {};
    for (uint64_t& uiTime : uiTimes) {
        m_backend.AdvanceMs(20);
        ASSERT_TRUE(Read(uiTime));
    }
    // This shows that ordinary stamps follow the device's own clock, so the flagged packet's full
    // 200,000 step below can be told apart from them.
    EXPECT_NEAR(199800, static_cast<double>(uiTimes[3] - uiTimes[2]), 1);
    m_pMic->ScriptNextPacketFlags(kPacketTimestampError);
    uint64_t uiTime = 0;
    m_backend.AdvanceMs(20);
    ASSERT_TRUE(Read(uiTime));
    EXPECT_EQ(uiTimes[3] + 200000, uiTime);
    // The next good packet sets the stamp from its own time again, so the guessed step leaves no
    // lasting offset.
    m_backend.AdvanceMs(20);
    ASSERT_TRUE(Read(uiTime));
    EXPECT_NEAR(TrueTime(5, 1000), static_cast<double>(uiTime), 1e7 / 48000);
}

// Polls for 13 s on a clock 50 ppm fast, whose true rate is 48,002.4. The span between 11.9 s and
// 12.1 s is not checked, so the test does not depend on the exact frame at which the window is
// passed.
TEST_F(CaptureFrameTest, TheMeasuredRateWaitsForTwoAndTenSeconds)
{
    Open(100000, 50);
    double dMeasured = -1;
    int iNominal = 0;
    EXPECT_FALSE(m_device.GetCaptureRate(&dMeasured, &iNominal));
    uint64_t uiTime = 0;
    for (int iMs = 10; iMs <= 13000; iMs += 10) {
        m_backend.AdvanceMs(10);
        Read(uiTime);
        // The first frame needs two packets; before it the rate call returns false.
        if (iMs < 40)
            continue;
        ASSERT_TRUE(m_device.GetCaptureRate(&dMeasured, &iNominal));
        EXPECT_EQ(48000, iNominal);
        // The reference is the first frame after 2 s; 10 s after it, the
        // frame delivered at about 12 s.
        if (iMs <= 11900) {
            ASSERT_EQ(0, dMeasured) << iMs;
        } else if (iMs >= 12100) {
            ASSERT_NEAR(48000 * (1 + 50e-6), dMeasured, 48000 * 1e-6) << iMs;
        }
    }
}

// A nonzero result from the size query releases the stream. Clearing the failure does not bring it
// back, because reading never reopens a stream.
TEST_F(CaptureFrameTest, AVanishedEndpointClosesTheStream)
{
    Open(100000);
    m_backend.AdvanceMs(20);
    m_pMic->FailStep(EMemoryStep::NextPacketSize, -19);
    uint64_t uiTime = 0;
    EXPECT_FALSE(Read(uiTime));
    m_pMic->FailStep(EMemoryStep::NextPacketSize, 0);
    EXPECT_FALSE(Read(uiTime));
    double dMeasured = 0;
    int iNominal = 0;
    EXPECT_FALSE(m_device.GetCaptureRate(&dMeasured, &iNominal));
}

// Runs the render side on an in-memory speaker that records what it played. Open leaves the stream
// stopped, so a test can fill the endpoint before anything is played.
class RenderDataTest : public ::testing::Test
{
protected:
    void Open(int iBufferMs, double dPpm = 0)
    {
        TMemoryDeviceSetup setup;
        setup.dPpm = dPpm;
        m_pSpeaker = &m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers", setup);
        std::string sError;
        ASSERT_TRUE(m_device.OpenByName(&m_guid, "Speakers", CWmAudioDevice::eRender, sError)) << sError;
        TAudioFormat format;
        int iLatency = 0;
        ASSERT_TRUE(m_device.OpenRenderStream(iBufferMs, format, iLatency, sError)) << sError;
    }

    // 20 ms of stereo float whose samples count up from uiFirst.
    static std::vector<uint8_t> Frame(uint32_t uiFirst)
    {
        // 1,920 floats make 7,680 bytes, the unit the tests count in.
        std::vector<float> v(2 * 960);
        for (size_t n = 0; n < v.size(); ++n)
            v[n] = static_cast<float>(uiFirst + n) / 1e6f;
        std::vector<uint8_t> bytes(v.size() * 4);
        std::memcpy(bytes.data(), v.data(), bytes.size());
        return bytes;
    }

    // Returns the bytes the ring accepted, which says nothing about how many reached the endpoint.
    uint32_t Write(const std::vector<uint8_t>& v, bool* pbReset = nullptr)
    {
        uint32_t uiAccepted = 0;
        bool bReset = false;
        m_device.WriteRenderData(v.data(), static_cast<uint32_t>(v.size()), &uiAccepted, &bReset);
        if (pbReset)
            *pbReset = bReset;
        return uiAccepted;
    }

    CMemoryAudioBackend m_backend { kStart };
    CScopedAudioBackend m_scope { m_backend };
    const TGuid m_guid = NewGuid();
    CMemoryAudioDevice* m_pSpeaker = nullptr;
    CTestDevice m_device;
};

// Frames start 10,000 apart but hold only 1,920 samples, so no value repeats and a lost or swapped
// piece would show in the comparison.
TEST_F(RenderDataTest, WhatDoesNotFitWaitsInTheRingInOrder)
{
    Open(100);
    std::vector<uint8_t> all;
    for (uint32_t i = 0; i < 7; ++i) {
        const auto v = Frame(i * 10000);
        EXPECT_EQ(v.size(), Write(v));
        all.insert(all.end(), v.begin(), v.end());
    }
    // 100 ms in the endpoint, 40 ms in the ring.
    EXPECT_EQ(2u * 7680, m_device.RenderRing().Used());
    EXPECT_EQ(7u * 7680, m_device.GetRenderPending());
    // The endpoint is full and not running, so nothing can move. Each 20 ms played later makes
    // room for exactly one waiting frame.
    EXPECT_FALSE(m_device.FlushRenderRing());
    ASSERT_TRUE(m_device.StartRender());
    m_backend.AdvanceMs(20);
    EXPECT_TRUE(m_device.FlushRenderRing());
    EXPECT_EQ(7680u, m_device.RenderRing().Used());
    m_backend.AdvanceMs(20);
    EXPECT_TRUE(m_device.FlushRenderRing());
    EXPECT_FALSE(m_device.FlushRenderRing());
    m_backend.AdvanceMs(200);
    EXPECT_EQ(all, m_pSpeaker->Played());
    EXPECT_EQ(0u, m_device.GetRenderPending());
}

// Nothing plays, so the first two frames fill the endpoint and the next two the ring; the fifth
// write finds no room at all.
TEST_F(RenderDataTest, AFullRingReportsWhatItDidNotTake)
{
    Open(40);
    const auto v = Frame(0);
    uint32_t uiAccepted = 0;
    for (int i = 0; i < 4; ++i)
        uiAccepted += Write(v);
    // 40 ms in the endpoint and 40 ms in a ring capped at that size.
    EXPECT_EQ(4u * 7680, uiAccepted);
    EXPECT_EQ(0u, Write(v));
}

// No sample of Frame(1) is 0, so an all-zero recording can only come from the silent flag. The
// data is still consumed, which keeps play-out moving.
TEST_F(RenderDataTest, AMuteWritesSilentBuffersAndTheStreamRuns)
{
    Open(3000);
    ASSERT_TRUE(m_device.StartRender());
    m_device.SetSilent(true);
    for (int i = 0; i < 3; ++i) {
        Write(Frame(1));
        m_backend.AdvanceMs(20);
    }
    EXPECT_EQ(3, m_pSpeaker->SilentWrites());
    EXPECT_EQ(std::vector<uint8_t>(3 * 7680, 0), m_pSpeaker->Played());
}

// The first write also meets an empty endpoint, but nothing was written before it, so it is no
// reset. After 10 ms half a frame is still queued; after another 100 ms the remaining 30 ms are
// gone.
TEST_F(RenderDataTest, AnEndpointThatRanDryReportsAClockReset)
{
    Open(3000);
    ASSERT_TRUE(m_device.StartRender());
    bool bReset = true;
    Write(Frame(0), &bReset);
    EXPECT_FALSE(bReset);
    m_backend.AdvanceMs(10);
    Write(Frame(0), &bReset);
    EXPECT_FALSE(bReset);
    m_backend.AdvanceMs(100);
    Write(Frame(0), &bReset);
    EXPECT_TRUE(bReset);
}

// The 100 ms lead keeps the endpoint from running dry, which would clear the reference. The
// reference needs a position above 96,000 frames, reached at about 2 s, and the measured rate more
// than 10 s beyond it, hence the limits of 2,000 and 12,000 ms.
TEST_F(RenderDataTest, TheRenderRateWaitsForTwoSecondsAndTenOfAskedPositions)
{
    Open(3000, 100);
    ASSERT_TRUE(m_device.StartRender());
    // 100 ms ahead, then one frame per 20 ms.
    for (int i = 0; i < 5; ++i)
        Write(Frame(0));
    double dMeasured = -1;
    int iNominal = 0;
    EXPECT_FALSE(m_device.GetRenderRate(&dMeasured, &iNominal));
    for (int iMs = 20; iMs <= 12600; iMs += 20) {
        m_backend.AdvanceMs(20);
        Write(Frame(0));
        const uint64_t uiFrames = m_device.EstimatePlayPosition(m_backend.GetTime());
        EXPECT_EQ(m_pSpeaker->PlayedFrames(), uiFrames);
        const bool bRate = m_device.GetRenderRate(&dMeasured, &iNominal);
        if (iMs <= 2000) {
            ASSERT_FALSE(bRate) << iMs;
        }
        if (iMs <= 12000) {
            ASSERT_EQ(0, dMeasured) << iMs;
        }
    }
    EXPECT_EQ(48000, iNominal);
    EXPECT_NEAR(48000 * (1 + 100e-6), dMeasured, 48000 * 1e-6);

    // Running dry clears the pairs; the wait starts over.
    m_backend.AdvanceMs(1000);
    // All written frames have been played by now, so this one call sees the position equal to the
    // written count and clears the pairs.
    m_device.EstimatePlayPosition(m_backend.GetTime());
    EXPECT_FALSE(m_device.GetRenderRate(&dMeasured, &iNominal));
    EXPECT_EQ(0, dMeasured);
}

TEST_F(RenderDataTest, APositionBeforeTheStreamStartedIsZero)
{
    Open(3000);
    EXPECT_EQ(0u, m_device.EstimatePlayPosition(m_backend.GetTime()));
    ASSERT_TRUE(m_device.StartRender());
    Write(Frame(0));
    m_backend.AdvanceMs(10);
    const uint64_t uiNow = m_backend.GetTime();
    // After 10 ms the device is at frame 480. Asking 5 ms ahead adds 240 frames; asking 20 ms back
    // would subtract 960, which is before the start and gives 0.
    EXPECT_EQ(480u, m_device.EstimatePlayPosition(uiNow));
    EXPECT_EQ(720u, m_device.EstimatePlayPosition(uiNow + 50000));
    EXPECT_EQ(0u, m_device.EstimatePlayPosition(uiNow - 200000));
}

} // namespace
} // namespace VoiceEngine
