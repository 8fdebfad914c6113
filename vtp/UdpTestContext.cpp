/*
 * Runs the port test one attempt at a time. Start arms the timer and opens the sockets, and
 * OnOpened sends one datagram from each. A matching echo in OnData or the timer in OnTimer then
 * ends the attempt through Stop, and only afterwards is the listener told. Configure has to come
 * before Start, which uses the timers without a null check. m_bRunning and m_bDone make callbacks
 * that come too late do nothing.
 */
#include "vtp/UdpTestContext.h"

#include "vtp/UdpTestDatagram.h"

namespace Zav {

namespace {

constexpr int kTimerId = 0;

} // namespace

CUdpTestContext::~CUdpTestContext()
{
    Stop();
}

void CUdpTestContext::Start(const std::string& sAddress, bool bFirstAttempt)
{
    m_sTarget = sAddress;
    if (bFirstAttempt) {
        m_iAttempts = 0;
        m_bRunning = false;
        m_bDone = false;
        m_iResultPort = 0;
        m_bTimerActive = false;
    }
    ++m_iAttempts;
    m_bRunning = true;
    m_pTimers->SetTimer(kTimerId, kTimeoutMs, this);
    m_bTimerActive = true;
    // Without a connector no socket opens, and the timer armed above ends the attempt as failed.
    if (m_pConnector == nullptr) {
        return;
    }
    for (int i = 0; i < kSockets; ++i) {
        auto pSocket = std::make_unique<TSocket>();
        TSocket* pRecord = pSocket.get();
        std::string sError;
        // Open may call OnOpened before it returns, so the connector gets the record's raw address
        // while pSocket still owns it. The record enters the table only on success; after a failed
        // Open it is freed at the end of this turn and the other sockets carry on.
        if (m_pConnector->Open(pRecord, &pRecord->iHandle, &sError, this, 0, 0)) {
            m_sockets[pRecord->iHandle] = std::move(pSocket);
        }
    }
}

void CUdpTestContext::Stop()
{
    if (m_bTimerActive) {
        m_pTimers->KillTimer(kTimerId, this);
        m_bTimerActive = false;
    }
    for (const auto& [iHandle, pSocket] : m_sockets) {
        // The handles are closed before the records are freed, because the connector was given the
        // records' addresses as user values.
        m_pConnector->Close(iHandle);
    }
    m_sockets.clear();
    m_bRunning = false;
}

void CUdpTestContext::OnOpened(int iHandle, void* pUserValue)
{
    if (!m_bRunning || m_bDone || pUserValue == nullptr) {
        return;
    }
    // The record may not be in the table yet: the connector can report
    // inside Open. It is the user value.
    auto* pRecord = static_cast<TSocket*>(pUserValue);
    pRecord->iHandle = iHandle;
    pRecord->sAddress = m_sTarget;
    // The index moves before it is used: from 0 the first socket takes entry 1 (443) and the tenth
    // wraps round to entry 0 (995).
    m_iPortIndex = (m_iPortIndex + 1) % kSockets;
    pRecord->iPort = m_ports[static_cast<size_t>(m_iPortIndex)];
    TUdpTestDatagram datagram;
    datagram.btType = 1;
    datagram.btAttempt = static_cast<uint8_t>(m_iAttempts - 1);
    datagram.uiSendTime = static_cast<uint32_t>(m_pClock->GetMilliseconds());
    datagram.uiPort = static_cast<uint32_t>(pRecord->iPort);
    const auto bytes = datagram.Encode();
    std::string sError;
    m_pConnector->SendTo(iHandle, m_sTarget, pRecord->iPort, bytes.data(), static_cast<int>(bytes.size()), &sError);
}

void CUdpTestContext::OnClosed(int iHandle, void*, int, const std::string&)
{
    // Losing one socket does not end the attempt: the others may still answer, and if none does
    // the timer reports the failure.
    const auto found = m_sockets.find(iHandle);
    if (found != m_sockets.end()) {
        m_pConnector->Close(iHandle);
        m_sockets.erase(found);
    }
}

void CUdpTestContext::OnData(int iHandle, void*, const std::string& sSenderAddress, int iSenderPort,
    const uint8_t* pData, int iLength)
{
    const auto found = m_sockets.find(iHandle);
    TUdpTestDatagram answer;
    // The sign is checked before the cast, which would turn -1 into a huge length that passes
    // Decode's size test.
    if (found == m_sockets.end() || iLength < 0 || !answer.Decode(pData, static_cast<size_t>(iLength))
        || !m_bRunning || answer.btType != 1 || m_bDone) {
        return;
    }
    // Only the proxy's answer on the port the socket sent to counts.
    const TSocket& socket = *found->second;
    if (sSenderAddress != socket.sAddress || iSenderPort != socket.iPort) {
        return;
    }
    // The port is copied out before Stop, which clears the table and so frees the record that
    // socket refers to.
    m_iResultPort = socket.iPort;
    m_bDone = true;
    Stop();
    if (m_pListener != nullptr) {
        m_pListener->UdpPortTestSuccess(m_iResultPort);
    }
}

void CUdpTestContext::OnTimer(int iTimerId)
{
    if (iTimerId != kTimerId) {
        return;
    }
    // Cleared first so that Stop does not kill the timer that has just fired.
    m_bTimerActive = false;
    Stop();
    if (m_pListener != nullptr) {
        m_pListener->UdpPortTestFailed("Test Timer Fired");
    }
}

} // namespace Zav
