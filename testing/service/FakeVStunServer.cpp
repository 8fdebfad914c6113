/*
 * Answers VStun and SIP requests on loopback as if the client sat behind a NAT of a chosen kind.
 * Run reads the sockets and hands each datagram to Answer or AnswerSip; these record it and reply
 * with the public address and port that Map makes up, for VStun by way of Reply. The model,
 * mappings and records are shared with the test under m_mutex. Map and Reply take that lock
 * themselves, so callers release it first. The socket and port lists are unlocked and must stay
 * unchanged while the thread runs.
 */
#include "testing/service/FakeVStunServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/TickSource.h"

namespace Zeq::Testing {

namespace {

using Zeq::Ng::CVStunMessage;

// Takes the address in network byte order, as sockaddr_in holds it.
bool IsLoopback(uint32_t uiAddressNet)
{
    return (ntohl(uiAddressNet) >> 24) == 127;
}

std::string Dotted(uint32_t uiAddressNet)
{
    char szText[INET_ADDRSTRLEN] = {};
    in_addr address {};
    address.s_addr = uiAddressNet;
    inet_ntop(AF_INET, &address, szText, sizeof szText);
    return szText;
}

// The value of a header line ("Call-ID:"), case-insensitive, without the line end.
std::string HeaderValue(const std::string& sText, const std::string& sName)
{
    std::string sUpper = sText;
    std::transform(
        sUpper.begin(), sUpper.end(), sUpper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string sKey = sName;
    std::transform(sKey.begin(), sKey.end(), sKey.begin(), [](unsigned char c) { return std::toupper(c); });
    // Upper-casing keeps the length, so a position found in sUpper is valid in sText, and the
    // value is cut from sText with its case intact. "call-id: aB1" gives "aB1"; a missing header
    // gives an empty string.
    const size_t uiAt = sUpper.find(sKey);
    if (uiAt == std::string::npos)
        return "";
    size_t uiStart = uiAt + sKey.size();
    while (uiStart < sText.size() && sText[uiStart] == ' ')
        ++uiStart;
    const size_t uiEnd = sText.find_first_of("\r\n", uiStart);
    return sText.substr(uiStart, uiEnd == std::string::npos ? std::string::npos : uiEnd - uiStart);
}

} // namespace

CFakeVStunServer::~CFakeVStunServer()
{
    Stop();
}

bool CFakeVStunServer::Start(
    const std::string& sAddress, uint16_t uiBasePort, uint16_t uiSipPort, std::string& sError)
{
    in_addr address {};
    if (inet_pton(AF_INET, sAddress.c_str(), &address) != 1 || !IsLoopback(address.s_addr)) {
        sError = "The stand-in binds to 127.0.0.0/8 only";
        return false;
    }
    m_uiBasePort = uiBasePort;
    m_uiSipPort = uiSipPort;
    std::vector<uint16_t> ports;
    for (uint16_t i = 0; i < kPorts; ++i)
        ports.push_back(static_cast<uint16_t>(uiBasePort + i));
    // m_ports and m_sockets run in parallel: Run and Reply use an index from one in the other, so
    // both must be filled and cleared together.
    ports.push_back(uiSipPort);
    for (const uint16_t uiPort : ports) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr = address;
        local.sin_port = htons(uiPort);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
            sError = "Cannot bind UDP port " + std::to_string(uiPort) + ": " + std::strerror(errno);
            if (fd >= 0)
                close(fd);
            // One port in use fails the whole range, and Stop frees those already bound, which
            // lets StartOnFreePorts try again.
            Stop();
            return false;
        }
        m_sockets.push_back(fd);
        m_ports.push_back(uiPort);
    }
    m_bStop.store(false);
    m_thread = std::thread([this] { Run(); });
    return true;
}

bool CFakeVStunServer::StartOnFreePorts(const std::string& sAddress, uint16_t& uiBasePort, uint16_t& uiSipPort)
{
    std::mt19937 random(std::random_device {}());
    for (int i = 0; i < 50; ++i) {
        // The base lies in 20000 to 49999, so the SIP port is at most 50019 and fits 16 bits. The
        // distance of 20 also means kPorts may not exceed 20, or the SIP port would fall among the
        // test ports and never bind.
        uiBasePort = static_cast<uint16_t>(20000 + random() % 30000);
        uiSipPort = static_cast<uint16_t>(uiBasePort + 20);
        std::string sError;
        if (Start(sAddress, uiBasePort, uiSipPort, sError))
            return true;
    }
    return false;
}

void CFakeVStunServer::Stop()
{
    // The thread must have ended before the sockets close and the lists are emptied, as Run and
    // Reply use both without a lock.
    m_bStop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    for (const int fd : m_sockets)
        close(fd);
    m_sockets.clear();
    m_ports.clear();
}

void CFakeVStunServer::SetModel(const TNatModel& model)
{
    std::lock_guard lock(m_mutex);
    // A new model starts with no mappings, so public ports count from uiFirstPort again, and the
    // request counts start at zero. The reports collected so far are kept.
    m_model = model;
    m_mappings.clear();
    m_newMappings.clear();
    m_requests.clear();
    m_senders.clear();
    m_clients.clear();
    m_lastSent.clear();
    m_dead.clear();
}

std::vector<CVStunMessage> CFakeVStunServer::GetReports()
{
    std::lock_guard lock(m_mutex);
    return m_reports;
}

unsigned CFakeVStunServer::GetRequests(uint16_t uiPort)
{
    std::lock_guard lock(m_mutex);
    return m_requests[uiPort];
}

std::vector<uint16_t> CFakeVStunServer::GetSenderPorts(uint16_t uiPort)
{
    std::lock_guard lock(m_mutex);
    return m_senders[uiPort];
}

// Gives the public address and port under which the server port would see this sender. Repeated
// calls with the same ports return the same mapping until SetModel clears it.
std::pair<std::string, uint16_t> CFakeVStunServer::Map(
    uint32_t uiSenderAddressNet, uint16_t uiSenderPort, uint16_t uiServerPort)
{
    std::lock_guard lock(m_mutex);
    const TNatModel& model = m_model;
    // An open client has no translation, so it sees its own address and no mapping is stored.
    if (model.eKind == TNatModel::eOpen)
        return {Dotted(uiSenderAddressNet), uiSenderPort};
    // Whether the public port depends on the server port too. The port-preserving kind keeps the
    // sender's port towards the base port only and takes a new mapping towards each other port.
    const bool bPerDestination = model.eKind == TNatModel::eSymmetric || model.eKind == TNatModel::eRandom
        || (model.eKind == TNatModel::ePortPreserved && uiServerPort != m_uiBasePort);
    if (model.eKind == TNatModel::ePortPreserved && !bPerDestination)
        return {model.sPublicAddress, uiSenderPort};
    // Server port 0 in the key stands for all destinations, so every server port finds the same
    // mapping.
    const std::pair<uint16_t, uint16_t> key {uiSenderPort, bPerDestination ? uiServerPort : uint16_t(0)};
    auto it = m_mappings.find(key);
    if (it == m_mappings.end()) {
        // The index counts new mappings, per sender port or over all of them. With eSymmetric,
        // uiFirstPort 4000 and iStep 2, one socket gets 4000, 4002 and 4004 for three server
        // ports. A second socket starts at 4000 again, or goes on with 4006 when bSharedPorts is
        // set.
        const uint32_t uiIndex = m_newMappings[bPerDestination && !model.bSharedPorts ? uiSenderPort : uint16_t(0)]++;
        uint16_t uiPublic = 0;
        // Once the list is used up its last port repeats: with three entries, index 5 still gives
        // the third. An empty list falls through to counting up from uiFirstPort.
        if (model.eKind == TNatModel::eRandom && !model.randomPorts.empty())
            uiPublic = model.randomPorts[std::min<size_t>(uiIndex, model.randomPorts.size() - 1)];
        else if (model.eKind == TNatModel::eSymmetric)
            uiPublic = static_cast<uint16_t>(model.uiFirstPort + model.iStep * static_cast<int32_t>(uiIndex));
        else
            uiPublic = static_cast<uint16_t>(model.uiFirstPort + uiIndex);
        it = m_mappings.emplace(key, uiPublic).first;
    }
    // Server ports at an odd offset from the base see the other address; the public port stays the
    // same for all of them.
    const bool bOther
        = model.eKind == TNatModel::eAddressChanging && ((uiServerPort - m_uiBasePort) & 1) != 0;
    return {bOther ? model.sOtherAddress : model.sPublicAddress, it->second};
}

bool CFakeVStunServer::IsIdle()
{
    if (m_bBusy.load())
        return false;
    std::vector<pollfd> waits;
    for (const int fd : m_sockets)
        waits.push_back({fd, POLLIN, 0});
    // The flag is read again after the poll: the thread may have taken the last datagram between
    // the first check and the poll, leaving the sockets empty while the answer is still being
    // made.
    return poll(waits.data(), waits.size(), 0) == 0 && !m_bBusy.load();
}

void CFakeVStunServer::Run()
{
    std::vector<pollfd> waits;
    for (const int fd : m_sockets)
        waits.push_back({fd, POLLIN, 0});
    while (!m_bStop.load()) {
        if (poll(waits.data(), waits.size(), 20) <= 0)
            continue;
        for (size_t i = 0; i < waits.size(); ++i) {
            if ((waits[i].revents & POLLIN) == 0)
                continue;
            uint8_t buffer[4096];
            sockaddr_in from {};
            socklen_t uiFrom = sizeof(from);
            // Set before the read, so there is no moment when a datagram has left the socket and
            // IsIdle sees neither it nor the flag.
            m_bBusy.store(true);
            const ssize_t iRead = recvfrom(waits[i].fd, buffer, sizeof(buffer), MSG_DONTWAIT,
                reinterpret_cast<sockaddr*>(&from), &uiFrom);
            // An empty datagram still passes on, as only a negative result means a failed read.
            if (iRead >= 0 && IsLoopback(from.sin_addr.s_addr)) {
                if (m_ports[i] == m_uiSipPort)
                    AnswerSip(
                        waits[i].fd, from, std::string(reinterpret_cast<const char*>(buffer), size_t(iRead)));
                else
                    Answer(m_ports[i], from, buffer, size_t(iRead));
            }
            m_bBusy.store(false);
        }
    }
}

void CFakeVStunServer::Reply(uint16_t uiFromPort, const sockaddr_in& to, uint32_t uiTransactionId)
{
    {
        std::lock_guard lock(m_mutex);
        // silentOffsets counts from the base port: with base 20000, offset 3 silences 20003. The
        // check comes before Map, so a silent port creates no mapping through this reply and uses
        // up no public port.
        if (m_model.silentOffsets.count(static_cast<uint16_t>(uiFromPort - m_uiBasePort)) != 0)
            return;
    }
    const auto [sAddress, uiPort] = Map(to.sin_addr.s_addr, ntohs(to.sin_port), uiFromPort);
    CVStunMessage reply;
    reply.sProtocolName = "VStun";
    reply.bHasMessageType = true;
    reply.uiMessageType = Zeq::Ng::MT_REPLY_INTERNETIPADDRESS_AND_PORT;
    reply.bHasReply = true;
    reply.uiReplyTransactionId = uiTransactionId;
    reply.sReplyAddress = sAddress;
    reply.uiReplyPort = uiPort;
    uint8_t buffer[512];
    uint32_t uiLength = 0;
    if (reply.Encode(buffer, sizeof buffer, uiLength) != Zeq::Ng::RV_OK)
        return;
    // The socket is looked up by port, because the reply may have to leave from another port than
    // the one that was asked.
    const auto it = std::find(m_ports.begin(), m_ports.end(), uiFromPort);
    if (it != m_ports.end()
        && sendto(m_sockets[size_t(it - m_ports.begin())], buffer, uiLength, 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof(to))
            > 0)
        ++m_uiAnswers;
}

void CFakeVStunServer::Answer(
    uint16_t uiServerPort, const sockaddr_in& from, const uint8_t* pData, size_t uiLength)
{
    CVStunMessage message;
    if (message.Decode(pData, static_cast<uint32_t>(uiLength)) != Zeq::Ng::RV_OK)
        return;
    bool bFiltered = false;
    {
        std::lock_guard lock(m_mutex);
        // Every message that decodes is counted here, including reports and heartbeats, whether or
        // not it gets an answer.
        ++m_requests[uiServerPort];
        m_senders[uiServerPort].push_back(ntohs(from.sin_port));
        NoteSender(from);
        // A client's final result is only stored for GetReports; nothing is sent back.
        if (message.uiMessageType == Zeq::Ng::MT_RESULT_INTERNETIPADDRESS_AND_PORT) {
            m_reports.push_back(message);
            return;
        }
        bFiltered = m_model.eKind == TNatModel::eFiltered;
    }
    if (message.uiMessageType == Zeq::Ng::MT_REQUEST_NAT_PORT_HEARTBEAT && message.bHasHeartbeat) {
        AnswerHeartbeat(uiServerPort, from, message);
        return;
    }
    if (message.uiMessageType != Zeq::Ng::MT_REQUEST_INTERNETIPADDRESS_AND_PORT || !message.bHasRequest)
        return;
    Reply(uiServerPort, from, message.uiTransactionId);
    // The second reply comes from the base port + 1, to which the client may not have written yet.
    // A filtering NAT would stop it, so it is left out for that kind. Reply maps it for that port,
    // so under eSymmetric it can carry a different public port than the first.
    if (message.bNextPort && uiServerPort == m_uiBasePort && !bFiltered)
        Reply(static_cast<uint16_t>(m_uiBasePort + 1), from, message.uiTransactionId);
}

// The caller must hold m_mutex. Sending revives a mapping that had been marked dead and restarts
// its idle time.
void CFakeVStunServer::NoteSender(const sockaddr_in& from)
{
    const uint16_t uiPort = ntohs(from.sin_port);
    m_clients[uiPort] = from;
    m_lastSent[uiPort] = Zeq::Platform::GetMonotonicMilliseconds();
    m_dead.erase(uiPort);
}

void CFakeVStunServer::AnswerHeartbeat(
    uint16_t uiServerPort, const sockaddr_in& from, const Zeq::Ng::CVStunMessage& message)
{
    // With the flag set the reply goes back to the sender. Without it, the reply goes to the
    // client socket behind the given public port, which shows whether that mapping still lives.
    if (message.bHeartbeatFlag) {
        Reply(uiServerPort, from, message.uiHeartbeatTransactionId);
        return;
    }
    sockaddr_in target {};
    {
        std::lock_guard lock(m_mutex);
        // The socket whose mapping has the given public port.
        const auto it = std::find_if(m_mappings.begin(), m_mappings.end(),
            [&](const auto& mapping) { return mapping.second == message.uiHeartbeatPort; });
        // Map stores nothing for an open client or for a preserved port towards the base port, so
        // such ports are not found and the heartbeat stays unanswered.
        if (it == m_mappings.end() || m_clients.count(it->first.first) == 0)
            return;
        const uint16_t uiClient = it->first.first;
        // Answer has already noted the heartbeat's own sender, so a socket that asks about itself
        // has an idle time near zero; to measure a lifetime, the request must come from another
        // socket.
        const uint64_t uiIdle = Zeq::Platform::GetMonotonicMilliseconds() - m_lastSent[uiClient];
        // With a lifetime of 30000, an idle time of 30000 ms still passes and 30001 does not; 0
        // means no expiry. The port stays in m_dead until its client sends again.
        if (m_model.uiLifetimeMs != 0 && uiIdle > m_model.uiLifetimeMs)
            m_dead.insert(uiClient);
        if (m_dead.count(uiClient) != 0)
            return;
        target = m_clients[uiClient];
        m_lastSent[uiClient] = Zeq::Platform::GetMonotonicMilliseconds(); // traffic either way keeps it

    }
    Reply(uiServerPort, target, message.uiHeartbeatTransactionId);
}

void CFakeVStunServer::AnswerSip(int fd, const sockaddr_in& from, const std::string& sText)
{
    // Anything that does not look like SIP is ignored before it is counted.
    if (sText.rfind("INVITE", 0) != 0 && sText.find("SIP/2.0") == std::string::npos)
        return;
    {
        std::lock_guard lock(m_mutex);
        ++m_requests[m_uiSipPort];
        m_senders[m_uiSipPort].push_back(ntohs(from.sin_port));
        NoteSender(from);
        // A silent SIP port still records the request, so a test can see that the client tried.
        if (m_model.bSipSilent)
            return;
    }
    const auto [sAddress, uiPort] = Map(from.sin_addr.s_addr, ntohs(from.sin_port), m_uiSipPort);
    in_addr address {};
    inet_pton(AF_INET, sAddress.c_str(), &address);
    const std::string sAnswer = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP " + sAddress + ";rport="
        + std::to_string(uiPort) + "\r\nFrom: <sip:vstun>;tag=" + std::to_string(ntohl(address.s_addr))
        + "\r\nCall-ID: " + HeaderValue(sText, "Call-ID:") + "\r\nCSeq: " + HeaderValue(sText, "CSeq:")
        + "\r\nContent-Length: 0\r\n\r\nm=audio " + std::to_string(uiPort) + " RTP/AVP 0\r\n";
    if (sendto(fd, sAnswer.data(), sAnswer.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof(from)) > 0)
        ++m_uiAnswers;
}

} // namespace Zeq::Testing
