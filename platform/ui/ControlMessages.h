#pragma once
// Inside the layer: the default processing of the controls' own messages.
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {

// False for a message the window's class does not take.
bool StandardControlMessage(CWindowRecord& record, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

} // namespace Zeq::Platform
