#pragma once
// The base of dialogs that translate themselves when they open and may
// carry a caption band of their own: a white band across the top of the
// client area with a bold title, by which the dialog can be dragged. The
// band is added below the template's layout: the window grows and every
// control moves down by the band's height. User-interface thread only.
#include <memory>
#include <string>
#include <string_view>

#include "client/kernel/TextFormat.h"
#include "platform/ui/Dialog.h"

namespace Zeq::Ng {

class CCaptionDialog : public Platform::CDialog
{
public:
    static constexpr int kCaptionHeight = 54;
    static constexpr int kTextLeft = 10;

    CCaptionDialog(Platform::UINT uiTemplateId, Platform::CWnd* pParent);
    ~CCaptionDialog() override;

    // Shows the band kCaptionHeight high with the text formatted
    // printf-style from the arguments (a directive without an argument
    // stays empty).
    template<class... TArgs> void SetCaptionText(std::string_view sFormat, const TArgs&... args)
    {
        SetCaption(FormatTextWith(sFormat, args...));
    }
    // Once only: a later call, with any height, changes nothing.
    void EnableCaption(int iHeight);

    bool IsCaptionShown() const { return m_bCaptionShown; }
    int GetCaptionHeight() const { return m_iCaptionHeight; }
    const std::string& GetCaptionText() const { return m_sCaptionText; }

protected:
    bool OnInitDialog() override;
    void OnPaint();
    bool OnEraseBkgnd(Platform::CDC* pDC);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    // Derived dialogs that handle WM_DESTROY call it.
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void SetCaption(std::string sText);

    bool m_bCaptionShown = false;
    int m_iCaptionHeight = -1;
    Platform::COLORREF m_captionColor = 0xFFFFFF;
    std::unique_ptr<Platform::CFont> m_pCaptionFont;
    Platform::COLORREF m_captionTextColor;
    std::string m_sCaptionText;
    // Known from the first background paint with the band shown.
    Platform::RECT m_rcCaption {};
};

} // namespace Zeq::Ng
