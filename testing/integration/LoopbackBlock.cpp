#include "testing/integration/LoopbackBlock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Zeq::Testing {
namespace {

// Not a port of any role, on an address no role binds.
constexpr uint16_t kClaimPort = 10999;
constexpr uint32_t kBlocks = 254 * 256;
constexpr int kTries = 200;

bool Claim(uint8_t uiA, uint8_t uiB, int& iSocket)
{
    iSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (iSocket < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kClaimPort);
    address.sin_addr.s_addr = htonl(127u << 24 | uint32_t(uiA) << 16 | uint32_t(uiB) << 8 | 1u);
    // Listening, so no other socket can bind the same address and port even with SO_REUSEADDR.
    if (::bind(iSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::listen(iSocket, 1) == 0)
        return true;
    ::close(iSocket);
    iSocket = -1;
    return false;
}

} // namespace

bool ClaimLoopbackBlock(uint32_t uiSeed, TLoopbackClaim& claim)
{
    // Neighbouring seeds (process ids) land far apart; each try moves on by a prime step.
    uint32_t uiBlock = (uiSeed * 2654435761u) % kBlocks;
    for (int i = 0; i < kTries; ++i, uiBlock = (uiBlock + 7919) % kBlocks) {
        const auto uiA = static_cast<uint8_t>(1 + uiBlock / 256);
        const auto uiB = static_cast<uint8_t>(uiBlock % 256);
        if (Claim(uiA, uiB, claim.iSocket)) {
            claim.uiA = uiA;
            claim.uiB = uiB;
            return true;
        }
    }
    return false;
}

std::string LoopbackAddress(int iLast)
{
    // Claimed once and held to the process's end.
    static const TLoopbackClaim claim = [] {
        TLoopbackClaim first;
        ClaimLoopbackBlock(static_cast<uint32_t>(::getpid()), first);
        return first;
    }();
    if (claim.iSocket < 0)
        return "";
    return "127." + std::to_string(claim.uiA) + "." + std::to_string(claim.uiB) + "." + std::to_string(iLast);
}

} // namespace Zeq::Testing
