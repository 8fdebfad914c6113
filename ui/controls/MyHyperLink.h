#pragma once
// A static text made a web link: underlined in the link colour over its
// dialog, the hand cursor, an optional tooltip. A click opens the address
// with the user-interface language appended, or only tells the parent
// (WM_USER + 101 with the control id) when asked to; either way the link
// counts as visited. Bound to a template's static by subclassing.
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"

namespace Zeq::Ng {

// What the parent hears of a click with the notify-parent flag.
inline constexpr Platform::UINT WM_HYPERLINK_CLICKED = Platform::WM_USER + 101;

// Opens a web address of the service through the application's OpenUrl,
// with "languagecode=" and the translator's two-letter code added to its
// query. False when no application services are installed.
bool OpenUrlWithLanguageCode(const std::string& sUrl);

class CMyHyperLink : public Platform::CStatic
{
public:
    CMyHyperLink();
    ~CMyHyperLink() override;

    void SetURL(std::string sUrl) { m_sUrl = std::move(sUrl); }
    const std::string& GetURL() const { return m_sUrl; }
    void SetNotifyParent(bool bNotify) { m_bNotifyParent = bNotify; }
    // The label, also made the window text.
    void SetText(std::string_view sText);
    const std::string& GetText() const { return m_sText; }
    void EnableTooltip(bool bEnable);
    // Takes effect only while the tooltip is enabled.
    void SetTooltipText(std::string_view sText);
    void SetTooltipTextColor(Platform::COLORREF colour);
    void SetTooltipBkColor(Platform::COLORREF colour);
    // Only the link colour paints; the others are kept for callers.
    void SetLinkColor(Platform::COLORREF colour) { m_crLink = colour; }
    void SetHoverColor(Platform::COLORREF colour) { m_crHover = colour; }
    void SetVisitedColor(Platform::COLORREF colour) { m_crVisited = colour; }
    void SetBackgroundColor(Platform::COLORREF colour) { m_crBackground = colour; }
    Platform::COLORREF GetLinkColor() const { return m_crLink; }
    bool IsVisited() const { return m_bVisited; }

protected:
    void PreSubclassWindow() override;
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    Platform::HBRUSH CtlColor(Platform::CDC* pDC, Platform::UINT uiCtlColor);
    void OnClicked();
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool m_bNotifyParent = false;
    Platform::HCURSOR m_hCursor = nullptr;
    bool m_bTooltipEnabled = false;
    std::unique_ptr<Platform::CFont> m_pUnderlineFont;
    Platform::CToolTipCtrl m_toolTip;
    std::string m_sText;
    std::string m_sUrl;
    Platform::COLORREF m_crBackground;
    Platform::COLORREF m_crHover;
    Platform::COLORREF m_crLink;
    Platform::COLORREF m_crVisited;
    bool m_bVisited = false;
};

} // namespace Zeq::Ng
