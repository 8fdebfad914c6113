// The facade: its answers without a transport, the wave-out mixer
// reference, the configuration text, destruction with the lock held, and
// the engine as the call object sees it.
#include "voice/engine/VoiceEngine.h"

#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "client/calls/CallVoiceEngine.h"
#include "framework/core/FrameworkLock.h"
#include "platform/TestFolder.h"
#include "platform/audio/AlsaBackend.h"
#include "voice/engine/VoiceEngineFactory.h"
#include "voice/engine/VoipTransportTesting.h"

namespace VoiceEngine {
namespace {

constexpr int kVoiceEngineG711ALaw = 1;

// Linux lists each thread of the process as a directory under /proc/self/task, so the entries are
// the thread count once "." and ".." are skipped. It gives 0 if the directory cannot be opened.
int CountThreads()
{
    int iCount = 0;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (const dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] != '.')
                ++iCount;
        }
        closedir(pDir);
    }
    return iCount;
}

class VoiceEngineTest : public VoipDevicesFixture
{
protected:
    // Sets up an engine on device 0 for both directions, with the fixture's lock and callbacks and
    // no session GUID. Only mixer control and the configuration vary between the tests.
    bool Init(CVoiceEngine& engine, bool bMixerControl, const char* pszConfiguration = nullptr)
    {
        return engine.Init(&m_lock, nullptr, pszConfiguration, 18, 0, 0, 0, this, &OnEvent, &OnFrame, bMixerControl);
    }
};

TEST_F(VoiceEngineTest, WithoutATransportEveryOperationGivesItsFixedAnswer)
{
    CVoiceEngine engine {CVoiceEngine::TNoTransport {}};
    EXPECT_EQ(nullptr, engine.GetTransport());
    EXPECT_TRUE(engine.IsInitialized());
    EXPECT_FALSE(engine.IsStarted());
    // Asks for mixer control on purpose, so that the HoldsWaveOutMixer check below shows that a
    // refused set-up takes no reference.
    EXPECT_FALSE(Init(engine, true));
    EXPECT_FALSE(engine.InitConference(&m_lock, "", 18, 0, 0, 0, this, &OnEvent, nullptr, true));
    EXPECT_FALSE(engine.Start(kVoiceEngineG711ALaw, &m_frames));
    EXPECT_FALSE(engine.HoldsWaveOutMixer());
    EXPECT_EQ("", engine.GetDeviceConfiguration());
    // The levels start at non-zero values so that the check can tell cleared from untouched.
    float afLevels[4] = {1, 2, 3, 4};
    engine.GetSignalLevels(afLevels);
    for (float f : afLevels)
        EXPECT_EQ(0.0f, f);
    CConferenceLegStatistics leg;
    leg.iPlayoutFill = 5;
    leg.jitter.iPacketsLost = 7;
    engine.GetConferenceStatistics(1, leg);
    EXPECT_EQ(0, leg.iPlayoutFill);
    EXPECT_EQ(0, leg.jitter.iPacketsLost);
    // The opposite case to the conference statistics above: the 3 must survive, because
    // GetStatistics writes nothing without a transport.
    Zeq::Ng::CCallStatistics statistics;
    statistics.iPacketsLost = 3;
    engine.GetStatistics(statistics);
    EXPECT_EQ(3, statistics.iPacketsLost);
    int iLeg = 0;
    EXPECT_FALSE(engine.AddConferenceLeg(this, kVoiceEngineG711ALaw, iLeg));
    EXPECT_FALSE(engine.ChangeDevice(0, 0));
    EXPECT_FALSE(engine.ChangeCodec(kVoiceEngineG711ALaw));
    EXPECT_FALSE(engine.ChangeConferenceLegCodec(1, kVoiceEngineG711ALaw));
    EXPECT_FALSE(engine.StartRecording("x.wav"));
    EXPECT_FALSE(engine.StartMixedRecording("x.wav"));
    EXPECT_FALSE(engine.InsertSound(nullptr, 0, 8000, false, 1));
    EXPECT_FALSE(engine.StopInsertedSound());
    EXPECT_FALSE(engine.SendDtmfTone('1', 1));
    EXPECT_FALSE(engine.IsMicrophoneMuted());
    EXPECT_FALSE(engine.IsSpeakerMuted());
    EXPECT_FALSE(engine.IsReceivedAudioProcessing());
    EXPECT_FALSE(engine.IsEchoCancellerEnabled());
    EXPECT_FALSE(engine.IsEchoAdaptationFrozen());
    EXPECT_FALSE(engine.IsPostFilterEnabled());
    // These two calls have no result to check; the test passes if they return with a null
    // transport.
    engine.Stop();
    engine.WriteFrame(nullptr, 0, 0);
}

TEST_F(VoiceEngineTest, TheVersionIs7Point8)
{
    int32_t iMajor = 0;
    int32_t iMinor = 0;
    GetVersion(iMajor, iMinor);
    EXPECT_EQ(7, iMajor);
    EXPECT_EQ(8, iMinor);
}

// The first four checks read the switches before Init, so they pin down the state in which the
// transport is constructed.
TEST_F(VoiceEngineTest, TheSwitchesStartAsTheCallerExpects)
{
    CVoiceEngine engine;
    EXPECT_TRUE(engine.IsEchoCancellerEnabled());
    EXPECT_FALSE(engine.IsEchoAdaptationFrozen());
    EXPECT_TRUE(engine.IsPostFilterEnabled());
    EXPECT_FALSE(engine.IsReceivedAudioProcessing());
    engine.SetReceivedAudioProcessing(true);
    EXPECT_TRUE(engine.IsReceivedAudioProcessing());
    // Init switches the received-audio processing off again.
    ASSERT_TRUE(Init(engine, false));
    EXPECT_FALSE(engine.IsReceivedAudioProcessing());
}

// Follows the user count of mixer 0: 1 after set-up, 0 after the failed start, and still 0 after
// the Stop, which finds no token left to release.
TEST_F(VoiceEngineTest, AFailedStartDropsTheMixerReferenceOnce)
{
    CVoiceEngine engine;
    ASSERT_TRUE(Init(engine, true));
    EXPECT_EQ(1, GetWaveOutMixerUsers(0));
    engine.GetTransport()->InjectStartFault(CVoipTransport::EStartStep::Speaker);
    EXPECT_FALSE(engine.Start(kVoiceEngineG711ALaw, &m_frames));
    EXPECT_EQ(0, GetWaveOutMixerUsers(0));
    engine.Stop();
    EXPECT_EQ(0, GetWaveOutMixerUsers(0));

    // Another engine's reference is never taken by the second release.
    CVoiceEngine other;
    // The count of 1 now belongs to the other engine. A release that did not go by its own token
    // would bring it down to 0 at the next Stop.
    ASSERT_TRUE(Init(other, true));
    engine.Stop();
    EXPECT_EQ(1, GetWaveOutMixerUsers(0));
}

TEST_F(VoiceEngineTest, TheMixerReferenceFollowsDeviceChanges)
{
    CVoiceEngine engine;
    ASSERT_TRUE(Init(engine, true));
    ASSERT_TRUE(engine.Start(kVoiceEngineG711ALaw, &m_frames));
    // A second Start on a running engine reports success and must not disturb the mixer reference.
    EXPECT_TRUE(engine.Start(kVoiceEngineG711ALaw, &m_frames));
    // A change to the same device drops the reference and takes it again, so the count is 1 and
    // not 2.
    EXPECT_TRUE(engine.ChangeDevice(0, 0));
    EXPECT_EQ(1, GetWaveOutMixerUsers(0));
    // The speaker moves from 0 to 1, so the count has to leave mixer 0 as well as appear on mixer
    // 1.
    EXPECT_TRUE(engine.ChangeDevice(0, 1));
    EXPECT_EQ(0, GetWaveOutMixerUsers(0));
    EXPECT_EQ(1, GetWaveOutMixerUsers(1));
    engine.Stop();
    EXPECT_EQ(0, GetWaveOutMixerUsers(1));

    // Without mixer control nothing is taken.
    CVoiceEngine plain;
    // The first engine gave up its references above, so a count of 0 here shows that this set-up
    // took none.
    ASSERT_TRUE(Init(plain, false));
    EXPECT_EQ(0, GetWaveOutMixerUsers(0));
}

TEST_F(VoiceEngineTest, AStartAfterAMutedSpeakerKeepsItMuted)
{
    CVoiceEngine engine;
    ASSERT_TRUE(Init(engine, false));
    engine.MuteSpeaker(true);
    ASSERT_TRUE(engine.Start(kVoiceEngineG711ALaw, &m_frames));
    EXPECT_TRUE(engine.IsSpeakerMuted());
    // Asks the render device itself, since the mute flag alone could be right while the freshly
    // started device still played.
    EXPECT_TRUE(engine.GetTransport()->GetCoreAudioRender().IsSilent());
}

TEST_F(VoiceEngineTest, TheConfigurationTextGoesInThroughInitAndComesBack)
{
    CDeviceConfiguration store;
    store.DeviceSpecific().Insert("Speakers-Microphone[8000]", SpeakerMicCorrection {1.0, 1500, 45000, true});
    // Saved with the engine's own version numbers, because the text read back is compared whole,
    // version included.
    const std::string sText = store.Save(7, 8);

    CVoiceEngine engine;
    ASSERT_TRUE(Init(engine, false, sText.c_str()));
    // Must be checked before the second engine below is set up, since that set-up is expected to
    // write this very trace.
    EXPECT_FALSE(Traced("No previous device configuration loaded"));
    EXPECT_EQ(sText, engine.GetDeviceConfiguration());

    CVoiceEngine empty;
    ASSERT_TRUE(Init(empty, false, ""));
    EXPECT_TRUE(Traced("No previous device configuration loaded"));
    EXPECT_EQ("", empty.GetDeviceConfiguration());
}

// The first read takes whatever was gathered since the start and clears it. The second follows at
// once, finds nothing new and must give -100 for all four levels.
TEST_F(VoiceEngineTest, LevelsStartAgainAfterEachRead)
{
    CVoiceEngine engine;
    ASSERT_TRUE(Init(engine, false));
    ASSERT_TRUE(engine.Start(kVoiceEngineG711ALaw, &m_frames));
    float afLevels[4] = {};
    engine.GetSignalLevels(afLevels);
    engine.GetSignalLevels(afLevels);
    for (float f : afLevels)
        EXPECT_EQ(-100.0f, f);
}

TEST_F(VoiceEngineTest, AnEngineDestroyedUnderTheOwnersLockLeavesNoThread)
{
    // Once, so that the audio layer's own threads exist before counting.
    {
        CVoiceEngine warmUp;
        ASSERT_TRUE(Init(warmUp, false));
        ASSERT_TRUE(warmUp.Start(kVoiceEngineG711ALaw, &m_frames));
        warmUp.Stop();
    }
    const int iBefore = CountThreads();
    // Held by pointer so that the engine can be destroyed inside the locked block below while the
    // test goes on to count.
    auto pEngine = std::make_unique<CVoiceEngine>();
    ASSERT_TRUE(Init(*pEngine, false));
    ASSERT_TRUE(pEngine->Start(kVoiceEngineG711ALaw, &m_frames));
    // Shows that a started engine does add threads; without this the final comparison would prove
    // nothing.
    EXPECT_GT(CountThreads(), iBefore);
    {
        // Destroying the engine with the lock held is the hard case: if the destructor waited for
        // a thread that itself waits for this lock, the test would hang here.
        Zeq::Platform::CRecursiveMutexGuard hold(m_lock);
        pEngine.reset();
    }
    EXPECT_EQ(iBefore, CountThreads());
}

// An owner that ignores its callbacks, for tests that need one only to satisfy Init.
class TOwner final : public Zeq::Ng::IVoiceEngineOwner
{
public:
    void OnVoiceEngineEvent(uint32_t, uint32_t) override { }
    void OnEncodedFrame(uint8_t*, uint32_t) override { }
};

// A machine without a sound card: ALSA lists the devices, none opens.
TEST(VoiceEngineAlsaTest, AStartOnDevicesThatDoNotOpenLeavesNoThreadBehind)
{
    const Zeq::Platform::CTestFolder folder;
    // The hint makes ALSA list the entry, while card 99 is chosen so that opening it fails.
    std::ofstream(folder / "asoundrc") << "pcm.gone { type hw card 99 hint.description \"Gone\" }\n";
    Zeq::Platform::Audio::CAlsaBackend backend;
    std::string sError;
    ASSERT_TRUE(backend.LoadConfiguration(folder / "asoundrc", sError)) << sError;
    const Zeq::Platform::Audio::CScopedAudioBackend scope(backend);
    const int iBefore = CountThreads();
    {
        CVoiceEngineFactory factory;
        // Declared before the engine, so it is destroyed after it and the engine's stored owner
        // pointer stays valid to the end.
        TOwner owner;
        auto pEngine = factory.CreateEngine();
        // Set-up succeeds although the devices cannot be opened; the failure shows only at Start.
        ASSERT_TRUE(pEngine->Init("", "", 18, 0, 0, 0, owner, false));
        // Declared last in the block, so the lock is released before the engine is destroyed,
        // unlike in the test above.
        Zeq::Platform::CRecursiveMutexGuard hold(Zeq::Ng::Synchronization::CSynchronization::GetMutex());
        EXPECT_FALSE(pEngine->Start(kVoiceEngineG711ALaw));
        pEngine->Stop();
        // Threads are still there after the failed Start and the Stop. They end when the engine is
        // destroyed at the end of the block, which the count after it confirms.
        EXPECT_GT(CountThreads(), iBefore);
    }
    EXPECT_EQ(iBefore, CountThreads());
}

TEST_F(VoiceEngineTest, TheCallsFactoryMakesEnginesAndFindsDevices)
{
    CVoiceEngineFactory factory;
    using F = Zeq::Ng::IVoiceEngineFactory;
    // A known name gives its index, here 1, and an unknown one such as "Unplugged" falls back to
    // device 0.
    EXPECT_EQ(1, factory.FindAudioDevice(F::kindCapture, "Headset microphone"));
    EXPECT_EQ(0, factory.FindAudioDevice(F::kindCapture, "Unplugged"));
    EXPECT_EQ(1, factory.FindAudioDevice(F::kindPlayout, "Headphones"));
    EXPECT_EQ("Headphones", factory.GetAudioDeviceName(F::kindPlayout, 1));
    EXPECT_EQ("", factory.GetAudioDeviceName(F::kindPlayout, 2));
    // Kind 7 is neither capture nor playout, so the name is not looked up at all.
    EXPECT_EQ(F::kNoDevice, factory.FindAudioDevice(7, "Speakers"));

    TOwner owner;
    auto pEngine = factory.CreateEngine();
    ASSERT_TRUE(pEngine->Init("{D06BBDA1-55C5-43F0-B702-79C5F72C2A6F}", "", 18, 0, 0, 0, owner, false));
    // Held until the end of the test, so Start and Stop run under the same mutex that the adapter
    // gave the engine at Init.
    Zeq::Platform::CRecursiveMutexGuard hold(Zeq::Ng::Synchronization::CSynchronization::GetMutex());
    ASSERT_TRUE(pEngine->Start(kVoiceEngineG711ALaw));
    EXPECT_TRUE(pEngine->IsStarted());
    pEngine->Stop();
    EXPECT_FALSE(pEngine->IsStarted());

    Audio::TGuid guid {};
    ASSERT_TRUE(ParseGuid("{D06BBDA1-55C5-43F0-B702-79C5F72C2A6F}", guid));
    EXPECT_EQ(0xD0, guid[0]);
    EXPECT_EQ(0x6F, guid[15]);
    EXPECT_TRUE(ParseGuid("d06bbda1-55c5-43f0-b702-79c5f72c2a6f", guid));
    // Without the closing brace the text has 37 characters, so nothing is cut off and the length
    // test refuses it.
    EXPECT_FALSE(ParseGuid("{D06BBDA1-55C5-43F0-B702-79C5F72C2A6F", guid));
    EXPECT_FALSE(ParseGuid("not a guid", guid));
}

TEST(VoiceEngineFactoryTest, NoDeviceOfAKindIsNoDevice)
{
    // The backend is given no devices, so the look-up ends at the device count and does not fall
    // back to device 0.
    Zeq::Testing::Audio::CMemoryAudioBackend backend;
    Zeq::Platform::Audio::CScopedAudioBackend scope {backend};
    CVoiceEngineFactory factory;
    EXPECT_EQ(Zeq::Ng::IVoiceEngineFactory::kNoDevice,
        factory.FindAudioDevice(Zeq::Ng::IVoiceEngineFactory::kindCapture, "Microphone"));
}

} // namespace
} // namespace VoiceEngine
