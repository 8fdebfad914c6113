/*
 * Parses the text as IPv4, then as IPv6, without name lookup, so "localhost" and an empty string
 * give false.
 */
#include "framework/services/LoopbackAddress.h"

#include <arpa/inet.h>

namespace Zeq::Ng {

bool IsLoopbackAddress(const std::string& sAddress)
{
    in_addr address4 {};
    if (inet_pton(AF_INET, sAddress.c_str(), &address4) == 1) {
        return (ntohl(address4.s_addr) >> 24) == 127;
    }
    in6_addr address6 {};
    if (inet_pton(AF_INET6, sAddress.c_str(), &address6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&address6)) {
            return true;
        }
        return IN6_IS_ADDR_V4MAPPED(&address6) && address6.s6_addr[12] == 127;
    }
    return false;
}

} // namespace Zeq::Ng
