/*
 * Shows a count-down worked out from a deadline, not from counted ticks: SetNextAttempt stores the
 * second at which the attempt is due, and each tick computes the rest anew from the clock, so a
 * late tick does not make it drift. The buttons pass the decision to the kernel; a retry leaves
 * the dialog open, a cancel ends it.
 */
#include "ui/dialogs/RelogonDlg.h"

#include "desktop/translation/Translator.h"
#include "framework/core/FormatText.h"
#include "platform/TickSource.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT_PTR kDisplayTimer = 1;
constexpr char kNoTime[] = "--:--";
constexpr char kConnecting[] = "connecting...";

uint64_t NowSeconds()
{
    return GetMonotonicMilliseconds() / 1000;
}

} // namespace

BEGIN_MESSAGE_MAP(CRelogonDlg, CDialog)
ON_WM_TIMER()
ON_BN_CLICKED(CRelogonDlg::kRetryButton, OnRetryNow)
ON_BN_CLICKED(CRelogonDlg::kCancelButton, OnCancelButton)
END_MESSAGE_MAP()

CRelogonDlg::CRelogonDlg(IRelogonKernel& kernel, CWnd* pParent)
    : CDialog(IDD, pParent)
    , m_kernel(kernel)
{
}

void CRelogonDlg::SetNextAttempt(uint32_t uiDelayMs, uint32_t uiAttempts)
{
    // Both parts lose their fraction: at 100500 ms a delay of 65999 ms gives 100 + 65 = 165.
    m_uiNextAttemptS = NowSeconds() + uiDelayMs / 1000;
    m_uiAttempts = uiAttempts;
    // Without a window only the values are kept, and OnInitDialog starts the tick.
    if (GetSafeHwnd() != kNoWindow)
        SetTimer(kDisplayTimer, kTickMs);
}

bool CRelogonDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    UpdateTexts();
    SetTimer(kDisplayTimer, kTickMs);
    return true;
}

void CRelogonDlg::OnTimer(UINT_PTR uiId)
{
    if (uiId == kDisplayTimer)
        UpdateTexts();
}

void CRelogonDlg::UpdateTexts()
{
    SetDlgItemText(kAttemptsText, FormatText("%u", m_uiAttempts));
    const uint64_t uiNowS = NowSeconds();
    // Leaving here also keeps the unsigned subtraction below from wrapping once the deadline has
    // passed.
    if (m_uiNextAttemptS <= uiNowS) {
        ShowConnecting();
        return;
    }
    const uint64_t uiLeftS = m_uiNextAttemptS - uiNowS;
    SetDlgItemText(kNextAttemptText, FormatText("%.2d:%02d", int(uiLeftS / 60 % 60), int(uiLeftS % 60)));
    SetDlgItemText(kStatusText, "");
}

void CRelogonDlg::ShowConnecting()
{
    SetDlgItemText(kNextAttemptText, kNoTime);
    SetDlgItemText(kStatusText, kConnecting);
}

void CRelogonDlg::OnRetryNow()
{
    // The kernel's next count-down restarts the tick.
    KillTimer(kDisplayTimer);
    ShowConnecting();
    m_kernel.Reconnect();
}

void CRelogonDlg::OnCancelButton()
{
    KillTimer(kDisplayTimer);
    m_kernel.Logoff(0, "Close button in relogon dialog was pressed");
    EndDialog(IDOK);
}

} // namespace Zeq::Ng
