/*
 * Plays the server side of a bandwidth test on a loopback address, from one thread that polls the
 * listener and its connections. Bytes read pass through the frame reader to CFrames, which calls
 * OnControl or OnPayload; these update the connection's record and queue answers, and what the
 * socket does not take at once goes out when poll reports room. Connections and sessions belong to
 * that thread, so Stop joins it before clearing them. Records, switch counters and the largest
 * queue are shared with the test under m_mutex, and m_changed announces their changes.
 */
#include "testing/service/BandwidthTestServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "framework/net/SocketFrameReader.h"

namespace Zeq::Testing {

namespace {

// Nothing wakes the poll for a stop or a failure switch, so an idle thread notices them after up
// to 10 ms.
constexpr int kPollMs = 10;

} // namespace

// One test: the connections that sent the same client id, in the order they did so. The pointers
// do not own; Close takes a connection out before it is destroyed, and the session ends with its
// last one.
struct CBandwidthTestServer::TSession
{
    std::string sClientId;
    std::vector<TConnection*> connections;
    // Counted over all connections of the session, unlike the count in each record.
    int32_t iBlocks = 0;
    bool bDownload = false;
    // iDataSent less iAcks is the number of download blocks still unacknowledged.
    int32_t iDataSent = 0;
    int32_t iAcks = 0;
};

// Hands the frames of one connection to the server.
class CBandwidthTestServer::CFrames : public Ng::Net::ISocketFrameHandler
{
public:
    CFrames(CBandwidthTestServer& server, TConnection& connection)
        : m_server(server)
        , m_connection(connection)
    {
    }
    uint32_t GetConnectionType() override { return 1; }
    void OnHeader(uint32_t) override { }
    void OnControlFrame(uint8_t byFrameType) override { m_server.OnControl(m_connection, byFrameType); }
    void OnFrame(uint8_t, const uint8_t* pPayload, uint32_t uiLength) override
    {
        m_server.OnPayload(m_connection, pPayload, uiLength);
    }

private:
    CBandwidthTestServer& m_server;
    // The connection owns this object, so the reference holds for as long as the object exists.
    TConnection& m_connection;
};

// Kept behind a unique_ptr so that its address stays fixed when the list grows: CFrames and the
// session both hold on to it.
struct CBandwidthTestServer::TConnection
{
    int iSocket = -1;
    Ng::Net::CSocketFrameReader reader;
    std::unique_ptr<CFrames> pFrames;
    // The first uiSent bytes have gone out already; the buffer is emptied only when all of it has.
    std::string sOut;
    size_t uiSent = 0;
    // A closed connection stays in the list until the end of the poll round, so functions still at
    // work on it can check this.
    bool bClosed = false;
    // Shared with m_records, so the test can read it after the connection is gone, and the
    // connection can write it after the list has dropped it.
    std::shared_ptr<TConnectionRecord> pRecord;
    std::shared_ptr<TSession> pSession;
};

CBandwidthTestServer::CBandwidthTestServer() = default;

CBandwidthTestServer::~CBandwidthTestServer()
{
    Stop();
}

// With the default settings the text begins "VERSION=2;CONNECTIONCOUNT=1;UPLOADCOUNT=10" and ends
// "Q LOSS=3", without a last semicolon.
std::string CBandwidthTestServer::FormatConfig(const TSettings& settings, int32_t iVersion)
{
    return "VERSION=" + std::to_string(iVersion) + ";CONNECTIONCOUNT=" + std::to_string(settings.iConnectionCount)
        + ";UPLOADCOUNT=" + std::to_string(settings.iUploadCount) + ";DOWNLOADCOUNT="
        + std::to_string(settings.iDownloadCount) + ";MESSAGESIZE=" + std::to_string(settings.iMessageSize)
        + ";BURSTCOUNT=" + std::to_string(settings.iBurstCount) + ";MINOUTSTANDING="
        + std::to_string(settings.iMinOutstanding) + ";Q UPLOAD=" + std::to_string(settings.iQUpload)
        + ";Q DOWNLOAD=" + std::to_string(settings.iQDownload) + ";Q DELAY=" + std::to_string(settings.iQDelay)
        + ";Q LOSS=" + std::to_string(settings.iQLoss);
}

std::string CBandwidthTestServer::MakeFrame(const std::string& sPayload)
{
    const auto uiLength = static_cast<uint32_t>(sPayload.size());
    // The length counts the payload but not the type byte: "ack" with its zero byte goes out as 0
    // 0 0 4, then 3, then the four bytes.
    std::string sFrame = {static_cast<char>(uiLength >> 24), static_cast<char>(uiLength >> 16),
        static_cast<char>(uiLength >> 8), static_cast<char>(uiLength), 3};
    return sFrame + sPayload;
}

bool CBandwidthTestServer::Start(const TSettings& settings, std::string& sError)
{
    in_addr address {};
    if (inet_pton(AF_INET, settings.sAddress.c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127) {
        sError = "The stand-in binds to 127.0.0.0/8 only";
        return false;
    }
    m_settings = settings;
    m_uiAddressNet = address.s_addr;
    m_uiPort = settings.uiPort;
    if (!Listen(sError))
        return false;
    // Must come before the thread starts, or after an earlier Stop the new thread would end at
    // once.
    m_bStop = false;
    // The server must not be running already: assigning over a joinable std::thread terminates the
    // process.
    m_thread = std::thread([this] { Run(); });
    return true;
}

bool CBandwidthTestServer::Listen(std::string& sError)
{
    // Non-blocking, so that accept cannot hold up the thread when a waiting connection has
    // vanished since the poll.
    const int iSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int iOn = 1;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = m_uiAddressNet;
    local.sin_port = htons(m_uiPort);
    socklen_t uiLength = sizeof(local);
    // SO_REUSEADDR lets the port be bound again while earlier connections on it linger, which
    // reopening after a refusal needs.
    if (iSocket < 0 || setsockopt(iSocket, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof(iOn)) != 0
        || bind(iSocket, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(iSocket, 16) != 0
        || getsockname(iSocket, reinterpret_cast<sockaddr*>(&local), &uiLength) != 0) {
        sError = "Cannot listen on " + m_settings.sAddress + ":" + std::to_string(m_uiPort) + ": "
            + std::strerror(errno);
        if (iSocket >= 0)
            close(iSocket);
        return false;
    }
    m_iListener = iSocket;
    // Replaces a 0 by the port the system chose, so a later Listen comes back on the same one.
    m_uiPort = ntohs(local.sin_port);
    return true;
}

// May be called twice or without a Start. The records are kept, so a test can still read them
// afterwards.
void CBandwidthTestServer::Stop()
{
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    // Close takes the connection out of its session but leaves m_connections alone, so the loop
    // stays valid.
    for (const auto& pConnection : m_connections)
        Close(*pConnection);
    m_connections.clear();
    m_sessions.clear();
    if (m_iListener >= 0)
        close(m_iListener);
    m_iListener = -1;
}

void CBandwidthTestServer::SetFailure(EFailure eFailure)
{
    std::unique_lock lock(m_mutex);
    m_eFailure = eFailure;
    // A number instead of a flag lets each caller wait for its own switch: the third returns once
    // the count taken is 3 or more.
    const uint64_t uiSwitch = ++m_uiSwitches;
    if (m_thread.joinable())
        m_changed.wait(lock, [&] { return m_uiSwitchesTaken >= uiSwitch || m_bStop; });
}

// Hands out copies, because the thread goes on changing the originals.
std::vector<CBandwidthTestServer::TConnectionRecord> CBandwidthTestServer::GetConnections() const
{
    std::lock_guard lock(m_mutex);
    std::vector<TConnectionRecord> records;
    for (const auto& pRecord : m_records)
        records.push_back(*pRecord);
    return records;
}

bool CBandwidthTestServer::WaitFor(
    const std::function<bool(const std::vector<TConnectionRecord>&)>& check, int iTimeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // The check runs with m_mutex held, so it must not call GetConnections or the other locking
    // methods, which would deadlock.
    return m_changed.wait_for(lock, std::chrono::milliseconds(iTimeoutMs), [&] {
        std::vector<TConnectionRecord> records;
        for (const auto& pRecord : m_records)
            records.push_back(*pRecord);
        return check(records);
    });
}

size_t CBandwidthTestServer::GetLargestQueue() const
{
    std::lock_guard lock(m_mutex);
    return m_uiLargestQueue;
}

bool CBandwidthTestServer::WaitForQueue(size_t uiBytes, int iTimeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // The largest queue never shrinks, so this returns at once when an earlier one was big enough.
    return m_changed.wait_for(
        lock, std::chrono::milliseconds(iTimeoutMs), [&] { return m_uiLargestQueue >= uiBytes; });
}

// Called with m_mutex held, so that no waiter misses a change between its check and its sleep. It
// wakes them all, as they wait for different things.
void CBandwidthTestServer::Changed()
{
    m_changed.notify_all();
}

void CBandwidthTestServer::Run()
{
    std::vector<pollfd> polls;
    while (!m_bStop) {
        // Copied before the mode is read below: a switch that arrives in between is acted on in
        // this round but reported as taken only in the next.
        uint64_t uiSwitches = 0;
        {
            std::lock_guard lock(m_mutex);
            uiSwitches = m_uiSwitches;
        }
        // A new switch starts the count for RefuseLater afresh. Only this thread writes
        // m_uiSwitchesTaken, so it reads it without the lock.
        if (uiSwitches != m_uiSwitchesTaken)
            m_iAcceptedSinceSwitch = 0;
        // The refusing server has no listener; it listens again on the same port.
        const EFailure eFailure = m_eFailure;
        const bool bRefuse = eFailure == EFailure::Refuse
            || (eFailure == EFailure::RefuseLater && m_iAcceptedSinceSwitch > 0);
        std::string sError;
        if (bRefuse && m_iListener >= 0) {
            close(m_iListener);
            m_iListener = -1;
        } else if (!bRefuse && m_iListener < 0) {
            // When this fails the listener stays -1 and the next round tries again.
            Listen(sError);
        }
        {
            // Reported only after the listener was closed or reopened, so once SetFailure has
            // returned for Refuse, the port is already closed.
            std::lock_guard lock(m_mutex);
            m_uiSwitchesTaken = uiSwitches;
            Changed();
        }
        polls.clear();
        // poll skips a negative descriptor, so the entry stays in place while refusing and
        // connection i keeps entry i + 1.
        polls.push_back({m_iListener, POLLIN, 0});
        for (const auto& pConnection : m_connections) {
            short iEvents = 0;
            // With the default limit a connection is still read at 1048575 unsent bytes, but not
            // at 1048576.
            if (pConnection->sOut.size() - pConnection->uiSent < m_settings.uiMaxQueuedBytes)
                iEvents |= POLLIN;
            if (pConnection->uiSent < pConnection->sOut.size())
                iEvents |= POLLOUT;
            polls.push_back({pConnection->iSocket, iEvents, 0});
        }
        if (poll(polls.data(), polls.size(), kPollMs) <= 0)
            continue;
        if (polls[0].revents & POLLIN)
            Accept();
        // Accept may have added a connection that has no poll entry yet; it waits for the next
        // round.
        const size_t uiPolled = polls.size() - 1;
        for (size_t i = 0; i < uiPolled && i < m_connections.size(); ++i) {
            TConnection& connection = *m_connections[i];
            if (!connection.bClosed && (polls[i + 1].revents & POLLOUT))
                WriteTo(connection);
            // Checked again because the write may have closed it. poll reports hang-ups and errors
            // unasked, and reading then finds out which it was.
            if (!connection.bClosed && (polls[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
                ReadFrom(connection);
        }
        // The only place where a running server destroys connections, as none of their callbacks
        // is active here.
        std::erase_if(m_connections, [](const auto& pConnection) { return pConnection->bClosed; });
    }
}

void CBandwidthTestServer::Accept()
{
    const int iSocket = accept4(m_iListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (iSocket < 0)
        return;
    ++m_iAcceptedSinceSwitch;
    // Such a connection counts as accepted but gets no record.
    if (m_eFailure == EFailure::CloseAfterAccept) {
        close(iSocket);
        return;
    }
    // Small answers go out at once, not behind the peer's delayed ACK.
    const int iNoDelay = 1;
    setsockopt(iSocket, IPPROTO_TCP, TCP_NODELAY, &iNoDelay, sizeof(iNoDelay));
    if (m_settings.iSendBuffer > 0)
        setsockopt(iSocket, SOL_SOCKET, SO_SNDBUF, &m_settings.iSendBuffer, sizeof(m_settings.iSendBuffer));
    auto pConnection = std::make_unique<TConnection>();
    pConnection->iSocket = iSocket;
    pConnection->pFrames = std::make_unique<CFrames>(*this, *pConnection);
    pConnection->pRecord = std::make_shared<TConnectionRecord>();
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back(pConnection->pRecord);
        // The 65th record pushes out the first.
        if (m_records.size() > kMaxKeptConnections)
            m_records.pop_front();
        Changed();
    }
    if (m_eFailure == EFailure::StopWatchdog)
        Queue(*pConnection, std::string("\0\0\0\0\4", 5));
    m_connections.push_back(std::move(pConnection));
}

void CBandwidthTestServer::ReadFrom(TConnection& connection)
{
    uint8_t abyBuffer[kReadSize];
    // One read a round gives the other connections their turn; poll reports again what is left.
    const ssize_t iRead = recv(connection.iSocket, abyBuffer, sizeof(abyBuffer), 0);
    if (iRead == 0 || (iRead < 0 && errno != EAGAIN && errno != EINTR)) {
        Close(connection);
        return;
    }
    // More than the largest frame announced: the connection ends.
    if (iRead > 0 && !connection.reader.Consume(abyBuffer, static_cast<size_t>(iRead), *connection.pFrames))
        Close(connection);
}

void CBandwidthTestServer::WriteTo(TConnection& connection)
{
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and by
    // default end the process.
    const ssize_t iSent = send(connection.iSocket, connection.sOut.data() + connection.uiSent,
        connection.sOut.size() - connection.uiSent, MSG_NOSIGNAL);
    if (iSent < 0) {
        // A full socket buffer is no failure: the rest stays queued until poll reports room.
        if (errno != EAGAIN && errno != EINTR)
            Close(connection);
        return;
    }
    // A send may take only part: of 100 bytes with 60 taken, the next call starts at byte 60 and
    // offers 40.
    connection.uiSent += static_cast<size_t>(iSent);
    if (connection.uiSent == connection.sOut.size()) {
        connection.sOut.clear();
        connection.uiSent = 0;
    }
}

void CBandwidthTestServer::Queue(TConnection& connection, const std::string& sBytes)
{
    if (connection.bClosed)
        return;
    connection.sOut += sBytes;
    // Tries at once instead of waiting for the next round. This may close the connection, so
    // callers that go on must check bClosed.
    WriteTo(connection);
    std::lock_guard lock(m_mutex);
    // Measured after the send, so only bytes the system did not take count.
    if (connection.sOut.size() - connection.uiSent > m_uiLargestQueue) {
        m_uiLargestQueue = connection.sOut.size() - connection.uiSent;
        Changed();
    }
}

void CBandwidthTestServer::SendText(TConnection& connection, const std::string& sText)
{
    const bool bNul = m_eFailure != EFailure::MissingNul;
    Queue(connection, MakeFrame(bNul ? sText + '\0' : sText));
}

void CBandwidthTestServer::Close(TConnection& connection)
{
    // Closing twice could hit a descriptor number that has been given out again.
    if (connection.bClosed)
        return;
    connection.bClosed = true;
    close(connection.iSocket);
    // This copy keeps the session alive while its last connection removes it from the list.
    if (const auto pSession = connection.pSession) {
        std::erase(pSession->connections, &connection);
        if (pSession->connections.empty())
            std::erase(m_sessions, pSession);
        connection.pSession.reset();
    }
    std::lock_guard lock(m_mutex);
    connection.pRecord->bClosed = true;
    Changed();
}

void CBandwidthTestServer::OnControl(TConnection& connection, uint8_t byFrameType)
{
    if (byFrameType != 1 && byFrameType != 2)
        return;
    {
        std::lock_guard lock(m_mutex);
        // The conditional yields one of the two counters itself, which is then incremented.
        ++(byFrameType == 1 ? connection.pRecord->iKeepAlives : connection.pRecord->iKeepAliveReplies);
        Changed();
    }
    // Answering a reply would keep frames bouncing back and forth without end.
    if (byFrameType == 2)
        return;
    const EFailure eFailure = m_eFailure;
    if (eFailure != EFailure::Silent && eFailure != EFailure::StopWatchdog)
        Queue(connection, std::string("\0\0\0\0\2", 5));
}

void CBandwidthTestServer::OnPayload(TConnection& connection, const uint8_t* pPayload, uint32_t uiLength)
{
    const std::string sPayload(reinterpret_cast<const char*>(pPayload), uiLength);
    // The text ends at the first zero byte, so a padded block reads as "data"; without a zero the
    // whole payload is taken.
    const std::string sText = sPayload.substr(0, sPayload.find('\0'));
    {
        std::lock_guard lock(m_mutex);
        // Later frames are not kept, but the counters go on.
        if (connection.pRecord->frames.size() < kMaxKeptFrames)
            connection.pRecord->frames.push_back(sPayload);
        if (sText.rfind("clientid=", 0) == 0)
            connection.pRecord->sClientId = sText.substr(9);
        else if (sText == "VERSION=2")
            connection.pRecord->bVersion = true;
        Changed();
    }
    const EFailure eFailure = m_eFailure;
    // Only the first client id puts the connection into a session; another one changes just the
    // record.
    if (sText.rfind("clientid=", 0) == 0 && !connection.pSession) {
        const std::string sClientId = sText.substr(9);
        auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
            [&](const auto& pSession) { return pSession->sClientId == sClientId; });
        if (it == m_sessions.end()) {
            m_sessions.push_back(std::make_shared<TSession>());
            m_sessions.back()->sClientId = sClientId;
            it = m_sessions.end() - 1;
        }
        connection.pSession = *it;
        (*it)->connections.push_back(&connection);
    } else if (sText == "VERSION=2" && eFailure != EFailure::Silent && eFailure != EFailure::StopWatchdog) {
        SendText(connection, FormatConfig(m_settings, eFailure == EFailure::InvalidConfig ? 1 : 2));
        Queue(connection, std::string("\0\0\0\0\1", 5));
    } else if (sText == "data" && connection.pSession) {
        OnBlock(connection);
    } else if (sText == "ack" && connection.pSession && connection.pSession->bDownload) {
        OnDownloadAck(connection);
    }
}

void CBandwidthTestServer::OnBlock(TConnection& connection)
{
    // A failed send closes its connection, and the last one's close ends
    // the session: this keeps it alive to the end of the call.
    const std::shared_ptr<TSession> pSession = connection.pSession;
    TSession& session = *pSession;
    ++session.iBlocks;
    {
        std::lock_guard lock(m_mutex);
        ++connection.pRecord->iBlocks;
        Changed();
    }
    // With 10 uploads the fifth block closes its connection, and with 1 the first does. The block
    // gets no "ack".
    if (m_eFailure == EFailure::CloseMidUpload && session.iBlocks == std::max(1, m_settings.iUploadCount / 2)) {
        Close(connection);
        return;
    }
    // Every ack and the first download block on one connection: the client
    // cannot see that block before the last ack and ignore it.
    TConnection& first = *session.connections.front();
    SendText(first, "ack");
    // Equality starts the download just once; blocks beyond the count are only acknowledged.
    if (session.iBlocks != m_settings.iUploadCount || first.bClosed)
        return;
    // OnPayload ignores every "ack" until this is set.
    session.bDownload = true;
    ++session.iDataSent;
    Queue(first, DataFrame());
}

std::string CBandwidthTestServer::DataFrame() const
{
    // The length 5 takes in the literal's own zero byte.
    std::string sBlock("data", 5);
    // Never shorter than the word and its zero: size 11 gives "data" and seven zeros, while 3 or a
    // negative size gives 5 bytes.
    sBlock.resize(std::max<size_t>(static_cast<size_t>(std::max(m_settings.iMessageSize, 0)), 5), '\0');
    return MakeFrame(sBlock);
}

void CBandwidthTestServer::OnDownloadAck(TConnection& connection)
{
    const std::shared_ptr<TSession> pSession = connection.pSession;
    TSession& session = *pSession;
    ++session.iAcks;
    {
        std::lock_guard lock(m_mutex);
        ++connection.pRecord->iAcks;
        Changed();
    }
    SendDownload(session);
}

void CBandwidthTestServer::SendDownload(TSession& session)
{
    // At least 1, or a burst count of 0 would end the download after its first block.
    const int32_t iWindow = std::max(m_settings.iBurstCount, 1);
    const std::string sBlock = DataFrame();
    // With a burst of 3 and 10 blocks, the first "ack" finds 1 sent and 1 acknowledged, so three
    // more go out. Each further one releases a single block until 10 are sent.
    while (session.iDataSent < m_settings.iDownloadCount && session.iDataSent - session.iAcks < iWindow
        && !session.connections.empty()) {
        // With two connections, block 1 goes to the second and block 2 to the first again. A
        // failed send can shrink the list, which is why its size is read anew each time.
        Queue(*session.connections[static_cast<size_t>(session.iDataSent) % session.connections.size()], sBlock);
        ++session.iDataSent;
    }
}

} // namespace Zeq::Testing
