/*
 * Implements the audio test as a state machine: an event reaches a state's method, and the CState
 * defaults, apart from ChangeDevices, log it and do nothing else, so a state overrides just the
 * events it acts on. CStateNull starts tests; the two testing states end them and go back to it.
 * The state objects are shared by all CAudioTest instances, so the data of a test stays in the
 * CAudioTest passed to each call.
 */
#include "ui/dialogs/AudioTestStates.h"

#include "framework/core/ZeqBase.h"

namespace Zeq::Ng {

void CAudioTest::CState::TraceIgnored(const char* pszEvent) const
{
    CZeqBase::GetInstance().Trace("%s event not handled in state %s", pszEvent, GetName());
}

void CAudioTest::CState::StartInputTest(CAudioTest&, int32_t, int32_t, uint32_t, const std::string&)
{
    TraceIgnored("StartInputTest");
}

void CAudioTest::CState::StartInputLevelTest(CAudioTest&, int32_t, int32_t)
{
    TraceIgnored("StartInputLevelTest");
}

void CAudioTest::CState::StartOutputTestResource(CAudioTest&, int32_t, int32_t, bool, int32_t)
{
    TraceIgnored("StartOutputTestResource");
}

void CAudioTest::CState::StartOutputTestFile(CAudioTest&, int32_t, int32_t, bool, const std::string&)
{
    TraceIgnored("StartOutputTestFile");
}

void CAudioTest::CState::PlayRecording(CAudioTest&, int32_t, int32_t, bool)
{
    TraceIgnored("PlayRecording");
}

void CAudioTest::CState::StopInputTest(CAudioTest&)
{
    TraceIgnored("StopInputTest");
}

void CAudioTest::CState::ReplaySound(CAudioTest&)
{
    TraceIgnored("ReplaySound");
}

void CAudioTest::CState::StopOutputTest(CAudioTest&)
{
    TraceIgnored("StopOutputTest");
}

// The one default that acts instead of logging, so a state without its own override takes a device
// change. The numbers are kept in the test as well as passed to the engine.
void CAudioTest::CState::ChangeDevices(CAudioTest& test, int32_t iInput, int32_t iOutput)
{
    test.m_iInput = iInput;
    test.m_iOutput = iOutput;
    test.m_pEngine->ChangeDevice(iInput, iOutput);
}

void CAudioTest::CState::ReportEngineFailure(CAudioTest&)
{
    TraceIgnored("ReportEngineFailure");
}

void CAudioTest::CState::ReportSoundFailure(CAudioTest&)
{
    TraceIgnored("ReportSoundFailure");
}

void CAudioTest::CState::InputStopped(CAudioTest&)
{
    TraceIgnored("InputStopped");
}

void CAudioTest::CState::FinishInput5(CAudioTest&)
{
    TraceIgnored("FinishInput5");
}

void CAudioTest::CState::FinishInput6(CAudioTest&)
{
    TraceIgnored("FinishInput6");
}

void CAudioTest::CState::FinishInput7(CAudioTest&)
{
    TraceIgnored("FinishInput7");
}

void CAudioTest::CState::FinishInput8(CAudioTest&)
{
    TraceIgnored("FinishInput8");
}

void CAudioTest::CState::FinishInput9(CAudioTest&)
{
    TraceIgnored("FinishInput9");
}

void CAudioTest::CState::FinishInput10(CAudioTest&)
{
    TraceIgnored("FinishInput10");
}

void CAudioTest::CState::PollInputLevel(CAudioTest&)
{
    TraceIgnored("PollInputLevel");
}

void CAudioTest::CState::PollOutputLevel(CAudioTest&)
{
    TraceIgnored("PollOutputLevel");
}

void CAudioTest::CState::FinishOutput13(CAudioTest&)
{
    TraceIgnored("FinishOutput13");
}

void CAudioTest::CState::FinishOutput14(CAudioTest&)
{
    TraceIgnored("FinishOutput14");
}

void CAudioTest::CState::FinishOutput15(CAudioTest&)
{
    TraceIgnored("FinishOutput15");
}

CAudioTest::CStateNull& CAudioTest::CStateNull::Instance()
{
    // Made on first use and kept until the program ends, so a reference to it stays valid.
    static CStateNull s_state;
    return s_state;
}

void CAudioTest::CStateNull::StartInputTest(
    CAudioTest& test, int32_t iInput, int32_t iOutput, uint32_t uiSeconds, const std::string& sRecordPath)
{
    // An uninitialized test ends here with a NotInitialized report and stays in the null state;
    // the other start methods below do the same.
    if (!test.m_bInitialized)
        return test.Report(NotInitialized);
    test.BeginInputTest(iInput, iOutput, uiSeconds, sRecordPath);
}

void CAudioTest::CStateNull::StartInputLevelTest(CAudioTest& test, int32_t iInput, int32_t iOutput)
{
    if (!test.m_bInitialized)
        return test.Report(NotInitialized);
    test.BeginInputLevelTest(iInput, iOutput);
}

void CAudioTest::CStateNull::StartOutputTestResource(
    CAudioTest& test, int32_t iInput, int32_t iOutput, bool bFlag, int32_t iResourceId)
{
    if (!test.m_bInitialized)
        return test.Report(NotInitialized);
    // The reset comes before the new id is stored, so that it clears the last test's data and not
    // this test's.
    test.ResetTestData();
    test.m_iResourceId = iResourceId;
    test.BeginOutputTest(iInput, iOutput, bFlag, false);
}

void CAudioTest::CStateNull::StartOutputTestFile(
    CAudioTest& test, int32_t iInput, int32_t iOutput, bool bFlag, const std::string& sPath)
{
    if (!test.m_bInitialized)
        return test.Report(NotInitialized);
    test.ResetTestData();
    test.m_sSoundPath = sPath;
    test.BeginOutputTest(iInput, iOutput, bFlag, false);
}

void CAudioTest::CStateNull::PlayRecording(CAudioTest& test, int32_t iInput, int32_t iOutput, bool bFlag)
{
    if (!test.m_bInitialized)
        return test.Report(NotInitialized);
    // The record path of the last input test stays.
    test.BeginOutputTest(iInput, iOutput, bFlag, true);
}

void CAudioTest::CStateNull::ReportEngineFailure(CAudioTest& test)
{
    test.Report(EngineFailure);
}

void CAudioTest::CStateNull::ReportSoundFailure(CAudioTest& test)
{
    test.Report(SoundFailure);
}

CAudioTest::CStateTestingInputDevice& CAudioTest::CStateTestingInputDevice::Instance()
{
    static CStateTestingInputDevice s_state;
    return s_state;
}

void CAudioTest::CStateTestingInputDevice::InputStopped(CAudioTest& test)
{
    // The poll timer goes first, so that no level is asked of a stopped engine.
    test.CancelTimer(TimerInputLevel);
    test.StopEngine();
    uint32_t uiCode = LevelTestStopped;
    // An empty record path marks a level test. Only a recording has a duration timer to cancel and
    // a file to end, and both are done before RecordingStopped is reported.
    if (!test.m_sRecordPath.empty()) {
        test.CancelTimer(TimerDuration);
        test.EndRecording();
        uiCode = RecordingStopped;
    }
    test.Report(uiCode);
    test.SetState(CStateNull::Instance());
}

CAudioTest::CStateTestingOutputDevice& CAudioTest::CStateTestingOutputDevice::Instance()
{
    static CStateTestingOutputDevice s_state;
    return s_state;
}

void CAudioTest::CStateTestingOutputDevice::ReplaySound(CAudioTest& test)
{
    // The state does not change: the level timer is armed again and the loaded sound is played
    // once more.
    test.ArmTimer(TimerOutputLevel, kLevelIntervalMs, true);
    test.PlayLoadedSound(false);
}

void CAudioTest::CStateTestingOutputDevice::FinishOutput13(CAudioTest& test)
{
    // Taken down from the outside in: no more polls, then the sound, then the engine that plays
    // it. The report goes out before the state returns to null, where a new test can start.
    test.CancelTimer(TimerOutputLevel);
    test.StopLoadedSound();
    test.StopEngine();
    test.Report(OutputStopped);
    test.SetState(CStateNull::Instance());
}

} // namespace Zeq::Ng
