/*
 * Turns the audio backend's endpoints into a filtered list of uniquely named devices, and answers
 * lookups by name, id and headset wording. Enumerate picks the flow for a kind, EnumerateFlow
 * filters and names the endpoints, and Add enters each in the lookup tables. A device id is the
 * endpoint's position in the raw list, so ids hold only while the backend reports the same order.
 * The free functions build a short-lived list for each query or search the raw endpoints directly.
 */
#include "ui/dialogs/AudioDeviceList.h"

#include <algorithm>

#include "platform/audio/AudioBackend.h"

namespace Zeq::Ng {

namespace Audio = Platform::Audio;

namespace {

constexpr const char* kPreferredId = "default";

class CSystemAudioDevices final : public IAudioDeviceEnumerator
{
public:
    bool List(Audio::EDataFlow eFlow, std::vector<Audio::TAudioEndpointInfo>& devices) override
    {
        // The backend reports success as 0.
        return Audio::GetAudioBackend().ListEndpoints(eFlow, devices) == 0;
    }
};

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 letters stay intact.
std::string LowerAscii(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return s;
}

// The word must be given in lower case, as only the name is lowered. It matches inside longer
// words too: "FaxModem" contains "modem".
bool ContainsWord(const std::string& sName, const char* pszWord)
{
    return LowerAscii(sName).find(pszWord) != std::string::npos;
}

std::string Trim(const std::string& s)
{
    const char* pszBlanks = " \t\r\n\f\v";
    const size_t uiFirst = s.find_first_not_of(pszBlanks);
    if (uiFirst == std::string::npos)
        return {};
    // A non-blank exists here, so the second search cannot fail. "  Mic " gives first 2, last 4
    // and length 3.
    return s.substr(uiFirst, s.find_last_not_of(pszBlanks) - uiFirst + 1);
}

// A failed listing counts as no devices, even if some were filled in. The cut keeps the first
// entries, so their positions do not change.
std::vector<Audio::TAudioEndpointInfo> RawList(IAudioDeviceEnumerator& enumerator, Audio::EDataFlow eFlow)
{
    std::vector<Audio::TAudioEndpointInfo> devices;
    if (!enumerator.List(eFlow, devices))
        devices.clear();
    if (devices.size() > AudioDeviceList::kMaxDevices)
        devices.resize(AudioDeviceList::kMaxDevices);
    return devices;
}

} // namespace

IAudioDeviceEnumerator& GetSystemAudioDevices()
{
    static CSystemAudioDevices s_devices;
    return s_devices;
}

AudioDeviceList::AudioDeviceList(IAudioDeviceEnumerator& enumerator)
    : m_enumerator(enumerator)
{
}

void AudioDeviceList::Enumerate(uint32_t uiKind)
{
    switch (uiKind) {
    case kAudioCapture:
        EnumerateWaveIn();
        break;
    case kAudioPlayback:
        EnumerateWaveOut();
        break;
    case kAudioMixer:
        EnumerateMixers();
        break;
    default:
        RemoveAll();
        break;
    }
}

void AudioDeviceList::EnumerateWaveIn()
{
    EnumerateFlow(Audio::EDataFlow::Capture, kAudioCapture, true, m_iDefaultCaptureId);
}

void AudioDeviceList::EnumerateWaveOut()
{
    EnumerateFlow(Audio::EDataFlow::Render, kAudioPlayback, false, m_iDefaultPlaybackId);
}

void AudioDeviceList::EnumerateMixers()
{
    // A mixer entry carries the capture kind, as the capture list does.
    EnumerateFlow(Audio::EDataFlow::Capture, kAudioCapture, true, m_iDefaultMixerId);
}

// Skipped endpoints still use up their position. With "Modem", "USB Audio", "USB Audio" the list
// becomes "USB Audio" with id 1 and "USB Audio #2" with id 2, and the default is 1. The default is
// the first endpoint kept, or -1 if there is none.
void AudioDeviceList::EnumerateFlow(Audio::EDataFlow eFlow, uint32_t uiKind, bool bTrim, int32_t& iDefaultId)
{
    RemoveAll();
    iDefaultId = -1;
    const std::vector<Audio::TAudioEndpointInfo> devices = RawList(m_enumerator, eFlow);
    for (size_t n = 0; n < devices.size(); ++n) {
        const std::string& sProduct = devices[n].sProductName;
        if (sProduct.empty() || ContainsWord(sProduct, "modem") || ContainsWord(sProduct, "totalrecorder"))
            continue;
        const auto iDevice = static_cast<int32_t>(n);
        if (iDefaultId == -1)
            iDefaultId = iDevice;
        const std::string sName = bTrim ? Trim(sProduct) : sProduct;
        // Two cards of one model report one name; both stay choosable.
        std::string sUnique = sName;
        for (int iCopy = 2; Contains(sUnique); ++iCopy)
            sUnique = sName + " #" + std::to_string(iCopy);
        Add(sUnique, iDevice, uiKind);
    }
}

void AudioDeviceList::Add(const std::string& sName, int32_t iDeviceId, uint32_t uiKind)
{
    // The range is checked before the cast to 16 bits, where 65536 would turn into 0. A name or id
    // already present is ignored.
    if (iDeviceId < 0 || iDeviceId > UINT16_MAX || Contains(sName)
        || m_byId.count(static_cast<uint16_t>(iDeviceId)) != 0)
        return;
    m_entries.push_back(std::make_unique<CAudioDevice>(sName, iDeviceId, uiKind));
    // The entry is held by unique_ptr, so this address stays valid when the vector grows.
    const CAudioDevice* pDevice = m_entries.back().get();
    m_byName.emplace(sName, pDevice);
    m_byId.emplace(static_cast<uint16_t>(iDeviceId), pDevice);
    m_names.push_back(sName);
    m_ids.push_back(static_cast<uint32_t>(iDeviceId));
}

void AudioDeviceList::RemoveAll()
{
    // The maps point into m_entries and are emptied before it. Pointers handed out by the Find
    // methods end here as well.
    m_byName.clear();
    m_byId.clear();
    m_names.clear();
    m_ids.clear();
    m_entries.clear();
}

std::string AudioDeviceList::GetName(int iIndex) const
{
    if (iIndex < 0 || iIndex >= GetCount())
        return {};
    return m_names[static_cast<size_t>(iIndex)];
}

bool AudioDeviceList::FindByName(const std::string& sName, const CAudioDevice*& pDevice) const
{
    const auto it = m_byName.find(sName);
    if (it == m_byName.end())
        return false;
    pDevice = it->second;
    return true;
}

bool AudioDeviceList::FindById(int32_t iDeviceId, const CAudioDevice*& pDevice) const
{
    if (iDeviceId < 0 || iDeviceId > UINT16_MAX)
        return false;
    const auto it = m_byId.find(static_cast<uint16_t>(iDeviceId));
    if (it == m_byId.end())
        return false;
    pDevice = it->second;
    return true;
}

// Takes the first match in list order; sName is unchanged when there is none.
bool AudioDeviceList::FindHeadset(std::string& sName) const
{
    const auto it = std::find_if(
        m_names.begin(), m_names.end(), [](const std::string& s) { return ContainsWord(s, "headset"); });
    if (it == m_names.end())
        return false;
    sName = *it;
    return true;
}

bool AudioDeviceList::FindFirstNonHeadset(std::string& sName) const
{
    const auto it = std::find_if(
        m_names.begin(), m_names.end(), [](const std::string& s) { return !ContainsWord(s, "headset"); });
    if (it == m_names.end())
        return false;
    sName = *it;
    return true;
}

int32_t FindAudioDevice(uint32_t uiKind, std::string& sName, IAudioDeviceEnumerator& enumerator)
{
    // An unknown kind gives 0 and leaves sName alone; 0 can also be the id of a real device.
    if (uiKind != kAudioCapture && uiKind != kAudioPlayback && uiKind != kAudioMixer)
        return 0;
    AudioDeviceList list(enumerator);
    list.Enumerate(uiKind);
    const CAudioDevice* pDevice = nullptr;
    if (list.FindByName(sName, pDevice))
        return pDevice->GetDeviceId();
    const int32_t iDefault = uiKind == kAudioCapture ? list.GetDefaultCaptureId()
        : uiKind == kAudioPlayback                   ? list.GetDefaultPlaybackId()
                                                     : list.GetDefaultMixerId();
    // The wanted device is gone, so the caller's name is replaced by the default's, or left empty
    // with -1 when no device is usable.
    sName.clear();
    if (iDefault != -1 && list.FindById(iDefault, pDevice))
        sName = pDevice->GetName();
    return iDefault;
}

std::string GetAudioDeviceName(uint32_t uiKind, int32_t iDeviceId, IAudioDeviceEnumerator& enumerator)
{
    AudioDeviceList list(enumerator);
    list.Enumerate(uiKind);
    const CAudioDevice* pDevice = nullptr;
    return list.FindById(iDeviceId, pDevice) ? pDevice->GetName() : std::string();
}

bool IsTotalRecorderInstalled(IAudioDeviceEnumerator& enumerator)
{
    // Uses the raw list, because Enumerate drops the very entries looked for here.
    const std::vector<Audio::TAudioEndpointInfo> devices = RawList(enumerator, Audio::EDataFlow::Render);
    return std::any_of(devices.begin(), devices.end(),
        [](const Audio::TAudioEndpointInfo& device) { return ContainsWord(device.sProductName, "totalrecorder"); });
}

// Both outputs are optional and stay untouched when false is returned. The position found is also
// the id Enumerate would assign, since both start from RawList. The name comes from a second
// enumeration, so it carries a suffix such as " #2", and it is empty if that list filters the
// device out.
bool GetPreferredWaveOutDevice(int32_t* piDeviceId, std::string* psName, IAudioDeviceEnumerator& enumerator)
{
    const std::vector<Audio::TAudioEndpointInfo> devices = RawList(enumerator, Audio::EDataFlow::Render);
    const auto it = std::find_if(devices.begin(), devices.end(),
        [](const Audio::TAudioEndpointInfo& device) { return device.sId == kPreferredId; });
    if (it == devices.end())
        return false;
    const auto iDevice = static_cast<int32_t>(it - devices.begin());
    if (piDeviceId)
        *piDeviceId = iDevice;
    if (psName)
        *psName = GetAudioDeviceName(kAudioPlayback, iDevice, enumerator);
    return true;
}

} // namespace Zeq::Ng
