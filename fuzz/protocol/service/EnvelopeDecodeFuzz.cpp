// Decodes any bytes as a client/connection-server envelope, with every
// nested sub-message; whatever decodes must encode, decode again and encode
// to the same bytes, as an envelope the client sends back would.
#include "fuzz/framework/messaging/RoundTrip.h"
#include "protocol/service/ZeriDarevoAndConnectionServerMessage.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Long-lived, as the engine's envelope is: pools and buffers are reused.
    static CZeriDarevoAndConnectionServerMessage first;
    static CZeriDarevoAndConnectionServerMessage second;
    Zeq::Ng::Messaging::Fuzz::CheckRoundTrip(first, second, data, size);
    return 0;
}
