/*
 * Drives the real dialog through its modal loop and checks both outcomes, sending and declining.
 * Each test queues a zero-delay timer before AskForConsent blocks; its callback runs inside the
 * loop, plays the user and closes the dialog by a button. What the window showed is copied into
 * locals there and compared after the call returns.
 */
#include "util/dialogs/ProblemReportDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTimer>

#include "platform/ui/Controls.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Clicks through the Qt widget behind the control, so the dialog's own message handlers run as
// they do for a user. A failed ASSERT leaves only this helper, not the calling test.
void Click(CWnd& dialog, UINT uiId)
{
    CWnd* pButton = dialog.GetDlgItem(uiId);
    ASSERT_NE(pButton, nullptr);
    auto* pWidget = qobject_cast<QAbstractButton*>(CWindowRecord::Find(pButton->m_hWnd)->m_pWidget);
    ASSERT_NE(pWidget, nullptr);
    pWidget->click();
}

class ProblemReportDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        // Two trace lines, one log line and a distinct size let the content check tell the
        // sections and their order apart.
        m_request.sProductName = "ZeriDarevo";
        m_request.traceLines = {"CKernel::OnTimer - tick", "CCall::Hangup - id 7"};
        m_request.logLines = {"logged on"};
        m_request.uiRecordBytes = 1234;
    }
    TCrashConsentRequest m_request;
};

TEST_F(ProblemReportDlgTest, SendGivesConsentWithTheDescriptionAfterShowingWhatGoes)
{
    CProblemReportDlg dialog;
    std::string sCaption;
    std::string sExplanation;
    std::string sContent;
    bool bRestartTicked = false;
    bool bUploadShown = true;
    // Must be queued before AskForConsent, which does not return until a button ends the dialog.
    QTimer::singleShot(0, [&] {
        sCaption = dialog.GetWindowText();
        sExplanation = dialog.GetDlgItemText(CProblemReportDlg::kExplanationId);
        sContent = dialog.GetDlgItemText(CProblemReportDlg::kContentId);
        bRestartTicked = IsDlgButtonChecked(dialog, CProblemReportDlg::kRestartId) == BST_CHECKED;
        // Either button being visible makes this true, so the later EXPECT_FALSE demands that both
        // are hidden.
        bUploadShown = dialog.GetDlgItem(CProblemReportDlg::kUploadLogId)->IsWindowVisible()
            || dialog.GetDlgItem(CProblemReportDlg::kUploadTraceId)->IsWindowVisible();
        dialog.SetDlgItemText(CProblemReportDlg::kDescriptionId, "Dialling a number\r\nthen it closed");
        Click(dialog, IDOK);
    });
    const TCrashConsent consent = dialog.AskForConsent(m_request);
    EXPECT_TRUE(consent.bSend);
    // The multi-line edit gives its lines back with plain line feeds.
    EXPECT_EQ(consent.sInfo, "Dialling a number\nthen it closed");
    EXPECT_TRUE(consent.bRestart);

    EXPECT_EQ(sCaption.rfind("Problem report for ", 0), 0U) << sCaption;
    EXPECT_EQ(sExplanation.rfind("The application crashed due to an unexpected event.\n", 0), 0U) << sExplanation;
    // FormatContent joins lines with "\r\n", but the text read back from the box has plain "\n".
    EXPECT_EQ(sContent,
        "Record: 1234 bytes\n\nTrace:\nCKernel::OnTimer - tick\nCCall::Hangup - id 7\n\nLog:\nlogged on\n");
    EXPECT_TRUE(bRestartTicked);
    EXPECT_FALSE(bUploadShown);
}

TEST_F(ProblemReportDlgTest, DontSendDeclinesAndKeepsTheClearedRestartBox)
{
    CProblemReportDlg dialog;
    QTimer::singleShot(0, [&] {
        dialog.SetDlgItemText(CProblemReportDlg::kDescriptionId, "secret notes");
        // The box starts ticked, so one click clears it and runs OnRestartClicked, which stores 0
        // before the cancel.
        Click(dialog, CProblemReportDlg::kRestartId);
        Click(dialog, IDCANCEL);
    });
    const TCrashConsent consent = dialog.AskForConsent(m_request);
    EXPECT_FALSE(consent.bSend);
    // That click also copied "secret notes" into the dialog's member; the result stays empty
    // because AskForConsent hands the text over only with consent.
    EXPECT_EQ(consent.sInfo, "");
    EXPECT_FALSE(consent.bRestart);
}

} // namespace
} // namespace Zeq::Ng
