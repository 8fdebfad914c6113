#pragma once
// Tests only: this test process's own block of loopback addresses, so two
// test runs at once on one machine never bind the same address and port.
// A block is 127.A.B.0/24 with A from 1 on (127.0.0.x stays the service's
// documented default for trying the client by hand); the service's roles
// keep their last numbers and ports inside it. A process claims its block
// by listening on its .1 and holds it until it ends.
#include <cstdint>
#include <string>

namespace Zeq::Testing {

// This process's block, the same for its whole life and no other process's
// while it runs: LoopbackAddress(21) is "127.A.B.21"; empty when no block
// could be claimed.
std::string LoopbackAddress(int iLast);

struct TLoopbackClaim
{
    uint8_t uiA = 0;
    uint8_t uiB = 0;
    int iSocket = -1; // listening on 127.A.B.1; closing it gives the block up
};
// Claims the first free block in the order the seed picks; false when none
// of the blocks tried is free.
bool ClaimLoopbackBlock(uint32_t uiSeed, TLoopbackClaim& claim);

} // namespace Zeq::Testing
