/*
 * Checks the device list and its look-ups against raw lists that the cases make up, so no sound
 * hardware is involved. A fake enumerator holds one list per data flow and is handed to the code
 * under test; the last case goes through the process-wide audio layer with an in-memory backend
 * instead. Many expectations rest on one rule: a device's number is its raw position, so an entry
 * that is left out still uses up a number. Cases that change the lists midway rely on each look-up
 * building its list anew.
 */
#include "ui/dialogs/AudioDeviceList.h"

#include <gtest/gtest.h>

#include "platform/audio/AudioBackend.h"
#include "testing/audio/MemoryAudioBackend.h"

namespace Zeq::Ng {
namespace {

using Platform::Audio::EDataFlow;
using Platform::Audio::TAudioEndpointInfo;

// Raw device lists as a sound system might report them.
class CFakeDevices final : public IAudioDeviceEnumerator
{
public:
    // Fills the output even when it reports failure, so a caller that ignored the result would see
    // devices where there should be none.
    bool List(EDataFlow eFlow, std::vector<TAudioEndpointInfo>& devices) override
    {
        devices = eFlow == EDataFlow::Capture ? capture : render;
        return bReadable;
    }
    // An omitted id falls back to the name, which is enough for cases about names and positions;
    // the preferred-device case passes its own ids.
    void Add(EDataFlow eFlow, const std::string& sName, const std::string& sId = {})
    {
        (eFlow == EDataFlow::Capture ? capture : render).push_back({sId.empty() ? sName : sId, sName, sName, true});
    }

    std::vector<TAudioEndpointInfo> capture;
    std::vector<TAudioEndpointInfo> render;
    bool bReadable = true;
};

struct TListedDevice
{
    std::string sName;
    int32_t iId;
    bool operator==(const TListedDevice&) const = default;
};

// Lets a failed comparison print the entries; the quotes make trailing blanks visible.
std::ostream& operator<<(std::ostream& out, const TListedDevice& device)
{
    return out << '"' << device.sName << "\" " << device.iId;
}

// Reads a list back through its public look-ups, in list order, and copies each entry, because the
// entries belong to the local list and end with it.
std::vector<TListedDevice> Listed(CFakeDevices& devices, uint32_t uiKind, int32_t& iDefault)
{
    AudioDeviceList list(devices);
    list.Enumerate(uiKind);
    iDefault = uiKind == kAudioCapture ? list.GetDefaultCaptureId()
        : uiKind == kAudioPlayback     ? list.GetDefaultPlaybackId()
                                       : list.GetDefaultMixerId();
    std::vector<TListedDevice> listed;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CAudioDevice* pDevice = nullptr;
        EXPECT_TRUE(list.FindByName(list.GetName(i), pDevice));
        const CAudioDevice* pById = nullptr;
        EXPECT_TRUE(list.FindById(pDevice->GetDeviceId(), pById));
        // Pointer equality: both indexes have to lead to the same entry, not to two that look
        // alike.
        EXPECT_EQ(pDevice, pById);
        listed.push_back({pDevice->GetName(), pDevice->GetDeviceId()});
    }
    return listed;
}

TEST(AudioDeviceListTest, TheListsLeaveOutTrimAndNumberAsTheRulesSay)
{
    CFakeDevices devices;
    // Positions 0, 4 and 5 are left out. Position 6 is really called "Line In #2", a name the
    // second "Line In" at 3 has taken by then, so it becomes "Line In #2 #2"; the third "Line In"
    // at 7 finds #2 in use and gets #3.
    for (const char* pszName : {"US Robotics MODEM", "  USB Headset Mic ", "Line In", "Line In", "TotalRecorder In",
             "", "Line In #2", "Line In"})
        devices.Add(EDataFlow::Capture, pszName);
    for (const char* pszName : {"HD Audio  ", "Virtual Modem Out", "HD Audio  ", "totalrecorder"})
        devices.Add(EDataFlow::Render, pszName);

    const struct
    {
        uint32_t uiKind;
        std::vector<TListedDevice> expected;
        int32_t iDefault;
    } cases[] = {
        {kAudioCapture,
            {{"USB Headset Mic", 1}, {"Line In", 2}, {"Line In #2", 3}, {"Line In #2 #2", 6}, {"Line In #3", 7}}, 1},
        {kAudioMixer,
            {{"USB Headset Mic", 1}, {"Line In", 2}, {"Line In #2", 3}, {"Line In #2 #2", 6}, {"Line In #3", 7}}, 1},
        // Playback names keep their blanks.
        {kAudioPlayback, {{"HD Audio  ", 0}, {"HD Audio   #2", 2}}, 0},
        {7, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uiKind);
        int32_t iDefault = -1;
        EXPECT_EQ(c.expected, Listed(devices, c.uiKind, iDefault));
        if (c.uiKind != 7) {
            EXPECT_EQ(c.iDefault, iDefault);
        }
    }
    EXPECT_TRUE(IsTotalRecorderInstalled(devices));
    // Drops the recorder driver, the last playback entry. The filtered list stays the same, so the
    // changed answer can come from the raw list alone.
    devices.render.pop_back();
    EXPECT_FALSE(IsTotalRecorderInstalled(devices));
}

TEST(AudioDeviceListTest, FindAudioDeviceKeepsAKnownNameAndFallsBackToTheDefault)
{
    CFakeDevices devices;
    // The modem takes number 0 but is not listed, which makes number 1 the capture default.
    devices.Add(EDataFlow::Capture, "Modem line");
    devices.Add(EDataFlow::Capture, " Microphone ");
    devices.Add(EDataFlow::Capture, "Webcam");
    devices.Add(EDataFlow::Render, "Speakers ");

    const struct
    {
        uint32_t uiKind;
        std::string sName;
        int32_t iExpected;
        std::string sExpectedName;
    } cases[] = {
        {kAudioCapture, "Webcam", 2, "Webcam"},
        {kAudioCapture, "Microphone", 1, "Microphone"},
        // Exact names only: letter case and blanks count.
        {kAudioCapture, "webcam", 1, "Microphone"},
        {kAudioCapture, "Modem line", 1, "Microphone"},
        {kAudioPlayback, "Speakers", 0, "Speakers "},
        {kAudioPlayback, "Speakers ", 0, "Speakers "},
        {kAudioMixer, "Webcam", 2, "Webcam"},
        {9, "Anything", 0, "Anything"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        std::string sName = c.sName;
        EXPECT_EQ(c.iExpected, FindAudioDevice(c.uiKind, sName, devices));
        EXPECT_EQ(c.sExpectedName, sName);
    }
    EXPECT_EQ("Webcam", GetAudioDeviceName(kAudioCapture, 2, devices));
    // Number 0 is the left-out modem and number 3 is past the end; both give the empty name.
    EXPECT_EQ("", GetAudioDeviceName(kAudioCapture, 0, devices));
    EXPECT_EQ("", GetAudioDeviceName(kAudioCapture, 3, devices));

    // A kind without any device, and a list that cannot be read.
    devices.render.clear();
    std::string sName = "Speakers";
    EXPECT_EQ(-1, FindAudioDevice(kAudioPlayback, sName, devices));
    EXPECT_EQ("", sName);
    // The fake still hands over its three capture devices, so the -1 shows that the failed result
    // decides and not the content.
    devices.bReadable = false;
    sName = "Webcam";
    EXPECT_EQ(-1, FindAudioDevice(kAudioCapture, sName, devices));
    EXPECT_EQ("", sName);
}

TEST(AudioDeviceListTest, AHeadsetIsFoundAndTheFirstOtherDeviceIsTheFallback)
{
    const struct
    {
        std::vector<std::string> names;
        std::string sHeadset;
        std::string sNonHeadset;
    } cases[] = {
        {{"Speakers", "USB Headset"}, "USB Headset", "Speakers"},
        {{"HEADSET earpiece", "Bluetooth headset", "Line Out"}, "HEADSET earpiece", "Line Out"},
        {{"USB Headset"}, "USB Headset", ""},
        {{"Speakers"}, "", "Speakers"},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        CFakeDevices devices;
        for (const std::string& sName : c.names)
            devices.Add(EDataFlow::Render, sName);
        AudioDeviceList list(devices);
        list.Enumerate(kAudioPlayback);
        std::string sHeadset;
        std::string sOther;
        EXPECT_EQ(!c.sHeadset.empty(), list.FindHeadset(sHeadset));
        EXPECT_EQ(c.sHeadset, sHeadset);
        EXPECT_EQ(!c.sNonHeadset.empty(), list.FindFirstNonHeadset(sOther));
        EXPECT_EQ(c.sNonHeadset, sOther);
    }
}

TEST(AudioDeviceListTest, AddRefusesATakenNameOrNumber)
{
    CFakeDevices devices;
    AudioDeviceList list(devices);
    list.Add("One", 1, kAudioCapture);
    list.Add("One", 2, kAudioCapture);
    // A free name with a taken number is refused whole, so it must not turn up in the name look-up
    // either.
    list.Add("Two", 1, kAudioCapture);
    // 70000 is above 65535, the top of the 16-bit number index. Cut to 16 bits it would be 4464, a
    // free number, which a plain duplicate check would let in.
    list.Add("Big", 70000, kAudioCapture);
    ASSERT_EQ(1, list.GetCount());
    EXPECT_EQ("One", list.GetName(0));
    EXPECT_EQ("", list.GetName(1));
    EXPECT_FALSE(list.Contains("Two"));
    list.RemoveAll();
    EXPECT_EQ(0, list.GetCount());
    EXPECT_FALSE(list.Contains("One"));
}

TEST(AudioDeviceListTest, ASoundSystemClaimingMoreDevicesThanTheCapIsCut)
{
    CFakeDevices devices;
    for (size_t n = 0; n < AudioDeviceList::kMaxDevices + 50; ++n)
        devices.Add(EDataFlow::Capture, "Device " + std::to_string(n));
    AudioDeviceList list(devices);
    list.Enumerate(kAudioCapture);
    EXPECT_EQ(static_cast<int>(AudioDeviceList::kMaxDevices), list.GetCount());
    std::string sName = "Device 300";
    // Number 300 lies beyond the cap of 256, so its name counts as unknown and the first device
    // answers.
    EXPECT_EQ(0, FindAudioDevice(kAudioCapture, sName, devices));
    EXPECT_EQ("Device 0", sName);
}

TEST(AudioDeviceListTest, ThePreferredPlaybackDeviceIsTheSoundSystemsDefault)
{
    CFakeDevices devices;
    devices.Add(EDataFlow::Render, "Speakers");
    devices.Add(EDataFlow::Render, "Modem", "modem0");
    int32_t iId = 42;
    std::string sName = "untouched";
    // The match is made on the id, and here the ids are "Speakers" and "modem0"; 42 and the text
    // prove that the outputs stay as they were.
    EXPECT_FALSE(GetPreferredWaveOutDevice(&iId, &sName, devices));
    EXPECT_EQ(42, iId);
    EXPECT_EQ("untouched", sName);

    devices.Add(EDataFlow::Render, "Default", "default");
    EXPECT_TRUE(GetPreferredWaveOutDevice(&iId, &sName, devices));
    EXPECT_EQ(2, iId);
    EXPECT_EQ("Default", sName);
    EXPECT_TRUE(GetPreferredWaveOutDevice(nullptr, nullptr, devices));

    // The default is a device the list leaves out: found, without a name.
    devices.render[2].sProductName = "Default modem";
    EXPECT_TRUE(GetPreferredWaveOutDevice(&iId, &sName, devices));
    EXPECT_EQ(2, iId);
    EXPECT_EQ("", sName);
}

// The program's own path: the audio layer's lists, numbered as the voice
// engine opens them, and the wizard's look-up interface over them.
TEST(AudioDeviceListTest, TheSystemListsAreTheAudioLayersInItsOrder)
{
    Testing::Audio::CMemoryAudioBackend backend;
    // Declared after the backend, so it is destroyed before the backend it refers to.
    Platform::Audio::CScopedAudioBackend scope(backend);
    backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone");
    backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    backend.AddDevice(EDataFlow::Render, "USB Headset", "USB Headset");
    CAudioDeviceLookup lookup;
    std::string sName = "USB Headset";
    EXPECT_EQ(1, lookup.FindAudioDevice(kAudioPlayback, sName));
    sName = "Gone";
    EXPECT_EQ(0, lookup.FindAudioDevice(kAudioPlayback, sName));
    EXPECT_EQ("Speakers", sName);
    EXPECT_FALSE(lookup.GetPreferredWaveOutDevice(nullptr, nullptr));
    // Plugged in: seen by the next look-up.
    backend.AddDevice(EDataFlow::Capture, "Webcam", "Webcam", {}, 0);
    sName = "Microphone";
    // The webcam went in front, so the microphone moved from 0 to 1: a number kept across look-ups
    // would now open another device.
    EXPECT_EQ(1, FindAudioDevice(kAudioCapture, sName));
}

} // namespace
} // namespace Zeq::Ng
