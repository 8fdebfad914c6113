/*
 * Wraps one VtpTcpServerSession slot and passes its events on to a single listener. Open and
 * OpenAddress have m_pSession filled in, and that pointer then acts as the key: an event from any
 * other slot is dropped. A null m_pSession means there is no session, so Write sends nothing and
 * Open may proceed.
 */
#include "vtp/ConnectionServerSession.h"

namespace Zav::ConnectionServerSession {

using VtpTcpServerSession::TServerSessionSlot;

bool CConnectionServerSession::Open(void* pCookie, IConnectionServerSession* pListener, std::string& sError)
{
    m_pListener = pListener;
    if (m_pSession != nullptr) {
        sError = "Already a connection to the connectionserver present";
        return false;
    }
    return VtpTcpServerSession::OpenWellKnown(pCookie, "ConnectionServer", this, &m_pSession, sError);
}

bool CConnectionServerSession::OpenAddress(
    void* pCookie, IConnectionServerSession* pListener, const std::string& sAddress, int iPort, std::string& sError)
{
    m_pListener = pListener;
    // m_pSession must be null before the new slot is written to it, or the old slot could no
    // longer be closed from here.
    Close();
    return VtpTcpServerSession::Open(pCookie, sAddress, iPort, this, &m_pSession, sError);
}

void CConnectionServerSession::Write(Zeq::Ng::Messaging::CMessage& message)
{
    if (m_pSession != nullptr) {
        VtpTcpServerSession::Write(m_pSession, message);
    } else if (m_pListener != nullptr) {
        m_pListener->OnTrace("Tried to write data but there is no session active");
    }
}

void CConnectionServerSession::Close()
{
    if (m_pSession != nullptr) {
        VtpTcpServerSession::Close(m_pSession);
        // Forgetting the slot makes a late event from it fail the comparison in the handlers
        // below.
        m_pSession = nullptr;
    }
}

void CConnectionServerSession::OnData(TServerSessionSlot* pSession, void* pCookie, const uint8_t* pData, unsigned uiLength)
{
    if (pSession == m_pSession && m_pListener != nullptr) {
        m_pListener->OnData(pCookie, pData, uiLength);
    }
}

void CConnectionServerSession::OnClosed(TServerSessionSlot* pSession, void* pCookie, int iCode, const std::string& sReason)
{
    if (pSession != m_pSession) {
        return;
    }
    // Cleared before the listener is told, so HasSession is already false in the callback and a
    // new Open passes its check.
    m_pSession = nullptr;
    if (m_pListener != nullptr) {
        m_pListener->OnClosed(pCookie, iCode, sReason);
    }
}

void CConnectionServerSession::OnOpenFailed(
    TServerSessionSlot* pSession, void* pCookie, int iCode, const std::string& sReason)
{
    if (pSession != m_pSession) {
        return;
    }
    m_pSession = nullptr;
    if (m_pListener != nullptr) {
        m_pListener->OnOpenFailed(pCookie, iCode, sReason);
    }
}

void CConnectionServerSession::OnServerGoingDown(TServerSessionSlot* pSession, void* pCookie)
{
    if (pSession == m_pSession && m_pListener != nullptr) {
        m_pListener->OnServerGoingDown(pCookie);
    }
}

} // namespace Zav::ConnectionServerSession
