#pragma once
// Ties the volume slider of the audio wizard's speaker page to the volume
// the program plays at on the chosen playback device, through the device's
// volume notifier: the slider runs 0..100 for the volume 0.0..1.0, and a
// change made elsewhere moves it. Linux has only this path; the older
// mixer operations succeed at once.
//
// Used on the wizard's user-interface thread; the notifier's callback comes
// on its own thread and only posts a message to the slider.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/AudioTypes.h"
#include "platform/ui/CommonControls.h"

namespace Zeq::Ng::Sounds {

// The program's volume on one playback device, with a callback for
// changes made elsewhere (on any thread).
class IVolumeNotifier
{
public:
    using TCallback = void (*)(void* pUser, float fVolume, bool bMuted);
    virtual ~IVolumeNotifier() = default;
    virtual bool Start(const std::string& sDeviceName, void* pUser, TCallback pfnCallback) = 0;
    virtual void Stop() = 0;
    virtual bool SetVolume(float fLevel) = 0;
    virtual bool GetVolume(float* pfLevel) const = 0;
    virtual bool GetMute(bool* pbMuted) const = 0;
};

// The voice engine's notifier on the program's own session.
std::unique_ptr<IVolumeNotifier> MakeVolumeNotifier(const Platform::Audio::TGuid& sessionGuid);

// The audio devices as the options keep them by name; the account and
// wizard dialogs implement it.
class IAudioDeviceLookup
{
public:
    static constexpr uint32_t kPlayback = 2;
    virtual ~IAudioDeviceLookup() = default;
    // The named device's number; for an unknown name the kind's default,
    // whose name replaces sName; -1 (and an empty name) when the kind has
    // no device.
    virtual int32_t FindAudioDevice(uint32_t uiKind, std::string& sName) = 0;
    // The user's preferred playback device; false when there is none.
    virtual bool GetPreferredWaveOutDevice(int32_t* piId, std::string* psName) = 0;
};

class CWizardMixer
{
public:
    CWizardMixer(IAudioDeviceLookup& lookup, std::unique_ptr<IVolumeNotifier> pNotifier);
    ~CWizardMixer();
    CWizardMixer(const CWizardMixer&) = delete;
    CWizardMixer& operator=(const CWizardMixer&) = delete;

    // pSlider may be null; both must outlive the mixer's use.
    void Init(Platform::CWnd* pWindow, Platform::CSliderCtrl* pSlider);
    // Binds the named playback device (or the default or the preferred one)
    // and sets the slider up; without a device it shows 0, disabled.
    void SelectDevice(const std::string& sDeviceName);
    void SetVolumeFromSlider(Platform::CSliderCtrl* pSlider);

    // The older mixer path's operations: nothing to do here.
    bool Open(uint32_t) { return true; }
    bool Close() { return true; }
    bool FindSpeakerVolume() { return true; }
    bool GetValue(uint32_t&) { return true; }
    bool SetValue(uint32_t) { return true; }

    // The notifier's thread.
    void OnVolumeChanged(float fVolume, bool bMuted);

private:
    static void VolumeChanged(void* pUser, float fVolume, bool bMuted);
    static int ToPosition(float fVolume);

    IAudioDeviceLookup& m_lookup;
    std::unique_ptr<IVolumeNotifier> m_pNotifier;
    Platform::CWnd* m_pWindow = nullptr;
    Platform::CSliderCtrl* m_pSlider = nullptr;
    // The slider's window, read by the notifier's thread.
    Platform::HWND m_hSlider = Platform::kNoWindow;
};

} // namespace Zeq::Ng::Sounds
