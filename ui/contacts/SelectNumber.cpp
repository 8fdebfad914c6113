/*
 * Asks the user to pick one of several numbers. Choose stores the prompt and numbers, OnInitDialog
 * puts them on the controls, and OnOK turns the checked radio into a number in m_sNumber.
 */
#include "ui/contacts/SelectNumber.h"

#include "desktop/translation/Translator.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CSelectNumber, CDialog)
ON_BN_CLICKED(1710, OnChoice)
ON_BN_CLICKED(1711, OnChoice)
ON_BN_CLICKED(1712, OnChoice)
ON_BN_CLICKED(1713, OnChoice)
ON_BN_CLICKED(1714, OnChoice)
END_MESSAGE_MAP()

CSelectNumber::CSelectNumber(CWnd* pParent)
    : CDialog(IDD, pParent)
{
}

INT_PTR CSelectNumber::Choose(const std::string& sPrompt, const std::vector<std::string>& numbers)
{
    m_sPrompt = sPrompt;
    m_numbers = numbers;
    // Clears the choice of an earlier run, as the object can be used again.
    m_iChoice = -1;
    return DoModal();
}

void CSelectNumber::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The index counts from the first radio of the group: 1711 checked gives 1, none checked gives
    // -1.
    DDX_Radio(pDX, kFirstRadioId, m_iChoice);
}

bool CSelectNumber::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    SetDlgItemText(kPromptId, m_sPrompt);
    for (int i = 0; i < kChoices; ++i) {
        CWnd* pRadio = GetDlgItem(kFirstRadioId + i);
        const bool bOffered = static_cast<size_t>(i) < m_numbers.size();
        pRadio->SetWindowText(bOffered ? m_numbers[i] : std::string("-"));
        pRadio->EnableWindow(bOffered);
    }
    // OK waits for a choice: without one there is nothing to hand back.
    GetDlgItem(IDOK)->EnableWindow(false);
    return true;
}

void CSelectNumber::OnChoice()
{
    GetDlgItem(IDOK)->EnableWindow(true);
}

void CSelectNumber::OnOK()
{
    UpdateData(true);
    // Enter can arrive with nothing chosen; the dialog then stays open and m_sNumber keeps its
    // value.
    if (m_iChoice < 0 || m_iChoice >= kChoices || static_cast<size_t>(m_iChoice) >= m_numbers.size())
        return;
    m_sNumber = m_numbers[m_iChoice];
    EndDialog(IDOK);
}

} // namespace Zeq::Ng
