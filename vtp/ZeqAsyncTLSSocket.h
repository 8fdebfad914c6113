#pragma once
// The transport's TLS client: raw TCP connections of an own socket-engine
// instance with a TLS session on each (TLS 1.2 or newer, the server's
// certificate checked against the configured CA and the service name, which
// is also sent as the server name; renegotiation off). It reports the life
// of each connection to one event sink: Connected once the handshake has
// ended, Data with decrypted bytes, ConnectError when the connection or the
// handshake fails, Closed when an established connection ends. A record
// that fails to decrypt, or any other TLS failure, ends the connection.
//
// Every operation may be called from any thread. Events come on the
// engine's threads without any lock of this class held, one at a time per
// connection; a connection's end event is its last.
#include "framework/net/ZeqAsyncSocket.h"
#include "platform/tls/TlsContext.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Zeq::Platform::Tls {
class CTlsSession;
}

class CZeqAsyncTLSSocket
{
public:
    enum EEvent : uint32_t { eConnected = 1, eConnectError = 2, eClosed = 3, eData = 5 };

    class IEvents
    {
    public:
        // pUserValue points at the connection's copy of its user value; the
        // text is the reason of an end event.
        virtual void OnTlsEvent(uint32_t uiEvent, int iHandle, int* pUserValue, const uint8_t* pData,
            uint32_t uiLength, const std::string& sText)
            = 0;

    protected:
        ~IEvents() = default;
    };

    CZeqAsyncTLSSocket();
    ~CZeqAsyncTLSSocket();
    CZeqAsyncTLSSocket(const CZeqAsyncTLSSocket&) = delete;
    CZeqAsyncTLSSocket& operator=(const CZeqAsyncTLSSocket&) = delete;

    // Starts the engine; false with the reason when the TLS settings cannot
    // be used or the engine does not start.
    bool Init(IEvents& events, const Zeq::Platform::Tls::TTlsSettings& settings, std::string& sError);
    // Ends every connection (each reports its end) and stops the engine.
    void Shutdown();

    // Starts a connection to a dotted address or a host name; on true the
    // outcome follows as an event. Handles are never reused; 0 is none.
    bool StartConnection(const std::string& sHost, int iPort, int iUserValue, const std::string& sServiceName,
        int& iHandle, std::string& sError);
    // Encrypts and sends every byte; false (nothing sent) before the
    // handshake has ended or when the connection is gone.
    bool Write(int iHandle, const void* pData, size_t uiLength, std::string& sError);
    // Graceful close; the end event follows.
    bool Close(int iHandle, std::string& sError);
    // Encrypted bytes handed to the engine and not yet taken by the system
    // (what a peer that reads slowly leaves waiting here); 0 for an unknown
    // handle.
    size_t GetUnsentBytes(int iHandle);

    // "error : " and the number after it in an engine's text; -1 without one.
    static int ParseErrorCode(const std::string& sText);

private:
    struct TConnection;
    static void OnEngineEvent(void* pContext, CZeqAsyncSocket* pEngine, uint32_t uiEvent, uint32_t uiPort,
        CZeqAsyncSocket::HConnection hConnection, void* pData, uint32_t uiDataLength, void* pReference,
        uint32_t uiReferenceLength, const void* pBuffer, uint32_t uiBufferLength, uint32_t uiTag, uint32_t uiCode,
        uint32_t uiSystemCode);
    void OnEngineEvent(uint32_t uiEvent, CZeqAsyncSocket::HConnection hConnection, TConnection* pConnection,
        const uint8_t* pBuffer, uint32_t uiLength, uint32_t uiTag);
    std::shared_ptr<TConnection> Find(int iHandle);
    std::shared_ptr<TConnection> Remove(int iHandle);
    // Sends what the session has for the wire; false when the engine refused it.
    bool Flush(TConnection& connection);

    CZeqAsyncSocket m_engine;
    IEvents* m_pEvents = nullptr;
    std::unique_ptr<Zeq::Platform::Tls::CTlsContext> m_pContext;
    std::mutex m_lock;
    std::map<int, std::shared_ptr<TConnection>> m_connections;
    int m_iNextHandle = 1;
};
