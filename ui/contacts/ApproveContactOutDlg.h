#pragma once
// An outgoing contact request (template 831): names the contact and takes
// the personal message that travels with the request, at most 255
// characters, with a counter. Run modally by the main window; "Next >" ends
// with IDOK and the caller reads the message. UI thread only.
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

namespace Zeq::Ng {

class CApproveContactOutDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 831;
    static constexpr Platform::UINT kMessageId = 1413;
    static constexpr Platform::UINT kHeadingId = 1414;
    static constexpr Platform::UINT kCounterId = 1415;

    explicit CApproveContactOutDlg(Platform::CWnd* pParent = nullptr);

    void SetContact(const std::string& sDisplayName, const std::string& sUserName)
    {
        m_sDisplayName = sDisplayName;
        m_sUserName = sUserName;
    }
    // The default request until the user changes it.
    const std::string& GetMessage() const { return m_sMessage; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnMessageChanged();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateCounter();

    std::string m_sDisplayName;
    std::string m_sUserName;
    std::string m_sCounterFormat;
    std::string m_sMessage;
    Platform::CEdit m_message;
    // Guards the handler against the change its own cut makes.
    bool m_bCutting = false;
    bool m_bInitialised = false;
};

} // namespace Zeq::Ng
