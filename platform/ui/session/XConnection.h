#pragma once
// An X connection of our own, apart from Qt's, so the session adapters work
// whatever platform plugin Qt runs on and see their own events.
#include <string>

struct _XDisplay;

namespace Zeq::Platform {

class CXConnection
{
public:
    // Empty: the display $DISPLAY names. Not open when there is none.
    explicit CXConnection(const std::string& sDisplay);
    ~CXConnection();
    CXConnection(const CXConnection&) = delete;
    CXConnection& operator=(const CXConnection&) = delete;

    bool IsOpen() const { return m_pDisplay != nullptr; }
    _XDisplay* Get() const { return m_pDisplay; }

private:
    _XDisplay* m_pDisplay = nullptr;
};

} // namespace Zeq::Platform
