#pragma once
// What both taskbar pop-ups share: a top-most, never activated tool window
// that slides up out of the bottom edge of the screen to the bottom-right
// corner of the work area while it fades in, stays a while (longer while
// the pointer rests on it) and slides back down fading out; the skin's
// pop-up background; an optional close box; and closing with a fading copy.
// User-interface thread only.
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CTaskbarPopup : public Platform::CWnd
{
public:
    // The skin's pop-up picture (not owned; magenta shows through) and the
    // colour painted where there is none.
    struct TBackground
    {
        Platform::HBITMAP hBitmap = nullptr;
        Platform::COLORREF colour = Platform::GetSysColor(Platform::COLOR_3DFACE);
    };

    static constexpr Platform::UINT_PTR kSlideInTimer = 4;
    static constexpr Platform::UINT_PTR kDisplayTimer = 5;
    static constexpr Platform::UINT_PTR kSlideOutTimer = 6;
    static constexpr Platform::UINT kSlideMs = 25;
    static constexpr Platform::UINT kDisplayMs = 500;
    static constexpr int32_t kSlideSteps = 20;
    // Display ticks before sliding out: untouched, and at most while hovered.
    static constexpr int32_t kIdleTicks = 10;
    static constexpr int32_t kHoverTicks = 120;
    static constexpr Platform::UINT kCloseFadeMs = 1500;
    static constexpr int32_t kDefaultSize = 200;
    static constexpr int32_t kTextMargin = 10;
    static constexpr Platform::COLORREF kKeyColour = Platform::RGB(255, 0, 255);

    ~CTaskbarPopup() override;

    // 0 opaque to 100 invisible, as a window alpha: 255 - 2.55 * percent.
    static Platform::BYTE AlphaOfTransparency(int32_t iPercent);

    void DisableAutoClose() { m_bAutoClose = false; }
    void SetCloseBox(bool bShow);

    const Platform::RECT& GetStartRect() const { return m_rcStart; }
    const Platform::RECT& GetTargetRect() const { return m_rcTarget; }

protected:
    CTaskbarPopup() = default;

    // Hidden, of the background picture's size (else 200 x 200).
    bool CreatePopup(Platform::CWnd* pParent, const TBackground& background);
    virtual const TBackground& Background() const = 0;
    // The slide-out reached the screen's edge and the window is hidden;
    // true when the object is gone.
    virtual bool OnSlidOut() = 0;

    // Starts the slide-in from below the screen to the work area's corner,
    // iLift window heights higher.
    void SlideIn(int32_t iLift);
    // Starts the fading copy and hides at once; false when the window was
    // not shown.
    bool FadeAway();
    void SetTransparency(int32_t iPercent);
    bool IsMouseOver() const;

    // The background, then transparent text in the stock variable font.
    void PaintBackground(Platform::CDC& dc, const Platform::RECT& client);
    void PaintCloseBox(Platform::CDC& dc, const Platform::RECT& client);
    bool InCloseBox(Platform::POINT point) const;
    bool IsCursorInCloseBox() const;
    void RedrawCloseBox();

    void OnTimer(Platform::UINT_PTR uiId);
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    DECLARE_MESSAGE_MAP()

    bool m_bAutoClose = true;
    bool m_bClosePressed = false;
    bool m_bCloseHot = false;
    bool m_bCloseBox = false;
    // (0, 0, width, height) of the window, known from its creation on.
    Platform::RECT m_rcSize;

private:
    // One slide step of timer 4 or 6; true when the window reached its end.
    bool SlideStep(bool bIn);
    int32_t StepSize() const;

    int32_t m_iTicks = 0;
    Platform::RECT m_rcClose;
    Platform::RECT m_rcStart;
    Platform::RECT m_rcTarget;
    // Where the slide has put the window: the window's own rectangle lags
    // behind moves under some window systems, and steps taken from it
    // would crawl.
    Platform::RECT m_rcSlide;
};

} // namespace Zeq::Ng
