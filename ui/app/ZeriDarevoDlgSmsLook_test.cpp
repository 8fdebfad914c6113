// The SMS pane in the main window on the built-in skin as a person sees it:
// offscreen goldens of the empty pane, of two recipients of which one is
// too short, and of the counter at 161 characters.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "client/kernel/CommandLine.h"
#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/ChildDlgSms.h"
#include "ui/panes/SmsTestMoment.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class SmsPaneLookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        InstallStringTable(GetEnglishStringTable());
        SkinDocument::GetInstance().Load();
        SetCommandLine({"-donotlogon", "-noversioncheck"});
        ASSERT_TRUE(window.Create(CZeriDarevoDlg::kTemplateId, nullptr));
        window.GoOnline();
        window.ShowPane(1054);
        // The pickers show a fixed moment.
        const std::time_t noon = SmsTestMoment();
        Pane().SetClock([noon] { return noon; });
        Pane().SendMessage(CChildDlgSms::kConnectionStateMsg, 7, 0);
        PumpUntilIdle();
    }
    void TearDown() override
    {
        window.DestroyWindow();
        SetCommandLine({});
        PumpUntilIdle();
    }
    CChildDlgSms& Pane() { return window.GetSmsPane(); }
    QImage Grab()
    {
        PumpUntilIdle();
        return WidgetOf(Pane())->grab().toImage();
    }

    std::vector<std::string> log;
    CRecordingMainWindowLinks links {log};
    CMemoryProfile profile;
    CZeriDarevoDlg window {links, profile};
};

TEST_F(SmsPaneLookTest, EmptyWithRecipientsAndCounting)
{
    EXPECT_TRUE(MatchesGolden(Grab(), "app_sms_pane_empty", {24, 300}));

    Pane().SetRecipientText("Ann <+31612345678>, 12");
    Pane().SetText(u"Hello");
    EXPECT_FALSE(Pane().IsSendEnabled());
    EXPECT_TRUE(MatchesGolden(Grab(), "app_sms_pane_one_recipient_too_short", {24, 300}));

    Pane().SetRecipientText("Ann <+31612345678>, 0687654321");
    Pane().SetText(std::u16string(161, u'a'));
    EXPECT_TRUE(Pane().IsSendEnabled());
    EXPECT_EQ(Pane().GetCounterText(), "161/306\r\n2 messages");
    EXPECT_TRUE(MatchesGolden(Grab(), "app_sms_pane_counter_161", {24, 300}));
}

} // namespace
} // namespace Zeq::Ng
