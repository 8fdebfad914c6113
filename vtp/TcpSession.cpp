/*
 * Turns each proxied TCP connection into one session plus one heap record, whose address is both
 * the caller's handle and the cookie of the session callbacks. Opening builds the record, opens
 * the session and queues the create command; later commands go out on the same session. Session
 * callbacks find the record through the cookie, check that it belongs to that session, and pass
 * the event to the record's listener. The endings reported by callbacks meet in End, which frees
 * the record. All connections share one outgoing and one incoming message object, so calls must
 * not overlap.
 */
#include "vtp/TcpSession.h"

namespace Zav::TcpSession {

using VtpTcpServerSession::TServerSessionSlot;

bool CTcpSession::Connect(const std::string& sHost, int iPort, void* pCookie, ITcpSession* pListener,
    TTcpProxyConnection** ppConnection, std::string& sError)
{
    return Open(sHost, iPort, pCookie, pListener, ppConnection, sError, nullptr, 0);
}

bool CTcpSession::ConnectVia(const std::string& sHost, int iPort, void* pCookie, ITcpSession* pListener,
    TTcpProxyConnection** ppConnection, std::string& sError, const std::string& sProxyAddress, int iProxyPort)
{
    return Open(sHost, iPort, pCookie, pListener, ppConnection, sError, &sProxyAddress, iProxyPort);
}

bool CTcpSession::Open(const std::string& sHost, int iPort, void* pCookie, ITcpSession* pListener,
    TTcpProxyConnection** ppConnection, std::string& sError, const std::string* psProxyAddress, int iProxyPort)
{
    // The record has to exist before the session, because the session takes it as cookie and
    // stores its slot in it.
    auto* pConnection = new TTcpProxyConnection {pCookie, pListener, nullptr};
    const bool bOpened = psProxyAddress != nullptr
        ? VtpTcpServerSession::Open(pConnection, *psProxyAddress, iProxyPort, this, &pConnection->pSession, sError)
        : VtpTcpServerSession::OpenWellKnown(pConnection, "VtpTcpProxy", this, &pConnection->pSession, sError);
    if (!bOpened) {
        // No session came up, so the record is freed here and the caller gets a null handle. The
        // listener is not called on this path; the false return and sError carry the failure.
        delete pConnection;
        *ppConnection = nullptr;
        return false;
    }
    *ppConnection = pConnection;
    // m_sent serves every connection, so it is cleared before each command; otherwise fields of
    // the previous command could go out with this one.
    m_sent.Clear();
    m_sent.SetMessageType(CVtpTcpProxyMessage::Cmd_CreateConnection);
    m_sent.createConnection.eConnectType.Set(CVtpTcpProxyMessage::RawSocket);
    m_sent.createConnection.sHost.Set(sHost);
    m_sent.createConnection.iPort.Set(iPort);
    m_sent.createConnection.SetPresent(true);
    // The result true says only that the session was opened and the command handed to it. Whether
    // the far host was reached is heard later through OnConnected or OnClosed.
    VtpTcpServerSession::Write(pConnection->pSession, m_sent);
    return true;
}

void CTcpSession::Write(TTcpProxyConnection* pConnection, const uint8_t* pData, unsigned uiLength)
{
    m_sent.Clear();
    m_sent.SetMessageType(CVtpTcpProxyMessage::Cmd_WriteData);
    m_sent.data.binMessage.SetData(pData, uiLength, false);
    m_sent.data.SetPresent(true);
    VtpTcpServerSession::Write(pConnection->pSession, m_sent);
}

// The record stays alive after this call, so the handle can still receive data until the closing
// notification reaches End.
void CTcpSession::Close(TTcpProxyConnection* pConnection)
{
    m_sent.Clear();
    m_sent.SetMessageType(CVtpTcpProxyMessage::Cmd_CloseConnection);
    VtpTcpServerSession::Write(pConnection->pSession, m_sent);
}

size_t CTcpSession::GetUnsentBytes(TTcpProxyConnection* pConnection)
{
    return VtpTcpServerSession::GetUnsentBytes(pConnection->pSession);
}

void CTcpSession::End(TTcpProxyConnection* pConnection, int iCode, const std::string& sReason, bool bCloseSession)
{
    // False is passed when the session itself reported its end, true when the connection ends
    // while the session is still there.
    if (bCloseSession) {
        VtpTcpServerSession::Close(pConnection->pSession);
    }
    // The listener runs before the delete, so the handle can still be compared or looked up inside
    // OnClosed, but not after it returns.
    if (pConnection->pListener != nullptr) {
        pConnection->pListener->OnClosed(pConnection, pConnection->pCookie, iCode, sReason);
    }
    delete pConnection;
}

void CTcpSession::OnData(TServerSessionSlot* pSession, void* pCookie, const uint8_t* pData, unsigned uiLength)
{
    auto* pConnection = static_cast<TTcpProxyConnection*>(pCookie);
    // A message is dropped when its slot is not the one the record holds, when it does not decode,
    // or when it has no type.
    if (pConnection == nullptr || pConnection->pSession != pSession || !m_received.Decode(pData, uiLength)
        || !m_received.messageType.IsPresent()) {
        return;
    }
    ITcpSession* pListener = pConnection->pListener;
    switch (m_received.messageType.eMessageType.Get()) {
    case CVtpTcpProxyMessage::Notify_ReceivedData:
        if (m_received.data.IsPresent() && pListener != nullptr) {
            const auto& data = m_received.data.binMessage;
            pListener->OnData(pConnection, pConnection->pCookie, data.GetData(), data.GetLength());
        }
        break;
    case CVtpTcpProxyMessage::Notify_Connected:
        if (pListener != nullptr) {
            pListener->OnConnected(pConnection, pConnection->pCookie);
        }
        break;
    // A failed connect and a later close end the same way, so a listener may get OnClosed without
    // ever having had OnConnected. End deletes the record, so nothing below may touch pConnection.
    case CVtpTcpProxyMessage::Notify_ConnectError:
    case CVtpTcpProxyMessage::Notify_Closed:
        if (m_received.errorInfo.IsPresent()) {
            End(pConnection, m_received.errorInfo.iError.Get(),
                CVtpTcpProxyMessage::GetErrorName(m_received.errorInfo.eError.Get()), true);
        } else {
            End(pConnection, -1, "Unspecified", true);
        }
        break;
    case CVtpTcpProxyMessage::Notify_DataWritten:
        if (m_received.writeId.IsPresent() && pListener != nullptr) {
            pListener->OnDataWritten(pConnection, pConnection->pCookie, m_received.writeId.uiId.Get());
        }
        break;
    default:
        break;
    }
}

void CTcpSession::OnClosed(TServerSessionSlot* pSession, void* pCookie, int iCode, const std::string& sReason)
{
    auto* pConnection = static_cast<TTcpProxyConnection*>(pCookie);
    if (pConnection != nullptr && pConnection->pSession == pSession) {
        // The session is already closed, so End is told not to close it again.
        End(pConnection, iCode, sReason, false);
    }
}

void CTcpSession::OnOpenFailed(TServerSessionSlot* pSession, void* pCookie, int iCode, const std::string& sReason)
{
    // To the listener a session that never opened looks like one that closed, with the code and
    // reason passed through.
    OnClosed(pSession, pCookie, iCode, sReason);
}

void CTcpSession::OnServerGoingDown(TServerSessionSlot* pSession, void* pCookie)
{
    auto* pConnection = static_cast<TTcpProxyConnection*>(pCookie);
    if (pConnection != nullptr && pConnection->pSession == pSession) {
        // Here the session is still open and is closed along with the record; the listener gets
        // code -1.
        End(pConnection, -1, "Server is going down", true);
    }
}

CTcpSession& GetTcpSession()
{
    static CTcpSession session;
    return session;
}

} // namespace Zav::TcpSession
