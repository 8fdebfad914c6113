#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "client/calls/ClickToCall.h"
#include "desktop/shell/TaskbarWnd.h"
#include "desktop/sounds/WaveSound.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "testing/audio/MemoryAudioBackend.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/panes/ChildDlgActiveCalls.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The real window on fake calls; the messages go through the window layer.
// Its sounds play on in-memory devices.
class CallWindowTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        pWindow->UseCallSeams(kernel, factory);
    }
    bool Send(UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr pPayload = nullptr)
    {
        return SendNotifyMessage(pWindow->GetSafeHwnd(), uiMsg, wParam, lParam, std::move(pPayload));
    }
    static TPayloadPtr Text(const std::string& sText)
    {
        auto pPayload = std::make_unique<CCall::TTextPayload>();
        pPayload->sText = sText;
        return pPayload;
    }

    CFakeCallKernel kernel {log};
    CFakeCallFactory factory {log};
    Testing::Audio::CMemoryAudioBackend audio;
    Audio::CScopedAudioBackend audioScope {audio};
    Testing::Audio::CMemoryAudioDevice& speakers = audio.AddDevice(Audio::EDataFlow::Render, "Speakers", "Speakers");
    Testing::Audio::CMemoryAudioDevice& ringer = audio.AddDevice(Audio::EDataFlow::Render, "Ringer", "Ringer");
};

// What a person hears: the ring of an incoming call on the ring device, the
// ringback of an outgoing direct call on the speakers, each until its call
// stops it.
TEST_F(CallWindowTest, TheRingAndTheRingbackPlayOnTheirDevicesUntilStopped)
{
    profile.WriteProfileString("AudioDevices", "Ring", "Ringer");
    profile.WriteProfileString("AudioDevices", "Output", "Speakers");
    auto starts = [](const std::vector<uint8_t>& played, const Sounds::CWaveSound& sound) {
        return played.size() >= sound.GetSize()
            && std::equal(sound.GetData(), sound.GetData() + sound.GetSize(), played.begin());
    };
    Sounds::CWaveSound ring;
    Sounds::CWaveSound ringback;
    ASSERT_TRUE(ring.LoadFromResource(185));
    ASSERT_TRUE(ringback.LoadFromResource(180));

    kernel.calls[4] = TFakeCall {.iRingingDirection = 1, .iType = 3, .iDirection = 1};
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgPresentInboundCall, 4);
    audio.AdvanceMs(4000);
    EXPECT_TRUE(starts(ringer.Played(), ring)) << ringer.Played().size();
    kernel.calls[4] = TFakeCall {.bConnected = true, .iType = 3, .iDirection = 1};
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgStopRing, 4);
    const size_t uiRung = ringer.Played().size();
    audio.AdvanceMs(4000);
    EXPECT_EQ(ringer.Played().size(), uiRung);

    kernel.calls[6] = TFakeCall {.iType = 4, .iDirection = 2};
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgStartRingback, 6);
    audio.AdvanceMs(6000);
    EXPECT_TRUE(starts(speakers.Played(), ringback)) << speakers.Played().size();
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgStopRingback, 6);
    const size_t uiRungBack = speakers.Played().size();
    audio.AdvanceMs(6000);
    EXPECT_EQ(speakers.Played().size(), uiRungBack);
    EXPECT_EQ(ringer.Played().size(), uiRung);
}

TEST_F(CallWindowTest, CallShowsTheActiveCallsPaneUntilItIsGone)
{
    pWindow->ShowPane(1052);
    kernel.calls[4] = TFakeCall {};
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 4);
    EXPECT_EQ(VisiblePanes(), std::vector<UINT>({1056}));
    // The pane shows the call's row while it lasts.
    auto& pane = static_cast<CChildDlgActiveCalls&>(*pWindow->GetPane(CZeriDarevoDlg::kActiveCallsPaneIndex));
    ASSERT_EQ(pane.GetCallCount(), 1);
    EXPECT_EQ(pane.GetCallIdAt(0), 4);
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgCleanup, 4);
    EXPECT_EQ(VisiblePanes(), std::vector<UINT>({1052}));
    EXPECT_TRUE(pWindow->GetCallControl().GetRows().empty());
    EXPECT_EQ(pane.GetCallCount(), 0);

    // A call while the window is hidden in the tray returns to the same pane.
    pWindow->ShowWindow(SW_HIDE);
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 4);
    EXPECT_EQ(pWindow->GetCallControl().GetReturnPane(), 1052u);
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgCleanup, 4);
    pWindow->ShowWindow(SW_SHOW);
    EXPECT_EQ(VisiblePanes(), std::vector<UINT>({1052}));
}

TEST_F(CallWindowTest, ServerTextsShowAsWrittenAndPopupButtonsEndCalls)
{
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgDisplayText, 0, Text("50%s off %n"));
    TTaskbarButton hangup;
    hangup.iCommand = 1;
    hangup.iValue = 7;
    Send(CZeriDarevoDlg::kTaskbarButtonMsg, 1, reinterpret_cast<LPARAM>(&hangup));
    EXPECT_EQ(log,
        std::vector<std::string>({"MessageBox 0 : 50%s off %n", "end 7 End call by taskwindow-button 1 8000"}));
}

// A person sees a ringing call as the active-calls pane with the hang-up
// button enabled, then the connected call.
TEST_F(CallWindowTest, RingingAndConnectedCallLook)
{
    pWindow->GoOnline();
    pWindow->ShowPane(1052);
    kernel.calls[3] = TFakeCall {.iRingingDirection = 1, .iType = 3, .iDirection = 1};
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 3);
    pWindow->UpdateCallButtons();
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(WidgetOf(*pWindow)->grab().toImage(), "app_main_window_ringing", {24, 400}));

    // Answered: the call buttons go grey, hang-up stays.
    kernel.calls[3].iRingingDirection = 0;
    kernel.calls[3].bConnected = true;
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgConnected, 3);
    pWindow->UpdateCallButtons();
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(WidgetOf(*pWindow)->grab().toImage(), "app_main_window_connected", {24, 400}));
}

TEST_F(CallWindowTest, CallButtonsFollowTheDialFieldAndARingingCall)
{
    auto enabled = [this](UINT uiId) { return pWindow->GetDlgItem(uiId)->IsWindowEnabled(); };
    pWindow->UpdateCallButtons();
    EXPECT_FALSE(enabled(1029));
    EXPECT_FALSE(enabled(1030));
    pWindow->GetDlgItem(1096)->SetWindowText("+31201234567");
    pWindow->UpdateCallButtons();
    EXPECT_TRUE(enabled(1029));
    EXPECT_TRUE(enabled(1099));
    kernel.calls[3] = TFakeCall {.iRingingDirection = 1};
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 3);
    pWindow->UpdateCallButtons();
    EXPECT_TRUE(enabled(1030));
}

TEST_F(CallWindowTest, IncomingCallsPopupGoesWhenTheCallStopsRinging)
{
    const int32_t iBefore = CTaskbarWnd::LiveSelfDeletingCount();
    kernel.calls[4] = TFakeCall {.iRingingDirection = 1, .iType = 1, .iDirection = 1};
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgPresentInboundCall, 4);
    EXPECT_EQ(CTaskbarWnd::LiveSelfDeletingCount(), iBefore + 1);
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgStopRing, 4);
    PumpUntilIdle();
    EXPECT_EQ(CTaskbarWnd::LiveSelfDeletingCount(), iBefore);
    // Once more for a call whose pop-up is gone already.
    Send(CZeriDarevoDlg::kCallMsg, CCall::msgCallEnded, 4);
}

TEST_F(CallWindowTest, VerificationOffersAfterCallsAreCountedPerUser)
{
    for (int i = 0; i < 4; ++i)
        Send(CZeriDarevoDlg::kVerificationOfferMsg, 8, 0);
    EXPECT_EQ(profile.GetProfileInt("Verification\\alice", "Count", 0), 3);
}

TEST_F(CallWindowTest, EventsToAGoneWindowFreeTheirPayloads)
{
    // Queued events whose window goes before they run, and events sent
    // after: every payload is freed once (the leak check sees the rest).
    const HWND hWnd = pWindow->GetSafeHwnd();
    for (int i = 0; i < 500; ++i) {
        PostMessage(hWnd, CZeriDarevoDlg::kCallMsg, CCall::msgOtherPartyNotFound, 0, Text("user"));
        PostMessage(hWnd, CZeriDarevoDlg::kClick2CallMsg, CClick2Call::msgClick2CallTestTimeLimitReached, 0,
            Text("60"));
    }
    pWindow.reset();
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(SendNotifyMessage(hWnd, CZeriDarevoDlg::kCallMsg, CCall::msgDisplayText, 0, Text("gone")));
    // The window that goes stops the command service it started; nothing else.
    EXPECT_EQ(log, std::vector<std::string> {"StopCommandService"});
}

// A log-off while a call still runs keeps the call in the history before
// the history goes.
TEST_F(CallWindowTest, ALogOffKeepsACallInProgressInTheHistory)
{
    kernel.calls[1] = TFakeCall {.bConnected = true, .iEndCause = 16};
    log.clear();
    KernelEventsTest::Send(msgLOGGED_OFF);
    EXPECT_EQ(std::count(log.begin(), log.end(), "take 1"), 1);
}

// An exit while a call still runs keeps the call in the history before the
// account's settings and the kernel go.
TEST_F(CallWindowTest, AnExitKeepsACallInProgressInTheHistory)
{
    kernel.calls[1] = TFakeCall {.bConnected = true, .iEndCause = 16};
    links.bLoggedOff = true;
    pWindow->ExitApplication(6, "Client restart request by user", false);
    pWindow->OnTimer(CZeriDarevoDlg::kLogoffWaitTimer);
    const auto take = std::find(log.begin(), log.end(), "take 1");
    const auto reset = std::find(log.begin(), log.end(), "ResetAccountSettings");
    ASSERT_NE(reset, log.end());
    EXPECT_LT(take, reset);
}

} // namespace
} // namespace Zeq::Ng
