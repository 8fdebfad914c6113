#pragma once
// The playout volume that the main window's slider "volume" and the
// active-calls pane's "ActiveCalls.Volume" show and set: the volume of the
// calls' audio session on the configured playback device, 0..100 for
// 0.0..1.0. A change made elsewhere moves both sliders. UI thread; the
// notifier's callback comes on its own thread and only posts to the
// sliders.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/sounds/WizardMixer.h"
#include "platform/ui/CommonControls.h"

namespace Zeq::Ng {

class CMainWindowVolume
{
public:
    explicit CMainWindowVolume(std::unique_ptr<Sounds::IVolumeNotifier> pNotifier);
    ~CMainWindowVolume();
    CMainWindowVolume(const CMainWindowVolume&) = delete;
    CMainWindowVolume& operator=(const CMainWindowVolume&) = delete;

    // The notifier of the calls' session.
    static std::unique_ptr<Sounds::IVolumeNotifier> MakeSessionNotifier();
    // The playback device the voice engine plays a configured name on (its
    // default for an unknown name); none when it has no playback device.
    static std::optional<std::string> FindPlayoutDevice(const std::string& sConfigured);

    // Binds the sliders (null ones skipped; they stay valid while bound) to
    // the device: enabled at its volume, or disabled at 0 without a device.
    // When the device cannot be opened the sliders stay as they are.
    void Bind(const std::optional<std::string>& device, const std::vector<Platform::CSliderCtrl*>& sliders);
    // A slider moved: the device takes the volume, the other sliders follow.
    void Apply(int iPosition);

private:
    static void VolumeChanged(void* pUser, float fVolume, bool bMuted);
    static int ToPosition(float fVolume);

    std::unique_ptr<Sounds::IVolumeNotifier> m_pNotifier;
    std::vector<Platform::CSliderCtrl*> m_sliders;
    // What the notifier's thread posts to; changed only while it is stopped.
    std::vector<Platform::HWND> m_sliderWindows;
};

} // namespace Zeq::Ng
