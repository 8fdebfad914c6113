/*
 * Drives one listener as a state machine: Run calls StateInit while the state is Starting and
 * StateOperational, one read per pass, while it is Up, and leaves the loop on Stopping. Callbacks
 * run under the framework lock, after a check of m_bStop. The socket pointer has a lock of its
 * own, since SendTo uses it from other threads. Where both locks are held the framework lock is
 * taken first, so code holding the socket lock must not ask for it. Stop only signals; the
 * listener's thread closes the socket.
 */
#include "framework/net/UdpSocketListener.h"

#include <arpa/inet.h>
#include <cstdio>

#include "framework/core/FrameworkLock.h"
#include "framework/net/FormatText.h"
#include "platform/WinError.h"
#include "platform/net/Ipv4.h"

namespace Zeq::Ng::Connections::Udp {
namespace {

using Synchronization::CFrameworkLock;

using Net::FormatText;

// An IPv4 packet's length field has 16 bits, so a packet ends at 65535 bytes and one read can hold
// it whole, even with its header on a raw socket.
constexpr uint32_t kReceiveBuffer = 65536;

} // namespace

CUdpSocketListener::CUdpSocketListener(uint32_t uiProtocol, uint32_t uiContext, IUdp* pCallback,
    uint16_t uiPort, uint32_t uiBindAddress, uint32_t uiBufferSize)
    : m_uiProtocol(uiProtocol)
    , m_uiContext(uiContext)
    , m_pCallback(pCallback)
    , m_uiBindAddress(uiBindAddress)
    , m_uiPort(uiPort)
    , m_uiBufferSize(uiBufferSize)
{
}

// Waits for a send in progress, which holds the same lock, so the socket is not destroyed under
// it. Calling it with no socket does nothing, as at the end of Run after an earlier close.
void CUdpSocketListener::CloseSocket()
{
    std::lock_guard guard(m_socketLock);
    m_pSocket.reset();
}

// Works on a local socket and publishes it only once it is configured, so a sender cannot pick up
// a half-prepared one. On failure the local socket is destroyed and m_pSocket stays as it was.
bool CUdpSocketListener::CreateSocket(TUdpError& error)
{
    auto pSocket = std::make_unique<Platform::Net::CDatagramSocket>();
    uint32_t uiError = 0;
    if (!pSocket->Open(static_cast<int>(m_uiProtocol), uiError)) {
        error = {static_cast<int32_t>(uiError), FormatText("Could not create socket [WSAerror:%u]", uiError)};
        return false;
    }
    pSocket->SetDontFragment();
    pSocket->SetTtl(255);
    // A size of exactly 8192 or less leaves the system's buffer sizes alone; 8193 is applied,
    // first to the receive buffer, then to the send buffer.
    if (m_uiBufferSize > 8192) {
        for (bool bReceive : {true, false}) {
            uint32_t uiActual = 0;
            if (!pSocket->SetBufferSize(bReceive, m_uiBufferSize, uiActual, uiError)) {
                error = {static_cast<int32_t>(uiError),
                    FormatText(bReceive
                            ? "Could not set receive buffer to wanted size [Wanted:%u bytes, actual:%u bytes "
                              ",Error:%d]"
                            : "Could not set send buffer to wanted size [Wanted:%u bytes, actual:%u bytes "
                              ",Error:%d]",
                        m_uiBufferSize, uiActual, static_cast<int>(uiError))};
                return false;
            }
        }
    }
    std::lock_guard guard(m_socketLock);
    m_pSocket = std::move(pSocket);
    return true;
}

void CUdpSocketListener::StateInit()
{
    TUdpError error;
    if (!CreateSocket(error)) {
        ReportFailure(error);
        return;
    }
    m_boundAddress = {};
    m_boundAddress.sin_family = AF_INET;
    m_boundAddress.sin_addr.s_addr = m_uiBindAddress;
    uint16_t uiPort = m_uiPort != 0 ? m_uiPort : CUdpPortCounter::GetInstance().Next();
    uint32_t uiError = 0;
    bool bBound = false;
    // A fixed port gets one attempt. With port 0 iTry runs from 0 to 101, so up to 102 drawn ports
    // are tried.
    for (int iTry = 0; !bBound && iTry <= (m_uiPort == 0 ? kMaxPortRetries : 0); ++iTry) {
        if (iTry > 0)
            uiPort = CUdpPortCounter::GetInstance().Next();
        m_boundAddress.sin_port = htons(uiPort);
        // Held for a single attempt and released before the framework lock is taken below, which
        // keeps the lock order.
        std::lock_guard guard(m_socketLock);
        bBound = m_pSocket->Bind(m_uiBindAddress, uiPort, uiError);
        // Only a port in use leads to another draw. Any other error ends the loop, with its code
        // left in uiError for the report.
        if (!bBound && uiError != Platform::WSAEADDRINUSE)
            break;
    }
    if (!bBound) {
        CloseSocket();
        ReportFailure({static_cast<int32_t>(uiError),
            FormatText("Could not bind socket to adapter [WSAerror:%u", uiError)});
        return;
    }
    m_bWaitBeforeStart = false;
    // A stop may have arrived during the bind. Testing it under the lock that covers the callback
    // means such a listener closes its new socket and never reports IUdpUp.
    CFrameworkLock lock;
    if (m_eState == EState::Starting && !m_bStop) {
        m_eState = EState::Up;
        m_pCallback->IUdpUp(m_uiHandle, m_uiContext,
            Platform::Net::FormatIpv4(m_boundAddress.sin_addr.s_addr).c_str(), uiPort);
    } else if (m_bStop) {
        CloseSocket();
        m_eState = EState::Stopping;
    }
}

// Leaves the state at Starting, so Run makes another attempt after the wait. Once a stop is set
// the failure goes unreported and the state moves to Stopping instead.
void CUdpSocketListener::ReportFailure(const TUdpError& error)
{
    m_bWaitBeforeStart = true;
    CFrameworkLock lock;
    if (m_bStop) {
        m_eState = EState::Stopping;
        return;
    }
    m_pCallback->IUdpError(m_uiHandle, m_uiContext, &error);
}

void CUdpSocketListener::Run()
{
    m_buffer.resize(kReceiveBuffer);
    for (;;) {
        const EState eState = m_eState.load();
        if (eState == EState::Stopping)
            break;
        if (eState == EState::Up) {
            StateOperational();
            continue;
        }
        // The wait after a failed start happens here, never inside Open.
        if (m_bWaitBeforeStart && m_stopEvent.Wait(kRetryMs)) {
            m_eState = EState::Stopping;
            continue;
        }
        // Reached when no wait was due or the wait ran out; a stop set by then prevents another
        // socket from being built.
        if (m_bStop) {
            m_eState = EState::Stopping;
            continue;
        }
        StateInit();
    }
    CloseSocket();
    CFrameworkLock lock;
    CUdp::GetInstance().Remove(this);
}

void CUdpSocketListener::StateOperational()
{
    {
        // The stop test and the setting of m_bReceiving share one hold of the lock. A Stop made
        // under that lock is therefore either seen here or finds m_bReceiving set and wakes the
        // socket.
        CFrameworkLock lock;
        if (m_bStop) {
            CloseSocket();
            m_eState = EState::Stopping;
            return;
        }
        m_bReceiving = true;
    }
    sockaddr_in sender {};
    uint32_t uiError = 0;
    // Only this thread closes the socket, so it is safe to use unlocked.
    const int n = m_pSocket->ReceiveBlocking(m_buffer.data(), kReceiveBuffer, sender, uiError);
    CFrameworkLock lock;
    m_bReceiving = false;
    // Tested before the result is looked at, so a datagram that arrives together with the stop is
    // dropped.
    if (m_bStop) {
        CloseSocket();
        m_eState = EState::Stopping;
        return;
    }
    if (n > 0) {
        m_pCallback->IUdpData(m_uiHandle, m_uiContext, &sender, m_buffer.data(), static_cast<uint32_t>(n));
        return;
    }
    if (n == 0)
        return; // an empty datagram
    using namespace Platform;
    // These errors concern one datagram or an earlier send, such as a peer's closed port, and not
    // the socket. The state stays Up and Run reads again without a callback.
    if (uiError == WSAEMSGSIZE || uiError == WSAENETRESET || uiError == WSAECONNRESET
        || uiError == WSAECONNREFUSED)
        return;
    // m_bWaitBeforeStart is still false from the successful start, so Run rebuilds at once. The
    // state changes before the callback, so a SendTo made from inside it gets the not-UP error.
    CloseSocket();
    m_eState = EState::Starting;
    const TUdpError error {static_cast<int32_t>(uiError),
        FormatText("Read stopped in StateOperational(2). WSAError:%u", uiError)};
    m_pCallback->IUdpError(m_uiHandle, m_uiContext, &error);
}

// The flag is set before the wake and the event, so a thread roused by either one finds it. The
// event ends the retry wait; the wake ends a blocked read.
void CUdpSocketListener::Stop()
{
    m_bStop = true;
    if (m_bReceiving) {
        // Wakes the blocked receive; the thread closes the socket itself.
        std::lock_guard guard(m_socketLock);
        if (m_pSocket)
            m_pSocket->Wake();
    }
    m_stopEvent.Set();
}

bool CUdpSocketListener::SendTo(
    const char* pszAddress, uint16_t uiPort, const void* pData, uint32_t uiLength, TUdpError* pError)
{
    int a = 0, b = 0, c = 0, d = 0;
    char cExtra = 0;
    if (!pszAddress || std::sscanf(pszAddress, "%d.%d.%d.%d%c", &a, &b, &c, &d, &cExtra) != 4) {
        if (pError)
            *pError = {
                -1, FormatText("Could not convert [%s] to a valid ip-address", pszAddress ? pszAddress : "")};
        return false;
    }
    if (m_eState != EState::Up) {
        if (pError)
            *pError = {-1, "State is not UP, so we can not send"};
        return false;
    }
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uiPort);
    to.sin_addr.s_addr
        = htonl(uint32_t(a & 0xFF) << 24 | uint32_t(b & 0xFF) << 16 | uint32_t(c & 0xFF) << 8 | (d & 0xFF));
    // Reported when the thread closed the socket between the state test above and the lock below.
    uint32_t uiError = Platform::WSAENOTSOCK;
    std::lock_guard guard(m_socketLock);
    if (m_pSocket && m_pSocket->SendTo(pData, uiLength, to, uiError))
        return true;
    if (pError)
        *pError = {static_cast<int32_t>(uiError), FormatText("Send error WSAError[%u]", uiError)};
    return false;
}

} // namespace Zeq::Ng::Connections::Udp
