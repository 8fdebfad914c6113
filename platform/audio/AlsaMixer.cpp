/*
 * Presents the simple elements of an ALSA mixer as numbered lines (speakers, recording and their
 * sources) with volume, mute, on/off and selector controls. OpenAlsaMixer prepares the ALSA handle
 * and gives it to a CAlsaMixer, which looks for elements by their usual names once, in its
 * constructor, and records what it finds in two maps. Later calls look an id up in these maps and
 * read or set the ALSA element behind it. Volumes are passed as 0 to 65535 whatever range the
 * element has, and mutes are the inverse of ALSA's switches. MixerCardOfPcm finds the card whose
 * mixer belongs to a PCM.
 */
#include <alsa/asoundlib.h>
#include <cerrno>
#include <map>

#include "platform/audio/Mixer.h"

namespace Zeq::Platform::Audio {

namespace {

// Tells GetValue and SetValue which ALSA calls a control needs. The playback and capture switches
// serve as mutes; Switch is a plain on/off whose side is chosen at the time of the call.
enum class EElementPart { PlaybackVolume, PlaybackSwitch, CaptureVolume, CaptureSwitch, Enumeration, Switch };

// Owns the mixer handle. The lines and controls are fixed after construction, so ids stay valid
// for the object's lifetime; the values are asked from ALSA at each call.
class CAlsaMixer final : public IMixer
{
public:
    // The handle must be loaded already, because Build walks its elements. From here on the object
    // closes it.
    explicit CAlsaMixer(snd_mixer_t* pMixer)
        : m_pMixer(pMixer)
    {
        Build();
    }
    ~CAlsaMixer() override { snd_mixer_close(m_pMixer); }

    int GetDestination(EMixerLineType eType, TMixerLine& line) override
    {
        for (const auto& [uiId, l] : m_lines) {
            // Speakers and Recording are the two destinations. Other types are sources, reached
            // through the sources list of a destination, and give -ENOENT here.
            if (l.eType == eType && (eType == EMixerLineType::Speakers || eType == EMixerLineType::Recording)) {
                line = l;
                return 0;
            }
        }
        return -ENOENT;
    }

    int GetLine(uint32_t uiLineId, TMixerLine& line) override
    {
        const auto it = m_lines.find(uiLineId);
        if (it == m_lines.end())
            return -ENOENT;
        line = it->second;
        return 0;
    }

    int GetControls(uint32_t uiLineId, std::vector<TMixerControl>& controls) override
    {
        if (!m_lines.count(uiLineId))
            return -ENOENT;
        // A known line without controls gives an empty list and 0; an unknown one leaves the
        // caller's vector as it was. The controls come in the order of their ids, which is the
        // order Build added them in.
        controls.clear();
        for (const auto& [uiId, c] : m_controls) {
            if (c.uiLine == uiLineId)
                controls.push_back(c.control);
        }
        return 0;
    }

    int GetValue(uint32_t uiControlId, uint32_t& uiValue) override
    {
        const auto it = m_controls.find(uiControlId);
        if (it == m_controls.end())
            return -ENOENT;
        // ALSA answers the reads below from values kept in the handle. Handling the pending events
        // first brings in changes made by other programs.
        snd_mixer_handle_events(m_pMixer);
        const TControl& c = it->second;
        long lMin = 0, lMax = 0, lValue = 0;
        int iSwitch = 0;
        int iError = 0;
        switch (c.ePart) {
        case EElementPart::PlaybackVolume:
            snd_mixer_selem_get_playback_volume_range(c.pElement, &lMin, &lMax);
            // One channel stands for the whole element, which matches SetValue, where all channels
            // get the same value.
            iError = snd_mixer_selem_get_playback_volume(c.pElement, SND_MIXER_SCHN_FRONT_LEFT, &lValue);
            // uiValue is written even when the ALSA call failed, so a caller has to look at the
            // return code first.
            uiValue = Scale(lValue, lMin, lMax);
            break;
        case EElementPart::CaptureVolume:
            snd_mixer_selem_get_capture_volume_range(c.pElement, &lMin, &lMax);
            iError = snd_mixer_selem_get_capture_volume(c.pElement, SND_MIXER_SCHN_FRONT_LEFT, &lValue);
            uiValue = Scale(lValue, lMin, lMax);
            break;
        case EElementPart::PlaybackSwitch:
            iError = snd_mixer_selem_get_playback_switch(c.pElement, SND_MIXER_SCHN_FRONT_LEFT, &iSwitch);
            uiValue = Muted(c, iSwitch);
            break;
        case EElementPart::CaptureSwitch:
            iError = snd_mixer_selem_get_capture_switch(c.pElement, SND_MIXER_SCHN_FRONT_LEFT, &iSwitch);
            uiValue = Muted(c, iSwitch);
            break;
        case EElementPart::Switch:
            // An element with switches on both sides is read on the playback side. SetValue makes
            // the same choice, so a value set there is the one read back here.
            iError = snd_mixer_selem_has_playback_switch(c.pElement)
                ? snd_mixer_selem_get_playback_switch(c.pElement, SND_MIXER_SCHN_FRONT_LEFT, &iSwitch)
                : snd_mixer_selem_get_capture_switch(c.pElement, SND_MIXER_SCHN_FRONT_LEFT, &iSwitch);
            uiValue = iSwitch ? 1 : 0;
            break;
        // A selector has no single number; GetSelection and SetSelection handle it.
        case EElementPart::Enumeration: return -EINVAL;
        }
        return iError < 0 ? iError : 0;
    }

    int SetValue(uint32_t uiControlId, uint32_t uiValue) override
    {
        const auto it = m_controls.find(uiControlId);
        if (it == m_controls.end())
            return -ENOENT;
        const TControl& c = it->second;
        long lMin = 0, lMax = 0;
        int iError = 0;
        switch (c.ePart) {
        case EElementPart::PlaybackVolume:
            snd_mixer_selem_get_playback_volume_range(c.pElement, &lMin, &lMax);
            // All channels get the same level, so a difference between left and right is lost on
            // the first set.
            iError = snd_mixer_selem_set_playback_volume_all(c.pElement, Unscale(uiValue, lMin, lMax));
            break;
        case EElementPart::CaptureVolume:
            snd_mixer_selem_get_capture_volume_range(c.pElement, &lMin, &lMax);
            iError = snd_mixer_selem_set_capture_volume_all(c.pElement, Unscale(uiValue, lMin, lMax));
            break;
        case EElementPart::PlaybackSwitch:
            // A mute of 1 turns the ALSA switch off, and 0 turns it on.
            iError = snd_mixer_selem_set_playback_switch_all(c.pElement, c.bInverted ? (uiValue ? 0 : 1) : (uiValue ? 1 : 0));
            break;
        case EElementPart::CaptureSwitch:
            iError = snd_mixer_selem_set_capture_switch_all(c.pElement, c.bInverted ? (uiValue ? 0 : 1) : (uiValue ? 1 : 0));
            break;
        case EElementPart::Switch:
            iError = snd_mixer_selem_has_playback_switch(c.pElement)
                ? snd_mixer_selem_set_playback_switch_all(c.pElement, uiValue ? 1 : 0)
                : snd_mixer_selem_set_capture_switch_all(c.pElement, uiValue ? 1 : 0);
            break;
        case EElementPart::Enumeration: return -EINVAL;
        }
        return iError < 0 ? iError : 0;
    }

    int GetSelection(uint32_t uiControlId, std::vector<bool>& selected) override
    {
        const auto it = m_controls.find(uiControlId);
        // A control that exists but is no selector is also reported as -ENOENT.
        if (it == m_controls.end() || it->second.ePart != EElementPart::Enumeration)
            return -ENOENT;
        snd_mixer_handle_events(m_pMixer);
        unsigned int uiItem = 0;
        if (const int iError = snd_mixer_selem_get_enum_item(it->second.pElement, SND_MIXER_SCHN_FRONT_LEFT, &uiItem);
            iError < 0)
            return iError;
        // The flags follow ALSA's item numbers, since Build adds the items in that order. An item
        // number beyond the list leaves all flags false.
        selected.assign(it->second.control.items.size(), false);
        if (uiItem < selected.size())
            selected[uiItem] = true;
        return 0;
    }

    int SetSelection(uint32_t uiControlId, const std::vector<bool>& selected) override
    {
        const auto it = m_controls.find(uiControlId);
        if (it == m_controls.end() || it->second.ePart != EElementPart::Enumeration)
            return -ENOENT;
        // The first flag that is set decides; later ones are ignored, as one item can be chosen at
        // a time. Without a set flag the result is -EINVAL and ALSA is not called.
        for (size_t n = 0; n < selected.size(); ++n) {
            if (selected[n])
                return snd_mixer_selem_set_enum_item(
                    it->second.pElement, SND_MIXER_SCHN_FRONT_LEFT, static_cast<unsigned int>(n));
        }
        return -EINVAL;
    }

private:
    // Ties a control id to its line and its ALSA element. The element belongs to the mixer handle
    // and is valid until that is closed.
    struct TControl
    {
        uint32_t uiLine = 0;
        snd_mixer_elem_t* pElement = nullptr;
        EElementPart ePart = EElementPart::PlaybackVolume;
        // A mute over an ALSA switch: on = not muted.
        bool bInverted = false;
        TMixerControl control;
    };

    // Maps an element's range onto 0 to 65535, rounding down: 44 in a range of 0 to 87 gives
    // 33144. A range without extent gives 0, which also avoids dividing by zero.
    static uint32_t Scale(long lValue, long lMin, long lMax)
    {
        if (lMax <= lMin)
            return 0;
        return static_cast<uint32_t>((lValue - lMin) * 65535 / (lMax - lMin));
    }
    // The way back from Scale. Adding 32767, half the divisor, rounds to the nearest step: 33144
    // in a range of 0 to 87 gives 44 again, where plain division would give 43 and the volume
    // would sink with each read and write. Values above 65535 count as 65535.
    static long Unscale(uint32_t uiValue, long lMin, long lMax)
    {
        return lMin + static_cast<long>((static_cast<long long>(std::min<uint32_t>(uiValue, 65535)) * (lMax - lMin) + 32767) / 65535);
    }
    // For an inverted control, ALSA's switch value 1 (sound on) becomes 0 (not muted).
    static uint32_t Muted(const TControl& c, int iSwitch) { return c.bInverted ? (iSwitch ? 0 : 1) : (iSwitch ? 1 : 0); }

    // Returns the first active element with exactly this name, or null. An element's index is not
    // looked at, so of several with one name the first is used.
    snd_mixer_elem_t* Find(const char* pszName) const
    {
        for (snd_mixer_elem_t* p = snd_mixer_first_elem(m_pMixer); p; p = snd_mixer_elem_next(p)) {
            if (snd_mixer_selem_is_active(p) && std::string(snd_mixer_selem_get_name(p)) == pszName)
                return p;
        }
        return nullptr;
    }

    uint32_t AddLine(EMixerLineType eType, const std::string& sName)
    {
        // Ids start at 1 and are unique because lines are added but not removed. Removing one
        // would make the next id collide with an existing line.
        const uint32_t uiId = static_cast<uint32_t>(m_lines.size()) + 1;
        m_lines[uiId] = TMixerLine { uiId, eType, sName, {} };
        return uiId;
    }

    void AddControl(uint32_t uiLine, snd_mixer_elem_t* pElement, EElementPart ePart, EMixerControlType eType,
        const std::string& sName, bool bInverted = false, std::vector<TMixerItem> items = {})
    {
        const uint32_t uiId = static_cast<uint32_t>(m_controls.size()) + 1;
        m_controls[uiId] = TControl { uiLine, pElement, ePart, bInverted, TMixerControl { uiId, eType, sName, std::move(items) } };
    }

    // Volume and mute of an element's playback or capture side on a line.
    void AddVolumeAndMute(uint32_t uiLine, snd_mixer_elem_t* p, bool bCapture)
    {
        const std::string sName = snd_mixer_selem_get_name(p);
        // An element may have a volume, a switch, both or neither; a control is added just for
        // what is there.
        if (bCapture ? snd_mixer_selem_has_capture_volume(p) : snd_mixer_selem_has_playback_volume(p))
            AddControl(uiLine, p, bCapture ? EElementPart::CaptureVolume : EElementPart::PlaybackVolume,
                EMixerControlType::Volume, sName + " Volume");
        if (bCapture ? snd_mixer_selem_has_capture_switch(p) : snd_mixer_selem_has_playback_switch(p))
            AddControl(uiLine, p, bCapture ? EElementPart::CaptureSwitch : EElementPart::PlaybackSwitch,
                EMixerControlType::Mute, sName + " Mute", true);
    }

    static EMixerLineType TypeOfSource(const std::string& sName)
    {
        // The first match wins and case counts: "Front Mic" is a microphone, "Line In" a line, and
        // "Mic/Line" a microphone because Mic is tested first.
        if (sName.find("Mic") != std::string::npos)
            return EMixerLineType::Microphone;
        if (sName.find("Line") != std::string::npos)
            return EMixerLineType::Line;
        if (sName.find("CD") != std::string::npos)
            return EMixerLineType::CompactDisc;
        return EMixerLineType::Other;
    }

    // Runs once, from the constructor. The order of the steps determines the ids, and a
    // destination is added before its sources so that their ids can be entered in it.
    void Build()
    {
        // The speakers and their sources.
        snd_mixer_elem_t* pMain = nullptr;
        for (const char* psz : { "Master", "Speaker", "PCM" }) {
            if ((pMain = Find(psz)) && snd_mixer_selem_has_playback_volume(pMain))
                break;
            // Clears an element that has the name but no playback volume, so that it is not taken
            // for the main one after the last round.
            pMain = nullptr;
        }
        // Without a main element there is no Speakers line, and GetDestination returns -ENOENT for
        // it.
        if (pMain) {
            const uint32_t uiSpeakers = AddLine(EMixerLineType::Speakers, "Speakers");
            AddVolumeAndMute(uiSpeakers, pMain, false);
            for (const char* psz : { "PCM", "Wave" }) {
                snd_mixer_elem_t* p = Find(psz);
                // If PCM already serves as the main element it is not listed again as its own
                // source; Wave is tried instead.
                if (p && p != pMain && snd_mixer_selem_has_playback_volume(p)) {
                    const uint32_t uiWave = AddLine(EMixerLineType::WaveSource, "Wave");
                    AddVolumeAndMute(uiWave, p, false);
                    m_lines[uiSpeakers].sources.push_back(uiWave);
                    break;
                }
            }
            // This is the microphone heard through the speakers. Its recording level is a separate
            // line, added further down.
            if (snd_mixer_elem_t* p = Find("Mic"); p && snd_mixer_selem_has_playback_volume(p)) {
                const uint32_t uiMonitor = AddLine(EMixerLineType::Microphone, "Mic");
                AddVolumeAndMute(uiMonitor, p, false);
                m_lines[uiSpeakers].sources.push_back(uiMonitor);
            }
        }

        // The recording side.
        const uint32_t uiRecording = AddLine(EMixerLineType::Recording, "Capture");
        if (snd_mixer_elem_t* p = Find("Capture"))
            AddVolumeAndMute(uiRecording, p, true);
        snd_mixer_elem_t* pSelector = nullptr;
        for (const char* psz : { "Capture Source", "Input Source" }) {
            if ((pSelector = Find(psz)) && snd_mixer_selem_is_enumerated(pSelector))
                break;
            pSelector = nullptr;
        }
        if (pSelector) {
            std::vector<TMixerItem> items;
            const int iItems = snd_mixer_selem_get_enum_items(pSelector);
            for (int i = 0; i < iItems; ++i) {
                char szName[64] = {};
                snd_mixer_selem_get_enum_item_name(pSelector, static_cast<unsigned int>(i), sizeof szName, szName);
                const uint32_t uiLine = AddLine(TypeOfSource(szName), szName);
                // An item without an element of the same name still gets its line, just without
                // volume and mute.
                if (snd_mixer_elem_t* pSource = Find(szName))
                    AddVolumeAndMute(uiLine, pSource, true);
                m_lines[uiRecording].sources.push_back(uiLine);
                // The line id in the item connects a choice in the selector with the source line
                // it records from.
                items.push_back({ uiLine, szName });
            }
            AddControl(uiRecording, pSelector, EElementPart::Enumeration, EMixerControlType::Selector,
                snd_mixer_selem_get_name(pSelector), false, std::move(items));
        } else if (snd_mixer_elem_t* p = Find("Mic"); p && snd_mixer_selem_has_capture_volume(p)) {
            // Without a selector, a microphone with a capture volume is the one recording source.
            const uint32_t uiMic = AddLine(EMixerLineType::Microphone, "Mic");
            AddVolumeAndMute(uiMic, p, true);
            m_lines[uiRecording].sources.push_back(uiMic);
        }
        for (snd_mixer_elem_t* p = snd_mixer_first_elem(m_pMixer); p; p = snd_mixer_elem_next(p)) {
            const std::string sName = snd_mixer_selem_get_name(p);
            const bool bSwitch = snd_mixer_selem_has_playback_switch(p) || snd_mixer_selem_has_capture_switch(p);
            // The boost must match by its whole name, while AGC may stand anywhere in it. An
            // element without a switch, such as a boost that is a volume, is passed over.
            if ((sName == "Mic Boost" || sName.find("AGC") != std::string::npos) && bSwitch)
                AddControl(uiRecording, p, EElementPart::Switch, EMixerControlType::OnOff, sName);
        }
    }

    snd_mixer_t* m_pMixer;
    std::map<uint32_t, TMixerLine> m_lines;
    std::map<uint32_t, TControl> m_controls;
};

} // namespace

// "front:CARD=PCH,DEV=0" gives "hw:CARD=PCH"; without a comma the rest of the name is taken. A
// name without CARD= gives "default".
std::string MixerCardOfPcm(const std::string& sPcm)
{
    const size_t nAt = sPcm.find("CARD=");
    if (nAt == std::string::npos)
        return "default";
    const size_t nEnd = sPcm.find(',', nAt);
    return "hw:" + sPcm.substr(nAt, nEnd == std::string::npos ? std::string::npos : nEnd - nAt);
}

int OpenAlsaMixer(const std::string& sCard, std::unique_ptr<IMixer>& pMixer)
{
    snd_mixer_t* pHandle = nullptr;
    int iError = snd_mixer_open(&pHandle, 0);
    if (iError < 0)
        return iError;
    // The order matters: the simple element class must be registered before loading, which creates
    // the elements. The first step that fails ends the chain with its code in iError, the handle
    // is closed, and pMixer stays untouched.
    if ((iError = snd_mixer_attach(pHandle, sCard.c_str())) < 0 || (iError = snd_mixer_selem_register(pHandle, nullptr, nullptr)) < 0
        || (iError = snd_mixer_load(pHandle)) < 0) {
        snd_mixer_close(pHandle);
        return iError;
    }
    pMixer = std::make_unique<CAlsaMixer>(pHandle);
    return 0;
}

} // namespace Zeq::Platform::Audio
