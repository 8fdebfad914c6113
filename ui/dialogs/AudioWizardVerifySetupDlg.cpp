/*
 * Runs a record-then-playback check of the chosen audio devices, driven by two toggle buttons and
 * by reports from the running CAudioTest. OnRecord and OnPlay swap in a new test, set their flag
 * and relabel the buttons; reports then arrive through OnTestResultMsg in OnTestEvent. A level
 * report that is taken counts as a tenth of a second: up in m_iRecordedTenths, down from that
 * figure in m_iPlaybackTenths. End reports call the same toggles with bUser false. The two flags
 * decide which reports count, so they must match the operation under way.
 */
#include "ui/dialogs/AudioWizardVerifySetupDlg.h"

#include <algorithm>
#include <cstdio>

#include "client/kernel/TranslatedStrings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

// Only the first "%.2f" is replaced, and the text is not used as a printf format, so a "%d"
// elsewhere stays as it is. Text without the directive comes back unchanged.
std::string FormatSeconds(const std::string& sText, double dSeconds)
{
    static constexpr std::string_view kDirective = "%.2f";
    const size_t uiAt = sText.find(kDirective);
    if (uiAt == std::string::npos)
        return sText;
    char szNumber[32];
    std::snprintf(szNumber, sizeof szNumber, "%.2f", dSeconds);
    return sText.substr(0, uiAt) + szNumber + sText.substr(uiAt + kDirective.size());
}

int CAudioWizardVerifySetupDlg::ProgressOf(int32_t iTenths, int32_t iSeconds)
{
    // Guards the division; a length of zero or less shows an empty bar.
    if (iSeconds <= 0)
        return 0;
    // Tenths / (seconds * 10) * 100 shortens to tenths * 10 / seconds: 7 tenths of 3 seconds give
    // 70 / 3 = 23. The product is taken in 64 bits so a large count can't overflow before the
    // clamp.
    const int64_t iShare = int64_t {iTenths} * 10 / iSeconds;
    return static_cast<int>(std::clamp<int64_t>(iShare, 0, kFullProgress));
}

BEGIN_MESSAGE_MAP(CAudioWizardVerifySetupDlg, CAudioWizardPage)
ON_BN_CLICKED(kRecordButton, OnRecordButton)
ON_BN_CLICKED(kPlayButton, OnPlayButton)
ON_MESSAGE(kTestResultMsg, OnTestResultMsg)
END_MESSAGE_MAP()

CAudioWizardVerifySetupDlg::CAudioWizardVerifySetupDlg(CWnd* pParent)
    : CAudioWizardPage(IDD, pParent)
{
}

CAudioWizardVerifySetupDlg::~CAudioWizardVerifySetupDlg()
{
    // Base destructors no longer reach this class's StopWork override, so the test is ended here.
    StopTest();
}

void CAudioWizardVerifySetupDlg::DoDataExchange(CDataExchange* pDX)
{
    CAudioWizardPage::DoDataExchange(pDX);
    DDX_Control(pDX, kMeter, m_meter);
    DDX_Control(pDX, kProgress, m_progress);
    DDX_Control(pDX, kSecondsText, m_secondsText);
    DDX_Control(pDX, kStatusText, m_statusText);
}

bool CAudioWizardVerifySetupDlg::OnInitDialog()
{
    CAudioWizardPage::OnInitDialog();
    ShowTimes(false);
    SetUpMeter(m_meter);
    m_progress.SetRange32(0, kFullProgress);
    m_progress.SetPos(0);
    ShowInstruction();
    return true;
}

void CAudioWizardVerifySetupDlg::SetDevices(const std::string& sMicrophone, const std::string& sSpeaker)
{
    m_sMicrophone = sMicrophone;
    m_sSpeaker = sSpeaker;
}

void CAudioWizardVerifySetupDlg::ShowInstruction()
{
    SetDlgItemText(kInstruction, FormatTranslatedString(kInstructionString, m_iSeconds));
}

void CAudioWizardVerifySetupDlg::ShowTimes(bool bShow)
{
    m_secondsText.ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    m_statusText.ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void CAudioWizardVerifySetupDlg::SetProgress(int32_t iTenths)
{
    m_progress.SetPos(ProgressOf(iTenths, m_iSeconds));
}

void CAudioWizardVerifySetupDlg::SetRecordSeconds(int32_t iSeconds)
{
    if (m_pTest)
        return;
    m_iSeconds = iSeconds;
    // Before the window exists only the number is kept; OnInitDialog shows it.
    if (GetSafeHwnd() == kNoWindow)
        return;
    GetDlgItem(kPlayButton)->EnableWindow(false);
    m_iRecordedTenths = 0;
    m_iPlaybackTenths = 0;
    m_bRecording = false;
    m_bPlaying = false;
    // From here m_pTest is set, so a later call is ignored until StopTest has run.
    m_pTest = MakeTest();
    ResetMeter(m_meter);
    m_progress.SetRange32(0, kFullProgress);
    m_progress.SetPos(0);
    ShowInstruction();
}

void CAudioWizardVerifySetupDlg::StopTest()
{
    if (!m_pTest)
        return;
    m_pTest->Terminate();
    m_pTest.reset();
}

void CAudioWizardVerifySetupDlg::NewTest()
{
    StopTest();
    m_pTest = MakeTest();
}

void CAudioWizardVerifySetupDlg::OnRecord(bool bUser)
{
    if (m_bRecording) {
        m_statusText.SetText(LoadTranslatedString(kStopString));
        // An end reported by the test needs no stop request; only a click does.
        if (bUser && IsInitialized(m_pTest.get()))
            m_pTest->StopInputTest();
        m_bRecording = false;
        SetDlgItemText(kRecordButton, LoadTranslatedString(kRecordString));
        GetDlgItem(kPlayButton)->EnableWindow(true);
        return;
    }
    // The old test is ended before m_bRecording is set, so an end report sent while it terminates
    // can't toggle the new recording off.
    NewTest();
    m_statusText.SetText(LoadTranslatedString(kRecordingString));
    ShowTimes(true);
    m_bRecording = true;
    GetDlgItem(kPlayButton)->EnableWindow(false);
    SetDlgItemText(kRecordButton, LoadTranslatedString(kStopString) + " " + LoadTranslatedString(kRecordString));
    const int32_t iInput = FindWizardDevice(1, m_sMicrophone);
    const int32_t iOutput = FindWizardDevice(2, m_sSpeaker);
    ResetMeter(m_meter);
    m_progress.SetPos(0);
    m_iRecordedTenths = 0;
    // A negative length would turn into a huge unsigned one; it is passed as 0.
    if (IsInitialized(m_pTest.get()))
        m_pTest->StartInputTest(iInput, iOutput, static_cast<uint32_t>(std::max(m_iSeconds, 0)),
            GetWizardRecordingPath());
}

void CAudioWizardVerifySetupDlg::OnPlay(bool bUser)
{
    if (m_bPlaying) {
        m_statusText.SetText(LoadTranslatedString(kStopString));
        if (bUser) {
            if (IsInitialized(m_pTest.get()))
                m_pTest->StopOutputTest();
        } else {
            // Written here because ShowSeconds does nothing once m_bPlaying is false. A stop by
            // the user leaves the time that remained.
            m_secondsText.SetText(FormatSeconds(LoadTranslatedString(kSecondsString), 0.0));
        }
        m_bPlaying = false;
        SetDlgItemText(kPlayButton, LoadTranslatedString(kPlayString));
        GetDlgItem(kRecordButton)->EnableWindow(true);
        return;
    }
    m_statusText.SetText(LoadTranslatedString(kPlayingString));
    ShowTimes(true);
    NewTest();
    m_bPlaying = true;
    GetDlgItem(kRecordButton)->EnableWindow(false);
    SetDlgItemText(kPlayButton, LoadTranslatedString(kStopString) + " " + LoadTranslatedString(kPlayString));
    const int32_t iInput = FindWizardDevice(1, m_sMicrophone);
    const int32_t iOutput = FindWizardDevice(2, m_sSpeaker);
    ResetMeter(m_meter);
    SetProgress(m_iRecordedTenths);
    // Playback counts down from the recorded length: 40 tenths start the bar at 40 with a
    // 10-second setting.
    m_iPlaybackTenths = m_iRecordedTenths;
    if (IsInitialized(m_pTest.get()))
        m_pTest->StartOutputTestFile(iInput, iOutput, false, GetWizardRecordingPath());
}

void CAudioWizardVerifySetupDlg::OnPageAbort()
{
    StopTest();
}

void CAudioWizardVerifySetupDlg::OnPageBack()
{
    StopTest();
}

bool CAudioWizardVerifySetupDlg::CanLeavePage(int)
{
    // Ends the test in either direction and refuses no move.
    StopTest();
    return true;
}

LRESULT CAudioWizardVerifySetupDlg::OnTestResultMsg(WPARAM wParam, LPARAM lParam)
{
    OnTestEvent(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
    return 0;
}

void CAudioWizardVerifySetupDlg::OnTestEvent(uint32_t uiCode, uint32_t uiValue)
{
    if (uiCode < CAudioTest::EngineFailure || uiCode > CAudioTest::NoRecordPath)
        return;
    switch (uiCode) {
    case CAudioTest::RecordingStopped:
    case CAudioTest::InputFinished6:
    case CAudioTest::RecordingTimeElapsed:
        // After a click on stop the flag is already false; without the check a late end report
        // would start a new recording.
        if (m_bRecording)
            OnRecord(false);
        ResetMeter(m_meter);
        break;
    case CAudioTest::InputLevel:
        if (m_meter.GetSafeHwnd() != kNoWindow && m_bRecording) {
            m_meter.SetPos(CAudioTest::LevelOf(uiValue));
            ++m_iRecordedTenths;
            SetProgress(m_iRecordedTenths);
        }
        break;
    case CAudioTest::OutputLevel:
        if (m_meter.GetSafeHwnd() != kNoWindow && m_bPlaying) {
            m_meter.SetPos(CAudioTest::LevelOf(uiValue));
            m_iPlaybackTenths = std::max(m_iPlaybackTenths - 1, 0);
            SetProgress(m_iPlaybackTenths);
        }
        break;
    case CAudioTest::OutputStopped:
    case CAudioTest::OutputFinished14:
    case CAudioTest::SoundFinished:
        m_iPlaybackTenths = 0;
        ResetMeter(m_meter);
        m_progress.SetPos(0);
        if (m_bPlaying)
            OnPlay(false);
        break;
    default:
        ResetMeter(m_meter);
        break;
    }
    ShowSeconds();
}

void CAudioWizardVerifySetupDlg::ShowSeconds()
{
    if (!m_bRecording && !m_bPlaying)
        return;
    const int32_t iTenths = m_bRecording ? m_iRecordedTenths : m_iPlaybackTenths;
    m_secondsText.SetText(FormatSeconds(LoadTranslatedString(kSecondsString), iTenths / 10.0));
}

} // namespace Zeq::Ng
