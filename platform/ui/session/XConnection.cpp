/*
 * Opens an X display in the constructor and closes it in the destructor; a failed open leaves the
 * null that IsOpen() reports.
 */
#include "platform/ui/session/XConnection.h"

#include <cstdlib>

#include <X11/Xlib.h>

namespace Zeq::Platform {

CXConnection::CXConnection(const std::string& sDisplay)
{
    const char* pszDisplay = sDisplay.empty() ? getenv("DISPLAY") : sDisplay.c_str();
    if (pszDisplay != nullptr && *pszDisplay != '\0')
        m_pDisplay = XOpenDisplay(pszDisplay);
}

CXConnection::~CXConnection()
{
    if (m_pDisplay != nullptr)
        XCloseDisplay(m_pDisplay);
}

} // namespace Zeq::Platform
