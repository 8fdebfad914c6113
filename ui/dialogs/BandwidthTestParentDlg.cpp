/*
 * Runs the bandwidth-test page inside a modal dialog and follows it by polling rather than by
 * callbacks. Start activates the page and sets a poll timer, which swaps the two buttons back once
 * the page has succeeded or failed. OK and Cancel both lead to RequestClose, which ends the dialog
 * at once if the page may go, or else aborts the page and lets a second timer wait for it.
 */
#include "ui/dialogs/BandwidthTestParentDlg.h"

#include <algorithm>

#include "desktop/translation/Translator.h"
#include "platform/TickSource.h"
#include "platform/ui/PaintDc.h"
#include "ui/dialogs/DialogItemPlace.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CBandwidthTestParentDlg, CDialog)
ON_BN_CLICKED(kStartButton, OnStart)
ON_BN_CLICKED(kAbortButton, OnAbort)
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CBandwidthTestParentDlg::CBandwidthTestParentDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
{
}

bool CBandwidthTestParentDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    m_picture.LoadFromResource(kPicture, "PNG");
    HBITMAP hPanel = nullptr;
    if (SkinDocument::GetInstance().LoadSkinImage("GettingStarted.png", &hPanel))
        m_panel.Attach(hPanel);
    m_page.Create(CBandwidthTestDlg::IDD, this);
    if (CWnd* pTab = GetDlgItem(kTabControl)) {
        // Centred over the tab control, and no larger than it.
        RECT tab;
        pTab->GetWindowRect(&tab);
        ScreenToClient(&tab);
        RECT page;
        m_page.GetWindowRect(&page);
        // Clamping first keeps the offsets below from going negative: in a tab 400 wide, a page of
        // 300 starts 50 in, and one of 500 is cut to 400 and starts at 0.
        const int iWidth = std::min(page.Width(), tab.Width());
        const int iHeight = std::min(page.Height(), tab.Height());
        m_page.MoveWindow(tab.left + (tab.Width() - iWidth) / 2, tab.top + (tab.Height() - iHeight) / 2, iWidth,
            iHeight, false);
    }
    m_page.ShowWindow(SW_SHOW);
    // Read just once, here, so SetTitle has to be called before the dialog is shown.
    if (!m_sTitle.empty())
        SetWindowText(m_sTitle);
    return true;
}

void CBandwidthTestParentDlg::OnStart()
{
    m_page.OnPageActivated();
    GetDlgItem(kStartButton)->EnableWindow(false);
    GetDlgItem(kAbortButton)->EnableWindow(true);
    SetTimer(kPollTimer, kPollMs);
}

void CBandwidthTestParentDlg::OnAbort()
{
    m_page.OnPageAbort();
}

bool CBandwidthTestParentDlg::MayClose()
{
    // Success or failure is enough, even if the page still calls itself busy.
    return m_page.IsPageSucceeded() || !m_page.IsPageBusy() || m_page.IsPageFailed();
}

void CBandwidthTestParentDlg::OnOK()
{
    RequestClose();
}

void CBandwidthTestParentDlg::OnCancel()
{
    RequestClose();
}

void CBandwidthTestParentDlg::RequestClose()
{
    if (MayClose()) {
        EndDialog(IDOK);
        return;
    }
    // A second Escape must not set m_uiCloseStart again, or repeated presses would keep putting
    // off the forced close.
    if (m_bClosing)
        return;
    m_bClosing = true;
    m_page.OnPageAbort();
    m_uiCloseStart = GetTickCount();
    SetTimer(kCloseTimer, kPollMs);
}

void CBandwidthTestParentDlg::OnTimer(UINT_PTR uiId)
{
    if (uiId == kPollTimer) {
        if (m_page.IsPageSucceeded() || m_page.IsPageFailed()) {
            KillTimer(kPollTimer);
            GetDlgItem(kStartButton)->EnableWindow(true);
            GetDlgItem(kAbortButton)->EnableWindow(false);
        }
    } else if (uiId == kCloseTimer) {
        // A page that does not stop in time leaves its engine to end alone.
        if (MayClose() || GetTickCount() - m_uiCloseStart >= kCloseWaitMs) {
            KillTimer(kCloseTimer);
            EndDialog(IDOK);
        }
    }
}

bool CBandwidthTestParentDlg::OnEraseBkgnd(CDC*)
{
    // Claims the erase as done; OnPaint draws through a buffer, and a separate erase would
    // flicker.
    return true;
}

void CBandwidthTestParentDlg::OnPaint()
{
    CPaintDC paint(this);
    CMemDC buffer(paint, this);
    CDC& dc = buffer.GetDC();
    PaintSidePanel(dc, *this, m_panel, kTabControl);
    m_picture.DrawAt(&dc, 5, 5);
}

} // namespace Zeq::Ng
