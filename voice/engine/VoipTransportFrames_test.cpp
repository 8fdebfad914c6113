// The call leg's frame paths and statistics on in-memory devices, every
// device and playout pass driven by hand: the received-size table, the
// decode bound, received-audio processing, DTMF events, the encoded-frame
// callbacks and the statistics records.
#include "voice/engine/VoipTransport.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "client/calls/CallVoiceEngine.h"
#include "platform/TestFolder.h"
#include "voice/engine/base/WaveFile.h"
#include "voice/engine/VoipTransportTesting.h"

namespace VoiceEngine {
namespace {

// Start takes the codec as a plain integer and the size table casts it back to EVocoderType, so
// these values must follow that enumeration.
constexpr int kVoipTransportFramesG711ALaw = 1;
constexpr int kVoipTransportFramesRawPcm8000 = 9;
constexpr int kVoipTransportFramesG729A = 16;

// The fixture itself is the owner handed to OnEvent, while m_frames is the context handed to
// OnFrame. The in-memory devices belong to the base class and so outlive m_transport.
class VoipFramesTest : public VoipDevicesFixture
{
protected:
    void SetUp() override
    {
        VoipDevicesFixture::SetUp();
        // The devices exist by now, and from here nothing is captured or played until a test runs
        // a pass itself, which makes the frame counts repeatable.
        m_transport.DriveByHand();
    }
    bool Start(int iCodec, int iReserve = 18)
    {
        // Start runs only if Init succeeded. Tests may call this again after Stop, with another
        // codec or header reserve.
        return m_transport.Init(&m_lock, nullptr, iReserve, 0, 0, 0, this, &OnFrame, nullptr, &OnEvent, false)
            && m_transport.Start(iCodec, &m_frames);
    }
    void Write(int iBytes, uint16_t usSequence = 1, uint8_t ucFill = 0x55)
    {
        const std::vector<uint8_t> payload(static_cast<size_t>(iBytes), ucFill);
        m_transport.WriteFrame(payload.data(), iBytes, usSequence);
    }
    uint32_t Queued() { return m_transport.GetJitterBuffer().GetQueued(); }
    // 20 ms of capture.
    void Capture(int iFrames)
    {
        // Four passes of 5 ms make one 20 ms frame, so Capture(5) advances 100 ms in 20 passes.
        for (int i = 0; i < 4 * iFrames; ++i) {
            m_backend.AdvanceMs(5);
            m_transport.GetCoreAudioCapture().CapturePass();
        }
    }

    static void OnEvent(void* pOwner, int32_t iEvent, int32_t iValue)
    {
        auto* pThis = static_cast<VoipFramesTest*>(pOwner);
        // The event list is shared with the waiting test, so it is changed only under the mutex,
        // and the signal wakes the wait.
        const std::lock_guard lock(pThis->m_eventMutex);
        pThis->m_events.emplace_back(iEvent, iValue);
        pThis->m_eventSignal.notify_all();
    }
    static void OnConferenceFrame(void* pContext, int32_t iLegId, uint8_t*, int32_t iSize)
    {
        // The context here is the vector given to AddConferenceLeg, not the fixture, so each leg
        // could collect its frames separately.
        static_cast<std::vector<std::pair<int, int>>*>(pContext)->emplace_back(iLegId, iSize);
    }

    CVoipTransport m_transport;
    std::mutex m_eventMutex;
    std::condition_variable m_eventSignal;
    std::vector<std::pair<int32_t, int32_t>> m_events;
};

TEST_F(VoipFramesTest, PayloadsOfTheWrongSizeAreDroppedWithTheTableText)
{
    struct TCase
    {
        int iCodec;
        int iBytes;
        bool bAccepted;
        const char* pszText;
    };
    // Both kinds of limit are covered. G.711 and raw PCM accept one exact size, while G.729A
    // accepts what fits: 90 bytes decode to 9 x 160 = 1440 bytes, within 1466.
    const TCase cases[] = {
        {kVoipTransportFramesG711ALaw, 159, false, "CVoipTransport::WriteFrame - Invalid datasize [159] received ignored, 160 bytes expected"},
        {kVoipTransportFramesG711ALaw, 161, false, "CVoipTransport::WriteFrame - Invalid datasize [161] received ignored, 160 bytes expected"},
        {kVoipTransportFramesG711ALaw, 160, true, nullptr},
        {kVoipTransportFramesRawPcm8000, 320, true, nullptr},
        {kVoipTransportFramesRawPcm8000, 640, false, "CVoipTransport::WriteFrame - Invalid datasize [640] received ignored, 320 bytes expected"},
        {kVoipTransportFramesG729A, 20, true, nullptr},
        // Ten 10-byte frames would decode past the 1466-byte buffer.
        {kVoipTransportFramesG729A, 100, false, "CVoipTransport::WriteFrame - Invalid datasize [100] received ignored, 90 bytes expected"},
        {kVoipTransportFramesG729A, 200, false, "CVoipTransport::WriteFrame - Invalid datasize [200] received ignored, 90 bytes expected"},
        {kVoipTransportFramesG729A, 90, true, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.iCodec) + "/" + std::to_string(c.iBytes));
        ASSERT_TRUE(Start(c.iCodec));
        // Cleared after Start, so that only messages from the write below are compared.
        m_trace.Clear();
        const uint32_t uiBefore = Queued();
        Write(c.iBytes);
        // The difference is checked rather than the total, so frames left from an earlier case
        // cannot disturb the result.
        EXPECT_EQ(c.bAccepted ? 1u : 0u, Queued() - uiBefore);
        if (c.pszText) {
            // The whole list is compared: the refusal must be traced exactly once and with nothing
            // beside it.
            EXPECT_EQ(std::vector<std::string> {c.pszText}, m_trace.Messages());
        } else {
            EXPECT_TRUE(m_trace.Messages().empty());
        }
        m_transport.Stop();
    }
}

TEST_F(VoipFramesTest, AG711FrameReachesTheJitterBufferAsPcm)
{
    ASSERT_TRUE(Start(kVoipTransportFramesG711ALaw));
    Write(160, 1);
    Write(160, 2);
    ASSERT_EQ(2u, Queued());
    ASSERT_TRUE(m_transport.GetJitterBuffer().PlayoutPass(0));
    ASSERT_TRUE(m_transport.GetJitterBuffer().PlayoutPass(0));
    // 160 samples, so 320 bytes of PCM.
    EXPECT_EQ(160, m_transport.GetJitterBuffer().GetPacketSamples());
}

TEST_F(VoipFramesTest, PayloadsOutsideARunningUnheldLegVanishWithoutATrace)
{
    // Nothing is initialised yet, so this must return at the first guard of WriteFrame without
    // touching a vocoder.
    Write(160);
    ASSERT_TRUE(Start(kVoipTransportFramesG711ALaw));
    m_trace.Clear();
    m_transport.Hold();
    Write(160);
    // Three bytes is a wrong size for G.711 and would be traced if the size check ran; the empty
    // trace at the end shows that the hold test comes first.
    Write(3);
    EXPECT_EQ(0u, Queued());
    m_transport.Resume();
    Write(160);
    // Exactly one frame: what arrived during the hold is gone and is not delivered late.
    EXPECT_EQ(1u, Queued());
    m_transport.Stop();
    Write(160);
    Write(3);
    EXPECT_TRUE(m_trace.Messages().empty());
}

TEST_F(VoipFramesTest, ARunOfZeroBytesResetsTheSuppressorOnlyWhenItIsOn)
{
    // Raw PCM passes the bytes as they are; digital silence stays zeros
    // through the DC filter, music does not.
    ASSERT_TRUE(Start(kVoipTransportFramesRawPcm8000));
    const std::vector<uint8_t> silence(320, 0);
    m_transport.WriteFrame(silence.data(), 320, 1);
    // Received-audio processing has not been switched on, so even a frame of pure zeros must leave
    // the counter alone.
    EXPECT_EQ(0u, m_transport.GetReceivedSuppressorResets());
    m_transport.SetReceivedAudioProcessing(true);
    m_transport.WriteFrame(silence.data(), 320, 2);
    EXPECT_EQ(1u, m_transport.GetReceivedSuppressorResets());
    std::vector<uint8_t> tone(320);
    // 37 is odd, so the pattern passes through every byte value once in 256 steps. In these 320
    // bytes only byte 83 is zero (83 x 37 + 1 = 3072, a multiple of 256), far from a run of 40.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<uint8_t>(i * 37 + 1);
    m_transport.WriteFrame(tone.data(), 320, 3);
    EXPECT_EQ(1u, m_transport.GetReceivedSuppressorResets());
}

TEST_F(VoipFramesTest, AHashToneInTheReceivedAudioIsEvent3With35)
{
    ASSERT_TRUE(Start(kVoipTransportFramesG711ALaw));
    CAlignedBuffer<int16_t> tone;
    int iCount = 0;
    ASSERT_TRUE(GenerateDtmfTone('#', 8000, tone, iCount));
    // A separate vocoder plays the remote side. The tone is made at 8000 Hz because G.711 carries
    // that rate.
    auto pEncoder = CVocoder::Create();
    ASSERT_TRUE(pEncoder->Init(kVoipTransportFramesG711ALaw, 320));
    uint16_t usSequence = 0;
    // Only whole frames of 160 samples are sent; a shorter tail of the tone is left out, since the
    // size check would refuse its payload.
    for (int i = 0; i + 160 <= iCount; i += 160) {
        uint8_t payload[160];
        // Holds the room in the buffer before Encode and the encoded size after it.
        int iLength = sizeof(payload);
        ASSERT_TRUE(pEncoder->Encode(tone.Data() + i, 320, payload, iLength));
        m_transport.WriteFrame(payload, iLength, usSequence++);
    }
    std::unique_lock lock(m_eventMutex);
    // The predicate also covers an event that came before the wait began. Ten seconds is only the
    // limit for a failure.
    ASSERT_TRUE(m_eventSignal.wait_for(lock, std::chrono::seconds(10), [&] { return !m_events.empty(); }));
    // 35 is the character code of '#'. Only the first event is compared, so further ones do not
    // matter.
    EXPECT_EQ(std::make_pair(3, 35), m_events.front());
}

TEST_F(VoipFramesTest, EveryEncodedFrameCarriesTheHeaderReserve)
{
    // G.711 gives 160 bytes per frame, so a reserve of 18 makes 178 and no reserve leaves 160.
    for (const auto& [iReserve, iSize] : {std::pair {18, 178}, std::pair {0, 160}}) {
        // Both rounds write to the same vector, so sizes from the first must go before the second
        // is checked.
        m_frames.clear();
        ASSERT_TRUE(Start(kVoipTransportFramesG711ALaw, iReserve));
        Capture(5);
        ASSERT_GE(m_frames.size(), 3u);
        for (int i : m_frames)
            EXPECT_EQ(iSize, i);
        m_transport.Stop();
    }
}

TEST_F(VoipFramesTest, ANarrowbandConferenceSendsTheMainLegsFramesAt8k)
{
    std::vector<std::pair<int, int>> sent;
    // The fixture is passed as the owner of the events; the frames go to the vector given with the
    // leg.
    ASSERT_TRUE(m_transport.InitConference(&m_lock, "", 18, 0, 0, 0, this, &OnConferenceFrame, &OnEvent, false));
    int iMain = 0;
    ASSERT_TRUE(m_transport.AddConferenceLeg(&sent, kVoipTransportFramesG711ALaw, iMain));
    m_transport.RefreshConferenceLeg(iMain);
    ASSERT_TRUE(m_transport.IsStarted());
    Capture(5);
    ASSERT_GE(sent.size(), 3u);
    // The leg runs at 16 kHz but its frames are brought down to 8 kHz before encoding, which is
    // why each carries 160 payload bytes behind the 18 reserved ones.
    for (const auto& [iLeg, iSize] : sent) {
        EXPECT_EQ(iMain, iLeg);
        EXPECT_EQ(18 + 160, iSize);
    }
    // Received main-leg frames are decoded at 8 kHz and played at 16 kHz.
    m_transport.SetReceivedAudioProcessing(true);
    Write(160, 1);
    Write(160, 2);
    ASSERT_TRUE(m_transport.GetJitterBuffer().PlayoutPass(0));
    // 160 decoded samples become 320 in the upsampler. A result of 160 would mean that the frame
    // had been queued at the codec's rate.
    EXPECT_EQ(320, m_transport.GetJitterBuffer().GetPacketSamples());
}

TEST_F(VoipFramesTest, StopSwitchesTheDebugRecordingsOff)
{
    Zeq::Platform::CTestFolder folder;
    ASSERT_TRUE(Start(kVoipTransportFramesG711ALaw));
    m_transport.SetMicSpeakerRecording(true, folder / "VE_MicSpeaker.wav");
    // Switching on a recording that is already running must do no harm to the file checked below.
    m_transport.SetMicSpeakerRecording(true, folder / "VE_MicSpeaker.wav");
    m_transport.SetEcPerformRecording(true, folder / "VE_ECperform.wav");
    Capture(5);
    // Nothing is readable while the files are open: their lengths are not written yet.
    TWaveFormat format;
    std::vector<uint8_t> data;
    EXPECT_FALSE(ReadWaveFile(folder / "VE_MicSpeaker.wav", format, data));
    // No recording is switched off by hand; Stop alone has to finish both files and make them
    // readable.
    m_transport.Stop();
    for (const char* pszName : {"VE_MicSpeaker.wav", "VE_ECperform.wav"}) {
        SCOPED_TRACE(pszName);
        ASSERT_TRUE(ReadWaveFile(folder / pszName, format, data));
        EXPECT_EQ(2, format.usChannels);
        // One 20 ms block is 160 samples x 2 channels x 2 bytes = 640 bytes. At least three blocks
        // must be there, and the next check allows only whole ones.
        EXPECT_GE(data.size(), 3u * 640u);
        EXPECT_EQ(0u, data.size() % 640u);
    }
}

TEST(VoipStatisticsTest, PercentagesOfTheJitterBuffersCounts)
{
    struct TCase
    {
        int32_t iReceived, iLost, iDecisions, iCompressions, iExpansions;
        double dLoss, dCompression, dExpansion;
    };
    // The third row shows the floor on received packets: none received counts as one, so one lost
    // makes 1 / (1 + 1) = 50 percent. Rows without stretch decisions must give 0 rather than
    // divide by zero.
    const TCase cases[] = {
        {0, 0, 0, 0, 0, 0.0, 0.0, 0.0},
        {90, 10, 0, 0, 0, 10.0, 0.0, 0.0},
        {0, 1, 0, 0, 0, 50.0, 0.0, 0.0},
        {1, 0, 4, 1, 3, 0.0, 25.0, 75.0},
        // Counts whose hundredfold passes 32 bits.
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 50.0, 100.0, 0.0},
    };
    for (const TCase& c : cases) {
        TJitterStatistics jitter;
        jitter.iPacketsReceived = c.iReceived;
        jitter.iPacketsLost = c.iLost;
        jitter.iStretchDecisions = c.iDecisions;
        jitter.iCompressions = c.iCompressions;
        jitter.iExpansions = c.iExpansions;
        // A value of -1 must come through unchanged, unlike the lost, compression and expansion
        // counts, which are raised to 0 before the percentages are formed.
        jitter.iLineQuality = -1;
        Zeq::Ng::CCallStatistics statistics;
        CVoipTransport::CopyJitterStatistics(jitter, statistics);
        EXPECT_DOUBLE_EQ(c.dLoss, statistics.dLossPercent);
        EXPECT_DOUBLE_EQ(c.dCompression, statistics.dCompressionPercent);
        EXPECT_DOUBLE_EQ(c.dExpansion, statistics.dExpansionPercent);
        EXPECT_EQ(c.iReceived, statistics.iPacketsReceived);
        EXPECT_EQ(c.iLost, statistics.iPacketsLost);
        EXPECT_EQ(-1, statistics.iLineQuality);
    }
}

TEST_F(VoipFramesTest, StatisticsBeforeTheFirstPacketAndOfConferenceLegs)
{
    ASSERT_TRUE(Start(kVoipTransportFramesG711ALaw));
    Zeq::Ng::CCallStatistics statistics;
    // A stale value: GetStatistics has to clear the record before filling it.
    statistics.iPacketsLost = 9;
    m_transport.GetStatistics(statistics);
    EXPECT_EQ(0, statistics.iPacketsReceived);
    EXPECT_EQ(0, statistics.iPacketsLost);
    EXPECT_EQ(0, statistics.iBytesReceived);
    EXPECT_EQ(0.0, statistics.dLossPercent);
    EXPECT_EQ(0.0, statistics.dCompressionPercent);
    EXPECT_EQ(0.0, statistics.dExpansionPercent);
    m_transport.Stop();
    // A second Stop in a row must be harmless, and the transport must still accept InitConference
    // afterwards.
    m_transport.Stop();

    ASSERT_TRUE(m_transport.InitConference(&m_lock, "", 18, 0, 0, 0, this, &OnConferenceFrame, &OnEvent, false));
    int iMain = 0;
    std::vector<std::pair<int, int>> sent;
    ASSERT_TRUE(m_transport.AddConferenceLeg(&sent, kVoipTransportFramesG711ALaw, iMain));
    m_transport.RefreshConferenceLeg(iMain);
    for (uint16_t us = 1; us <= 3; ++us) {
        m_transport.WriteConferenceFrame(iMain, std::vector<uint8_t>(160, 0x55).data(), 160, us);
        // One playout pass per packet takes each of the three into the statistics before the next
        // arrives.
        ASSERT_TRUE(m_transport.GetJitterBuffer().PlayoutPass(0));
    }
    CConferenceLegStatistics leg;
    m_transport.GetConferenceStatistics(iMain, leg);
    TJitterStatistics own;
    m_transport.GetJitterBuffer().GetStatistics(own);
    EXPECT_EQ(3, leg.jitter.iPacketsReceived);
    // The main leg has no record of its own in the conferencer; its figures must be those of the
    // transport's jitter buffer.
    EXPECT_EQ(own.iPacketsReceived, leg.jitter.iPacketsReceived);
    EXPECT_EQ(own.iBytesReceived, leg.jitter.iBytesReceived);
    leg.iPlayoutFill = 7;
    leg.jitter.iPacketsReceived = 7;
    // No leg has this id, so the stale sevens must be replaced by zeros.
    m_transport.GetConferenceStatistics(iMain + 50, leg);
    EXPECT_EQ(0, leg.iPlayoutFill);
    EXPECT_EQ(0, leg.jitter.iPacketsReceived);
}

} // namespace
} // namespace VoiceEngine
