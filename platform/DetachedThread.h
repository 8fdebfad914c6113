#pragma once
// A thread nobody waits for, named and with its own signal stack like every
// CThread, so that a stack overflow on it still leaves a crash record.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Zeq::Platform {

// The size of the signal stack every thread of ours gets.
inline constexpr size_t kSignalStackSize = 128 * 1024;

// False, with the reason in sError, when the system refuses a thread.
bool StartDetachedThread(std::string_view sName, std::function<void()> body, std::string& sError);

} // namespace Zeq::Platform
