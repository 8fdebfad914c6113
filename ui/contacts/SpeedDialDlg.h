#pragma once
// "Set Speed-Dial number" (template 830): asks for the speed-dial number of
// one contact. The number is free text; the caller binds it. Modal, on the
// user-interface thread.
#include <cstdint>
#include <string>

#include "ui/controls/CaptionDialog.h"

namespace Zeq::Ng {

class CSpeedDialDlg : public CCaptionDialog
{
public:
    static constexpr Platform::UINT IDD = 830;
    static constexpr Platform::UINT kNumberEdit = 1411;
    static constexpr Platform::UINT kPromptText = 1412;

    explicit CSpeedDialDlg(Platform::CWnd* pParent);

    // Shows the dialog for the contact with m_sNumber in the edit; 1 for
    // OK (m_sNumber then holds the entry), 2 for Cancel.
    int RunForContact(const std::string& sUserName, const std::string& sDisplayName, uint32_t uiKind);
    // The contact the prompt names, for a dialog created without running.
    void SetContact(const std::string& sUserName, const std::string& sDisplayName, uint32_t uiKind);
    // Who the prompt names: the display name (for a phone contact alone,
    // else with the user name in brackets), or the user name.
    static std::string DescribeContact(const std::string& sUserName, const std::string& sDisplayName, uint32_t uiKind);

    std::string m_sNumber;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;

private:
    std::string m_sUserName;
    std::string m_sDisplayName;
    uint32_t m_uiKind = 0;
};

} // namespace Zeq::Ng
