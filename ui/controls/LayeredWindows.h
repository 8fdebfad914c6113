#pragma once
// What fading windows needs of the window system: whether a compositor
// shows window alpha at all, a window's picture as it looks now, and a
// window's constant alpha. Without an installed implementation there are no
// layered windows, and callers take their paths for a system without them.
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class ILayeredWindows
{
public:
    virtual ~ILayeredWindows() = default;
    virtual bool HasCompositor() const = 0;
    // The window's appearance now, as a 32-bit bitmap of its size.
    virtual bool Snapshot(const Platform::CWnd& wnd, Platform::CBitmap* pBitmap) = 0;
    // 255 opaque, 0 invisible; the whole window.
    virtual bool SetAlpha(Platform::CWnd& wnd, Platform::BYTE alpha) = 0;
};

// The implementation in use. GUI thread only.
ILayeredWindows& GetLayeredWindows();
// nullptr restores the one without layered windows; the implementation
// must outlive its installation.
void SetLayeredWindows(ILayeredWindows* pLayered);

} // namespace Zeq::Ng
