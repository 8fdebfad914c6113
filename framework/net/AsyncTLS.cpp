/*
 * Puts TLS between the TCP engine and a user of its outbound callbacks. Open starts a raw engine
 * connection with m_client as its callback and keeps a record under the engine's handle; the TCP
 * connect starts the handshake, received bytes go through the session's Feed, and Flush carries
 * what the session produced back to the engine. Plaintext and the ending callbacks go on to the
 * user with the user's own number. The records and the last error text are shared by all
 * connections and guarded by the framework lock. A record lives until the engine reports the end
 * of its connection.
 */
#include "framework/net/AsyncTLS.h"

#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng::Connections {
namespace {

// Also the start of a longer text: the session's reason, when it has one, is added in parentheses.
constexpr const char* kHandshakeFailed
    = "We are in SSL mode, TCP connection was successfully established, but SSL handshake failed";
constexpr const char* kConnectFailed
    = "We are in SSL mode, but failed to establish TCP connection. (not possible to start SSL handshake)";
constexpr const char* kEndedWithoutCloseNotify = "The server ended the TLS stream without close_notify";

} // namespace

struct CAsyncTLS::TConnection
{
    CAsyncTcp64* pEngine = nullptr;
    IAsyncTcp64ClientOutbound* pUser = nullptr;
    uint32_t uiUser = 0;
    uint32_t uiHandle = 0;
    std::unique_ptr<Platform::Tls::CTlsSession> pSession;
    // Chooses the ending callback: Closed once the user has heard Connected, ConnectFailed before
    // that.
    bool bConnectedReported = false;
    // Close was asked for here: the end needs no close_notify from the server.
    bool bClosingLocally = false;
    // Kept between calls so that Flush can reuse its memory.
    std::vector<uint8_t> output;
};

CAsyncTLS::CAsyncTLS()
    : m_client(*this)
{
}

CAsyncTLS& CAsyncTLS::Instance()
{
    static CAsyncTLS instance;
    return instance;
}

bool CAsyncTLS::LoadSecurityLibrary()
{
    return Platform::Tls::InitialiseTlsLibrary();
}

bool CAsyncTLS::Configure(const Platform::Tls::TTlsSettings& settings, std::string& sError)
{
    auto pContext = Platform::Tls::CTlsContext::CreateClient(settings, sError);
    if (!pContext)
        return false;
    // The context is built before the lock is taken, and a failure leaves the previous one in use.
    Synchronization::CFrameworkLock lock;
    m_pContext = std::move(pContext);
    return true;
}

bool CAsyncTLS::Open(CAsyncTcp64& engine, IAsyncTcp64ClientOutbound* pUser, uint32_t uiUser,
    const char* pszHost, uint32_t uiPort, const std::string& sServerName, uint32_t& uiHandle,
    CAsyncTcp64Error* pResult)
{
    Synchronization::CFrameworkLock lock; // the record exists before the engine's first callback
    uiHandle = 0;
    std::string sError;
    // Configure takes the framework lock again, so that lock has to be recursive.
    if (!m_pContext && !Configure({}, sError))
        return false;
    auto pConnection = std::make_unique<TConnection>();
    pConnection->pEngine = &engine;
    pConnection->pUser = pUser;
    pConnection->uiUser = uiUser;
    // Without a configured name the certificate must name the host connected to.
    pConnection->pSession = std::make_unique<Platform::Tls::CTlsSession>(
        *m_pContext, sServerName.empty() && pszHost ? std::string(pszHost) : sServerName);
    if (!pConnection->pSession->IsValid())
        return false;
    // Raw, because TLS records bring their own framing. The callbacks find their record by handle,
    // so the user number is just 0.
    if (!engine.Connect(
            &m_client, 0, pszHost, uiPort, uiHandle, CAsyncTcp64::eCT_RAW, false, nullptr, pResult))
        return false;
    pConnection->uiHandle = uiHandle;
    m_connections[uiHandle] = std::move(pConnection);
    return true;
}

bool CAsyncTLS::Send(uint32_t uiHandle, const void* pData, uint32_t uiLength, std::string& sError)
{
    Synchronization::CFrameworkLock lock;
    TConnection* pConnection = FindConnection(uiHandle);
    if (!pConnection || !pConnection->pSession->IsEstablished()) {
        sError = "the TLS connection is not established";
        return false;
    }
    if (!pConnection->pSession->Write(static_cast<const uint8_t*>(pData), uiLength)) {
        sError = pConnection->pSession->GetError();
        return false;
    }
    if (!Flush(*pConnection)) {
        sError = "the TCP connection refused the data";
        return false;
    }
    return true;
}

bool CAsyncTLS::Close(uint32_t uiHandle)
{
    Synchronization::CFrameworkLock lock;
    TConnection* pConnection = FindConnection(uiHandle);
    if (!pConnection)
        return false;
    // close_notify goes out ahead of the TCP close.
    pConnection->bClosingLocally = true;
    // The result of the flush does not matter here, since the TCP close follows either way. The
    // record stays until the engine's closing callback.
    if (pConnection->pSession->Shutdown())
        Flush(*pConnection);
    return pConnection->pEngine->CloseConnection(uiHandle, nullptr);
}

CAsyncTLS::TConnection* CAsyncTLS::FindConnection(uint32_t uiConnection)
{
    auto it = m_connections.find(uiConnection);
    return it == m_connections.end() ? nullptr : it->second.get();
}

void CAsyncTLS::RemoveConnection(uint32_t uiConnection)
{
    m_connections.erase(uiConnection);
}

// An empty output counts as success. The engine copies the bytes into its own buffer, so output
// can be cleared on the next call.
bool CAsyncTLS::Flush(TConnection& connection)
{
    connection.output.clear();
    connection.pSession->TakeOutput(connection.output);
    return connection.output.empty()
        || connection.pEngine->Send(connection.uiHandle, connection.output.data(),
            static_cast<uint32_t>(connection.output.size()), nullptr, nullptr);
}

// The user is not told here: CloseConnection does not call back itself, and the closing callback
// that follows picks Closed or ConnectFailed and removes the record.
void CAsyncTLS::Fail(TConnection& connection)
{
    m_sLastError = connection.pSession->GetError();
    connection.pEngine->CloseConnection(connection.uiHandle, nullptr);
}

void CAsyncTLS::CClient::IAsyncTcp64ClientOutboundConnected(uint32_t, uint32_t uiConnection)
{
    TConnection* pConnection = m_owner.FindConnection(uiConnection);
    if (!pConnection)
        return;
    if (!pConnection->pSession->Start() || !m_owner.Flush(*pConnection))
        m_owner.Fail(*pConnection);
}

void CAsyncTLS::CClient::IAsyncTcp64ClientData(
    uint32_t, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength)
{
    // A Close from the user's data callback leaves the record in place, because the engine reports
    // the end in a later completion; pConnection stays valid after Feed.
    TConnection* pConnection = m_owner.FindConnection(uiConnection);
    if (!pConnection)
        return;
    // Undecryptable or oversized records end the connection.
    const bool bFed
        = pConnection->pSession->Feed(pData, uiLength, [&](const uint8_t* pPlain, size_t uiPlain) {
              pConnection->pUser->IAsyncTcp64ClientData(
                  pConnection->uiUser, uiConnection, pPlain, static_cast<uint32_t>(uiPlain));
          });
    // Sent even when Feed failed, so that anything the session still has for the server leaves
    // before the close.
    m_owner.Flush(*pConnection);
    if (!bFed) {
        m_owner.Fail(*pConnection);
        return;
    }
    if (pConnection->pSession->IsEstablished() && !pConnection->bConnectedReported) {
        pConnection->bConnectedReported = true;
        pConnection->pUser->IAsyncTcp64ClientOutboundConnected(pConnection->uiUser, uiConnection);
    }
}

void CAsyncTLS::CClient::IAsyncTcp64ClientClosed(
    uint32_t, uint32_t uiConnection, const char* pszText, uint32_t uiTextSize, const CAsyncTcp64Error& result)
{
    TConnection* pConnection = m_owner.FindConnection(uiConnection);
    if (!pConnection)
        return;
    if (pConnection->bConnectedReported) {
        // A server that ends the stream without close_notify may have had it
        // cut short by a third party: an abrupt end, not an orderly one.
        CAsyncTcp64Error ended = result;
        // Trace of a cut: no local Close, no close_notify seen and a session that has not failed,
        // so the text is set. A session that failed was closed by Fail and keeps the engine's
        // result.
        if (!pConnection->bClosingLocally && !pConnection->pSession->IsClosedByPeer()
            && pConnection->pSession->GetState() != Platform::Tls::CTlsSession::EState::Failed)
            ended.SetSslError(kEndedWithoutCloseNotify);
        pConnection->pUser->IAsyncTcp64ClientClosed(
            pConnection->uiUser, uiConnection, pszText, uiTextSize, ended);
    } else {
        // Set before the callback so that the user can read GetLastErrorText from it.
        if (pConnection->pSession->GetError().empty())
            m_owner.m_sLastError = kHandshakeFailed;
        else
            m_owner.m_sLastError
                = std::string(kHandshakeFailed) + " (" + pConnection->pSession->GetError() + ")";
        pConnection->pUser->IAsyncTcp64ClientOutboundConnectFailed(
            pConnection->uiUser, uiConnection, pszText, uiTextSize, result);
    }
    // Last, since the callbacks above take their arguments from the record.
    m_owner.RemoveConnection(uiConnection);
}

void CAsyncTLS::CClient::IAsyncTcp64ClientOutboundConnectFailed(
    uint32_t, uint32_t uiConnection, const char* pszText, uint32_t uiTextSize, const CAsyncTcp64Error& result)
{
    TConnection* pConnection = m_owner.FindConnection(uiConnection);
    if (!pConnection)
        return;
    m_owner.m_sLastError = kConnectFailed;
    pConnection->pUser->IAsyncTcp64ClientOutboundConnectFailed(
        pConnection->uiUser, uiConnection, pszText, uiTextSize, result);
    m_owner.RemoveConnection(uiConnection);
}

} // namespace Zeq::Ng::Connections
