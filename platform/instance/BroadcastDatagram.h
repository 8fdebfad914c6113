#pragma once
// The datagram that carries one broadcast of a registered window message
// between the client processes of a user, little-endian:
//   "ZDB1"                     4 bytes
//   name length                1 byte, 1 to 255
//   name                       no NUL byte
//   wParam                     8 bytes, unsigned
//   lParam                     8 bytes, signed
//   value length               2 bytes, 0 to kMaxBroadcastValue
//   value
// Nothing may follow. Any thread may call.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Zeq::Platform {

inline constexpr size_t kMaxBroadcastName = 255;
inline constexpr size_t kMaxBroadcastValue = 4096;
inline constexpr size_t kMaxBroadcastDatagram = 4 + 1 + kMaxBroadcastName + 8 + 8 + 2 + kMaxBroadcastValue;

struct TBroadcast
{
    std::string sName;
    uint64_t uiWParam = 0;
    int64_t iLParam = 0;
    // Text handed over with the message, such as the number to call.
    std::string sValue;
};

// False when the name or value breaks the limits above.
bool EncodeBroadcast(const TBroadcast& broadcast, std::string& sDatagram);
// False for anything but one whole datagram of the form above.
bool DecodeBroadcast(const void* pData, size_t uiSize, TBroadcast& broadcast);

} // namespace Zeq::Platform
