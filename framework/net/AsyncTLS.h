#pragma once
// The framework's TLS client over the TCP engine: opens a raw outbound
// connection, runs the client side of TLS on it and reports to its user
// through the engine's own callback interface, as if it were a plain
// connection: Connected once the handshake has ended, Data with plaintext,
// ConnectFailed when the connection or the handshake fails, Closed after an
// established connection ends. The server is always checked (its name
// included). Called under the framework lock, like the engine's callbacks.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/net/AsyncTcp64.h"
#include "platform/tls/TlsSession.h"

namespace Zeq::Ng::Connections {

class CAsyncTLS
{
public:
    static CAsyncTLS& Instance();

    // True when the TLS library is usable. The client side is prepared with
    // the system's trusted issuers when the first connection opens, unless
    // Configure gave other settings first: reading them costs most of a
    // program's start, and most programs open no such connection.
    bool LoadSecurityLibrary();
    bool Configure(const Platform::Tls::TTlsSettings& settings, std::string& sError);

    // sServerName is the name the server's certificate must carry.
    bool Open(CAsyncTcp64& engine, IAsyncTcp64ClientOutbound* pUser, uint32_t uiUser, const char* pszHost,
        uint32_t uiPort, const std::string& sServerName, uint32_t& uiHandle, CAsyncTcp64Error* pResult);
    // Plaintext, once connected; false before or with the reason in sError.
    bool Send(uint32_t uiHandle, const void* pData, uint32_t uiLength, std::string& sError);
    bool Close(uint32_t uiHandle);
    const std::string& GetLastErrorText() const { return m_sLastError; }

private:
    struct TConnection;
    class CClient : public IAsyncTcp64ClientOutbound
    {
    public:
        explicit CClient(CAsyncTLS& owner)
            : m_owner(owner)
        {
        }
        void IAsyncTcp64ClientClosed(uint32_t uiUser, uint32_t uiConnection, const char* pszText,
            uint32_t uiTextSize, const CAsyncTcp64Error& result) override;
        void IAsyncTcp64ClientSendBufferNotification(uint32_t, uint32_t, uint32_t, uint32_t) override { }
        void IAsyncTcp64ClientData(
            uint32_t uiUser, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength) override;
        void IAsyncTcp64ClientOutboundConnected(uint32_t uiUser, uint32_t uiConnection) override;
        void IAsyncTcp64ClientOutboundConnectFailed(uint32_t uiUser, uint32_t uiConnection,
            const char* pszText, uint32_t uiTextSize, const CAsyncTcp64Error& result) override;

    private:
        CAsyncTLS& m_owner;
    };

    CAsyncTLS();
    TConnection* FindConnection(uint32_t uiConnection);
    void RemoveConnection(uint32_t uiConnection);
    bool Flush(TConnection& connection);
    void Fail(TConnection& connection);

    CClient m_client;
    std::unique_ptr<Platform::Tls::CTlsContext> m_pContext;
    std::map<uint32_t, std::unique_ptr<TConnection>> m_connections;
    std::string m_sLastError;
};

} // namespace Zeq::Ng::Connections
