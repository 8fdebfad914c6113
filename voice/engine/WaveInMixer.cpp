/*
 * Finds the microphone among a capture device's mixer controls, makes it the recording input and
 * later puts the user's settings back. Open looks at the recording destination and picks a search
 * by its number of sources and controls; the search leaves control ids and saved values in the
 * members. EnforceMicrophone then saves the level and selects the microphone, and Close undoes
 * this through UndoMicrophoneEnforce. m_bNoMixer separates the two ways of working: with a source
 * selector the selection is switched, without one only level and mute are handled. kNone marks a
 * control that was not found.
 */
#include "voice/engine/WaveInMixer.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

#include "platform/audio/AudioBackend.h"
#include "voice/engine/base/VoiceTrace.h"

namespace VoiceEngine {

namespace Audio = Zeq::Platform::Audio;
using Audio::EMixerControlType;
using Audio::EMixerLineType;

namespace {

// Compares the start of the name without regard to case: "mic" and "Microphone" match, "Front Mic"
// does not.
bool StartsWithMic(const std::string& sName, const std::string& sPrefix = "Mic")
{
    return sName.size() >= sPrefix.size() && strncasecmp(sName.c_str(), sPrefix.c_str(), sPrefix.size()) == 0;
}

std::string Upper(std::string s)
{
    // The detour through unsigned char matters for names with non-ASCII bytes: toupper is
    // undefined for negative values.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// Gives the first control of the type or null. The pointer leads into the caller's list and is
// valid only as long as that list is unchanged.
const Audio::TMixerControl* CWaveInMixer::OfType(const TControls& controls, EMixerControlType eType)
{
    const auto it = std::find_if(
        controls.begin(), controls.end(), [eType](const Audio::TMixerControl& c) { return c.eType == eType; });
    return it == controls.end() ? nullptr : &*it;
}

bool CWaveInMixer::Open(int iDevice)
{
    // Settings changed on an earlier device are put back while its mixer is still held.
    Close();
    m_bNoMixer = false;
    m_agcSwitchedOff.clear();
    m_uiFallbackVolumeId = m_uiFallbackMuteId = kNone;
    if (Audio::GetAudioBackend().OpenMixer(Audio::EDataFlow::Capture, iDevice, m_pMixer) != 0) {
        m_pMixer.reset();
        return false;
    }
    Audio::TMixerLine destination;
    TControls controls;
    if (m_pMixer->GetDestination(EMixerLineType::Recording, destination) != 0
        || m_pMixer->GetControls(destination.uiId, controls) != 0) {
        m_pMixer.reset();
        return false;
    }
    bool bFound;
    // Several sources call for a selector, a single source without destination controls for a look
    // at its own line, and anything else for the destination's controls. The fallback raises the
    // volume while it searches, so it comes last.
    if (destination.sources.size() > 1)
        bFound = FindSourceSelector(destination) || FindMicrophoneFallback(destination, controls);
    else if (controls.empty())
        bFound = FindMicrophoneLine(destination);
    else
        bFound = FindRootLevelControls(destination, controls) || FindMicrophoneFallback(destination, controls);
    if (!bFound) {
        m_pMixer.reset();
        return false;
    }
    m_bOpen = true;
    return true;
}

void CWaveInMixer::Close()
{
    if (!m_bOpen)
        return;
    m_bOpen = false;
    // Has to run while m_pMixer is still set, since it writes through it.
    UndoMicrophoneEnforce();
    for (const uint32_t uiId : m_agcSwitchedOff)
        m_pMixer->SetValue(uiId, 1);
    m_agcSwitchedOff.clear();
    // Written after the undo on purpose. If the level was 20000 and the fallback raised it to
    // 65535, EnforceMicrophone may have saved 65535 from the same control; the undo writes that
    // back, and only this line restores 20000.
    if (m_uiFallbackVolumeId != kNone)
        m_pMixer->SetValue(m_uiFallbackVolumeId, m_uiFallbackVolume);
    if (m_uiFallbackMuteId != kNone)
        m_pMixer->SetValue(m_uiFallbackMuteId, m_uiFallbackMute);
    m_uiFallbackVolumeId = m_uiFallbackMuteId = kNone;
    m_pMixer.reset();
    m_uiBoostId = kNone;
}

// Works by control names, in any case, as there is no type to go by. The pass also remembers the
// microphone boost control; if several match, the last one counts.
void CWaveInMixer::DisableAgc(const TControls& controls)
{
    for (const auto& control : controls) {
        const std::string sName = Upper(control.sName);
        if (sName.find("MIC") != std::string::npos && sName.find("BOOST") != std::string::npos)
            m_uiBoostId = control.uiId;
        if (sName.find("AGC") != std::string::npos) {
            Trace::Message("Mic - Found AGC feature, try disabling it");
            uint32_t uiWas = 0;
            // The value is read before it is overwritten. A control that was off or could not be
            // read is not put on the list, so Close does not switch it on.
            const bool bWasOn = m_pMixer->GetValue(control.uiId, uiWas) == 0 && uiWas != 0;
            if (const int iError = m_pMixer->SetValue(control.uiId, 0); iError != 0)
                Trace::Message(
                    "CVoipTransport::CSpeaker::CWaveInMixer::DisableAgc - Error %d disabling agc status", iError);
            else {
                Trace::Message("Mic - Found AGC feature, disable success!");
                if (bWasOn)
                    m_agcSwitchedOff.push_back(control.uiId);
            }
        }
    }
}

// Finds the selector, the item that stands for the microphone, the item selected now and the
// volume controls belonging to them. It changes no selection; EnforceMicrophone does that later.
bool CWaveInMixer::FindSourceSelector(const Audio::TMixerLine& destination)
{
    TControls controls;
    if (m_pMixer->GetControls(destination.uiId, controls) != 0)
        return false;
    const Audio::TMixerControl* pSelector = OfType(controls, EMixerControlType::Selector);
    // A lone control is taken as the selector whatever type it reports.
    if (!pSelector && controls.size() == 1)
        pSelector = &controls[0];
    if (!pSelector)
        return false;
    m_uiSelectorId = pSelector->uiId;
    m_uiItemCount = static_cast<uint32_t>(pSelector->items.size());
    if (m_uiItemCount == 0)
        return false;
    // The item count stands for "not found": with three items 0 to 2 are valid and 3 means none.
    m_uiMicItem = m_uiItemCount;
    std::vector<uint32_t> microphones;
    for (uint32_t i = 0; i < m_uiItemCount; ++i) {
        Audio::TMixerLine line;
        if (m_pMixer->GetLine(pSelector->items[i].uiLineId, line) != 0)
            return false;
        if (line.eType == EMixerLineType::Microphone)
            microphones.push_back(i);
    }
    const bool bSeveral = microphones.size() > 1;
    // No line calls itself a microphone, so the first item whose name starts with "Mic" is taken.
    if (microphones.empty()) {
        for (uint32_t i = 0; i < m_uiItemCount && m_uiMicItem == m_uiItemCount; ++i) {
            if (StartsWithMic(pSelector->items[i].sName))
                m_uiMicItem = i;
        }
    } else if (!bSeveral)
        m_uiMicItem = microphones[0];
    else {
        // Among several microphone lines the name decides, and the last match wins. If none starts
        // with "Mic", the search fails below.
        for (const uint32_t i : microphones) {
            if (StartsWithMic(pSelector->items[i].sName))
                m_uiMicItem = i;
        }
    }
    if (m_uiMicItem == m_uiItemCount)
        return false;
    std::vector<bool> selected;
    // With nothing selected, the microphone counts as the current item and
    // Undo selects it again: nothing outside the list is touched.
    m_uiCurItem = m_uiMicItem;
    m_uiPrevItem = m_uiMicItem;
    if (m_pMixer->GetSelection(m_uiSelectorId, selected) == 0) {
        // Bounded by both sizes, since the selection may be shorter than the item list. The first
        // selected item counts.
        for (uint32_t i = 0; i < m_uiItemCount && i < selected.size(); ++i) {
            if (selected[i]) {
                m_uiPrevItem = m_uiCurItem = i;
                break;
            }
        }
    }
    // If the user already records from one of several microphones, that one is kept. With
    // microphones at items 1 and 2 and item 2 selected, item 2 stays, whatever the names
    // suggested.
    if (bSeveral && std::find(microphones.begin(), microphones.end(), m_uiCurItem) != microphones.end())
        m_uiMicItem = m_uiCurItem;
    const std::string sCurrent = pSelector->items[m_uiCurItem].sName;
    const std::string sMicrophone = pSelector->items[m_uiMicItem].sName;

    Audio::TMixerLine recording;
    if (m_pMixer->GetDestination(EMixerLineType::Recording, recording) != 0) {
        Trace::Message("Failed to retrieve lineinfo for component type");
        return false;
    }
    m_uiMicVolumeId = kNone;
    for (size_t k = 0; k < recording.sources.size(); ++k) {
        Audio::TMixerLine source;
        if (m_pMixer->GetLine(recording.sources[k], source) != 0) {
            Trace::Message("Failed to get Lineinfo for dwSource = %d", static_cast<int>(k));
            return false;
        }
        TControls sourceControls;
        // A source without readable controls is passed over, while an unreadable line ends the
        // whole search.
        if (m_pMixer->GetControls(source.uiId, sourceControls) != 0)
            continue;
        // Comes before the volume check so that a source with gain control but no volume is
        // covered too. It applies to every source reached here, not only microphones.
        DisableAgc(sourceControls);
        const Audio::TMixerControl* pVolume = OfType(sourceControls, EMixerControlType::Volume);
        if (!pVolume)
            continue;
        // With several microphones the line type cannot tell them apart, so names do: the full
        // name of the selected item finds the active volume, the first three characters of the
        // microphone's name find its own.
        if (bSeveral) {
            if (pVolume->sName == sCurrent)
                m_uiActiveVolumeId = pVolume->uiId;
            if (StartsWithMic(pVolume->sName, sMicrophone.substr(0, 3)))
                m_uiMicVolumeId = pVolume->uiId;
        } else if (source.eType == EMixerLineType::Microphone)
            m_uiMicVolumeId = pVolume->uiId;
    }
    // A microphone without a volume control still counts as found; GetLevel then reports 0.
    return true;
}

// For a destination that carries the controls itself. Volume and mute are both required, and a
// selector rules this layout out.
bool CWaveInMixer::FindRootLevelControls(const Audio::TMixerLine&, const TControls& controls)
{
    m_bNoMixer = true;
    if (OfType(controls, EMixerControlType::Selector))
        return false;
    const Audio::TMixerControl* pVolume = OfType(controls, EMixerControlType::Volume);
    if (!pVolume)
        return false;
    // Both ids name the same control, so GetLevel and SetLevel work on one volume here.
    m_uiMicVolumeId = m_uiActiveVolumeId = pVolume->uiId;
    Trace::Message("Mic root level found microphone volume control id = %d", static_cast<int>(pVolume->uiId));
    const Audio::TMixerControl* pMute = OfType(controls, EMixerControlType::Mute);
    if (!pMute)
        return false;
    m_uiMuteId = pMute->uiId;
    // The mute state has to be read before the next line clears it; UndoMicrophoneEnforce writes
    // it back.
    m_bSavedMute = IsNoMixerMuted();
    MuteNoMixer(false);
    if (controls.size() > 1)
        DisableAgc(controls);
    return true;
}

// For a destination without controls of its own. The first microphone line with readable controls
// decides: if it lacks volume or mute the search fails instead of going on to the next.
bool CWaveInMixer::FindMicrophoneLine(const Audio::TMixerLine& destination)
{
    m_bNoMixer = true;
    for (const uint32_t uiSource : destination.sources) {
        Audio::TMixerLine line;
        TControls controls;
        if (m_pMixer->GetLine(uiSource, line) != 0 || line.eType != EMixerLineType::Microphone
            || m_pMixer->GetControls(line.uiId, controls) != 0)
            continue;
        const Audio::TMixerControl* pVolume = OfType(controls, EMixerControlType::Volume);
        const Audio::TMixerControl* pMute = OfType(controls, EMixerControlType::Mute);
        if (!pVolume || !pMute)
            return false;
        m_uiMicVolumeId = m_uiActiveVolumeId = pVolume->uiId;
        m_uiMuteId = pMute->uiId;
        m_bSavedMute = IsNoMixerMuted();
        MuteNoMixer(false);
        return true;
    }
    return false;
}

// The last resort opens everything that could silence the microphone: destination volume up,
// destination mute off, then the same mute on the microphone lines. The destination's old values
// are kept apart from the saved level and mute, because both sets may be needed at Close.
bool CWaveInMixer::FindMicrophoneFallback(const Audio::TMixerLine&, const TControls& controls)
{
    m_bNoMixer = true;
    m_uiMicVolumeId = kNone;
    if (const Audio::TMixerControl* pVolume = OfType(controls, EMixerControlType::Volume)) {
        uint32_t uiBefore = 0;
        const bool bRead = m_pMixer->GetValue(pVolume->uiId, uiBefore) == 0;
        if (m_pMixer->SetValue(pVolume->uiId, 65535) == 0) {
            m_uiMicVolumeId = m_uiActiveVolumeId = pVolume->uiId;
            // The old value is remembered only if it could be read, so Close does not write back a
            // made-up 0.
            if (bRead) {
                m_uiFallbackVolumeId = pVolume->uiId;
                m_uiFallbackVolume = uiBefore;
            }
        }
    }
    if (const Audio::TMixerControl* pMute = OfType(controls, EMixerControlType::Mute)) {
        uint32_t uiBefore = 0;
        // Here too an unreadable mute is still cleared below but not restored later.
        if (m_pMixer->GetValue(pMute->uiId, uiBefore) == 0) {
            m_uiFallbackMuteId = pMute->uiId;
            m_uiFallbackMute = uiBefore;
        }
        m_pMixer->SetValue(pMute->uiId, 0);
    }
    Audio::TMixerLine recording;
    if (m_pMixer->GetDestination(EMixerLineType::Recording, recording) != 0) {
        Trace::Message("Mic - Failed to retrieve lineinfo for component type");
        return false;
    }
    for (size_t k = 0; k < recording.sources.size(); ++k) {
        Audio::TMixerLine source;
        if (m_pMixer->GetLine(recording.sources[k], source) != 0) {
            Trace::Message("Mic - Failed to get Lineinfo for dwSource = %d", static_cast<int>(k));
            return false;
        }
        TControls sourceControls;
        if (source.eType != EMixerLineType::Microphone || m_pMixer->GetControls(source.uiId, sourceControls) != 0)
            continue;
        // The microphone's own volume takes the place of the destination's, whose old value
        // remains stored for Close.
        if (const Audio::TMixerControl* pVolume = OfType(sourceControls, EMixerControlType::Volume))
            m_uiMicVolumeId = m_uiActiveVolumeId = pVolume->uiId;
        if (const Audio::TMixerControl* pMute = OfType(sourceControls, EMixerControlType::Mute)) {
            m_uiMuteId = pMute->uiId;
            m_bSavedMute = IsNoMixerMuted();
            m_pMixer->SetValue(pMute->uiId, 0);
        }
    }
    // A volume on either the destination or a microphone line is enough; a missing mute is no
    // failure.
    return m_uiMicVolumeId != kNone;
}


// Needs a successful Open and does nothing without a mixer. The level is saved in both modes,
// before any selection is changed.
void CWaveInMixer::EnforceMicrophone()
{
    if (!m_pMixer)
        return;
    m_uiSavedLevel = GetLevel();
    if (m_bNoMixer)
        return;
    // Exactly one item is set: with four items and the microphone at 2, only the third entry is
    // true.
    std::vector<bool> selected(m_uiItemCount, false);
    selected[m_uiMicItem] = true;
    if (const int iError = m_pMixer->SetSelection(m_uiSelectorId, selected); iError != 0) {
        Trace::Message("CWaveInMixer::EnforceMicrophone - Error %d when enforcing microphone as being the wavein input",
            iError);
        return;
    }
    // Reached only after the mixer accepted the selection, so a refused one leaves the current
    // item and the active volume as they were.
    m_uiCurItem = m_uiMicItem;
    m_uiActiveVolumeId = m_uiMicVolumeId;
}

// Reverses EnforceMicrophone: the level first, then the mute state without a selector, or the
// earlier selected item with one. A failed write is traced and the rest of Close still runs.
void CWaveInMixer::UndoMicrophoneEnforce()
{
    if (!m_pMixer)
        return;
    SetLevel(m_uiSavedLevel);
    if (m_bNoMixer) {
        MuteNoMixer(m_bSavedMute);
        return;
    }
    std::vector<bool> selected(m_uiItemCount, false);
    selected[m_uiPrevItem] = true;
    if (const int iError = m_pMixer->SetSelection(m_uiSelectorId, selected); iError != 0) {
        Trace::Message(
            "CWaveInMixer::UndoMicrophoneEnforce - Error %d when enforcing microphone as being the wavein input", iError);
        return;
    }
    m_uiCurItem = m_uiPrevItem;
}

// Returns 0 for no mixer, for no volume control and for a failed read, so a caller cannot tell
// these from a level that is really 0.
uint32_t CWaveInMixer::GetLevel()
{
    uint32_t uiValue = 0;
    if (!m_pMixer || m_uiMicVolumeId == kNone)
        return 0;
    if (const int iError = m_pMixer->GetValue(m_uiMicVolumeId, uiValue); iError != 0) {
        Trace::Message("CWaveInMixer::GetLevel - Error %d when getting microphone level", iError);
        return 0;
    }
    return uiValue;
}

// Writes the active volume, while GetLevel reads the microphone's. The two are the same control
// without a selector and after a successful EnforceMicrophone.
void CWaveInMixer::SetLevel(uint32_t uiValue)
{
    if (!m_pMixer || m_uiActiveVolumeId == kNone)
        return;
    if (const int iError = m_pMixer->SetValue(m_uiActiveVolumeId, uiValue); iError != 0)
        Trace::Message("CWaveInMixer::UndoMicrophoneEnforce - Error %d when setting microphone level", iError);
}

bool CWaveInMixer::IsBoostOn()
{
    uint32_t uiValue = 0;
    if (!IsBoostAvailable())
        return false;
    if (m_pMixer->GetValue(m_uiBoostId, uiValue) != 0) {
        Trace::Message("Mic - Failed to retrieve mic boost status");
        return false;
    }
    // Only the value 1 counts as on, matching what SetBoost writes.
    return uiValue == 1;
}

bool CWaveInMixer::SetBoost(bool bOn)
{
    if (!IsBoostAvailable())
        return false;
    if (m_pMixer->SetValue(m_uiBoostId, bOn ? 1 : 0) != 0) {
        Trace::Message("Mic - Failed to change mic boost button");
        return false;
    }
    return true;
}

// Does nothing when no mute control was found, so callers need not check for one.
void CWaveInMixer::MuteNoMixer(bool bMute)
{
    if (!m_pMixer || m_uiMuteId == kNone)
        return;
    if (const int iError = m_pMixer->SetValue(m_uiMuteId, bMute ? 1 : 0); iError != 0)
        Trace::Message("CVoipTransport::CSpeaker::CWaveInMixer::MuteNoMixer - Error %d setting mute status", iError);
}

// No mute control and a failed read both count as not muted. A state saved from such an answer
// makes the undo leave the microphone open.
bool CWaveInMixer::IsNoMixerMuted()
{
    uint32_t uiValue = 0;
    if (!m_pMixer || m_uiMuteId == kNone)
        return false;
    if (const int iError = m_pMixer->GetValue(m_uiMuteId, uiValue); iError != 0) {
        Trace::Message(
            "CVoipTransport::CSpeaker::CWaveInMixer::IsNoMixerMuted - Error %d getting mute status", iError);
        return false;
    }
    return uiValue == 1;
}

} // namespace VoiceEngine
