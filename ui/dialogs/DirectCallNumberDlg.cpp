/*
 * Prompts for one telephone number: opening the dialog sets its icons, caption and translated
 * texts, and the data exchange ties the edit field to m_sNumber, which takes the typed text when
 * OK ends the dialog.
 */
#include "ui/dialogs/DirectCallNumberDlg.h"

#include "desktop/ApplicationServices.h"
#include "desktop/translation/Translator.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

CDirectCallNumberDlg::CDirectCallNumberDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
{
}

bool CDirectCallNumberDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (IApplicationServices* pApp = GetApplicationServices())
        pApp->SetDialogIcons(*this);
    SetWindowText(GetProductName());
    GetTranslator().TranslateWindow(this, true);
    return true;
}

void CDirectCallNumberDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kNumberId, m_sNumber);
}

} // namespace Zeq::Ng
