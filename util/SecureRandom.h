#pragma once
// Random bytes from the system's secure source (getrandom) for keys and any
// other secret. Any thread may call.
#include <cstddef>
#include <cstdint>

namespace Zeq::Ng {

// Fills the buffer; false only when the system source fails.
bool GetSecureRandomBytes(void* pBuffer, size_t uiLength);

} // namespace Zeq::Ng
