/*
 * Runs the modal dialog that asks the user to answer a contact request. The contact must be set
 * before it opens, because OnInitDialog builds both texts from it. The heading is HTML, so its
 * control is hidden and merely lends its rectangle to OnPaint. Besides the usual results, a
 * log-off ends the dialog with kLoggedOffResult.
 */
#include "ui/contacts/ApproveContactInDlg.h"

#include "desktop/ApplicationServices.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/PaintDc.h"
#include "ui/contacts/ContactRequestTexts.h"
#include "ui/contacts/ProfileDlg.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

UINT GetLoggedOffMessage()
{
    // Registering the same string yields the same number, so the sender needs only this text.
    static const UINT uiMessage = RegisterWindowMessage(GetProductName() + "Session has been logged off");
    return uiMessage;
}

BEGIN_MESSAGE_MAP(CApproveContactInDlg, CDialog)
ON_BN_CLICKED(kViewProfileButton, OnViewProfile)
ON_WM_PAINT()
END_MESSAGE_MAP()

CApproveContactInDlg::CApproveContactInDlg(CWnd* pParent, CProfileDlg* pProfile)
    : CDialog(IDD, pParent)
    , m_pProfile(pProfile)
{
}

bool CApproveContactInDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    if (IApplicationServices* pServices = GetApplicationServices())
        pServices->SetDialogIcons(*this);
    m_sHeading = IncomingRequestHeading(m_contact);
    m_sMessage = IncomingRequestMessage(m_contact);
    if (CWnd* pHeading = GetDlgItem(kHeadingId)) {
        pHeading->GetWindowRect(&m_headingRect);
        // GetWindowRect gives screen coordinates, but OnPaint draws in client coordinates.
        ScreenToClient(&m_headingRect);
        pHeading->ShowWindow(SW_HIDE);
    }
    // Copies m_sMessage into its field, so it must follow the assignment above.
    UpdateData(false);
    return true;
}

void CApproveContactInDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kMessageId, m_sMessage);
}

void CApproveContactInDlg::OnPaint()
{
    CPaintDC dc(this);
    if (CFont* pFont = GetFont())
        m_html.SetFont(pFont);
    dc.SetBkMode(TRANSPARENT);
    RECT rect = m_headingRect;
    m_html.DrawHtml(dc, m_sHeading, &rect, 0);
}

void CApproveContactInDlg::OnViewProfile()
{
    if (m_pProfile != nullptr)
        m_pProfile->ShowContact(this, &m_contact, false);
}

// Catches the log-off when posted, before it is dispatched.
bool CApproveContactInDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == GetLoggedOffMessage()) {
        EndDialog(kLoggedOffResult);
        return true;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

// Catches the log-off when sent, which bypasses the queue and so PreTranslateMessage.
LRESULT CApproveContactInDlg::WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam)
{
    if (uiMsg == GetLoggedOffMessage()) {
        EndDialog(kLoggedOffResult);
        return 0;
    }
    return CDialog::WindowProc(uiMsg, wParam, lParam);
}

} // namespace Zeq::Ng
