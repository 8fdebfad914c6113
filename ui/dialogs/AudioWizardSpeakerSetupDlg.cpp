/*
 * Runs the speaker page, where a speaker row and a ring row share a single CAudioTest. SpeakerRow
 * and RingRow bundle references to a row's controls, name, mixer and playing flag, so playing,
 * stopping and changing a device are each written once for both rows. OnPageActivated prepares the
 * test, the mixers and the lists, and runs again whenever a sound is started. Results come back as
 * kTestResultMsg and reach OnTestEvent, which moves the meter of the playing row or puts the
 * buttons back once the sound is over.
 */
#include "ui/dialogs/AudioWizardSpeakerSetupDlg.h"

#include <utility>

#include "client/calls/Call.h"
#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/PaintDc.h"
#include "voice/engine/VoiceEngineFactory.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Gives an empty string when nothing is selected.
std::string ChoiceOf(const CComboBox& list)
{
    std::string sText;
    const int iIndex = list.GetCurSel();
    if (iIndex >= 0)
        list.GetLBText(iIndex, sText);
    return sText;
}

void SelectChoice(CComboBox& list, const std::string& sName)
{
    // The exact name: "Speakers" must not pick "Speakers #2".
    list.SetCurSel(list.FindStringExact(-1, sName));
}

std::string StopPlayText()
{
    return LoadTranslatedString(CAudioWizardSpeakerSetupDlg::kStopString) + " "
        + LoadTranslatedString(CAudioWizardSpeakerSetupDlg::kPlayString);
}

} // namespace

std::unique_ptr<Sounds::IVolumeNotifier> MakeWizardVolumeNotifier()
{
    // The GUID comes from the constant in CCall, so this page and the calls name the same session.
    Audio::TGuid guid {};
    VoiceEngine::ParseGuid(CCall::kEngineGuid, guid);
    return Sounds::MakeVolumeNotifier(guid);
}

BEGIN_MESSAGE_MAP(CAudioWizardSpeakerSetupDlg, CAudioWizardPage)
ON_WM_PAINT()
ON_CBN_SELCHANGE(kSpeakerList, OnSpeakerChange)
ON_CBN_SELCHANGE(kRingList, OnRingChange)
ON_BN_CLICKED(kPlaySpeaker, OnPlaySpeaker)
ON_BN_CLICKED(kPlayRing, OnPlayRing)
ON_MESSAGE(WM_HSCROLL, OnScroll)
ON_MESSAGE(WM_VSCROLL, OnScroll)
ON_MESSAGE(kTestResultMsg, OnTestResultMsg)
END_MESSAGE_MAP()

CAudioWizardSpeakerSetupDlg::CAudioWizardSpeakerSetupDlg(CWnd* pParent)
    : CAudioWizardPage(IDD, pParent)
    , m_speakerMixer(m_lookup, MakeWizardVolumeNotifier())
    , m_ringMixer(m_lookup, MakeWizardVolumeNotifier())
{
}

CAudioWizardSpeakerSetupDlg::~CAudioWizardSpeakerSetupDlg()
{
    // Passes false so that no button is touched while the page is being destroyed; the sound is
    // stopped before the test is terminated.
    StopSound(false);
    if (m_pTest)
        m_pTest->Terminate();
}

void CAudioWizardSpeakerSetupDlg::DoDataExchange(CDataExchange* pDX)
{
    CAudioWizardPage::DoDataExchange(pDX);
    DDX_Control(pDX, kSpeakerList, m_speakerList);
    DDX_Control(pDX, kRingList, m_ringList);
    DDX_Control(pDX, kSpeakerMeter, m_speakerMeter);
    DDX_Control(pDX, kRingMeter, m_ringMeter);
    DDX_Control(pDX, kSpeakerSlider, m_speakerSlider);
    DDX_Control(pDX, kRingSlider, m_ringSlider);
}

bool CAudioWizardSpeakerSetupDlg::OnInitDialog()
{
    CAudioWizardPage::OnInitDialog();
    m_html.SetFont(GetFont());
    SetUpMeter(m_speakerMeter);
    SetUpMeter(m_ringMeter);
    return true;
}

// The members are references, so a TRow passed by value still acts on the page: clearing
// row.bPlaying clears m_bSpeakerPlaying.
CAudioWizardSpeakerSetupDlg::TRow CAudioWizardSpeakerSetupDlg::SpeakerRow()
{
    return {m_speakerList, m_speakerMeter, kPlaySpeaker, m_speakerMixer, m_sSpeaker, m_bSpeakerPlaying};
}

CAudioWizardSpeakerSetupDlg::TRow CAudioWizardSpeakerSetupDlg::RingRow()
{
    return {m_ringList, m_ringMeter, kPlayRing, m_ringMixer, m_sRing, m_bRingPlaying};
}

// Only stores the names. The lists and mixers take them up when the page is activated.
void CAudioWizardSpeakerSetupDlg::SetDevices(
    const std::string& sMicrophone, const std::string& sSpeaker, const std::string& sRing)
{
    m_sMicrophone = sMicrophone;
    m_sSpeaker = sSpeaker;
    m_sRing = sRing;
}

void CAudioWizardSpeakerSetupDlg::CreateTest()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    // Both flags are cleared even when an existing test is kept, so a caller that starts a sound
    // must set its flag afterwards.
    m_bSpeakerPlaying = false;
    m_bRingPlaying = false;
    if (!m_pTest)
        m_pTest = MakeTest();
    SetUpMeter(m_speakerMeter);
    SetUpMeter(m_ringMeter);
}

void CAudioWizardSpeakerSetupDlg::ReadChoices()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    m_sSpeaker = ChoiceOf(m_speakerList);
    m_sRing = ChoiceOf(m_ringList);
}

void CAudioWizardSpeakerSetupDlg::WriteChoices()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    SelectChoice(m_speakerList, m_sSpeaker);
    SelectChoice(m_ringList, m_sRing);
}

void CAudioWizardSpeakerSetupDlg::ChooseDevice(const AudioDeviceList& list, TRow row)
{
    if (!list.Contains(row.sName)) {
        std::string sHeadset;
        // Writes through the reference into the page's stored name, so the list, the mixer and the
        // getters agree. If "USB Speakers" is gone and no headset is found, the row takes entry 0.
        row.sName = list.FindHeadset(sHeadset) ? sHeadset : list.GetName(0);
    }
    SelectChoice(row.list, row.sName);
    row.mixer.SelectDevice(row.sName);
}

void CAudioWizardSpeakerSetupDlg::FillDevices()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    // Emptying the lists drops their selections, so a new choice must already be in the names.
    // OnPlay and OnDeviceChange therefore call ReadChoices first.
    m_speakerList.ResetContent();
    m_ringList.ResetContent();
    AudioDeviceList list;
    list.EnumerateWaveOut();
    for (int i = 0; i < list.GetCount(); ++i) {
        m_speakerList.AddString(list.GetName(i));
        m_ringList.AddString(list.GetName(i));
    }
    ChooseDevice(list, SpeakerRow());
    ChooseDevice(list, RingRow());
    WriteChoices();
}

void CAudioWizardSpeakerSetupDlg::OnPageActivated()
{
    CreateTest();
    // The mixers get their sliders before FillDevices, which calls SelectDevice on both.
    m_speakerMixer.Init(this, &m_speakerSlider);
    m_ringMixer.Init(this, &m_ringSlider);
    FillDevices();
}

void CAudioWizardSpeakerSetupDlg::OnPageAbort()
{
    StopSound(true);
}

void CAudioWizardSpeakerSetupDlg::OnPageBack()
{
    StopSound(true);
}

bool CAudioWizardSpeakerSetupDlg::CanLeavePage(int)
{
    StopSound(true);
    return true;
}

void CAudioWizardSpeakerSetupDlg::OnPlaySpeaker()
{
    OnPlay(SpeakerRow(), RingRow());
}

void CAudioWizardSpeakerSetupDlg::OnPlayRing()
{
    OnPlay(RingRow(), SpeakerRow());
}

// Works as a toggle for the row whose button was pressed: a playing row stops, a silent one
// starts.
void CAudioWizardSpeakerSetupDlg::OnPlay(TRow row, TRow other)
{
    ReadChoices();
    const int32_t iInput = FindWizardDevice(1, m_sMicrophone);
    const int32_t iOutput = FindWizardDevice(2, row.sName);
    CWnd* pButton = GetDlgItem(row.uiButton);
    CWnd* pOtherButton = GetDlgItem(other.uiButton);
    // The other button stays disabled while this row sounds, because both rows use the one test.
    // The stop branch enables it again.
    pOtherButton->EnableWindow(false);
    if (row.bPlaying) {
        row.bPlaying = false;
        if (IsInitialized(m_pTest.get()))
            m_pTest->StopOutputTest();
        pOtherButton->EnableWindow(true);
        pButton->SetWindowText(LoadTranslatedString(kPlaySoundString));
        return;
    }
    // Test, mixers and lists afresh, as on entering the page.
    OnPageActivated();
    // The meter and the flag are set after OnPageActivated, which resets the meters to -70 and
    // clears both flags; set earlier, they would be lost. The meter stands at 0, its top, until
    // the first level arrives.
    row.meter.SetPos(kMeterMaximum);
    row.bPlaying = true;
    pButton->SetWindowText(StopPlayText());
    if (IsInitialized(m_pTest.get())) {
        m_pTest->ChangeDevices(iInput, iOutput);
        m_pTest->StartOutputTestResource(iInput, iOutput, false, kTestSound);
    }
}

void CAudioWizardSpeakerSetupDlg::StopRow(TRow row, TRow other, bool bResetButtons)
{
    if (!row.bPlaying)
        return;
    // With the flag down, a level message still on its way no longer moves this row's meter.
    row.bPlaying = false;
    if (IsInitialized(m_pTest.get()))
        m_pTest->StopOutputTest();
    // The window may be gone by now, and then there are no buttons to put back.
    if (!bResetButtons || GetSafeHwnd() == kNoWindow)
        return;
    if (CWnd* pOther = GetDlgItem(other.uiButton))
        pOther->EnableWindow(true);
    SetDlgItemText(row.uiButton, LoadTranslatedString(kPlaySoundString));
}

void CAudioWizardSpeakerSetupDlg::StopSound(bool bResetButtons)
{
    // OnPlay has both flags cleared before it sets one, so at most one of these calls finds a
    // sound to stop.
    StopRow(SpeakerRow(), RingRow(), bResetButtons);
    StopRow(RingRow(), SpeakerRow(), bResetButtons);
}

void CAudioWizardSpeakerSetupDlg::OnSpeakerChange()
{
    OnDeviceChange(SpeakerRow());
}

void CAudioWizardSpeakerSetupDlg::OnRingChange()
{
    OnDeviceChange(RingRow());
}

void CAudioWizardSpeakerSetupDlg::OnDeviceChange(TRow row)
{
    ReadChoices();
    FillDevices();
    // A playing sound moves to the new device without starting again.
    if (row.bPlaying && IsInitialized(m_pTest.get()))
        m_pTest->ChangeDevices(FindWizardDevice(1, m_sMicrophone), FindWizardDevice(2, row.sName));
    row.mixer.SelectDevice(row.sName);
    WriteChoices();
}

LRESULT CAudioWizardSpeakerSetupDlg::OnScroll(WPARAM, LPARAM lParam)
{
    const auto hFrom = static_cast<HWND>(lParam);
    // The message carries the handle of the scrolling control. A slider without a window reports
    // kNoWindow as well, so a message with no sender has to be ruled out before comparing.
    if (hFrom != kNoWindow && hFrom == m_speakerSlider.GetSafeHwnd())
        m_speakerMixer.SetVolumeFromSlider(&m_speakerSlider);
    else if (hFrom != kNoWindow && hFrom == m_ringSlider.GetSafeHwnd())
        m_ringMixer.SetVolumeFromSlider(&m_ringSlider);
    return 0;
}

LRESULT CAudioWizardSpeakerSetupDlg::OnTestResultMsg(WPARAM wParam, LPARAM lParam)
{
    OnTestEvent(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
    return 0;
}

void CAudioWizardSpeakerSetupDlg::OnTestEvent(uint32_t uiCode, uint32_t uiValue)
{
    // Microphone levels are dropped, as both meters here show playback.
    if (uiCode < CAudioTest::EngineFailure || uiCode > CAudioTest::NoRecordPath
        || uiCode == CAudioTest::InputLevel)
        return;
    if (uiCode == CAudioTest::OutputLevel) {
        const double dLevel = CAudioTest::LevelOf(uiValue);
        // The test does not say which row a level belongs to; the playing flag decides.
        if (m_bSpeakerPlaying && m_speakerMeter.GetSafeHwnd() != kNoWindow)
            m_speakerMeter.SetPos(dLevel);
        if (m_bRingPlaying && m_ringMeter.GetSafeHwnd() != kNoWindow)
            m_ringMeter.SetPos(dLevel);
        return;
    }
    ResetMeter(m_speakerMeter);
    ResetMeter(m_ringMeter);
    // The sound ended by itself or failed: its button reads "Play Sound"
    // again and the other one works again.
    for (const auto& [row, other] : {std::pair {SpeakerRow(), RingRow()}, std::pair {RingRow(), SpeakerRow()}}) {
        // If no row is playing, the result only resets the meters and leaves the buttons alone.
        if (!row.bPlaying)
            continue;
        // The binding is const, yet bPlaying is a reference, so this clears the page's own flag.
        row.bPlaying = false;
        SetDlgItemText(row.uiButton, LoadTranslatedString(kPlaySoundString));
        if (CWnd* pOther = GetDlgItem(other.uiButton))
            pOther->EnableWindow(true);
    }
}

void CAudioWizardSpeakerSetupDlg::OnPaint()
{
    CPaintDC dc(this);
    dc.SetBkMode(TRANSPARENT);
    CFont* pOldFont = dc.SelectObject(GetFont());
    DrawHint(dc, m_html, kHintArea, kHint);
    // The old font goes back before dc is destroyed, so the device context does not end with the
    // dialog's font still selected.
    dc.SelectObject(pOldFont);
}

} // namespace Zeq::Ng
