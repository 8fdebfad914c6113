#pragma once
// In place of a thread keyboard hook: an application-wide filter that tells
// its watchers of every key press in the program's windows (repeats too);
// the windows still get their keys. The filter is installed while at least
// one watch exists. GUI thread only.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Zeq::Platform {

using HKEYWATCH = uint64_t;

// 0 when no application exists.
HKEYWATCH AddKeyPressWatch(std::function<void()> onKeyPress);
bool RemoveKeyPressWatch(HKEYWATCH hWatch);
size_t GetKeyPressWatchCount();

} // namespace Zeq::Platform
