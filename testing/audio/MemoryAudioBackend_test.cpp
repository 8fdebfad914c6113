// The in-memory devices' render queue and their backend following a clock
// of its own, driven through the client interface the engine uses.
#include "testing/audio/MemoryAudioBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "platform/ThreadTesting.h"

namespace Zeq::Testing::Audio {
namespace {

constexpr uint64_t kStart = 10000000;
constexpr uint64_t kMs = 10000;
// The default setup: float stereo at 48 kHz, 10 ms periods.
constexpr uint32_t kFramesPerMs = 48;
constexpr uint32_t kBlockAlign = 8;

std::unique_ptr<IAudioClient> StartStream(CMemoryAudioBackend& backend, CMemoryAudioDevice& device)
{
    std::unique_ptr<IAudioEndpoint> pEndpoint;
    std::unique_ptr<IAudioClient> pClient;
    if (backend.OpenEndpoint(device.Flow(), device.Info(), pEndpoint) != 0 || pEndpoint->ActivateClient(pClient) != 0
        || pClient->Initialize(100 * kMs, 0, nullptr) != 0 || pClient->Start() != 0)
        return nullptr;
    return pClient;
}

// Frames of both channels equal, frame n of the run holding fFirst + n / 1e4.
std::vector<uint8_t> Frames(uint32_t uiFrames, float fFirst)
{
    std::vector<uint8_t> v(static_cast<size_t>(uiFrames) * kBlockAlign);
    for (uint32_t f = 0; f < uiFrames; ++f) {
        const float fSample = fFirst + static_cast<float>(f) / 1e4f;
        std::memcpy(&v[f * kBlockAlign], &fSample, 4);
        std::memcpy(&v[f * kBlockAlign + 4], &fSample, 4);
    }
    return v;
}

class CIdentityPath final : public IEchoPath
{
public:
    float Process(float fPlayed) override { return fPlayed; }
};

class FollowingBackendTest : public ::testing::Test
{
protected:
    uint64_t m_uiClock = 0;
    CMemoryAudioBackend m_backend { [this] { return m_uiClock; }, kStart };
    CMemoryAudioDevice& m_speaker = m_backend.AddDevice(EDataFlow::Render, "Speaker", "Speaker");
    CMemoryAudioDevice& m_microphone = m_backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone");
};

TEST_F(FollowingBackendTest, TheTimeAndAStreamsStartAreTheClocks)
{
    m_uiClock = 5 * kMs;
    EXPECT_EQ(kStart + 5 * kMs, m_backend.GetTime());
    m_uiClock = 7 * kMs;
    const auto pClient = StartStream(m_backend, m_microphone);
    ASSERT_TRUE(pClient);
    EXPECT_EQ(std::vector<uint64_t> {kStart + 7 * kMs}, m_microphone.StreamStarts());
    // Advancing by hand would run the devices ahead of the clock.
    m_backend.AdvanceMs(10);
    EXPECT_EQ(kStart + 7 * kMs, m_backend.GetTime());
}

// Only a long step while a capture stream runs is a gap: not the steps
// before it starts or after it stops, nor one while only the speaker plays.
TEST_F(FollowingBackendTest, AGapIsALongStepOfTheClockWhileACaptureStreamRuns)
{
    std::vector<uint64_t> gaps;
    m_backend.ReportCaptureGaps(50 * kMs, [&gaps](uint64_t uiGap) { gaps.push_back(uiGap); });
    const auto pSpeaker = StartStream(m_backend, m_speaker);
    ASSERT_TRUE(pSpeaker);
    uint32_t uiPadding = 0;
    m_uiClock += 300 * kMs;
    ASSERT_EQ(0, pSpeaker->GetCurrentPadding(uiPadding));
    const auto pMicrophone = StartStream(m_backend, m_microphone);
    ASSERT_TRUE(pMicrophone);
    for (const uint64_t uiStep : {5 * kMs, 49 * kMs, 50 * kMs, 5 * kMs, 120 * kMs}) {
        m_uiClock += uiStep;
        ASSERT_EQ(0, pSpeaker->GetCurrentPadding(uiPadding));
    }
    m_uiClock += 70 * kMs;
    ASSERT_EQ(0, pMicrophone->Stop());
    m_uiClock += 400 * kMs;
    ASSERT_EQ(0, pMicrophone->Start());
    m_uiClock += 10 * kMs;
    EXPECT_EQ(0u, m_backend.GetTime() - kStart - m_uiClock);
    EXPECT_EQ((std::vector<uint64_t> {50 * kMs, 120 * kMs, 70 * kMs}), gaps);
}

// A sound thread in the real-time class that waits for the backend while a
// normal thread (a peer's commands, its figures) holds it lifts that thread
// to its priority: a busy machine must not stall the sound threads behind a
// thread it keeps from running, which no sound card does.
TEST_F(FollowingBackendTest, ARealTimeThreadWaitingForTheBackendLiftsItsHolder)
{
    constexpr int kPriority = 10;
    auto lock = m_backend.LockNow();
    const pid_t iHolder = gettid();
    const int iBefore = Platform::RunningPriority(iHolder);
    std::atomic<int> iRaised {-1};
    std::thread soundThread([&] {
        sched_param param {};
        param.sched_priority = kPriority;
        iRaised = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        if (iRaised == 0)
            m_backend.GetTime();
    });
    while (iRaised == -1)
        std::this_thread::yield();
    if (iRaised != 0) {
        lock.unlock();
        soundThread.join();
        GTEST_SKIP() << "this process may not ask for real-time priority";
    }
    int iLifted = iBefore;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         iLifted != -1 - kPriority && std::chrono::steady_clock::now() < until;)
        iLifted = Platform::RunningPriority(iHolder);
    EXPECT_EQ(iLifted, -1 - kPriority) << "before: " << iBefore;
    lock.unlock();
    soundThread.join();
    EXPECT_EQ(Platform::RunningPriority(iHolder), iBefore);
}

TEST_F(FollowingBackendTest, EachCallOfARenderStreamPlaysUpToNow)
{
    const auto pClient = StartStream(m_backend, m_speaker);
    ASSERT_TRUE(pClient);
    uint32_t uiBuffer = 0;
    ASSERT_EQ(0, pClient->GetBufferSize(uiBuffer));
    const std::vector<uint8_t> full = Frames(uiBuffer, 0);
    ASSERT_EQ(0, pClient->Write(full.data(), uiBuffer, false));

    // A full buffer takes a write once the clock has moved on.
    m_uiClock += 10 * kMs;
    const std::vector<uint8_t> more = Frames(10 * kFramesPerMs, 0.5f);
    EXPECT_EQ(0, pClient->Write(more.data(), 10 * kFramesPerMs, false));

    m_uiClock += 5 * kMs;
    uint32_t uiPadding = 0;
    ASSERT_EQ(0, pClient->GetCurrentPadding(uiPadding));
    EXPECT_EQ(uiBuffer - 5 * kFramesPerMs, uiPadding);

    m_uiClock += 5 * kMs;
    uint64_t uiPosition = 0;
    uint64_t uiTime = 0;
    ASSERT_EQ(0, pClient->GetPosition(uiPosition, uiTime));
    EXPECT_EQ(20 * kFramesPerMs * kBlockAlign, uiPosition);
    EXPECT_EQ(kStart + 20 * kMs, uiTime);

    // A stopped stream played up to its stop and no further.
    m_uiClock += 5 * kMs;
    ASSERT_EQ(0, pClient->Stop());
    m_uiClock += 50 * kMs;
    EXPECT_EQ(25u * kFramesPerMs, m_speaker.PlayedFrames());
    EXPECT_EQ(uiBuffer + 10 * kFramesPerMs - 25 * kFramesPerMs, m_speaker.QueuedFrames());
}

TEST_F(FollowingBackendTest, ACaptureStreamHasItsPacketsOnTimeWithTheEchoOfWhatTheSpeakerPlayedMeanwhile)
{
    CIdentityPath path;
    m_microphone.SetEcho(&m_speaker, &path);
    const auto pSpeaker = StartStream(m_backend, m_speaker);
    const auto pMicrophone = StartStream(m_backend, m_microphone);
    ASSERT_TRUE(pSpeaker && pMicrophone);
    const std::vector<uint8_t> played = Frames(10 * kFramesPerMs, 0.25f);
    ASSERT_EQ(0, pSpeaker->Write(played.data(), 10 * kFramesPerMs, false));

    m_uiClock += 9 * kMs;
    uint32_t uiNext = 1;
    ASSERT_EQ(0, pMicrophone->GetNextPacketSize(uiNext));
    EXPECT_EQ(0u, uiNext);
    m_uiClock += 1 * kMs;
    ASSERT_EQ(0, pMicrophone->GetNextPacketSize(uiNext));
    EXPECT_EQ(10 * kFramesPerMs, uiNext);
    TCapturePacket packet;
    ASSERT_EQ(0, pMicrophone->GetPacket(packet));
    ASSERT_EQ(10 * kFramesPerMs, packet.uiFrames);
    EXPECT_EQ(kStart, packet.uiTime);
    float fFirst = 0;
    float fLast = 0;
    std::memcpy(&fFirst, packet.pData, 4);
    std::memcpy(&fLast, packet.pData + (packet.uiFrames - 1) * kBlockAlign, 4);
    EXPECT_EQ(0.25f, fFirst);
    EXPECT_GT(fLast, 0.25f);
    ASSERT_EQ(0, pMicrophone->ReleasePacket(packet.uiFrames));

    // The next packet is taken without asking for its size first; the
    // speaker ran dry in its time.
    m_uiClock += 10 * kMs;
    ASSERT_EQ(0, pMicrophone->GetPacket(packet));
    ASSERT_EQ(10 * kFramesPerMs, packet.uiFrames);
    EXPECT_EQ(kStart + 10 * kMs, packet.uiTime);
    std::memcpy(&fFirst, packet.pData, 4);
    EXPECT_EQ(0.0f, fFirst);

    const std::vector<float> air = m_speaker.Air();
    const auto nFirst = static_cast<size_t>(kStart / kMs * kFramesPerMs);
    ASSERT_EQ(nFirst + 20 * kFramesPerMs, air.size());
    EXPECT_EQ(0.25f, air[nFirst]);
    EXPECT_EQ(0.0f, air[nFirst + 10 * kFramesPerMs]);
}

// The frames of the packets a capture stream gives in the next uiMs, as
// their first channel.
std::vector<float> CaptureFor(IAudioClient& client, uint64_t& uiClock, uint32_t uiMs)
{
    std::vector<float> captured;
    for (uint32_t i = 0; i < uiMs / 10; ++i) {
        uiClock += 10 * kMs;
        TCapturePacket packet;
        if (client.GetPacket(packet) != 0)
            break;
        for (uint32_t f = 0; f < packet.uiFrames; ++f) {
            float fSample = 0;
            std::memcpy(&fSample, packet.pData + f * kBlockAlign, 4);
            captured.push_back(fSample);
        }
        client.ReleasePacket(packet.uiFrames);
    }
    return captured;
}

TEST_F(FollowingBackendTest, AHeldNearEndStartsInTheRunningStreamAtTheTimeItIsGivenAndInALaterStreamAtItsStart)
{
    m_microphone.SetNearEnd(std::vector<float>(15 * kFramesPerMs, 0.5f));
    m_microphone.SetNearEndFrom(CMemoryAudioDevice::kNearEndHeld);
    const auto pRinging = StartStream(m_backend, m_microphone);
    ASSERT_TRUE(pRinging);
    EXPECT_EQ(std::vector<float>(20 * kFramesPerMs, 0.0f), CaptureFor(*pRinging, m_uiClock, 20));
    // Answered 5 ms into the next packet.
    m_microphone.SetNearEndFrom(kStart + 25 * kMs);
    std::vector<float> expected(5 * kFramesPerMs, 0.0f);
    expected.resize(20 * kFramesPerMs, 0.5f);
    expected.resize(30 * kFramesPerMs, 0.0f);
    EXPECT_EQ(expected, CaptureFor(*pRinging, m_uiClock, 30));
    EXPECT_EQ(std::vector<uint64_t> {kStart + 25 * kMs}, m_microphone.NearEndStarts());

    // A stream that starts after the time speaks from its first frame.
    const auto pLater = StartStream(m_backend, m_microphone);
    ASSERT_TRUE(pLater);
    EXPECT_EQ(0.5f, CaptureFor(*pLater, m_uiClock, 10).front());
    EXPECT_EQ((std::vector<uint64_t> {kStart + 25 * kMs, kStart + 50 * kMs}), m_microphone.NearEndStarts());
}

// Two seconds of a speaker, more than the air keeps in one piece: the
// microphone hears each frame as it is played, and the air holds them all.
TEST_F(FollowingBackendTest, ALongRunKeepsEverySampleOnTheAirAndInTheEcho)
{
    CIdentityPath path;
    m_microphone.SetEcho(&m_speaker, &path);
    const auto pSpeaker = StartStream(m_backend, m_speaker);
    const auto pMicrophone = StartStream(m_backend, m_microphone);
    ASSERT_TRUE(pSpeaker && pMicrophone);
    std::vector<float> written;
    for (int iStep = 0; iStep < 200; ++iStep) {
        SCOPED_TRACE(iStep);
        const std::vector<uint8_t> v = Frames(10 * kFramesPerMs, static_cast<float>(iStep % 20) / 20);
        ASSERT_EQ(0, pSpeaker->Write(v.data(), 10 * kFramesPerMs, false));
        m_uiClock += 10 * kMs;
        TCapturePacket packet;
        ASSERT_EQ(0, pMicrophone->GetPacket(packet));
        ASSERT_EQ(10 * kFramesPerMs, packet.uiFrames);
        for (uint32_t f = 0; f < packet.uiFrames; ++f) {
            float fPlayed = 0;
            float fHeard = 0;
            std::memcpy(&fPlayed, &v[f * kBlockAlign], 4);
            std::memcpy(&fHeard, packet.pData + f * kBlockAlign + 4, 4);
            written.push_back(fPlayed);
            // A frame's capture time is in whole 100 ns: it may fall just
            // before the speaker's frame of the same number.
            const bool bHeard
                = fHeard == fPlayed || (written.size() > 1 && fHeard == written[written.size() - 2]);
            ASSERT_TRUE(bHeard) << f << ": " << fHeard << " for " << fPlayed;
        }
        ASSERT_EQ(0, pMicrophone->ReleasePacket(packet.uiFrames));
    }
    const std::vector<float> air = m_speaker.Air();
    const auto nFirst = static_cast<size_t>(kStart / kMs * kFramesPerMs);
    ASSERT_EQ(nFirst + written.size(), air.size());
    EXPECT_EQ(std::vector<float>(nFirst, 0.0f),
        std::vector<float>(air.begin(), air.begin() + static_cast<long>(nFirst)));
    EXPECT_EQ(written, std::vector<float>(air.begin() + static_cast<long>(nFirst), air.end()));
}

TEST(MemoryAudioBackendTest, WaveDevicesOpenOnlyOnABackendAdvancedByHand)
{
    uint64_t uiClock = 0;
    CMemoryAudioBackend following([&uiClock] { return uiClock; }, kStart);
    CMemoryAudioBackend byHand;
    for (CMemoryAudioBackend* pBackend : {&following, &byHand}) {
        SCOPED_TRACE(pBackend == &following ? "following" : "by hand");
        const int iExpected = pBackend == &following ? -EOPNOTSUPP : 0;
        pBackend->AddDevice(EDataFlow::Render, "Speaker", "Speaker");
        pBackend->AddDevice(EDataFlow::Capture, "Microphone", "Microphone");
        std::unique_ptr<IWaveOut> pWaveOut;
        std::unique_ptr<IWaveIn> pWaveIn;
        EXPECT_EQ(iExpected, pBackend->OpenWaveOut(0, 8000, [](uint32_t) {}, pWaveOut));
        EXPECT_EQ(iExpected, pBackend->OpenWaveIn(0, 8000, [](uint32_t, uint32_t) {}, pWaveIn));
        EXPECT_EQ(iExpected == 0, pWaveOut != nullptr && pWaveIn != nullptr);
    }
}

// Writes that keep ahead of uneven clock steps, so the queue is read from
// its middle and refilled behind, past the end of the buffer and on from
// its start.
TEST(MemoryAudioBackendTest, ARenderStreamPlaysWhatWasWrittenInOrderAndKeepsItOnlyWhenSetUpTo)
{
    std::vector<float> keptAir;
    for (const bool bKeepPlayed : {true, false}) {
        SCOPED_TRACE(bKeepPlayed ? "kept" : "not kept");
        CMemoryAudioBackend backend;
        TMemoryDeviceSetup setup;
        setup.bKeepPlayed = bKeepPlayed;
        CMemoryAudioDevice& speaker = backend.AddDevice(EDataFlow::Render, "Speaker", "Speaker", setup);
        speaker.KeepAir();
        const auto pClient = StartStream(backend, speaker);
        ASSERT_TRUE(pClient);
        std::vector<uint8_t> written;
        float fNext = 0;
        for (const uint64_t uiStepMs : {3, 7, 1, 13, 6, 2, 11, 4, 9, 5, 3, 7, 1, 13, 6, 2, 11, 4, 9, 5}) {
            const std::vector<uint8_t> v = Frames(8 * kFramesPerMs, fNext);
            fNext += 0.1f;
            ASSERT_EQ(0, pClient->Write(v.data(), 8 * kFramesPerMs, false));
            written.insert(written.end(), v.begin(), v.end());
            backend.AdvanceMs(uiStepMs);
        }
        const uint64_t uiPlayed = speaker.PlayedFrames();
        EXPECT_EQ(122u * kFramesPerMs, uiPlayed);
        EXPECT_EQ(160u * kFramesPerMs - uiPlayed, speaker.QueuedFrames());
        const std::vector<uint8_t> played = speaker.Played();
        if (bKeepPlayed) {
            EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + static_cast<long>(uiPlayed * kBlockAlign)),
                played);
            keptAir = speaker.Air();
        } else {
            EXPECT_TRUE(played.empty());
            EXPECT_EQ(keptAir, speaker.Air());
        }
    }
}

} // namespace
} // namespace Zeq::Testing::Audio
