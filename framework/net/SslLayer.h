#pragma once
// The handle-based TLS layers of configured links: SslServerLayer serves
// accepted connections with the configured server certificate,
// SslClientLayer outbound ones. A link keeps only the 32-bit layer handle; a
// handle that is not (or no longer) registered makes every call do nothing
// or answer false. Called under the framework lock; no lock of their own.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/net/Ssl.h"
#include "platform/tls/TlsContext.h"

namespace Zeq::Ng::TimersV2 {
class Timers;
}

namespace Zeq::Ng::Connections::_Private::Ssl {

class SslLayerInstance;

// The instances of one side under their handles.
class SslLayerHandles
{
public:
    void DestroyInstance(uint32_t uiHandle);
    bool TxData(uint32_t uiHandle, CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength,
        std::string& sError);
    void RxData(uint32_t uiHandle, const uint8_t* pData, uint32_t uiLength);

protected:
    SslLayerHandles();
    ~SslLayerHandles();
    // Gives the instance its handle (never 0, never one in use) and keeps it.
    uint32_t Register(std::unique_ptr<SslLayerInstance> pInstance);
    std::map<uint32_t, std::unique_ptr<SslLayerInstance>> m_instances;
};

class SslServerLayer : public SslLayerHandles
{
public:
    static constexpr uint32_t kHandshakeTimeoutMs = 300000;

    static SslServerLayer& GetInstance();

    // The server certificate (by file, optionally pinned by fingerprint);
    // client certificates are asked for only when a CA file is set. With
    // bEnforceTrusted the own certificate must itself pass the checks of the
    // CA file and revocation list.
    bool Init(const Platform::Tls::TTlsSettings& settings, bool bEnforceTrusted);
    void Exit();
    bool CreateInstance(uint32_t uiConnection, ISsl* pCallback, uint32_t& uiHandle, bool bFramed);

    // The timer service and time-out of the handshake (tests shorten it);
    // Exit goes back to the framework's timers and the default time-out.
    void SetHandshakeTimer(TimersV2::Timers& timers, uint32_t uiTimeoutMs);

private:
    SslServerLayer();
    std::unique_ptr<Platform::Tls::CTlsContext> m_pContext;
    TimersV2::Timers* m_pTimers;
    uint32_t m_uiTimeoutMs = kHandshakeTimeoutMs;
};

class SslClientLayer : public SslLayerHandles
{
public:
    static SslClientLayer& GetInstance();

    // The issuers trusted for servers (default: the system's store), their
    // revocation lists and the client certificate presented when asked for.
    bool Configure(const Platform::Tls::TTlsSettings& settings, std::string& sError);
    // sCertificateName is the name the server's certificate must carry. The
    // server is always checked; TLS 1.2 is the oldest protocol offered
    // whatever the protocol level. False, with nothing left, when no
    // instance can be made or a client certificate is wanted and none is
    // configured.
    bool CreateInstance(uint32_t uiConnection, ISsl* pCallback, bool bUseClientCertificate,
        const std::string& sCertificateName, uint32_t uiProtocolLevel, bool bVerify, uint32_t& uiHandle,
        bool bFramed);

private:
    SslClientLayer() = default;
    std::unique_ptr<Platform::Tls::CTlsContext> m_pContext;
    bool m_bHasClientCertificate = false;
};

} // namespace Zeq::Ng::Connections::_Private::Ssl
