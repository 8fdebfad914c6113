/*
 * Carries a request's bytes over one non-blocking socket, with or without TLS, under time limits
 * and a sink that may stop it. The order is Connect, then StartTls if wanted, then EndConnecting;
 * bytes sent before StartTls go out plain, as a proxy's CONNECT must. Send and Receive pass TLS
 * data through m_pTls and reach the socket through SendRaw and ReceiveRaw. These try the call
 * first and Wait only when the socket is not ready. WithinLimits runs before each attempt and each
 * poll, using the shared times m_lastProgress and m_lastAsked.
 */
#include "platform/web/WebConnection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/WinError.h"

namespace Zeq::Platform {
namespace {

using std::chrono::milliseconds;

// Both the pause between two questions to the sink and the longest single poll in Wait.
constexpr milliseconds kAskEvery {1000};

// Always returns false, so that a caller can fill the error and fail in one statement.
bool FailWith(TWebError& error, uint32_t uiCode, std::string sText)
{
    error.uiCode = uiCode;
    error.sText = std::move(sText);
    return false;
}

// A limit of 0 becomes the latest time point, which drops out of every std::min against a real
// deadline.
TWebClock::time_point After(TWebClock::time_point from, uint32_t uiMs)
{
    return uiMs == 0 ? TWebClock::time_point::max() : from + milliseconds(uiMs);
}

struct TAddressListDeleter
{
    void operator()(addrinfo* pList) const { freeaddrinfo(pList); }
};

} // namespace

// All three times start here, so name resolution counts towards the connecting limit, and the sink
// is first asked about a second later.
CWebConnection::CWebConnection(const TWebLimits& limits)
    : m_limits(limits)
    , m_started(TWebClock::now())
    , m_lastProgress(m_started)
    , m_lastAsked(m_started)
{
}

CWebConnection::~CWebConnection()
{
    if (m_iSocket >= 0)
        close(m_iSocket);
}

// Asks the sink once a second has passed since it was last asked, also
// while bytes flow; fails once the sink says stop or a limit has passed.
bool CWebConnection::WithinLimits(TWebClock::time_point& deadline, TWebError& error)
{
    const TWebClock::time_point now = TWebClock::now();
    if (now - m_lastAsked >= kAskEvery) {
        m_lastAsked = now;
        // The sink is asked before the deadline is looked at, so a stop is reported as a stop even
        // when a timeout is due as well.
        if (m_limits.pSink && !m_limits.pSink->KeepGoing()) {
            m_bStopped = true;
            return FailWith(error, ERROR_WINHTTP_CONNECTION_ERROR, "The request was stopped");
        }
    }
    // The connecting limit is fixed from the start, however many bytes flow; the idle one moves on
    // with each byte sent or received. With uiConnectMs 5000 a slow handshake ends after 5 seconds
    // even if data keeps trickling in.
    const TWebClock::time_point phase
        = m_bConnecting ? After(m_started, m_limits.uiConnectMs) : After(m_lastProgress, m_limits.uiIdleMs);
    deadline = std::min(m_limits.whole, phase);
    if (now < deadline)
        return true;
    return FailWith(error, ERROR_WINHTTP_TIMEOUT,
        m_bConnecting ? "The connection timed out" : "The request timed out waiting for the server");
}

// Waits for the socket in slices of at most a second, so that the sink is
// asked in between.
bool CWebConnection::Wait(short iEvents, TWebError& error)
{
    for (;;) {
        TWebClock::time_point deadline;
        if (!WithinLimits(deadline, error))
            return false;
        const TWebClock::time_point now = TWebClock::now();
        // If the sink was asked 300 ms ago, the slice is 700 ms; a deadline 250.4 ms away cuts it
        // to 251. Rounding up keeps poll from waking just short of the deadline and spinning.
        milliseconds slice = kAskEvery - std::chrono::duration_cast<milliseconds>(now - m_lastAsked);
        if (deadline != TWebClock::time_point::max())
            slice = std::min(slice, std::chrono::ceil<milliseconds>(deadline - now));
        pollfd pfd {m_iSocket, iEvents, 0};
        // At least 1 ms: the deadline may have passed since WithinLimits looked, and a negative
        // timeout would make poll wait without end.
        const int iReady = poll(&pfd, 1, static_cast<int>(std::max<milliseconds::rep>(slice.count(), 1)));
        // Also true for an error or hang-up on the socket; the caller's next call on it brings out
        // the reason.
        if (iReady > 0)
            return true;
        if (iReady < 0 && errno != EINTR)
            return FailWith(
                error, ERROR_WINHTTP_CONNECTION_ERROR, std::string("poll: ") + std::strerror(errno));
    }
}

bool CWebConnection::Connect(const std::string& sHost, uint16_t uiPort, TWebError& error)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is given as digits, so no service name is looked up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* pFound = nullptr;
    const int iResolved = getaddrinfo(sHost.c_str(), std::to_string(uiPort).c_str(), &hints, &pFound);
    // Frees the address list on every way out, including the early returns inside the loop.
    const std::unique_ptr<addrinfo, TAddressListDeleter> pAddresses(pFound);
    if (iResolved != 0)
        return FailWith(error, ERROR_WINHTTP_NAME_NOT_RESOLVED,
            "Could not resolve " + sHost + ": " + gai_strerror(iResolved));
    std::string sLastError = "no address";
    for (const addrinfo* pAddress = pFound; pAddress; pAddress = pAddress->ai_next) {
        const int iSocket = socket(pAddress->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (iSocket < 0) {
            sLastError = std::strerror(errno);
            continue;
        }
        // A socket left from an address that failed is closed here; the last one stays in
        // m_iSocket for the destructor.
        if (m_iSocket >= 0)
            close(m_iSocket);
        m_iSocket = iSocket;
        if (connect(iSocket, pAddress->ai_addr, pAddress->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                sLastError = std::strerror(errno);
                continue;
            }
            // A failed Wait means a passed limit, a stop or a broken poll, so the remaining
            // addresses are not tried and its error stands. All addresses share one connecting
            // limit.
            if (!Wait(POLLOUT, error))
                return false;
            // The socket also turns writable when connecting failed, so only SO_ERROR tells the
            // two apart.
            int iError = 0;
            socklen_t uiLength = sizeof iError;
            getsockopt(iSocket, SOL_SOCKET, SO_ERROR, &iError, &uiLength);
            if (iError != 0) {
                sLastError = std::strerror(iError);
                continue;
            }
        }
        return true;
    }
    return FailWith(error, ERROR_WINHTTP_CANNOT_CONNECT,
        "Could not connect to " + sHost + " port " + std::to_string(uiPort) + ": " + sLastError);
}

bool CWebConnection::SendRaw(std::string_view sBytes, TWebError& error)
{
    TWebClock::time_point deadline;
    while (!sBytes.empty()) {
        if (!WithinLimits(deadline, error))
            return false;
        // May take only part of the bytes; the rest goes round again. MSG_NOSIGNAL turns a write
        // to a closed connection into an EPIPE error instead of a SIGPIPE that could end the
        // process.
        const ssize_t iSent = send(m_iSocket, sBytes.data(), sBytes.size(), MSG_NOSIGNAL);
        if (iSent > 0) {
            sBytes.remove_prefix(static_cast<size_t>(iSent));
            m_lastProgress = TWebClock::now();
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return FailWith(error, ERROR_WINHTTP_CONNECTION_ERROR,
                std::string("Sending failed: ") + std::strerror(errno));
        if (!Wait(POLLOUT, error))
            return false;
    }
    return true;
}

// False with the reason when the socket failed; uiRead 0 at its end.
bool CWebConnection::ReceiveRaw(char* pBuffer, size_t uiSize, size_t& uiRead, TWebError& error)
{
    TWebClock::time_point deadline;
    for (;;) {
        if (!WithinLimits(deadline, error))
            return false;
        const ssize_t iRead = recv(m_iSocket, pBuffer, uiSize, 0);
        if (iRead >= 0) {
            uiRead = static_cast<size_t>(iRead);
            // The end of the stream is a successful read of 0 bytes and does not count as
            // progress.
            if (iRead > 0)
                m_lastProgress = TWebClock::now();
            return true;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return FailWith(error, ERROR_WINHTTP_CONNECTION_ERROR,
                std::string("Receiving failed: ") + std::strerror(errno));
        if (!Wait(POLLIN, error))
            return false;
    }
}

bool CWebConnection::FlushTls(TWebError& error)
{
    std::vector<uint8_t> output;
    m_pTls->TakeOutput(output);
    return SendRaw(std::string_view(reinterpret_cast<const char*>(output.data()), output.size()), error);
}

// Alternates between sending what the session has queued and feeding it what the server answers,
// until it is established. m_pTls is set before the first byte, so Send and Receive use TLS from
// here on.
bool CWebConnection::StartTls(Tls::CTlsContext& context, const std::string& sHost, TWebError& error)
{
    m_pTls = std::make_unique<Tls::CTlsSession>(context, sHost);
    const auto tlsFailed = [&] {
        return FailWith(
            error, ERROR_WINHTTP_CONNECTION_ERROR, "TLS with " + sHost + " failed: " + m_pTls->GetError());
    };
    if (!m_pTls->IsValid() || !m_pTls->Start())
        return tlsFailed();
    while (!m_pTls->IsEstablished()) {
        if (!FlushTls(error))
            return false;
        char buffer[16384];
        size_t uiRead = 0;
        if (!ReceiveRaw(buffer, sizeof buffer, uiRead, error))
            return false;
        if (uiRead == 0)
            return FailWith(
                error, ERROR_WINHTTP_CONNECTION_ERROR, "The server closed during the TLS handshake");
        if (!m_pTls->Feed(reinterpret_cast<const uint8_t*>(buffer), uiRead,
                [this](const uint8_t* pData, size_t uiLength) {
                    // The read that completes the handshake may already hold application data; it
                    // is kept for the first Receive, since the socket will not deliver it again.
                    m_sEarly.append(reinterpret_cast<const char*>(pData), uiLength);
                }))
            return tlsFailed();
    }
    // The loop ends as soon as the session is established, so output from the last Feed, such as
    // the client's Finished message in TLS 1.3, is still unsent.
    return FlushTls(error);
}

bool CWebConnection::Send(std::string_view sBytes, TWebError& error)
{
    if (!m_pTls)
        return SendRaw(sBytes, error);
    if (!m_pTls->Write(reinterpret_cast<const uint8_t*>(sBytes.data()), sBytes.size()))
        return FailWith(error, ERROR_WINHTTP_CONNECTION_ERROR, m_pTls->GetError());
    return FlushTls(error);
}

CWebConnection::EReceive CWebConnection::Receive(std::string& sOut, TWebError& error)
{
    // These bytes came before anything still in the socket, so they go out first and without a
    // wait.
    if (!m_sEarly.empty()) {
        sOut += m_sEarly;
        m_sEarly.clear();
        return EReceive::Data;
    }
    // sOut may already hold data from earlier calls, so only growth beyond this size counts as
    // something received.
    const size_t uiBefore = sOut.size();
    do {
        // When the last data and close_notify arrive in one read, that call returns Data and the
        // next one ends here, without touching the socket.
        if (m_pTls && m_pTls->IsClosedByPeer())
            return EReceive::Closed;
        char buffer[16384];
        size_t uiRead = 0;
        if (!ReceiveRaw(buffer, sizeof buffer, uiRead, error))
            return EReceive::Failed;
        // With TLS this is a socket closed without close_notify; the result is the same Closed,
        // and ClosedCleanly tells the difference.
        if (uiRead == 0)
            return EReceive::Closed;
        if (!m_pTls) {
            sOut.append(buffer, uiRead);
            break;
        }
        const bool bFed = m_pTls->Feed(
            reinterpret_cast<const uint8_t*>(buffer), uiRead, [&sOut](const uint8_t* pData, size_t uiLength) {
                sOut.append(reinterpret_cast<const char*>(pData), uiLength);
            });
        if (!bFed) {
            FailWith(error, ERROR_WINHTTP_CONNECTION_ERROR, m_pTls->GetError());
            return EReceive::Failed;
        }
        // A key update asks for an answer.
        if (m_pTls->HasOutput() && !FlushTls(error))
            return EReceive::Failed;
    } while (sOut.size() == uiBefore);
    return EReceive::Data;
}

} // namespace Zeq::Platform
