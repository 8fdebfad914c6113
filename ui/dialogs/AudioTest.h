#pragma once
// One audio check at a time outside calls, on a chosen capture device and a
// chosen playback device, with a voice engine of its own: the input test
// measures the microphone, loops it back to the playback device and may
// record it to a WAVE file for a set time; the output test plays a sound (a
// WAVE file, a WAVE resource or the last recording) through the engine and
// measures the playback level. Every outcome and every level sample goes to
// one result callback. The audio set-up pages each own one; it knows
// nothing of windows.
//
// A state machine: Null, TestingInputDevice, TestingOutputDevice. Threads:
// the owner's (user-interface) thread, the timer service's, the engine's
// callback-event thread; each event takes the framework lock, and the
// callback runs under it on the delivering thread, so a callback only
// posts. Captured frames come on the engine's capture thread and go through
// a lock-free ring to the engine's receive side, never under the lock.
// Initialize, Terminate, MuteLoopback and destruction belong to the owner's
// thread; the owner terminates the test before destroying it.
#include <cstdint>
#include <memory>
#include <string>

#include "desktop/sounds/WaveSound.h"
#include "framework/core/TimersV2.h"
#include "ui/dialogs/AudioTestEngine.h"
#include "ui/dialogs/LoopbackRing.h"

namespace Zeq::Ng {

class CAudioTest : public TimersV2::ITimers, private IAudioTestEngineOwner
{
public:
    enum EResult : uint32_t {
        NotInitialized = 0,
        EngineFailure = 2,
        SoundFailure = 3,
        RecordingStopped = 5,
        InputFinished6 = 6,
        RecordingTimeElapsed = 7,
        LevelTestStopped = 8,
        InputFinished9 = 9,
        DurationElapsed = 10,
        InputLevel = 11,
        OutputLevel = 12,
        OutputStopped = 13,
        OutputFinished14 = 14,
        SoundFinished = 15,
        NoRecordPath = 17,
    };
    static const char* GetResultName(uint32_t uiCode);

    // For codes 11 and 12 the value carries a float level in dB.
    using Callback = void (*)(uintptr_t uiUser, uint32_t uiCode, uint32_t uiValue);
    static float LevelOf(uint32_t uiValue);

    // Timer user ids; 4 hands looped-back frames to the engine.
    enum ETimer : uintptr_t { TimerInputLevel = 1, TimerOutputLevel = 2, TimerDuration = 3, TimerLoopback = 4 };
    static constexpr uint32_t kLevelIntervalMs = 100;
    static constexpr uint32_t kLoopbackIntervalMs = 20;
    // G.711 A-law at 8 kHz.
    static constexpr int32_t kCodec = 1;
    static constexpr int32_t kInsertMode = 2;

    class CState;
    class CStateNull;
    class CStateTestingInputDevice;
    class CStateTestingOutputDevice;

    // The process-wide timer service and a real engine.
    CAudioTest();
    CAudioTest(std::unique_ptr<IAudioTestEngine> pEngine, TimersV2::Timers& timers);
    ~CAudioTest();
    CAudioTest(const CAudioTest&) = delete;
    CAudioTest& operator=(const CAudioTest&) = delete;

    // Ends what runs (the old callback hears it), then keeps the two.
    bool Initialize(Callback pCallback, uintptr_t uiUser);
    // False at once when not initialised; otherwise ends a running test and
    // tells whether the state is Null.
    bool Terminate();
    // The loop-back's playout on or off, without an event.
    void MuteLoopback(bool bMute);

    void StartInputTest(int32_t iInput, int32_t iOutput, uint32_t uiSeconds, const std::string& sRecordPath);
    void StartInputLevelTest(int32_t iInput, int32_t iOutput);
    void StartOutputTestResource(int32_t iInput, int32_t iOutput, bool bFlag, int32_t iResourceId);
    void StartOutputTestFile(int32_t iInput, int32_t iOutput, bool bFlag, const std::string& sPath);
    void PlayRecording(int32_t iInput, int32_t iOutput, bool bFlag);
    void StopInputTest();
    void StopOutputTest();
    // Only when the pair differs from the stored one.
    void ChangeDevices(int32_t iInput, int32_t iOutput);
    void ReportEngineFailure();
    void ReportSoundFailure();
    void InputStopped();
    void FinishInput5();
    void FinishInput6();
    void FinishInput7();
    void FinishInput8();
    void FinishInput9();
    void FinishInput10();
    void PollInputLevel();
    void PollOutputLevel();
    void FinishOutput13();
    void FinishOutput14();
    void FinishOutput15();

    // Timer service's thread, framework lock held.
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override;

    // Under the framework lock.
    CState& GetState() const { return *m_pState; }
    std::string GetStateName() const;
    bool IsInitialized() const { return m_bInitialized; }
    uint64_t GetDroppedLoopbackFrames() const { return m_loopback.GetDropped(); }

private:
    void OnEngineEvent(int32_t iEvent, int32_t iValue) override;
    void OnEncodedFrame(const uint8_t* pFrame, uint32_t uiLength) override;

    // The steps the states share, framework lock held.
    void SetState(CState& state) { m_pState = &state; }
    void Report(uint32_t uiCode, uint32_t uiValue = 0);
    void ReportLevel(uint32_t uiCode, float fLevel);
    void ResetTestData();
    bool StartEngine();
    void StopEngine();
    bool LoadSound(bool bPreferRecording);
    void PlayLoadedSound(bool bFlag);
    void StopLoadedSound();
    void BeginRecording();
    void EndRecording();
    float GetTestLevel(bool bInput);
    void ArmTimer(ETimer eTimer, uint32_t uiIntervalMs, bool bRepeat);
    void CancelTimer(ETimer eTimer);
    TimersV2::TimerHandle& HandleOf(ETimer eTimer);
    void FeedLoopback();
    // The starts, from Null.
    void BeginInputTest(int32_t iInput, int32_t iOutput, uint32_t uiSeconds, const std::string& sRecordPath);
    void BeginInputLevelTest(int32_t iInput, int32_t iOutput);
    void BeginOutputTest(int32_t iInput, int32_t iOutput, bool bFlag, bool bPreferRecording);
    void EndInputTest(uint32_t uiCode);
    void EndOutputTest(uint32_t uiCode);

    bool m_bInitialized = false;
    Sounds::CWaveSound m_sound;
    std::unique_ptr<IAudioTestEngine> m_pEngine;
    TimersV2::Timers& m_timers;
    TimersV2::TimerHandle m_hInputLevel = 0;
    TimersV2::TimerHandle m_hOutputLevel = 0;
    TimersV2::TimerHandle m_hDuration = 0;
    TimersV2::TimerHandle m_hLoopback = 0;
    Callback m_pCallback = nullptr;
    uintptr_t m_uiUser = 0;
    uint32_t m_uiDuration = 0;
    int32_t m_iInput = 0;
    int32_t m_iOutput = 0;
    std::string m_sSoundPath;
    int32_t m_iResourceId = 0;
    uint16_t m_usSequence = 0;
    std::string m_sRecordPath;
    CState* m_pState;
    CLoopbackRing m_loopback;
};

} // namespace Zeq::Ng
