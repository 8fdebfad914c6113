/*
 * Joins a slider to the volume of a playback device. SelectDevice resolves a name, starts the
 * notifier on it and copies the volume to the slider; from then on user changes go out through
 * SetVolumeFromSlider, and outside changes come back through the notifier's callback as posted
 * messages. Init has to come before SelectDevice, because the callback may run as soon as the
 * notifier has started.
 */
#include "desktop/sounds/WizardMixer.h"

#include "voice/engine/VolumeNotifier.h"

#include <cmath>

namespace Zeq::Ng::Sounds {
namespace {

class CEngineVolumeNotifier : public IVolumeNotifier
{
public:
    explicit CEngineVolumeNotifier(const Platform::Audio::TGuid& sessionGuid)
        : m_sessionGuid(sessionGuid)
    {
    }
    bool Start(const std::string& sDeviceName, void* pUser, TCallback pfnCallback) override
    {
        return m_notifier.Start(&m_sessionGuid, sDeviceName, pUser, pfnCallback);
    }
    void Stop() override { m_notifier.Stop(); }
    bool SetVolume(float fLevel) override { return m_notifier.SetVolume(fLevel); }
    bool GetVolume(float* pfLevel) const override { return m_notifier.GetVolume(pfLevel); }
    bool GetMute(bool* pbMuted) const override { return m_notifier.GetMute(pbMuted); }

private:
    const Platform::Audio::TGuid m_sessionGuid;
    VoiceEngine::CVolumeNotifier m_notifier;
};

} // namespace

std::unique_ptr<IVolumeNotifier> MakeVolumeNotifier(const Platform::Audio::TGuid& sessionGuid)
{
    return std::make_unique<CEngineVolumeNotifier>(sessionGuid);
}

CWizardMixer::CWizardMixer(IAudioDeviceLookup& lookup, std::unique_ptr<IVolumeNotifier> pNotifier)
    : m_lookup(lookup)
    , m_pNotifier(std::move(pNotifier))
{
}

CWizardMixer::~CWizardMixer()
{
    // The notifier holds this object as its pUser, so it is stopped while the members the callback
    // reads still exist.
    m_pNotifier->Stop();
}

void CWizardMixer::Init(Platform::CWnd* pWindow, Platform::CSliderCtrl* pSlider)
{
    m_pWindow = pWindow;
    m_pSlider = pSlider;
    m_hSlider = pSlider != nullptr ? pSlider->m_hWnd : Platform::kNoWindow;
}

int CWizardMixer::ToPosition(float fVolume)
{
    // Rounded: a float volume of 0.57 is 56.99... and would show 56.
    return static_cast<int>(std::lround(fVolume * 100));
}

void CWizardMixer::SelectDevice(const std::string& sDeviceName)
{
    // A copy, because both lookups write the name they settle on into it, and the notifier must
    // start on that name.
    std::string sName = sDeviceName;
    bool bDevice = m_lookup.FindAudioDevice(IAudioDeviceLookup::kPlayback, sName) != -1
        || m_lookup.GetPreferredWaveOutDevice(nullptr, &sName);
    bDevice = bDevice && m_pNotifier->Start(sName, this, &CWizardMixer::VolumeChanged);
    // Without a slider the notifier has still been started, so SetVolumeFromSlider can work with a
    // slider passed to it.
    if (m_pSlider == nullptr)
        return;
    float fVolume = 0;
    bool bMuted = false;
    if (bDevice) {
        m_pNotifier->GetMute(&bMuted);
        m_pNotifier->GetVolume(&fVolume);
        m_pSlider->EnableWindow(true);
        // The range goes first, since a trackbar clips a position to the range it has at that
        // moment.
        m_pSlider->SetRange(0, 100, false);
        m_pSlider->SetPos(ToPosition(fVolume));
    } else {
        m_pSlider->SetPos(0);
        m_pSlider->EnableWindow(false);
    }
}

void CWizardMixer::SetVolumeFromSlider(Platform::CSliderCtrl* pSlider)
{
    // The cast comes before the division: position 73 gives 0.73, where integer division would
    // give 0.
    if (pSlider != nullptr)
        m_pNotifier->SetVolume(static_cast<float>(pSlider->SendMessage(Platform::TBM_GETPOS)) / 100);
}

void CWizardMixer::VolumeChanged(void* pUser, float fVolume, bool bMuted)
{
    // TCallback is a plain function pointer, so the object travels as pUser, the this that
    // SelectDevice passed to Start.
    static_cast<CWizardMixer*>(pUser)->OnVolumeChanged(fVolume, bMuted);
}

void CWizardMixer::OnVolumeChanged(float fVolume, bool)
{
    // The slider belongs to the user-interface thread: it hears of the
    // change as a message.
    if (m_hSlider != Platform::kNoWindow)
        Platform::PostMessage(m_hSlider, Platform::TBM_SETPOS, 1, ToPosition(fVolume));
}

} // namespace Zeq::Ng::Sounds
