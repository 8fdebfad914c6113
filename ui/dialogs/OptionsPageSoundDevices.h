#pragma once
// The "Sound Devices" page of the options sheet: the capture and playout
// devices of normal calls, a second pair for the speakerphone mode, the
// ring device, the PC speaker and the automatic volume control. A
// remembered device that is not present now stays selected, marked as not
// available, so confirming the options never replaces it by accident; the
// marker is cut off again on OK. The caller fills the members before the
// sheet runs and reads them after OK. GUI thread.
#include <array>
#include <string>

#include "platform/ui/Controls.h"
#include "ui/controls/GradientTitle.h"
#include "ui/controls/OptionsPage.h"
#include "ui/controls/Separator.h"
#include "ui/controls/StaticAdvanced.h"
#include "ui/dialogs/AudioDeviceList.h"

namespace Zeq::Ng {

class COptionsPageSoundDevices : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 196;
    // In the order of the names: input, output, ring, speakerphone input,
    // speakerphone output.
    static constexpr Platform::UINT kInputCombo = 1095;
    static constexpr Platform::UINT kOutputCombo = 1096;
    static constexpr Platform::UINT kRingCombo = 1097;
    static constexpr Platform::UINT kInputSPCombo = 1098;
    static constexpr Platform::UINT kOutputSPCombo = 1099;
    static constexpr Platform::UINT kPcSpeakerCheck = 1048;
    static constexpr Platform::UINT kAutoVolumeCheck = 1049;

    explicit COptionsPageSoundDevices(IAudioDeviceEnumerator& devices = GetSystemAudioDevices());

    // " (Not available)" in the user's language.
    static std::string NotAvailableMarker();

    std::string m_sInput;
    std::string m_sOutput;
    std::string m_sRing;
    std::string m_sInputSP;
    std::string m_sOutputSP;
    int m_iPcSpeaker = 0;
    int m_iAutoVolumeControl = 1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    Platform::LRESULT OnApply(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    static constexpr size_t kComboCount = 5;

    void FillDeviceLists();
    // The names by combo, in combo order.
    std::array<std::string*, kComboCount> Names();

    IAudioDeviceEnumerator& m_devices;
    CGradientTitle m_title;
    std::array<CStaticAdvanced, 3> m_groupLabels;
    std::array<CSeparator, 2> m_separators;
    std::array<Platform::CComboBox, kComboCount> m_combos;
};

} // namespace Zeq::Ng
