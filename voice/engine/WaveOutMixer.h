#pragma once
// One wave-out device's mixer made fit for a call while it is held: the
// speakers and wave playback unmuted, near-silent volumes raised, the
// microphone monitor muted and at zero; everything it changed is put back
// when it closes. On the default, core-audio-style path it touches no
// mixer at all (volume and mute go through the audio session there).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/Mixer.h"

namespace VoiceEngine {

class CWaveOutMixer
{
public:
    CWaveOutMixer();
    ~CWaveOutMixer() { Close(); }
    CWaveOutMixer(const CWaveOutMixer&) = delete;
    CWaveOutMixer& operator=(const CWaveOutMixer&) = delete;

    bool Open(int iDevice);
    void Close();

    uint32_t GetMainVolume();
    void SetMainVolume(uint32_t uiValue);
    bool IsMainMuted();
    void SetMainMute(bool bMute);
    uint32_t GetWaveVolume();
    void SetWaveVolume(uint32_t uiValue);
    bool IsWaveMuted();
    void SetWaveMute(bool bMute);
    uint32_t GetMicVolume();
    void SetMicVolume(uint32_t uiValue);
    bool IsMicMuted();
    void SetMicMute(bool bMute);

    bool SetMicMonitor(bool bOn);
    bool IsMicMonitorOn() const { return m_bMicMonitor; }
    void SetVolume(uint16_t usValue);

private:
    uint32_t GetVolume(bool bLine, uint32_t uiControl, const char* pszOperation);
    void SetVolumeOf(bool bLine, uint32_t uiControl, uint32_t uiValue, const char* pszOperation);
    bool IsMuted(bool bLine, uint32_t uiControl, const char* pszOperation);
    void SetMute(bool bLine, uint32_t uiControl, bool bMute, const char* pszOperation);
    bool FindControls(uint32_t uiLine, uint32_t& uiVolume, uint32_t& uiMute);

    bool m_bNoWaveMixer = true;
    std::unique_ptr<Zeq::Platform::Audio::IMixer> m_pMixer;
    bool m_bWaveLine = false;
    bool m_bMicLine = false;
    uint32_t m_uiMainLineId = 0;
    uint32_t m_uiWaveLineId = UINT32_MAX;
    uint32_t m_uiMicLineId = UINT32_MAX;
    uint32_t m_uiMainVolumeId = 0;
    uint32_t m_uiWaveVolumeId = 0;
    uint32_t m_uiMicVolumeId = 0;
    uint32_t m_uiMainMuteId = 0;
    uint32_t m_uiWaveMuteId = 0;
    uint32_t m_uiMicMuteId = 0;
    uint32_t m_uiSavedMainVolume = 0;
    uint32_t m_uiSavedWaveVolume = 0;
    uint32_t m_uiSavedMicVolume = 0;
    bool m_bSavedMainMute = false;
    bool m_bSavedWaveMute = false;
    bool m_bSavedMicMute = false;
    bool m_bMicMonitor = false;
};

// Which path the wave-out mixers take: false (the default) counts users
// only, true drives the system mixer as wave audio does.
void SetWaveOutMixersOnWaveAudio(bool bWaveAudio);

// Names the held mixer by its device's product name and the generation of
// its entry, so that a release after a renumbering never hits another
// device, and one for a device that was unplugged does nothing.
struct TWaveOutMixerToken
{
    std::string sName;
    uint64_t uiGeneration = 0;
};

// One wave-out mixer per device, shared by reference count. Any thread; one
// lock serialises them, including the mixer calls they make.
TWaveOutMixerToken AcquireWaveOutMixer(int iDevice);
void ReleaseWaveOutMixer(const TWaveOutMixerToken& token);
// Re-reads the wave-out devices and re-keys the mixers by product name.
void RefreshWaveOutDevices();
// Users of the device's mixer, and whether it is open (for tests).
int GetWaveOutMixerUsers(int iDevice, bool* pbOpen = nullptr);
// Destroys every mixer and empties both tables (for tests and at exit).
void ClearWaveOutMixers();

} // namespace VoiceEngine
