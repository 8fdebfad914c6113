#pragma once
// Where a client process for the tests points its names, web requests,
// sockets and transport: the loopback service's addresses from its command
// line (-bind, -dns, -web, -proxy, -ca, -data), loopback only. Shared by the
// headless peer and the windowed one.
#include <string>

namespace Zeq::Testing {

// The command line's -NAME:VALUE, else the default.
std::string CommandLineOption(const char* pszName, const std::string& sDefault);
// The data folder holds the account's data, settings and traces (the XDG
// folders below it); false when they cannot be made.
bool UseDataFolder(const std::string& sFolder);
// False, with a line on standard error, for an address off the loopback.
bool PointAtLoopbackService();
// The proxy the transport starts with; after the kernel's Init.
void SetTransportProxy();

} // namespace Zeq::Testing
