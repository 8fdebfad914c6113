#pragma once
// The TLS stream under the transport as the connection control sees it:
// IOs_SslConnector opens, writes and closes TLS connections to proxies, and
// ISslConnector hears what happens on them. CSslConnector is the one
// implementation, on CZeqAsyncTLSSocket; it takes the framework mutex
// around every report, so the listener runs under the framework lock.
//
// Connect, Write and Disconnect are called under the framework lock.
#include "platform/RecursiveMutex.h"
#include "platform/tls/TlsContext.h"
#include "vtp/ZeqAsyncTLSSocket.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Zav {

// Implemented by the connection control. Every call carries the connection
// handle and the connection's copy of the user value given to Connect.
class ISslConnector
{
public:
    virtual ~ISslConnector() = default;
    // The TLS handshake has ended.
    virtual void Connected(int iHandle, int* pUserValue) = 0;
    // The TCP connection or the TLS handshake failed.
    virtual void ConnectError(int iHandle, int* pUserValue, int iErrorCode, const std::string& sText) = 0;
    // An established connection has ended.
    virtual void Disconnected(int iHandle, int* pUserValue, int iErrorCode, const std::string& sText) = 0;
    virtual void DataReceived(int iHandle, int* pUserValue, const uint8_t* pData, unsigned uiLength) = 0;
};

class IOs_SslConnector
{
public:
    // Starts a TLS connection; its outcome follows as Connected or
    // ConnectError to pListener, which hears every later event too.
    virtual bool Connect(const std::string& sHost, int iPort, const std::string& sServiceName, int iUserValue,
        int* piHandle, std::string* psErrorText, ISslConnector* pListener)
        = 0;
    // Every byte or nothing.
    virtual bool Write(int iHandle, const void* pData, int iLength, std::string* psErrorText) = 0;
    // Bytes written and still waiting in the client to go out (0 for an
    // unknown handle).
    virtual size_t GetUnsentBytes(int iHandle) = 0;
    // Graceful close; Disconnected (or ConnectError during the handshake)
    // follows. The text holds the reason on the way in (for the trace) and
    // the error on failure.
    virtual bool Disconnect(int iHandle, std::string* psText) = 0;
    virtual ~IOs_SslConnector() = default;
};

namespace Os {

class CSslConnector : public IOs_SslConnector, private CZeqAsyncTLSSocket::IEvents
{
public:
    // Starts the TLS socket; settings.sCaFile names the service's trusted
    // issuers. False with the reason when it cannot start.
    bool Init(Zeq::Platform::CRecursiveMutex& frameworkMutex, const Zeq::Platform::Tls::TTlsSettings& settings,
        std::string& sError);
    // Ends every connection and the socket's engine; Connect is refused after.
    void Shutdown();
    bool IsInitialized() const { return m_bInitialized.load(); }

    bool Connect(const std::string& sHost, int iPort, const std::string& sServiceName, int iUserValue,
        int* piHandle, std::string* psErrorText, ISslConnector* pListener) override;
    bool Write(int iHandle, const void* pData, int iLength, std::string* psErrorText) override;
    size_t GetUnsentBytes(int iHandle) override;
    bool Disconnect(int iHandle, std::string* psText) override;

private:
    void OnTlsEvent(uint32_t uiEvent, int iHandle, int* pUserValue, const uint8_t* pData, uint32_t uiLength,
        const std::string& sText) override;

    std::atomic<Zeq::Platform::CRecursiveMutex*> m_pMutex {nullptr};
    std::atomic<ISslConnector*> m_pListener {nullptr};
    std::atomic<bool> m_bInitialized {false};
    CZeqAsyncTLSSocket m_socket;
};

// The process-wide instance.
CSslConnector& GetSslConnector();

} // namespace Os
} // namespace Zav
