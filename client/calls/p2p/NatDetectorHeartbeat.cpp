// The mapping lifetime test: socket B registers its public port and stays
// silent for an interval, then socket A asks the server to send to B's
// public port. The interval grows while B is reached and shrinks back once
// it is not; the longest interval that worked, less 5 s, is the keep-alive
// interval the kernel can use.
#include <algorithm>

#include "client/calls/p2p/NatDetector.h"
#include "client/calls/p2p/P2PUdpSocket.h"
#include "client/calls/p2p/VStunMessage.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

// Resets the search and sends off its first interval. From there the timers and replies drive it:
// registration of both sockets, silence, probe, then OnHeartbeatAnswer picks the next interval.
// Returns true even if the address is not known yet and the probe is only marked as pending.
bool NatDetector::StartNatHeartbeatTest(uint32_t uiIntervalMs)
{
    for (const uint32_t uiKind : {tmIdle, tmRegistration, tmHeartbeatProbe})
        m_heartbeatTimers.KillTimer(uiKind, 0, 0, 0);
    m_bGrowing = true;
    m_bHeartbeatTimeReported = false;
    m_uiHeartbeatProbeId = 0;
    m_uiStep = 0;
    m_uiLastGood = 0;
    // With the 5000 ms step, 0 starts at 15000 and 20000 at 30000. The restart after a failed
    // first interval passes 5000 and so begins at 5000 + 10000 = 15000.
    m_uiHeartbeatStart = uiIntervalMs < kHeartbeatStepMs ? 3 * kHeartbeatStepMs : uiIntervalMs + 2 * kHeartbeatStepMs;
    m_bHeartbeatRunning = true;
    SendHeartbeatProbe(m_uiHeartbeatStart);
    return true;
}

void NatDetector::StopNatHeartbeatTest()
{
    CloseHeartbeatSockets();
    m_uiHeartbeatProbeId = 0;
    m_bHeartbeatRunning = false;
    m_bHeartbeatPending = false;
}

// Zeroing the public ports matters as much as closing the links: SendHeartbeatProbe takes zero
// ports as the sign that both sockets must register again.
void NatDetector::CloseHeartbeatSockets()
{
    for (const uint32_t uiKind : {tmIdle, tmRegistration, tmHeartbeatProbe})
        m_heartbeatTimers.KillTimer(uiKind, 0, 0, 0);
    if (m_pSocket != nullptr) {
        m_pSocket->CloseLink(m_uiHeartbeatA, false);
        m_pSocket->CloseLink(m_uiHeartbeatB, false);
    }
    m_uiHeartbeatA = m_uiHeartbeatB = 0;
    m_uiHeartbeatPortA = m_uiHeartbeatPortB = 0;
    m_uiPublicPortA = m_uiPublicPortB = 0;
    m_uiRegistrationA = m_uiRegistrationB = 0;
}

// A nonzero interval begins a new measurement with new sockets; 0 goes on with the current
// interval and sockets. What is sent depends on the public ports: a probe if both are known,
// otherwise a registration.
void NatDetector::SendHeartbeatProbe(uint32_t uiIntervalMs)
{
    // No timer runs in this state; only the flag tells that a probe is still owed.
    if (!m_bAddressKnown || m_pSocket == nullptr) {
        m_bHeartbeatPending = true;
        return;
    }
    m_bHeartbeatPending = false;
    if (uiIntervalMs != 0) {
        m_bHeartbeatFinished = false;
        m_uiRestarts = 0;
        m_uiHeartbeatCurrent = uiIntervalMs;
        CloseHeartbeatSockets();
    }
    if (m_uiPublicPortA != 0 && m_uiPublicPortB != 0) {
        m_uiHeartbeatProbeId = NextTransactionId();
        // A sends, and the port in the message is B's public one, so B itself stays silent and
        // does not refresh its mapping.
        SendHeartbeat(m_uiHeartbeatA, m_uiHeartbeatProbeId, m_uiPublicPortB, false);
        m_heartbeatTimers.SetTimer(tmHeartbeatProbe, 0, 0, 0, kHeartbeatWaitMs, false);
    } else if (m_uiRestarts < kHeartbeatLimit) {
        // Each round without both answers comes back here through tmRegistration. After
        // kHeartbeatLimit rounds the test ends with ERROR.
        RegisterHeartbeatSockets();
        ++m_uiRestarts;
    } else {
        RaiseHeartbeat(ERROR, 0);
        StopNatHeartbeatTest();
    }
}

// Sockets that are already open are kept, so a repeated round registers the same pair again under
// new transaction ids.
void NatDetector::RegisterHeartbeatSockets()
{
    std::string sError;
    if (m_uiHeartbeatA == 0 && !m_pSocket->OpenExtraSocket(m_uiHeartbeatA, m_uiHeartbeatPortA, sError)) {
        m_uiHeartbeatA = 0;
        return;
    }
    if (m_uiHeartbeatB == 0) {
        if (!m_pSocket->OpenExtraSocket(m_uiHeartbeatB, m_uiHeartbeatPortB, sError)) {
            m_pSocket->CloseLink(m_uiHeartbeatA, false);
            m_uiHeartbeatA = m_uiHeartbeatB = 0;
            return;
        }
        // Timeouts are counted per socket pair; probes repeated on the same pair add to the count.
        m_uiTimeouts = 0;
    }
    m_uiRegistrationA = NextTransactionId();
    SendHeartbeat(m_uiHeartbeatA, m_uiRegistrationA, m_uiHeartbeatPortA, true);
    m_uiRegistrationB = NextTransactionId();
    SendHeartbeat(m_uiHeartbeatB, m_uiRegistrationB, m_uiHeartbeatPortB, true);
    m_heartbeatTimers.SetTimer(tmRegistration, 0, 0, 0, kHeartbeatWaitMs, false);
}

// The flag tells the two uses apart: a registration carries the socket's own port, a probe the
// public port to be reached. A failed encode or send is not reported; the wait timer set by the
// caller then treats it like a missing answer.
void NatDetector::SendHeartbeat(uintptr_t uiLink, uint32_t uiTransactionId, uint32_t uiPort, bool bRegister)
{
    CVStunMessage message;
    message.bHasMessageType = true;
    message.uiMessageType = MT_REQUEST_NAT_PORT_HEARTBEAT;
    message.bHasHeartbeat = true;
    message.uiHeartbeatTransactionId = uiTransactionId;
    message.uiHeartbeatPort = uiPort;
    message.bHeartbeatFlag = bRegister;
    uint8_t buffer[64];
    uint32_t uiLength = 0;
    std::string sError;
    if (message.Encode(buffer, sizeof buffer, uiLength) == RV_OK)
        m_pSocket->Send(uiLink, m_vstunAddress, buffer, uiLength, sError, false, 0, -1);
}

// Returns true if the id belonged to this test, so the reply is used up. The two registration
// answers may come in either order.
bool NatDetector::ReceiveHeartbeatReply(uint32_t uiTransactionId, uint32_t uiPort)
{
    if (uiTransactionId == m_uiRegistrationA || uiTransactionId == m_uiRegistrationB) {
        const bool bA = uiTransactionId == m_uiRegistrationA;
        (bA ? m_uiPublicPortA : m_uiPublicPortB) = uiPort;
        if ((bA ? m_uiPublicPortB : m_uiPublicPortA) > 0) {
            m_heartbeatTimers.KillTimer(tmRegistration, 0, 0, 0);
            // The silent interval begins only once both public ports are known.
            m_heartbeatTimers.SetTimer(tmIdle, 0, 0, 0, m_uiHeartbeatCurrent, false);
            // A repeated registration answer must not start the idle interval again.
            m_uiRegistrationA = m_uiRegistrationB = 0;
        }
        return true;
    }
    if (uiTransactionId == m_uiHeartbeatProbeId) {
        m_heartbeatTimers.KillTimer(tmHeartbeatProbe, 0, 0, 0);
        m_uiHeartbeatProbeId = 0;
        OnHeartbeatAnswer(uiPort, false);
        return true;
    }
    return false;
}

void NatDetector::OnHeartbeatTimersDue()
{
    Synchronization::CFrameworkLock lock;
    uint32_t uiKind = 0;
    uint32_t k1 = 0;
    uint32_t k2 = 0;
    uint32_t k3 = 0;
    while (m_heartbeatTimers.GetExpiredTimer(uiKind, k1, k2, k3)) {
        if (!m_bHeartbeatRunning)
            continue;
        // Both timers lead to the same call. After the idle interval both public ports are known
        // and a probe goes out; after a registration wait one is still missing and the sockets
        // register again.
        if (uiKind == tmIdle || uiKind == tmRegistration) {
            SendHeartbeatProbe(0);
        } else if (uiKind == tmHeartbeatProbe) {
            // Cleared first because OnHeartbeatAnswer may send another probe, which stores its new
            // id here.
            m_uiHeartbeatProbeId = 0;
            OnHeartbeatAnswer(0, true);
        }
    }
}

// Decides on the next interval. With a 72 s mapping and a 30000 start, the steps double through
// 35000, 45000, 65000 and 105000. That one fails, so the steps halve: 85000, 75000, 70000. The
// last one works with the step down to 0, which ends the search with 70000 as the longest good
// interval.
void NatDetector::OnHeartbeatAnswer(uint32_t uiPort, bool bTimedOut)
{
    if (bTimedOut) {
        // The same sockets get another probe before the interval counts as too long.
        if (++m_uiTimeouts < kHeartbeatLimit) {
            SendHeartbeatProbe(0);
            return;
        }
        // Growth ends for good with the first interval that runs out of probes; only a restart of
        // the test sets it again.
        m_bGrowing = false;
    }
    if (m_bGrowing)
        m_uiStep = m_uiStep < 1 ? kHeartbeatStepMs : m_uiStep * 2;
    else
        m_uiStep = m_uiStep <= kHeartbeatStepMs ? 0 : m_uiStep / 2;
    bool bRestart = false;
    if (!bTimedOut && uiPort == m_uiPublicPortB) {
        m_uiLastGood = m_uiHeartbeatCurrent;
        m_uiHeartbeatCurrent += m_uiStep;
        // Step 0 means the search has closed in on the limit. Otherwise the next interval is
        // capped: 170000 + 160000 becomes kHeartbeatMaxMs, and once that works the test ends.
        if (m_uiStep == 0 || m_uiLastGood >= kHeartbeatMaxMs)
            m_bHeartbeatFinished = true;
        else
            m_uiHeartbeatCurrent = std::min(m_uiHeartbeatCurrent, kHeartbeatMaxMs);
    } else if (m_uiHeartbeatCurrent == m_uiHeartbeatStart && m_uiHeartbeatStart > kHeartbeatStepMs) {
        // Even the first interval was too long, so nothing is known to work yet and the search
        // begins again lower down.
        bRestart = true;
    } else if (m_uiStep > 0) {
        if (m_bGrowing) {
            m_uiHeartbeatCurrent += m_uiStep;
        } else if (m_uiHeartbeatCurrent < m_uiLastGood + m_uiStep) {
            // Below what already worked: come back up in smaller steps.
            if (m_uiStep > kHeartbeatStepMs)
                m_uiStep /= 2;
            m_uiHeartbeatCurrent = m_uiLastGood + kHeartbeatStepMs;
        } else {
            m_uiHeartbeatCurrent -= m_uiStep;
        }
        // The mapping may be gone after a failure, so the nonzero argument forces new sockets and
        // a new registration.
        SendHeartbeatProbe(m_uiHeartbeatCurrent);
        return;
    } else {
        // No smaller step is left, so the last good interval stands: 30000 good and 35000 failed
        // ends with 30000.
        m_bHeartbeatFinished = true;
    }
    if (m_bHeartbeatFinished) {
        // The margin of one step is taken off, so 30000 reports 25000. A last good interval of
        // exactly one step is reported whole, as the margin would leave 0.
        if (m_uiLastGood >= 2 * kHeartbeatStepMs)
            RaiseHeartbeat(HEARTBEAT_RESULT, m_uiLastGood - kHeartbeatStepMs);
        else if (m_uiLastGood == kHeartbeatStepMs)
            RaiseHeartbeat(HEARTBEAT_RESULT, kHeartbeatStepMs);
        else
            RaiseHeartbeat(ERROR, 0);
        StopNatHeartbeatTest();
        return;
    }
    if (bRestart) {
        StartNatHeartbeatTest(kHeartbeatStepMs);
        return;
    }
    if (m_uiLastGood >= 2 * kHeartbeatStepMs) {
        m_bHeartbeatTimeReported = true;
        RaiseHeartbeat(HEARTBEAT_TIME, m_uiLastGood - kHeartbeatStepMs);
    }
    // After a success the same sockets stay in use and simply wait through the longer interval.
    m_heartbeatTimers.SetTimer(tmIdle, 0, 0, 0, m_uiHeartbeatCurrent, false);
}

void NatDetector::RaiseHeartbeat(uint32_t uiMessage, uint32_t uiMs)
{
    P2PRecord record;
    record.pSource = this;
    record.uiType = RT_HEARTBEAT;
    record.uiMessage = uiMessage;
    record.heartbeat.uiHeartbeatMs = uiMs;
    if (m_onRecord != nullptr)
        m_onRecord(m_pOwner, record);
}

} // namespace Zeq::Ng
