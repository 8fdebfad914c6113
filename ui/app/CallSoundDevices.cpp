/*
 * Carries out what CCallSounds asks of its host on real wave-out devices. Players made here wrap a
 * sound player and remember the notify window, while mixer holds are kept as tokens per device, so
 * that a release needs only the device number. Device names are read anew from the window's
 * options and the profile at each request, so a changed option takes effect with the next sound.
 */
#include "ui/app/CallSoundDevices.h"

#include "client/stores/controls/HistoryComboModel.h"
#include "desktop/sounds/SoundPlayer.h"
#include "platform/audio/AudioTypes.h"
#include "ui/app/CallControl.h"
#include "voice/engine/WaveDeviceList.h"

namespace Zeq::Ng {

namespace {

// Takes the format for the device from the sound itself, so callers never pass rate or sample size
// separately.
class CWaveOutPlayer final : public ICallSoundPlayer
{
public:
    explicit CWaveOutPlayer(Platform::CWnd& notify)
        : m_notify(notify)
    {
    }

    bool Open(int iDevice, const std::string& sDevice, const Sounds::CWaveSound& sound, bool bNotify) override
    {
        if (!bNotify)
            return m_player.Open(iDevice, sDevice, sound.IsStereo(), sound.GetSampleRate(), sound.GetBitsPerSample(),
                nullptr, nullptr);
        // The device number goes along as the message's wParam; CCallSounds::OnSoundDone needs it
        // to find the hold to release.
        return m_player.OpenWithNotify(iDevice, sDevice, sound.IsStereo(), sound.GetSampleRate(),
            sound.GetBitsPerSample(), m_notify.GetSafeHwnd(), CCallSounds::kSoundDoneMsg, static_cast<Platform::WPARAM>(iDevice), 0,
            nullptr, nullptr);
    }
    bool Play(const Sounds::CWaveSound& sound, uint32_t uiLoops) override
    {
        return m_player.Play(sound.GetData(), sound.GetSize(), uiLoops, nullptr);
    }
    bool IsPlaying() override { return m_player.IsPlaying(); }
    void Stop() override { m_player.Stop(); }

private:
    Platform::CWnd& m_notify;
    Sounds::CSoundPlayer m_player;
};

} // namespace

CCallSoundDevices::CCallSoundDevices(Platform::CWnd& notify, ICallWindow& window, IProfileStore& profile)
    : m_notify(notify)
    , m_window(window)
    , m_profile(profile)
{
}

// Gives back the tokens still in m_holds. ReleaseMixer pops each token it releases, so none is
// released twice.
CCallSoundDevices::~CCallSoundDevices()
{
    m_speakerRinger.Stop();
    for (const auto& [iDevice, tokens] : m_holds)
        for (const VoiceEngine::TWaveOutMixerToken& token : tokens)
            VoiceEngine::ReleaseWaveOutMixer(token);
}

ICallSoundHost::TDevices CCallSoundDevices::GetDevices()
{
    const ICallWindow::TOptions options = m_window.GetOptions();
    TDevices devices;
    devices.sRing = m_profile.GetProfileString("AudioDevices", "Ring", {});
    devices.sPlayout = options.bSpeakerPhone ? options.sOutputSP : options.sOutput;
    devices.bPcSpeaker = m_profile.GetProfileInt("SoundDevices", "PcSpeaker", 0) != 0;
    return devices;
}

int CCallSoundDevices::FindPlayoutDevice(const std::string& sName)
{
    const int iDevice = VoiceEngine::FindWaveDevice(Platform::Audio::EDataFlow::Render, sName);
    // A negative result becomes 0, so callers can use the number as a device index without a
    // check.
    return iDevice >= 0 ? iDevice : 0;
}

std::unique_ptr<ICallSoundPlayer> CCallSoundDevices::MakePlayer()
{
    return std::make_unique<CWaveOutPlayer>(m_notify);
}

void CCallSoundDevices::AcquireMixer(int iDevice)
{
    m_holds[iDevice].push_back(VoiceEngine::AcquireWaveOutMixer(iDevice));
}

void CCallSoundDevices::ReleaseMixer(int iDevice)
{
    const auto it = m_holds.find(iDevice);
    // A device's list stays in the map after its last token is popped, so an empty list is as
    // normal as a missing entry, and back() must not be called on it.
    if (it == m_holds.end() || it->second.empty())
        return;
    VoiceEngine::ReleaseWaveOutMixer(it->second.back());
    it->second.pop_back();
}

void CCallSoundDevices::SpeakerRinger(bool bOn, int iDevice, const std::string& sDevice)
{
    if (!bOn) {
        m_speakerRinger.Stop();
        return;
    }
    // The device is set before each start, since the ring device may have changed since the last
    // one.
    m_speakerRinger.SetDevice(iDevice, sDevice);
    m_speakerRinger.Start();
}

void CCallSoundDevices::StartTimer(Platform::UINT_PTR uiId, Platform::UINT uiElapseMs)
{
    m_window.StartTimer(uiId, uiElapseMs);
}

void CCallSoundDevices::StopTimer(Platform::UINT_PTR uiId)
{
    m_window.StopTimer(uiId);
}

} // namespace Zeq::Ng
