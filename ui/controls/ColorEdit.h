#pragma once
// An edit with its own text and background colours (the new-account page
// colours its fields this way). GUI thread only.
#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

namespace Zeq::Ng {

class CColorEdit : public Platform::CEdit
{
public:
    CColorEdit();

    void SetTextColor(Platform::COLORREF colour);
    // Also repaints the parent under the control, which shows through
    // where the edit leaves its frame.
    void SetBackgroundColor(Platform::COLORREF colour);

protected:
    Platform::HBRUSH CtlColor(Platform::CDC* pDC, Platform::UINT uiCtlColor);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    Platform::COLORREF m_crEditText;
    Platform::COLORREF m_crEditBack;
    Platform::CBrush m_editBrush;
};

} // namespace Zeq::Ng
