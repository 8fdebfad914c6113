/*
 * Prepares a playback device's mixer for a call and puts it back afterwards. Open finds the volume
 * and mute controls of the speakers line and, where present, of a wave and a microphone source,
 * saves their values, then makes playback audible and silences the microphone in the speakers;
 * Close writes the saved values back. The named accessors go through four helpers that do nothing,
 * or answer 0 or false, in no-mixer mode, without an open mixer or for a line that was not found.
 */
#include "voice/engine/WaveOutMixer.h"

#include <atomic>
#include <strings.h>

#include "platform/audio/AudioBackend.h"
#include "voice/engine/base/VoiceTrace.h"

namespace VoiceEngine {

namespace Audio = Zeq::Platform::Audio;

namespace {

std::atomic<bool> g_bWaveAudio { false };

} // namespace

// The constructor copies this flag, so a change affects mixers built afterwards and leaves
// existing ones in their mode.
void SetWaveOutMixersOnWaveAudio(bool bWaveAudio)
{
    g_bWaveAudio = bWaveAudio;
}

CWaveOutMixer::CWaveOutMixer()
    : m_bNoWaveMixer(!g_bWaveAudio)
{
}

// Takes the first volume and the first mute control of the line and succeeds only with both. On
// failure one of the ids may already have been written, so callers must go by the result.
bool CWaveOutMixer::FindControls(uint32_t uiLine, uint32_t& uiVolume, uint32_t& uiMute)
{
    std::vector<Audio::TMixerControl> controls;
    if (m_pMixer->GetControls(uiLine, controls) != 0)
        return false;
    bool bVolume = false, bMute = false;
    for (const auto& control : controls) {
        if (control.eType == Audio::EMixerControlType::Volume && !bVolume) {
            uiVolume = control.uiId;
            bVolume = true;
        } else if (control.eType == Audio::EMixerControlType::Mute && !bMute) {
            uiMute = control.uiId;
            bMute = true;
        }
    }
    return bVolume && bMute;
}

// In no-mixer mode this succeeds without touching a device. Otherwise the failure returns all come
// before the first change to a control, so dropping the mixer is enough and there is nothing to
// restore.
bool CWaveOutMixer::Open(int iDevice)
{
    if (m_bNoWaveMixer)
        return true;
    Close();
    if (Audio::GetAudioBackend().OpenMixer(Audio::EDataFlow::Render, iDevice, m_pMixer) != 0) {
        m_pMixer.reset();
        return false;
    }
    Audio::TMixerLine speakers;
    if (m_pMixer->GetDestination(Audio::EMixerLineType::Speakers, speakers) != 0) {
        m_pMixer.reset();
        return false;
    }
    m_uiMainLineId = speakers.uiId;
    m_bWaveLine = m_bMicLine = false;
    m_uiWaveLineId = m_uiMicLineId = UINT32_MAX;
    for (const uint32_t uiSource : speakers.sources) {
        Audio::TMixerLine line;
        if (m_pMixer->GetLine(uiSource, line) != 0) {
            m_pMixer.reset();
            return false;
        }
        // The last microphone source wins, whereas the wave line is the first wave source whose
        // name begins with "wave" in any case, such as "Wave Out Mix".
        if (line.eType == Audio::EMixerLineType::Microphone) {
            m_uiMicLineId = line.uiId;
            m_bMicLine = true;
        } else if (line.eType == Audio::EMixerLineType::WaveSource && !m_bWaveLine && line.sName.size() >= 4
            && strncasecmp(line.sName.c_str(), "wave", 4) == 0) {
            m_uiWaveLineId = line.uiId;
            m_bWaveLine = true;
        }
    }
    if (!FindControls(m_uiMainLineId, m_uiMainVolumeId, m_uiMainMuteId)) {
        m_pMixer.reset();
        return false;
    }
    // From here the flag means that the line has usable controls, not just that it exists. A line
    // lacking either control is treated as absent, while the speakers line must have both.
    if (m_bWaveLine)
        m_bWaveLine = FindControls(m_uiWaveLineId, m_uiWaveVolumeId, m_uiWaveMuteId);
    if (m_bMicLine)
        m_bMicLine = FindControls(m_uiMicLineId, m_uiMicVolumeId, m_uiMicMuteId);
    // All six values have to be read before the first setter below, or Close would restore the
    // call's own settings.
    m_uiSavedMainVolume = GetMainVolume();
    m_uiSavedWaveVolume = GetWaveVolume();
    m_uiSavedMicVolume = GetMicVolume();
    m_bSavedMainMute = IsMainMuted();
    m_bSavedWaveMute = IsWaveMuted();
    m_bSavedMicMute = IsMicMuted();
    // Nearly silent levels are raised: a wave volume of 5 becomes 65535, while 10 or more stays.
    // Without a wave line the getter answers 0 and the setter then does nothing.
    if (GetWaveVolume() < 10)
        SetWaveVolume(65535);
    SetWaveMute(false);
    SetMicMute(true);
    SetMicVolume(0);
    SetMainMute(false);
    if (m_uiSavedMainVolume < 10)
        SetMainVolume(40000);
    // Matches the microphone mute set above, so that the first SetMicMonitor(true) is seen as a
    // change.
    m_bMicMonitor = false;
    return true;
}

void CWaveOutMixer::Close()
{
    if (m_bNoWaveMixer || !m_pMixer)
        return;
    // Everything the call changed goes back, the raised volumes included.
    SetMicVolume(m_uiSavedMicVolume);
    SetMainMute(m_bSavedMainMute);
    SetWaveMute(m_bSavedWaveMute);
    SetMicMute(m_bSavedMicMute);
    SetMainVolume(m_uiSavedMainVolume);
    SetWaveVolume(m_uiSavedWaveVolume);
    // Comes last because the setters above return early once the mixer is gone. It also makes a
    // second Close do nothing.
    m_pMixer.reset();
}

// A result of 0 can mean silence, a missing line or a failed read; only the failed read leaves a
// trace message.
uint32_t CWaveOutMixer::GetVolume(bool bLine, uint32_t uiControl, const char* pszOperation)
{
    uint32_t uiValue = 0;
    if (m_bNoWaveMixer || !m_pMixer || !bLine)
        return 0;
    if (const int iError = m_pMixer->GetValue(uiControl, uiValue); iError != 0) {
        Trace::Message("CVoiceEngine::CWaveOutMixer::%s - Error %d getting volume", pszOperation, iError);
        return 0;
    }
    return uiValue;
}

void CWaveOutMixer::SetVolumeOf(bool bLine, uint32_t uiControl, uint32_t uiValue, const char* pszOperation)
{
    if (m_bNoWaveMixer || !m_pMixer || !bLine)
        return;
    if (const int iError = m_pMixer->SetValue(uiControl, uiValue); iError != 0)
        Trace::Message("CVoiceEngine::CWaveOutMixer::%s - Error %d setting volume", pszOperation, iError);
}

bool CWaveOutMixer::IsMuted(bool bLine, uint32_t uiControl, const char* pszOperation)
{
    uint32_t uiValue = 0;
    if (m_bNoWaveMixer || !m_pMixer || !bLine)
        return false;
    if (const int iError = m_pMixer->GetValue(uiControl, uiValue); iError != 0) {
        Trace::Message("CVoiceEngine::CWaveOutMixer::%s - Error %d getting mute status", pszOperation, iError);
        return false;
    }
    // Only the value 1 counts as muted, which is what SetMute writes.
    return uiValue == 1;
}

void CWaveOutMixer::SetMute(bool bLine, uint32_t uiControl, bool bMute, const char* pszOperation)
{
    if (m_bNoWaveMixer || !m_pMixer || !bLine)
        return;
    if (const int iError = m_pMixer->SetValue(uiControl, bMute ? 1 : 0); iError != 0)
        Trace::Message("CVoiceEngine::CWaveOutMixer::%s - Error %d setting mute status", pszOperation, iError);
}

// The speakers line passes true in place of a found flag, since Open fails without its controls.
// The wave and microphone accessors pass their flags, which keeps unset control ids from being
// used.
uint32_t CWaveOutMixer::GetMainVolume() { return GetVolume(true, m_uiMainVolumeId, "GetMainVolume"); }
void CWaveOutMixer::SetMainVolume(uint32_t uiValue) { SetVolumeOf(true, m_uiMainVolumeId, uiValue, "SetMainVolume"); }
bool CWaveOutMixer::IsMainMuted() { return IsMuted(true, m_uiMainMuteId, "IsMainMuted"); }
void CWaveOutMixer::SetMainMute(bool bMute) { SetMute(true, m_uiMainMuteId, bMute, "SetMainMute"); }
uint32_t CWaveOutMixer::GetWaveVolume() { return GetVolume(m_bWaveLine, m_uiWaveVolumeId, "GetWaveVolume"); }
void CWaveOutMixer::SetWaveVolume(uint32_t uiValue) { SetVolumeOf(m_bWaveLine, m_uiWaveVolumeId, uiValue, "SetWaveVolume"); }
bool CWaveOutMixer::IsWaveMuted() { return IsMuted(m_bWaveLine, m_uiWaveMuteId, "IsWaveMuted"); }
void CWaveOutMixer::SetWaveMute(bool bMute) { SetMute(m_bWaveLine, m_uiWaveMuteId, bMute, "SetWaveMute"); }
uint32_t CWaveOutMixer::GetMicVolume() { return GetVolume(m_bMicLine, m_uiMicVolumeId, "GetMicVolume"); }
void CWaveOutMixer::SetMicVolume(uint32_t uiValue) { SetVolumeOf(m_bMicLine, m_uiMicVolumeId, uiValue, "SetMicVolume"); }
bool CWaveOutMixer::IsMicMuted() { return IsMuted(m_bMicLine, m_uiMicMuteId, "IsMicMuted"); }
void CWaveOutMixer::SetMicMute(bool bMute) { SetMute(m_bMicLine, m_uiMicMuteId, bMute, "SetMicMute"); }

// Acts only on a change of state. Turning it on unmutes the microphone in the speakers and sets
// its volume to 65000; turning it off only mutes, and the volume stays there until Close restores
// the saved one.
bool CWaveOutMixer::SetMicMonitor(bool bOn)
{
    if (bOn != m_bMicMonitor) {
        if (bOn) {
            SetMicMute(false);
            SetMicVolume(65000);
        } else
            SetMicMute(true);
        m_bMicMonitor = bOn;
    }
    return true;
}

// The 16-bit argument covers the volume range used here, 0 to 65535. Only the speakers line moves;
// the wave line keeps the level it had after Open.
void CWaveOutMixer::SetVolume(uint16_t usValue)
{
    if (!m_bNoWaveMixer)
        SetMainVolume(usValue);
}

} // namespace VoiceEngine
