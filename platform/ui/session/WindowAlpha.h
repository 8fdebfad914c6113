#pragma once
// A window's constant alpha and its picture as it looks now, for fading
// pop-ups. The alpha shows only under a compositor (Compositor.h). GUI
// thread only.
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

// 255 opaque, 0 invisible; false when wnd is no window of the layer.
bool SetWindowAlpha(CWnd& wnd, BYTE alpha);
// The window's picture as a 32-bit bitmap of its size.
bool GrabWindowPicture(const CWnd& wnd, CBitmap* pBitmap);

} // namespace Zeq::Platform
