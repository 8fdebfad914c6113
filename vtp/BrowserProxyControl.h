#pragma once
// The embedded browser's local HTTP proxy. While the browser exists the
// transport listens on 127.0.0.1 (the first free port from 5060 to 5068)
// and points the program's own browser at it through an in-memory proxy
// setting (never the desktop's); every browser request then goes out over a
// TCP session through the service's TCP proxy, and CONNECT to port 443
// becomes a byte tunnel. A client must present the per-run token as the
// password of its Proxy-Authorization; others get 407 as soon as their
// header block is read. Request bodies are passed on as they arrive, and
// only a few browser connections are served at a time.
//
// Flow: a browser's reads pause (the socket engine posts no more receives)
// while what it sent cannot go on yet (its session is connecting with a
// full body buffer, or a next request waits for the session), while it
// leaves too much of what it was sent unread, and while too much written
// toward its host still waits in the client (the service confirms no
// write, so the client's own queue to it is the measure; checked again on
// a timer while a browser waits for it). A host that sends far more than
// the browser reads ends the browser's connection.
//
// Enable, Disable and Shutdown are called under the framework lock; the
// server takes it for every socket event.
#include "framework/net/ZeqAsyncSocket.h"
#include "platform/RecursiveMutex.h"
#include "vtp/HttpMessage.h"
#include "vtp/OsInterfaces.h"
#include "vtp/TcpSession.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Zav::InternetExplorerProxy {

// The proxy setting of the program's own browser (in memory).
class IBrowserProxySetting
{
public:
    virtual ~IBrowserProxySetting() = default;
    // Use http://address:port with the user "zd" and the token as password.
    virtual void UseProxy(const std::string& sAddress, int iPort, const std::string& sToken) = 0;
    virtual void UseNoProxy() = 0;
};

class CBrowserProxyControl : private TcpSession::ITcpSession, private IApplicationTimers
{
public:
    static constexpr int kFirstPort = 5060;
    static constexpr int kPorts = 9;
    // Connections past this many are closed at once.
    static constexpr size_t kMaxBrowsers = 32;
    // Body bytes held for a request while its TCP session connects; beyond
    // them the browser's reads pause.
    static constexpr size_t kMaxPendingBytes = 16 * 1024 * 1024;
    // Bytes sent to a browser and not written yet: at this many its reads
    // pause, at kMaxUnreadFactor times as many its connection ends.
    static constexpr size_t kMaxQueuedBytes = 16 * 1024 * 1024;
    static constexpr size_t kMaxUnreadFactor = 4;
    // Bytes written toward the hosts that wait in the client to go to the
    // service: at this many the browsers whose bytes go there pause, and
    // every kUnsentCheckMs the proxy looks whether they can go on.
    static constexpr size_t kMaxUnsentBytes = 1024 * 1024;
    static constexpr unsigned kUnsentCheckMs = 20;

    CBrowserProxyControl();
    ~CBrowserProxyControl() override;

    // pConnector: the sessions to the hosts; none means the service's TCP
    // proxy. pTimers: none means the transport's timers.
    void Init(Zeq::Platform::CRecursiveMutex& frameworkMutex, IBrowserProxySetting* pSetting,
        TcpSession::ITcpConnector* pConnector = nullptr, IOs_ApplicationTimers* pTimers = nullptr);
    // Starts listening and points the browser at the proxy; false when no
    // port of the range is free (the browser then goes direct to nothing).
    bool Enable();
    void Disable();
    void Shutdown();
    int GetPort() const { return m_iPort; }
    const std::string& GetToken() const { return m_sToken; }
    // Bytes held for all browsers: waiting for a session, not taken yet, or
    // sent and not written yet. Under the framework lock.
    size_t GetHeldBytes() const;

private:
    struct TBrowser;
    static void OnEngineEvent(void* pContext, CZeqAsyncSocket* pEngine, uint32_t uiEvent, uint32_t uiPort,
        CZeqAsyncSocket::HConnection hConnection, void* pData, uint32_t uiDataLength, void* pReference,
        uint32_t uiReferenceLength, const void* pBuffer, uint32_t uiBufferLength, uint32_t uiTag, uint32_t uiCode,
        uint32_t uiSystemCode);
    void OnEvent(uint32_t uiEvent, CZeqAsyncSocket::HConnection hConnection, const uint8_t* pData, uint32_t uiLength,
        uint32_t uiTag);
    void OnBrowserData(TBrowser& browser, const uint8_t* pData, size_t uiLength);
    // Takes what the browser sent as far as the state lets it go on.
    void TakeReceived(TBrowser& browser);
    // Pauses or resumes the browser's reads as its buffers ask.
    void UpdateFlow(TBrowser& browser);
    // Too much written toward the browser's host still waits in the client.
    bool UnsentFull(const TBrowser& browser);
    void OnTimer(int iTimerId) override;
    // The head of a request, before its body; false when the request ended
    // there (refused or failed).
    bool OnRequestHead(TBrowser& browser);
    // Passes the body bytes read so far on, or holds them for the session.
    void ForwardBody(TBrowser& browser);
    bool Authorized(const THttpHeaderStore& headers) const;
    void SendToBrowser(TBrowser& browser, const std::string& sBytes);
    void Fail(TBrowser& browser, const std::string& sStatus, const std::string& sReason, const std::string& sExtraHeaders = {});
    void ReleaseOutbound(TBrowser& browser);
    TBrowser* BrowserOf(void* pCookie);

    void OnConnected(TcpSession::TTcpProxyConnection* pConnection, void* pCookie) override;
    void OnClosed(TcpSession::TTcpProxyConnection* pConnection, void* pCookie, int iCode, const std::string& sReason) override;
    void OnData(TcpSession::TTcpProxyConnection* pConnection, void* pCookie, const uint8_t* pData, unsigned uiLength) override;

    Zeq::Platform::CRecursiveMutex* m_pMutex = nullptr;
    IBrowserProxySetting* m_pSetting = nullptr;
    TcpSession::ITcpConnector* m_pConnector = nullptr;
    IOs_ApplicationTimers* m_pTimers = nullptr;
    bool m_bUnsentTimerArmed = false;
    std::unique_ptr<CZeqAsyncSocket> m_pEngine;
    CZeqAsyncSocket::HConnection m_hListener = CZeqAsyncSocket::HConnection::None;
    int m_iPort = 0;
    std::string m_sToken;
    std::map<uint64_t, std::unique_ptr<TBrowser>> m_browsers;
};

// The process-wide instance.
CBrowserProxyControl& GetBrowserProxyControl();

} // namespace Zav::InternetExplorerProxy
