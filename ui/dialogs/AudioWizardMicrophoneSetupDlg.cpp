/*
 * Runs the microphone page, where one CAudioTest drives the level meter for the device picked in
 * the list. Entering the page creates the test and starts it; a new selection calls StartTest
 * again on the same object; the leaving callbacks, StopWork and the destructor go through
 * StopTest. Results arrive as kTestResultMsg and pass through OnTestEvent to the meter. ReadChoice
 * and WriteChoice carry the name between the list and m_sMicrophone, and FillDevices replaces a
 * name that is no longer listed.
 */
#include "ui/dialogs/AudioWizardMicrophoneSetupDlg.h"

#include "platform/ui/PaintDc.h"
#include "ui/dialogs/AudioDeviceList.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CAudioWizardMicrophoneSetupDlg, CAudioWizardPage)
ON_WM_PAINT()
ON_CBN_SELCHANGE(kMicrophoneList, StartTest)
ON_MESSAGE(kTestResultMsg, OnTestResultMsg)
END_MESSAGE_MAP()

CAudioWizardMicrophoneSetupDlg::CAudioWizardMicrophoneSetupDlg(CWnd* pParent)
    : CAudioWizardPage(IDD, pParent)
{
}

// Goes through StopTest instead of leaving it to the unique_ptr, so a test that still exists gets
// its Terminate call before it is destroyed.
CAudioWizardMicrophoneSetupDlg::~CAudioWizardMicrophoneSetupDlg()
{
    StopTest();
}

void CAudioWizardMicrophoneSetupDlg::DoDataExchange(CDataExchange* pDX)
{
    CAudioWizardPage::DoDataExchange(pDX);
    DDX_Control(pDX, kMeter, m_meter);
    DDX_Control(pDX, kMicrophoneList, m_microphoneList);
}

bool CAudioWizardMicrophoneSetupDlg::OnInitDialog()
{
    CAudioWizardPage::OnInitDialog();
    for (CHtmlDraw* pHtml : {&m_sentenceHtml, &m_troubleHtml, &m_nextHtml})
        pHtml->SetFont(GetFont());
    SetUpMeter(m_meter);
    return true;
}

void CAudioWizardMicrophoneSetupDlg::SetDevices(const std::string& sMicrophone, const std::string& sSpeaker)
{
    m_sMicrophone = sMicrophone;
    m_sSpeaker = sSpeaker;
    FillDevices();
}

void CAudioWizardMicrophoneSetupDlg::ReadChoice()
{
    const int iIndex = m_microphoneList.GetCurSel();
    // With nothing selected the index is negative and the name becomes empty, which makes
    // FillDevices pick a device.
    if (iIndex >= 0)
        m_microphoneList.GetLBText(iIndex, m_sMicrophone);
    else
        m_sMicrophone.clear();
}

void CAudioWizardMicrophoneSetupDlg::WriteChoice()
{
    m_microphoneList.SetCurSel(m_microphoneList.FindStringExact(-1, m_sMicrophone));
}

void CAudioWizardMicrophoneSetupDlg::FillDevices()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    m_microphoneList.ResetContent();
    AudioDeviceList list;
    list.EnumerateWaveIn();
    // With no capture device the stored name stays as it is; GetName(0) below needs at least one
    // entry.
    if (list.GetCount() == 0)
        return;
    for (int i = 0; i < list.GetCount(); ++i)
        m_microphoneList.AddString(list.GetName(i));
    if (!list.Contains(m_sMicrophone)) {
        std::string sHeadset;
        // With "Line In" and "Desk Mic" listed and no headset found, the name becomes "Line In",
        // entry 0.
        m_sMicrophone = list.FindHeadset(sHeadset) ? sHeadset : list.GetName(0);
    }
    WriteChoice();
}

void CAudioWizardMicrophoneSetupDlg::CreateTest()
{
    // The window must exist first, because MakeTest hands its handle to the test. A test already
    // made is kept.
    if (GetSafeHwnd() == kNoWindow || m_pTest)
        return;
    m_pTest = MakeTest();
    SetUpMeter(m_meter);
}

void CAudioWizardMicrophoneSetupDlg::StartTest()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    // Must come before FillDevices, which empties the list and with it the user's selection.
    ReadChoice();
    FillDevices();
    if (IsInitialized(m_pTest.get())) {
        // Without speakers the microphone alone is measured: nothing to
        // hear.
        const bool bSpeaker = !m_sSpeaker.empty();
        const int32_t iInput = FindWizardDevice(1, m_sMicrophone);
        // With no speaker name there is nothing to look up, so microphone number 2 gives the pair
        // 2 and 2, with the loopback muted.
        const int32_t iOutput = bSpeaker ? FindWizardDevice(2, m_sSpeaker) : iInput;
        m_pTest->ChangeDevices(iInput, iOutput);
        m_pTest->StartInputLevelTest(iInput, iOutput);
        m_pTest->MuteLoopback(!bSpeaker);
    }
    WriteChoice();
}

void CAudioWizardMicrophoneSetupDlg::StopTest()
{
    if (!m_pTest)
        return;
    m_pTest->Terminate();
    m_pTest.reset();
}

void CAudioWizardMicrophoneSetupDlg::OnPageActivated()
{
    CreateTest();
    StartTest();
}

void CAudioWizardMicrophoneSetupDlg::OnPageAbort()
{
    StopTest();
}

void CAudioWizardMicrophoneSetupDlg::OnPageBack()
{
    StopTest();
}

bool CAudioWizardMicrophoneSetupDlg::CanLeavePage(int)
{
    StopTest();
    return true;
}

LRESULT CAudioWizardMicrophoneSetupDlg::OnTestResultMsg(WPARAM wParam, LPARAM lParam)
{
    OnTestEvent(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
    return 0;
}

void CAudioWizardMicrophoneSetupDlg::OnTestEvent(uint32_t uiCode, uint32_t uiValue)
{
    // Playback levels are dropped too, as the only meter here shows the microphone.
    if (uiCode < CAudioTest::EngineFailure || uiCode > CAudioTest::NoRecordPath || uiCode == CAudioTest::OutputLevel)
        return;
    if (uiCode == CAudioTest::InputLevel) {
        if (m_meter.GetSafeHwnd() != kNoWindow)
            m_meter.SetPos(CAudioTest::LevelOf(uiValue));
        return;
    }
    // The remaining codes carry no input level, so the meter falls back to its minimum.
    ResetMeter(m_meter);
}

void CAudioWizardMicrophoneSetupDlg::OnPaint()
{
    CPaintDC dc(this);
    dc.SetBkMode(TRANSPARENT);
    CFont* pOldFont = dc.SelectObject(GetFont());
    DrawHint(dc, m_sentenceHtml, kSentenceArea, kSentence);
    DrawHint(dc, m_troubleHtml, kTroubleArea, kTrouble);
    DrawHint(dc, m_nextHtml, kNextArea, kNext);
    dc.SelectObject(pOldFont);
}

} // namespace Zeq::Ng
