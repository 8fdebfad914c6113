/*
 * Fills a message dialog from copies of the caller's strings: the caption is set on
 * initialisation, after the base class's own, and the text passes through data exchange.
 */
#include "ui/controls/DlgSimpleMessageBox.h"

namespace Zeq::Ng {

using namespace Platform;

CDlgSimpleMessageBox::CDlgSimpleMessageBox(std::string_view sCaption, std::string_view sText)
    : CDialog(IDD)
    , m_sText(sText)
    , m_sCaption(sCaption)
{
}

bool CDlgSimpleMessageBox::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_sCaption);
    return true;
}

void CDlgSimpleMessageBox::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_TEXT, m_sText);
}

} // namespace Zeq::Ng
