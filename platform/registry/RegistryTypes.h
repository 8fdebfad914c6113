#pragma once
// Value types, hives and result codes of the registry layer. The codes are the
// Windows error numbers, so callers written against the Windows registry keep
// testing the same numbers.
#include "platform/WinError.h"

#include <cstdint>
#include <string>

namespace Zeq::Platform::Registry {

// Value types.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_DWORD_BIG_ENDIAN = 5;
inline constexpr uint32_t REG_LINK = 6;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

// Result codes beyond the common ones of platform/WinError.h.
inline constexpr uint32_t ERROR_BADDB = 1009;
inline constexpr uint32_t ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr uint32_t ERROR_KEY_DELETED = 1018;

// The two hives; both belong to the user here.
enum class EHive { eCurrentUser, eLocalMachine };

// Longest key name component, in characters.
inline constexpr size_t kMaxKeyNameLength = 255;
// Longest value name, in characters, and largest value data, in bytes.
inline constexpr size_t kMaxValueNameLength = 16383;
inline constexpr size_t kMaxValueSize = 1024 * 1024;

// "REG_SZ" for REG_SZ, ..., "REG_UNKNOWN" for a number without a name.
const char* GetValueTypeName(uint32_t uiType);

// The value type of a name such as "REG_DWORD"; false when it names none.
bool ParseValueTypeName(const std::string& sName, uint32_t& uiType);

// The message of a result code, or the code in decimal when it has none.
std::string GetRegistryErrorText(uint32_t uiError);

} // namespace Zeq::Platform::Registry
