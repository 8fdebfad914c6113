#pragma once
// An underlined static of the skinned panes that opens its URL when
// clicked, or tells its parent instead, in link, hover and visited colours,
// with an optional tooltip. GUI thread only.
#include <string>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

namespace Zeq::Ng {

class CSkinHyperlink : public Platform::CStatic
{
public:
    // Sent to the parent with the control id and 0 when notify-parent is set.
    static constexpr Platform::UINT kClickedMessage = Platform::WM_USER + 101;
    // The one tool of the tooltip, over the whole control.
    static constexpr Platform::UINT kToolId = 1001;

    CSkinHyperlink();
    ~CSkinHyperlink() override;

    void SetURL(const std::string& sUrl) { m_sUrl = sUrl; }
    const std::string& GetURL() const { return m_sUrl; }
    // Also the window text.
    void SetText(const std::string& sText);
    const std::string& GetText() const { return m_sText; }

    void SetLinkColor(Platform::COLORREF colour) { m_linkColor = colour; }
    void SetHoverColor(Platform::COLORREF colour) { m_hoverColor = colour; }
    void SetVisitedColor(Platform::COLORREF colour) { m_visitedColor = colour; }
    void SetNotifyParent(bool bNotify) { m_bNotifyParent = bNotify; }

    void EnableTooltip(bool bEnable) { m_bTooltip = bEnable; }
    // Only while the tooltip is enabled.
    void SetTooltipText(const std::string& sText);
    void SetTooltipBkColor(Platform::COLORREF colour);
    void SetTooltipTextColor(Platform::COLORREF colour);

    // Opens the target with the desktop's program for it (ShellOpen's
    // rules); true when that program started.
    static bool OpenURL(const std::string& sTarget);

    bool IsHovering() const { return m_bHover; }
    bool IsVisited() const { return m_bVisited; }
    // The colour the text is drawn in now.
    Platform::COLORREF GetCurrentColor() const;

    bool PreTranslateMessage(Platform::MSG* pMsg) override;

protected:
    void PreSubclassWindow() override;
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnClicked();
    Platform::HBRUSH CtlColor(Platform::CDC* pDC, Platform::UINT uiCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    void Redraw();

    bool m_bNotifyParent = false;
    Platform::HCURSOR m_hHand = nullptr;
    bool m_bTooltip = false;
    bool m_bHover = false;
    bool m_bVisited = false;
    Platform::CFont m_underlinedFont;
    Platform::CToolTipCtrl m_tooltip;
    std::string m_sText;
    std::string m_sUrl;
    Platform::COLORREF m_hoverColor = 0x0000FF;
    Platform::COLORREF m_linkColor = 0xFF0000;
    Platform::COLORREF m_visitedColor = 0x8F2205;
};

} // namespace Zeq::Ng
