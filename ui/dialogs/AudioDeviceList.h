#pragma once
// The audio devices by name and by number. The options keep a device by its
// name; the voice engine, the players and the recorders open it by its
// number, which is its position in the audio layer's list of its data flow
// (0 .. n-1, in the layer's order). A list is built afresh on every look-up,
// so a device plugged in or out is seen at once. No threads, no windows; any
// thread, one list at a time.
//
// Kinds: 1 capture, 2 playback, 3 the card mixers of the capture devices
// (numbered and named like them). A name that cannot be read, or one with
// "modem" or "totalrecorder" in it, is never listed; capture and mixer
// names lose their outer blanks; a name that repeats gets " #2", " #3".
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/sounds/WizardMixer.h"
#include "platform/audio/AudioTypes.h"

namespace Zeq::Ng {

inline constexpr uint32_t kAudioCapture = 1;
inline constexpr uint32_t kAudioPlayback = 2;
inline constexpr uint32_t kAudioMixer = 3;

// Where the raw device lists come from: the audio layer's, or a test's.
class IAudioDeviceEnumerator
{
public:
    virtual ~IAudioDeviceEnumerator() = default;
    // The devices of a flow in device-number order; false when the list
    // cannot be read.
    virtual bool List(Platform::Audio::EDataFlow eFlow, std::vector<Platform::Audio::TAudioEndpointInfo>& devices) = 0;
};

// The process-wide audio layer's lists.
IAudioDeviceEnumerator& GetSystemAudioDevices();

class CAudioDevice
{
public:
    CAudioDevice() = default;
    CAudioDevice(std::string sName, int32_t iDeviceId, uint32_t uiKind)
        : m_sName(std::move(sName))
        , m_iDeviceId(iDeviceId)
        , m_uiKind(uiKind)
    {
    }
    virtual ~CAudioDevice() = default;

    const std::string& GetName() const { return m_sName; }
    int32_t GetDeviceId() const { return m_iDeviceId; }
    uint32_t GetKind() const { return m_uiKind; }

private:
    std::string m_sName;
    int32_t m_iDeviceId = 0;
    uint32_t m_uiKind = 0;
};

class AudioDeviceList
{
public:
    // A list is capped: a system never has this many devices, a broken
    // driver or sound server may claim to.
    static constexpr size_t kMaxDevices = 256;

    explicit AudioDeviceList(IAudioDeviceEnumerator& enumerator = GetSystemAudioDevices());
    AudioDeviceList(const AudioDeviceList&) = delete;
    AudioDeviceList& operator=(const AudioDeviceList&) = delete;

    // Empties the list and fills it with the devices of a kind; another
    // kind leaves it empty.
    void Enumerate(uint32_t uiKind);
    void EnumerateWaveIn();
    void EnumerateWaveOut();
    void EnumerateMixers();

    // Nothing changes when the name or the number is present already.
    void Add(const std::string& sName, int32_t iDeviceId, uint32_t uiKind);
    void RemoveAll();

    int GetCount() const { return static_cast<int>(m_names.size()); }
    // Empty for a position outside the list.
    std::string GetName(int iIndex) const;
    bool Contains(const std::string& sName) const { return m_byName.count(sName) != 0; }
    bool FindByName(const std::string& sName, const CAudioDevice*& pDevice) const;
    bool FindById(int32_t iDeviceId, const CAudioDevice*& pDevice) const;
    // The first device, in list order, whose name does (does not) contain
    // "headset" in any letter case.
    bool FindHeadset(std::string& sName) const;
    bool FindFirstNonHeadset(std::string& sName) const;

    // The first listed device of the kind enumerated last, -1 when it has
    // none; only that kind's is meaningful.
    int32_t GetDefaultCaptureId() const { return m_iDefaultCaptureId; }
    int32_t GetDefaultPlaybackId() const { return m_iDefaultPlaybackId; }
    int32_t GetDefaultMixerId() const { return m_iDefaultMixerId; }

private:
    void EnumerateFlow(Platform::Audio::EDataFlow eFlow, uint32_t uiKind, bool bTrim, int32_t& iDefaultId);

    IAudioDeviceEnumerator& m_enumerator;
    int32_t m_iDefaultCaptureId = -1;
    int32_t m_iDefaultPlaybackId = -1;
    int32_t m_iDefaultMixerId = -1;
    std::map<std::string, const CAudioDevice*> m_byName;
    std::map<uint16_t, const CAudioDevice*> m_byId;
    std::vector<std::string> m_names;
    std::vector<uint32_t> m_ids;
    std::vector<std::unique_ptr<CAudioDevice>> m_entries;
};

// The number of the named device of a kind, the name kept. An unknown name
// is replaced by the kind's default device's name and that number is
// given; a kind without devices gives -1 and an empty name; a kind other
// than 1, 2 or 3 gives 0 and keeps the name.
int32_t FindAudioDevice(uint32_t uiKind, std::string& sName,
    IAudioDeviceEnumerator& enumerator = GetSystemAudioDevices());
// The listed name of a device number of a kind; empty when none.
std::string GetAudioDeviceName(uint32_t uiKind, int32_t iDeviceId,
    IAudioDeviceEnumerator& enumerator = GetSystemAudioDevices());
// Whether a playback device of the raw lists is the TotalRecorder driver.
bool IsTotalRecorderInstalled(IAudioDeviceEnumerator& enumerator = GetSystemAudioDevices());
// The user's preferred playback device: the one the sound system calls
// "default". False, outputs untouched, when there is none; the name is
// empty when the list leaves that device out.
bool GetPreferredWaveOutDevice(int32_t* piDeviceId, std::string* psName,
    IAudioDeviceEnumerator& enumerator = GetSystemAudioDevices());

// The look-ups above for the wizard's mixer and the options.
class CAudioDeviceLookup final : public Sounds::IAudioDeviceLookup
{
public:
    explicit CAudioDeviceLookup(IAudioDeviceEnumerator& enumerator = GetSystemAudioDevices())
        : m_enumerator(enumerator)
    {
    }
    int32_t FindAudioDevice(uint32_t uiKind, std::string& sName) override
    {
        return Ng::FindAudioDevice(uiKind, sName, m_enumerator);
    }
    bool GetPreferredWaveOutDevice(int32_t* piId, std::string* psName) override
    {
        return Ng::GetPreferredWaveOutDevice(piId, psName, m_enumerator);
    }

private:
    IAudioDeviceEnumerator& m_enumerator;
};

} // namespace Zeq::Ng
