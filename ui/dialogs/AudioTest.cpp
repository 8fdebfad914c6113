/*
 * Passes calls, timer ticks and engine events to the current state object under the framework
 * lock, and holds the steps that begin and end a test. A begin step stores the devices, starts the
 * engine, arms the timers and switches the state last; an end step undoes this, reports the
 * outcome and returns to Null. Encoded microphone frames take another path: the engine pushes them
 * into a ring without the lock, and a repeating timer writes them back to the engine for playout.
 * The recording path outlives the end of its test, so that a later playback can find the file.
 */
#include "ui/dialogs/AudioTest.h"

#include <bit>
#include <cmath>

#include "client/calls/Call.h"
#include "framework/core/FrameworkLock.h"
#include "ui/dialogs/AudioTestSound.h"
#include "ui/dialogs/AudioTestStates.h"
#include "voice/engine/VoiceEngineFactory.h"

namespace Zeq::Ng {

namespace {

// Stands for a level that was not delivered or is not finite, so the callback gets a usable number
// in either case.
constexpr float kNoLevel = -100.0f;

Platform::Audio::TGuid EngineGuid()
{
    Platform::Audio::TGuid guid {};
    VoiceEngine::ParseGuid(CCall::kEngineGuid, guid);
    return guid;
}

} // namespace

const char* CAudioTest::GetResultName(uint32_t uiCode)
{
    switch (uiCode) {
    case NotInitialized:
        return "NotInitialized";
    case EngineFailure:
        return "EngineFailure";
    case SoundFailure:
        return "SoundFailure";
    case RecordingStopped:
        return "RecordingStopped";
    case InputFinished6:
        return "InputFinished6";
    case RecordingTimeElapsed:
        return "RecordingTimeElapsed";
    case LevelTestStopped:
        return "LevelTestStopped";
    case InputFinished9:
        return "InputFinished9";
    case DurationElapsed:
        return "DurationElapsed";
    case InputLevel:
        return "InputLevel";
    case OutputLevel:
        return "OutputLevel";
    case OutputStopped:
        return "OutputStopped";
    case OutputFinished14:
        return "OutputFinished14";
    case SoundFinished:
        return "SoundFinished";
    case NoRecordPath:
        return "NoRecordPath";
    default:
        return "Unknown";
    }
}

// Undoes the bit cast in ReportLevel: -100.0f travels as 0xC2C80000. A numeric conversion would
// turn that into about 3.27 billion.
float CAudioTest::LevelOf(uint32_t uiValue)
{
    return std::bit_cast<float>(uiValue);
}

CAudioTest::CAudioTest()
    : CAudioTest(std::make_unique<CAudioTestVoiceEngine>(), TimersV2::_Private::TimersImplementation::GetInstance())
{
}

CAudioTest::CAudioTest(std::unique_ptr<IAudioTestEngine> pEngine, TimersV2::Timers& timers)
    : m_pEngine(std::move(pEngine))
    , m_timers(timers)
    , m_pState(&CStateNull::Instance())
{
}

CAudioTest::~CAudioTest()
{
    // With no callback Report does nothing, so the clean-up below stays silent.
    m_pCallback = nullptr;
    m_uiUser = 0;
    // An owner that forgot to terminate must not leave a timer or a
    // capture thread pointing at a freed test.
    Synchronization::CFrameworkLock lock;
    // All four timers, because StopEngine, which otherwise cancels the loop-back one, is not used
    // here.
    for (ETimer eTimer : {TimerInputLevel, TimerOutputLevel, TimerDuration, TimerLoopback})
        CancelTimer(eTimer);
    if (m_pEngine->IsStarted())
        m_pEngine->Stop();
}

bool CAudioTest::Initialize(Callback pCallback, uintptr_t uiUser)
{
    Terminate();
    m_pCallback = pCallback;
    m_uiUser = uiUser;
    m_bInitialized = true;
    return true;
}

// Ends a running test through its state, so the usual end steps run. The callback stays set and
// can still hear the outcome. The loop-back timer is missing from the list because StopEngine
// cancels it. States are single instances, so comparing addresses identifies them.
bool CAudioTest::Terminate()
{
    if (!m_bInitialized)
        return false;
    // The timer service is only called under the framework lock.
    Synchronization::CFrameworkLock lock;
    m_bInitialized = false;
    for (ETimer eTimer : {TimerInputLevel, TimerOutputLevel, TimerDuration})
        CancelTimer(eTimer);
    if (m_pState == &CStateTestingInputDevice::Instance())
        m_pState->StopInputTest(*this);
    else if (m_pState == &CStateTestingOutputDevice::Instance())
        m_pState->StopOutputTest(*this);
    return m_pState == &CStateNull::Instance();
}

// Lasts until the next step that sets the speaker itself; StartEngine, for one, mutes it again.
void CAudioTest::MuteLoopback(bool bMute)
{
    m_pEngine->MuteSpeaker(bMute);
}

std::string CAudioTest::GetStateName() const
{
    return m_pState->GetName();
}

// Like the other public events, this holds the lock for the whole step, so no timer tick or engine
// event can change the state halfway.
void CAudioTest::StartInputTest(int32_t iInput, int32_t iOutput, uint32_t uiSeconds, const std::string& sRecordPath)
{
    Synchronization::CFrameworkLock lock;
    m_pState->StartInputTest(*this, iInput, iOutput, uiSeconds, sRecordPath);
}

void CAudioTest::StartInputLevelTest(int32_t iInput, int32_t iOutput)
{
    Synchronization::CFrameworkLock lock;
    m_pState->StartInputLevelTest(*this, iInput, iOutput);
}

void CAudioTest::StartOutputTestResource(int32_t iInput, int32_t iOutput, bool bFlag, int32_t iResourceId)
{
    Synchronization::CFrameworkLock lock;
    m_pState->StartOutputTestResource(*this, iInput, iOutput, bFlag, iResourceId);
}

void CAudioTest::StartOutputTestFile(int32_t iInput, int32_t iOutput, bool bFlag, const std::string& sPath)
{
    Synchronization::CFrameworkLock lock;
    m_pState->StartOutputTestFile(*this, iInput, iOutput, bFlag, sPath);
}

void CAudioTest::PlayRecording(int32_t iInput, int32_t iOutput, bool bFlag)
{
    Synchronization::CFrameworkLock lock;
    m_pState->PlayRecording(*this, iInput, iOutput, bFlag);
}

void CAudioTest::StopInputTest()
{
    Synchronization::CFrameworkLock lock;
    m_pState->StopInputTest(*this);
}

void CAudioTest::StopOutputTest()
{
    Synchronization::CFrameworkLock lock;
    m_pState->StopOutputTest(*this);
}

// The stored pair starts as 0 and 0, so before the first test a change to (0, 0) does nothing
// while (0, 1) reaches the state.
void CAudioTest::ChangeDevices(int32_t iInput, int32_t iOutput)
{
    Synchronization::CFrameworkLock lock;
    if (iInput != m_iInput || iOutput != m_iOutput)
        m_pState->ChangeDevices(*this, iInput, iOutput);
}

// One body for the events without arguments. OnTimer and OnEngineEvent hold the lock already and
// call the state directly.
#define ZD_AUDIO_TEST_EVENT(Name)               \
    void CAudioTest::Name()                     \
    {                                           \
        Synchronization::CFrameworkLock lock;   \
        m_pState->Name(*this);                  \
    }
ZD_AUDIO_TEST_EVENT(ReportEngineFailure)
ZD_AUDIO_TEST_EVENT(ReportSoundFailure)
ZD_AUDIO_TEST_EVENT(InputStopped)
ZD_AUDIO_TEST_EVENT(FinishInput5)
ZD_AUDIO_TEST_EVENT(FinishInput6)
ZD_AUDIO_TEST_EVENT(FinishInput7)
ZD_AUDIO_TEST_EVENT(FinishInput8)
ZD_AUDIO_TEST_EVENT(FinishInput9)
ZD_AUDIO_TEST_EVENT(FinishInput10)
ZD_AUDIO_TEST_EVENT(PollInputLevel)
ZD_AUDIO_TEST_EVENT(PollOutputLevel)
ZD_AUDIO_TEST_EVENT(FinishOutput13)
ZD_AUDIO_TEST_EVENT(FinishOutput14)
ZD_AUDIO_TEST_EVENT(FinishOutput15)
#undef ZD_AUDIO_TEST_EVENT

void CAudioTest::OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData)
{
    Synchronization::CFrameworkLock lock;
    // Checked before the cast, because HandleOf maps an unknown id to the loop-back handle.
    if (uiUserData < TimerInputLevel || uiUserData > TimerLoopback)
        return;
    const auto eTimer = static_cast<ETimer>(uiUserData);
    TimersV2::TimerHandle& hTimer = HandleOf(eTimer);
    // Drops a tick that was already on its way when its timer was cancelled or armed again: the
    // stored handle is then 0 or a newer one.
    if (hTimer != handle)
        return;
    switch (eTimer) {
    case TimerInputLevel:
        m_pState->PollInputLevel(*this);
        break;
    case TimerOutputLevel:
        m_pState->PollOutputLevel(*this);
        break;
    case TimerDuration:
        // This timer fires once; clearing the handle keeps a later CancelTimer from killing a
        // spent one.
        hTimer = 0;
        if (!m_sRecordPath.empty())
            m_pState->FinishInput7(*this);
        else
            m_pState->FinishInput10(*this);
        break;
    case TimerLoopback:
        FeedLoopback();
        break;
    }
}

void CAudioTest::OnEngineEvent(int32_t iEvent, int32_t)
{
    Synchronization::CFrameworkLock lock;
    if (iEvent == 1)
        m_pState->FinishOutput15(*this);
    else if (iEvent == 5)
        m_pState->FinishOutput13(*this);
}

// Runs on the capture thread and must not take the lock: the engine is stopped under it, and a
// stop that waits for this thread would hang.
void CAudioTest::OnEncodedFrame(const uint8_t* pFrame, uint32_t uiLength)
{
    m_loopback.Push(pFrame, uiLength);
}

// Empties the ring on each tick. A frame is popped after it is written, so its slot is not reused
// while being read. The 16-bit sequence number wraps from 65535 to 0.
void CAudioTest::FeedLoopback()
{
    const uint8_t* pFrame = nullptr;
    uint32_t uiLength = 0;
    while (m_loopback.Front(pFrame, uiLength)) {
        m_pEngine->WriteFrame(pFrame, uiLength, m_usSequence++);
        m_loopback.Pop();
    }
}

void CAudioTest::Report(uint32_t uiCode, uint32_t uiValue)
{
    if (m_pCallback)
        m_pCallback(m_uiUser, uiCode, uiValue);
}

void CAudioTest::ReportLevel(uint32_t uiCode, float fLevel)
{
    Report(uiCode, std::bit_cast<uint32_t>(std::isfinite(fLevel) ? fLevel : kNoLevel));
}

// Also forgets the last recording's path; the devices stay, since the begin steps overwrite them.
void CAudioTest::ResetTestData()
{
    m_uiDuration = 0;
    m_iResourceId = 0;
    m_usSequence = 0;
    m_sSoundPath.clear();
    m_sRecordPath.clear();
}

bool CAudioTest::StartEngine()
{
    if (!m_pEngine->Init(EngineGuid(), m_iInput, m_iOutput, *this))
        return false;
    m_pEngine->MuteSpeaker(true);
    if (m_pEngine->IsStarted())
        return true;
    // Cleared before the start, as the capture thread may push new frames as soon as the engine
    // runs.
    m_loopback.Clear();
    if (!m_pEngine->Start(kCodec))
        return false;
    ArmTimer(TimerLoopback, kLoopbackIntervalMs, true);
    return true;
}

void CAudioTest::StopEngine()
{
    // Stopped first, so that no new frames arrive behind the clearing of the ring.
    m_pEngine->Stop();
    CancelTimer(TimerLoopback);
    m_loopback.Clear();
}

// The first source that is set decides, in this order: recording (if preferred), file, resource.
// An unreadable file gives false and does not fall through to the resource.
bool CAudioTest::LoadSound(bool bPreferRecording)
{
    if (bPreferRecording && !m_sRecordPath.empty())
        return ReadTestSoundFile(m_sRecordPath, m_sound);
    if (!m_sSoundPath.empty())
        return ReadTestSoundFile(m_sSoundPath, m_sound);
    if (m_iResourceId != 0)
        return ReadTestSoundResource(m_iResourceId, m_sound);
    return false;
}

// The microphone is muted so that the looped-back voice does not mix with the sound. The samples
// are passed by pointer into m_sound, which keeps them until the next load.
void CAudioTest::PlayLoadedSound(bool bFlag)
{
    m_pEngine->MuteSpeaker(false);
    m_pEngine->MuteMicrophone(true);
    m_pEngine->InsertSound(
        m_sound.GetData(), m_sound.GetSize(), static_cast<int32_t>(m_sound.GetSampleRate()), bFlag, kInsertMode);
}

void CAudioTest::StopLoadedSound()
{
    m_pEngine->MuteSpeaker(true);
    m_pEngine->StopInsertedSound();
}

void CAudioTest::BeginRecording()
{
    m_pEngine->MuteMicrophone(false);
    m_pEngine->MuteSpeaker(true);
    // The looped-back voice is the echo canceller's reference: left on, it
    // would cancel the voice out of the recording. The end turns it on.
    m_pEngine->EnableEchoCanceller(false);
    m_pEngine->StartRecording(m_sRecordPath);
}

void CAudioTest::EndRecording()
{
    m_pEngine->MuteSpeaker(true);
    m_pEngine->EnableEchoCanceller(true);
    m_pEngine->StopRecording();
}

float CAudioTest::GetTestLevel(bool bInput)
{
    // Filled beforehand, so a slot the engine leaves alone reads as no level.
    float afLevels[4] = {kNoLevel, kNoLevel, kNoLevel, kNoLevel};
    m_pEngine->GetSignalLevels(afLevels);
    return bInput ? afLevels[1] : afLevels[3];
}

TimersV2::TimerHandle& CAudioTest::HandleOf(ETimer eTimer)
{
    switch (eTimer) {
    case TimerInputLevel:
        return m_hInputLevel;
    case TimerOutputLevel:
        return m_hOutputLevel;
    case TimerDuration:
        return m_hDuration;
    case TimerLoopback:
        break;
    }
    return m_hLoopback;
}

void CAudioTest::ArmTimer(ETimer eTimer, uint32_t uiIntervalMs, bool bRepeat)
{
    // Overwriting the handle of a running timer would leave that timer impossible to cancel.
    CancelTimer(eTimer);
    m_timers.SetTimer(uiIntervalMs, bRepeat, *this, eTimer, HandleOf(eTimer));
}

void CAudioTest::CancelTimer(ETimer eTimer)
{
    TimersV2::TimerHandle& hTimer = HandleOf(eTimer);
    if (hTimer != 0)
        m_timers.KillTimer(hTimer);
    hTimer = 0;
}

// The reset comes first and clears m_sRecordPath, so the caller must not pass that member itself
// as the path. Each failure reports and leaves the state as it was. An engine failure is reported
// ahead of a missing path.
void CAudioTest::BeginInputTest(int32_t iInput, int32_t iOutput, uint32_t uiSeconds, const std::string& sRecordPath)
{
    ResetTestData();
    m_iInput = iInput;
    m_iOutput = iOutput;
    m_uiDuration = uiSeconds;
    m_sRecordPath = sRecordPath;
    if (!StartEngine()) {
        Report(EngineFailure);
        return;
    }
    ArmTimer(TimerInputLevel, kLevelIntervalMs, true);
    if (m_sRecordPath.empty()) {
        CancelTimer(TimerInputLevel);
        StopEngine();
        Report(NoRecordPath);
        return;
    }
    // Multiplied in 64 bits and capped: 5,000,000 seconds become 4,294,967,295 ms, where a 32-bit
    // product would wrap to 705,032,704.
    const uint64_t uiMs = std::min<uint64_t>(uint64_t {uiSeconds} * 1000, UINT32_MAX);
    ArmTimer(TimerDuration, static_cast<uint32_t>(uiMs), false);
    BeginRecording();
    SetState(CStateTestingInputDevice::Instance());
}

void CAudioTest::BeginInputLevelTest(int32_t iInput, int32_t iOutput)
{
    ResetTestData();
    m_iInput = iInput;
    m_iOutput = iOutput;
    if (!StartEngine()) {
        Report(EngineFailure);
        return;
    }
    ArmTimer(TimerInputLevel, kLevelIntervalMs, true);
    // Has to follow StartEngine, which mutes the speaker; here the user is meant to hear the
    // loop-back. No duration timer is armed, so the test runs until something ends it.
    m_pEngine->MuteSpeaker(false);
    SetState(CStateTestingInputDevice::Instance());
}

// The sound source must be stored beforehand. Test data is not reset here, as that would wipe the
// source and the recording path. Loading comes before the engine start, so a bad sound leaves
// nothing to undo.
void CAudioTest::BeginOutputTest(int32_t iInput, int32_t iOutput, bool bFlag, bool bPreferRecording)
{
    m_iInput = iInput;
    m_iOutput = iOutput;
    if (!LoadSound(bPreferRecording)) {
        Report(SoundFailure);
        return;
    }
    if (!StartEngine()) {
        Report(EngineFailure);
        return;
    }
    ArmTimer(TimerOutputLevel, kLevelIntervalMs, true);
    PlayLoadedSound(bFlag);
    SetState(CStateTestingOutputDevice::Instance());
}

// The state changes after the report, so during the callback the test still counts as running and
// a start made from inside it would not reach Null.
void CAudioTest::EndInputTest(uint32_t uiCode)
{
    CancelTimer(TimerInputLevel);
    CancelTimer(TimerDuration);
    StopEngine();
    // The engine's stop leaves the recording open; an unclosed file would
    // have no valid length and the next playback would fail.
    if (!m_sRecordPath.empty())
        EndRecording();
    Report(uiCode);
    SetState(CStateNull::Instance());
}

// Leaves the recording path alone, so the same recording can be played again.
void CAudioTest::EndOutputTest(uint32_t uiCode)
{
    CancelTimer(TimerOutputLevel);
    StopEngine();
    Report(uiCode);
    SetState(CStateNull::Instance());
}

} // namespace Zeq::Ng
