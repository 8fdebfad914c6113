#include "ui/dialogs/BusyDlg.h"

#include "desktop/translation/Translator.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kTextId = 1075;
constexpr UINT_PTR kPollTimer = 1;

} // namespace

BEGIN_MESSAGE_MAP(CBusyDlg, CDialog)
ON_WM_TIMER()
ON_BN_CLICKED(CBusyDlg::kAbortButton, OnAbort)
ON_MESSAGE(CBusyDlg::kDoneMessage, OnDone)
END_MESSAGE_MAP()

CBusyDlg::CBusyDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
{
}

void CBusyDlg::SetAbortNotification(HWND hWnd, UINT uiMsg)
{
    m_hAbortWindow = hWnd;
    m_uiAbortMessage = uiMsg;
}

void CBusyDlg::Close(int iResult)
{
    std::lock_guard lock(m_closeLock);
    m_iResult = iResult;
    m_bCloseSignalled = true;
}

bool CBusyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(kTextId, m_sText);
    GetTranslator().TranslateWindow(this, false);
    SetTimer(kPollTimer, kPollMs);
    if (m_hAbortWindow != kNoWindow && m_uiAbortMessage != 0) {
        if (CWnd* pAbort = GetDlgItem(kAbortButton)) {
            pAbort->EnableWindow(true);
            pAbort->ShowWindow(SW_SHOW);
        }
    }
    return true;
}

void CBusyDlg::OnTimer(UINT_PTR uiId)
{
    if (uiId != kPollTimer)
        return;
    int iResult = IDOK;
    {
        std::lock_guard lock(m_closeLock);
        if (!m_bCloseSignalled)
            return;
        iResult = m_iResult;
    }
    EndRun(iResult);
}

void CBusyDlg::EndRun(int iResult)
{
    KillTimer(kPollTimer);
    {
        // A close meant for this run must not end the next one.
        std::lock_guard lock(m_closeLock);
        m_bCloseSignalled = false;
        m_iResult = IDOK;
    }
    EndDialog(iResult);
}

void CBusyDlg::OnAbort()
{
    if (CWnd* pAbort = GetDlgItem(kAbortButton))
        pAbort->EnableWindow(false);
    Platform::SendNotifyMessage(m_hAbortWindow, m_uiAbortMessage, 0, 0);
}

LRESULT CBusyDlg::OnDone(WPARAM, LPARAM)
{
    EndRun(IDOK);
    return 0;
}

} // namespace Zeq::Ng
