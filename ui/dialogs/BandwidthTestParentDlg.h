#pragma once
// The stand-alone "Bandwidth Test" dialog that the main window's menu
// opens: the bandwidth-test page over its tab control, Start and Abort, and
// the wizards' picture panel on the left. Close, Enter and Escape during a
// test abort it and close once the page has stopped, or after kCloseWaitMs
// at the latest. Shown modally; UI thread.
#include <string>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "ui/controls/GdiImage.h"
#include "ui/dialogs/BandwidthTestDlg.h"

namespace Zeq::Ng {

class CBandwidthTestParentDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 1036;
    static constexpr Platform::UINT kTabControl = 1692;
    static constexpr Platform::UINT kStartButton = 1541;
    static constexpr Platform::UINT kAbortButton = 1047;
    static constexpr Platform::UINT kPicture = 1047;
    static constexpr Platform::UINT_PTR kPollTimer = 1;
    static constexpr Platform::UINT_PTR kCloseTimer = 2;
    static constexpr Platform::UINT kPollMs = 250;
    static constexpr uint32_t kCloseWaitMs = 10000;

    explicit CBandwidthTestParentDlg(Platform::CWnd* pParent = nullptr);

    void SetTitle(const std::string& sTitle) { m_sTitle = sTitle; }
    CBandwidthTestDlg& GetPage() { return m_page; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnStart();
    void OnAbort();
    void OnTimer(Platform::UINT_PTR uiId);
    void OnPaint();
    bool OnEraseBkgnd(Platform::CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    // Done, failed or not busy: the page may go.
    bool MayClose();
    void RequestClose();

    CBandwidthTestDlg m_page;
    std::string m_sTitle;
    CGdiImage m_picture;
    Platform::CBitmap m_panel;
    bool m_bClosing = false;
    uint32_t m_uiCloseStart = 0;
};

} // namespace Zeq::Ng
