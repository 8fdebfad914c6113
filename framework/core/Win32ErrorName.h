#pragma once
// The symbolic names of the Windows error codes that the application's
// classes put beside the numbers in their log and error lines. Any thread.
#include <cstdint>

namespace Zeq::Ng {

// The code with all bits set stands for the calling thread's last error.
inline constexpr uint32_t kLastErrorCode = 0xFFFFFFFFu;

// The name of a code ("ERROR_ACCESS_DENIED"); "Unspecified error" for a code
// the program does not name. Never null.
const char* GetWin32ErrorName(uint32_t uiCode);

} // namespace Zeq::Ng
