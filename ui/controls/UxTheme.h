#pragma once
// Themed parts for the owner-drawn check box, radio button and slider. The
// application's style is the theme, so a theme is always available; the
// owning control opens its class ("Button" or "TRACKBAR") and draws through
// the operations below, passing its DC.
#include <cstdint>
#include <string_view>

#include "platform/ui/Dc.h"

namespace Zeq::Ng {

using HTHEME = uintptr_t;

// GetThemePartSize: the size the part is drawn in.
inline constexpr int TS_DRAW = 2;

class CUxTheme
{
public:
    CUxTheme() = default;
    ~CUxTheme();
    CUxTheme(const CUxTheme&) = delete;
    CUxTheme& operator=(const CUxTheme&) = delete;

    // True for a class the style draws ("Button", "TRACKBAR", any case);
    // the theme handle is then non-zero. hWnd is the owning control.
    bool Open(Platform::HWND hWnd, std::string_view sClassList);

    bool DrawThemeBackground(Platform::CDC& dc, int iPartId, int iStateId, const Platform::RECT& rect) const;
    // The area inside the part's frame: the whole rectangle for the parts
    // the style draws here.
    bool GetThemeBackgroundContentRect(Platform::CDC& dc, int iPartId, int iStateId, const Platform::RECT& bounds,
        Platform::RECT* pContent) const;
    bool GetThemePartSize(Platform::CDC& dc, int iPartId, int iStateId, int iSize, Platform::SIZE* pSize) const;

    HTHEME m_hTheme = 0;
    bool bAvailable = true;

private:
    Platform::EThemeClass m_class = Platform::EThemeClass::Button;
};

} // namespace Zeq::Ng
