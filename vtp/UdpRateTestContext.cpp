/*
 * Measures loss, ordering and round trip by sending a paced burst over one socket and matching the
 * answers by sequence number. Opening the socket sends the first datagram, and the pacing timer
 * sends each following one. The run ends in Finish, on the last expected answer or on the run
 * timer, or in OnClosed when the socket fails. Both call Stop before they tell the listener, so
 * the object is idle by then.
 */
#include "vtp/UdpRateTestContext.h"

#include "framework/core/FormatText.h"
#include "vtp/UdpTestDatagram.h"

#include <algorithm>

namespace Zav {

namespace {

constexpr int kRunTimer = 0;
constexpr int kPacingTimer = 1;

} // namespace

// The timers and the connector hold pointers to this object, so they are released before it goes
// away.
CUdpRateTestContext::~CUdpRateTestContext()
{
    Stop();
}

bool CUdpRateTestContext::Start(const std::string& sAddress, int iPort)
{
    // All state is reset before Open, because OnOpened may arrive inside it, and it ignores the
    // event unless m_bRunning is already true.
    m_sTarget = sAddress;
    m_iPort = iPort;
    m_iSent = 0;
    m_iReceived = 0;
    m_answers.clear();
    m_answered.fill(false);
    m_bRunning = true;
    m_pTimers->SetTimer(kRunTimer, kRunMs, this);
    m_bRunTimerActive = true;
    std::string sError;
    int iSocket = 0;
    if (m_pConnector != nullptr && m_pConnector->Open(this, &iSocket, &sError, this, 0, 0)) {
        // The socket may have opened, and the burst begun, inside Open.
        if (m_bRunning) {
            // If the socket failed inside Open, OnClosed has already stopped the run, and storing
            // the handle would keep a closed socket.
            m_iSocket = iSocket;
        }
        return true;
    }
    m_iSocket = 0;
    return false;
}

// Each timer and the socket are released only if held, so a repeated call finds nothing left to
// release. No result is reported from here.
void CUdpRateTestContext::Stop()
{
    if (m_bRunTimerActive) {
        m_pTimers->KillTimer(kRunTimer, this);
        m_bRunTimerActive = false;
    }
    if (m_bPacingTimerActive) {
        m_pTimers->KillTimer(kPacingTimer, this);
        m_bPacingTimerActive = false;
    }
    m_answers.clear();
    if (m_iSocket != 0) {
        m_pConnector->Close(m_iSocket);
        m_iSocket = 0;
    }
    m_bRunning = false;
}

void CUdpRateTestContext::SendNext()
{
    if (m_iSocket == 0) {
        return;
    }
    TUdpTestDatagram datagram;
    datagram.btType = 2;
    // Numbers run from 0 to 19, so they fit a byte and index m_answered directly.
    datagram.btSequence = static_cast<uint8_t>(m_iSent);
    datagram.uiSendTime = static_cast<uint32_t>(m_pClock->GetMilliseconds());
    datagram.uiPort = static_cast<uint32_t>(m_iPort);
    const auto bytes = datagram.Encode();
    std::string sError;
    // A failed send is not counted as sent and arms no further pacing, so the burst stops there
    // and the run timer ends the run.
    if (!m_pConnector->SendTo(m_iSocket, m_sTarget, m_iPort, bytes.data(), static_cast<int>(bytes.size()), &sError)) {
        return;
    }
    // The twentieth send arms no timer: 20 datagrams need 19 waits of 20 ms, about 380 ms in all.
    if (++m_iSent < kBurstSize) {
        m_pTimers->SetTimer(kPacingTimer, kPacingMs, this);
        m_bPacingTimerActive = true;
    }
}

void CUdpRateTestContext::OnOpened(int iHandle, void*)
{
    if (!m_bRunning) {
        return;
    }
    m_iSocket = iHandle;
    SendNext();
}

void CUdpRateTestContext::OnClosed(int, void*, int, const std::string& sReason)
{
    // Cleared first so that Stop does not close a handle the connector has already given up.
    m_iSocket = 0;
    if (!m_bRunning) {
        return;
    }
    const std::string sText
        = Zeq::Ng::FormatText("UdpDown from UdpConnector while test running, reason:[%s]", sReason.c_str());
    Stop();
    if (m_pListener != nullptr) {
        m_pListener->UdpRateTestFailed(sText);
    }
}

void CUdpRateTestContext::OnData(int iHandle, void*, const std::string& sSenderAddress, int iSenderPort,
    const uint8_t* pData, int iLength)
{
    if (!m_bRunning || iHandle != m_iSocket || iLength < 0) {
        return;
    }
    ++m_iReceived;
    TUdpTestDatagram answer;
    // Only the proxy's answers count, and only they can end the burst early.
    if (!answer.Decode(pData, static_cast<size_t>(iLength)) || sSenderAddress != m_sTarget
        || iSenderPort != m_iPort) {
        return;
    }
    // The first test also keeps the index in range, since m_iSent never exceeds kBurstSize.
    if (answer.btSequence >= m_iSent || m_answered[answer.btSequence]) {
        return;
    }
    m_answered[answer.btSequence] = true;
    m_answers.push_back({answer.btSequence, answer.uiSendTime, static_cast<uint32_t>(m_pClock->GetMilliseconds())});
    if (static_cast<int>(m_answers.size()) == kBurstSize) {
        Finish();
    }
}

void CUdpRateTestContext::OnTimer(int iTimerId)
{
    if (iTimerId == kRunTimer) {
        // The timer has fired, so its flag is dropped before Stop could try to kill it.
        m_bRunTimerActive = false;
        Finish();
    } else if (iTimerId == kPacingTimer) {
        m_bPacingTimerActive = false;
        SendNext();
    }
}

void CUdpRateTestContext::Finish()
{
    const int iKept = static_cast<int>(m_answers.size());
    const int iLost = m_iSent - iKept;
    int iHighest = -1;
    int iOutOfSequence = 0;
    int64_t iRoundtripSum = 0;
    for (const TAnswer& answer : m_answers) {
        // Answers arriving as 0, 2, 1, 3 give one out of sequence: 1 comes after the highest
        // number so far, 2, and 3 raises it again.
        if (answer.btSequence > iHighest) {
            iHighest = answer.btSequence;
        } else {
            ++iOutOfSequence;
        }
        // The clock wraps, so the difference is taken modulo 2^32.
        iRoundtripSum += std::min<uint32_t>(answer.uiReceiveTime - answer.uiSendTime, kRunMs);
    }
    // With no answers the average is reported as 0, which avoids dividing by zero; the loss then
    // equals the number sent.
    const int iAverage = iKept > 0 ? static_cast<int>(iRoundtripSum / iKept) : 0;
    const int iSent = m_iSent;
    // Stop empties m_answers, so the figures are worked out before it. Stopping before the report
    // lets the listener start a new run from inside the call.
    Stop();
    if (m_pListener != nullptr) {
        m_pListener->UdpRateTestSuccess(iSent, iLost, iOutOfSequence, iAverage);
    }
}

} // namespace Zav
