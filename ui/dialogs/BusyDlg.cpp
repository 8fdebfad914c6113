/*
 * Lets any thread end a modal wait without touching the window from there: Close only stores a
 * packed run number and result in m_uiClose, and a timer on the dialog reads it and ends the run.
 * The done message goes straight to EndRun instead. Both ways advance m_uiRun, so a close stored
 * for the finished run no longer matches.
 */
#include "ui/dialogs/BusyDlg.h"

#include "desktop/translation/Translator.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT_PTR kPollTimer = 1;

uint64_t PackClose(uint32_t uiRun, int iResult)
{
    // The cast keeps a negative result from sign-extending into the run half: run 3 with result -1
    // packs to 0x00000003FFFFFFFF.
    return (uint64_t {uiRun} << 32) | static_cast<uint32_t>(iResult);
}

uint32_t RunOf(uint64_t uiClose)
{
    return static_cast<uint32_t>(uiClose >> 32);
}

int ResultOf(uint64_t uiClose)
{
    return static_cast<int>(static_cast<uint32_t>(uiClose));
}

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

void CBusyDlg::Close(int iResult, uint32_t uiRun)
{
    // A close of an older run never replaces one of a newer run.
    uint64_t uiPending = m_uiClose.load();
    // A failed exchange reloads uiPending, so both conditions are judged again on fresh values. An
    // equal run passes, so a second close of the same run replaces the first.
    while (uiRun >= m_uiRun.load() && RunOf(uiPending) <= uiRun
        && !m_uiClose.compare_exchange_weak(uiPending, PackClose(uiRun, iResult))) {
    }
}

void CBusyDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kTextId, m_sText);
    DDX_Control(pDX, kAnimationId, m_animation);
}

bool CBusyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    SetTimer(kPollTimer, kPollMs);
    m_animation.LoadFromResource(kAnimationResource, "ANIMATED_GIF");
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
    const uint64_t uiPending = m_uiClose.load();
    // A stored close is not erased after use; the run number alone makes it stale.
    if (uiPending != 0 && RunOf(uiPending) == m_uiRun.load())
        EndRun(ResultOf(uiPending));
}

void CBusyDlg::EndRun(int iResult)
{
    KillTimer(kPollTimer);
    // Closes still under way for this run now find it over.
    m_uiRun.fetch_add(1);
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
