#pragma once
// Drag and drop of the program's own data between its windows: the data is
// bytes in a format named by the program ("application/x-..."). A window
// that takes drops registers a target, which hears of the pointer over it
// and of the drop in its client coordinates, and only for data that carries
// its format; anything else is refused before it asks. Free of any toolkit;
// GUI thread only.
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

class IDropTarget
{
public:
    // The pointer is over the window with the format's bytes; true accepts
    // a drop here.
    virtual bool OnDragOver(POINT point, const std::string& sBytes) = 0;
    // The pointer left the window, or the drag ended elsewhere.
    virtual void OnDragLeave() = 0;
    // True when the drop was taken.
    virtual bool OnDrop(POINT point, const std::string& sBytes) = 0;

protected:
    ~IDropTarget() = default;
};

// pTarget nullptr stops taking drops. False for a window of another thread
// or none.
bool RegisterDropTarget(CWnd& wnd, std::string_view sFormat, IDropTarget* pTarget);

// Drags the bytes from the window until the button is released: over a
// target of the format, hCursor (nullptr: the toolkit's own) while it
// accepts. True when a target took the drop.
bool DoDragDrop(CWnd& source, std::string_view sFormat, const std::string& sBytes, HCURSOR hCursor);

// For tests: runs instead of the toolkit's drag, which follows a real
// pointer; nullptr restores it. It gets the source, the format and the bytes
// and answers whether the drop was taken.
using TDragRunner = std::function<bool(CWnd& source, const std::string& sFormat, const std::string& sBytes)>;
void SetDragRunner(TDragRunner runner);

} // namespace Zeq::Platform
