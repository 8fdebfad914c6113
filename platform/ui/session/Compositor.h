#pragma once
// Whether a compositing manager runs on the X display, so that window alpha
// shows at all (it owns the selection _NET_WM_CM_S<screen>).
#include <string>

#include "platform/ui/session/XConnection.h"

namespace Zeq::Platform {

class CCompositor
{
public:
    // Empty: $DISPLAY. Without a display there is no compositor.
    explicit CCompositor(const std::string& sDisplay);

    bool IsRunning() const;

private:
    CXConnection m_x;
    unsigned long m_atom = 0;
};

} // namespace Zeq::Platform
