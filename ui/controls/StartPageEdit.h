#pragma once
// An edit of the start page that can be made read-only: then it shows grey
// on the button face and takes no typing, no pasting and no context menu.
// GUI thread only.
#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"

namespace Zeq::Ng {

class CStartPageEdit : public Platform::CEdit
{
public:
    void SetEditable(bool bEditable);
    bool IsEditable() const { return m_bEditable; }

protected:
    Platform::LRESULT WindowProc(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam) override;
    Platform::HBRUSH CtlColor(Platform::CDC* pDC, Platform::UINT uiCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    bool m_bEditable = true;
};

} // namespace Zeq::Ng
