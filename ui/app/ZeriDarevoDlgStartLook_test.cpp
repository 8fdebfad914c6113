// The start pane in the main window on the built-in skin as a person sees
// it: offscreen goldens logged on with a credit, with a debt and with a
// voucher of free calls.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "client/kernel/CommandLine.h"
#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "resources/ClientResources.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/ChildDlgStart.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// One window serves a whole test: SetUp brings it to the start pane with fixed contact counts, and
// the test then feeds account messages and compares pictures.
class StartPaneLookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        InstallStringTable(GetEnglishStringTable());
        SkinDocument::GetInstance().Load();
        // These are set before the window is made, and the command line is process-wide, so
        // TearDown empties it again for the next test.
        SetCommandLine({"-donotlogon", "-noversioncheck"});
        links.kernelUi.sLoggedOnUser = "alice";
        pWindow = std::make_unique<CZeriDarevoDlg>(links, profile);
        ASSERT_TRUE(pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr));
        pWindow->GoOnline();
        pWindow->ShowPane(1050);
        pWindow->GetStartPane().UpdateContactCount(12, 3);
        pWindow->GetStartPane().ShowAccountNotice("", 0);
    }
    void TearDown() override
    {
        pWindow->DestroyWindow();
        SetCommandLine({});
        PumpUntilIdle();
    }
    QImage Grab()
    {
        // Let queued updates and repaints finish first, or the picture could show the previous
        // case.
        PumpUntilIdle();
        return WidgetOf(pWindow->GetStartPane())->grab().toImage();
    }

    // Order matters here: links is built on log, and pWindow comes last so that it is destroyed
    // before the links and profile it was given.
    std::vector<std::string> log;
    CRecordingMainWindowLinks links {log};
    CMemoryProfile profile;
    std::unique_ptr<CZeriDarevoDlg> pWindow;
};

TEST_F(StartPaneLookTest, CreditDebtAndVoucher)
{
    struct TCase
    {
        const char* pszGolden;
        bool bBalance;
        int64_t iBalance;
        uint32_t uiFreeDays; // 0: none
        uint32_t uiVoucherSeconds; // 0: none
    };
    // A negative amount is the credit and a positive one the debt. The voucher case has 90000
    // seconds, which is 25 hours, just over one day.
    const TCase cases[] = {
        {"app_start_pane_credit", true, -1250000, 5, 0},
        {"app_start_pane_debt", true, 150000, 0, 0},
        {"app_start_pane_voucher", false, 0, 0, 90000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszGolden);
        CVoipSignalingMessageV2 update;
        // The Has flags decide what counts as sent. The voucher case still fills in amount and
        // currency, but with the flag false there is no balance in the message.
        update.HasBalanceV4 = c.bBalance;
        update.BalanceV4.iAmount = c.iBalance;
        update.BalanceV4.sCurrency = "EUR";
        update.HasFreeDaysExpirationInfoV1 = c.uiFreeDays != 0;
        update.FreeDaysExpirationInfoV1.uiValue = c.uiFreeDays;
        update.HasVoucherExpirationInfoV1 = c.uiVoucherSeconds != 0;
        update.VoucherExpirationInfoV1.uiValue = c.uiVoucherSeconds;
        // The window is reused between cases. This call resets its figures first, so the 5 free
        // days of the credit case do not reach the debt picture.
        pWindow->UpdateStartPaneFigures(&update);
        EXPECT_TRUE(MatchesGolden(Grab(), c.pszGolden, {24, 400}));
    }
}

} // namespace
} // namespace Zeq::Ng
