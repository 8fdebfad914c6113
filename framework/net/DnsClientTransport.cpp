/*
 * Puts one DNS question to a list of servers on a pool thread and hands the owner at most one
 * outcome. Start gives the thread its own reference to the transport; ThreadProcedure picks the
 * run method by kind, which fills a TOutcome and waits only through WaitFor. The phase then leaves
 * Asking, and only after that is the framework lock taken and the owner called. Close works
 * against this from the owner's side: it clears the owner, raises the closed flag, wakes the poll
 * through an eventfd and waits for the phase to change. A run method returns false only when
 * closed; time-outs and failures are outcomes to report.
 */
#include "framework/net/DnsClientTransport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "framework/core/FrameworkLock.h"
#include "framework/core/ThreadPool.h"
#include "platform/TickSource.h"
#include "platform/WinError.h"

namespace Zeq::Ng::Dns::_Private {

namespace {

// Owns one descriptor, so each early return in the run methods closes it. A failed socket() may be
// passed in as -1, which is kept but not closed.
class CSocket
{
public:
    explicit CSocket(int iSocket)
        : m_iSocket(iSocket)
    {
    }
    ~CSocket()
    {
        if (m_iSocket >= 0)
            close(m_iSocket);
    }
    // A copy would close the same descriptor twice, the second time perhaps one that was opened
    // since under the same number.
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;
    int Get() const { return m_iSocket; }

private:
    int m_iSocket;
};

// Monotonic, so that setting the system's clock neither shortens nor stretches a deadline.
uint64_t NowMs()
{
    return Platform::GetSystemTickSource().GetMonotonicMilliseconds();
}

// The id is the first two bytes of a DNS message, high byte first: 0x12 0x34 gives 0x1234. A query
// too short to hold one gives 0.
uint16_t QueryId(const std::vector<uint8_t>& query)
{
    return query.size() >= 2 ? static_cast<uint16_t>(query[0] << 8 | query[1]) : 0;
}

// 12 bytes is the fixed DNS header, and 0x80 in the third byte is the flag that marks a response.
// The length is tested first, which keeps the reads of the header within the data.
bool IsAnswerTo(const uint8_t* pData, size_t uiLength, uint16_t uiId)
{
    return uiLength >= 12 && static_cast<uint16_t>(pData[0] << 8 | pData[1]) == uiId && (pData[2] & 0x80);
}

// A name from the engine's result table for a failed start.
std::string ResultName(uint32_t uiCode)
{
    const char* pszName = Platform::GetWinErrorName(uiCode);
    // A code without a name is shown as its decimal number.
    return pszName ? pszName : std::to_string(uiCode);
}

// The server's IPv4 address: dotted, or looked up by name.
bool FindServerAddress(const std::string& sServer, uint32_t& uiAddress, uint32_t& uiError)
{
    in_addr address {};
    if (inet_pton(AF_INET, sServer.c_str(), &address) == 1) {
        // Stays in network byte order, as AskOverTcp puts it into its sockaddr_in unchanged.
        uiAddress = address.s_addr;
        return true;
    }
    addrinfo hints {};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pResult = nullptr;
    if (getaddrinfo(sServer.c_str(), nullptr, &hints, &pResult) != 0 || !pResult) {
        // Each lookup failure becomes this one code; the reason getaddrinfo gave is not passed on.
        uiError = Platform::WSAHOST_NOT_FOUND;
        return false;
    }
    // Only the first address found is used, and it must be copied out before the list is freed.
    uiAddress = reinterpret_cast<const sockaddr_in*>(pResult->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(pResult);
    return true;
}

} // namespace

CDnsTransport::CDnsTransport(EKind eKind, IDnsTransport& owner, std::vector<std::string> servers,
    std::vector<uint8_t> query, const TDnsTransportSettings& settings)
    : m_eKind(eKind)
    , m_pOwner(&owner)
    , m_servers(std::move(servers))
    , m_query(std::move(query))
    , m_settings(settings)
{
    // Nothing reads this counter, so after the single write in Close it stays readable and each
    // later poll returns at once.
    m_iWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CDnsTransport::~CDnsTransport()
{
    if (m_iWakeFd >= 0)
        close(m_iWakeFd);
}

std::shared_ptr<CDnsTransport> CDnsTransport::Start(EKind eKind, IDnsTransport& owner,
    std::vector<std::string> servers, std::vector<uint8_t> query, const TDnsTransportSettings& settings)
{
    std::shared_ptr<CDnsTransport> pTransport(
        new CDnsTransport(eKind, owner, std::move(servers), std::move(query), settings));
    // Without the wake descriptor Close could not interrupt a poll.
    if (pTransport->m_iWakeFd < 0)
        return nullptr;
    // The thread keeps the transport alive until it ends.
    auto* pThreadReference = new std::shared_ptr<CDnsTransport>(pTransport);
    const char* pszName = eKind == EKind::Udp ? "DnsUdpTransport"
        : eKind == EKind::Tcp                 ? "DnsTcpTransport"
                                              : "DnsLocalhost";
    // When the thread starts, ThreadProcedure owns the heap reference and frees it; when it does
    // not, nobody else will, so it is deleted here.
    if (!CThreadPool::GetInstance().StartThread(ThreadProcedure, pThreadReference, "%s", pszName)) {
        delete pThreadReference;
        return nullptr;
    }
    return pTransport;
}

void CDnsTransport::Close()
{
    m_pOwner = nullptr;
    // Set before the wake-up is written, because WaitFor looks at the flag after poll returns; the
    // other way round it could wake and find nothing changed.
    m_bClosed = true;
    const uint64_t uiOne = 1;
    (void)!write(m_iWakeFd, &uiOne, sizeof uiOne);
    // The asking thread never takes the framework lock, so waiting for it
    // here cannot deadlock; woken, it ends at once.
    std::unique_lock lock(m_phaseLock);
    m_phaseChanged.wait(lock, [this] { return m_ePhase != EPhase::Asking; });
}

void CDnsTransport::ThreadProcedure(void* pArgument)
{
    // Declared first and so destroyed last: the transport outlives the framework lock and the
    // outcome below, even if the owner has dropped its own reference.
    std::unique_ptr<std::shared_ptr<CDnsTransport>> pReference(
        static_cast<std::shared_ptr<CDnsTransport>*>(pArgument));
    CDnsTransport& transport = **pReference;
    TOutcome outcome;
    bool bReport = false;
    if (!transport.m_bClosed) {
        switch (transport.m_eKind) {
        case EKind::Udp:
            bReport = transport.RunUdp(outcome);
            break;
        case EKind::Tcp:
            bReport = transport.RunTcp(outcome);
            break;
        case EKind::Localhost:
            bReport = transport.RunLocalhost(outcome);
            break;
        }
    }
    {
        // Close may come at any moment up to here. If the flag is seen, the outcome is dropped; if
        // Close comes later, it finds the phase Reporting, returns, and the cleared owner is
        // noticed below. The phase must change before the framework lock is requested, since Close
        // waits for it while its caller holds that lock.
        std::lock_guard guard(transport.m_phaseLock);
        bReport = bReport && !transport.m_bClosed;
        transport.m_ePhase = bReport ? EPhase::Reporting : EPhase::Done;
        transport.m_phaseChanged.notify_all();
    }
    if (!bReport)
        return;
    Synchronization::CFrameworkLock lock;
    IDnsTransport* pOwner = transport.m_pOwner;
    if (!pOwner)
        return;
    // Cleared before the call, so this transport has no owner left to report to whatever the
    // callback does.
    transport.m_pOwner = nullptr;
    // The data belongs to the local outcome and is gone once this function returns, so the owner
    // may use the pointer only during the call.
    if (outcome.bAnswer)
        pOwner->OnTransportAnswer(transport, outcome.answer.data(), outcome.answer.size());
    else
        pOwner->OnTransportError(transport, outcome.sErrorText);
}

int CDnsTransport::WaitFor(int iSocket, short iEvents, uint64_t uiDeadlineMs)
{
    // The remaining time is worked out anew on each round: with a deadline of 1000 and the clock
    // at 400, poll gets 600 ms, and after an early return at 700 it gets 300.
    for (;;) {
        if (m_bClosed)
            return -1;
        const uint64_t uiNow = NowMs();
        if (uiNow >= uiDeadlineMs)
            return 0;
        // The wake descriptor comes first, so that a count of 1 leaves out the socket when there
        // is none.
        pollfd pfds[2] = {{m_iWakeFd, POLLIN, 0}, {iSocket, iEvents, 0}};
        const int iReady = poll(pfds, iSocket >= 0 ? 2 : 1, static_cast<int>(uiDeadlineMs - uiNow));
        if (m_bClosed)
            return -1;
        // Errors and hang-ups count as ready too; the caller learns of them from its next call on
        // the socket.
        if (iReady > 0 && iSocket >= 0 && pfds[1].revents)
            return 1;
    }
}

bool CDnsTransport::RunLocalhost(TOutcome& outcome)
{
    // Running out the 10 ms is the normal course here; only a Close makes this fail. The success
    // carries an empty answer.
    if (WaitFor(-1, 0, NowMs() + 10) < 0)
        return false;
    outcome.bAnswer = true;
    return true;
}

bool CDnsTransport::RunUdp(TOutcome& outcome)
{
    // One socket serves all the servers, so a late answer from the first is still taken during the
    // second's interval. With two servers and 3000 ms, queries go out at 0 and 3000 and the
    // time-out comes at 6000.
    CSocket udp(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const uint16_t uiId = QueryId(m_query);
    std::vector<sockaddr_in> asked;
    for (const std::string& sServer : m_servers) {
        sockaddr_in server {};
        server.sin_family = AF_INET;
        server.sin_port = htons(m_settings.uiPort);
        // A server that is no dotted address, or a failed send, only costs
        // its interval.
        if (udp.Get() >= 0 && inet_pton(AF_INET, sServer.c_str(), &server.sin_addr) == 1
            && sendto(udp.Get(), m_query.data(), m_query.size(), MSG_NOSIGNAL,
                   reinterpret_cast<sockaddr*>(&server), sizeof server)
                >= 0)
            asked.push_back(server);
        const uint64_t uiDeadline = NowMs() + m_settings.uiUdpIntervalMs;
        for (;;) {
            // Until a query has gone out there is nothing to read, so only the time runs.
            const int iReady = WaitFor(asked.empty() ? -1 : udp.Get(), POLLIN, uiDeadline);
            if (iReady < 0)
                return false;
            if (iReady == 0)
                break;
            // Larger than the largest UDP datagram, so no answer is cut off.
            uint8_t buffer[65536];
            sockaddr_in from {};
            socklen_t uiFrom = sizeof from;
            const ssize_t iRead
                = recvfrom(udp.Get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &uiFrom);
            if (iRead <= 0)
                continue;
            bool bFromAsked = false;
            // Both sides are in network byte order and can be compared as they are.
            for (const sockaddr_in& server : asked)
                bFromAsked = bFromAsked
                    || (server.sin_addr.s_addr == from.sin_addr.s_addr && server.sin_port == from.sin_port);
            // Anything else may be a forged answer: keep waiting.
            if (!bFromAsked || !IsAnswerTo(buffer, static_cast<size_t>(iRead), uiId))
                continue;
            outcome.bAnswer = true;
            outcome.answer.assign(buffer, buffer + iRead);
            return true;
        }
    }
    // With an empty server list this is reached at once, without any wait.
    outcome.sErrorText = "Timeout";
    return true;
}

// Connecting has one time limit, sending and receiving share a second one. A server that does not
// accept in time is passed over, while one that accepts and then stays silent gives Timeout, which
// ends the whole query in RunTcp.
CDnsTransport::ETcpResult CDnsTransport::AskOverTcp(uint32_t uiAddress, std::vector<uint8_t>& answer)
{
    CSocket tcp(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (tcp.Get() < 0)
        return ETcpResult::NextServer;
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_settings.uiPort);
    server.sin_addr.s_addr = uiAddress;
    // A non-blocking connect normally reports EINPROGRESS. The socket turns writable when the
    // attempt ends, well or badly, and SO_ERROR then tells which.
    if (connect(tcp.Get(), reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 && errno != EINPROGRESS)
        return ETcpResult::NextServer;
    const int iConnected = WaitFor(tcp.Get(), POLLOUT, NowMs() + m_settings.uiTcpTimeoutMs);
    if (iConnected < 0)
        return ETcpResult::Closed;
    int iError = 0;
    socklen_t uiErrorLength = sizeof iError;
    if (iConnected == 0 || getsockopt(tcp.Get(), SOL_SOCKET, SO_ERROR, &iError, &uiErrorLength) != 0
        || iError != 0)
        return ETcpResult::NextServer;

    // DNS over TCP puts the message length in front, high byte first: a query of 300 bytes starts
    // with 0x01 0x2C.
    std::vector<uint8_t> request {
        static_cast<uint8_t>(m_query.size() >> 8), static_cast<uint8_t>(m_query.size())};
    request.insert(request.end(), m_query.begin(), m_query.end());
    const uint64_t uiDeadline = NowMs() + m_settings.uiTcpTimeoutMs;
    // send may take only part of the request; the rest goes out once the socket is writable again,
    // under the same deadline.
    for (size_t uiSent = 0; uiSent < request.size();) {
        const ssize_t iSent = send(tcp.Get(), request.data() + uiSent, request.size() - uiSent, MSG_NOSIGNAL);
        if (iSent > 0) {
            uiSent += static_cast<size_t>(iSent);
            continue;
        }
        if (iSent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return ETcpResult::NextServer;
        const int iReady = WaitFor(tcp.Get(), POLLOUT, uiDeadline);
        if (iReady < 0)
            return ETcpResult::Closed;
        if (iReady == 0)
            return ETcpResult::Timeout;
    }

    std::vector<uint8_t> received;
    size_t uiExpected = 0;
    for (;;) {
        const int iReady = WaitFor(tcp.Get(), POLLIN, uiDeadline);
        if (iReady < 0)
            return ETcpResult::Closed;
        if (iReady == 0)
            return ETcpResult::Timeout;
        uint8_t buffer[4096];
        const ssize_t iRead = recv(tcp.Get(), buffer, sizeof buffer, 0);
        if (iRead < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (iRead <= 0)
            return ETcpResult::NextServer; // closed before the answer
        received.insert(received.end(), buffer, buffer + iRead);
        // The prefix itself may arrive split, so nothing is expected before two bytes are there. A
        // prefix of 0x00 0x1D asks for 29 bytes, complete at 31 received; bytes beyond that are
        // ignored.
        if (received.size() >= 2)
            uiExpected = static_cast<size_t>(received[0] << 8 | received[1]);
        if (received.size() >= 2 && received.size() - 2 >= uiExpected) {
            answer.assign(received.begin() + 2, received.begin() + 2 + static_cast<long>(uiExpected));
            // An answer to another query counts as no answer from this server.
            return IsAnswerTo(answer.data(), answer.size(), QueryId(m_query)) ? ETcpResult::Answer
                                                                              : ETcpResult::NextServer;
        }
    }
}

bool CDnsTransport::RunTcp(TOutcome& outcome)
{
    if (m_servers.empty()) {
        outcome.sErrorText = "No dns servers found";
        return true;
    }
    for (size_t uiIndex = 0; uiIndex < m_servers.size(); ++uiIndex) {
        uint32_t uiAddress = 0;
        uint32_t uiError = 0;
        // A server whose address cannot be found ends the query with an error; the servers after
        // it are not tried.
        if (!FindServerAddress(m_servers[uiIndex], uiAddress, uiError)) {
            char szText[512];
            if (uiIndex == 0)
                snprintf(szText, sizeof szText, "Could not start connection to dns server [%s]",
                    ResultName(uiError).c_str());
            else
                snprintf(szText, sizeof szText, "Could not start connection to dns server:%s [%s]",
                    m_servers[uiIndex].c_str(), ResultName(uiError).c_str());
            outcome.sErrorText = szText;
            return true;
        }
        // A rejected reply may leave its bytes in outcome.answer, but bAnswer stays false, so they
        // are not reported.
        switch (AskOverTcp(uiAddress, outcome.answer)) {
        case ETcpResult::Answer:
            outcome.bAnswer = true;
            return true;
        case ETcpResult::Timeout:
            outcome.sErrorText = "DNS timeout";
            return true;
        case ETcpResult::Closed:
            return false;
        case ETcpResult::NextServer:
            break;
        }
    }
    outcome.sErrorText = "No response received";
    return true;
}

} // namespace Zeq::Ng::Dns::_Private
