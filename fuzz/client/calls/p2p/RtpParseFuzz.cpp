// Media packets from a peer: the header parse and a rebuild of what it read.
#include "client/calls/p2p/RtpHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    Zeq::Ng::RtpHeader header;
    if (!header.Parse(pData, static_cast<uint32_t>(uiSize)))
        return 0;
    if (header.uiPayloadLength != uiSize - 12 || (header.uiPayloadLength != 0 && header.pPayload != pData + 12))
        std::abort();
    std::vector<uint8_t> rebuilt(uiSize);
    uint32_t uiWritten = 0;
    if (!header.Build(rebuilt.data(), static_cast<uint32_t>(rebuilt.size()), uiWritten) || uiWritten != uiSize
        || std::memcmp(rebuilt.data(), pData, uiSize) != 0)
        std::abort();
    return 0;
}
