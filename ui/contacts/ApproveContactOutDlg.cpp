/*
 * Runs the modal dialog from its default text to the saved message. The constructor loads that
 * default, and SetContact must come before the dialog opens, because OnInitDialog builds the
 * heading from the names. Each edit then passes through OnMessageChanged, which cuts the text and
 * refreshes the counter, and DoDataExchange applies the same limit once more when the text is
 * saved.
 */
#include "ui/contacts/ApproveContactOutDlg.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/ApplicationServices.h"
#include "desktop/translation/Translator.h"
#include "ui/contacts/ContactRequestTexts.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_DEFAULT_REQUEST = 548;

} // namespace

BEGIN_MESSAGE_MAP(CApproveContactOutDlg, CDialog)
ON_EN_CHANGE(kMessageId, OnMessageChanged)
END_MESSAGE_MAP()

CApproveContactOutDlg::CApproveContactOutDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
    , m_sMessage(LoadTranslatedString(IDS_DEFAULT_REQUEST))
{
}

bool CApproveContactOutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (IApplicationServices* pServices = GetApplicationServices())
        pServices->SetDialogIcons(*this);
    GetTranslator().TranslateWindow(this, false);
    SetDlgItemText(kHeadingId, OutgoingRequestHeading(GetDlgItemText(kHeadingId), m_sDisplayName, m_sUserName));
    // The static holds the format only until UpdateCounter replaces it with the finished text, so
    // it is read first, and after the translation. Setting m_bInitialised earlier would let an
    // edit build the counter from an empty format.
    m_sCounterFormat = GetDlgItemText(kCounterId);
    m_bInitialised = true;
    UpdateCounter();
    return true;
}

void CApproveContactOutDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kMessageId, m_message);
    DDX_Text(pDX, kMessageId, m_sMessage);
    if (pDX->m_bSaveAndValidate)
        m_sMessage = LimitCharacters(m_sMessage, kRequestTextLimit);
}

void CApproveContactOutDlg::OnMessageChanged()
{
    // The initial text arrives before the counter's format was read.
    if (m_bCutting || !m_bInitialised)
        return;
    const std::string sText = m_message.GetWindowText();
    // The multi-line edit has no limit of its own: what goes past it is cut.
    if (CountCharacters(sText) > static_cast<size_t>(kRequestTextLimit)) {
        m_bCutting = true;
        int iStart = 0;
        int iEnd = 0;
        m_message.GetSel(iStart, iEnd);
        m_message.SetWindowText(LimitCharacters(sText, kRequestTextLimit));
        // Replacing the text loses the caret, so it returns to where the selection began, but not
        // past the limit: with 255, a caret at 258 lands at 255 and one at 10 stays.
        m_message.SetSel(std::min(iStart, kRequestTextLimit), std::min(iStart, kRequestTextLimit));
        m_bCutting = false;
    }
    UpdateCounter();
}

void CApproveContactOutDlg::UpdateCounter()
{
    SetDlgItemText(kCounterId, RequestCounterText(m_sCounterFormat, GetDlgItemText(kMessageId), kRequestTextLimit));
}

} // namespace Zeq::Ng
