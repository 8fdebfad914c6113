#pragma once
// Asks for the user's own telephone number when a phone-to-phone call needs
// it and none is stored. After IDOK the caller reads m_sNumber. UI thread.
#include <string>

#include "platform/ui/Dialog.h"

namespace Zeq::Ng {

class CDirectCallNumberDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 857;
    static constexpr Platform::UINT kNumberId = 1020;

    explicit CDirectCallNumberDlg(Platform::CWnd* pParent);

    std::string m_sNumber;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
};

} // namespace Zeq::Ng
