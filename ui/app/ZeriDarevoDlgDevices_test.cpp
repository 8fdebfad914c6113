// Sound devices that came or went: the configured names replaced by
// similar ones, and the calls told the devices in use.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "ui/app/SessionKernelTesting.h"
#include "ui/app/ZeriDarevoDlgTesting.h"

namespace Zeq::Ng {
namespace {

// A configured device that is gone takes the first device whose name
// contains its name or is contained in it; the others stay as they are.
TEST(DeviceReplacementTest, AMissingDeviceTakesOneOfASimilarName)
{
    const std::vector<std::string> capture = {"Built-in Audio", "USB Headset Mono"};
    const std::vector<std::string> playout = {"HDMI 1", "Built-in Audio Analog Stereo", "USB Headset"};
    const struct
    {
        const char* pszEntry;
        std::string sConfigured;
        std::string sAfter;
    } cases[] = {
        {"Input", "USB Headset", "USB Headset Mono"},
        {"InputSP", "Built-in Audio Analog Stereo", "Built-in Audio"},
        {"Output", "Built-in Audio Analog Stereo", "Built-in Audio Analog Stereo"},
        {"OutputSP", "Bluetooth Speaker", "Bluetooth Speaker"},
        {"Ring", "", ""},
        {"Ring", "USB", "USB Headset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszEntry) + " " + c.sConfigured);
        CMemoryProfile profile;
        if (!c.sConfigured.empty())
            profile.WriteProfileString("AudioDevices", c.pszEntry, c.sConfigured);
        EXPECT_EQ(CZeriDarevoDlg::ReplaceMissingDevices(profile, capture, playout), c.sAfter != c.sConfigured);
        EXPECT_EQ(profile.GetProfileString("AudioDevices", c.pszEntry, ""), c.sAfter);
    }
}

class DevicesTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        pWindow->UseSessionKernel(kernel);
        profile.WriteProfileString("AudioDevices", "Input", "Mic");
        profile.WriteProfileString("AudioDevices", "Output", "Speakers");
    }

    CFakeSessionKernel kernel {log};
};

// The calls hear of a change only while there are calls.
TEST_F(DevicesTest, TheCallsAreToldTheDevicesInUseWhileThereAreCalls)
{
    pWindow->SendMessage(CZeriDarevoDlg::GetDeviceChangeMessage(), 0, 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "devices Mic | Speakers"), 0);
    links.kernelUi.activeCalls = {3};
    pWindow->SendMessage(CZeriDarevoDlg::GetDeviceChangeMessage(), 0, 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "devices Mic | Speakers"), 1);
}

} // namespace
} // namespace Zeq::Ng
