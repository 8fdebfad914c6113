/*
 * Joins pairs of loopback UDP addresses: a datagram from one address of a pair goes on unchanged
 * to the other, and one from an unknown sender is counted as refused. A second port only counts
 * what it gets and stays silent. One worker thread polls both sockets and a pipe through which
 * Stop wakes it. The pairs and their reports are shared with the calling threads under one lock,
 * which is released before the keep-alive callback runs.
 */
#include "testing/service/FakeP2PProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/TickSource.h"
#include "testing/service/LoopbackUdp.h"
#include "util/HexText.h"

namespace Zeq::Testing {

namespace {

bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

} // namespace

// The worker must be joined first, since destroying a joinable std::thread ends the program.
CFakeP2PProxy::~CFakeP2PProxy()
{
    Stop();
}

bool CFakeP2PProxy::Start(const std::string& sAddress, std::string& sError)
{
    m_iSocket = OpenLoopbackUdp(sAddress, m_uiPort);
    m_iSilent = OpenLoopbackUdp(sAddress, m_uiSilentPort);
    // Stop passes over negative descriptors, so it also clears up after a start that got only part
    // of the way.
    if (m_iSocket < 0 || m_iSilent < 0 || ::pipe2(m_iWake, O_CLOEXEC) != 0) {
        sError = "Cannot listen on " + sAddress + " (a loopback address)";
        Stop();
        return false;
    }
    m_sAddress = sAddress;
    // Reset before the thread starts; otherwise a proxy started again after Stop would leave Run
    // at once.
    m_bStop = false;
    m_worker = std::thread([this] { Run(); });
    return true;
}

void CFakeP2PProxy::Stop()
{
    // The flag is set before the byte is written, so the worker sees it on waking. Joining before
    // the sockets are closed keeps the worker from polling a closed or reused descriptor.
    if (m_worker.joinable()) {
        m_bStop = true;
        const char cWake = 0;
        (void)!::write(m_iWake[1], &cWake, 1);
        m_worker.join();
    }
    for (int* piSocket : {&m_iSocket, &m_iSilent, &m_iWake[0], &m_iWake[1]}) {
        if (*piSocket >= 0)
            ::close(*piSocket);
        *piSocket = -1;
    }
    std::lock_guard lock(m_lock);
    m_pairs.clear();
}

// The start time is kept so that Receive can tell how long after this call a keep-alive came. Id 0
// must stay unused, as Receive takes it for no keep-alive.
uint32_t CFakeP2PProxy::AddPair(const sockaddr_in& first, const sockaddr_in& second)
{
    std::lock_guard lock(m_lock);
    const uint32_t uiPair = m_uiNextPair++;
    TPair& pair = m_pairs[uiPair];
    pair.legs[0] = first;
    pair.legs[1] = second;
    pair.uiStartMs = Platform::GetMonotonicMilliseconds();
    return uiPair;
}

void CFakeP2PProxy::RemovePair(uint32_t uiPair)
{
    std::lock_guard lock(m_lock);
    m_pairs.erase(uiPair);
}

// Gives a copy taken under the lock; an unknown pair or a leg other than 0 and 1 yields an empty
// report.
CFakeP2PProxy::TLegReport CFakeP2PProxy::GetReport(uint32_t uiPair, int iLeg)
{
    std::lock_guard lock(m_lock);
    const auto it = m_pairs.find(uiPair);
    if (it == m_pairs.end() || iLeg < 0 || iLeg > 1)
        return {};
    return it->second.reports[iLeg];
}

// Locks only inside GetReport, once per leg, so the two halves may be from slightly different
// moments. A leg without media shows "-" as its first packet.
std::string CFakeP2PProxy::ReportText(uint32_t uiPair)
{
    std::string sText;
    for (int iLeg = 0; iLeg < 2; ++iLeg) {
        const TLegReport report = GetReport(uiPair, iLeg);
        std::string sFirst = report.firstMedia.empty() ? "-" : "";
        Ng::AppendHex(sFirst, report.firstMedia.data(), report.firstMedia.size());
        sText += (iLeg == 0 ? "leg 0 media " : " leg 1 media ") + std::to_string(report.auiPackets[kindMedia])
            + " keep-alives " + std::to_string(report.auiPackets[kindKeepAlive]) + " first " + sFirst;
    }
    return sText;
}

std::vector<uint32_t> CFakeP2PProxy::GetPairs()
{
    std::lock_guard lock(m_lock);
    std::vector<uint32_t> pairs;
    for (const auto& [uiPair, pair] : m_pairs)
        pairs.push_back(uiPair);
    return pairs;
}

void CFakeP2PProxy::Run()
{
    // Larger than any UDP datagram, so nothing is cut off.
    std::vector<uint8_t> buffer(65536);
    while (!m_bStop) {
        pollfd fds[3] = {{m_iWake[0], POLLIN, 0}, {m_iSocket, POLLIN, 0}, {m_iSilent, POLLIN, 0}};
        // There is no timeout, so on an idle proxy only the byte in the pipe lets Stop finish.
        if (::poll(fds, 3, -1) <= 0 || m_bStop)
            continue;
        for (int i = 1; i < 3; ++i) {
            if ((fds[i].revents & POLLIN) == 0)
                continue;
            sockaddr_in source {};
            socklen_t uiLength = sizeof source;
            // MSG_DONTWAIT keeps the worker from blocking here if the datagram is gone after poll
            // reported it. Empty datagrams are dropped below, so Receive can read the first byte.
            const ssize_t iRead = ::recvfrom(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                reinterpret_cast<sockaddr*>(&source), &uiLength);
            if (iRead <= 0 || !IsLoopback(source))
                continue;
            if (fds[i].fd == m_iSilent)
                ++m_uiSilenced;
            else
                Receive(buffer.data(), static_cast<size_t>(iRead), source);
        }
    }
}

void CFakeP2PProxy::Receive(const uint8_t* pData, size_t uiLength, const sockaddr_in& source)
{
    uint32_t uiSeenPair = 0;
    int iSeenLeg = 0;
    uint64_t uiSeenMs = 0;
    uint32_t uiSeenMedia = 0;
    bool bTaken = false;
    {
        std::lock_guard lock(m_lock);
        for (auto& [uiPair, pair] : m_pairs) {
            // The first pair that matches takes the packet, and leg 0 wins if both legs have the
            // same address.
            const int iLeg = SameEndpoint(pair.legs[0], source) ? 0 : SameEndpoint(pair.legs[1], source) ? 1 : -1;
            if (iLeg < 0)
                continue;
            bTaken = true;
            TLegReport& report = pair.reports[iLeg];
            // The top two bits give the kind, 0 to 3: a first byte of 0x80 counts under 2.
            const uint8_t uiKind = static_cast<uint8_t>(pData[0] >> 6);
            ++report.auiPackets[uiKind];
            if (uiKind == kindMedia && report.firstMedia.empty())
                report.firstMedia.assign(pData, pData + uiLength);
            if (uiKind == kindKeepAlive) {
                uiSeenPair = uiPair;
                iSeenLeg = iLeg;
                uiSeenMs = Platform::GetMonotonicMilliseconds() - pair.uiStartMs;
                // The sending leg's media count up to this keep-alive.
                uiSeenMedia = report.auiPackets[kindMedia];
            }
            // Sent under the lock, so once RemovePair has returned nothing more is forwarded for
            // that pair.
            const sockaddr_in& to = pair.legs[1 - iLeg];
            ::sendto(m_iSocket, pData, uiLength, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            break;
        }
    }
    if (!bTaken)
        ++m_uiRefused;
    // Called without the lock, so the callback may use AddPair or GetReport. It runs on the worker
    // and must not call Stop, which joins this thread.
    if (uiSeenPair != 0 && m_keepAliveSeen)
        m_keepAliveSeen(uiSeenPair, iSeenLeg, uiSeenMs, uiSeenMedia);
}

} // namespace Zeq::Testing
