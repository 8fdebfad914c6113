/*
 * Runs the question on two timers. Every 2.5 seconds the first one asks the kernel for active
 * calls; once there are none, it stops, the text turns into a countdown, Yes is hidden and No
 * becomes Cancel, while the second timer counts the seconds. Yes or the end of the count ends the
 * dialog with IDYES, the No button with IDNO in either phase.
 */
#include "desktop/shell/SuspendRequestDlg.h"

#include "client/kernel/TextFormat.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/Controls.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

std::string Translated(std::string sText)
{
    GetTranslator().TranslateString(sText);
    return sText;
}

} // namespace

BEGIN_MESSAGE_MAP(CSuspendRequestDlg, CDialog)
ON_WM_TIMER()
ON_BN_CLICKED(CSuspendRequestDlg::kYesId, OnYes)
ON_BN_CLICKED(CSuspendRequestDlg::kNoId, OnNo)
END_MESSAGE_MAP()

CSuspendRequestDlg::CSuspendRequestDlg(IKernelAccess& kernel, CWnd* pParent)
    : CDialog(kTemplateId, pParent)
    , m_kernel(kernel)
{
}

CSuspendRequestDlg::~CSuspendRequestDlg()
{
    if (m_hWarning != nullptr)
        DestroyIcon(m_hWarning);
}

bool CSuspendRequestDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_hWarning = LoadSystemIcon(IDI_WARNING);
    // Translated before the product name goes in front, so the translator meets the bare title.
    GetTranslator().TranslateWindow(this, false);
    SetWindowText(GetProductName() + GetWindowText());
    for (const UINT uiIcon : {kLeftIconId, kRightIconId}) {
        if (CWnd* pIcon = GetDlgItem(uiIcon))
            pIcon->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(m_hWarning));
    }
    // No button holds the focus, so a key press answers nothing.
    if (CWnd* pText = GetDlgItem(kTextId))
        pText->SetFocus();
    SetTimer(kCallsTimer, kCallsIntervalMs);
    // False keeps the dialog manager from moving the focus set above.
    return false;
}

void CSuspendRequestDlg::OnTimer(UINT_PTR uiId)
{
    if (uiId == kCallsTimer && m_kernel.GetActiveCallIds().empty()) {
        // Stopped before the count starts, or the next poll would set it back to 10.
        KillTimer(kCallsTimer);
        m_iCount = kCountFrom;
        ShowCount();
        if (CWnd* pNo = GetDlgItem(kNoId))
            pNo->SetWindowText(Translated("Cancel"));
        if (CWnd* pYes = GetDlgItem(kYesId))
            pYes->ShowWindow(SW_HIDE);
        SetTimer(kCountTimer, kCountIntervalMs);
    } else if (uiId == kCountTimer) {
        // The text shows 10 down to 1; the tenth tick brings the count to 0 and ends the dialog
        // instead.
        if (--m_iCount > 0) {
            ShowCount();
        } else {
            KillTimer(kCountTimer);
            EndDialog(IDYES);
        }
    }
    Default();
}

void CSuspendRequestDlg::ShowCount()
{
    SetDlgItemText(kTextId,
        FormatTextWith(
            Translated("All your calls are finished.\r\n\r\nThe computer will suspend in %d seconds."), m_iCount));
}

void CSuspendRequestDlg::OnYes()
{
    EndDialog(IDYES);
}

void CSuspendRequestDlg::OnNo()
{
    EndDialog(IDNO);
}

} // namespace Zeq::Ng
