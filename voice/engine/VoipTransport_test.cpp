// The call leg's life on in-memory devices: set-up, the start order and
// its unwinding, stop, device and codec change, conference legs and the
// configuration text, on both audio paths.
#include "voice/engine/VoipTransport.h"

#include <gtest/gtest.h>

#include "voice/engine/VoipTransportTesting.h"

namespace VoiceEngine {
namespace {

using EStep = CVoipTransport::EStartStep;

// The tests see this codec run at 8000 Hz with frames of 320 bytes.
constexpr int kVoipTransportG711ALaw = 1;
constexpr int kG726At32 = 2;
// The wideband codec of these tests. A leg running the 8000 Hz codec refuses a change to it, and
// the second conference leg uses it.
constexpr int kVoipTransportSpeexWide = 7;
// A codec number that Start accepts as an argument but cannot set up: it fails at the vocoder step
// without an injected fault.
constexpr int kNoRate = 8;

// Every test runs once on each audio path and has to call Make first, since Init, InitConference
// and Capturing dereference m_pTransport without a check.
class VoipTransportTest : public VoipDevicesFixture, public ::testing::WithParamInterface<EAudioPath>
{
protected:
    CVoipTransport& Make(EAudioPath ePath)
    {
        // The path is chosen before the transport is constructed, so the constructor and
        // everything after it see the same choice.
        SetAudioPath(ePath);
        // The new transport is built before the assignment destroys the old one. A test that makes
        // several has to reset m_pTransport in between if two must not be alive at once.
        m_pTransport = std::make_unique<CVoipTransport>();
        // Set before Init, so that the tests can step the wave microphone themselves through
        // FramePass and look at each result.
        m_pTransport->DriveByHand();
        return *m_pTransport;
    }
    // The fixture itself is the user pointer for OnFrame and OnEvent. Device numbers 0 and 0 open
    // "Microphone" and "Speakers", as the device key in the first test shows.
    bool Init(int iMicrophone = 0, int iSpeaker = 0)
    {
        return m_pTransport->Init(&m_lock, nullptr, 18, 0, iMicrophone, iSpeaker, this, &OnFrame, nullptr, &OnEvent,
            false);
    }
    // No frame callback is given here. A conference leg brings its own context later, through
    // AddConferenceLeg.
    bool InitConference()
    {
        return m_pTransport->InitConference(&m_lock, std::string(), 18, 0, 0, 0, this, nullptr, &OnEvent, false);
    }
    // Asks the transport which path it uses, not the test parameter, because each path has a
    // microphone class and a running state of its own.
    bool Capturing()
    {
        return m_pTransport->UsesCoreAudio() ? m_pTransport->GetCoreAudioCapture().IsRunning()
                                             : m_pTransport->GetWaveMicrophone().IsSampling();
    }

    // Null until Make. As a member of the derived fixture it is destroyed before the base
    // fixture's lock, trace and devices, which the transport works on.
    std::unique_ptr<CVoipTransport> m_pTransport;
};

// Follows the leg through its states. Each Stop goes down one level: the first leads from started
// to initialised, the second to uninitialised, and a third returns false because nothing is left
// to stop.
TEST_P(VoipTransportTest, StartAndStopRunTheSameSequenceOnBothPaths)
{
    CVoipTransport& transport = Make(GetParam());
    EXPECT_FALSE(transport.Start(kVoipTransportG711ALaw, &m_frames));
    ASSERT_TRUE(Init());
    EXPECT_TRUE(transport.IsInitialized());
    EXPECT_FALSE(transport.IsStarted());
    // Init only records the devices; handles are held from Start on.
    EXPECT_EQ(0, OpenHandles());

    ASSERT_TRUE(transport.Start(kVoipTransportG711ALaw, &m_frames));
    EXPECT_TRUE(transport.IsStarted());
    EXPECT_TRUE(Capturing());
    EXPECT_EQ(8000, transport.GetSampleRate());
    EXPECT_EQ(320, transport.GetFrameBytes());
    EXPECT_EQ("Speakers-Microphone[8000]", transport.GetDeviceKey());
    const int iHandles = OpenHandles();
    // At least one handle for the speaker and one for the microphone. The exact number is left
    // open and only compared with itself later.
    EXPECT_GE(iHandles, 2);

    // A second start starts nothing.
    const size_t uiLines = m_trace.Messages().size();
    // The other codec and the null frame pointer show that the arguments are ignored on a running
    // leg: the call succeeds, yet the codec stays 1.
    EXPECT_TRUE(transport.Start(kVoipTransportSpeexWide, nullptr));
    EXPECT_EQ(kVoipTransportG711ALaw, transport.GetCodec());
    EXPECT_EQ(uiLines, m_trace.Messages().size());
    EXPECT_EQ(iHandles, OpenHandles());

    EXPECT_TRUE(transport.Stop());
    EXPECT_TRUE(transport.IsInitialized());
    EXPECT_FALSE(transport.IsStarted());
    EXPECT_FALSE(Capturing());
    EXPECT_EQ(0, OpenHandles());
    EXPECT_TRUE(transport.Stop());
    EXPECT_FALSE(transport.IsInitialized());
    EXPECT_FALSE(transport.Stop());
}

// One row per start step: the step made to fail, the kind of leg that reaches it and the trace
// text expected on each path.
struct TStepCase
{
    EStep eStep;
    // Set for the two resampler steps, which are tested on a conference leg; the other rows use a
    // plain call.
    bool bConference;
    const char* pszCoreAudio;
    // Null means that wave audio traces the same text as Core Audio.
    const char* pszWaveAudio;
};

// Whatever step fails, Start has to unwind to the state after Init: initialised, not started, no
// handle open and nothing capturing.
TEST_P(VoipTransportTest, EachFailingStartStepTracesItsTextAndReleasesEverything)
{
    const TStepCase cases[] = {
        {EStep::ConfUpsampler, true, "CVoipTransport::Start - Can not init conf upsampler", nullptr},
        {EStep::ConfDownsampler, true, "CVoipTransport::Start - Can not init conf downsampler", nullptr},
        {EStep::Vocoder, false, "CVoipTransport::Start - Vocoder init failed", nullptr},
        {EStep::Audio, false, "CVoipTransport::Start - Audio init failed", nullptr},
        {EStep::JitterBuffer, false, "CVoipTransport::Start - Jitterbuffer init failed", nullptr},
        {EStep::DtmfDetector, false, "CVoipTransport::Start - Dtmfdetector init failed", nullptr},
        {EStep::Speaker, false, "CVoipTransport::Start - Speaker init failed", nullptr},
        {EStep::Microphone, false, "CVoipTransport::Start - WmMicrophone init failed",
            "CVoipTransport::Start - Microphone init failed"},
        {EStep::Conferencer, false, "CVoipTransport::Start - Conferencer init failed", nullptr},
        // The wave-audio microphone traces its own cause.
        {EStep::StartMic, false, "CVoipTransport::Start - start of mic failed", ""},
    };
    for (const TStepCase& c : cases) {
        const char* pszText = c.pszCoreAudio;
        if (GetParam() == EAudioPath::WaveAudio && c.pszWaveAudio)
            pszText = c.pszWaveAudio;
        SCOPED_TRACE(pszText);
        // Without this, a text left by an earlier row could satisfy the check of this one.
        m_trace.Clear();
        CVoipTransport& transport = Make(GetParam());
        // The fault is set before Init and has to survive it, as it takes effect only in Start.
        transport.InjectStartFault(c.eStep);
        ASSERT_TRUE(c.bConference ? InitConference() : Init());
        EXPECT_FALSE(transport.Start(kVoipTransportG711ALaw, &m_frames));
        // A row with an empty text checks the unwinding alone.
        if (*pszText) {
            EXPECT_TRUE(Traced(pszText));
        }
        EXPECT_TRUE(transport.IsInitialized());
        EXPECT_FALSE(transport.IsStarted());
        // This holds for the conference rows too: a failed Start also drops the mode that
        // InitConference had set.
        EXPECT_FALSE(transport.IsConferenceMode());
        EXPECT_FALSE(Capturing());
        EXPECT_EQ(0, OpenHandles());
        // The next Make would otherwise construct its transport while this one still exists on the
        // same in-memory devices.
        m_pTransport.reset();
    }
}

// Reaches the vocoder failure through a real argument, and expects the same text and the same
// unwinding as the injected fault.
TEST_P(VoipTransportTest, ACodecWithoutRateFailsAtTheVocoder)
{
    CVoipTransport& transport = Make(GetParam());
    ASSERT_TRUE(Init());
    EXPECT_FALSE(transport.Start(kNoRate, &m_frames));
    EXPECT_TRUE(Traced("CVoipTransport::Start - Vocoder init failed"));
    EXPECT_TRUE(transport.IsInitialized());
    EXPECT_FALSE(transport.IsStarted());
    EXPECT_EQ(0, OpenHandles());
}

TEST_P(VoipTransportTest, InitNamesTheMissingDeviceNumber)
{
    CVoipTransport& transport = Make(GetParam());
    EXPECT_FALSE(Init(7, 0));
    EXPECT_TRUE(Traced("CVoipTransport::Init - Specified microphone devicenr 7 not found"));
    EXPECT_FALSE(transport.IsInitialized());
    // Microphone 1 exists, so the check gets past it and names the speaker.
    EXPECT_FALSE(Init(1, 5));
    EXPECT_TRUE(Traced("CVoipTransport::Init - Specified speaker devicenr 5 not found"));
    EXPECT_FALSE(transport.IsInitialized());
    EXPECT_FALSE(transport.Start(kVoipTransportG711ALaw, &m_frames));
}

// A codec may be exchanged on a running leg only at the same rate: 1 to 2 works, 2 to 7 is refused
// and leaves 2 in place, and 2 to 2 succeeds.
TEST_P(VoipTransportTest, ACodecChangeKeepsTheRateAndTheDevices)
{
    CVoipTransport& transport = Make(GetParam());
    ASSERT_TRUE(Init());
    ASSERT_TRUE(transport.Start(kVoipTransportG711ALaw, &m_frames));
    const int iHandles = OpenHandles();
    m_trace.Clear();
    EXPECT_TRUE(transport.ChangeCodec(kG726At32));
    EXPECT_EQ(kG726At32, transport.GetCodec());
    EXPECT_FALSE(transport.ChangeCodec(kVoipTransportSpeexWide));
    EXPECT_EQ(kG726At32, transport.GetCodec());
    EXPECT_TRUE(transport.ChangeCodec(kG726At32));
    // The trace was cleared after Start, so an empty trace and an unchanged handle count speak for
    // the codec changes alone.
    EXPECT_TRUE(m_trace.Messages().empty());
    EXPECT_EQ(iHandles, OpenHandles());
    EXPECT_TRUE(Capturing());
}

TEST_P(VoipTransportTest, TheSameDevicesChangeNothing)
{
    CVoipTransport& transport = Make(GetParam());
    ASSERT_TRUE(Init());
    ASSERT_TRUE(transport.Start(kVoipTransportG711ALaw, &m_frames));
    const int iHandles = OpenHandles();
    m_trace.Clear();
    EXPECT_TRUE(transport.ChangeDevice(0, 0));
    EXPECT_TRUE(m_trace.Messages().empty());
    EXPECT_EQ(iHandles, OpenHandles());
    if (!transport.UsesCoreAudio()) {
        // Idle on the very first pass means the microphone was not even woken, unlike after a real
        // speaker change.
        EXPECT_EQ(CMicrophone::kIdle, transport.GetWaveMicrophone().FramePass());
    }
}

TEST_P(VoipTransportTest, ANewSpeakerOnlyKeepsTheMicrophoneRunning)
{
    CVoipTransport& transport = Make(GetParam());
    ASSERT_TRUE(Init());
    ASSERT_TRUE(transport.Start(kVoipTransportG711ALaw, &m_frames));
    // Core Audio clients and wave devices are added up so that one expression serves both paths.
    const int iMicrophoneHandles = m_pMicrophone->OpenClients() + m_pMicrophone->OpenWaveDevices();
    EXPECT_TRUE(transport.ChangeDevice(0, 1));
    EXPECT_TRUE(transport.IsStarted());
    EXPECT_TRUE(Capturing());
    EXPECT_EQ(iMicrophoneHandles, m_pMicrophone->OpenClients() + m_pMicrophone->OpenWaveDevices());
    // The old speaker has to be closed, not just left unused.
    EXPECT_EQ(0, m_pSpeaker->OpenClients() + m_pSpeaker->OpenWaveDevices());
    EXPECT_GE(m_pSpeaker2->OpenClients() + m_pSpeaker2->OpenWaveDevices(), 1);
    EXPECT_EQ("Headphones-Microphone[8000]", transport.GetDeviceKey());
    if (!transport.UsesCoreAudio()) {
        // Woken once, with nothing to deliver.
        EXPECT_EQ(CMicrophone::kWorked, transport.GetWaveMicrophone().FramePass());
        EXPECT_EQ(CMicrophone::kIdle, transport.GetWaveMicrophone().FramePass());
    }
}

// The counterpart of the speaker test: the old microphone ends with no handle, the new one with at
// least one, and capture runs on without another Start.
TEST_P(VoipTransportTest, ANewMicrophoneMovesTheCapture)
{
    CVoipTransport& transport = Make(GetParam());
    ASSERT_TRUE(Init());
    ASSERT_TRUE(transport.Start(kVoipTransportG711ALaw, &m_frames));
    EXPECT_TRUE(transport.ChangeDevice(1, 0));
    EXPECT_TRUE(Capturing());
    EXPECT_EQ(0, m_pMicrophone->OpenClients() + m_pMicrophone->OpenWaveDevices());
    EXPECT_GE(m_pMicrophone2->OpenClients() + m_pMicrophone2->OpenWaveDevices(), 1);
    EXPECT_EQ("Speakers-Headset microphone[8000]", transport.GetDeviceKey());
}

TEST_P(VoipTransportTest, AFailedSpeakerChangeEndsInitialised)
{
    using Zeq::Testing::Audio::EMemoryStep;
    CVoipTransport& transport = Make(GetParam());
    ASSERT_TRUE(Init());
    ASSERT_TRUE(transport.Start(kVoipTransportG711ALaw, &m_frames));
    // One fault for each path: Core Audio meets the client activation, wave audio the opening of
    // the output.
    m_pSpeaker2->FailStep(EMemoryStep::ActivateClient, -19);
    m_pSpeaker2->FailStep(EMemoryStep::WaveOutOpen, -19);
    EXPECT_FALSE(transport.ChangeDevice(0, 1));
    EXPECT_TRUE(Traced("CVoipTransport::ChangeDevice - Speaker init failed"));
    EXPECT_TRUE(transport.IsInitialized());
    EXPECT_FALSE(transport.IsStarted());
    // The microphone is closed as well, although only the speaker was to change. The leg is left
    // as after Init.
    EXPECT_EQ(0, OpenHandles());
}

// Before Start the change only replaces the devices that Init chose, and Start then opens the new
// pair.
TEST_P(VoipTransportTest, AChangeBeforeStartRunsInitAgain)
{
    CVoipTransport& transport = Make(GetParam());
    ASSERT_TRUE(Init());
    EXPECT_TRUE(transport.ChangeDevice(1, 1));
    EXPECT_TRUE(transport.IsInitialized());
    ASSERT_TRUE(transport.Start(kVoipTransportG711ALaw, &m_frames));
    EXPECT_EQ("Headphones-Headset microphone[8000]", transport.GetDeviceKey());
    // Started, a microphone that cannot be opened stops the leg.
    EXPECT_FALSE(transport.ChangeDevice(9, 1));
    // The text is Start's, and the same on both paths, whereas a failed speaker change traces a
    // text of ChangeDevice.
    EXPECT_TRUE(Traced("CVoipTransport::Start - Microphone init failed"));
    EXPECT_TRUE(transport.IsInitialized());
    EXPECT_FALSE(transport.IsStarted());
    EXPECT_EQ(0, OpenHandles());
}

// The conference runs at 16000 Hz whatever its main leg speaks. The test then removes the main leg
// and watches the codec, the context and the leg number pass to the remaining one.
TEST_P(VoipTransportTest, ANarrowbandMainLegCodesAt8kInsideA16kConference)
{
    CVoipTransport& transport = Make(GetParam());
    ASSERT_TRUE(InitConference());
    EXPECT_TRUE(transport.IsConferenceMode());
    int aiContext[2] = {};
    int iMain = 0;
    ASSERT_TRUE(transport.AddConferenceLeg(&aiContext[0], kVoipTransportG711ALaw, iMain));
    EXPECT_EQ(iMain, transport.GetMainLegId());
    // The leg is expected to be running once it has been refreshed.
    transport.RefreshConferenceLeg(iMain);
    ASSERT_TRUE(transport.IsStarted());
    EXPECT_TRUE(transport.IsNarrowbandMainLeg());
    // The vocoder handles 320 bytes while the conference frame has 640: the same duration at half
    // the rate.
    EXPECT_EQ(320, transport.GetVocoderFrameBytes());
    EXPECT_EQ(640, transport.GetFrameBytes());
    EXPECT_EQ(16000, transport.GetSampleRate());
    EXPECT_EQ(&aiContext[0], transport.GetFrameContext());

    int iOther = 0;
    ASSERT_TRUE(transport.AddConferenceLeg(&aiContext[1], kVoipTransportSpeexWide, iOther));
    EXPECT_NE(iOther, iMain);
    transport.RefreshConferenceLeg(iOther);
    // The leg's codec is wideband, so the narrowband one is refused; the next line tries a leg
    // number that does not exist.
    EXPECT_FALSE(transport.ChangeConferenceLegCodec(iOther, kVoipTransportG711ALaw));
    EXPECT_FALSE(transport.ChangeConferenceLegCodec(iOther + 100, kVoipTransportSpeexWide));

    void* pRemoved = nullptr;
    // The removed leg's context is handed back through the second argument.
    transport.RemoveConferenceLeg(iMain, &pRemoved);
    EXPECT_EQ(&aiContext[0], pRemoved);
    EXPECT_EQ(iOther, transport.GetMainLegId());
    EXPECT_EQ(kVoipTransportSpeexWide, transport.GetCodec());
    EXPECT_FALSE(transport.IsNarrowbandMainLeg());
    EXPECT_EQ(&aiContext[1], transport.GetFrameContext());

    transport.RemoveConferenceLeg(iOther, &pRemoved);
    EXPECT_EQ(&aiContext[1], pRemoved);
    // With no leg left the main leg number is -1 and the frame context null, yet the transport
    // still needs its Stop.
    EXPECT_EQ(-1, transport.GetMainLegId());
    EXPECT_EQ(nullptr, transport.GetFrameContext());
    EXPECT_TRUE(transport.Stop());
    EXPECT_FALSE(transport.IsConferenceMode());
}

// Before Init a microphone mute is ignored, while a speaker mute is kept until Init clears it.
// After Init the microphone mute takes effect.
TEST_P(VoipTransportTest, HoldMuteAndTheSpeakerMuteThatInitClears)
{
    CVoipTransport& transport = Make(GetParam());
    transport.MuteMicrophone(true);
    EXPECT_FALSE(transport.IsMicrophoneMuted());
    transport.MuteSpeaker(true);
    EXPECT_TRUE(transport.IsSpeakerMuted());
    ASSERT_TRUE(Init());
    EXPECT_FALSE(transport.IsSpeakerMuted());
    transport.MuteMicrophone(true);
    EXPECT_TRUE(transport.IsMicrophoneMuted());
    ASSERT_TRUE(transport.Start(kVoipTransportG711ALaw, &m_frames));
    transport.Hold();
    transport.Resume();
    EXPECT_TRUE(transport.IsStarted());
}

// The suffix names the path in the test's name, so a failure shows which of the two runs broke.
INSTANTIATE_TEST_SUITE_P(Paths, VoipTransportTest, ::testing::Values(EAudioPath::CoreAudio, EAudioPath::WaveAudio),
    [](const auto& info) { return info.param == EAudioPath::CoreAudio ? "CoreAudio" : "WaveAudio"; });

} // namespace
} // namespace VoiceEngine
