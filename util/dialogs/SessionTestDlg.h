#pragma once
// A bare dialog that asks for a session id (a decimal integer).
#include "platform/ui/Dialog.h"

namespace Zeq::Ng {

class CSessionTestDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT kTemplateId = 898;
    static constexpr Platform::UINT kSessionIdId = 1019;

    explicit CSessionTestDlg(Platform::CWnd* pParent = nullptr)
        : CDialog(kTemplateId, pParent)
    {
    }

    int m_iSessionId = 0;

protected:
    void DoDataExchange(Platform::CDataExchange* pDX) override;
};

} // namespace Zeq::Ng
