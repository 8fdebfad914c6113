#pragma once
// A static text made a link: in the link colour, underlined (always, or
// only while the mouse is over the text), over whatever its parent paints
// beneath it, with the hand cursor and presses taken only on the text
// itself. The parent hears of a click as STN_CLICKED, when the static has
// SS_NOTIFY. Tab never stops on it.
#include <memory>

#include "platform/ui/Controls.h"
#include "ui/controls/ZeqWnd.h"

namespace Zeq::Ng {

class CHyperlinkButton : public CZeqWnd<Platform::CStatic>
{
public:
    CHyperlinkButton();
    ~CHyperlinkButton() override;

    // Both take effect at the next repaint.
    void SetLinkColor(Platform::COLORREF colour) { crLink = colour; }
    void SetUnderlineOnHover(bool bOnHover) { bUnderlineOnHover = bOnHover; }

    void Draw(Platform::CDC& dc) override;

    // The text as last drawn, from the client area's top-left corner.
    const Platform::RECT& GetTextRect() const { return m_rcText; }
    bool IsHovering() const { return bHover; }

protected:
    void PreSubclassWindow() override;
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    void OnMouseLeave();
    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<Platform::CFont> m_pNormalFont;
    std::unique_ptr<Platform::CFont> m_pUnderlinedFont;
    Platform::RECT m_rcText;
    bool bHover = false;
    bool bUnderlineOnHover = false;
    Platform::COLORREF crLink = 0xFF0000;
};

} // namespace Zeq::Ng
