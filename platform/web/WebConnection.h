#pragma once
// One TCP connection of a web request, plain or through TLS, on a
// non-blocking socket: every read, write and wait honours the request's
// limits and asks the sink about once a second whether to go on.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/tls/TlsContext.h"
#include "platform/tls/TlsSession.h"
#include "platform/web/WebRequest.h"

namespace Zeq::Platform {

using TWebClock = std::chrono::steady_clock;

struct TWebLimits
{
    // The whole request, redirects included.
    TWebClock::time_point whole = TWebClock::time_point::max();
    // From the connection's start to its end of connecting (proxy tunnel and
    // TLS handshake included), and then without a byte either way; 0: none.
    uint32_t uiConnectMs = 0;
    uint32_t uiIdleMs = 0;
    // Asked whether to go on; none for WebGet.
    IWebStreamSink* pSink = nullptr;
};

class CWebConnection
{
public:
    enum class EReceive { Data, Closed, Failed };

    explicit CWebConnection(const TWebLimits& limits);
    ~CWebConnection();
    CWebConnection(const CWebConnection&) = delete;
    CWebConnection& operator=(const CWebConnection&) = delete;

    // Resolves the host and connects to the first of its addresses that answers.
    bool Connect(const std::string& sHost, uint16_t uiPort, TWebError& error);
    // Runs the handshake; the server's certificate must chain to the
    // context's issuers and name sHost.
    bool StartTls(Tls::CTlsContext& context, const std::string& sHost, TWebError& error);
    // From now on the idle limit applies instead of the connecting one.
    void EndConnecting() { m_bConnecting = false; }

    bool Send(std::string_view sBytes, TWebError& error);
    // Appends what arrives next to sOut.
    EReceive Receive(std::string& sOut, TWebError& error);
    // The peer ended the stream as its protocol says (TLS: with close_notify),
    // not merely by closing the socket.
    bool ClosedCleanly() const { return !m_pTls || m_pTls->IsClosedByPeer(); }
    // A sink's KeepGoing returned false.
    bool WasStopped() const { return m_bStopped; }

private:
    bool WithinLimits(TWebClock::time_point& deadline, TWebError& error);
    bool Wait(short iEvents, TWebError& error);
    bool SendRaw(std::string_view sBytes, TWebError& error);
    bool FlushTls(TWebError& error);
    bool ReceiveRaw(char* pBuffer, size_t uiSize, size_t& uiRead, TWebError& error);

    const TWebLimits m_limits;
    int m_iSocket = -1;
    bool m_bConnecting = true;
    bool m_bStopped = false;
    TWebClock::time_point m_started;
    TWebClock::time_point m_lastProgress;
    TWebClock::time_point m_lastAsked;
    std::unique_ptr<Tls::CTlsSession> m_pTls;
    // Plaintext that came with the end of the handshake.
    std::string m_sEarly;
};

} // namespace Zeq::Platform
