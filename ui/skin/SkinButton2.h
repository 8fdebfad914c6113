#pragma once
// The image button of the skinned windows: one of three images by state
// (magenta keyed out), an optional caption at one of nine places in a
// colour by state, a hover colour and an optional hand cursor. Pressed
// without a pressed image, the image (and with fix-text the caption) is
// drawn one pixel right and down; the window itself stays put.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "ui/controls/GdiImage.h"

namespace Zeq::Ng {

class CSkinButton2 : public Platform::CButton
{
public:
    static constexpr Platform::COLORREF kKeyColour = Platform::RGB(255, 0, 255);

    CSkinButton2();
    ~CSkinButton2() override;

    // Copies the given images (any may be null) and keys out pTransparent
    // on the copies. With a normal image the window takes its size in
    // place, and without a disabled image a grey copy of the normal image
    // as given stands in.
    void SetImages(const CGdiImage* pNormal, const CGdiImage* pPressed, const CGdiImage* pDisabled,
        const Platform::COLORREF* pTransparent);
    // The normal image only, keyed with magenta.
    void SetBitmap(Platform::HBITMAP hBitmap);

    // 0 no caption; 1 centre; 2 to 9 top-left, top, top-right, left, right,
    // bottom-left, bottom, bottom-right.
    void SetTextLocation(int iLocation);
    void SetTextMargins(int iHorizontal, int iVertical);
    // A null normal colour is COLOR_BTNTEXT; a null pressed or hover colour
    // is the normal one.
    void SetTextColors(const Platform::COLORREF* pNormal, const Platform::COLORREF* pPressed,
        const Platform::COLORREF* pHover);
    // An empty name is the stock font again.
    void SetFontName(const std::string& sFaceName);
    // Heights; -1 is the stock font. Neither given: the stock font's height.
    void SetFontSize(const int* pNormal, const int* pPressed);
    void SetFixText(bool bFixText);
    void SetHandCursor(bool bHand) { m_bHandCursor = bHand; }
    void SetCaption(const std::string& sCaption);
    void SetChecked(bool bChecked);
    bool IsChecked() const { return m_bChecked; }

    void SetSkinId(const std::string& sId) { m_sSkinId = sId; }
    const std::string& GetSkinId() const { return m_sSkinId; }
    bool IsHovering() const { return m_bHover; }
    bool HasBackgroundCache() const { return m_bBackgroundValid; }
    const CGdiImage* GetDisabledImage() const { return m_pDisabled.get(); }
    const Platform::CFont& GetNormalFont() const { return m_font; }
    const Platform::CFont& GetPressedFont() const { return m_fontPressed; }
    // The caption's extent as last drawn, from the origin, widened by the
    // horizontal margin.
    const Platform::RECT& GetTextExtent() const { return m_rcTextExtent; }

    // The caption of the given size at its place in the client.
    static Platform::RECT PlaceCaption(
        Platform::SIZE client, Platform::SIZE text, int iLocation, int iHorizontalMargin, int iVerticalMargin);

    void DrawItem(Platform::LPDRAWITEMSTRUCT pItem) override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;

protected:
    void PreSubclassWindow() override;
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    void OnMouseLeave();
    void OnKillFocus(Platform::CWnd* pNewWnd);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnSize(Platform::UINT uiType, int iWidth, int iHeight);
    Platform::LRESULT OnMove(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnMButtonDown(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Repaint();
    void EndHover();
    void DropBackground();
    void DrawBackground(Platform::CDC* pDC, const Platform::RECT& client);

    Platform::RECT m_rcTextExtent;
    std::string m_sCaption;
    std::unique_ptr<CGdiImage> m_pNormal;
    std::unique_ptr<CGdiImage> m_pPressed;
    std::unique_ptr<CGdiImage> m_pDisabled;
    bool m_bChecked = false;
    int m_iTextLocation = 0;
    int m_iHorizontalMargin = 0;
    int m_iVerticalMargin = 0;
    Platform::COLORREF m_normalColour;
    Platform::COLORREF m_pressedColour;
    Platform::COLORREF m_hoverColour;
    Platform::CFont m_font;
    Platform::CFont m_fontPressed;
    bool m_bFixText = false;
    bool m_bHandCursor = false;
    std::string m_sSkinId;
    bool m_bHover = false;
    bool m_bBackgroundValid = false;
    Platform::CBitmap m_background;
};

} // namespace Zeq::Ng
