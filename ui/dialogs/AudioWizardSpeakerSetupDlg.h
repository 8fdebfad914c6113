#pragma once
// The audio wizard's speaker page: chooses the playback device for calls
// and the ring device, plays the test sound on either with a level meter,
// and keeps a hidden volume slider per device tied to its volume. Devices
// are listed afresh on page entry and on every choice; a stored name that
// is gone gives way to a headset, else to the device with the lowest
// number. UI thread only.
#include <memory>
#include <string>

#include "desktop/sounds/WizardMixer.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/dialogs/AudioDeviceList.h"
#include "ui/dialogs/AudioWizardPage.h"

namespace Zeq::Ng {

class CAudioWizardSpeakerSetupDlg : public CAudioWizardPage
{
public:
    static constexpr Platform::UINT IDD = 1023;
    static constexpr Platform::UINT kSpeakerList = 1615;
    static constexpr Platform::UINT kRingList = 1616;
    static constexpr Platform::UINT kSpeakerMeter = 1641;
    static constexpr Platform::UINT kRingMeter = 1629;
    static constexpr Platform::UINT kSpeakerSlider = 1637;
    static constexpr Platform::UINT kRingSlider = 1636;
    static constexpr Platform::UINT kPlaySpeaker = 1639;
    static constexpr Platform::UINT kPlayRing = 1640;
    static constexpr Platform::UINT kHintArea = 1649;
    static constexpr uint32_t kHint = 826;
    static constexpr uint32_t kStopString = 832;
    static constexpr uint32_t kPlayString = 834;
    static constexpr uint32_t kPlaySoundString = 835;

    explicit CAudioWizardSpeakerSetupDlg(Platform::CWnd* pParent = nullptr);
    ~CAudioWizardSpeakerSetupDlg() override;

    void SetDevices(const std::string& sMicrophone, const std::string& sSpeaker, const std::string& sRing);
    void CreateTest();
    void FillDevices();
    void StopSound(bool bResetButtons);
    void OnPlaySpeaker();
    void OnPlayRing();
    void OnTestEvent(uint32_t uiCode, uint32_t uiValue);

    void OnPageActivated() override;
    void OnPageAbort() override;
    void OnPageBack() override;
    bool CanLeavePage(int iDirection) override;

    // The current choices.
    const std::string& GetSpeaker() const { return m_sSpeaker; }
    const std::string& GetRing() const { return m_sRing; }
    bool IsSpeakerPlaying() const { return m_bSpeakerPlaying; }
    bool IsRingPlaying() const { return m_bRingPlaying; }
    CAudioTest* GetTest() const { return m_pTest.get(); }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void StopWork() override { StopSound(true); }
    void OnPaint();
    void OnSpeakerChange();
    void OnRingChange();
    Platform::LRESULT OnScroll(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnTestResultMsg(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // One device row: its list, meter, slider, button and mixer.
    struct TRow
    {
        Platform::CComboBox& list;
        CSkinProgressCtrl& meter;
        Platform::UINT uiButton;
        Sounds::CWizardMixer& mixer;
        std::string& sName;
        bool& bPlaying;
    };
    TRow SpeakerRow();
    TRow RingRow();
    void OnPlay(TRow row, TRow other);
    void OnDeviceChange(TRow row);
    void StopRow(TRow row, TRow other, bool bResetButtons);
    void ChooseDevice(const AudioDeviceList& list, TRow row);
    // Choices from the lists into the names, and back.
    void ReadChoices();
    void WriteChoices();

    std::unique_ptr<CAudioTest> m_pTest;
    Platform::CComboBox m_speakerList;
    Platform::CComboBox m_ringList;
    CSkinProgressCtrl m_speakerMeter;
    CSkinProgressCtrl m_ringMeter;
    Platform::CSliderCtrl m_speakerSlider;
    Platform::CSliderCtrl m_ringSlider;
    CAudioDeviceLookup m_lookup;
    Sounds::CWizardMixer m_speakerMixer;
    Sounds::CWizardMixer m_ringMixer;
    CHtmlDraw m_html;
    std::string m_sMicrophone;
    std::string m_sSpeaker;
    std::string m_sRing;
    bool m_bSpeakerPlaying = false;
    bool m_bRingPlaying = false;
};

// The program's session volume on a playback device, as the calls set it.
std::unique_ptr<Sounds::IVolumeNotifier> MakeWizardVolumeNotifier();

} // namespace Zeq::Ng
