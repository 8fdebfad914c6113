#pragma once
// The heartbeat interval that a server's HeartbeatIntervalV1 element gives.
#include <cstdint>

namespace Zeq::Ng {

// No heartbeat runs faster: shorter intervals would flood the server. The
// web configuration's interval counts only above 900 ms; the same floor holds
// for what the server sends.
inline constexpr uint32_t kMinHeartbeatIntervalMs = 901;

enum class EHeartbeatInterval {
    ok,
    unknownUnit,
    outOfRange,
};

// Units 2 milliseconds, 3 seconds, 4 minutes, 5 hours. uiMs is written only
// when the result is ok; an interval below kMinHeartbeatIntervalMs or beyond
// 32 bits (a negative value included) is out of range.
EHeartbeatInterval ConvertHeartbeatInterval(uint16_t uiUnit, int32_t iValue, uint32_t& uiMs);

} // namespace Zeq::Ng
