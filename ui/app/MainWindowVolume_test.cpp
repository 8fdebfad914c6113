#include "ui/app/MainWindowVolume.h"

#include <gtest/gtest.h>

#include <thread>

#include <QTest>

#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "testing/peer/FakeVoiceEngine.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/panes/ChildDlgActiveCalls.h"
#include "ui/skin/SkinSliderCtrl.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The session's volume as a number; it starts when told to.
class CVolumeStandIn : public Sounds::IVolumeNotifier
{
public:
    bool Start(const std::string& sDeviceName, void* pUser, TCallback pfnCallback) override
    {
        // Name and count are recorded before the result is known, so a start that fails through
        // bStarts is counted too.
        sDevice = sDeviceName;
        ++iStarts;
        pStartedUser = pUser;
        pfnChanged = pfnCallback;
        return bStarts;
    }
    // Clearing the callback marks the session as stopped; SetVolume reports false from then on.
    void Stop() override { pfnChanged = nullptr; }
    bool SetVolume(float fLevel) override
    {
        fVolume = fLevel;
        // The level is stored either way; only the result tells whether a callback is in place.
        return pfnChanged != nullptr;
    }
    bool GetVolume(float* pfLevel) const override
    {
        *pfLevel = fVolume;
        return true;
    }
    // The output is left unwritten, so a caller may not use it after this false.
    bool GetMute(bool*) const override { return false; }

    std::string sDevice;
    int iStarts = 0;
    // Has to be handed back as the callback's first argument when a test reports a change.
    void* pStartedUser = nullptr;
    TCallback pfnChanged = nullptr;
    bool bStarts = true;
    // The level that a first bind shows: the tests expect position 30 from it.
    float fVolume = 0.3F;
};

class MainWindowVolumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_window.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {0, 0, 300, 100}, nullptr, 0));
        for (size_t i = 0; i < m_sliders.size(); ++i)
            ASSERT_TRUE(m_sliders[i].Create("msctls_trackbar32", "", WS_CHILD | WS_VISIBLE,
                RECT {0, int(i) * 40, 200, int(i) * 40 + 30}, &m_window, UINT(10 + i)));
    }
    void TearDown() override
    {
        // Destroying the parent takes the child sliders with it; the queue is then emptied while
        // the fixture's members still exist.
        m_window.DestroyWindow();
        PumpUntilIdle();
    }
    std::vector<int> Positions() { return {m_sliders[0].GetPos(), m_sliders[1].GetPos()}; }
    bool Enabled(size_t i) { return m_sliders[i].IsWindowEnabled(); }

    CWnd m_window;
    std::array<CSliderCtrl, 2> m_sliders;
    // m_volume owns this object; the raw pointer is for looking into it. It must stay declared
    // before m_volume, whose initializer reads it, since members are initialized in order of
    // declaration.
    CVolumeStandIn* m_pNotifier = new CVolumeStandIn;
    CMainWindowVolume m_volume {std::unique_ptr<Sounds::IVolumeNotifier>(m_pNotifier)};
};

TEST_F(MainWindowVolumeTest, BothSlidersShowAndSetTheSessionVolume)
{
    // The empty entry in the middle stands for a slider that does not exist: binding has to pass
    // over it and still serve the third.
    m_volume.Bind(std::string("Speakers"), {&m_sliders[0], nullptr, &m_sliders[1]});
    EXPECT_EQ(m_pNotifier->sDevice, "Speakers");
    EXPECT_EQ(Positions(), (std::vector<int> {30, 30}));

    // Moving one slider to 50 sets 0.5; the other follows.
    m_sliders[0].SetPos(50);
    // Apply takes the position, 50, and the notifier must end up with 50 / 100 = 0.5.
    m_volume.Apply(50);
    EXPECT_FLOAT_EQ(m_pNotifier->fVolume, 0.5F);
    EXPECT_EQ(Positions(), (std::vector<int> {50, 50}));

    // A change elsewhere arrives on the notifier's thread.
    std::thread notifier([this] { m_pNotifier->pfnChanged(m_pNotifier->pStartedUser, 0.7F, false); });
    // The thread has ended here, yet the sliders may not have moved, so the positions are polled
    // while messages are pumped.
    notifier.join();
    EXPECT_TRUE(PumpUntil([this] { return Positions() == std::vector<int> {70, 70}; }));
}

TEST_F(MainWindowVolumeTest, WithoutADeviceTheSlidersAreDisabledAtZero)
{
    m_volume.Bind(std::string("Speakers"), {&m_sliders[0], &m_sliders[1]});
    // The first bind put the sliders at 30, so zero and disabled can only come from this second
    // one.
    m_volume.Bind(std::nullopt, {&m_sliders[0], &m_sliders[1]});
    EXPECT_EQ(Positions(), (std::vector<int> {0, 0}));
    EXPECT_FALSE(Enabled(0));
    EXPECT_FALSE(Enabled(1));

    // A device that does not open leaves them as they are, and nothing is
    // set through them.
    m_pNotifier->bStarts = false;
    // Were the level read in spite of the failed start, the sliders would go to 90; staying at 0
    // shows it is not.
    m_pNotifier->fVolume = 0.9F;
    m_volume.Bind(std::string("Headset"), {&m_sliders[0], &m_sliders[1]});
    EXPECT_FALSE(Enabled(0));
    EXPECT_EQ(Positions(), (std::vector<int> {0, 0}));
}

// The window's slider and the active-calls pane's set the configured
// device's volume as a person moves them, and each shows the other's move.
using MainWindowSlidersTest = KernelEventsTest;

TEST_F(MainWindowSlidersTest, TheWindowsAndThePanesSliderSetTheVolume)
{
    Testing::CFakeVoiceEngineFactory engines;
    // The configured name is the second of the two, so a bind that just took the first device
    // would fail the check below.
    engines.devices[IVoiceEngineFactory::kindPlayout] = {"Speakers", "Headset"};
    profile.values["AudioDevices\\Output"] = "Headset";
    auto* pNotifier = new CVolumeStandIn;
    pWindow->UseVolumeNotifier(std::unique_ptr<Sounds::IVolumeNotifier>(pNotifier));
    pWindow->BindVolumeControl();
    EXPECT_EQ(pNotifier->sDevice, "Headset");

    auto* pMain = dynamic_cast<CSliderCtrl*>(pWindow->GetSkinControl("volume"));
    auto& pane = static_cast<CChildDlgActiveCalls&>(*pWindow->GetPane(CZeriDarevoDlg::kActiveCallsPaneIndex));
    CSliderCtrl* pPane = pane.GetVolumeSlider();
    ASSERT_NE(pMain, nullptr);
    ASSERT_NE(pPane, nullptr);
    EXPECT_EQ(pMain->GetPos(), 30);
    EXPECT_EQ(pPane->GetPos(), 30);

    // One arrow key is one step: 30 becomes 31, and the notifier gets 0.31.
    QTest::keyClick(WidgetOf(*pPane), Qt::Key_Right);
    PumpUntilIdle();
    EXPECT_FLOAT_EQ(pNotifier->fVolume, 0.31F);
    EXPECT_EQ(pMain->GetPos(), 31);

    QTest::keyClick(WidgetOf(*pMain), Qt::Key_PageDown);
    PumpUntilIdle();
    EXPECT_EQ(pPane->GetPos(), pMain->GetPos());
    EXPECT_FLOAT_EQ(pNotifier->fVolume, float(pMain->GetPos()) / 100);
    // The size of a page step is left open; the test asks only that it goes down and that both
    // sliders and the notifier agree.
    EXPECT_LT(pMain->GetPos(), 31);
}

// Opening the output device can take a sound server's round trips: the
// window's set-up opens it once, not once per step that binds the sliders.
class MainWindowSetUpVolumeTest : public KernelEventsTest
{
protected:
    // The window is made in the test, after its notifier is in place.
    void SetUp() override { PrepareForTheWindow(); }
};

TEST_F(MainWindowSetUpVolumeTest, TheWindowOpensTheOutputDeviceOnceAsItIsMade)
{
    Testing::CFakeVoiceEngineFactory engines;
    engines.devices[IVoiceEngineFactory::kindPlayout] = {"Speakers", "Headset"};
    profile.values["AudioDevices\\Output"] = "Headset";
    pWindow = std::make_unique<CTimerLoggingWindow>(links, profile, log);
    auto* pNotifier = new CVolumeStandIn;
    // Must come before Create, which already opens the device; a notifier put in later would miss
    // that start.
    pWindow->UseVolumeNotifier(std::unique_ptr<Sounds::IVolumeNotifier>(pNotifier));
    ASSERT_TRUE(pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr));
    EXPECT_EQ(pNotifier->iStarts, 1);
    EXPECT_EQ(pNotifier->sDevice, "Headset");
    auto* pMain = dynamic_cast<CSliderCtrl*>(pWindow->GetSkinControl("volume"));
    auto& pane = static_cast<CChildDlgActiveCalls&>(*pWindow->GetPane(CZeriDarevoDlg::kActiveCallsPaneIndex));
    ASSERT_NE(pMain, nullptr);
    ASSERT_NE(pane.GetVolumeSlider(), nullptr);
    EXPECT_EQ(pMain->GetPos(), 30);
    EXPECT_EQ(pane.GetVolumeSlider()->GetPos(), 30);
}

} // namespace
} // namespace Zeq::Ng
