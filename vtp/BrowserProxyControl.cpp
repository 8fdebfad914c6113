/*
 * Serves browsers on a loopback port and relays their requests over sessions opened by the
 * connector. Socket events enter through OnEvent; received bytes go to TakeReceived, where the
 * reader splits them into heads for OnRequestHead, which checks them and opens sessions, and
 * bodies for ForwardBody. The sessions answer through OnConnected, OnData and OnClosed, which find
 * the browser by the id passed as cookie. UpdateFlow then weighs the buffered bytes against their
 * caps and pauses or resumes reads. Everything shares m_browsers under the framework mutex, and
 * Init has to come before Enable.
 */
#include "vtp/BrowserProxyControl.h"

#include "util/SecureRandom.h"
#include "util/base64/Base64.h"
#include "vtp/ApplicationTimers.h"

#include <algorithm>
#include <arpa/inet.h>

namespace Zav::InternetExplorerProxy {

using HConnection = CZeqAsyncSocket::HConnection;

namespace {

constexpr uint32_t kRawStream = 3;
// One timer serves all browsers, so a single id is enough.
constexpr int kUnsentTimer = 1;

// Works in one pass over the input, so the ampersands it adds are not escaped again. Needed
// because the failure pages repeat the host name taken from the request.
std::string EscapeHtml(const std::string& sText)
{
    std::string sOut;
    for (const char c : sText) {
        switch (c) {
        case '<':
            sOut += "&lt;";
            break;
        case '>':
            sOut += "&gt;";
            break;
        case '&':
            sOut += "&amp;";
            break;
        case '"':
            sOut += "&quot;";
            break;
        default:
            sOut += c;
        }
    }
    return sOut;
}

// Compares the whole of both texts, whatever matches, so the time taken
// tells nothing about the token.
bool EqualInConstantTime(const std::string& sGiven, const std::string& sExpected)
{
    // A length mismatch sets a bit that the loop can only add to. With "ab" given for "abc" the
    // result starts at 1 and stays nonzero, although the first two characters match.
    unsigned char uiDifference = sGiven.size() == sExpected.size() ? 0 : 1;
    for (size_t i = 0; i < sExpected.size(); ++i) {
        uiDifference |= static_cast<unsigned char>(
            (i < sGiven.size() ? sGiven[i] : 0) ^ sExpected[i]);
    }
    return uiDifference == 0;
}

} // namespace

struct CBrowserProxyControl::TBrowser
{
    // A plain request goes from Idle to Connecting to Forwarding, and back to Connecting when the
    // next one names another origin. CONNECT is taken from Idle only and goes through
    // ConnectingTunnel to Tunnel, after which the bytes are no longer parsed.
    enum EState { Idle, Connecting, Forwarding, ConnectingTunnel, Tunnel };
    // The connection handle as a number: the key in m_browsers and the cookie given to the
    // connector.
    uint64_t uiId = 0;
    HConnection hConnection = HConnection::None;
    THttpMessageReader reader {true};
    EState eState = Idle;
    // The head of the request being read was handled.
    bool bHeadHandled = false;
    // An answer that ends the connection was sent.
    bool bClosing = false;
    // Belongs to the connector and is given back through its Close. Callbacks compare their
    // session with this one to tell a current session from one that was replaced.
    TcpSession::TTcpProxyConnection* pOutbound = nullptr;
    std::string sTargetHost;
    int iTargetPort = 0;
    // What goes to the host once its session is up.
    std::string sPending;
    // Received and not taken yet (at most about a read: reads pause).
    std::string sReceived;
    // Sent to the browser and not written yet.
    size_t uiQueued = 0;
    // The last pause or resume given to the engine, so that UpdateFlow calls it only on a change.
    bool bPaused = false;
};

CBrowserProxyControl::CBrowserProxyControl() = default;

CBrowserProxyControl::~CBrowserProxyControl() = default;

void CBrowserProxyControl::Init(Zeq::Platform::CRecursiveMutex& frameworkMutex, IBrowserProxySetting* pSetting,
    TcpSession::ITcpConnector* pConnector, IOs_ApplicationTimers* pTimers)
{
    // OnEvent locks through this pointer, so it must be set before the engine starts, and the
    // mutex must outlive the engine.
    m_pMutex = &frameworkMutex;
    m_pSetting = pSetting;
    m_pConnector = pConnector != nullptr ? pConnector : &TcpSession::GetTcpSession();
    m_pTimers = pTimers != nullptr ? pTimers : &Os::GetApplicationTimers();
}

// Unsent bytes in the connector are not part of the sum; UnsentFull measures those.
size_t CBrowserProxyControl::GetHeldBytes() const
{
    size_t uiHeld = 0;
    for (const auto& [uiId, pBrowser] : m_browsers) {
        uiHeld += pBrowser->sPending.size() + pBrowser->sReceived.size() + pBrowser->uiQueued;
    }
    return uiHeld;
}

bool CBrowserProxyControl::Enable()
{
    // A second call while listening keeps the port and the token the browser already has.
    if (m_hListener != HConnection::None) {
        return true;
    }
    if (!m_pEngine) {
        m_pEngine = std::make_unique<CZeqAsyncSocket>();
    }
    // The engine survives Disable, so enabling again starts only a new listener.
    if (!m_pEngine->IsInitialized()
        && !m_pEngine->StartEx(&CBrowserProxyControl::OnEngineEvent, this, 0, 2, -1, true)) {
        return false;
    }
    uint8_t random[16];
    if (!Zeq::Ng::GetSecureRandomBytes(random, sizeof(random))) {
        return false;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    // Each successful start makes a new token: 16 random bytes become 32 hex digits, high half
    // first, so 0xA7 adds "a7". None of them is a colon, which Authorized relies on when it splits
    // the credentials.
    m_sToken.clear();
    for (const uint8_t byte : random) {
        m_sToken += kHex[byte >> 4];
        m_sToken += kHex[byte & 0x0F];
    }
    // Listen is given the address in network byte order; binding to loopback keeps other machines
    // out.
    const uint32_t uiLoopback = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < kPorts; ++i) {
        uint16_t uiActual = 0;
        if (m_pEngine->Listen(static_cast<uint16_t>(kFirstPort + i), nullptr, 0, m_hListener, kRawStream, &uiLoopback,
                &uiActual)) {
            m_iPort = uiActual;
            // The browser is told only once the port is open and the token exists.
            if (m_pSetting != nullptr) {
                m_pSetting->UseProxy("127.0.0.1", m_iPort, m_sToken);
            }
            return true;
        }
    }
    // Enable and Disable read a set handle as listening, so a failed run must leave it at None.
    m_hListener = HConnection::None;
    return false;
}

void CBrowserProxyControl::Disable()
{
    if (m_pSetting != nullptr) {
        m_pSetting->UseNoProxy();
    }
    if (m_hListener != HConnection::None) {
        m_pEngine->StopListen(m_hListener);
        m_hListener = HConnection::None;
    }
    // The entries stay in the map until eClosed arrives for each connection, or until Shutdown
    // clears them.
    for (auto& [uiId, pBrowser] : m_browsers) {
        m_pEngine->CloseConnection(pBrowser->hConnection);
    }
    m_sToken.clear();
}

void CBrowserProxyControl::Shutdown()
{
    Disable();
    // The timer would otherwise call OnTimer on this object after the shutdown.
    if (m_bUnsentTimerArmed) {
        m_pTimers->KillTimer(kUnsentTimer, this);
        m_bUnsentTimerArmed = false;
    }
    if (m_pEngine) {
        // An engine thread may be waiting in OnEvent for this mutex, so all holds on it are given
        // up while the engine shuts down. Browsers can leave the map meanwhile, which is why the
        // loop over the rest comes after.
        Zeq::Platform::CReleaseAllHolds released(*m_pMutex);
        m_pEngine->Shutdown();
    }
    for (auto& [uiId, pBrowser] : m_browsers) {
        ReleaseOutbound(*pBrowser);
    }
    m_browsers.clear();
}

void CBrowserProxyControl::OnEngineEvent(void* pContext, CZeqAsyncSocket*, uint32_t uiEvent, uint32_t,
    HConnection hConnection, void*, uint32_t, void*, uint32_t, const void* pBuffer, uint32_t uiBufferLength,
    uint32_t uiTag, uint32_t, uint32_t)
{
    // pContext is the object Enable passed to StartEx.
    static_cast<CBrowserProxyControl*>(pContext)->OnEvent(
        uiEvent, hConnection, static_cast<const uint8_t*>(pBuffer), uiBufferLength, uiTag);
}

void CBrowserProxyControl::OnEvent(
    uint32_t uiEvent, HConnection hConnection, const uint8_t* pData, uint32_t uiLength, uint32_t uiTag)
{
    const Zeq::Platform::CRecursiveMutexGuard guard(*m_pMutex);
    const auto uiId = static_cast<uint64_t>(hConnection);
    if (uiEvent == CZeqAsyncSocket::eConnected) {
        // The refused connection gets no entry, so its later events end at the lookup below.
        if (m_browsers.size() >= kMaxBrowsers) {
            m_pEngine->CloseConnection(hConnection);
            return;
        }
        auto pBrowser = std::make_unique<TBrowser>();
        pBrowser->uiId = uiId;
        pBrowser->hConnection = hConnection;
        m_browsers[uiId] = std::move(pBrowser);
        return;
    }
    const auto found = m_browsers.find(uiId);
    if (found == m_browsers.end()) {
        return;
    }
    if (uiEvent == CZeqAsyncSocket::eClosed) {
        // Has to come before the erase, as the entry holds the only pointer to the session.
        ReleaseOutbound(*found->second);
        m_browsers.erase(found);
    } else if (uiEvent == CZeqAsyncSocket::eData) {
        OnBrowserData(*found->second, pData, uiLength);
    } else if (uiEvent == CZeqAsyncSocket::eSendBufferNotification) {
        // Every send carries its length as its tag.
        TBrowser& browser = *found->second;
        // With 500 bytes queued and a tag of 300, 200 remain. The minimum keeps the unsigned count
        // from wrapping below zero.
        browser.uiQueued -= std::min<size_t>(uiTag, browser.uiQueued);
        UpdateFlow(browser);
    }
}

void CBrowserProxyControl::OnBrowserData(TBrowser& browser, const uint8_t* pData, size_t uiLength)
{
    // Once the final answer is queued, further input is dropped rather than buffered.
    if (browser.bClosing) {
        return;
    }
    browser.sReceived.append(reinterpret_cast<const char*>(pData), uiLength);
    TakeReceived(browser);
    UpdateFlow(browser);
}

// Each pass handles one state of one request, and the loop goes on while a finished message leaves
// bytes behind, as with pipelined requests. What cannot go on stays in sReceived, which makes
// UpdateFlow pause the reads; OnConnected calls again to pick it up.
void CBrowserProxyControl::TakeReceived(TBrowser& browser)
{
    while (!browser.sReceived.empty() && !browser.bClosing) {
        if (browser.eState == TBrowser::Tunnel) {
            m_pConnector->Write(browser.pOutbound, reinterpret_cast<const uint8_t*>(browser.sReceived.data()),
                static_cast<unsigned>(browser.sReceived.size()));
            browser.sReceived.clear();
            return;
        }
        // The tunnel's bytes and a next request wait for the session; a body
        // waits once the bytes held for the session reach their cap.
        if (browser.eState == TBrowser::ConnectingTunnel
            || (browser.eState == TBrowser::Connecting
                && (!browser.bHeadHandled || browser.sPending.size() >= kMaxPendingBytes))) {
            return;
        }
        // Feed may use less than it was given; the rest belongs to the next message and waits for
        // another pass.
        const size_t uiUsed = browser.reader.Feed(
            reinterpret_cast<const uint8_t*>(browser.sReceived.data()), browser.sReceived.size());
        browser.sReceived.erase(0, uiUsed);
        if (browser.reader.IsInvalid()) {
            Fail(browser, "400 Bad Request", "An invalid or unsupported request was received");
            return;
        }
        if (browser.reader.HasHeader() && !browser.bHeadHandled) {
            // A body can take many reads, so the flag keeps the head from being checked and sent
            // again with each of them.
            browser.bHeadHandled = true;
            if (!OnRequestHead(browser)) {
                return;
            }
        }
        ForwardBody(browser);
        if (!browser.reader.IsComplete()) {
            return;
        }
        // After CONNECT the state is already ConnectingTunnel here, so bytes that follow its head
        // wait for the tunnel instead of being parsed as a request.
        browser.bHeadHandled = false;
        browser.reader.Reset();
    }
}

void CBrowserProxyControl::UpdateFlow(TBrowser& browser)
{
    if (browser.bClosing) {
        return;
    }
    const bool bUnsentFull = UnsentFull(browser);
    // The connector does not announce that its queue has drained, so a timer has to ask. The flag
    // keeps one browser from pushing back the check another one waits for.
    if (bUnsentFull && !m_bUnsentTimerArmed) {
        m_bUnsentTimerArmed = true;
        m_pTimers->SetTimer(kUnsentTimer, kUnsentCheckMs, this);
    }
    // Any one reason is enough to hold, and all must be gone to resume. With 16 MiB queued reads
    // stop; one byte less, with nothing else waiting, lets them go on.
    const bool bHold = !browser.sReceived.empty() || browser.uiQueued >= kMaxQueuedBytes || bUnsentFull;
    if (bHold == browser.bPaused) {
        return;
    }
    browser.bPaused = bHold;
    if (bHold) {
        m_pEngine->PauseReceiving(browser.hConnection);
    } else {
        m_pEngine->ResumeReceiving(browser.hConnection);
    }
}

// Looks at the session only once it is up; before that the bytes wait in sPending, which has its
// own cap.
bool CBrowserProxyControl::UnsentFull(const TBrowser& browser)
{
    return browser.pOutbound != nullptr
        && (browser.eState == TBrowser::Forwarding || browser.eState == TBrowser::Tunnel)
        && m_pConnector->GetUnsentBytes(browser.pOutbound) >= kMaxUnsentBytes;
}

void CBrowserProxyControl::OnTimer(int)
{
    // The timer fires once, so the flag is cleared first; a browser that is still full then arms
    // it again from UpdateFlow.
    m_bUnsentTimerArmed = false;
    for (auto& [uiId, pBrowser] : m_browsers) {
        UpdateFlow(*pBrowser);
    }
}

void CBrowserProxyControl::ForwardBody(TBrowser& browser)
{
    if (browser.reader.GetBody().empty()) {
        return;
    }
    const std::string sBody = browser.reader.TakeBody();
    if (browser.eState == TBrowser::Forwarding) {
        m_pConnector->Write(
            browser.pOutbound, reinterpret_cast<const uint8_t*>(sBody.data()), static_cast<unsigned>(sBody.size()));
    } else if (browser.eState == TBrowser::Connecting) {
        // The cap is tested before Feed, so one pass can carry sPending past it by the body bytes
        // of that pass.
        browser.sPending += sBody;
    }
}

bool CBrowserProxyControl::Authorized(const THttpHeaderStore& headers) const
{
    std::string sValue;
    // Disable clears the token. Without the first test, credentials with an empty password would
    // then match it.
    if (m_sToken.empty() || !headers.Get("proxy-authorization", sValue) || sValue.rfind("Basic ", 0) != 0) {
        return false;
    }
    std::string sCredentials;
    if (!Zeq::Ng::Base64Decode(sValue.substr(6), sCredentials)) {
        return false;
    }
    const size_t uiColon = sCredentials.find(':');
    // Only the part after the first colon counts; the user name is not compared. "zd:abc" gives
    // "abc".
    return uiColon != std::string::npos && EqualInConstantTime(sCredentials.substr(uiColon + 1), m_sToken);
}

bool CBrowserProxyControl::OnRequestHead(TBrowser& browser)
{
    const THttpHeaderStore& headers = browser.reader.GetHeaders();
    // Comes before parsing and connecting, so a client without the token cannot cause a connection
    // to any host.
    if (!Authorized(headers)) {
        Fail(browser, "407 Proxy Authentication Required", "Proxy authentication required",
            "Proxy-Authenticate: Basic realm=\"zd\"\r\n");
        return false;
    }
    THttpRequest request;
    if (!ParseRequestLine(headers.sFirstLine, request)) {
        Fail(browser, "400 Bad Request", "An invalid or unsupported request was received");
        return false;
    }
    const std::string sTarget = request.sHost + ":" + std::to_string(request.iPort);
    std::string sError;
    if (request.eMethod == THttpRequest::Connect) {
        // A connection that already carried a plain request is refused too: Connect would
        // overwrite pOutbound while it still names the earlier session.
        if (browser.eState != TBrowser::Idle || request.iPort != 443) {
            Fail(browser, "403 Forbidden", "Only port 443 can be tunnelled");
            return false;
        }
        // The cookie is the id and not a pointer, as the browser may be gone when the session
        // reports back; BrowserOf then finds nothing.
        if (!m_pConnector->Connect(request.sHost, request.iPort,
                reinterpret_cast<void*>(static_cast<uintptr_t>(browser.uiId)), this, &browser.pOutbound, sError)) {
            Fail(browser, "502 Bad Gateway", "Could not create a connection to host [" + sTarget + "]");
            return false;
        }
        browser.eState = TBrowser::ConnectingTunnel;
        browser.sTargetHost = request.sHost;
        browser.iTargetPort = request.iPort;
        return true;
    }
    if (request.eMethod == THttpRequest::Other) {
        Fail(browser, "501 Not Implemented", "Not supported by this proxy");
        return false;
    }
    if (!RewriteRequest(browser.reader, request)) {
        Fail(browser, "400 Bad Request", "The host header does not match the request");
        return false;
    }
    // The same origin (host and port) keeps its session.
    if (browser.eState == TBrowser::Forwarding && request.sHost == browser.sTargetHost
        && request.iPort == browser.iTargetPort) {
        // The session is up, so the head goes out directly and ForwardBody sends the body after
        // it.
        m_pConnector->Write(browser.pOutbound, reinterpret_cast<const uint8_t*>(request.forward.data()),
            static_cast<unsigned>(request.forward.size()));
        return true;
    }
    // The old session is closed before Connect replaces the pointer to it. Its late callbacks no
    // longer match pOutbound and are ignored.
    ReleaseOutbound(browser);
    if (!m_pConnector->Connect(request.sHost, request.iPort,
            reinterpret_cast<void*>(static_cast<uintptr_t>(browser.uiId)), this, &browser.pOutbound, sError)) {
        Fail(browser, "502 Bad Gateway", "Could not create a connection to host [" + sTarget + "]");
        return false;
    }
    // OnConnected must run after this point, since it does nothing in any state but the two
    // connecting ones. It waits for the framework lock, which is held here.
    browser.eState = TBrowser::Connecting;
    browser.sTargetHost = request.sHost;
    browser.iTargetPort = request.iPort;
    // The head goes in first and ForwardBody appends to it, so OnConnected can write both in order
    // at once.
    browser.sPending = request.forward;
    return true;
}

void CBrowserProxyControl::SendToBrowser(TBrowser& browser, const std::string& sBytes)
{
    const auto uiLength = static_cast<uint32_t>(sBytes.size());
    // The length doubles as the tag that eSendBufferNotification returns. A send that fails is not
    // counted, so it does not add to uiQueued.
    if (m_pEngine->Send(browser.hConnection, sBytes.data(), uiLength, &uiLength)) {
        browser.uiQueued += uiLength;
    }
}

// Answers with a small page and ends the connection, so it must be the last thing done for a
// request. The entry stays in the map until eClosed, with bClosing stopping further input, host
// data and flow changes.
void CBrowserProxyControl::Fail(
    TBrowser& browser, const std::string& sStatus, const std::string& sReason, const std::string& sExtraHeaders)
{
    const std::string sBody = "<html><body><h1>Proxy problem</h1><p>" + EscapeHtml(sReason) + "</p></body></html>";
    // The length is that of the escaped body, which can be longer than the reason. sExtraHeaders
    // must bring its own line ends.
    SendToBrowser(browser,
        "HTTP/1.1 " + sStatus + "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(sBody.size())
            + "\r\nConnection: close\r\n" + sExtraHeaders + "\r\n" + sBody);
    m_pEngine->CloseConnection(browser.hConnection);
    ReleaseOutbound(browser);
    browser.eState = TBrowser::Idle;
    browser.bClosing = true;
}

void CBrowserProxyControl::ReleaseOutbound(TBrowser& browser)
{
    if (browser.pOutbound != nullptr) {
        m_pConnector->Close(browser.pOutbound);
        // Cleared so that a second release does nothing and a late callback of this session no
        // longer matches.
        browser.pOutbound = nullptr;
    }
}

CBrowserProxyControl::TBrowser* CBrowserProxyControl::BrowserOf(void* pCookie)
{
    const auto found = m_browsers.find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pCookie)));
    return found != m_browsers.end() ? found->second.get() : nullptr;
}

void CBrowserProxyControl::OnConnected(TcpSession::TTcpProxyConnection* pConnection, void* pCookie)
{
    TBrowser* pBrowser = BrowserOf(pCookie);
    // The browser left or moved to another session while this one was connecting, so nobody else
    // would close it.
    if (pBrowser == nullptr || pBrowser->pOutbound != pConnection) {
        m_pConnector->Close(pConnection);
        return;
    }
    if (pBrowser->eState == TBrowser::ConnectingTunnel) {
        // The state changes before TakeReceived runs below, which would otherwise still hold the
        // bytes back.
        pBrowser->eState = TBrowser::Tunnel;
        SendToBrowser(*pBrowser, "HTTP/1.1 200 Connection Established\r\n\r\n");
    } else if (pBrowser->eState == TBrowser::Connecting) {
        pBrowser->eState = TBrowser::Forwarding;
        // What was held goes out before TakeReceived adds newer bytes, which keeps the request in
        // order.
        m_pConnector->Write(pConnection, reinterpret_cast<const uint8_t*>(pBrowser->sPending.data()),
            static_cast<unsigned>(pBrowser->sPending.size()));
        pBrowser->sPending.clear();
        // The buffer may have grown to about 16 MiB, and the connection can stay open long after.
        pBrowser->sPending.shrink_to_fit();
    } else {
        return;
    }
    TakeReceived(*pBrowser);
    UpdateFlow(*pBrowser);
}

void CBrowserProxyControl::OnClosed(
    TcpSession::TTcpProxyConnection* pConnection, void* pCookie, int, const std::string&)
{
    TBrowser* pBrowser = BrowserOf(pCookie);
    if (pBrowser == nullptr || pBrowser->pOutbound != pConnection) {
        return;
    }
    // The session has ended by itself; clearing the pointer first keeps Fail from closing it
    // again.
    pBrowser->pOutbound = nullptr;
    if (pBrowser->eState == TBrowser::Connecting || pBrowser->eState == TBrowser::ConnectingTunnel) {
        Fail(*pBrowser, "502 Bad Gateway",
            "Could not create a connection to host [" + pBrowser->sTargetHost + ":"
                + std::to_string(pBrowser->iTargetPort) + "]");
        return;
    }
    // After the session was up, part of an answer may already have gone to the browser, so no
    // error page is added and the connection just closes.
    m_pEngine->CloseConnection(pBrowser->hConnection);
    pBrowser->eState = TBrowser::Idle;
}

void CBrowserProxyControl::OnData(
    TcpSession::TTcpProxyConnection* pConnection, void* pCookie, const uint8_t* pData, unsigned uiLength)
{
    TBrowser* pBrowser = BrowserOf(pCookie);
    // Data from a replaced session would mix into the answer of the current one.
    if (pBrowser == nullptr || pBrowser->pOutbound != pConnection || pBrowser->bClosing) {
        return;
    }
    // The host cannot be paused: one that sends far more than the browser
    // reads loses the connection.
    if (pBrowser->uiQueued + uiLength > kMaxUnreadFactor * kMaxQueuedBytes) {
        // The limit is 4 times 16 MiB: a piece that brings the total to exactly 64 MiB is still
        // sent, one byte more ends the connection. The test comes before the send, so the queue
        // does not pass the limit.
        m_pEngine->EndConnection(pBrowser->hConnection);
        ReleaseOutbound(*pBrowser);
        pBrowser->eState = TBrowser::Idle;
        pBrowser->bClosing = true;
        return;
    }
    SendToBrowser(*pBrowser, std::string(reinterpret_cast<const char*>(pData), uiLength));
    // The send may have brought uiQueued to its cap, so the browser's uploads pause until it has
    // read more.
    UpdateFlow(*pBrowser);
}

CBrowserProxyControl& GetBrowserProxyControl()
{
    // Built on the first call, which the language makes safe between threads; Init still has to be
    // called on it.
    static CBrowserProxyControl control;
    return control;
}

} // namespace Zav::InternetExplorerProxy
