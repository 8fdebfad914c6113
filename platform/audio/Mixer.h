#pragma once
// A sound card's mixer in the shape the engine's mixers speak: destination
// lines (the speakers, the recording) with their source lines, and controls
// (volume, mute, a source selector with named items, on/off switches) on
// each line, all named by numeric ids. Volumes are 0..65535, scaled to each
// element's own range; mutes and switches are 1 and 0 (1 = muted). Every
// operation returns 0 or a negative error code.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Platform::Audio {

enum class EMixerLineType { Speakers, Recording, WaveSource, Microphone, Line, CompactDisc, Other };
enum class EMixerControlType { Volume, Mute, Selector, OnOff };

struct TMixerLine
{
    uint32_t uiId = 0;
    EMixerLineType eType = EMixerLineType::Other;
    std::string sName;
    // A destination's source lines.
    std::vector<uint32_t> sources;
};

struct TMixerItem
{
    uint32_t uiLineId = 0;
    std::string sName;
};

struct TMixerControl
{
    uint32_t uiId = 0;
    EMixerControlType eType = EMixerControlType::Volume;
    std::string sName;
    // A selector's items.
    std::vector<TMixerItem> items;
};

class IMixer
{
public:
    virtual ~IMixer() = default;
    virtual int GetDestination(EMixerLineType eType, TMixerLine& line) = 0;
    virtual int GetLine(uint32_t uiLineId, TMixerLine& line) = 0;
    virtual int GetControls(uint32_t uiLineId, std::vector<TMixerControl>& controls) = 0;
    virtual int GetValue(uint32_t uiControlId, uint32_t& uiValue) = 0;
    virtual int SetValue(uint32_t uiControlId, uint32_t uiValue) = 0;
    // A selector: one flag per item, the selected ones set.
    virtual int GetSelection(uint32_t uiControlId, std::vector<bool>& selected) = 0;
    virtual int SetSelection(uint32_t uiControlId, const std::vector<bool>& selected) = 0;
};

// The mixer of an ALSA card ("hw:0", "hw:CARD=PCH", "default"), over the
// simple mixer: Master, Speaker or PCM playback as the speakers, PCM or Wave
// playback as the wave source, Mic playback as the microphone monitor;
// Capture Source or Input Source as the recording selector, Capture and Mic
// capture volume and switch, and the "Mic Boost" and "AGC" elements.
int OpenAlsaMixer(const std::string& sCard, std::unique_ptr<IMixer>& pMixer);

// The card of an ALSA PCM name: "hw:CARD=PCH" for "...:CARD=PCH,DEV=0",
// "default" for a name without one.
std::string MixerCardOfPcm(const std::string& sPcm);

} // namespace Zeq::Platform::Audio
