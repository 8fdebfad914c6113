#pragma once
// Plain blocking loopback sockets for tests: the far end of an engine's
// connection, written and read byte by byte. Every wait is bounded.
#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace Zeq::Ng::Net::Test {

inline constexpr int kWaitMs = 5000;

// 127.0.0.1 in network byte order, the bind address engines under test get:
// tests never listen beyond loopback.
inline const uint32_t kLoopbackAddress = htonl(INADDR_LOOPBACK);

// A socket of the type (SOCK_STREAM, SOCK_DGRAM) bound to the loopback port,
// 0 for a free one; uiPort is then the port taken. -1 when it cannot bind.
inline int BindLoopback(int iType, uint16_t& uiPort)
{
    const int fd = socket(AF_INET, iType | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uiPort);
    socklen_t uiLength = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &uiLength) != 0) {
        close(fd);
        return -1;
    }
    uiPort = ntohs(address.sin_port);
    return fd;
}

inline int ListenLoopback(uint16_t& uiPort, int iBacklog = 16)
{
    const int fd = BindLoopback(SOCK_STREAM, uiPort);
    if (fd >= 0 && listen(fd, iBacklog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A loopback port that refuses connections for the object's lifetime: a
// bound socket that never listens answers every connect with a reset, and
// while it holds the port no other socket can take it (a closed port could
// be taken by a parallel test meanwhile).
class CRefusingPort
{
public:
    CRefusingPort()
        : m_fd(BindLoopback(SOCK_STREAM, m_uiPort))
    {
    }
    ~CRefusingPort()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CRefusingPort(const CRefusingPort&) = delete;
    CRefusingPort& operator=(const CRefusingPort&) = delete;

    // 0 when no port could be bound.
    uint16_t GetPort() const { return m_fd >= 0 ? m_uiPort : 0; }

private:
    uint16_t m_uiPort = 0;
    int m_fd;
};

inline bool WaitReadable(int fd, int iTimeoutMs = kWaitMs)
{
    pollfd p {fd, POLLIN, 0};
    return poll(&p, 1, iTimeoutMs) == 1;
}

inline int AcceptLoopback(int fdListen)
{
    if (!WaitReadable(fdListen))
        return -1;
    const int fd = accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC);
    const int iOn = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &iOn, sizeof(iOn));
    return fd;
}

inline int ConnectLoopback(uint16_t uiPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uiPort);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    const int iOn = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &iOn, sizeof(iOn));
    return fd;
}

inline bool SendAll(int fd, const std::string& s)
{
    size_t uiDone = 0;
    while (uiDone < s.size()) {
        const ssize_t n = send(fd, s.data() + uiDone, s.size() - uiDone, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        uiDone += static_cast<size_t>(n);
    }
    return true;
}

// Sends without blocking until everything went, or the socket stays full
// for 2 s once bHeld says the far end holds what it should (a slow far end
// is waited for, up to a minute of standstill); returns how much went.
inline size_t SendUntilHeldBack(int fd, const std::string& sBytes, const std::function<bool()>& bHeld)
{
    const int iFlags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, iFlags | O_NONBLOCK);
    size_t uiSent = 0;
    int iStillSeconds = 0;
    while (uiSent < sBytes.size()) {
        const ssize_t iSent
            = send(fd, sBytes.data() + uiSent, std::min<size_t>(65536, sBytes.size() - uiSent), MSG_NOSIGNAL);
        if (iSent > 0) {
            uiSent += static_cast<size_t>(iSent);
            iStillSeconds = 0;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            break;
        }
        pollfd writable {fd, POLLOUT, 0};
        if (poll(&writable, 1, 2000) <= 0 && (bHeld() || (iStillSeconds += 2) >= 60)) {
            break;
        }
    }
    fcntl(fd, F_SETFL, iFlags);
    return uiSent;
}

// The most the system may buffer on one loopback TCP connection: the
// largest send buffer of one end and receive buffer of the other.
inline size_t MaxTcpBufferBytes()
{
    size_t uiTotal = 0;
    for (const char* pszFile : {"/proc/sys/net/ipv4/tcp_wmem", "/proc/sys/net/ipv4/tcp_rmem"}) {
        std::ifstream file(pszFile);
        size_t uiLeast = 0;
        size_t uiDefault = 0;
        size_t uiMost = 0;
        file >> uiLeast >> uiDefault >> uiMost;
        uiTotal += uiMost;
    }
    return uiTotal;
}

// Exactly n bytes, or what arrived before the peer closed or the wait ended.
inline std::string ReceiveExactly(int fd, size_t n)
{
    std::string s;
    while (s.size() < n && WaitReadable(fd)) {
        char buffer[4096];
        const ssize_t r = recv(fd, buffer, std::min(sizeof(buffer), n - s.size()), 0);
        if (r <= 0)
            break;
        s.append(buffer, static_cast<size_t>(r));
    }
    return s;
}

// True when the peer closed (a read of 0 bytes or a reset) within the wait.
inline bool WaitForClose(int fd)
{
    for (;;) {
        if (!WaitReadable(fd))
            return false;
        char buffer[4096];
        const ssize_t r = recv(fd, buffer, sizeof(buffer), 0);
        if (r <= 0)
            return true;
    }
}

inline std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

} // namespace Zeq::Ng::Net::Test
