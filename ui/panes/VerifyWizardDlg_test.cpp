/*
 * Walks the modal number verification wizard with real mouse and key events and compares its
 * titles, pages, buttons and two golden pictures. Run queues a script and opens the wizard; the
 * script then acts inside the modal loop and has to end it by Finish or Cancel, or Run does not
 * return. Requests sent by the wizard collect in the fake kernel's list, and Succeed picks one
 * from there and delivers its answer through m_pending. Both objects are joined to the wizard's
 * code by the request port, which is set before each test and cleared after it.
 */
#include "ui/panes/VerifyWizardDlg.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/verification/VerificationTesting.h"
#include "client/kernel/verification/VerifyWizardPages.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using namespace VerifyWizardControls;

constexpr const char* kNumber = "+4930123456";

// Only the SMS and call pages count down; these walks never reach them.
class CIdleTimers final : public TimersV2::Timers
{
public:
    // The callback is dropped, so a timer set here never fires. The handle 1 only gives the caller
    // a non-zero value to keep.
    void SetTimer(uint32_t, bool, TimersV2::ITimers&, uintptr_t, TimersV2::TimerHandle& handle) override
    {
        handle = 1;
    }
    void SetTimer(uint32_t uiMs, TimersV2::ITimers& callback, uintptr_t uiUserData, TimersV2::TimerHandle& handle) override
    {
        SetTimer(uiMs, false, callback, uiUserData, handle);
    }
    void ResetTimer(TimersV2::TimerHandle, uint32_t) override { }
    void ResetTimer(TimersV2::TimerHandle) override { }
    void KillTimer(TimersV2::TimerHandle) override { }
};

class VerifyWizardDlgTest : public ::testing::Test
{
protected:
    // The English string table goes in before a wizard exists, because the tests compare titles
    // and texts word for word.
    void SetUp() override
    {
        InstallStringTable(GetEnglishStringTable());
        Resources::InstallClientResources();
        Task::Verification::SetRequestPort(&m_pending, &m_kernel);
    }
    // Clears the port while m_pending and m_kernel still exist: the fixture's members die only
    // after TearDown, and the port would otherwise keep pointers to destroyed objects.
    void TearDown() override
    {
        Task::Verification::SetRequestPort(nullptr, nullptr);
        PumpUntilIdle();
    }

    // Runs the wizard; script runs inside its modal loop once it shows and
    // ends it.
    bool Run(const std::function<void(CVerifyWizardDlg&)>& script)
    {
        CVerifyWizardDlg wizard;
        // Queued before the wizard opens, the zero timer fires once the modal loop handles events.
        // Capturing by reference works because wizard and script outlive that loop.
        QTimer::singleShot(0, [&] {
            PumpUntilIdle();
            ASSERT_NE(wizard.GetSafeHwnd(), kNoWindow);
            script(wizard);
        });
        // True for the walk that ends with Finish, false for the walks that end with Cancel.
        return RunVerifyNumberWizard("alice", 146, kNumber, CVoipCommonTypes::Germany, wizard, m_timers);
    }
    static void Click(CWnd& window, UINT uiId)
    {
        CWnd* pControl = window.GetDlgItem(uiId);
        ASSERT_NE(pControl, nullptr) << uiId;
        // Near the left edge: a radio button takes clicks on its mark and text only.
        QWidget* pWidget = WidgetOf(*pControl);
        // Six pixels in and half way down: a control 20 pixels high is hit at (6, 10).
        QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(6, pWidget->height() / 2));
        PumpUntilIdle();
    }
    // False covers a missing, a hidden and a greyed button alike, so an EXPECT_FALSE on it does
    // not tell which of the three was found.
    static bool IsUsable(CWnd& wizard, UINT uiButton)
    {
        const CWnd* pButton = wizard.GetDlgItem(uiButton);
        return pButton != nullptr && pButton->IsWindowVisible() && pButton->IsWindowEnabled();
    }
    // Keys go to the edit as it stands, so a second call adds to the first: "123" and then "4"
    // leave "1234".
    static void Type(CWnd& page, UINT uiEdit, const char* pszText)
    {
        QTest::keyClicks(WidgetOf(*page.GetDlgItem(uiEdit)), pszText);
        PumpUntilIdle();
    }
    // Answers the last request of the type (10: verified numbers, 3:
    // validation) with success.
    void Succeed(int iType)
    {
        int32_t iQueryId = -1;
        // There is no break, so the latest request of the type wins. With types 10, 2, 10 sent,
        // Succeed(10) answers the third, not the first.
        for (const auto& sent : m_kernel.sent)
            if (sent.iType == iType)
                iQueryId = sent.iQueryId;
        // Still -1 if no request of the type was sent; the message then prints the type that was
        // looked for.
        ASSERT_GE(iQueryId, 0) << iType;
        // One payload serves both request types, since it carries nothing but a present and
        // successful result.
        CVerificationServerV2Message payload;
        payload.m_cResult.SetPresent(true);
        payload.m_cResult.Success.Set(true);
        Testing::DeliverVerificationAnswer(m_pending, iQueryId, payload);
        PumpUntilIdle();
    }

    // Declared before m_pending, which is built from it and is therefore destroyed first.
    Testing::CFakeVerificationKernel m_kernel;
    Kernel::CPendingRequests m_pending {m_kernel};
    CIdleTimers m_timers;
};

TEST_F(VerifyWizardDlgTest, AHeldCodeLeadsFromTheMethodPageToTheEnd)
{
    QImage method;
    QImage ready;
    EXPECT_TRUE(Run([&](CVerifyWizardDlg& wizard) {
        CVerifyWizardPageDlg& first = wizard.GetPageDlg(106);
        EXPECT_EQ(wizard.GetWindowText(), "Choose verification method, page 1 of 3");
        EXPECT_EQ(first.GetImage(kImageSms), kImageChoiceSms);
        EXPECT_TRUE(first.IsControlShown(kImageHaveCode));
        EXPECT_FALSE(first.IsControlShown(kErrorText));
        // Next waits for the service's list.
        EXPECT_FALSE(IsUsable(wizard, ID_WIZNEXT));
        Succeed(10);
        EXPECT_TRUE(IsUsable(wizard, ID_WIZNEXT));
        EXPECT_FALSE(IsUsable(wizard, ID_WIZBACK));
        // Grabbed while the page is on screen; the comparison waits until the wizard has closed.
        method = WidgetOf(wizard)->grab().toImage();

        Click(first, kChoiceHaveCode);
        Click(wizard, ID_WIZNEXT);
        EXPECT_EQ(wizard.GetWindowText(), "Verification: by have code, page 2 of 3");
        CVerifyWizardPageDlg& code = wizard.GetPageDlg(1141);
        EXPECT_TRUE(code.IsWindowVisible());
        EXPECT_FALSE(first.IsWindowVisible());
        // Three digits must leave Next off and the fourth must turn it on, which pins the shortest
        // accepted code at four.
        Type(code, kHaveCode, "123");
        EXPECT_FALSE(IsUsable(wizard, ID_WIZNEXT));
        EXPECT_TRUE(IsUsable(wizard, ID_WIZBACK));
        Type(code, kHaveCode, "4");
        ASSERT_TRUE(IsUsable(wizard, ID_WIZNEXT));
        Click(wizard, ID_WIZNEXT);
        // Next on this page sends the validation request and stays; the page turns only after the
        // answer delivered by Succeed(3).
        ASSERT_EQ(m_kernel.sent.back().iType, 3);
        EXPECT_TRUE(code.IsControlShown(kHaveCodeStatusText));
        EXPECT_EQ(code.GetText(kHaveCodeStatusText), "Validating code...");
        Succeed(3);

        EXPECT_EQ(wizard.GetWindowText(), "Verification: completed, page 3 of 3");
        CVerifyWizardPageDlg& last = wizard.GetPageDlg(1142);
        EXPECT_EQ(last.GetText(kReadyText),
            "The phone number +4930123456 was successfully verified! Press FINISH to proceed.");
        EXPECT_EQ(last.GetImage(kReadyImage), kImageOk);
        EXPECT_TRUE(IsUsable(wizard, ID_WIZFINISH));
        EXPECT_FALSE(IsUsable(wizard, ID_WIZNEXT));
        ready = WidgetOf(wizard)->grab().toImage();
        Click(wizard, ID_WIZFINISH);
    }));
    EXPECT_TRUE(MatchesGolden(method, "verify_wizard_method", {24, 400}));
    EXPECT_TRUE(MatchesGolden(ready, "verify_wizard_ready", {24, 400}));
}

TEST_F(VerifyWizardDlgTest, CancelAndBackEndOrReturnAsTheLogicSays)
{
    // Back from a second page returns to the method page, which asks again.
    EXPECT_FALSE(Run([&](CVerifyWizardDlg& wizard) {
        Succeed(10);
        Click(wizard.GetPageDlg(106), kChoiceCall);
        Click(wizard, ID_WIZNEXT);
        EXPECT_EQ(wizard.GetWindowText(), "Verification: by phone, page 2 of 3");
        // Entering the call page is enough to send its request; the script presses nothing on that
        // page.
        EXPECT_EQ(m_kernel.sent.back().iType, 2);
        Click(wizard, ID_WIZBACK);
        EXPECT_EQ(wizard.GetWindowText(), "Choose verification method, page 1 of 3");
        // This is a second request of type 10. It stays unanswered, as Cancel works without the
        // list.
        EXPECT_EQ(m_kernel.sent.back().iType, 10);
        Click(wizard, IDCANCEL);
    }));
    // A failed list leaves only Cancel; the wizard ends unfinished.
    m_kernel.bLoggedOn = false;
    // The script delivers no answer here: with the fake kernel logged off, the error is already on
    // show when the script starts.
    EXPECT_FALSE(Run([&](CVerifyWizardDlg& wizard) {
        CVerifyWizardPageDlg& first = wizard.GetPageDlg(106);
        EXPECT_TRUE(first.IsControlShown(kErrorText));
        EXPECT_EQ(first.GetImage(kErrorImage), kImageError);
        EXPECT_FALSE(IsUsable(wizard, ID_WIZNEXT));
        Click(wizard, IDCANCEL);
    }));
}

// The SMS page while it counts down: its texts keep clear of the Resend
// button beside them, which shows greyed meanwhile.
TEST_F(VerifyWizardDlgTest, TheSmsCountdownTextsKeepClearOfResend)
{
    EXPECT_FALSE(Run([&](CVerifyWizardDlg& wizard) {
        Succeed(10);
        Click(wizard.GetPageDlg(106), kChoiceSms);
        Click(wizard, ID_WIZNEXT);
        CVerifyWizardPageDlg& sms = wizard.GetPageDlg(1139);
        ASSERT_TRUE(sms.IsWindowVisible());
        ASSERT_TRUE(sms.IsControlShown(kResend));
        RECT resend {};
        sms.GetDlgItem(kResend)->GetWindowRect(&resend);
        for (int iText : {kWithin, kSeconds, kSecondsText, kBePatient}) {
            ASSERT_TRUE(sms.IsControlShown(iText)) << iText;
            RECT text {};
            sms.GetDlgItem(iText)->GetWindowRect(&text);
            // Two rectangles are apart if one ends before the other starts on either axis. Right
            // and bottom are exclusive, so touching counts as apart: a text ending at 200 passes
            // beside a button starting at 200, but one ending at 201 must clear it another way.
            const bool bApart = text.right <= resend.left || resend.right <= text.left || text.bottom <= resend.top
                || resend.bottom <= text.top;
            EXPECT_TRUE(bApart) << sms.GetText(iText);
        }
        Click(wizard, IDCANCEL);
    }));
}

TEST_F(VerifyWizardDlgTest, ThePagesShowTheirTextsTranslated)
{
    CTranslator saved;
    // The translator is shared by the whole process, so the old state is kept and put back, or the
    // added pair would reach later tests.
    saved = GetTranslator();
    GetTranslator().AddPair("Verify by phone call", "Per telefoon verifiëren");
    EXPECT_FALSE(Run([&](CVerifyWizardDlg& wizard) {
        EXPECT_EQ(wizard.GetPageDlg(106).GetDlgItemText(kChoiceCall), "Per telefoon verifiëren");
        Click(wizard, IDCANCEL);
    }));
    GetTranslator() = saved;
}

} // namespace
} // namespace Zeq::Ng
