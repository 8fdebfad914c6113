#pragma once
// A round lamp in a static control, with an optional caption under it. It
// shows a lasting base colour or flashes another one for a while; a flash
// may be asked for from any thread and is then carried out on the owner's.
#include <atomic>
#include <string_view>
#include <thread>

#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"

namespace Zeq::Ng {

inline constexpr int LED_STYLE_GRADIENT = 0;
inline constexpr int LED_STYLE_FLAT = 1;
inline constexpr int LED_STYLE_RING = 2;
inline constexpr int LED_STYLE_RING_GRADIENT = 3;

class CLedCtrl : public Platform::CStatic
{
public:
    static constexpr Platform::UINT_PTR kFlashTimer = 1;

    CLedCtrl();
    ~CLedCtrl() override;

    // Takes the place of the parent's child with this id and makes the
    // calling thread the owner. False when there is no such child.
    bool CreateFromItem(Platform::DWORD dwStyle, Platform::CWnd* pParent, Platform::UINT uiId);

    // Owner thread only: ends a flash and shows this colour from now on.
    void SetColor(Platform::COLORREF colour);
    // Any thread: shows the colour for uiDurationMs, then the base colour.
    void Flash(Platform::COLORREF colour, Platform::UINT uiDurationMs);
    // Any thread: flashes a brighter form of the base colour.
    void FlashBright(Platform::UINT uiDurationMs);
    Platform::COLORREF GetColor() const { return m_current; }
    void SetStyle(int iStyle);
    void SetShadow(bool bShadow);
    void SetText(std::string_view sText);

    static Platform::COLORREF AdjustColor(Platform::COLORREF colour, int iBrightness, int iContrast);

    // Caption and lamp over the client rectangle; what the paint draws.
    void Draw(Platform::CDC& dc);
    const Platform::RECT& GetLampRect() const { return m_lampRect; }

protected:
    void OnPaint();
    void OnTimer(Platform::UINT_PTR uiIdEvent);
    Platform::LRESULT OnFlashRequest(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void DrawLamp(Platform::CDC& dc, const Platform::RECT& rect) const;
    void DrawGradientDisc(Platform::CDC& dc, const Platform::RECT& rect) const;
    void InvalidateLamp();

    Platform::COLORREF m_current = 0;
    // FlashBright reads the base and keeps the bright colour on any thread.
    std::atomic<Platform::COLORREF> m_base = 0;
    std::atomic<Platform::COLORREF> m_bright = 0;
    int m_iStyle = LED_STYLE_GRADIENT;
    bool m_bShadow = true;
    Platform::RECT m_lampRect {};
    std::thread::id m_owner;
};

} // namespace Zeq::Ng
