/*
 * Lets the audio test react to the same event in different ways while it is idle, testing an input
 * or testing an output. The base class declares every event as a virtual method, and a derived
 * state overrides just those it acts on. Start events are taken up by the idle state and lead to
 * one of the two testing states. Stop and Finish events lead back to idle through the test's
 * EndInputTest or EndOutputTest, while Poll events report a level and leave the state as it is.
 */
#pragma once
// The states of the audio test. A state holds no data: each class has one
// shared instance and every event gets the test. An event a state does not
// handle is traced and does nothing. Framework lock held.
#include "ui/dialogs/AudioTest.h"

namespace Zeq::Ng {

class CAudioTest::CState
{
public:
    virtual ~CState() = default;
    virtual void StartInputTest(
        CAudioTest& test, int32_t iInput, int32_t iOutput, uint32_t uiSeconds, const std::string& sRecordPath);
    virtual void StartInputLevelTest(CAudioTest& test, int32_t iInput, int32_t iOutput);
    virtual void StartOutputTestResource(
        CAudioTest& test, int32_t iInput, int32_t iOutput, bool bFlag, int32_t iResourceId);
    virtual void StartOutputTestFile(
        CAudioTest& test, int32_t iInput, int32_t iOutput, bool bFlag, const std::string& sPath);
    virtual void PlayRecording(CAudioTest& test, int32_t iInput, int32_t iOutput, bool bFlag);
    virtual void StopInputTest(CAudioTest& test);
    virtual void ReplaySound(CAudioTest& test);
    virtual void StopOutputTest(CAudioTest& test);
    // Every state moves the devices.
    virtual void ChangeDevices(CAudioTest& test, int32_t iInput, int32_t iOutput);
    // Of the three states CStateNull alone overrides the two failure reports, so a failure has to
    // be reported while the test is in that state; in a testing state the call is ignored.
    virtual void ReportEngineFailure(CAudioTest& test);
    virtual void ReportSoundFailure(CAudioTest& test);
    virtual void InputStopped(CAudioTest& test);
    // The number in a Finish name is the result code the test reports: FinishInput7 ends with code
    // 7, FinishOutput15 with code 15.
    virtual void FinishInput5(CAudioTest& test);
    virtual void FinishInput6(CAudioTest& test);
    virtual void FinishInput7(CAudioTest& test);
    virtual void FinishInput8(CAudioTest& test);
    virtual void FinishInput9(CAudioTest& test);
    virtual void FinishInput10(CAudioTest& test);
    virtual void PollInputLevel(CAudioTest& test);
    virtual void PollOutputLevel(CAudioTest& test);
    virtual void FinishOutput13(CAudioTest& test);
    virtual void FinishOutput14(CAudioTest& test);
    virtual void FinishOutput15(CAudioTest& test);
    virtual const char* GetName() const = 0;

protected:
    void TraceIgnored(const char* pszEvent) const;
};

class CAudioTest::CStateNull final : public CAudioTest::CState
{
public:
    static CStateNull& Instance();
    void StartInputTest(CAudioTest& test, int32_t iInput, int32_t iOutput, uint32_t uiSeconds,
        const std::string& sRecordPath) override;
    void StartInputLevelTest(CAudioTest& test, int32_t iInput, int32_t iOutput) override;
    void StartOutputTestResource(
        CAudioTest& test, int32_t iInput, int32_t iOutput, bool bFlag, int32_t iResourceId) override;
    void StartOutputTestFile(
        CAudioTest& test, int32_t iInput, int32_t iOutput, bool bFlag, const std::string& sPath) override;
    void PlayRecording(CAudioTest& test, int32_t iInput, int32_t iOutput, bool bFlag) override;
    void ReportEngineFailure(CAudioTest& test) override;
    void ReportSoundFailure(CAudioTest& test) override;
    const char* GetName() const override { return "Null"; }
};

class CAudioTest::CStateTestingInputDevice final : public CAudioTest::CState
{
public:
    static CStateTestingInputDevice& Instance();
    // A stop takes the same path as InputStopped, which ends a level test with code 8 and a
    // recording with code 5.
    void StopInputTest(CAudioTest& test) override { InputStopped(test); }
    void InputStopped(CAudioTest& test) override;
    void FinishInput5(CAudioTest& test) override { test.EndInputTest(RecordingStopped); }
    void FinishInput6(CAudioTest& test) override { test.EndInputTest(InputFinished6); }
    void FinishInput7(CAudioTest& test) override { test.EndInputTest(RecordingTimeElapsed); }
    void FinishInput8(CAudioTest& test) override { test.EndInputTest(LevelTestStopped); }
    void FinishInput9(CAudioTest& test) override { test.EndInputTest(InputFinished9); }
    void FinishInput10(CAudioTest& test) override { test.EndInputTest(DurationElapsed); }
    // The argument picks the side: true reads the input level here, false reads the output level
    // in CStateTestingOutputDevice. Polling does not end the test, so it can be repeated on each
    // tick.
    void PollInputLevel(CAudioTest& test) override { test.ReportLevel(InputLevel, test.GetTestLevel(true)); }
    const char* GetName() const override { return "TestingInputDevice"; }
};

class CAudioTest::CStateTestingOutputDevice final : public CAudioTest::CState
{
public:
    static CStateTestingOutputDevice& Instance();
    void ReplaySound(CAudioTest& test) override;
    // A stop is the same event as FinishOutput13, so both end the test with code 13 and a change
    // to one changes the other.
    void StopOutputTest(CAudioTest& test) override { FinishOutput13(test); }
    void PollOutputLevel(CAudioTest& test) override { test.ReportLevel(OutputLevel, test.GetTestLevel(false)); }
    void FinishOutput13(CAudioTest& test) override;
    void FinishOutput14(CAudioTest& test) override { test.EndOutputTest(OutputFinished14); }
    void FinishOutput15(CAudioTest& test) override { test.EndOutputTest(SoundFinished); }
    const char* GetName() const override { return "TestingOutputDevice"; }
};

} // namespace Zeq::Ng
