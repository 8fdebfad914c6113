/*
 * Fills the vCard record from a stored contact and runs the small dialog that asks for the number,
 * which DoDataExchange copies into m_sNumber.
 */
#include "ui/contacts/SmsVcardDlg.h"

#include "client/stores/Contact.h"
#include "desktop/translation/Translator.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

CSmsVcardDlg::CSmsVcardDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
{
}

CVoipSignalingMessageV2::IESmsVcardV1 CSmsVcardDlg::MakeCard(const TContact& contact)
{
    CVoipSignalingMessageV2::IESmsVcardV1 card;
    FormatContactDescription(card.aTexts[0], contact, "FMLC");
    card.aTexts[2] = contact.company;
    // The five numbers take slots 3 to 7, empty ones included, so each keeps its position and the
    // e-mail stays at 8. Slots 1 and 11 are left untouched.
    for (int i = 0; i < TContact::kNumberSlots; ++i)
        card.aTexts[3 + i] = contact.numbers[i];
    card.aTexts[8] = contact.email;
    card.aTexts[9] = contact.homePage;
    card.aTexts[10] = contact.street;
    return card;
}

void CSmsVcardDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kNumberId, m_sNumber);
}

bool CSmsVcardDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    return true;
}

} // namespace Zeq::Ng
