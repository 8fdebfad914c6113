#pragma once
// Whether a modifier key is held now, as the toolkit last saw the keyboard
// (GetKeyState's high bit). GUI thread only.
#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

// VK_SHIFT, VK_CONTROL or VK_MENU; false for any other key.
bool IsKeyDown(UINT uiVirtualKey);

} // namespace Zeq::Platform
