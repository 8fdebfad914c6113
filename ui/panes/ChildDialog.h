#pragma once
// A page that a multi-page dialog shows inside itself (the wizards' pages,
// the log-on dialog's tabs): a child dialog drawn over its host's own
// background. The host drives it through the page operations below:
// - Forward: CanLeavePage(0); when true the next page shows and, as a
//   rule, gets OnPageActivated.
// - Back: CanLeavePage(1); when true OnPageBack, then the previous page
//   shows and gets OnPageActivated.
// - Abort: OnPageAbort.
// - Every 250 ms the host polls IsPageSucceeded, else IsPageFailed, else
//   IsPageDiverted, and moves to the page's matching target.
// - Closing: at once when the page succeeded, failed or is not busy;
//   otherwise OnPageAbort, then the same poll until one of these holds.
// Enter and Escape never end a page. UI thread only.
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"

namespace Zeq::Ng {

class CChildDialog : public Platform::CDialog
{
public:
    static constexpr int kForward = 0;
    static constexpr int kBackward = 1;

    CChildDialog(Platform::UINT uiTemplateId, Platform::CWnd* pParent);

    virtual void OnPageActivated() { }
    virtual void OnPageAbort() { }
    virtual void OnPageBack() { }
    virtual bool CanLeavePage(int iDirection);
    virtual bool IsPageSucceeded() { return false; }
    virtual bool IsPageFailed() { return false; }
    virtual bool IsPageDiverted() { return false; }
    virtual bool IsPageBusy() { return false; }

protected:
    void OnOK() override { }
    void OnCancel() override { }
    // The dialog's own background and its static texts let the host's
    // background show through.
    Platform::HBRUSH OnCtlColor(Platform::CDC* pDC, Platform::CWnd* pWnd, Platform::UINT uiCtlColor);
    DECLARE_MESSAGE_MAP()
};

} // namespace Zeq::Ng
