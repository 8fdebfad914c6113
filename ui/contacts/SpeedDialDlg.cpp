/*
 * Asks for the number to go with one contact, in a modal dialog whose prompt names that contact.
 * RunForContact stores the contact before DoModal, because OnInitDialog reads it to build the
 * prompt. The typed number comes back in m_sNumber.
 */
#include "ui/contacts/SpeedDialDlg.h"

#include "client/kernel/TextFormat.h"
#include "client/stores/Contact.h"
#include "platform/ui/Controls.h"
#include "ui/contacts/SpeedDialStore.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

CSpeedDialDlg::CSpeedDialDlg(CWnd* pParent)
    : CCaptionDialog(IDD, pParent)
{
}

std::string CSpeedDialDlg::DescribeContact(
    const std::string& sUserName, const std::string& sDisplayName, uint32_t uiKind)
{
    // Tested before the kind, so a phone contact without a display name still shows something. An
    // account contact "bob" shown as "Bobby" gives "Bobby (bob)".
    if (sDisplayName.empty())
        return sUserName;
    if (uiKind == TContact::kPhone)
        return sDisplayName;
    return sDisplayName + " (" + sUserName + ")";
}

void CSpeedDialDlg::SetContact(const std::string& sUserName, const std::string& sDisplayName, uint32_t uiKind)
{
    m_sUserName = sUserName;
    m_sDisplayName = sDisplayName;
    m_uiKind = uiKind;
}

int CSpeedDialDlg::RunForContact(const std::string& sUserName, const std::string& sDisplayName, uint32_t uiKind)
{
    SetContact(sUserName, sDisplayName, uiKind);
    return static_cast<int>(DoModal());
}

bool CSpeedDialDlg::OnInitDialog()
{
    CCaptionDialog::OnInitDialog();
    // The template's text, translated, names the contact.
    const std::string sPrompt = GetDlgItemText(kPromptText);
    // The control's own text serves as the format, so it must be read before it is overwritten.
    SetDlgItemText(kPromptText, FormatTextWith(sPrompt, DescribeContact(m_sUserName, m_sDisplayName, m_uiKind)));
    // A longer number could not be kept.
    if (CWnd* pEdit = GetDlgItem(kNumberEdit))
        pEdit->SendMessage(EM_LIMITTEXT, CSpeedDialStore::kMaxKeyLength, 0);
    return true;
}

void CSpeedDialDlg::DoDataExchange(CDataExchange* pDX)
{
    CCaptionDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kNumberEdit, m_sNumber);
}

} // namespace Zeq::Ng
