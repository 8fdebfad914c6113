// Decodes any bytes into a message that uses every kind of member; whatever
// decodes must encode, decode again and encode to the same bytes.
#include "fuzz/framework/messaging/FuzzMessage.h"

#include <cstdint>
#include <cstring>
#include <vector>

using Zeq::Ng::Messaging::Fuzz::CFuzzMessage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX) {
        return 0;
    }
    // Long-lived, as real messages are: pools and buffers are reused.
    static CFuzzMessage first;
    static CFuzzMessage second;
    if (!first.Decode(data, static_cast<uint32_t>(size))) {
        return 0;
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
    return 0;
}
