#pragma once
// A socket engine whose outbound connections go directly or through a proxy
// (SOCKS4, SOCKS5 with optional user name and password, or an HTTPS proxy
// with CONNECT and optional Basic authentication). The handshake runs on the
// raw connection to the proxy and is hidden: the user hears eConnected once
// the tunnel stands (the connection then uses typed frames, type 1), or
// eConnectError with a text naming the refusal. A refusal ends the proxy
// connection at once; a proxy that has not finished its answer within the
// handshake time-out is given up. Each connection keeps its own handshake
// state. Threads and callbacks as for CZeqAsyncSocket; the user callback runs
// without any lock of this object.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/net/ZeqAsyncSocket.h"
#include "platform/net/NetTimer.h"

class CZeqAsyncSocks : public CZeqAsyncSocket
{
public:
    enum EProxyKind : uint32_t { eSocks4 = 0, eSocks5 = 1, eHttps = 2, eNoProxy = 3 };

    static constexpr uint32_t kDefaultHandshakeTimeoutMs = 30000;
    // The text of eConnectError for a proxy that did not answer in time.
    static constexpr const char* kHandshakeTimeoutText = "Proxy handshake timed out";
    // At most this much of an HTTP proxy's status line reaches the user.
    static constexpr size_t kMaxRefusalText = 256;

    CZeqAsyncSocks() = default;
    ~CZeqAsyncSocks() override;

    // Starts the engine with its defaults. SOCKS5 credentials longer than
    // 255 bytes cannot be sent and are refused (code 25). Owner's thread.
    bool Init(uint32_t uiKind, const sockaddr_in& proxyAddress, const char* pszUser, const char* pszPassword,
        EventCallback pCallback, void* pContext, uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    void SetNoProxy();
    void SetHttpsProxy(const sockaddr_in& proxyAddress, const char* pszUser, const char* pszPassword);
    // Counted on the program's tick count from Connect; 0 waits for ever.
    // For connections made afterwards. Owner's thread.
    void SetHandshakeTimeout(uint32_t uiTimeoutMs) { m_uiHandshakeTimeoutMs = uiTimeoutMs; }

    // The host is looked up here (code 17 when it cannot be); the outcome
    // follows as eConnected or eConnectError. Any thread.
    bool Connect(const char* pszHost, uint16_t uiPort, void* pReference, uint32_t uiReferenceLength,
        HConnection& hConnection, uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);

    static std::string Base64Encode(const std::string& sText);
    static std::string Base64Decode(const std::string& sText);

    // The refusal texts of a SOCKS4 reply code and of a SOCKS5 handshake
    // ended in a state (0 greeting, 1 authentication, 2 connect).
    static const char* GetSocks4RefusalText(uint8_t byCode);
    static const char* GetSocks5RefusalText(uint32_t uiState, uint8_t byReply);

    // An HTTP proxy's answer to CONNECT: success is status 200 on its status
    // line; a refusal's text is the rest of that line, cut to kMaxRefusalText.
    static bool IsHttpSuccess(std::string_view sAnswer);
    static std::string RefusalText(std::string_view sAnswer);

private:
    struct THandshake
    {
        bool bRunning = false;
        // The connection has had its end event from this object already.
        bool bReported = false;
        uint32_t uiSocks5State = 0;
        std::string sResponse;
        sockaddr_in destination {};
        // Under the map lock: the handshake is watched by the time-out (from
        // uiStartTick) until it ends; bTimedOut once the time-out ended it.
        bool bWatched = false;
        uint32_t uiStartTick = 0;
        bool bTimedOut = false;
    };
    // The engine's event as it reached the handler (its context in the
    // connection-context field).
    using TEvent = TEventArgs;

    static void OnEvent(void* pContext, CZeqAsyncSocket* pEngine, uint32_t uiEvent, uint32_t uiPort,
        HConnection hConnection, void* pData, uint32_t uiDataLength, void* pReference,
        uint32_t uiReferenceLength, const void* pBuffer, uint32_t uiBufferLength, uint32_t uiTag,
        uint32_t uiCode, uint32_t uiSystemCode);
    void HandleEvent(const TEvent& event);
    void OnHandshakeData(const TEvent& event, THandshake& handshake);
    void Socks4Data(const TEvent& event, THandshake& handshake);
    void Socks5Data(const TEvent& event, THandshake& handshake);
    void HttpsData(const TEvent& event, THandshake& handshake);
    void TunnelUp(const TEvent& event, THandshake& handshake, size_t uiReplyLength);
    void Refuse(const TEvent& event, THandshake& handshake, const std::string& sText);
    void Unwatch(THandshake& handshake);
    void CheckHandshakeTimeouts();
    void PassOn(const TEvent& event);
    void PassOn(const TEvent& event, uint32_t uiEvent, const void* pBuffer, uint32_t uiLength,
        uint32_t uiCode, uint32_t uiSystemCode);
    bool SendBytes(HConnection hConnection, const std::string& sBytes);
    std::string BuildConnectRequest(const sockaddr_in& destination) const;
    std::string BuildSocks5Authentication() const;
    static std::string BuildSocks4Request(const sockaddr_in& destination);
    static std::string BuildSocks5Connect(const sockaddr_in& destination);

    std::mutex m_mapLock;
    std::map<HConnection, THandshake> m_handshakes;
    // Settings: written by the owner before connections are made.
    uint32_t m_uiKind = eNoProxy;
    sockaddr_in m_proxyAddress {};
    std::string m_sUser;
    std::string m_sPassword;
    EventCallback m_pUserCallback = nullptr;
    void* m_pUserContext = nullptr;
    uint32_t m_uiHandshakeTimeoutMs = kDefaultHandshakeTimeoutMs;
    // Under the map lock: the handshake timer, running while bWatched
    // handshakes exist.
    std::unique_ptr<Zeq::Platform::Net::CNetTimer> m_pHandshakeTimer;
    bool m_bCheckingTimeouts = false;
};
