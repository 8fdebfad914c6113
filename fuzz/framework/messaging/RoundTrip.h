#pragma once
// The fuzz targets' check of a codec message: whatever decodes must encode,
// decode again into a second instance and encode to the same bytes, with the
// same dump.
#include "framework/messaging/Message.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Zeq::Ng::Messaging::Fuzz {

inline void CheckRoundTrip(CMessage& first, CMessage& second, const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX || !first.Decode(data, static_cast<uint32_t>(size))) {
        return;
    }
    (void)first.ToString(3);
    first.Encode();
    const std::vector<uint8_t> once(
        first.GetEncodedData(), first.GetEncodedData() + first.GetEncodedLength());

    if (!second.Decode(once.data(), static_cast<uint32_t>(once.size()))) {
        __builtin_trap();
    }
    second.Encode();
    if (second.GetEncodedLength() != once.size()
        || (!once.empty() && std::memcmp(second.GetEncodedData(), once.data(), once.size()) != 0)) {
        __builtin_trap();
    }
    if (second.ToString() != first.ToString()) {
        __builtin_trap();
    }
}

} // namespace Zeq::Ng::Messaging::Fuzz
