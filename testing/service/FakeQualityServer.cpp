/*
 * Runs an echo server on several loopback addresses that share one port, with faults a test can
 * set for each address. Start binds the sockets and launches Run, which polls them and either
 * drops a datagram, holds it, or passes it to Answer. ReleaseHeld calls Answer too, on the
 * caller's thread, so m_mutex guards the endpoints and their sockets. Start begins by clearing the
 * endpoints, so behaviours have to be set after it has succeeded.
 */
#include "testing/service/FakeQualityServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Zeq::Testing {

namespace {

// Passing port 0 lets the system choose; uiBound then receives the real port. Returns -1 with
// sError filled on failure, and the caller owns the returned socket otherwise.
int BindUdp(const std::string& sAddress, uint16_t uiPort, uint16_t& uiBound, std::string& sError)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uiPort);
    if (inet_pton(AF_INET, sAddress.c_str(), &address.sin_addr) != 1 || (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
        sError = "The stand-in binds to 127.0.0.0/8 only: " + sAddress;
        return -1;
    }
    const int iSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // getsockname overwrites address with what was really bound, which is how a requested port 0
    // turns into the chosen number.
    socklen_t uiLength = sizeof(address);
    if (iSocket < 0 || bind(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || getsockname(iSocket, reinterpret_cast<sockaddr*>(&address), &uiLength) != 0) {
        sError = "cannot bind " + sAddress;
        if (iSocket >= 0)
            close(iSocket);
        return -1;
    }
    uiBound = ntohs(address.sin_port);
    return iSocket;
}

// The sender is the raw bytes of the sockaddr that recvfrom filled in. A failed send is ignored,
// so to the client it looks like a lost datagram.
void SendTo(int iSocket, const std::vector<uint8_t>& sender, const std::vector<uint8_t>& datagram)
{
    sendto(iSocket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(sender.data()),
        static_cast<socklen_t>(sender.size()));
}

} // namespace

CFakeQualityServer::~CFakeQualityServer()
{
    Stop();
}

bool CFakeQualityServer::Start(
    const std::vector<std::string>& addresses, const std::string& sForeignAddress, std::string& sError)
{
    // Any port free on every address: try a few the first address offers.
    for (int iTry = 0; iTry < 20; ++iTry) {
        // Each try starts from nothing: Stop closes what the previous try bound and also sets
        // m_bStop, which is why the flag is cleared right after.
        Stop();
        m_bStop = false;
        uint16_t uiPort = 0;
        bool bAll = true;
        for (const std::string& sAddress : addresses) {
            uint16_t uiBound = 0;
            const int iSocket = BindUdp(sAddress, uiPort, uiBound, sError);
            if (iSocket < 0) {
                bAll = false;
                break;
            }
            // The first address is bound with port 0 and the rest must get the same number. If the
            // first gets 40000 and the second address has 40000 in use, the whole try is given up
            // and a new port is drawn.
            uiPort = uiBound;
            m_endpoints[sAddress].iSocket = iSocket;
        }
        uint16_t uiForeign = 0;
        if (bAll)
            m_iForeign = BindUdp(sForeignAddress, uiPort, uiForeign, sError);
        if (bAll && m_iForeign >= 0) {
            m_uiPort = uiPort;
            m_thread = std::thread([this] { Run(); });
            return true;
        }
        // An address outside loopback fails the same way on every try, so only a port clash is
        // worth repeating.
        if (sError.find("127.0.0.0/8") != std::string::npos)
            break;
    }
    Stop();
    return false;
}

void CFakeQualityServer::Stop()
{
    // The thread is joined before the lock is taken, because Run needs m_mutex to finish its
    // round; joining under the lock could hang. The sockets are closed only after that, so Run
    // cannot poll a closed one.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    for (auto& [sAddress, endpoint] : m_endpoints) {
        if (endpoint.iSocket >= 0)
            close(endpoint.iSocket);
    }
    m_endpoints.clear();
    if (m_iForeign >= 0)
        close(m_iForeign);
    m_iForeign = -1;
}

void CFakeQualityServer::SetBehaviour(const std::string& sAddress, const TBehaviour& behaviour)
{
    std::lock_guard lock(m_mutex);
    m_endpoints[sAddress].behaviour = behaviour;
}

unsigned CFakeQualityServer::GetReceived(const std::string& sAddress)
{
    std::lock_guard lock(m_mutex);
    return m_endpoints[sAddress].uiReceived;
}

std::vector<uint8_t> CFakeQualityServer::GetFirstDatagram(const std::string& sAddress)
{
    std::lock_guard lock(m_mutex);
    return m_endpoints[sAddress].firstDatagram;
}

void CFakeQualityServer::ReleaseHeld(const std::string& sOnly)
{
    std::lock_guard lock(m_mutex);
    for (auto& [sAddress, endpoint] : m_endpoints) {
        if (!sOnly.empty() && sAddress != sOnly)
            continue;
        // Clearing bHold and sending the backlog happen under one lock, so Run cannot slip a newer
        // echo in between. The echoes leave in order of arrival and follow the behaviour set now,
        // not the one at their arrival.
        endpoint.behaviour.bHold = false;
        for (const auto& [sender, datagram] : endpoint.held)
            Answer(endpoint, sender, datagram);
        endpoint.held.clear();
    }
}

// The caller must hold m_mutex. Garbage replaces everything else, and a foreign copy leaves before
// the true echo.
void CFakeQualityServer::Answer(
    TEndpoint& endpoint, const std::vector<uint8_t>& sender, const std::vector<uint8_t>& datagram)
{
    const TBehaviour& behaviour = endpoint.behaviour;
    if (behaviour.bGarbage) {
        SendTo(endpoint.iSocket, sender, {1, 2, 3, 4});
        return;
    }
    if (behaviour.bForeignCopy)
        SendTo(m_iForeign, sender, datagram);
    SendTo(endpoint.iSocket, sender, datagram);
    if (behaviour.bDuplicate)
        SendTo(endpoint.iSocket, sender, datagram);
}

void CFakeQualityServer::Run()
{
    while (!m_bStop) {
        std::vector<pollfd> waits;
        {
            // The list is rebuilt each round under the lock, since the map can gain entries
            // meanwhile; poll skips an entry whose socket is still -1.
            std::lock_guard lock(m_mutex);
            for (const auto& [sAddress, endpoint] : m_endpoints)
                waits.push_back({endpoint.iSocket, POLLIN, 0});
        }
        if (poll(waits.data(), waits.size(), 20) <= 0)
            continue;
        std::lock_guard lock(m_mutex);
        for (auto& [sAddress, endpoint] : m_endpoints) {
            uint8_t buffer[2048];
            sockaddr_in from {};
            socklen_t uiFrom = sizeof(from);
            // Every endpoint is tried, ready or not, so the read must not block while m_mutex is
            // held. One datagram is taken per endpoint and round; more waiting ones make the next
            // poll return at once.
            const ssize_t iRead = recvfrom(endpoint.iSocket, buffer, sizeof(buffer), MSG_DONTWAIT,
                reinterpret_cast<sockaddr*>(&from), &uiFrom);
            if (iRead < 0)
                continue;
            if (++endpoint.uiReceived == 1)
                endpoint.firstDatagram.assign(buffer, buffer + iRead);
            const std::vector<uint8_t> sender(
                reinterpret_cast<uint8_t*>(&from), reinterpret_cast<uint8_t*>(&from) + uiFrom);
            const std::vector<uint8_t> datagram(buffer, buffer + iRead);
            // uiReceived already counts this datagram, so dropped = {2} loses the second arrival.
            // A dropped datagram is never held either, so a later release does not bring it back.
            if (endpoint.behaviour.bSilent || endpoint.behaviour.dropped.count(endpoint.uiReceived) != 0)
                continue;
            if (endpoint.behaviour.bHold)
                endpoint.held.emplace_back(sender, datagram);
            else
                Answer(endpoint, sender, datagram);
        }
    }
}

} // namespace Zeq::Testing
