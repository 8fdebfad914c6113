#pragma once
// A static text in a colour of its own, transparent over its dialog, bold
// or of another height on demand.
#include <memory>

#include "platform/ui/Controls.h"

namespace Zeq::Ng {

class CMyStatic : public Platform::CStatic
{
public:
    CMyStatic();
    ~CMyStatic() override;

    // Repaints when the colour changed.
    void SetTextColor(Platform::COLORREF colour);
    Platform::COLORREF GetTextColor() const { return m_textColor; }
    // A font of its own from the current one, weight 700 or 400.
    void SetBold(bool bBold);
    // A font of its own with this lfHeight.
    void SetFontHeight(int iHeight);

protected:
    Platform::HBRUSH CtlColor(Platform::CDC* pDC, Platform::UINT uiCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    // The current font changed by the caller, set with a redraw.
    template<class TChange> void ChangeFont(TChange change);

    Platform::COLORREF m_textColor;
    std::unique_ptr<Platform::CFont> m_pFont;
};

} // namespace Zeq::Ng
