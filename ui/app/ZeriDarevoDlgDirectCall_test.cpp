// The phone-to-phone pane in the main window: the log-on's and profile
// changes' verified numbers are its caller ids, and the form as a person
// sees it filled in.
#include <gtest/gtest.h>

#include "client/stores/ContactMessage.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/panes/ChildDlgDirectCall.h"

namespace Zeq::Ng {
namespace {

class DirectCallPaneTest : public KernelEventsTest
{
protected:
    // Alice's record with her numbers and which of them are verified.
    static std::unique_ptr<CVoipSignalingMessageV2> Own(
        const std::array<std::string, 5>& numbers, const std::array<bool, 5>& verified)
    {
        TContact own;
        own.userName = "alice";
        own.country = CVoipCommonTypes::Netherlands;
        own.numbers = numbers;
        auto pMessage = std::make_unique<CVoipSignalingMessageV2>();
        ContactToUserInfo(own, pMessage.get(), nullptr);
        pMessage->HasUserInfoV2 = true;
        pMessage->HasVerificationInfoV1 = true;
        pMessage->VerificationInfoV1.aFlags = verified;
        return pMessage;
    }
    CChildDlgDirectCall& Pane() { return pWindow->GetDirectCallPane(); }
    void SetPaneState(int iState)
    {
        SendNotifyMessage(Pane().GetSafeHwnd(), CChildDlgDirectCall::kConnectionStateMsg, WPARAM(iState), 0);
    }
    std::string Listed()
    {
        auto& callers = static_cast<CComboBox&>(*Pane().GetDlgItem(CChildDlgDirectCall::kCallerId));
        std::string sListed;
        for (int i = 0; i < callers.GetCount(); ++i) {
            std::string sEntry;
            callers.GetLBText(i, sEntry);
            sListed += sEntry + ";";
        }
        return sListed;
    }
};

TEST_F(DirectCallPaneTest, TheOwnVerifiedNumbersAreTheCallerIds)
{
    Send(msgLOGGED_ON, 0, Own({"31201234567", "31633333333", "", "", ""}, {false, true, false, false, false}));
    SetPaneState(CChildDlgDirectCall::kLoggedOnState);
    EXPECT_EQ(Listed(), "31633333333;");
    EXPECT_EQ(Pane().GetCallerNumber(), "31633333333");
    EXPECT_EQ(profile.values["Click2Call\\alice\\Cli"], "31633333333");

    Send(msgPROFILE_CHANGE, 0, Own({"31201234567", "31633333333", "31644444444", "", ""}, {true, false, true}));
    EXPECT_EQ(Listed(), "31644444444;31201234567;");
    EXPECT_EQ(Pane().GetCallerNumber(), "31201234567");
    EXPECT_EQ(profile.values["Click2Call\\alice\\Cli"], "31201234567");
}

// The form online at the skin's size: the caller id chosen, a destination
// typed, Call enabled.
TEST_F(DirectCallPaneTest, TheFilledInForm)
{
    pWindow->GoOnline();
    Send(msgLOGGED_ON, 0, Own({"31201234567", "31633333333", "", "", ""}, {false, true, false, false, false}));
    SetPaneState(CChildDlgDirectCall::kLoggedOnState);
    pWindow->ShowPane(1053);
    Pane().GetDlgItem(CChildDlgDirectCall::kDestinationId)->SetWindowText("+4420123456");
    PumpUntilIdle();
    EXPECT_TRUE(Pane().GetDlgItem(CChildDlgDirectCall::kCallId)->IsWindowEnabled());
    EXPECT_TRUE(MatchesGolden(WidgetOf(*pWindow)->grab().toImage(), "app_main_window_directcall_form", {24, 100}));
}

} // namespace
} // namespace Zeq::Ng
