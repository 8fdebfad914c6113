/*
 * Converts IPv4 addresses between dotted text and a 32-bit value in network byte order, and asks
 * the system resolver for host names. Formatting and parsing both work on a host-order value,
 * where the first part of the text is the highest byte, and swap only when taking or handing back
 * the address. The functions share no state, and an output address is written only on success.
 */
#include "platform/net/Ipv4.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstdio>
#include <netdb.h>

namespace Zeq::Platform::Net {

std::string FormatIpv4(uint32_t uiAddressNet)
{
    const uint32_t uiHost = ntohl(uiAddressNet);
    char sText[16];
    std::snprintf(sText, sizeof(sText), "%u.%u.%u.%u", uiHost >> 24, (uiHost >> 16) & 0xFF,
        (uiHost >> 8) & 0xFF, uiHost & 0xFF);
    return sText;
}

bool ParseIpv4(std::string_view sText, uint32_t& uiAddressNet)
{
    uint32_t uiHost = 0;
    const char* p = sText.data();
    const char* pEnd = p + sText.size();
    for (int iPart = 0; iPart < 4; ++iPart) {
        if (iPart > 0) {
            if (p == pEnd || *p != '.')
                return false;
            ++p;
        }
        // from_chars accepts leading zeros, so "01" is refused here while a lone "0" passes.
        if (p == pEnd || *p < '0' || *p > '9' || (pEnd - p > 1 && *p == '0' && p[1] >= '0' && p[1] <= '9'))
            return false;
        unsigned uiPart = 0;
        auto [pNext, ec] = std::from_chars(p, pEnd, uiPart);
        if (ec != std::errc() || uiPart > 255 || pNext - p > 3)
            return false;
        uiHost = (uiHost << 8) | uiPart;
        p = pNext;
    }
    if (p != pEnd)
        return false;
    uiAddressNet = htonl(uiHost);
    return true;
}

bool ResolveIpv4(const std::string& sHost, uint32_t& uiAddressNet, int& iError)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // One socket type keeps the resolver from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    iError = getaddrinfo(sHost.c_str(), nullptr, &hints, &pList);
    if (iError != 0)
        return false;
    bool bFound = false;
    for (addrinfo* p = pList; p && !bFound; p = p->ai_next) {
        if (p->ai_family == AF_INET) {
            uiAddressNet = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
            bFound = true;
        }
    }
    freeaddrinfo(pList);
    return bFound;
}

} // namespace Zeq::Platform::Net
