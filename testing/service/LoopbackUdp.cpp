/*
 * Opens UDP sockets that can sit only on loopback. The address is checked before a socket is made,
 * so a refused one costs no descriptor; the caller owns the descriptor returned.
 */
#include "testing/service/LoopbackUdp.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Zeq::Testing {

bool IsLoopback(const sockaddr_in& address)
{
    return (ntohl(address.sin_addr.s_addr) >> 24) == 127;
}

int OpenLoopbackUdp(const std::string& sAddress, uint16_t& uiPort)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, sAddress.c_str(), &address.sin_addr) != 1 || !IsLoopback(address))
        return -1;
    const int iSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // getsockname overwrites address with the bound one, which is where the port the system picked
    // for 0 comes from.
    socklen_t uiLength = sizeof address;
    if (iSocket < 0 || ::bind(iSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(iSocket, reinterpret_cast<sockaddr*>(&address), &uiLength) != 0) {
        if (iSocket >= 0)
            ::close(iSocket);
        return -1;
    }
    uiPort = ntohs(address.sin_port);
    return iSocket;
}

} // namespace Zeq::Testing
