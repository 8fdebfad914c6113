/*
 * Runs the mixer against a real page and slider, with fakes in place of the device lookup and the
 * notifier. The tests set the fakes' public fields to choose which devices exist, whether the
 * notifier starts and what volume it reports, then read the slider. The last test calls the stored
 * callback from a second thread and pumps messages to see the slider move.
 */
#include "desktop/sounds/WizardMixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng::Sounds {
namespace {

using namespace Zeq::Platform;

class CFakeLookup : public IAudioDeviceLookup
{
public:
    int32_t FindAudioDevice(uint32_t uiKind, std::string& sName) override
    {
        m_uiKind = uiKind;
        // An empty default stands for a machine with no listed playback device.
        if (m_sDefault.empty()) {
            sName.clear();
            return -1;
        }
        // "Headset" is the one name known besides the default; others are replaced by the
        // default's name, as the interface asks.
        if (sName != "Headset")
            sName = m_sDefault;
        return sName == "Headset" ? 1 : 0;
    }
    bool GetPreferredWaveOutDevice(int32_t* piId, std::string* psName) override
    {
        if (m_sPreferred.empty())
            return false;
        // Both results are optional; the mixer passes null for the number and asks for the name
        // alone.
        if (piId != nullptr)
            *piId = 4;
        if (psName != nullptr)
            *psName = m_sPreferred;
        return true;
    }
    std::string m_sDefault = "Speakers";
    std::string m_sPreferred;
    uint32_t m_uiKind = 0;
};

class CFakeNotifier : public IVolumeNotifier
{
public:
    bool Start(const std::string& sDeviceName, void* pUser, TCallback pfnCallback) override
    {
        // Recorded even when the start is set to fail.
        m_sDevice = sDeviceName;
        m_pUser = pUser;
        m_pfnCallback = pfnCallback;
        return m_bStarts;
    }
    void Stop() override { m_pfnCallback = nullptr; }
    bool SetVolume(float fLevel) override
    {
        m_fVolume = fLevel;
        return true;
    }
    bool GetVolume(float* pfLevel) const override
    {
        *pfLevel = m_fVolume;
        return true;
    }
    bool GetMute(bool* pbMuted) const override
    {
        *pbMuted = false;
        return true;
    }
    std::string m_sDevice;
    void* m_pUser = nullptr;
    TCallback m_pfnCallback = nullptr;
    bool m_bStarts = true;
    float m_fVolume = 0.42f;
};

class WizardMixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_page.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {0, 0, 300, 100}, nullptr, 0));
        ASSERT_TRUE(m_slider.Create("msctls_trackbar32", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 200, 30}, &m_page, 8));
        auto pNotifier = std::make_unique<CFakeNotifier>();
        // The mixer takes ownership, so this plain pointer serves only until TearDown resets the
        // mixer.
        m_pNotifier = pNotifier.get();
        m_pMixer = std::make_unique<CWizardMixer>(m_lookup, std::move(pNotifier));
        m_pMixer->Init(&m_page, &m_slider);
    }
    void TearDown() override
    {
        // The mixer goes first, as it holds pointers to the page and the slider.
        m_pMixer.reset();
        m_page.DestroyWindow();
        // Handles messages still queued, so that none reaches the next test.
        PumpUntilIdle();
    }

    CFakeLookup m_lookup;
    CFakeNotifier* m_pNotifier = nullptr;
    std::unique_ptr<CWizardMixer> m_pMixer;
    CWnd m_page;
    CSliderCtrl m_slider;
};

TEST_F(WizardMixerTest, TheSliderShowsTheVolumeOfTheChosenOrDefaultDevice)
{
    // A name the lookup does not know falls back to "Speakers", with the fake's starting volume of
    // 0.42 shown as 42.
    m_pMixer->SelectDevice("Removed USB speaker");
    EXPECT_EQ(m_lookup.m_uiKind, IAudioDeviceLookup::kPlayback);
    EXPECT_EQ(m_pNotifier->m_sDevice, "Speakers");
    EXPECT_TRUE(m_slider.IsWindowEnabled());
    int iMin = -1;
    int iMax = -1;
    m_slider.GetRange(iMin, iMax);
    EXPECT_EQ(iMin, 0);
    EXPECT_EQ(iMax, 100);
    EXPECT_EQ(m_slider.GetPos(), 42);

    m_slider.SetPos(73);
    m_pMixer->SetVolumeFromSlider(&m_slider);
    EXPECT_FLOAT_EQ(m_pNotifier->m_fVolume, 0.73f);

    m_pMixer->SelectDevice("Headset");
    EXPECT_EQ(m_pNotifier->m_sDevice, "Headset");

    // A float volume just under a whole step stands at that step.
    for (const auto& [fVolume, iPosition] : {std::pair {0.57f, 57}, {0.9999f, 100}, {0.29f, 29}}) {
        // The volume is read anew on each SelectDevice, so choosing the same device again is
        // enough to refresh the slider. For 0.9999 the product 99.99 rounds to 100, where cutting
        // it off would give 99.
        m_pNotifier->m_fVolume = fVolume;
        m_pMixer->SelectDevice("Headset");
        EXPECT_EQ(m_slider.GetPos(), iPosition) << fVolume;
    }
}

TEST_F(WizardMixerTest, WithoutAnyDeviceTheSliderIsDisabledAtZero)
{
    // A position other than 0, so that the check proves SelectDevice reset it.
    m_slider.SetPos(50);
    // The preferred name is empty as well, so both lookups fail and the notifier is not started.
    m_lookup.m_sDefault.clear();
    m_pMixer->SelectDevice("Speakers");
    EXPECT_EQ(m_slider.GetPos(), 0);
    EXPECT_FALSE(m_slider.IsWindowEnabled());

    // The preferred playback device serves when no device is listed.
    m_lookup.m_sPreferred = "Mapper speaker";
    m_pMixer->SelectDevice("Speakers");
    EXPECT_EQ(m_pNotifier->m_sDevice, "Mapper speaker");
    EXPECT_TRUE(m_slider.IsWindowEnabled());

    // A device whose notifier cannot start counts as none.
    m_slider.SetPos(50);
    m_pNotifier->m_bStarts = false;
    m_pMixer->SelectDevice("Speakers");
    EXPECT_EQ(m_slider.GetPos(), 0);
    EXPECT_FALSE(m_slider.IsWindowEnabled());
}

TEST_F(WizardMixerTest, AChangeMadeElsewhereMovesTheSliderOnItsOwnThread)
{
    m_pMixer->SelectDevice("Speakers");
    ASSERT_NE(m_pNotifier->m_pfnCallback, nullptr);
    std::thread notifier([this] { m_pNotifier->m_pfnCallback(m_pNotifier->m_pUser, 0.9f, false); });
    // Once joined, the callback has posted its message, but this thread has not handled it yet:
    // the slider still shows 42, and moves to 90 only when messages are pumped.
    notifier.join();
    EXPECT_EQ(m_slider.GetPos(), 42);
    EXPECT_TRUE(PumpUntil([this] { return m_slider.GetPos() == 90; }));
}

} // namespace
} // namespace Zeq::Ng::Sounds
