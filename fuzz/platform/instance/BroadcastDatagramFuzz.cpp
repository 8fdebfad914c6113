// The broadcast datagram as another process of the user may send it: the
// decoder takes one whole datagram or nothing, and what it takes encodes
// back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/instance/BroadcastDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Zeq::Platform;
    TBroadcast broadcast;
    if (!DecodeBroadcast(data, size, broadcast))
        return 0;
    if (size > kMaxBroadcastDatagram || broadcast.sValue.size() > kMaxBroadcastValue)
        std::abort();
    std::string sAgain;
    if (!EncodeBroadcast(broadcast, sAgain) || sAgain != std::string(reinterpret_cast<const char*>(data), size))
        std::abort();
    return 0;
}
