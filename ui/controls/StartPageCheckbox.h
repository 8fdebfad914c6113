#pragma once
// A check box of the start page that can be made read-only: then it shows
// greyed and ignores keys and clicks. It draws the box alone, without text.
// GUI thread only.
#include "platform/ui/Controls.h"

namespace Zeq::Ng {

class CStartPageCheckbox : public Platform::CButton
{
public:
    void SetEditable(bool bEditable);
    bool IsEditable() const { return m_bEditable; }

protected:
    Platform::LRESULT WindowProc(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam) override;
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    bool m_bEditable = true;
};

} // namespace Zeq::Ng
