/*
 * Drives a conferencer through leg changes and mixes, using frames that hold one value throughout,
 * so that a whole mix is judged by a single sum. The fixture sets up a 16 kHz conference whose
 * sends land in a TSent, keyed by leg handle. Voices enter either as samples played straight into
 * a leg's speaker or as payloads through WriteLegFrame, which take the decoding path and are
 * waited for by polling the statistics. The remaining tests cover handles, promotion of a new main
 * leg, failed additions, reuse of a removed leg's streams, and mixing on one thread while legs
 * change on another.
 */
#include "voice/engine/Conferencer.h"

#include "voice/engine/FrameAdder.h"
#include "voice/engine/base/VoiceTraceTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace VoiceEngine {
namespace {

constexpr int kRate = 16000;
// 20 ms at kRate: 16000 * 0.020 = 320 samples, or 640 bytes, which is the step of the mix
// positions below.
constexpr int kSamples = 320;
constexpr int kHeaderRoom = 12;
// Codec numbers as Add takes them. For one 20 ms frame the tests use payloads of 640 bytes for
// kRawPcm16000, 320 for kRawPcm8000 and 70 for kSpeexWide; kG729A expects 20.
constexpr int kRawPcm16000 = 11;
constexpr int kRawPcm8000 = 9;
constexpr int kSpeexWide = 7;
constexpr int kG729A = 16;
constexpr int kSilk = 22;

std::vector<int16_t> Constant(int iValue, int iSamples = kSamples)
{
    return std::vector<int16_t>(static_cast<size_t>(iSamples), static_cast<int16_t>(iValue));
}

bool AllEqual(const int16_t* p, int iSamples, int iValue)
{
    for (int i = 0; i < iSamples; ++i) {
        if (p[i] != iValue)
            return false;
    }
    return true;
}

// What the output streams send, by leg handle.
struct TSent {
    std::mutex mutex;
    std::map<int, std::vector<std::vector<int16_t>>> byHandle;
    void* pLastOwner = nullptr;

    // Matches TSend, and pTransport is the pointer handed to Init, here the TSent itself. The
    // length includes the header room, so a full frame of 652 bytes gives (652 - 12) / 2 = 320
    // samples. They are copied out, leaving nothing that depends on the sender's buffer.
    static void Send(void* pTransport, void* pOwner, int iHandle, uint8_t* pBuffer, int iLength)
    {
        auto* pSent = static_cast<TSent*>(pTransport);
        std::lock_guard lock(pSent->mutex);
        std::vector<int16_t> samples(static_cast<size_t>((iLength - kHeaderRoom) / 2));
        std::memcpy(samples.data(), pBuffer + kHeaderRoom, samples.size() * 2);
        pSent->byHandle[iHandle].push_back(std::move(samples));
        pSent->pLastOwner = pOwner;
    }
};

class ConferencerTest : public VoiceTraceFixture
{
protected:
    void SetUp() override
    {
        VoiceTraceFixture::SetUp();
        ASSERT_TRUE(m_conferencer.Init(&m_lock, &m_sent, &TSent::Send, 3000, kRate, kSamples, kHeaderRoom));
    }
    void TearDown() override
    {
        // Legs go while the lock and the send target that Init was given still exist.
        m_conferencer.Clear();
        VoiceTraceFixture::TearDown();
    }
    // Owners are taken in turn from eight slots, so a ninth leg shares the first one's pointer. A
    // failed Add is reported with EXPECT, because ASSERT cannot be used in a function that returns
    // a value.
    int AddLeg(int iCodec = kRawPcm16000, bool bActive = true)
    {
        int iHandle = 0;
        bool bMain = false;
        EXPECT_TRUE(m_conferencer.Add(iCodec, &m_owners[m_iOwners++ % 8], iHandle, bMain));
        if (bActive)
            m_conferencer.MarkActive(iHandle);
        return iHandle;
    }
    // Frames straight into a leg's conference speaker, as its playout would.
    void PlayInto(int iHandle, int iValue, int iFrames)
    {
        const std::vector<int16_t> frame = Constant(iValue);
        // Only for legs other than the main one: GetInputStream gives null for the main leg, which
        // has no input stream.
        for (int i = 0; i < iFrames; ++i)
            m_conferencer.GetInputStream(iHandle)->GetSpeaker().Play(frame.data(), 2 * kSamples);
    }
    // Waits (generously) until a leg's jitter buffer has handled n packets.
    CConferenceLegStatistics WaitForPackets(int iHandle, int iPackets)
    {
        CConferenceLegStatistics statistics;
        bool bMain = false;
        // On a timeout the last statistics are returned as they stand, so a missing packet shows
        // up as a failed comparison in the caller and not as a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            m_conferencer.GetLegStatistics(iHandle, statistics, bMain);
            if (statistics.jitter.iPacketsReceived >= iPackets)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < deadline);
        return statistics;
    }

    // Declared before the conferencer, as is m_sent: members are destroyed in reverse order, so
    // both outlive the object that holds pointers to them.
    Zeq::Platform::CRecursiveMutex m_lock;
    TSent m_sent;
    int m_owners[8] {};
    int m_iOwners = 0;
    CConferencer m_conferencer;
};

TEST_F(ConferencerTest, TheFirstLegIsMainAndHandlesAreNeverReused)
{
    int iHandle = 0;
    bool bMain = false;
    ASSERT_TRUE(m_conferencer.Add(kRawPcm16000, &m_owners[0], iHandle, bMain));
    EXPECT_EQ(iHandle, 1);
    EXPECT_TRUE(bMain);
    // The main leg plays through the transport's own vocoder and devices, hence no input stream
    // here, while leg 2 has one.
    EXPECT_EQ(m_conferencer.GetInputStream(1), nullptr);
    ASSERT_TRUE(m_conferencer.Add(kRawPcm16000, &m_owners[1], iHandle, bMain));
    EXPECT_EQ(iHandle, 2);
    EXPECT_FALSE(bMain);
    EXPECT_NE(m_conferencer.GetInputStream(2), nullptr);
    void* pOwner = nullptr;
    m_conferencer.Remove(2, pOwner);
    EXPECT_EQ(pOwner, &m_owners[1]);
    // Handle 2 is free again, yet the new leg gets 3: a late call with an old handle then finds
    // nothing instead of reaching another party.
    ASSERT_TRUE(m_conferencer.Add(kRawPcm16000, &m_owners[2], iHandle, bMain));
    EXPECT_EQ(iHandle, 3);
}

TEST_F(ConferencerTest, EveryPartyHearsEverybodyButItself)
{
    const int iMain = AddLeg();
    const int iLeg2 = AddLeg();
    const int iLeg3 = AddLeg();
    PlayInto(iLeg2, 2000, 4);
    PlayInto(iLeg3, 4000, 4);

    std::vector<int16_t> device = Constant(1000);
    m_conferencer.MixIntoDeviceFrame(device.data(), 2 * kSamples, 0);
    // The local listener hears all three parties: 1000 from the main leg already in the frame,
    // plus 2000 and 4000.
    EXPECT_TRUE(AllEqual(device.data(), kSamples, 7000));

    const std::vector<int16_t> mainFarEnd = Constant(1000);
    // MixFarEnd adds the other legs into the frame it is given, so it works on a copy.
    // MixMicrophone below needs the main leg's voice alone; given the mix, the other parties would
    // be counted twice.
    std::vector<int16_t> farEnd = mainFarEnd;
    m_conferencer.MixFarEnd(0, farEnd.data());
    EXPECT_TRUE(AllEqual(farEnd.data(), kSamples, 7000));

    std::vector<int16_t> mic = Constant(100);
    m_conferencer.MixMicrophone(mic.data(), mainFarEnd.data());
    // The microphone's 100 plus 2000 and 4000; the main party's own 1000 is left out.
    EXPECT_TRUE(AllEqual(mic.data(), kSamples, 6100)); // to the main leg
    // Taken only after the mix, since Send locks this same mutex, which is not recursive, while
    // MixMicrophone runs.
    std::lock_guard lock(m_sent.mutex);
    ASSERT_EQ(m_sent.byHandle[iLeg2].size(), 1u);
    ASSERT_EQ(m_sent.byHandle[iLeg3].size(), 1u);
    // Leg 2 gets 100 + 1000 + 4000 = 5100 and leg 3 gets 100 + 1000 + 2000 = 3100, each without
    // its own voice.
    EXPECT_EQ(m_sent.byHandle[iLeg2][0], Constant(5100));
    EXPECT_EQ(m_sent.byHandle[iLeg3][0], Constant(3100));
    // The main leg's mix goes back in the microphone frame and not through the send function.
    // Using count avoids the empty entry that operator[] would insert.
    EXPECT_EQ(m_sent.byHandle.count(iMain), 0u);
}

TEST_F(ConferencerTest, AnInactiveLegIsHeardButSentNothing)
{
    AddLeg();
    const int iLeg2 = AddLeg();
    // Added but not marked active, so its 4000 is still part of the main leg's 6100 and leg 2's
    // 5100, though no frame is sent to it.
    const int iLeg3 = AddLeg(kRawPcm16000, false);
    PlayInto(iLeg2, 2000, 2);
    PlayInto(iLeg3, 4000, 2);
    const std::vector<int16_t> mainFarEnd = Constant(1000);
    std::vector<int16_t> farEnd = mainFarEnd;
    m_conferencer.MixFarEnd(0, farEnd.data());
    std::vector<int16_t> mic = Constant(100);
    m_conferencer.MixMicrophone(mic.data(), mainFarEnd.data());
    EXPECT_TRUE(AllEqual(mic.data(), kSamples, 6100));
    std::lock_guard lock(m_sent.mutex);
    EXPECT_EQ(m_sent.byHandle[iLeg2].at(0), Constant(5100));
    EXPECT_EQ(m_sent.byHandle.count(iLeg3), 0u);
}

TEST(FrameAdderTest, SumsSaturate)
{
    const struct {
        // The first two rows pass the limits by far, the next two by exactly one, and the last
        // stays in range and must come out as the plain sum.
        int iA, iB, iSum;
    } cases[] = {{30000, 10000, 32767}, {-30000, -10000, -32768}, {32767, 1, 32767}, {-32768, -1, -32768},
        {1000, -3000, -2000}};
    for (const auto& c : cases) {
        int16_t a = static_cast<int16_t>(c.iA);
        const int16_t b = static_cast<int16_t>(c.iB);
        AddSaturated(&a, &b, 1);
        EXPECT_EQ(a, c.iSum) << c.iA << " + " << c.iB;
    }
}

TEST_F(ConferencerTest, TheDeviceMixSaturates)
{
    AddLeg();
    const int iLeg = AddLeg();
    PlayInto(iLeg, 10000, 1);
    std::vector<int16_t> device = Constant(30000);
    // 30000 + 10000 = 40000 is held at 32767; wrapped to 16 bits it would turn into -25536, a loud
    // click.
    m_conferencer.MixIntoDeviceFrame(device.data(), 2 * kSamples, 0);
    EXPECT_TRUE(AllEqual(device.data(), kSamples, 32767));
    PlayInto(iLeg, -10000, 1);
    device = Constant(-30000);
    // Positions count bytes, so the second frame starts at 2 * 320 = 640.
    m_conferencer.MixIntoDeviceFrame(device.data(), 2 * kSamples, 640);
    EXPECT_TRUE(AllEqual(device.data(), kSamples, -32768));
}

TEST_F(ConferencerTest, PayloadSizesAreCheckedByCodec)
{
    AddLeg();
    const int iLeg = AddLeg(kRawPcm8000);
    const std::vector<uint8_t> payload(320, 0x10);
    // One byte short of 160 samples of two bytes each. The frame is dropped with a trace, and the
    // count of 1 after the next, correct frame shows that it did not reach the jitter buffer.
    m_conferencer.WriteLegFrame(iLeg, payload.data(), 319, 1);
    EXPECT_EQ(m_trace.Messages(), std::vector<std::string>({"CConferenceInputStream::WriteFrame - Invalid datasize "
                                                            "[319] received ignored, 320 bytes expected"}));
    m_conferencer.WriteLegFrame(iLeg, payload.data(), 320, 2);
    EXPECT_EQ(WaitForPackets(iLeg, 1).jitter.iPacketsReceived, 1);

    m_trace.Clear();
    const int iG729 = AddLeg(kG729A);
    const std::vector<uint8_t> longPayload(200, 0);
    // Too long is refused as well, not cut down to the first 20 bytes.
    m_conferencer.WriteLegFrame(iG729, longPayload.data(), 200, 1);
    EXPECT_EQ(m_trace.Messages(), std::vector<std::string>({"CConferenceInputStream::WriteFrame - Invalid datasize "
                                                            "[200] received ignored, 20 bytes expected"}));
    CConferenceLegStatistics statistics;
    // Starts as true so that the check below proves the call wrote it.
    bool bMain = true;
    ASSERT_TRUE(m_conferencer.GetLegStatistics(iG729, statistics, bMain));
    EXPECT_FALSE(bMain);
    EXPECT_EQ(statistics.jitter.iPacketsReceived, 0);
}

TEST_F(ConferencerTest, LegsAreBroughtToTheConferenceRate)
{
    // An 8 kHz leg in a 16 kHz conference: 320 samples reach the jitter buffer.
    AddLeg();
    const int iNarrow = AddLeg(kRawPcm8000);
    const std::vector<uint8_t> narrow(320, 0x20);
    m_conferencer.WriteLegFrame(iNarrow, narrow.data(), 320, 1);
    // The 160 samples received become 320 at the conference rate, which accounts for the 640
    // bytes.
    EXPECT_EQ(WaitForPackets(iNarrow, 1).jitter.iBytesReceived, 640 + 2 * kHeaderRoom + 34);

    // A Speex wide-band leg in an 8 kHz conference: decoded at 16 kHz, halved.
    CConferencer narrowConference;
    // 160 samples are 20 ms at 8 kHz, and the header room is zero, so that term drops out of the
    // byte count below.
    ASSERT_TRUE(narrowConference.Init(&m_lock, &m_sent, &TSent::Send, 3000, 8000, 160, 0));
    int iHandle = 0;
    bool bMain = false;
    ASSERT_TRUE(narrowConference.Add(kRawPcm8000, nullptr, iHandle, bMain));
    ASSERT_TRUE(narrowConference.Add(kSpeexWide, nullptr, iHandle, bMain));
    // An arbitrary but repeatable bit pattern: only the size of the decoded frame is checked, not
    // its sound.
    std::vector<uint8_t> speex(70);
    for (size_t i = 0; i < speex.size(); ++i)
        speex[i] = static_cast<uint8_t>(i * 37 + 11);
    narrowConference.WriteLegFrame(iHandle, speex.data(), 70, 1);
    CConferenceLegStatistics statistics;
    // WaitForPackets polls the fixture's conferencer, so this second one needs a loop of its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (statistics.jitter.iPacketsReceived < 1 && std::chrono::steady_clock::now() < deadline) {
        narrowConference.GetLegStatistics(iHandle, statistics, bMain);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Halving the 320 decoded samples leaves 160, which is 320 bytes.
    EXPECT_EQ(statistics.jitter.iBytesReceived, 320 + 34);
    EXPECT_EQ(narrowConference.GetInputStream(iHandle)->GetJitterBuffer().GetPacketSamples(), 160);
    narrowConference.Clear();
}

TEST_F(ConferencerTest, ALegAddedAfterOneLeftStartsCleanOnItsStreams)
{
    AddLeg();
    const int iLeft = AddLeg();
    CConferenceInputStream* pStreams = m_conferencer.GetInputStream(iLeft);
    const std::vector<uint8_t> wide(640, 0x30);
    m_conferencer.WriteLegFrame(iLeft, wide.data(), 640, 1);
    ASSERT_EQ(WaitForPackets(iLeft, 1).jitter.iPacketsReceived, 1);
    PlayInto(iLeft, 2000, 4);
    // Ten more packets are written without waiting, so some may still be queued when the leg is
    // removed, next to the 2000s already played into its speaker.
    for (uint16_t usSeq = 2; usSeq < 12; ++usSeq)
        m_conferencer.WriteLegFrame(iLeft, wide.data(), 640, usSeq);
    void* pOwner = nullptr;
    m_conferencer.Remove(iLeft, pOwner);

    // Another codec and rate on the same streams: nothing of the party that
    // left is heard, queued or counted.
    const int iJoined = AddLeg(kRawPcm8000);
    // The same address shows that the spare's streams were taken over; without that, the checks
    // below would pass on any new leg.
    ASSERT_EQ(m_conferencer.GetInputStream(iJoined), pStreams);
    EXPECT_EQ(pStreams->GetCodec(), kRawPcm8000);
    EXPECT_EQ(pStreams->GetJitterBuffer().GetQueued(), 0u);
    CConferenceLegStatistics statistics;
    bool bMain = true;
    ASSERT_TRUE(m_conferencer.GetLegStatistics(iJoined, statistics, bMain));
    EXPECT_EQ(statistics.jitter.iPacketsReceived, 0);
    EXPECT_EQ(statistics.iPlayoutFill, 0);
    std::vector<int16_t> device = Constant(1000);
    m_conferencer.MixIntoDeviceFrame(device.data(), 2 * kSamples, 0);
    // Just the 1000 that was in the frame: one leftover frame of the old party would make it 3000.
    EXPECT_TRUE(AllEqual(device.data(), kSamples, 1000));

    // And the new party plays at the conference rate.
    const std::vector<uint8_t> narrow(320, 0x20);
    m_conferencer.WriteLegFrame(iJoined, narrow.data(), 320, 1);
    EXPECT_EQ(WaitForPackets(iJoined, 1).jitter.iBytesReceived, 640 + 2 * kHeaderRoom + 34);
}

TEST_F(ConferencerTest, RemovingTheMainLegPromotesTheFirstActiveLeg)
{
    const int iMain = AddLeg();
    const int iLeg2 = AddLeg(kRawPcm16000, false);
    const int iLeg3 = AddLeg(kRawPcm16000, true);
    void* pOwner = nullptr;
    m_conferencer.Remove(iMain, pOwner);
    // Remove does not choose a new main leg itself. The handle stays at -1 until the caller has
    // asked for a successor and promoted it.
    EXPECT_EQ(m_conferencer.GetMainHandle(), -1);
    int iSuccessor = 0;
    ASSERT_TRUE(m_conferencer.FindMainSuccessor(iSuccessor));
    // Leg 2 has the lower handle but is not active, so it is passed over.
    EXPECT_EQ(iSuccessor, iLeg3);
    m_conferencer.PromoteToMain(iSuccessor);
    int iCodec = 0;
    bool bMain = false;
    ASSERT_TRUE(m_conferencer.GetLegInfo(iLeg3, pOwner, iCodec, bMain));
    EXPECT_TRUE(bMain);
    EXPECT_EQ(iCodec, kRawPcm16000);
    // Once promoted, the leg no longer has an input stream of its own, like a leg that was main
    // from the start.
    EXPECT_EQ(m_conferencer.GetInputStream(iLeg3), nullptr);
    EXPECT_EQ(m_conferencer.GetMainHandle(), iLeg3);

    // Refused for the main leg, while leg 2, which still has streams of its own, accepts the
    // change.
    EXPECT_FALSE(m_conferencer.ChangeLegCodec(iLeg3, kRawPcm16000));
    EXPECT_TRUE(m_conferencer.ChangeLegCodec(iLeg2, kRawPcm16000));
    CConferenceLegStatistics statistics;
    EXPECT_FALSE(m_conferencer.GetLegStatistics(iLeg3, statistics, bMain));
    // The result is false for the main leg and for an unknown handle alike; bMain tells the caller
    // that this leg exists and is the main one.
    EXPECT_TRUE(bMain);
    // Unknown handles: false or nothing.
    EXPECT_FALSE(m_conferencer.ChangeLegCodec(99, kRawPcm16000));
    EXPECT_FALSE(m_conferencer.GetLegInfo(99, pOwner, iCodec, bMain));
    EXPECT_FALSE(m_conferencer.GetLegStatistics(99, statistics, bMain));
    pOwner = nullptr;
    m_conferencer.Remove(99, pOwner);
    EXPECT_EQ(pOwner, nullptr);
    m_conferencer.MarkActive(99);
    m_conferencer.PromoteToMain(99);
    const std::vector<uint8_t> payload(640);
    m_conferencer.WriteLegFrame(99, payload.data(), 640, 1);
    EXPECT_EQ(m_conferencer.GetLegCount(), 2);
}

TEST_F(ConferencerTest, EveryFailedAddLeavesNoLegBehind)
{
    AddLeg();
    // One row for each step of Add that can be made to fail. A null text means that the trace is
    // not checked for that step.
    const struct {
        CConferencer::EAddStep eStep;
        const char* pszTrace;
    } cases[] = {
        {CConferencer::EAddStep::FrameAdder, "CConferencer::Add - Can not init frame adder"},
        {CConferencer::EAddStep::InputStream,
            "CConferencer::Add - Can not create conference input stream, probably not enough memory"},
        {CConferencer::EAddStep::InputInit, nullptr},
        {CConferencer::EAddStep::OutputStream,
            "CConferencer::Add - Can not create conference output stream, probably not enough memory"},
        {CConferencer::EAddStep::OutputInit, nullptr},
    };
    for (const auto& c : cases) {
        m_trace.Clear();
        m_conferencer.InjectFault(c.eStep);
        int iHandle = 0;
        bool bMain = true;
        EXPECT_FALSE(m_conferencer.Add(kRawPcm16000, nullptr, iHandle, bMain));
        EXPECT_FALSE(bMain);
        EXPECT_EQ(m_conferencer.GetLegCount(), 1);
        if (c.pszTrace) {
            EXPECT_EQ(m_trace.Messages(), std::vector<std::string>({c.pszTrace}));
        }
    }
    // Switches off the last injected fault, so that the next Add fails because of its codec alone.
    m_conferencer.InjectFault(CConferencer::EAddStep::None);
    // A codec without a coder fails the input stream's own Init.
    m_trace.Clear();
    int iHandle = 0;
    bool bMain = false;
    EXPECT_FALSE(m_conferencer.Add(kSilk, nullptr, iHandle, bMain));
    EXPECT_EQ(m_trace.Messages(),
        std::vector<std::string>({"CConferenceInputStream::Init - Can not init codec, probably not enough memory"}));
    EXPECT_EQ(m_conferencer.GetLegCount(), 1);
    // The failed attempts used their handles up.
    ASSERT_TRUE(m_conferencer.Add(kRawPcm16000, nullptr, iHandle, bMain));
    // The first leg took 1, the five injected faults 2 to 6 and the codec failure 7.
    EXPECT_EQ(iHandle, 8);
}

TEST_F(ConferencerTest, LegChangesNeverTearAMix)
{
    AddLeg();
    std::atomic<bool> bStop {false};
    std::atomic<int> iTorn {0};
    std::atomic<int> iMixes {0};
    // Plays the part of the audio paths. Failures are counted in atomics and judged after the
    // join, so the assertions stay on the test's thread.
    std::thread mixer([&] {
        uint64_t uiPosition = 0;
        while (!bStop) {
            std::vector<int16_t> device = Constant(1000);
            m_conferencer.MixIntoDeviceFrame(device.data(), 2 * kSamples, uiPosition);
            // The sum depends on which legs are playing, 1000 or 1010 for instance, so no fixed
            // value can be expected. But all inputs are constant, so a frame with two different
            // values was mixed while the legs changed.
            if (!AllEqual(device.data(), kSamples, device[0]))
                ++iTorn;
            const std::vector<int16_t> mainFarEnd = Constant(1000);
            std::vector<int16_t> farEnd = mainFarEnd;
            m_conferencer.MixFarEnd(uiPosition, farEnd.data());
            std::vector<int16_t> mic = Constant(100);
            m_conferencer.MixMicrophone(mic.data(), mainFarEnd.data());
            if (!AllEqual(farEnd.data(), kSamples, farEnd[0]) || !AllEqual(mic.data(), kSamples, mic[0]))
                ++iTorn;
            uiPosition += 2 * kSamples;
            ++iMixes;
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<int> legs;
    while (std::chrono::steady_clock::now() < end) {
        {
            // Holds the conferencer's own lock over adding and filling, so no mix comes between
            // the two. Add takes the lock again inside, which works only because it is recursive.
            Zeq::Platform::CRecursiveMutexGuard guard(m_lock);
            const int iHandle = AddLeg();
            PlayInto(iHandle, 10, 3);
            legs.push_back(iHandle);
        }
        // From the fourth pass on, each added leg pushes out the oldest, so additions and removals
        // both go on until the time is up.
        if (legs.size() > 3) {
            void* pOwner = nullptr;
            m_conferencer.Remove(legs.front(), pOwner);
            legs.erase(legs.begin());
        }
    }
    // Has to come before the join, since the mixer loop ends on nothing else.
    bStop = true;
    mixer.join();
    EXPECT_EQ(iTorn.load(), 0);
    // Without a single mix, the zero above would prove nothing.
    EXPECT_GT(iMixes.load(), 0);
}

} // namespace
} // namespace VoiceEngine
