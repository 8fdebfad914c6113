#pragma once
// The call sounds on the real wave-out devices: the sound players, the
// voice engine's shared mixers, the speaker trill, the window's timers and
// the device options ("AudioDevices" "Ring", the playout device of the
// calls, "SoundDevices" "PcSpeaker"). UI thread.
#include <map>
#include <vector>

#include "desktop/sounds/SpeakerRinger.h"
#include "platform/ui/Wnd.h"
#include "ui/app/CallSounds.h"
#include "voice/engine/WaveOutMixer.h"

namespace Zeq::Ng {

class ICallWindow;
class IProfileStore;

class CCallSoundDevices final : public ICallSoundHost
{
public:
    // The start sound's end is posted to the notify window; it, the
    // window and the profile outlive this.
    CCallSoundDevices(Platform::CWnd& notify, ICallWindow& window, IProfileStore& profile);
    ~CCallSoundDevices() override;

    TDevices GetDevices() override;
    int FindPlayoutDevice(const std::string& sName) override;
    std::unique_ptr<ICallSoundPlayer> MakePlayer() override;
    void AcquireMixer(int iDevice) override;
    void ReleaseMixer(int iDevice) override;
    void SpeakerRinger(bool bOn, int iDevice, const std::string& sDevice) override;
    void StartTimer(Platform::UINT_PTR uiId, Platform::UINT uiElapseMs) override;
    void StopTimer(Platform::UINT_PTR uiId) override;

private:
    Platform::CWnd& m_notify;
    ICallWindow& m_window;
    IProfileStore& m_profile;
    Sounds::CSpeakerRinger m_speakerRinger;
    // The holds by device; a release gives back the device's latest.
    std::map<int, std::vector<VoiceEngine::TWaveOutMixerToken>> m_holds;
};

} // namespace Zeq::Ng
