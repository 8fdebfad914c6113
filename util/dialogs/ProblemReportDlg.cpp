/*
 * Asks the user in a modal dialog whether a crash report may be sent and turns the outcome into a
 * TCrashConsent. AskForConsent lends the request to the window through m_pRequest, and
 * OnInitDialog fills the content box from it. Data exchange carries the check box and the
 * description into members, which AskForConsent reads once DoModal has returned.
 */
#include "util/dialogs/ProblemReportDlg.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/Controls.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CProblemReportDlg, CDialog)
ON_BN_CLICKED(kRestartId, OnRestartClicked)
ON_BN_CLICKED(kUploadLogId, OnUploadClicked)
ON_BN_CLICKED(kUploadTraceId, OnUploadClicked)
END_MESSAGE_MAP()

CProblemReportDlg::CProblemReportDlg(CWnd* pParent)
    : CDialog(kTemplateId, pParent)
{
}

void CProblemReportDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, kRestartId, m_iRestart);
    DDX_Text(pDX, kDescriptionId, m_sDescription);
}

std::string CProblemReportDlg::FormatContent(const TCrashConsentRequest& request)
{
    std::string sText = "Record: " + std::to_string(request.uiRecordBytes) + " bytes\r\n\r\nTrace:\r\n";
    for (const std::string& sLine : request.traceLines)
        sText += sLine + "\r\n";
    sText += "\r\nLog:\r\n";
    for (const std::string& sLine : request.logLines)
        sText += sLine + "\r\n";
    return sText;
}

bool CProblemReportDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    SetWindowText(GetWindowText() + " for " + GetProductName());
    SetDlgItemText(kExplanationId, LoadTranslatedString(kExplanationStringId));
    // The pointer is set only while AskForConsent runs; a dialog opened in another way leaves the
    // box as the template has it.
    if (m_pRequest != nullptr)
        SetDlgItemText(kContentId, FormatContent(*m_pRequest));
    return true;
}

// Stores the tick at once, so that the choice also counts when the dialog is then cancelled. The
// exchange copies the description too.
void CProblemReportDlg::OnRestartClicked()
{
    UpdateData(true);
}

TCrashConsent CProblemReportDlg::AskForConsent(const TCrashConsentRequest& request)
{
    m_pRequest = &request;
    const INT_PTR iResult = DoModal();
    m_pRequest = nullptr;
    TCrashConsent consent;
    consent.bSend = iResult == IDOK;
    // The description goes out only with consent, while the restart choice is returned either way.
    if (consent.bSend)
        consent.sInfo = m_sDescription;
    consent.bRestart = m_iRestart != 0;
    return consent;
}

} // namespace Zeq::Ng
