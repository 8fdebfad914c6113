/*
 * Walks the system's interface list to collect local IPv4 rows, and classifies a given table by
 * comparing its addresses with a fixed range. The two steps share no state.
 */
#include "framework/core/LocalAddressTable.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace Zeq::Ng {

bool ReadLocalIpAddressTable(TIpAddressTable& table)
{
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0) {
        return false;
    }
    // Cleared only once the list is available, so a failed call leaves the caller's rows
    // untouched.
    table.clear();
    for (const ifaddrs* pEntry = pList; pEntry != nullptr; pEntry = pEntry->ifa_next) {
        if (pEntry->ifa_addr == nullptr || pEntry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        TIpAddressRow row;
        row.uiAddress = reinterpret_cast<const sockaddr_in*>(pEntry->ifa_addr)->sin_addr.s_addr;
        if (row.uiAddress == htonl(INADDR_ANY) || row.uiAddress == htonl(INADDR_LOOPBACK)) {
            continue;
        }
        row.uiIndex = if_nametoindex(pEntry->ifa_name);
        if (pEntry->ifa_netmask != nullptr) {
            row.uiMask = reinterpret_cast<const sockaddr_in*>(pEntry->ifa_netmask)->sin_addr.s_addr;
        }
        // The broadcast address shares storage with a point-to-point peer address; the flag tells
        // which one is held.
        if ((pEntry->ifa_flags & IFF_BROADCAST) != 0 && pEntry->ifa_broadaddr != nullptr) {
            row.uiBroadcast = reinterpret_cast<const sockaddr_in*>(pEntry->ifa_broadaddr)->sin_addr.s_addr;
        }
        table.push_back(row);
    }
    freeifaddrs(pList);
    return true;
}

bool IsTestEnvironment(const TIpAddressTable* pTable)
{
    constexpr uint32_t uiLow = (10u << 24) | (101u << 16) | (1u << 8);
    constexpr uint32_t uiHigh = (10u << 24) | (101u << 16) | (10u << 8) | 255u;
    if (pTable == nullptr) {
        return false;
    }
    for (const TIpAddressRow& row : *pTable) {
        // Ordering needs host byte order; network-order values compare wrongly on little-endian
        // machines.
        const uint32_t uiAddress = ntohl(row.uiAddress);
        if (uiLow <= uiAddress && uiAddress < uiHigh) {
            return true;
        }
    }
    return false;
}

} // namespace Zeq::Ng
