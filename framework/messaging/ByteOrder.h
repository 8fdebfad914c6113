/*
 * Moves values one byte at a time with shifts, so neither the host's byte order nor the pointer's
 * alignment matters. The caller provides the 2, 4 or 8 bytes.
 */
#pragma once
// Big-endian reads and writes of the codec's wire format.
#include <cstdint>

namespace Zeq::Ng::Messaging {

inline void WriteUInt16(uint8_t* p, uint16_t uiValue)
{
    p[0] = static_cast<uint8_t>(uiValue >> 8);
    p[1] = static_cast<uint8_t>(uiValue);
}

inline void WriteUInt32(uint8_t* p, uint32_t uiValue)
{
    // Runs from the last byte to the first, taking the low bits each time: 0x01020304 becomes 01
    // 02 03 04.
    for (int i = 3; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(uiValue);
        uiValue >>= 8;
    }
}

inline void WriteUInt64(uint8_t* p, uint64_t uiValue)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(uiValue);
        uiValue >>= 8;
    }
}

inline uint16_t ReadUInt16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint32_t ReadUInt32(const uint8_t* p)
{
    // Widened before the shift, as a byte of 0x80 or more shifted by 24 does not fit a signed int.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16
        | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

inline uint64_t ReadUInt64(const uint8_t* p)
{
    return static_cast<uint64_t>(ReadUInt32(p)) << 32 | ReadUInt32(p + 4);
}

} // namespace Zeq::Ng::Messaging
