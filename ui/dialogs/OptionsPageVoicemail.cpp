/*
 * Moves the answering machine's settings between the dialog's controls and public members, and
 * records and plays the welcome message. UpdateControls is the centre: it reads the controls into
 * the members and works out from them which controls are enabled, so it runs after the page opens,
 * after a check box click and after a recording starts or ends. Play and Record are toggles whose
 * state lives in the player and the recorder, and the button captions follow it. A recording goes
 * to the owner's welcome file, from which Play loads it back.
 */
#include "ui/dialogs/OptionsPageVoicemail.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "framework/core/ZeqBase.h"
#include "ui/dialogs/OptionsPageParts.h"
#include "voice/engine/base/WaveFile.h"
#include "voice/engine/base/WaveFormat.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kOptionsPageVoicemailTitle = 1211;
constexpr UINT kExplanation = 1213;
constexpr UINT kIcon = 1287;
constexpr UINT kIconPng = 961;
constexpr UINT kStopText = 832;
constexpr UINT kRecordText = 833;
constexpr UINT kPlayText = 834;
// The standard welcome message.
constexpr int kStandardWelcome = 873;
// The player's notice that the message has been played; apart from the
// apply message, which reads the page.
constexpr UINT kPlayedMsg = WM_APP + 2;

} // namespace

BEGIN_MESSAGE_MAP(COptionsPageVoicemail, COptionsPage)
ON_MESSAGE(COptionsPage::kApplyMsg, OnApply)
ON_MESSAGE(kPlayedMsg, OnPlayed)
ON_BN_CLICKED(COptionsPageVoicemail::kEnabledCheck, OnCheck)
ON_BN_CLICKED(COptionsPageVoicemail::kSmsCheck, OnCheck)
ON_BN_CLICKED(COptionsPageVoicemail::kRemoteCheck, OnCheck)
ON_BN_CLICKED(COptionsPageVoicemail::kOwnWelcomeCheck, OnCheck)
ON_BN_CLICKED(COptionsPageVoicemail::kPlayButton, OnPlay)
ON_BN_CLICKED(COptionsPageVoicemail::kRecordButton, OnRecord)
END_MESSAGE_MAP()

COptionsPageVoicemail::COptionsPageVoicemail(IAudioDeviceEnumerator& devices)
    : COptionsPage(IDD)
    , m_devices(devices)
{
}

void COptionsPageVoicemail::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kOptionsPageVoicemailTitle, m_title);
    DDX_Control(pDX, kExplanation, m_explanation);
    DDX_Control(pDX, kIcon, m_icon);
    // Cleared on the read pass alone, so filling the controls later keeps the result of the last
    // read for GetUnreadField.
    if (pDX->m_bSaveAndValidate)
        m_uiUnreadField = 0;
    DDX_Check(pDX, kEnabledCheck, m_iEnabled);
    ExchangeNumber(pDX, kDelayEdit, m_iDelaySeconds, m_uiUnreadField);
    DDX_Check(pDX, kSmsCheck, m_iNotifyBySms);
    DDX_Text(pDX, kSmsNumbersEdit, m_sNotifyNumbers);
    DDX_Check(pDX, kRemoteCheck, m_iRemotePlayback);
    DDX_Text(pDX, kRemoteNumbersEdit, m_sRemotePlaybackNumbers);
    DDX_Check(pDX, kOwnWelcomeCheck, m_iOwnWelcome);
}

bool COptionsPageVoicemail::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    m_icon.LoadFromResource(kIconPng, "PNG");
    m_explanation.SetFontBold(true);
    // Must follow the base call, which fills the controls: UpdateControls reads them back, and
    // unfilled controls would overwrite the members.
    UpdateControls();
    return true;
}

bool COptionsPageVoicemail::WelcomeFileExists()
{
    std::string sPath;
    // Loading into a local sound tests that the file can be read, not merely that it is there, and
    // leaves the m_sound that OnPlay uses as it is.
    Sounds::CWaveSound sound;
    return m_pOwner != nullptr && m_pOwner->GetWelcomeMessageFile(sPath) && sound.LoadFromFile(sPath);
}

void COptionsPageVoicemail::UpdateControls()
{
    UpdateData(true);
    const bool bOn = m_iEnabled != 0;
    for (const UINT uiId : {kDelayLabel, kDelayEdit, kSecondsLabel, kSmsCheck, kRemoteCheck, kOwnWelcomeCheck})
        GetDlgItem(uiId)->EnableWindow(bOn);
    GetDlgItem(kSmsNumbersEdit)->EnableWindow(bOn && m_iNotifyBySms != 0);
    GetDlgItem(kRemoteNumbersEdit)->EnableWindow(bOn && m_iRemotePlayback != 0);
    // Play and Record follow the own-welcome box even while the machine is off. The standard
    // message needs no file; an own one must load first.
    const bool bOwn = m_iOwnWelcome != 0;
    GetDlgItem(kPlayButton)->EnableWindow(!bOwn || WelcomeFileExists());
    GetDlgItem(kRecordButton)->EnableWindow(bOwn);
}

void COptionsPageVoicemail::OnCheck()
{
    UpdateControls();
}

void COptionsPageVoicemail::OnPlay()
{
    if (m_pOwner == nullptr)
        return;
    if (m_player.IsPlaying()) {
        m_player.Stop();
        SetDlgItemText(kPlayButton, LoadTranslatedString(kPlayText));
        return;
    }
    std::string sPath;
    // An own message that has no path or does not load falls back to the standard one, as if the
    // box were clear.
    const bool bOwn = m_iOwnWelcome != 0 && m_pOwner->GetWelcomeMessageFile(sPath) && m_sound.LoadFromFile(sPath);
    if (!bOwn && !m_sound.LoadFromResource(kStandardWelcome))
        return;
    std::string sDevice = m_pOwner->GetActivePlayoutDevice();
    const int32_t iDevice = FindAudioDevice(kAudioPlayback, sDevice, m_devices);
    std::string sError;
    // Opened in the format of the loaded sound, since an own file need not match the standard
    // message. Play is tried after a successful open alone, and a failure of either leaves the
    // caption as it was.
    if (!m_player.OpenWithNotify(iDevice, sDevice, m_sound.IsStereo(), m_sound.GetSampleRate(),
            m_sound.GetBitsPerSample(), GetSafeHwnd(), kPlayedMsg, 0, 0, nullptr, &sError)
        || !m_player.Play(m_sound.GetData(), m_sound.GetSize(), 1, &sError)) {
        CZeqBase::GetInstance().Trace("Voicemail: the welcome message does not play: %s", sError.c_str());
        return;
    }
    SetDlgItemText(kPlayButton, LoadTranslatedString(kStopText));
}

LRESULT COptionsPageVoicemail::OnPlayed(WPARAM, LPARAM)
{
    // Playback that runs out is reported by kPlayedMsg; a stop by the button sets this caption in
    // OnPlay itself.
    SetDlgItemText(kPlayButton, LoadTranslatedString(kPlayText));
    return 0;
}

void COptionsPageVoicemail::OnRecord()
{
    if (m_pOwner == nullptr)
        return;
    if (m_recorder.IsRecording()) {
        m_recorder.Stop();
        const uint8_t* pData = nullptr;
        uint32_t uiSize = 0;
        std::string sPath;
        // GetData hands out a bare pointer, so the file is written after Stop and before Close.
        if (m_recorder.GetData(pData, uiSize) && m_pOwner->GetWelcomeMessageFile(sPath)) {
            VoiceEngine::TWaveFormat format;
            VoiceEngine::MakeWaveFormat(false, kRecordRate, kRecordBits, format);
            if (!VoiceEngine::WriteWaveFile(sPath, format, pData, uiSize))
                CZeqBase::GetInstance().Log("Voicemail: the welcome message could not be saved");
        }
        m_recorder.Close();
        SetDlgItemText(kRecordButton, LoadTranslatedString(kRecordText));
    } else {
        std::string sDevice = m_pOwner->GetActiveCaptureDevice();
        const int32_t iDevice = FindAudioDevice(kAudioCapture, sDevice, m_devices);
        // A device that does not open ends the action without a word.
        if (!m_recorder.Open(iDevice, sDevice, false, kRecordRate, kRecordBits, nullptr, nullptr)
            || !m_recorder.Start(nullptr))
            return;
        SetDlgItemText(kRecordButton, LoadTranslatedString(kStopText));
    }
    // Looks for the file again, so Play becomes available once a first recording is saved.
    UpdateControls();
}

LRESULT COptionsPageVoicemail::OnApply(WPARAM, LPARAM)
{
    UpdateData(true);
    return 0;
}

} // namespace Zeq::Ng
