/*
 * Echoes UDP datagrams on a set of loopback ports, optionally losing some or swapping neighbours.
 * Start binds all ports or none and then launches Run, the only place that reads and answers. The
 * knobs and the counter are atomics, so a test may change them while the thread runs; the socket
 * and port lists have no lock and change only while it is not running.
 */
#include "testing/service/FakeUdpEcho.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Zeq::Testing {

const std::vector<uint16_t>& CFakeUdpEcho::GetDefaultPorts()
{
    static const std::vector<uint16_t> ports = {995, 443, 143, 110, 389, 201, 636, 52, 37, 22};
    return ports;
}

CFakeUdpEcho::~CFakeUdpEcho()
{
    Stop();
}

bool CFakeUdpEcho::Start(const std::string& sAddress, const std::vector<uint16_t>& ports, std::string& sError)
{
    in_addr address {};
    if (inet_pton(AF_INET, sAddress.c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127) {
        sError = "The stand-in binds to 127.0.0.0/8 only";
        return false;
    }
    for (const uint16_t uiPort : ports) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr = address;
        local.sin_port = htons(uiPort);
        socklen_t uiLength = sizeof(local);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0
            || getsockname(fd, reinterpret_cast<sockaddr*>(&local), &uiLength) != 0) {
            // The text is built before close, which could change errno.
            sError = "Cannot bind UDP port " + std::to_string(uiPort) + ": " + std::strerror(errno);
            if (fd >= 0) {
                close(fd);
            }
            // Releases the ports bound earlier in the list, so a failed Start leaves nothing open.
            Stop();
            return false;
        }
        // The port is read back from the socket, so an entry of 0 shows up in GetPorts as the
        // number the system chose.
        m_sockets.push_back(fd);
        m_ports.push_back(ntohs(local.sin_port));
    }
    m_bStop.store(false);
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CFakeUdpEcho::Stop()
{
    // Join comes before close, because Run polls these descriptors until it sees the flag, at the
    // latest after its 20 ms wait.
    m_bStop.store(true);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    for (const int fd : m_sockets) {
        close(fd);
    }
    m_sockets.clear();
    m_ports.clear();
}

void CFakeUdpEcho::Run()
{
    struct TAnswer
    {
        // The receiving socket is kept so that the answer leaves from the port the client wrote
        // to, even when it goes out later.
        int fd;
        sockaddr_in to;
        std::vector<uint8_t> bytes;
    };
    std::vector<pollfd> waits;
    for (const int fd : m_sockets) {
        waits.push_back({fd, POLLIN, 0});
    }
    std::vector<TAnswer> held;
    while (!m_bStop.load()) {
        if (poll(waits.data(), waits.size(), 20) <= 0) {
            continue;
        }
        for (const pollfd& wait : waits) {
            if ((wait.revents & POLLIN) == 0) {
                continue;
            }
            uint8_t buffer[2048];
            sockaddr_in from {};
            socklen_t uiFrom = sizeof(from);
            const ssize_t iRead = recvfrom(wait.fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &uiFrom);
            if (iRead < 0) {
                continue;
            }
            const unsigned uiNumber = ++m_uiReceived;
            const unsigned uiDropEvery = m_uiDropEvery.load();
            // With 2, datagrams 2, 4 and 6 get no answer. The count covers all ports and is not
            // reset by Stop or by changing the knob.
            if (uiDropEvery != 0 && uiNumber % uiDropEvery == 0) {
                continue;
            }
            held.push_back({wait.fd, from, std::vector<uint8_t>(buffer, buffer + iRead)});
            // Without reordering the list holds one entry and is sent at once. With it, 7 waits
            // until 8 arrives and the reverse loop sends 8, then 7. A lone last datagram stays
            // unanswered until another one comes, from whichever port or client.
            if (m_bReorder.load() && held.size() < 2) {
                continue;
            }
            for (auto it = held.rbegin(); it != held.rend(); ++it) {
                sendto(it->fd, it->bytes.data(), it->bytes.size(), 0, reinterpret_cast<sockaddr*>(&it->to),
                    sizeof(it->to));
            }
            held.clear();
        }
    }
}

} // namespace Zeq::Testing
