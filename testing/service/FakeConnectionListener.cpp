/*
 * Carries records between loopback clients and a CFakeConnectionServer over three transports:
 * segmented UDP, framed TCP and the proxy's sessions. The worker in Run polls the sockets and
 * hands what arrives to the server, whose answers come back through Send, which picks the
 * transport by client number. UDP, TCP and sessions draw their numbers from one counter, so a
 * number belongs to one transport. m_lock guards the client maps and the segmentation layer; Send
 * and the OnSar callbacks take no lock themselves and count on their caller holding it.
 * PushToProxy is the exception and has to be called without it.
 */
#include "testing/service/FakeConnectionListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "client/calls/p2p/SarLayer.h"
#include "client/calls/p2p/SarReceiver.h"
#include "framework/net/SocketFrameReader.h"
#include "protocol/service/ZeriDarevoAndConnectionServerMessage.h"

namespace Zeq::Testing {

namespace {

// The client's own server layer: datagram, interval, retransmissions, window.
constexpr uint32_t kSar[] = {534, 4000, 4, 100};
// Time between two retransmission cycles, and with that the longest the worker sleeps in poll.
constexpr int kCycleMs = 1000;
constexpr int kTries = 20;
constexpr uint8_t kFrameKeepAlive = 1;
constexpr uint8_t kFrameReply = 2;
constexpr uint8_t kFrameData = 3;

// Typed frame: length (big-endian, payload only), type, payload.
std::vector<uint8_t> TypedFrame(uint8_t uiType, const uint8_t* pPayload, uint32_t uiLength)
{
    // Five header bytes come first: a data payload of 300 bytes (0x12c) starts with 00 00 01 2c 03
    // and makes a frame of 305.
    std::vector<uint8_t> frame(5 + size_t(uiLength));
    frame[0] = uint8_t(uiLength >> 24);
    frame[1] = uint8_t(uiLength >> 16);
    frame[2] = uint8_t(uiLength >> 8);
    frame[3] = uint8_t(uiLength);
    frame[4] = uiType;
    // A reply frame passes a null payload, which memcpy must not get even for zero bytes.
    if (uiLength > 0)
        std::memcpy(frame.data() + 5, pPayload, uiLength);
    return frame;
}

// One send may take just part of the bytes, so it repeats from where the last one ended.
// MSG_NOSIGNAL turns a connection closed by the peer into a failed call instead of a SIGPIPE that
// would end the test process.
bool SendAll(int iSocket, const std::vector<uint8_t>& bytes)
{
    size_t uiSent = 0;
    while (uiSent < bytes.size()) {
        const ssize_t iSent = ::send(iSocket, bytes.data() + uiSent, bytes.size() - uiSent, MSG_NOSIGNAL);
        if (iSent <= 0)
            return false;
        uiSent += static_cast<size_t>(iSent);
    }
    return true;
}

std::string Endpoint(const sockaddr_in& address)
{
    char szText[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, szText, sizeof szText);
    return std::string(szText) + ":" + std::to_string(ntohs(address.sin_port));
}

} // namespace

// State of one TCP connection. The reader keeps an unfinished frame between two reads, so
// connections cannot share one. Destroying this object does not close the socket; DropTcp and Stop
// do that.
struct CFakeConnectionListener::TTcpClient : Ng::Net::ISocketFrameHandler
{
    TTcpClient(CFakeConnectionListener& owner, int iSocket, CFakeConnectionServer::TClient client)
        : owner(owner)
        , iSocket(iSocket)
        , client(client)
    {
    }
    uint32_t GetConnectionType() override { return 1; }
    void OnHeader(uint32_t) override {}
    void OnControlFrame(uint8_t byFrameType) override
    {
        if (byFrameType != kFrameKeepAlive)
            return;
        // Logs the frame types as numbers, for example "3 tcp keep-alive 1 answered 2".
        owner.m_server.Note(std::to_string(client) + " tcp keep-alive " + std::to_string(byFrameType) + " answered "
            + std::to_string(kFrameReply));
        SendAll(iSocket, TypedFrame(kFrameReply, nullptr, 0));
    }
    void OnFrame(uint8_t byFrameType, const uint8_t* pPayload, uint32_t uiLength) override
    {
        // An empty data frame carries no record and stops here.
        if (byFrameType == kFrameData && uiLength > 0)
            owner.m_server.OnRecord(client, pPayload, uiLength);
    }

    CFakeConnectionListener& owner;
    int iSocket;
    CFakeConnectionServer::TClient client;
    Ng::Net::CSocketFrameReader reader;
};

CFakeConnectionListener::CFakeConnectionListener()
    : m_server([this](CFakeConnectionServer::TClient client, const std::vector<uint8_t>& record) {
        // Answers the server makes while it handles a record come back through this call, with
        // m_lock already held.
        Send(client, record);
    })
    , m_pSar(std::make_unique<Ng::CSarLayer>())
{
}

// Defined here and not in the header, where CSarLayer and TTcpClient are incomplete and their
// unique_ptr members could not be destroyed.
CFakeConnectionListener::~CFakeConnectionListener()
{
    Stop();
}

bool CFakeConnectionListener::Start(
    const std::string& sAddress, uint16_t uiPort, const std::string& sKeyContainer, std::string& sError)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, sAddress.c_str(), &address.sin_addr) != 1 || (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
        sError = "The stand-in binds to 127.0.0.0/8 only";
        return false;
    }
    if (!m_server.Init(sKeyContainer)) {
        sError = "No key container " + sKeyContainer;
        return false;
    }
    // Hands over this object as the user pointer, which the static callbacks cast back.
    if (!m_pSar->Init(nullptr, this, &OnSarTransmit, &OnSarClosed, &OnSarDeliver, kSar[0], kSar[1], kSar[2], kSar[3], 0)) {
        sError = "The segmentation layer did not start";
        return false;
    }
    // A free UDP port need not be free for TCP: try again until both are.
    for (int i = 0; i < kTries && m_iTcp < 0; ++i) {
        m_iUdp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        m_iTcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int iOn = 1;
        ::setsockopt(m_iTcp, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof iOn);
        // Set anew on each try, because getsockname overwrites it. With port 0, if UDP was given
        // 40001 and TCP cannot have it, the next try asks for any free port again.
        address.sin_port = htons(uiPort);
        socklen_t uiLength = sizeof address;
        // The order matters: the UDP bind picks the port, getsockname reads it into address, and
        // the TCP bind then asks for the same one.
        if (::bind(m_iUdp, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(m_iUdp, reinterpret_cast<sockaddr*>(&address), &uiLength) != 0
            || ::bind(m_iTcp, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_iTcp, 16) != 0) {
            sError = std::string("Cannot listen on ") + Endpoint(address) + ": " + std::strerror(errno);
            ::close(m_iUdp);
            ::close(m_iTcp);
            // A negative m_iTcp keeps the loop going, and after the last try it tells the code
            // below that nothing listens.
            m_iUdp = m_iTcp = -1;
            // A port the caller fixed stays the same on each try, so one attempt settles it.
            if (uiPort != 0)
                break;
        }
    }
    if (m_iTcp < 0 || ::pipe2(m_iWake, O_CLOEXEC) != 0)
        return false;
    m_uiPort = ntohs(address.sin_port);
    // Cleared before the thread starts; left over from an earlier Stop, it would end Run at once.
    m_bStop = false;
    m_worker = std::thread([this] { Run(); });
    return true;
}

// The proxy's sessions and their waiting answers stay as they are; they end through the proxy's
// own call.
void CFakeConnectionListener::Stop()
{
    // Covers a listener that was not started or is already stopped, so the destructor may call
    // this after an explicit Stop.
    if (!m_worker.joinable())
        return;
    // The flag goes first, then the byte that wakes poll: Run looks at the flag as soon as poll
    // returns.
    m_bStop = true;
    const char cWake = 0;
    (void)!::write(m_iWake[1], &cWake, 1);
    // Joined before m_lock is taken, since the worker may need that lock to finish its turn.
    m_worker.join();
    std::lock_guard lock(m_lock);
    for (auto& [iSocket, pClient] : m_tcpClients)
        ::close(iSocket);
    m_tcpClients.clear();
    m_udpClients.clear();
    // The UDP clients are cleared by now, so a close reported from here finds no client and is
    // ignored.
    m_pSar->Reset();
    for (int* piSocket : {&m_iUdp, &m_iTcp, &m_iWake[0], &m_iWake[1]}) {
        ::close(*piSocket);
        *piSocket = -1;
    }
}

// The operation must not call WithServer or ServeThrough: m_lock is not recursive and is held
// while it runs.
void CFakeConnectionListener::WithServer(const std::function<void(CFakeConnectionServer&)>& operation)
{
    {
        std::lock_guard lock(m_lock);
        operation(m_server);
    }
    // Answers the operation made for proxy sessions are only queued so far. This comes after the
    // lock is released, because PushToProxy takes it again.
    PushToProxy();
}

std::vector<std::string> CFakeConnectionListener::TakeLog()
{
    return m_server.TakeLog();
}

void CFakeConnectionListener::Run()
{
    auto nextCycle = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCycleMs);
    while (!m_bStop) {
        // Slots 0 to 2 are fixed and TCP clients follow from 3. The list is built anew each turn
        // because clients come and go.
        std::vector<pollfd> fds = {{m_iWake[0], POLLIN, 0}, {m_iUdp, POLLIN, 0}, {m_iTcp, POLLIN, 0}};
        {
            // Held just to copy the sockets: poll waits without the lock, so WithServer and the
            // proxy's sessions can get in.
            std::lock_guard lock(m_lock);
            for (const auto& [iSocket, pClient] : m_tcpClients)
                fds.push_back({iSocket, POLLIN, 0});
        }
        // Once the deadline has passed this is negative, which poll would take as no time limit,
        // hence the clamp to 0 below.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextCycle - std::chrono::steady_clock::now());
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(0, left.count())));
        if (m_bStop)
            return;
        {
            std::lock_guard lock(m_lock);
            // Reads one datagram per turn; if more are waiting, the next poll returns at once.
            if (fds[1].revents & POLLIN)
                ReceiveUdp();
            if (fds[2].revents & POLLIN)
                Accept();
            // Hang-ups and errors go through ReceiveTcp as well, where recv reports the end. A
            // socket accepted in this turn is not in the list yet and is read in the next one.
            for (size_t i = 3; i < fds.size(); ++i) {
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !ReceiveTcp(fds[i].fd))
                    DropTcp(fds[i].fd);
            }
            if (std::chrono::steady_clock::now() >= nextCycle) {
                // Advances from the planned time and not from now, so the pace does not drift;
                // cycles missed by a slow turn are made up one per turn.
                nextCycle += std::chrono::milliseconds(kCycleMs);
                m_pSar->RetransmitCycle();
            }
        }
        PushToProxy();
    }
}

void CFakeConnectionListener::ReceiveUdp()
{
    uint8_t buffer[65536];
    sockaddr_in source {};
    socklen_t uiLength = sizeof source;
    // Does not block: if the datagram is gone after all, the worker goes on.
    const ssize_t iRead
        = ::recvfrom(m_iUdp, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&source), &uiLength);
    // A silent server leaves even the segmentation layer unanswered.
    if (iRead <= 0 || (ntohl(source.sin_addr.s_addr) >> 24) != 127
        || m_server.GetScript() == CFakeConnectionServer::EScript::Silent)
        return;
    // Each attempt of a client comes from a new port and starts its
    // segmentation layer again (Reset). The attempt is a client of its own:
    // the old port's connection ends first, or what it still retransmits
    // would run out its retries on the new attempt and end that too.
    CFakeConnectionServer::TClient client = 0;
    CFakeConnectionServer::TClient replaced = 0;
    for (const auto& [id, udp] : m_udpClients) {
        if (udp.address.sin_addr.s_addr != source.sin_addr.s_addr)
            continue;
        (udp.address.sin_port == source.sin_port ? client : replaced) = id;
    }
    // Dropped after the loop, because erasing an entry inside it would invalidate the iteration.
    if (replaced != 0)
        DropUdp(replaced);
    if (client == 0) {
        client = m_uiNextClient++;
        // Entered before the layer sees the datagram, since OnSarTransmit looks up the address to
        // reply to here.
        m_udpClients[client].address = source;
        m_server.Note(std::to_string(client) + (replaced != 0 ? " udp now from " : " udp from ") + Endpoint(source));
    }
    m_pSar->GetReceiver().Receive(client, buffer, static_cast<uint32_t>(iRead));
}

void CFakeConnectionListener::DropUdp(CFakeConnectionServer::TClient client)
{
    // A connection with nothing left to send ends without a report.
    m_pSar->Close(client, true);
    // If Close already reported the end, OnSarClosed has removed the client and told the server;
    // the check keeps that from happening twice.
    if (m_udpClients.erase(client) == 0)
        return;
    m_server.Note(std::to_string(client) + " udp closed");
    m_server.OnClientGone(client);
}

void CFakeConnectionListener::Accept()
{
    sockaddr_in source {};
    socklen_t uiLength = sizeof source;
    const int iSocket = ::accept4(m_iTcp, reinterpret_cast<sockaddr*>(&source), &uiLength, SOCK_CLOEXEC);
    if (iSocket < 0)
        return;
    const CFakeConnectionServer::TClient client = m_uiNextClient++;
    m_tcpClients[iSocket] = std::make_unique<TTcpClient>(*this, iSocket, client);
    m_server.Note(std::to_string(client) + " tcp from " + Endpoint(source));
}

bool CFakeConnectionListener::ReceiveTcp(int iSocket)
{
    // An unknown socket counts as still open, so the caller has nothing to drop.
    auto it = m_tcpClients.find(iSocket);
    if (it == m_tcpClients.end())
        return true;
    uint8_t buffer[65536];
    const ssize_t iRead = ::recv(iSocket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (iRead < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    // Zero bytes mean the peer closed, and a stream the reader rejects ends the connection too.
    // The entry has to outlive Consume, so dropping is left to Run.
    return iRead > 0 && it->second->reader.Consume(buffer, static_cast<size_t>(iRead), *it->second);
}

void CFakeConnectionListener::DropTcp(int iSocket)
{
    auto it = m_tcpClients.find(iSocket);
    if (it == m_tcpClients.end())
        return;
    // Copied out first, because erasing the entry destroys the object that holds it.
    const CFakeConnectionServer::TClient client = it->second->client;
    m_tcpClients.erase(it);
    ::close(iSocket);
    m_server.Note(std::to_string(client) + " tcp closed");
    m_server.OnClientGone(client);
}

void CFakeConnectionListener::ServeThrough(CFakeVtpProxy& proxy, const std::string& sDestination)
{
    {
        std::lock_guard lock(m_lock);
        // Stored before the handlers are registered, so they are in place when the first session
        // queues an answer.
        m_pProxy = &proxy;
        m_sProxyDestination = sDestination;
    }
    // Each session is a client of its own.
    auto server = [this](uint64_t uiSession, const std::string& sFrom, const uint8_t* pData, size_t uiLength) {
        std::lock_guard lock(m_lock);
        // Inserts the next number only for a session not seen before; the counter moves on only in
        // that case.
        auto [it, bNew] = m_vtpSessions.try_emplace(uiSession, m_uiNextClient);
        const CFakeConnectionServer::TClient client = it->second;
        if (bNew) {
            ++m_uiNextClient;
            // Creates an empty queue. Its presence is what makes Send treat this client as a proxy
            // session.
            m_vtpAnswers[client];
            m_server.Note(std::to_string(client) + " vtp session from " + sFrom);
        }
        CZeriDarevoAndConnectionServerMessage envelope;
        // A call without data skips the server and just collects the answers that wait.
        if (pData != nullptr && envelope.Decode(pData, static_cast<uint32_t>(uiLength))
            && envelope.m_cVoipSignalingMessage.IsPresent()) {
            const auto& field = envelope.m_cVoipSignalingMessage.cMessage;
            m_server.OnRecord(client, field.GetData(), field.GetLength(), true);
        }
        CFakeVtpProxy::TSessionReply reply;
        // Takes the answers queued up to now, including those OnRecord has just caused, and leaves
        // an empty queue so the client stays known.
        reply.messages = std::exchange(m_vtpAnswers[client], {});
        return reply;
    };
    auto ended = [this](uint64_t uiSession) {
        std::lock_guard lock(m_lock);
        const auto it = m_vtpSessions.find(uiSession);
        if (it == m_vtpSessions.end())
            return;
        const CFakeConnectionServer::TClient client = it->second;
        m_vtpSessions.erase(it);
        m_vtpAnswers.erase(client);
        m_server.Note(std::to_string(client) + " vtp closed");
        m_server.OnClientGone(client);
    };
    proxy.SetSessionServer(sDestination, server, ended);
}

void CFakeConnectionListener::PushToProxy()
{
    CFakeVtpProxy* pProxy = nullptr;
    std::string sDestination;
    {
        std::lock_guard lock(m_lock);
        // Also true without any session, so a worker turn with nothing queued ends here.
        if (std::all_of(m_vtpAnswers.begin(), m_vtpAnswers.end(), [](const auto& queued) { return queued.second.empty(); }))
            return;
        // Copied under the lock and used after it: the session handler locks m_lock itself and
        // would deadlock if it were still held.
        pProxy = m_pProxy;
        sDestination = m_sProxyDestination;
    }
    if (pProxy != nullptr)
        pProxy->ServeSessions(sDestination);
}

// A record for a client that is already gone matches none of the three maps and is dropped.
void CFakeConnectionListener::Send(CFakeConnectionServer::TClient client, const std::vector<uint8_t>& record)
{
    if (auto it = m_vtpAnswers.find(client); it != m_vtpAnswers.end()) {
        CZeriDarevoAndConnectionServerMessage envelope;
        envelope.m_cVoipSignalingMessage.SetPresent(true);
        envelope.m_cVoipSignalingMessage.cMessage.SetData(record.data(), static_cast<uint32_t>(record.size()), true);
        envelope.SetHeaderReserve(0);
        envelope.Encode();
        // Copies the encoded bytes, since the envelope ends with this block while the answer waits
        // for its session.
        it->second.emplace_back(envelope.GetEncodedData(), envelope.GetEncodedData() + envelope.GetEncodedLength());
        return;
    }
    if (auto it = m_udpClients.find(client); it != m_udpClients.end()) {
        // Reading the flag clears it: the first answer after a client's restart passes true, the
        // following ones false.
        const bool bRestarted = std::exchange(it->second.bRestarted, false);
        m_pSar->Send(client, record.data(), static_cast<uint32_t>(record.size()), bRestarted);
        return;
    }
    // The map is keyed by socket, so finding a client number takes a search.
    for (const auto& [iSocket, pClient] : m_tcpClients) {
        if (pClient->client == client) {
            SendAll(iSocket, TypedFrame(kFrameData, record.data(), static_cast<uint32_t>(record.size())));
            return;
        }
    }
}

bool CFakeConnectionListener::OnSarTransmit(
    void* pUser, uint64_t uiConnection, const uint8_t* pDatagram, uint32_t uiLength)
{
    auto& self = *static_cast<CFakeConnectionListener*>(pUser);
    auto it = self.m_udpClients.find(uiConnection);
    if (it == self.m_udpClients.end())
        return false;
    // Success means the whole datagram was taken; an error returns -1 and compares unequal.
    return ::sendto(self.m_iUdp, pDatagram, uiLength, 0, reinterpret_cast<const sockaddr*>(&it->second.address),
               sizeof it->second.address)
        == static_cast<ssize_t>(uiLength);
}

void CFakeConnectionListener::OnSarClosed(void* pUser, uint64_t uiConnection, uint32_t uiReason)
{
    auto& self = *static_cast<CFakeConnectionListener*>(pUser);
    // Nothing to erase means DropUdp or Stop has already removed the client, so its end is not
    // reported again.
    if (self.m_udpClients.erase(uiConnection) == 0)
        return;
    self.m_server.Note(std::to_string(uiConnection) + " udp closed " + std::to_string(uiReason));
    self.m_server.OnClientGone(uiConnection);
}

void CFakeConnectionListener::OnSarDeliver(
    void* pUser, uint64_t uiConnection, uint32_t, const uint8_t* pMessage, uint32_t uiLength, bool bFirst)
{
    auto& self = *static_cast<CFakeConnectionListener*>(pUser);
    // Marked before the record is passed on, because the server may answer from within OnRecord
    // and Send reads the flag then.
    if (auto it = self.m_udpClients.find(uiConnection); bFirst && it != self.m_udpClients.end())
        it->second.bRestarted = true;
    self.m_server.OnRecord(uiConnection, pMessage, uiLength);
}

} // namespace Zeq::Testing
