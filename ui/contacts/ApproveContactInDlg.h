#pragma once
// An incoming contact request (template 209): who asks, with his message,
// and whether he may see the user's presence and contact him. Run modally by
// the main window for one request; "Yes" ends with IDOK, "No" and closing
// with IDCANCEL, and the log-off broadcast with kLoggedOffResult. The
// dialog sends nothing itself. UI thread only.
#include <string>

#include "client/stores/Contact.h"
#include "platform/ui/Dialog.h"
#include "ui/controls/HtmlDraw.h"

namespace Zeq::Ng {

class CProfileDlg;

// The registered message the main window broadcasts when the user is
// logged off: the product name followed by "Session has been logged off".
Platform::UINT GetLoggedOffMessage();

class CApproveContactInDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 209;
    static constexpr Platform::UINT kHeadingId = 1383;
    static constexpr Platform::UINT kMessageId = 1399;
    static constexpr Platform::UINT kViewProfileButton = 32926;
    static constexpr int kLoggedOffResult = 3;

    // "View profile" shows the requester in pProfile (may be null).
    CApproveContactInDlg(Platform::CWnd* pParent, CProfileDlg* pProfile);

    void SetContact(const TContact& contact) { m_contact = contact; }
    const TContact& GetContact() const { return m_contact; }
    const std::string& GetHeading() const { return m_sHeading; }

    bool PreTranslateMessage(Platform::MSG* pMsg) override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    Platform::LRESULT WindowProc(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam) override;
    void OnViewProfile();
    // The heading is HTML, drawn into the place of its hidden static.
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:

    CProfileDlg* m_pProfile;
    TContact m_contact;
    std::string m_sHeading;
    std::string m_sMessage;
    CHtmlDraw m_html;
    Platform::RECT m_headingRect {};
};

} // namespace Zeq::Ng
