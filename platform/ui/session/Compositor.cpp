/*
 * Interns the default screen's compositing selection once, then asks the X server for its owner on
 * each call; without a display the atom stays 0.
 */
#include "platform/ui/session/Compositor.h"

#include <X11/Xlib.h>

namespace Zeq::Platform {

CCompositor::CCompositor(const std::string& sDisplay) : m_x(sDisplay)
{
    if (!m_x.IsOpen())
        return;
    const std::string sName = "_NET_WM_CM_S" + std::to_string(DefaultScreen(m_x.Get()));
    m_atom = XInternAtom(m_x.Get(), sName.c_str(), False);
}

bool CCompositor::IsRunning() const
{
    return m_atom != 0 && XGetSelectionOwner(m_x.Get(), m_atom) != None;
}

} // namespace Zeq::Platform
