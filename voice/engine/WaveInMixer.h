#pragma once
// The recording side of a wave-in device's mixer while the microphone
// captures: the microphone made the recording source (selector mode) or,
// where there is no selector, the microphone line unmuted (no-mixer mode);
// automatic gain control switched off; the controls through which the
// engine's gain control sets the level and the boost. Close puts back what
// it changed: source or mute, level, AGC switches and the fallback's
// recording volume and mute.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Mixer.h"

namespace VoiceEngine {

class CWaveInMixer
{
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    CWaveInMixer() = default;
    ~CWaveInMixer() { Close(); }
    CWaveInMixer(const CWaveInMixer&) = delete;
    CWaveInMixer& operator=(const CWaveInMixer&) = delete;

    // The mixer of the wave-in device of that number.
    bool Open(int iDevice);
    void Close();
    bool IsOpen() const { return m_bOpen; }

    void EnforceMicrophone();
    void UndoMicrophoneEnforce();
    uint32_t GetLevel();
    void SetLevel(uint32_t uiValue);
    bool IsBoostAvailable() const { return m_bOpen && m_uiBoostId != kNone; }
    bool IsBoostOn();
    bool SetBoost(bool bOn);
    void MuteNoMixer(bool bMute);
    bool IsNoMixerMuted();
    bool IsNoMixer() const { return m_bNoMixer; }

private:
    using TControls = std::vector<Zeq::Platform::Audio::TMixerControl>;

    bool FindSourceSelector(const Zeq::Platform::Audio::TMixerLine& destination);
    bool FindRootLevelControls(const Zeq::Platform::Audio::TMixerLine& destination, const TControls& controls);
    bool FindMicrophoneLine(const Zeq::Platform::Audio::TMixerLine& destination);
    bool FindMicrophoneFallback(const Zeq::Platform::Audio::TMixerLine& destination, const TControls& controls);
    void DisableAgc(const TControls& controls);
    static const Zeq::Platform::Audio::TMixerControl* OfType(
        const TControls& controls, Zeq::Platform::Audio::EMixerControlType eType);

    bool m_bOpen = false;
    std::unique_ptr<Zeq::Platform::Audio::IMixer> m_pMixer;
    uint32_t m_uiSelectorId = kNone;
    uint32_t m_uiItemCount = 0;
    uint32_t m_uiPrevItem = 0;
    uint32_t m_uiMicItem = 0;
    uint32_t m_uiCurItem = 0;
    uint32_t m_uiMicVolumeId = kNone;
    uint32_t m_uiActiveVolumeId = kNone;
    uint32_t m_uiSavedLevel = 0;
    bool m_bNoMixer = false;
    bool m_bSavedMute = false;
    uint32_t m_uiMuteId = kNone;
    uint32_t m_uiBoostId = kNone;
    // What Close puts back beyond the mixer's usual restores.
    std::vector<uint32_t> m_agcSwitchedOff;
    uint32_t m_uiFallbackVolumeId = kNone;
    uint32_t m_uiFallbackVolume = 0;
    uint32_t m_uiFallbackMuteId = kNone;
    uint32_t m_uiFallbackMute = 0;
};

} // namespace VoiceEngine
