#pragma once
// The answering machine's settings: answer after a delay, SMS notice,
// remote access, an own welcome message played and recorded here. The
// options sheet holds the page without listing it, so its values pass
// through every confirmed options dialog unchanged. Play and Record need an
// owner that names the devices; without one they do nothing. GUI thread.
#include <string>

#include "desktop/sounds/SoundPlayer.h"
#include "desktop/sounds/SoundRecorder.h"
#include "desktop/sounds/WaveSound.h"
#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/GradientTitle.h"
#include "ui/controls/OptionsPage.h"
#include "ui/controls/StaticAdvanced.h"
#include "ui/dialogs/AudioDeviceList.h"

namespace Zeq::Ng {

// What the voicemail page asks of the main window.
class IVoicemailOwner
{
public:
    virtual ~IVoicemailOwner() = default;
    // The devices calls use now: the speakerphone pair while that mode is on.
    virtual std::string GetActiveCaptureDevice() = 0;
    virtual std::string GetActivePlayoutDevice() = 0;
    // The account's own welcome message; false when none can be named.
    virtual bool GetWelcomeMessageFile(std::string& sPath) = 0;
};

class COptionsPageVoicemail : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 200;
    static constexpr Platform::UINT kPlayButton = 1047;
    static constexpr Platform::UINT kSmsCheck = 1048;
    static constexpr Platform::UINT kEnabledCheck = 1049;
    static constexpr Platform::UINT kRemoteCheck = 1050;
    static constexpr Platform::UINT kOwnWelcomeCheck = 1051;
    static constexpr Platform::UINT kRecordButton = 1099;
    static constexpr Platform::UINT kDelayLabel = 1417;
    static constexpr Platform::UINT kSecondsLabel = 1418;
    static constexpr Platform::UINT kSmsNumbersEdit = 1451;
    static constexpr Platform::UINT kDelayEdit = 1452;
    static constexpr Platform::UINT kRemoteNumbersEdit = 1453;
    // The recorded welcome message: mono, 22050 Hz, 16 bits.
    static constexpr uint32_t kRecordRate = 22050;
    static constexpr uint16_t kRecordBits = 16;

    explicit COptionsPageVoicemail(IAudioDeviceEnumerator& devices = GetSystemAudioDevices());

    void SetOwner(IVoicemailOwner* pOwner) { m_pOwner = pOwner; }
    Platform::UINT GetUnreadField() const override { return m_uiUnreadField; }

    int m_iEnabled = 0;
    int m_iDelaySeconds = 15;
    int m_iNotifyBySms = 0;
    std::string m_sNotifyNumbers;
    int m_iRemotePlayback = 0;
    // Comma separated.
    std::string m_sRemotePlaybackNumbers;
    int m_iOwnWelcome = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    Platform::LRESULT OnApply(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnPlayed(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnCheck();
    void OnPlay();
    void OnRecord();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateControls();
    bool WelcomeFileExists();

    IAudioDeviceEnumerator& m_devices;
    IVoicemailOwner* m_pOwner = nullptr;
    Platform::UINT m_uiUnreadField = 0;
    Sounds::CSoundPlayer m_player;
    Sounds::CSoundRecorder m_recorder;
    Sounds::CWaveSound m_sound;
    CGradientTitle m_title;
    CStaticAdvanced m_explanation;
    CGdiImageCtrl m_icon;
};

} // namespace Zeq::Ng
