/*
 * Converts a server's heartbeat interval to milliseconds and refuses unknown units and values
 * outside the allowed range.
 */
#include "client/kernel/HeartbeatInterval.h"

#include <limits>

namespace Zeq::Ng {

EHeartbeatInterval ConvertHeartbeatInterval(uint16_t uiUnit, int32_t iValue, uint32_t& uiMs)
{
    int64_t iUnitMs = 0;
    switch (uiUnit) {
    case 2:
        iUnitMs = 1;
        break;
    case 3:
        iUnitMs = 1000;
        break;
    case 4:
        iUnitMs = 60000;
        break;
    case 5:
        iUnitMs = 3600000;
        break;
    default:
        return EHeartbeatInterval::unknownUnit;
    }
    // Multiplied in 64 bits, as hours soon pass 32: 1193 hours are 4294800000 ms and still fit,
    // 1194 hours are 4298400000 and are out of range.
    const int64_t iMs = int64_t {iValue} * iUnitMs;
    if (iMs < kMinHeartbeatIntervalMs || iMs > std::numeric_limits<uint32_t>::max())
        return EHeartbeatInterval::outOfRange;
    uiMs = static_cast<uint32_t>(iMs);
    return EHeartbeatInterval::ok;
}

} // namespace Zeq::Ng
