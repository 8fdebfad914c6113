// Datagrams from peers for a server layer (header offset 0) and a peer layer
// (offset 1). Each datagram is a length byte, a byte that picks the layer
// (bit 7) and one of four connections (bits 0-1), and its bytes. Whatever
// arrives, the pages held stay within the four connections' caps.
#include "client/calls/p2p/SarTesting.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    Zeq::Ng::Testing::CSarEndpoint server;
    Zeq::Ng::Testing::CSarEndpoint peer;
    if (!server.Init(0) || !peer.Init(1))
        std::abort();
    constexpr uint64_t kCap = 4 * 4 * 100; // connections x window ids ahead x 1 page
    size_t uiPosition = 0;
    while (uiSize - uiPosition >= 2) {
        const size_t uiLength = pData[uiPosition];
        const uint8_t uiTarget = pData[uiPosition + 1];
        uiPosition += 2;
        const size_t uiTake = uiLength < uiSize - uiPosition ? uiLength : uiSize - uiPosition;
        Zeq::Ng::Testing::CSarEndpoint& endpoint = (uiTarget & 0x80) != 0 ? peer : server;
        endpoint.layer.GetReceiver().Receive(uiTarget & 3, pData + uiPosition, static_cast<uint32_t>(uiTake));
        uiPosition += uiTake;
        endpoint.sent.clear();
        endpoint.delivered.clear();
        if (server.layer.GetPagesInUse() > kCap || peer.layer.GetPagesInUse() > kCap)
            std::abort();
    }
    return 0;
}
