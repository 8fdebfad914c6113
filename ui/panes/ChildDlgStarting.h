#pragma once
// The log-on progress pane: laid over the main window while the kernel
// connects, it shows the connection state under the product's name with a
// row of dots that moves every 300 ms, and a Cancel link that stops the
// log-on and brings the log-on pane back. User-interface thread only.
#include <cstdint>
#include <string>

#include "platform/ui/Gdi.h"
#include "ui/controls/GdiImage.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/controls/HyperlinkButton.h"
#include "ui/controls/OverlappedDlg.h"
#include "ui/panes/LogonPaneHost.h"

namespace Zeq::Ng {

class CChildDlgLogon;

class CChildDlgStarting : public COverlappedDlg
{
public:
    static constexpr Platform::UINT kTemplateId = 1135;
    static constexpr Platform::UINT kBackgroundImageId = 1134;
    static constexpr Platform::UINT kStateMsg = Platform::WM_APP + 0;
    static constexpr Platform::UINT_PTR kDotsTimer = 1;
    static constexpr Platform::UINT kDotsMs = 300;
    // Where the status text goes, from the client area's top-left corner.
    static constexpr int kTextLeft = 100;
    static constexpr int kTextTop = 150;
    static constexpr int kTextWidth = 300;
    static constexpr int kTextHeight = 125;
    static constexpr int32_t kLogoffCode = 9;
    static constexpr const char* kLogoffReason = "Logon aborted";

    // The host and the main window outlive the pane.
    CChildDlgStarting(IMainWindow& mainWindow, ILogonPaneHost& host, Platform::CWnd* pParent);
    ~CChildDlgStarting() override;

    // The pane Cancel goes back to.
    void SetLogonPane(CChildDlgLogon* pLogon) { m_pLogon = pLogon; }
    // Shows the pane with that status (none: the next state's); nothing when
    // it is visible already.
    void ShowProgress(const std::string& sStatus);

    // The marked-up text as drawn; status and dots are escaped.
    std::string GetProgressText() const;
    const std::string& GetStatusText() const { return m_sStatus; }
    const std::string& GetDots() const { return m_sDots; }
    const Platform::RECT& GetTextRect() const { return m_textRect; }

    void Draw(Platform::CDC& dc) override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;

protected:
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override;
    void OnTimer(Platform::UINT_PTR uiId);
    Platform::LRESULT OnConnectionState(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void StartDots();
    void StopDots();
    void SetStatus(const std::string& sStatus);
    void RedrawText();

    ILogonPaneHost& m_host;
    CChildDlgLogon* m_pLogon = nullptr;
    CHyperlinkButton m_cancel;
    CHtmlDraw m_html;
    CGdiImage m_background;
    Platform::CFont m_font;
    std::string m_sStatus;
    std::string m_sPreviousStatus;
    std::string m_sDots;
    Platform::RECT m_textRect {};
    int32_t m_iLastState = -1;
};

} // namespace Zeq::Ng
