#pragma once
// The log-on pane: laid over the main window, a form with the remembered
// user names, the password, the three remember choices and the user's own
// display picture. It starts the kernel's log-on and hands over to the
// progress pane while the kernel connects. User-interface thread only.
#include <cstdint>
#include <string>

#include "client/stores/widgets/HistoryCombo.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "ui/controls/GdiImage.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/controls/HyperlinkButton.h"
#include "ui/controls/OverlappedDlg.h"
#include "ui/controls/StaticAdvanced.h"
#include "ui/panes/LogonPaneHost.h"
#include "ui/skin/SkinCheck.h"

namespace Zeq::Ng {

class CChildDlgStarting;
class IProfileStore;

class CChildDlgLogon : public COverlappedDlg
{
public:
    static constexpr Platform::UINT kTemplateId = 1129;
    static constexpr Platform::UINT kBackgroundImageId = 1134;
    static constexpr Platform::UINT kFrameImageId = 1133;
    static constexpr Platform::UINT kErrorId = 1751;
    static constexpr Platform::UINT kUserNameId = 1729;
    static constexpr Platform::UINT kPasswordId = 1747;
    static constexpr Platform::UINT kRememberNameId = 1709;
    static constexpr Platform::UINT kRememberPasswordId = 1710;
    static constexpr Platform::UINT kAutoLogonId = 1750;
    static constexpr Platform::UINT kLogonId = 1600;
    static constexpr Platform::UINT kAboutId = 1673;
    static constexpr Platform::UINT kTermsId = 1674;
    static constexpr Platform::UINT kForgetMeId = 1675;
    static constexpr Platform::UINT kStateMsg = Platform::WM_APP + 0;
    static constexpr Platform::UINT kPowerMsg = Platform::WM_APP + 1;
    static constexpr int kTermsLinkType = 12;
    static constexpr int32_t kExitCode = 9;
    static constexpr const char* kExitReason = "Logon aborted";
    // The own picture in its frame, from the client area's top-left corner.
    static constexpr Platform::POINT kFramePos {40, 164};
    static constexpr Platform::POINT kPicturePos {46, 170};
    static constexpr int kPictureSize = 61;

    // The host, the main window and the profile outlive the pane.
    CChildDlgLogon(IMainWindow& mainWindow, ILogonPaneHost& host, IProfileStore& profile,
        CChildDlgStarting& progress, Platform::CWnd* pParent);
    ~CChildDlgLogon() override;

    // Shows the pane with the remembered user first; an error text shows
    // even when the pane is up already.
    void ShowLogon(const std::string& sError);
    // Enter, the Logon button and a resume with automatic log-on.
    virtual void Logon();

    // For tests and the window.
    bool IsErrorShown() const;
    bool IsPictureLoaded() const { return m_picture.IsLoaded(); }
    CHistoryCombo& GetUserNameBox() { return m_userName; }

    void Draw(Platform::CDC& dc) override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;

protected:
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override { Logon(); }
    void OnCancel() override;
    void OnClose() { }
    void OnUserNameEdited();
    void OnUserNameChosen();
    void OnPasswordEdited() { ShowError({}); }
    void OnRememberClicked();
    void OnAutoLogonClicked();
    void OnAbout();
    void OnTerms();
    void OnForgetMe();
    Platform::LRESULT OnConnectionState(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnPowerEvent(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ReadControls();
    void SelectAccount(const std::string& sUserName);
    void ApplyRememberChoices(bool bAutoLogon, bool bStore);
    void ShowError(const std::string& sText);
    void LoadDisplayPicture();
    void SetToolTips();

    ILogonPaneHost& m_host;
    CChildDlgStarting& m_progress;
    CStaticAdvanced m_error;
    CHistoryCombo m_userName;
    Platform::CEdit m_password;
    CSkinCheck m_rememberName;
    CSkinCheck m_rememberPassword;
    CSkinCheck m_autoLogon;
    CHyperlinkButton m_about;
    CHyperlinkButton m_terms;
    CHyperlinkButton m_forgetMe;
    Platform::CToolTipCtrl m_toolTips;
    CHtmlDraw m_title;
    Platform::CFont m_titleFont;
    CGdiImage m_background;
    CGdiImage m_frame;
    CGdiImage m_picture;
    std::string m_sPictureBytes;
    std::string m_sUserName;
    std::string m_sPassword;
    bool m_bRememberName = false;
    bool m_bRememberPassword = false;
    bool m_bAutoLogon = false;
};

} // namespace Zeq::Ng
