#pragma once
// Looking up registered message numbers without registering, for code that
// receives message names from outside the process and must not use up the
// range of RegisterWindowMessage. Any thread may call.
#include <string_view>

#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Platform {

// The number RegisterWindowMessage gave the name in this process; 0 when it
// has none.
UINT FindRegisteredWindowMessage(std::string_view sName);

} // namespace Zeq::Platform
