#pragma once
// For tests: what the toolkit delivers to a window while a drag passes over
// it and drops, with data of one format; a real drag needs a real pointer.
#include <string>
#include <vector>

#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

// Enters the window and moves over the points in its client coordinates;
// whether the last move was accepted.
bool DragOver(CWnd& target, const std::vector<POINT>& points, const std::string& sFormat, const std::string& sBytes);
// Enters, moves to the point and drops there; whether the drop was taken.
bool DragAndDrop(CWnd& target, POINT point, const std::string& sFormat, const std::string& sBytes);
// The pointer leaves the window during a drag.
void DragLeave(CWnd& target);

} // namespace Zeq::Platform
