#pragma once
// Operating-system tests with their Linux meanings: the processor's and the
// system's word size, and whether the process runs with the rights of the
// system's administrator (effective user id 0). Any thread may call.
#include <cstdint>
#include <string_view>

namespace Zeq::Ng {

// The kinds of elevation a process can have.
enum ETokenElevationType : int32_t {
    eTokenElevationTypeDefault = 1, // an ordinary user
    eTokenElevationTypeFull = 2, // the administrator
    eTokenElevationTypeLimited = 3,
};

// True when the machine name of the system (as uname gives it) names a
// 64-bit processor.
bool IsMachine64Bit(std::string_view sMachine);
// The running system's processor is a 64-bit one.
bool IsProcessor64Bit();
// A 32-bit process on a 64-bit system; false when the system cannot tell.
bool IsWow64(bool& bWow64);
// False when the process's rights cannot be read.
bool GetTokenElevationType(ETokenElevationType& eType);
bool IsProcessElevated(bool& bElevated);

} // namespace Zeq::Ng
