#pragma once
// IPv4 address text and name lookup for the network layers. Any thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace Zeq::Platform::Net {

// "%d.%d.%d.%d" of an address in network byte order.
std::string FormatIpv4(uint32_t uiAddressNet);
// A strict dotted IPv4 text (four decimal parts) in network byte order.
bool ParseIpv4(std::string_view sText, uint32_t& uiAddressNet);
// The first IPv4 address of a host name or address text (getaddrinfo,
// blocking). On failure uiError is getaddrinfo's result, 0 when the name
// has no IPv4 address.
bool ResolveIpv4(const std::string& sHost, uint32_t& uiAddressNet, int& iError);

} // namespace Zeq::Platform::Net
