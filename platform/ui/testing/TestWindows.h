#pragma once
// Windows the user-interface tests of every folder paint and count with,
// and where a window stands.
#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

// Red and green stripes, 10 pixels wide, red first, across the client area:
// x / 10 even is red.
class CStripedWindow : public CWnd
{
public:
    static constexpr COLORREF kRed = RGB(255, 0, 0);
    static constexpr COLORREF kGreen = RGB(0, 255, 0);

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()
};

// Counts the WM_PAINT messages a window class gets.
template<class TWnd> class CPaintCounted : public TWnd
{
public:
    using TWnd::TWnd;
    int m_iPaints = 0;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uiMsg == WM_PAINT)
            ++m_iPaints;
        return TWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

// The window's rectangle on the screen.
inline RECT WindowRect(const CWnd& wnd)
{
    RECT rect;
    wnd.GetWindowRect(&rect);
    return rect;
}

} // namespace Zeq::Platform
