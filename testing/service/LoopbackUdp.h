#pragma once
// UDP sockets of the stand-ins, on loopback addresses only. Any thread.
#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace Zeq::Testing {

bool IsLoopback(const sockaddr_in& address);

// A UDP socket bound to a free port of the loopback address, that port in
// uiPort; -1 when the address is not one or the socket cannot be had.
int OpenLoopbackUdp(const std::string& sAddress, uint16_t& uiPort);

} // namespace Zeq::Testing
