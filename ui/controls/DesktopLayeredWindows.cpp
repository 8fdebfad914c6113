/*
 * Implements the layered-window interface by forwarding: the compositor question goes to a member
 * built for the given display, while pictures and alpha go to the platform's window functions.
 */
#include "ui/controls/DesktopLayeredWindows.h"

#include "platform/ui/session/WindowAlpha.h"

namespace Zeq::Ng {

CDesktopLayeredWindows::CDesktopLayeredWindows(const std::string& sDisplay) : m_compositor(sDisplay) { }

bool CDesktopLayeredWindows::HasCompositor() const
{
    return m_compositor.IsRunning();
}

bool CDesktopLayeredWindows::Snapshot(const Platform::CWnd& wnd, Platform::CBitmap* pBitmap)
{
    return Platform::GrabWindowPicture(wnd, pBitmap);
}

bool CDesktopLayeredWindows::SetAlpha(Platform::CWnd& wnd, Platform::BYTE alpha)
{
    return Platform::SetWindowAlpha(wnd, alpha);
}

} // namespace Zeq::Ng
