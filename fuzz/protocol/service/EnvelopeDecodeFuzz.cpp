// Decodes any bytes as a client/connection-server envelope, with every
// nested sub-message; whatever decodes must encode, decode again and encode
// to the same bytes, as an envelope the client sends back would.
#include "protocol/service/ZeriDarevoAndConnectionServerMessage.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX) {
        return 0;
    }
    // Long-lived, as the engine's envelope is: pools and buffers are reused.
    static CZeriDarevoAndConnectionServerMessage first;
    static CZeriDarevoAndConnectionServerMessage second;
    if (!first.Decode(data, static_cast<uint32_t>(size))) {
        return 0;
    }
    first.Encode();
    const std::vector<uint8_t> once(first.GetEncodedData(), first.GetEncodedData() + first.GetEncodedLength());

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
