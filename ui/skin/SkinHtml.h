#pragma once
// A framed box of its own class "SkinHtml" that shows its window text in
// the HTML subset of CHtmlDraw, with a close box at its top right (the start
// pane's tip box). The owner hears of the close box and of link clicks
// through ISkinHtml; links are reported, never opened. GUI thread only.
#include <string>
#include <string_view>

#include "platform/ui/Wnd.h"
#include "ui/controls/HtmlDraw.h"

namespace Zeq::Ng {

class CSkinHtml;

class ISkinHtml
{
public:
    virtual ~ISkinHtml() = default;
    virtual void OnHtmlClosed(CSkinHtml* pHtml) = 0;
    virtual void OnHtmlLink(CSkinHtml* pHtml, const std::string& sTarget) = 0;
};

class CSkinHtml : public Platform::CWnd
{
public:
    static constexpr const char* kClassName = "SkinHtml";
    static constexpr int kCloseBoxSize = 16;

    CSkinHtml();
    ~CSkinHtml() override;

    bool Create(std::string_view sText, Platform::DWORD dwStyle, const Platform::RECT& rect, Platform::CWnd* pParent,
        Platform::UINT uiId);

    // Back to the system colours, no picture and not enabled, then
    // "Enabled", "bkcolor", "textcolor", "bkimage" and "bordercolor" of
    // path[@id='id'], each only where given.
    void LoadFromSkin(const std::string& sPath, const std::string& sId);

    void SetListener(ISkinHtml* pListener) { m_pListener = pListener; }
    void SetUserData(void* pData) { m_pUserData = pData; }
    void* GetUserData() const { return m_pUserData; }
    // The skin's "Enabled", kept for the owner.
    bool IsEnabled() const { return m_bEnabled; }

    Platform::COLORREF GetBkColor() const { return m_bkColor; }
    Platform::COLORREF GetTextColor() const { return m_textColor; }
    // The skin's border colour; the text colour when the skin gives none.
    Platform::COLORREF GetOutlineColor() const { return m_bBorderColor ? m_borderColor : m_textColor; }
    const std::string& GetBkImage() const { return m_sBkImage; }
    // As placed by the last paint.
    const Platform::RECT& GetCloseBox() const { return m_rcClose; }
    const CHtmlDraw& GetHtml() const { return m_renderer; }

protected:
    void PreSubclassWindow() override;
    bool OnEraseBkgnd(Platform::CDC* pDC);
    void OnPaint();
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    DECLARE_MESSAGE_MAP()

private:
    void ResetLook();

    CHtmlDraw m_renderer;
    Platform::COLORREF m_bkColor;
    Platform::COLORREF m_textColor;
    std::string m_sBkImage;
    bool m_bBorderColor = false;
    Platform::COLORREF m_borderColor = 0;
    Platform::RECT m_rcClose;
    ISkinHtml* m_pListener = nullptr;
    void* m_pUserData = nullptr;
    bool m_bEnabled = false;
};

} // namespace Zeq::Ng
