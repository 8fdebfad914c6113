#pragma once
// A small bordered pop-up in tooltip colours that unrolls downward from a
// point and shows an HTML text: input hints under dialog fields, and hover
// tips that appear when the pointer rests on a window and go when it moves.
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Wnd.h"
#include "ui/controls/HtmlText.h"

namespace Zeq::Ng {

class CInfoWnd : public Platform::CWnd
{
public:
    CInfoWnd();
    ~CInfoWnd() override;

    // The anchor dialog is also the pop-up's owner. True when the pop-up
    // exists.
    bool Create(Platform::CWnd* pAnchor);
    // Hover times below 100 ms count as 100 ms.
    bool CreateHoverTip(Platform::CWnd* pAnchor, Platform::UINT uiHoverMs, std::string_view sText);
    // Set: a delayed show does not wait for the pointer over the anchor, and
    // the pop-up stays when the pointer leaves.
    void SetCloseAlways(bool bIndependent) { m_bIndependent = bIndependent; }

    // printf-style; the pop-up goes at the window's bottom-left corner, the
    // anchor dialog's control's, or the screen point.
    void ShowFormatted(Platform::CWnd* pWnd, Platform::UINT uiDelayMs, const char* pszFormat, ...)
        __attribute__((format(printf, 4, 5)));
    void ShowFormattedAt(Platform::UINT uiControlId, Platform::UINT uiDelayMs, const char* pszFormat, ...)
        __attribute__((format(printf, 4, 5)));
    void ShowFormattedAtPoint(int32_t x, int32_t y, Platform::UINT uiDelayMs, const char* pszFormat, ...)
        __attribute__((format(printf, 5, 6)));
    void Show(Platform::POINT point, Platform::UINT uiDelayMs, std::string_view sText);
    const std::string& GetText() const { return m_strText; }
    void FadeOut();

    static constexpr int32_t kMeasureWidth = 250;
    static constexpr int kUnrollSteps = 10;
    static constexpr Platform::UINT kUnrollMs = 25;
    static constexpr Platform::UINT kWatchMs = 100;
    static constexpr Platform::UINT kMinHoverMs = 100;
    static constexpr Platform::UINT kFadeMs = 500;

protected:
    void OnPaint();
    void OnTimer(Platform::UINT_PTR uiIdEvent);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    enum : Platform::UINT_PTR {
        kTimerWatch = 1,
        kTimerDelay = 2,
        kTimerUnroll = 3,
        kTimerHoverWait = 10,
        kTimerHoverRest = 11,
        kTimerHoverShown = 12,
    };

    bool CreatePopup(Platform::CWnd* pAnchor);
    void ShowNow();
    // At the window's bottom-left corner; nothing for no window.
    void ShowBelowV(Platform::CWnd* pWnd, Platform::UINT uiDelayMs, const char* pszFormat, va_list args)
        __attribute__((format(printf, 4, 0)));
    void ShowFormattedV(Platform::POINT point, Platform::UINT uiDelayMs, const char* pszFormat, va_list args)
        __attribute__((format(printf, 4, 0)));
    CWnd* WindowUnderCursor() const;
    bool RestsOnAnchor() const;

    Platform::COLORREF m_crBack;
    Platform::CWnd* m_pAnchor = nullptr;
    std::unique_ptr<IHtmlText> m_pHtml;
    std::string m_strText;
    Platform::POINT m_position;
    bool m_bIndependent = false;
    int32_t m_iStep = 0;
    double m_dStepHeight = 0;
    int32_t m_iFullHeight = 0;
    int32_t m_iWidth = 0;
    Platform::UINT m_uiHoverMs = 0;
};

} // namespace Zeq::Ng
