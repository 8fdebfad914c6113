// Decodes any bytes into a message that uses every kind of member; whatever
// decodes must encode, decode again and encode to the same bytes.
#include "fuzz/framework/messaging/FuzzMessage.h"
#include "fuzz/framework/messaging/RoundTrip.h"

#include <cstdint>

using Zeq::Ng::Messaging::Fuzz::CFuzzMessage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Long-lived, as real messages are: pools and buffers are reused.
    static CFuzzMessage first;
    static CFuzzMessage second;
    Zeq::Ng::Messaging::Fuzz::CheckRoundTrip(first, second, data, size);
    return 0;
}
