/*
 * Runs a TLS session over each TCP connection of the socket engine. Outgoing plaintext goes
 * through Write into the session and Flush hands the encrypted bytes to the engine; incoming bytes
 * arrive in OnEngineEvent, are fed to the session and reach the sink decrypted. Records are shared
 * between callers and engine threads: m_lock guards the table and each record's own lock guards
 * its session. Find and Remove let go of m_lock before a record's lock is taken, so the two can be
 * nested only with the record's lock outside.
 */
#include "vtp/ZeqAsyncTLSSocket.h"

#include "platform/net/AdapterList.h"
#include "platform/tls/TlsSession.h"

#include <atomic>
#include <cstdlib>
#include <vector>

using Zeq::Platform::Tls::CTlsSession;
using HConnection = CZeqAsyncSocket::HConnection;

// The engine carries a raw pointer to this record as its reference, and the table's shared pointer
// keeps it alive until the end event removes it.
struct CZeqAsyncTLSSocket::TConnection
{
    int iHandle = 0;
    int iUserValue = 0;
    std::string sServiceName;
    // Guards everything below: the session is used by one thread at a time.
    std::mutex lock;
    HConnection hConnection = HConnection::None;
    std::unique_ptr<CTlsSession> pSession;
    bool bEstablished = false;
    // Why the connection was ended from here, for its end event.
    std::string sFailure;
    std::vector<uint8_t> output;
    // Handed to the engine and not written yet: every send carries its
    // length as its tag, and its completion takes it off.
    std::atomic<size_t> uiUnsent {0};
};

CZeqAsyncTLSSocket::CZeqAsyncTLSSocket() = default;

CZeqAsyncTLSSocket::~CZeqAsyncTLSSocket()
{
    // The table and its lock are declared after the engine and so destroyed before it; stopping
    // the engine here keeps its callbacks from using them too late.
    Shutdown();
}

bool CZeqAsyncTLSSocket::Init(IEvents& events, const Zeq::Platform::Tls::TTlsSettings& settings, std::string& sError)
{
    auto pContext = Zeq::Platform::Tls::CTlsContext::CreateClient(settings, sError);
    if (!pContext) {
        return false;
    }
    // Context and sink are in place before the engine starts, because its events use them. If the
    // start fails the context stays set, which is why StartConnection also asks whether the engine
    // is initialised.
    m_pContext = std::move(pContext);
    m_pEvents = &events;
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    if (!m_engine.StartEx(&CZeqAsyncTLSSocket::OnEngineEvent, this, CZeqAsyncSocket::kDefaultKeepAliveMs, 0, -1,
            true, &uiCode, &uiSystemCode)) {
        sError = CZeqAsyncSocket::GetErrorText(uiCode, uiSystemCode);
        return false;
    }
    return true;
}

void CZeqAsyncTLSSocket::Shutdown()
{
    m_engine.Shutdown();
}

int CZeqAsyncTLSSocket::ParseErrorCode(const std::string& sText)
{
    // The marker has seven characters and one more is skipped for the blank. In "Connect error :
    // 111 (x)" it is found at 8, the five characters from 16 are "111 (", and strtol stops at the
    // blank and gives 111. The search starts at index 1, so a text that begins with the marker
    // gives -1.
    const size_t uiMarker = sText.size() > 1 ? sText.find("error :", 1) : std::string::npos;
    if (uiMarker == std::string::npos || uiMarker + 8 >= sText.size()) {
        return -1;
    }
    const std::string sNumber = sText.substr(uiMarker + 8, 5);
    char* pEnd = nullptr;
    const long lCode = std::strtol(sNumber.c_str(), &pEnd, 10);
    return pEnd == sNumber.c_str() ? -1 : static_cast<int>(lCode);
}

std::shared_ptr<CZeqAsyncTLSSocket::TConnection> CZeqAsyncTLSSocket::Find(int iHandle)
{
    // The returned shared pointer keeps the record usable after this lock is released, even if
    // another thread removes it from the table meanwhile.
    std::lock_guard lock(m_lock);
    const auto found = m_connections.find(iHandle);
    return found != m_connections.end() ? found->second : nullptr;
}

std::shared_ptr<CZeqAsyncTLSSocket::TConnection> CZeqAsyncTLSSocket::Remove(int iHandle)
{
    // Only one caller gets the record for a handle, so its end is reported at most once.
    std::lock_guard lock(m_lock);
    const auto found = m_connections.find(iHandle);
    if (found == m_connections.end()) {
        return nullptr;
    }
    auto pConnection = found->second;
    m_connections.erase(found);
    return pConnection;
}

bool CZeqAsyncTLSSocket::StartConnection(const std::string& sHost, int iPort, int iUserValue,
    const std::string& sServiceName, int& iHandle, std::string& sError)
{
    iHandle = 0;
    if (m_pContext == nullptr || !m_engine.IsInitialized()) {
        sError = "The TLS socket is not initialised";
        return false;
    }
    // Checked before the cast to 16 bits below, which would turn 65536 into 0.
    if (iPort < 1 || iPort > 65535) {
        sError = "Port " + std::to_string(iPort) + " is not valid";
        return false;
    }
    auto pConnection = std::make_shared<TConnection>();
    pConnection->iUserValue = iUserValue;
    pConnection->sServiceName = sServiceName;
    pConnection->pSession = std::make_unique<CTlsSession>(*m_pContext, sServiceName);
    if (!pConnection->pSession->IsValid()) {
        sError = "No TLS session could be made";
        return false;
    }
    {
        std::lock_guard lock(m_lock);
        pConnection->iHandle = m_iNextHandle++;
        m_connections[pConnection->iHandle] = pConnection;
    }
    // The record exists before the engine's first event can look for it.
    const std::lock_guard connectionLock(pConnection->lock);
    HConnection hConnection = HConnection::None;
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    // A bind address set for the process is where every connection leaves from.
    uint32_t uiBind = 0;
    const uint32_t* pBind
        = Zeq::Platform::Net::CAdapterList::GetInstance().GetBindAddress(uiBind) ? &uiBind : nullptr;
    // Called with the record's lock held: an event that arrives on an engine thread before this
    // returns waits at that lock until hConnection and iHandle are set, so the sink hears of no
    // handle its caller has not yet received.
    if (!m_engine.Connect(sHost.c_str(), static_cast<uint16_t>(iPort), pConnection.get(), 0, 3, hConnection, pBind,
            &uiCode, &uiSystemCode)) {
        sError = CZeqAsyncSocket::GetErrorText(uiCode, uiSystemCode);
        // The failure is told by the return value alone. The local shared pointer still holds the
        // record, so its lock is released before it is destroyed.
        Remove(pConnection->iHandle);
        return false;
    }
    pConnection->hConnection = hConnection;
    iHandle = pConnection->iHandle;
    return true;
}

// The caller holds the record's lock. Nothing to send counts as success.
bool CZeqAsyncTLSSocket::Flush(TConnection& connection)
{
    connection.output.clear();
    connection.pSession->TakeOutput(connection.output);
    if (connection.output.empty()) {
        return true;
    }
    const auto uiLength = static_cast<uint32_t>(connection.output.size());
    // Counted before the send, since its completion may run on another thread before Send returns
    // and would take the unsigned counter below zero. A send of 500 bytes adds 500 here and
    // carries 500 as its tag; a refused one is taken off again at once.
    connection.uiUnsent += uiLength;
    if (!m_engine.Send(connection.hConnection, connection.output.data(), uiLength, &uiLength)) {
        connection.uiUnsent -= uiLength;
        return false;
    }
    return true;
}

size_t CZeqAsyncTLSSocket::GetUnsentBytes(int iHandle)
{
    // The counter is atomic, so this does not wait for a Write that holds the record's lock.
    const auto pConnection = Find(iHandle);
    return pConnection != nullptr ? pConnection->uiUnsent.load() : 0;
}

bool CZeqAsyncTLSSocket::Write(int iHandle, const void* pData, size_t uiLength, std::string& sError)
{
    const auto pConnection = Find(iHandle);
    if (pConnection == nullptr) {
        sError = "No TLS connection " + std::to_string(iHandle);
        return false;
    }
    // Held over both encryption and sending: TLS records must reach the wire in the order they
    // were encrypted, also when two threads write.
    std::lock_guard lock(pConnection->lock);
    if (!pConnection->bEstablished) {
        sError = "The TLS handshake has not ended";
        return false;
    }
    if (!pConnection->pSession->Write(static_cast<const uint8_t*>(pData), uiLength)) {
        sError = pConnection->pSession->GetError();
        return false;
    }
    if (!Flush(*pConnection)) {
        sError = "The TCP connection refused the data";
        return false;
    }
    return true;
}

bool CZeqAsyncTLSSocket::Close(int iHandle, std::string& sError)
{
    const auto pConnection = Find(iHandle);
    if (pConnection == nullptr) {
        sError = "No TLS connection " + std::to_string(iHandle);
        return false;
    }
    // The record stays in the table after the close; the engine's end event removes it.
    std::lock_guard lock(pConnection->lock);
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    if (!m_engine.CloseConnection(pConnection->hConnection, &uiCode, &uiSystemCode)) {
        sError = CZeqAsyncSocket::GetErrorText(uiCode, uiSystemCode);
        return false;
    }
    return true;
}

void CZeqAsyncTLSSocket::OnEngineEvent(void* pContext, CZeqAsyncSocket*, uint32_t uiEvent, uint32_t,
    HConnection hConnection, void*, uint32_t, void* pReference, uint32_t, const void* pBuffer, uint32_t uiBufferLength,
    uint32_t uiTag, uint32_t, uint32_t)
{
    // The context is the object given to StartEx, the reference the record given to Connect.
    static_cast<CZeqAsyncTLSSocket*>(pContext)->OnEngineEvent(uiEvent, hConnection,
        static_cast<TConnection*>(pReference), static_cast<const uint8_t*>(pBuffer), uiBufferLength, uiTag);
}

void CZeqAsyncTLSSocket::OnEngineEvent(uint32_t uiEvent, HConnection hConnection, TConnection* pRecord,
    const uint8_t* pBuffer, uint32_t uiLength, uint32_t uiTag)
{
    if (pRecord == nullptr) {
        return;
    }
    if (uiEvent == CZeqAsyncSocket::eSendBufferNotification) {
        // The record lives until the connection's end event, which comes after this one.
        pRecord->uiUnsent -= uiTag;
        return;
    }
    const int iHandle = pRecord->iHandle;
    if (uiEvent == CZeqAsyncSocket::eConnectError || uiEvent == CZeqAsyncSocket::eClosed) {
        // The last event of the connection: the record leaves the table.
        const auto pConnection = Remove(iHandle);
        if (pConnection == nullptr) {
            return;
        }
        std::string sText;
        bool bEstablished = false;
        {
            std::lock_guard lock(pConnection->lock);
            bEstablished = pConnection->bEstablished;
            sText = pConnection->sFailure;
        }
        // A reason noted on this side wins over the engine's text. The last byte counted in the
        // engine's length is left out: 12 bytes give 11 characters.
        if (sText.empty() && pBuffer != nullptr && uiLength > 0) {
            sText.assign(reinterpret_cast<const char*>(pBuffer), uiLength - 1);
        }
        // A connection that closes during the handshake is reported as eConnectError, since the
        // sink was never told that it was connected.
        const bool bClosed = uiEvent == CZeqAsyncSocket::eClosed && bEstablished;
        m_pEvents->OnTlsEvent(bClosed ? eClosed : eConnectError, iHandle, &pConnection->iUserValue, nullptr, 0, sText);
        return;
    }
    const auto pConnection = Find(iHandle);
    if (pConnection == nullptr) {
        return;
    }
    bool bNowEstablished = false;
    bool bEnd = false;
    // Gathered under the lock and delivered after it is released: the sink may call Write or Close
    // from its event, and these take the same non-recursive lock.
    std::vector<uint8_t> plaintext;
    {
        std::lock_guard lock(pConnection->lock);
        pConnection->hConnection = hConnection;
        CTlsSession& session = *pConnection->pSession;
        if (uiEvent == CZeqAsyncSocket::eConnected) {
            // Start comes first so that Flush finds the opening handshake bytes to send.
            bEnd = !session.Start() || !Flush(*pConnection);
        } else if (uiEvent == CZeqAsyncSocket::eData) {
            bEnd = !session.Feed(pBuffer, uiLength, [&](const uint8_t* pPlain, size_t uiPlain) {
                plaintext.insert(plaintext.end(), pPlain, pPlain + uiPlain);
            });
            // Flush stands on the left so that it runs even after a failed Feed and sends whatever
            // the session still has for the peer.
            bEnd = !Flush(*pConnection) || bEnd;
            if (!bEnd && !pConnection->bEstablished && session.IsEstablished()) {
                pConnection->bEstablished = true;
                bNowEstablished = true;
            }
        }
        if (bEnd) {
            // Stored before the connection is ended, because the end event reads it from the
            // record as its text. A session that has not failed means that Flush was refused.
            pConnection->sFailure = session.GetState() == CTlsSession::EState::Failed
                ? session.GetError()
                : std::string("The TCP connection refused the data");
            m_engine.EndConnection(hConnection);
            return;
        }
    }
    // One chunk can both finish the handshake and carry data; eConnected goes first so that the
    // sink never gets data for a connection it does not know.
    if (bNowEstablished) {
        m_pEvents->OnTlsEvent(eConnected, iHandle, &pConnection->iUserValue, nullptr, 0, std::string());
    }
    if (!plaintext.empty()) {
        m_pEvents->OnTlsEvent(eData, iHandle, &pConnection->iUserValue, plaintext.data(),
            static_cast<uint32_t>(plaintext.size()), std::string());
    }
}
