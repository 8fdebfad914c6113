/*
 * Runs a proxy connection from selection to operation as a state machine. Each event reaches a
 * state object together with the connection control c, which holds the connection's data; a
 * handler changes state with GoTo, handles the timers and starts the next action. Normal proxies
 * pass connecting, UDP tests, probing and a PAS exchange, an enforced proxy skips the tests and
 * probing, and an emergency proxy serves for a PAS exchange, after which the search starts again.
 * Entering Sm_Idle and raising Start continues the search; entering it without Start, followed by
 * ResetConnection and a Transport report, ends it.
 */
#include "vtp/ConnectionStates.h"

#include "framework/core/FormatText.h"

namespace Zav {

void CSslConnectionControl::Sm::NotHandled(CSslConnectionControl& c, const char* pszEvent) const
{
    // For Stop this logs "Zav::CSslConnectionControl::Sm::Stop event not handled in state" and the
    // state's name. The temporary string lives until the whole statement ends, so its c_str()
    // stays valid during the call.
    c.Log(Zeq::Ng::FormatText("%s event not handled in state %s",
        ("Zav::CSslConnectionControl::Sm::" + std::string(pszEvent)).c_str(), m_pszName));
}

// The base class answers events that a state does not override: the event is logged and dropped,
// and the state stays as it is. A new state must therefore override every event it relies on to
// make progress, because a missed one shows up only in the log.
void CSslConnectionControl::Sm::Start(CSslConnectionControl& c)
{
    NotHandled(c, "Start");
}

void CSslConnectionControl::Sm::EchoResponse(CSslConnectionControl& c, const uint8_t*, unsigned)
{
    NotHandled(c, "EchoResponse");
}

void CSslConnectionControl::Sm::EchoTimerFired(CSslConnectionControl& c)
{
    NotHandled(c, "EchoTimerFired");
}

void CSslConnectionControl::Sm::LastPacketOutEchoTimerFired(CSslConnectionControl& c)
{
    NotHandled(c, "LastPacketOutEchoTimerFired");
}

void CSslConnectionControl::Sm::PasResponseTimerFired(CSslConnectionControl& c)
{
    NotHandled(c, "PasResponseTimerFired");
}

void CSslConnectionControl::Sm::PasConnected(CSslConnectionControl& c)
{
    NotHandled(c, "PasConnected");
}

void CSslConnectionControl::Sm::PasConnectError(CSslConnectionControl& c, const std::string&)
{
    NotHandled(c, "PasConnectError");
}

void CSslConnectionControl::Sm::PasConnectRefused(CSslConnectionControl& c)
{
    NotHandled(c, "PasConnectRefused");
}

void CSslConnectionControl::Sm::IdleReportTimerFired(CSslConnectionControl& c, const std::string&)
{
    NotHandled(c, "IdleReportTimerFired");
}

void CSslConnectionControl::Sm::SessionRetryTimerFired(CSslConnectionControl& c)
{
    NotHandled(c, "SessionRetryTimerFired");
}

void CSslConnectionControl::Sm::ConnectTimerFired(CSslConnectionControl& c)
{
    NotHandled(c, "ConnectTimerFired");
}

void CSslConnectionControl::Sm::ConnectError(CSslConnectionControl& c, int, const std::string&)
{
    NotHandled(c, "ConnectError");
}

void CSslConnectionControl::Sm::Connected(CSslConnectionControl& c)
{
    NotHandled(c, "Connected");
}

void CSslConnectionControl::Sm::Disconnected(CSslConnectionControl& c, int, const std::string&)
{
    NotHandled(c, "Disconnected");
}

void CSslConnectionControl::Sm::PasResponse(CSslConnectionControl& c)
{
    NotHandled(c, "PasResponse");
}

void CSslConnectionControl::Sm::PasReject(CSslConnectionControl& c, const std::string&)
{
    NotHandled(c, "PasReject");
}

void CSslConnectionControl::Sm::PasSessionEnded(CSslConnectionControl& c)
{
    NotHandled(c, "PasSessionEnded");
}

void CSslConnectionControl::Sm::ShutdownReqFromProxy(CSslConnectionControl& c)
{
    NotHandled(c, "ShutdownReqFromProxy");
}

void CSslConnectionControl::Sm::Stop(CSslConnectionControl& c)
{
    NotHandled(c, "Stop");
}

void CSslConnectionControl::Sm::Cancel(CSslConnectionControl& c)
{
    NotHandled(c, "Cancel");
}

void CSslConnectionControl::Sm::NoMoreActiveSessions(CSslConnectionControl& c)
{
    NotHandled(c, "NoMoreActiveSessions");
}

void CSslConnectionControl::Sm::UdpPortTestFailed(CSslConnectionControl& c)
{
    NotHandled(c, "UdpPortTestFailed");
}

void CSslConnectionControl::Sm::UdpPortTestSuccess(CSslConnectionControl& c)
{
    NotHandled(c, "UdpPortTestSuccess");
}

void CSslConnectionControl::Sm::UdpRateTestFailed(CSslConnectionControl& c, const std::string&)
{
    NotHandled(c, "UdpRateTestFailed");
}

void CSslConnectionControl::Sm::UdpRateTestSuccess(CSslConnectionControl& c)
{
    NotHandled(c, "UdpRateTestSuccess");
}

namespace statemachine {

// A state is one shared object, built on first use; C++ guarantees a single construction even when
// first calls coincide. The same object can serve several connections, so anything that belongs to
// one connection must be kept in c and not in a state member.
Sm_Idle& Sm_Idle::GetInstance()
{
    static Sm_Idle instance;
    return instance;
}

Sm_IdleWaitReportTimer& Sm_IdleWaitReportTimer::GetInstance()
{
    static Sm_IdleWaitReportTimer instance;
    return instance;
}

Sm_ProxyConnecting& Sm_ProxyConnecting::GetInstance()
{
    static Sm_ProxyConnecting instance;
    return instance;
}

Sm_UdpProxyPortTest& Sm_UdpProxyPortTest::GetInstance()
{
    static Sm_UdpProxyPortTest instance;
    return instance;
}

Sm_UdpProxyRateTest& Sm_UdpProxyRateTest::GetInstance()
{
    static Sm_UdpProxyRateTest instance;
    return instance;
}

Sm_ProxyProbing& Sm_ProxyProbing::GetInstance()
{
    static Sm_ProxyProbing instance;
    return instance;
}

Sm_ProxyPasConnecting& Sm_ProxyPasConnecting::GetInstance()
{
    static Sm_ProxyPasConnecting instance;
    return instance;
}

Sm_ProxyWaitingOnPas& Sm_ProxyWaitingOnPas::GetInstance()
{
    static Sm_ProxyWaitingOnPas instance;
    return instance;
}

Sm_ProxyWaitRetryPas& Sm_ProxyWaitRetryPas::GetInstance()
{
    static Sm_ProxyWaitRetryPas instance;
    return instance;
}

Sm_PasDisconnecting& Sm_PasDisconnecting::GetInstance()
{
    static Sm_PasDisconnecting instance;
    return instance;
}

Sm_ProxyOperational& Sm_ProxyOperational::GetInstance()
{
    static Sm_ProxyOperational instance;
    return instance;
}

Sm_ProxyWaitForSessionsToClear& Sm_ProxyWaitForSessionsToClear::GetInstance()
{
    static Sm_ProxyWaitForSessionsToClear instance;
    return instance;
}

// The two stopping states remember whether the proxy had been operational. That decides the final
// report: ConnectionLost from this one, ConnectFailed from Sm_ProxyStoppingNotOperational.
Sm_ProxyStoppingOperational& Sm_ProxyStoppingOperational::GetInstance()
{
    static Sm_ProxyStoppingOperational instance;
    return instance;
}

Sm_ProxyStoppingNotOperational& Sm_ProxyStoppingNotOperational::GetInstance()
{
    static Sm_ProxyStoppingNotOperational instance;
    return instance;
}

Sm_ProxyDisconnecting& Sm_ProxyDisconnecting::GetInstance()
{
    static Sm_ProxyDisconnecting instance;
    return instance;
}

// Kept apart from Sm_ProxyDisconnecting because a rejection ends the search once the connection is
// down, while the other state goes on to select a proxy.
Sm_ProxyDisconnectingRejected& Sm_ProxyDisconnectingRejected::GetInstance()
{
    static Sm_ProxyDisconnectingRejected instance;
    return instance;
}

// The emergency states mirror the normal PAS states but have their own exits: an answered exchange
// leads to a disconnect and a new search instead of to operation.
Sm_EmergencyConnecting& Sm_EmergencyConnecting::GetInstance()
{
    static Sm_EmergencyConnecting instance;
    return instance;
}

Sm_EmergencyPasConnecting& Sm_EmergencyPasConnecting::GetInstance()
{
    static Sm_EmergencyPasConnecting instance;
    return instance;
}

Sm_EmergencyWaitingOnPas& Sm_EmergencyWaitingOnPas::GetInstance()
{
    static Sm_EmergencyWaitingOnPas instance;
    return instance;
}

Sm_EmergencyWaitRetryPas& Sm_EmergencyWaitRetryPas::GetInstance()
{
    static Sm_EmergencyWaitRetryPas instance;
    return instance;
}

Sm_EmergencyPasDisconnecting& Sm_EmergencyPasDisconnecting::GetInstance()
{
    static Sm_EmergencyPasDisconnecting instance;
    return instance;
}

Sm_EmergencyDisconnecting& Sm_EmergencyDisconnecting::GetInstance()
{
    static Sm_EmergencyDisconnecting instance;
    return instance;
}

Sm_EmergencyDisconnectingRejected& Sm_EmergencyDisconnectingRejected::GetInstance()
{
    static Sm_EmergencyDisconnectingRejected instance;
    return instance;
}

// The enforced states name one given proxy, so most of their failures are reported to the
// transport instead of leading to another selection.
Sm_EnforcedConnecting& Sm_EnforcedConnecting::GetInstance()
{
    static Sm_EnforcedConnecting instance;
    return instance;
}

Sm_EnforcedPasConnecting& Sm_EnforcedPasConnecting::GetInstance()
{
    static Sm_EnforcedPasConnecting instance;
    return instance;
}

Sm_EnforcedWaitingOnPas& Sm_EnforcedWaitingOnPas::GetInstance()
{
    static Sm_EnforcedWaitingOnPas instance;
    return instance;
}

Sm_EnforcedWaitRetryPas& Sm_EnforcedWaitRetryPas::GetInstance()
{
    static Sm_EnforcedWaitRetryPas instance;
    return instance;
}

Sm_EnforcedPasDisconnecting& Sm_EnforcedPasDisconnecting::GetInstance()
{
    static Sm_EnforcedPasDisconnecting instance;
    return instance;
}

Sm_EnforcedDisconnecting& Sm_EnforcedDisconnecting::GetInstance()
{
    static Sm_EnforcedDisconnecting instance;
    return instance;
}

Sm_EnforcedDisconnectingRejected& Sm_EnforcedDisconnectingRejected::GetInstance()
{
    static Sm_EnforcedDisconnectingRejected instance;
    return instance;
}

using ETimer = CSslConnectionControl::ETimer;

namespace {

// Go to S, then raise Start on it.
void GoToAndStart(CSslConnectionControl& c, CSslConnectionControl::Sm& state)
{
    c.GoTo(state);
    // Start is raised through c.State(), so the handlers of the state just entered answer it. A
    // state without its own Start would only log the event, which is why states that merely wait
    // are entered with GoTo alone.
    c.State().Start(c);
}

} // namespace

// ---- idle

void Sm_Idle::Start(CSslConnectionControl& c)
{
    // This is where a search begins and where it resumes after a failed proxy, since the failure
    // handlers return here through Start.
    c.SelectProxy();
}

void Sm_IdleWaitReportTimer::IdleReportTimerFired(CSslConnectionControl& c, const std::string& sText)
{
    // Start is not raised, so no proxy is selected and the search ends. The report comes last: by
    // then the state is idle and the connection reset, whatever the transport does in response.
    c.GoTo(Sm_Idle::GetInstance());
    c.ResetConnection();
    c.Transport().ConnectFailed(-1, sText);
}

// ---- normal proxies: connecting and UDP tests

void Sm_ProxyConnecting::Connected(CSslConnectionControl& c)
{
    // Without this the connect timer could still fire during the UDP tests, which have no handler
    // for it.
    c.CancelTimer(CSslConnectionControl::ConnectTimer);
    GoToAndStart(c, Sm_UdpProxyPortTest::GetInstance());
}

void Sm_ProxyConnecting::ConnectError(CSslConnectionControl& c, int iCode, const std::string& sReason)
{
    // The failure is recorded before Idle starts, while the address and service name still belong
    // to the proxy that failed.
    c.GetFailures().SetCouldNotConnect(c.m_sProxyAddress, c.m_sServiceName, sReason, iCode);
    c.CancelTimer(CSslConnectionControl::ConnectTimer);
    GoToAndStart(c, Sm_Idle::GetInstance());
}

void Sm_ProxyConnecting::Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason)
{
    // A connection that drops before Connected counts as a failed connect, with the same record
    // and the same return to the search.
    ConnectError(c, iCode, sReason);
}

void Sm_ProxyConnecting::ConnectTimerFired(CSslConnectionControl& c)
{
    // The state is kept on purpose: the Disconnected event that follows is turned into
    // ConnectError here, which records the failure and moves on.
    c.Disconnect("Connect timeout");
}

void Sm_ProxyConnecting::Stop(CSslConnectionControl& c)
{
    // The list names the timers this state can have running. Stop passes false and Cancel passes
    // true; the other states that call StopRequest follow the same pattern.
    c.StopRequest(false, {CSslConnectionControl::ConnectTimer});
}

void Sm_ProxyConnecting::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {CSslConnectionControl::ConnectTimer});
}

void Sm_UdpProxyPortTest::Start(CSslConnectionControl& c)
{
    // The first attempt passes true; the repeat in UdpPortTestFailed passes false.
    c.m_pPortTest->Start(c.m_sProxyAddress, true);
}

void Sm_UdpProxyPortTest::UdpPortTestFailed(CSslConnectionControl& c)
{
    // A failure with an attempt count of 1 runs the test again; with a count of 2 the rate test is
    // skipped and probing starts. A failed UDP test thus does not rule the proxy out.
    if (c.m_pPortTest->GetAttempts() < 2) {
        c.m_pPortTest->Start(c.m_sProxyAddress, false);
    } else {
        c.StartProbing();
    }
}

void Sm_UdpProxyPortTest::UdpPortTestSuccess(CSslConnectionControl& c)
{
    GoToAndStart(c, Sm_UdpProxyRateTest::GetInstance());
}

void Sm_UdpProxyPortTest::Disconnected(CSslConnectionControl& c, int, const std::string&)
{
    // The test is stopped before the state is left, because a result arriving later would meet a
    // state that does not expect it.
    c.m_pPortTest->Stop();
    GoToAndStart(c, Sm_Idle::GetInstance());
}

void Sm_UdpProxyPortTest::ShutdownReqFromProxy(CSslConnectionControl& c)
{
    c.m_pPortTest->Stop();
    // The state changes before Disconnect, so the Disconnected event is met by
    // Sm_ProxyDisconnecting, which records a disconnect by the client and selects again.
    c.GoTo(Sm_ProxyDisconnecting::GetInstance());
    c.Disconnect("Proxy is shuttingdown");
}

void Sm_UdpProxyPortTest::Stop(CSslConnectionControl& c)
{
    // StopRequest gets an empty timer list because the work in progress here is the port test,
    // which has to be stopped by itself.
    c.m_pPortTest->Stop();
    c.StopRequest(false, {});
}

void Sm_UdpProxyPortTest::Cancel(CSslConnectionControl& c)
{
    c.m_pPortTest->Stop();
    c.StopRequest(true, {});
}

void Sm_UdpProxyRateTest::Start(CSslConnectionControl& c)
{
    // The rate test uses the port found by the port test, so it must follow a successful one. If
    // it cannot be started, probing begins at once; otherwise the state could wait for a result
    // that does not come.
    if (!c.m_pRateTest->Start(c.m_sProxyAddress, c.m_pPortTest->GetResultPort())) {
        c.StartProbing();
    }
}

void Sm_UdpProxyRateTest::UdpRateTestFailed(CSslConnectionControl& c, const std::string&)
{
    // Failure and success both lead to probing: the rate test delays the connection but does not
    // decide whether the proxy is used.
    c.StartProbing();
}

void Sm_UdpProxyRateTest::UdpRateTestSuccess(CSslConnectionControl& c)
{
    c.StartProbing();
}

void Sm_UdpProxyRateTest::Disconnected(CSslConnectionControl& c, int, const std::string&)
{
    // As in the port test, the running test must end before another proxy is selected.
    c.m_pRateTest->Stop();
    GoToAndStart(c, Sm_Idle::GetInstance());
}

void Sm_UdpProxyRateTest::ShutdownReqFromProxy(CSslConnectionControl& c)
{
    c.m_pRateTest->Stop();
    c.GoTo(Sm_ProxyDisconnecting::GetInstance());
    c.Disconnect("Proxy is shuttingdown");
}

void Sm_UdpProxyRateTest::Stop(CSslConnectionControl& c)
{
    c.m_pRateTest->Stop();
    c.StopRequest(false, {});
}

void Sm_UdpProxyRateTest::Cancel(CSslConnectionControl& c)
{
    c.m_pRateTest->Stop();
    c.StopRequest(true, {});
}

// ---- normal proxies: probing

void Sm_ProxyProbing::EchoResponse(CSslConnectionControl& c, const uint8_t* pData, unsigned uiLength)
{
    // The echo data is handed on unchanged; the control judges the answer and decides how probing
    // proceeds.
    c.OnProbeAnswer(pData, uiLength);
}

void Sm_ProxyProbing::EchoTimerFired(CSslConnectionControl& c)
{
    // The echo timer paces the probes: each firing sends the next one.
    c.SendProbe();
}

void Sm_ProxyProbing::LastPacketOutEchoTimerFired(CSslConnectionControl& c)
{
    // This timer marks the end of waiting for answers. The proxy is given up, and the search
    // continues once Sm_ProxyDisconnecting sees the connection closed.
    c.GoTo(Sm_ProxyDisconnecting::GetInstance());
    c.Disconnect("Proxy probe response timeout");
}

void Sm_ProxyProbing::Disconnected(CSslConnectionControl& c, int iCode, const std::string&)
{
    // The record keeps how many packets and payload bytes had been probed when the connection
    // dropped. It is made before Idle starts, while these values still describe the lost
    // connection.
    c.GetFailures().SetDisconnectedWhileProbing(
        c.m_sProxyAddress, c.m_sServiceName, c.GetProbePackets(), c.GetProbePayloadBytes(), iCode);
    // Both probe timers are cancelled because a firing after this point would reach Sm_Idle or the
    // next proxy's state.
    c.CancelTimer(CSslConnectionControl::LastPacketOutEchoTimer);
    c.CancelTimer(CSslConnectionControl::EchoTimer);
    GoToAndStart(c, Sm_Idle::GetInstance());
}

void Sm_ProxyProbing::ShutdownReqFromProxy(CSslConnectionControl& c)
{
    c.CancelTimer(CSslConnectionControl::EchoTimer);
    c.CancelTimer(CSslConnectionControl::LastPacketOutEchoTimer);
    c.GoTo(Sm_ProxyDisconnecting::GetInstance());
    c.Disconnect("Proxy is shuttingdown");
}

void Sm_ProxyProbing::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {CSslConnectionControl::EchoTimer, CSslConnectionControl::LastPacketOutEchoTimer});
}

void Sm_ProxyProbing::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {CSslConnectionControl::EchoTimer, CSslConnectionControl::LastPacketOutEchoTimer});
}

// ---- normal proxies: PAS exchange

void Sm_ProxyPasConnecting::PasConnected(CSslConnectionControl& c)
{
    // The waiting state is entered before the request goes out, so an answer or a timeout meets
    // the handlers that know it. In this state PasResponse would not be acted on.
    c.GoTo(Sm_ProxyWaitingOnPas::GetInstance());
    c.ArmTimer(CSslConnectionControl::PasResponseTimer);
    c.SendPasRequest();
}

void Sm_ProxyPasConnecting::NoMoreActiveSessions(CSslConnectionControl& c)
{
    // All sessions ended before the PAS session was connected. The connection itself may still be
    // good, so only the session is tried again, after a pause.
    c.GoTo(Sm_ProxyWaitRetryPas::GetInstance());
    c.ArmTimer(CSslConnectionControl::SessionRetryTimer);
}

void Sm_ProxyPasConnecting::ShutdownReqFromProxy(CSslConnectionControl& c)
{
    c.GoTo(Sm_ProxyDisconnecting::GetInstance());
    c.Disconnect("Proxy is shuttingdown");
}

void Sm_ProxyPasConnecting::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {});
}

void Sm_ProxyPasConnecting::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {});
}

void Sm_ProxyWaitingOnPas::PasResponse(CSslConnectionControl& c)
{
    // The state changes before the session is closed. NoMoreActiveSessions then means that the
    // exchange is complete; if it arrived in Sm_ProxyWaitingOnPas, it would be taken as a lost
    // session and cause a retry.
    c.GoTo(Sm_PasDisconnecting::GetInstance());
    c.CancelTimer(CSslConnectionControl::PasResponseTimer);
    c.ApplyPasResponse();
    c.ClosePasSession();
}

void Sm_ProxyWaitingOnPas::PasReject(CSslConnectionControl& c, const std::string& sReason)
{
    // A rejection is final for this search: the state entered here reports to the transport once
    // the connection is down and does not select another proxy.
    c.GoTo(Sm_ProxyDisconnectingRejected::GetInstance());
    c.CancelTimer(CSslConnectionControl::PasResponseTimer);
    c.Disconnect(sReason);
}

void Sm_ProxyWaitingOnPas::PasResponseTimerFired(CSslConnectionControl& c)
{
    // Only the session is closed, and the state stays. The NoMoreActiveSessions that follows
    // starts the retry wait, so a timeout and a session that ended by itself take the same path.
    c.ClosePasSession();
}

void Sm_ProxyWaitingOnPas::PasSessionEnded(CSslConnectionControl& c)
{
    // The answer can no longer come, so its timer must not fire. The state change is left to
    // NoMoreActiveSessions.
    c.CancelTimer(CSslConnectionControl::PasResponseTimer);
}

void Sm_ProxyWaitingOnPas::NoMoreActiveSessions(CSslConnectionControl& c)
{
    // No answer was received, or PasResponse would already have changed the state. This is also
    // the path of a lost connection, whose sessions end first; its Disconnected event is then
    // handled in the retry state.
    c.GoTo(Sm_ProxyWaitRetryPas::GetInstance());
    c.ArmTimer(CSslConnectionControl::SessionRetryTimer);
}

void Sm_ProxyWaitingOnPas::ShutdownReqFromProxy(CSslConnectionControl& c)
{
    c.GoTo(Sm_ProxyDisconnecting::GetInstance());
    // The response timer has no meaning while the connection is being closed, so it is cancelled
    // before the disconnect.
    c.CancelTimer(CSslConnectionControl::PasResponseTimer);
    c.Disconnect("Proxy is shuttingdown");
}

void Sm_ProxyWaitingOnPas::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {CSslConnectionControl::PasResponseTimer});
}

void Sm_ProxyWaitingOnPas::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {CSslConnectionControl::PasResponseTimer});
}

void Sm_ProxyWaitRetryPas::SessionRetryTimerFired(CSslConnectionControl& c)
{
    // Counting from 0, the first two firings make the counter 1 and 2 and open a new session; the
    // third makes it 3 and puts the proxy into operation without a PAS answer.
    if (++c.m_iPasSessionRetries >= 3) {
        c.GoOperational(true);
    } else {
        c.OpenPasSession(Sm_ProxyPasConnecting::GetInstance(), Sm_ProxyDisconnecting::GetInstance());
    }
}

void Sm_ProxyWaitRetryPas::Disconnected(CSslConnectionControl& c, int iCode, const std::string&)
{
    // GetName puts the name of this state into the record, which shows at what point of the PAS
    // exchange the connection was lost.
    c.GetFailures().SetDisconnectedInPasSession(c.m_sProxyAddress, c.m_sServiceName, GetName(), iCode);
    c.GoTo(Sm_Idle::GetInstance());
    // The retry timer is cancelled before Start, so it cannot fire into the attempt that Start may
    // begin.
    c.CancelTimer(CSslConnectionControl::SessionRetryTimer);
    c.State().Start(c);
}

void Sm_ProxyWaitRetryPas::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {CSslConnectionControl::SessionRetryTimer});
}

void Sm_ProxyWaitRetryPas::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {CSslConnectionControl::SessionRetryTimer});
}

// Completes the exchange that PasResponse began: the session it closed is gone and the proxy can
// be used. Without a connection nothing happens here, and Disconnected continues the search.
void Sm_PasDisconnecting::NoMoreActiveSessions(CSslConnectionControl& c)
{
    // A lost connection ends its sessions first; it never becomes operational.
    if (c.GetConnection() != 0) {
        c.GoOperational(true);
    }
}

void Sm_PasDisconnecting::Disconnected(CSslConnectionControl& c, int, const std::string&)
{
    // The answer is applied: the search goes on with what it brought.
    GoToAndStart(c, Sm_Idle::GetInstance());
}

void Sm_PasDisconnecting::ShutdownReqFromProxy(CSslConnectionControl& c)
{
    // The PAS answer has already been applied at this point, so leaving this proxy does not lose
    // it.
    c.GoTo(Sm_ProxyDisconnecting::GetInstance());
    c.Disconnect("Proxy is shuttingdown");
}

void Sm_PasDisconnecting::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {});
}

void Sm_PasDisconnecting::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {});
}

// ---- normal proxies: operation and stopping

void Sm_ProxyOperational::Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason)
{
    // Losing an operational proxy does not resume the search. The transport gets ConnectionLost,
    // not ConnectFailed, and Sm_Idle stays without Start. The waiting and stopping states below
    // reuse this handler.
    c.GoTo(Sm_Idle::GetInstance());
    c.ResetConnection();
    c.Transport().ConnectionLost(iCode, sReason);
}

void Sm_ProxyOperational::ShutdownReqFromProxy(CSslConnectionControl& c)
{
    // Before operation a shutdown request leads straight to a disconnect. Here the transport is
    // told and the connection stays up, so it is not cut under running sessions.
    c.Transport().ProxyWantsToStop();
}

void Sm_ProxyOperational::Stop(CSslConnectionControl& c)
{
    // With two open sessions the disconnect is put off until NoMoreActiveSessions; with none it
    // happens at once. Cancel does not look at the count.
    if (c.GetProtocol().GetSessionCount() > 0) {
        c.GoTo(Sm_ProxyWaitForSessionsToClear::GetInstance());
        return;
    }
    c.GoTo(Sm_ProxyStoppingOperational::GetInstance());
    c.Disconnect("Stop requested");
}

void Sm_ProxyOperational::Cancel(CSslConnectionControl& c)
{
    c.GoTo(Sm_ProxyStoppingOperational::GetInstance());
    c.Disconnect("Cancel requested");
}

void Sm_ProxyWaitForSessionsToClear::NoMoreActiveSessions(CSslConnectionControl& c)
{
    // Back in Sm_ProxyOperational, the Disconnected event resets the connection and reports
    // ConnectionLost. GoTo comes first so that this handler is in place when the event arrives.
    c.GoTo(Sm_ProxyOperational::GetInstance());
    c.Disconnect("Normal stop procedure");
}

void Sm_ProxyWaitForSessionsToClear::Cancel(CSslConnectionControl& c)
{
    // Cancel ends the wait even though sessions may still be open.
    c.GoTo(Sm_ProxyOperational::GetInstance());
    c.Disconnect("Canceled");
}

void Sm_ProxyWaitForSessionsToClear::Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason)
{
    // The connection was lost while sessions were still being waited for; the result is the same
    // as in normal operation.
    Sm_ProxyOperational::GetInstance().Disconnected(c, iCode, sReason);
}

void Sm_ProxyWaitForSessionsToClear::ShutdownReqFromProxy(CSslConnectionControl& c)
{
    c.Transport().ProxyWantsToStop();
}

void Sm_ProxyStoppingOperational::Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason)
{
    Sm_ProxyOperational::GetInstance().Disconnected(c, iCode, sReason);
}

void Sm_ProxyStoppingNotOperational::Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason)
{
    // Covers a stop made before the proxy became operational. The disconnect is recorded as the
    // client's own, and the shared ending below follows; a plain ConnectError skips the record.
    c.GetFailures().SetDisconnectedByClient(c.m_sProxyAddress, c.m_sServiceName, GetName());
    ConnectError(c, iCode, sReason);
}

void Sm_ProxyStoppingNotOperational::ConnectError(CSslConnectionControl& c, int iCode, const std::string& sReason)
{
    // Start is left out because a stop was requested: going on with the search here would open a
    // new connection.
    c.GoTo(Sm_Idle::GetInstance());
    c.ResetConnection();
    c.Transport().ConnectFailed(iCode, sReason);
    c.GetProxyList().ResetNext();
}

void Sm_ProxyDisconnecting::Disconnected(CSslConnectionControl& c, int, const std::string&)
{
    // The client closed this connection itself, after a proxy shutdown or a timeout for example,
    // so it is recorded as such and the search goes on.
    c.GetFailures().SetDisconnectedByClient(c.m_sProxyAddress, c.m_sServiceName, GetName());
    GoToAndStart(c, Sm_Idle::GetInstance());
}

void Sm_ProxyDisconnecting::Stop(CSslConnectionControl& c)
{
    // A disconnect is already under way, so only the state changes. The coming Disconnected event
    // then ends the search with ConnectFailed instead of selecting another proxy.
    c.GoTo(Sm_ProxyStoppingNotOperational::GetInstance());
}

void Sm_ProxyDisconnecting::Cancel(CSslConnectionControl& c)
{
    c.GoTo(Sm_ProxyStoppingNotOperational::GetInstance());
}

void Sm_ProxyDisconnectingRejected::Disconnected(CSslConnectionControl& c, int iCode, const std::string&)
{
    c.GetFailures().SetDisconnectedInPasSession(c.m_sProxyAddress, c.m_sServiceName, GetName(), iCode);
    c.GoTo(Sm_Idle::GetInstance());
    c.ResetConnection();
    // The code given to the transport is -1 whatever iCode says; iCode goes only into the failure
    // record.
    c.Transport().ConnectionLost(-1, "PAS rejected");
}

void Sm_ProxyDisconnectingRejected::Stop(CSslConnectionControl& c)
{
    // After a stop the ending is reported as ConnectFailed with the real code and reason, not as a
    // PAS rejection.
    c.GoTo(Sm_ProxyStoppingNotOperational::GetInstance());
}

void Sm_ProxyDisconnectingRejected::Cancel(CSslConnectionControl& c)
{
    c.GoTo(Sm_ProxyStoppingNotOperational::GetInstance());
}

// ---- emergency proxies

void Sm_EmergencyConnecting::Connected(CSslConnectionControl& c)
{
    c.CancelTimer(CSslConnectionControl::ConnectTimer);
    c.GetFailures().SetEmergencyConnect(c.m_sProxyAddress, c.m_sServiceName);
    c.ResetEmergencyList();
    // No UDP tests or probing take place: an emergency proxy is wanted for its PAS answer only, so
    // the session is opened right away.
    c.OpenPasSession(Sm_EmergencyPasConnecting::GetInstance(), Sm_EmergencyDisconnecting::GetInstance());
}

// Walks through the emergency proxies without leaving this state. If two further proxies both
// fail, the handler connects to each in turn, and the third call finds none left and reports
// ConnectFailed.
void Sm_EmergencyConnecting::ConnectError(CSslConnectionControl& c, int, const std::string&)
{
    // Cancelled first because the timer belongs to the failed attempt; it is armed again only when
    // the next one is under way.
    c.CancelTimer(CSslConnectionControl::ConnectTimer);
    if (!c.NextEmergencyProxy()) {
        c.GoTo(Sm_Idle::GetInstance());
        c.ResetConnection();
        c.Transport().ConnectFailed(-1, "No emergency proxies left to connect to");
        return;
    }
    std::string sReason;
    if (c.ConnectToProxy(sReason)) {
        c.ArmTimer(CSslConnectionControl::ConnectTimer);
        return;
    }
    // An attempt that cannot even be started ends the search with its reason; the remaining
    // emergency proxies are not tried.
    c.GoTo(Sm_Idle::GetInstance());
    c.ResetConnection();
    c.Transport().ConnectFailed(-1,
        Zeq::Ng::FormatText("Could not create a connection to emergency proxy %s reason %s",
            c.m_sProxyAddress.c_str(), sReason.c_str()));
}

void Sm_EmergencyConnecting::Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason)
{
    // Drops and connect timeouts end up here too, so they also move on to the next emergency
    // proxy.
    ConnectError(c, iCode, sReason);
}

void Sm_EmergencyConnecting::ConnectTimerFired(CSslConnectionControl& c)
{
    c.Disconnect("Connect timeout");
}

void Sm_EmergencyConnecting::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {CSslConnectionControl::ConnectTimer});
}

void Sm_EmergencyConnecting::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {CSslConnectionControl::ConnectTimer});
}

void Sm_EmergencyPasConnecting::PasConnected(CSslConnectionControl& c)
{
    // Entered before sending, for the same reason as with normal proxies: the answer must meet a
    // state that handles it.
    c.GoTo(Sm_EmergencyWaitingOnPas::GetInstance());
    c.ArmTimer(CSslConnectionControl::PasResponseTimer);
    c.SendPasRequest();
}

void Sm_EmergencyPasConnecting::NoMoreActiveSessions(CSslConnectionControl& c)
{
    // The connection is kept, and only the PAS session is tried again when the timer fires.
    c.GoTo(Sm_EmergencyWaitRetryPas::GetInstance());
    c.ArmTimer(CSslConnectionControl::SessionRetryTimer);
}

void Sm_EmergencyPasConnecting::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {});
}

void Sm_EmergencyPasConnecting::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {});
}

void Sm_EmergencyWaitingOnPas::PasResponse(CSslConnectionControl& c)
{
    c.CancelTimer(CSslConnectionControl::PasResponseTimer);
    c.ApplyPasResponse();
    c.ClosePasSession();
    c.GoTo(Sm_EmergencyPasDisconnecting::GetInstance());
}

void Sm_EmergencyWaitingOnPas::PasReject(CSslConnectionControl& c, const std::string& sReason)
{
    c.CancelTimer(CSslConnectionControl::PasResponseTimer);
    // After a rejection no further proxy is tried; the state entered here reports the end to the
    // transport.
    c.GoTo(Sm_EmergencyDisconnectingRejected::GetInstance());
    c.Disconnect(sReason);
}

void Sm_EmergencyWaitingOnPas::PasResponseTimerFired(CSslConnectionControl& c)
{
    // Leads to a retry, not to a disconnect: the end of the closed session brings
    // NoMoreActiveSessions.
    c.ClosePasSession();
}

void Sm_EmergencyWaitingOnPas::PasSessionEnded(CSslConnectionControl& c)
{
    c.CancelTimer(CSslConnectionControl::PasResponseTimer);
}

void Sm_EmergencyWaitingOnPas::NoMoreActiveSessions(CSslConnectionControl& c)
{
    c.GoTo(Sm_EmergencyWaitRetryPas::GetInstance());
    c.ArmTimer(CSslConnectionControl::SessionRetryTimer);
}

void Sm_EmergencyWaitingOnPas::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {CSslConnectionControl::PasResponseTimer});
}

void Sm_EmergencyWaitingOnPas::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {CSslConnectionControl::PasResponseTimer});
}

void Sm_EmergencyWaitRetryPas::SessionRetryTimerFired(CSslConnectionControl& c)
{
    // Counting from 0, two firings open a new session and the third gives up. An emergency proxy
    // without an answer is disconnected, whereas a normal one would go into operation.
    if (++c.m_iPasSessionRetries >= 3) {
        c.GoTo(Sm_EmergencyDisconnecting::GetInstance());
        c.Disconnect("Max PasSession retries reached");
    } else {
        c.OpenPasSession(Sm_EmergencyPasConnecting::GetInstance(), Sm_EmergencyDisconnecting::GetInstance());
    }
}

void Sm_EmergencyWaitRetryPas::Disconnected(CSslConnectionControl& c, int, const std::string&)
{
    c.GoTo(Sm_Idle::GetInstance());
    // Cancelled before Start so that the old retry does not fire into the new search.
    c.CancelTimer(CSslConnectionControl::SessionRetryTimer);
    c.State().Start(c);
}

void Sm_EmergencyWaitRetryPas::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {CSslConnectionControl::SessionRetryTimer});
}

void Sm_EmergencyWaitRetryPas::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {CSslConnectionControl::SessionRetryTimer});
}

void Sm_EmergencyPasDisconnecting::NoMoreActiveSessions(CSslConnectionControl& c)
{
    // An emergency proxy has done its work once the answer is applied, so it is disconnected and
    // not put into operation. With no connection left there is nothing to close, and Disconnected
    // resumes the search.
    if (c.GetConnection() != 0) {
        c.GoTo(Sm_EmergencyDisconnecting::GetInstance());
        c.Disconnect("Normal");
    }
}

void Sm_EmergencyPasDisconnecting::Disconnected(CSslConnectionControl& c, int, const std::string&)
{
    GoToAndStart(c, Sm_Idle::GetInstance());
}

void Sm_EmergencyPasDisconnecting::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {});
}

void Sm_EmergencyPasDisconnecting::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {});
}

void Sm_EmergencyDisconnecting::Disconnected(CSslConnectionControl& c, int, const std::string&)
{
    // The new search can use what the PAS answer brought. After failed retries it starts again
    // without such an answer.
    GoToAndStart(c, Sm_Idle::GetInstance());
}

void Sm_EmergencyDisconnecting::Stop(CSslConnectionControl& c)
{
    // The disconnect is already running; the change of state only keeps Disconnected from starting
    // a new search.
    c.GoTo(Sm_ProxyStoppingNotOperational::GetInstance());
}

void Sm_EmergencyDisconnecting::Cancel(CSslConnectionControl& c)
{
    c.GoTo(Sm_ProxyStoppingNotOperational::GetInstance());
}

void Sm_EmergencyDisconnectingRejected::Disconnected(CSslConnectionControl& c, int, const std::string&)
{
    c.GoTo(Sm_Idle::GetInstance());
    c.ResetConnection();
    // Idle is not started, so a rejection by an emergency proxy's PAS also ends the search. The
    // transport always gets -1 here, not the code of the disconnect.
    c.Transport().ConnectionLost(-1, "PAS has rejected");
}

void Sm_EmergencyDisconnectingRejected::Stop(CSslConnectionControl& c)
{
    c.GoTo(Sm_ProxyStoppingNotOperational::GetInstance());
}

void Sm_EmergencyDisconnectingRejected::Cancel(CSslConnectionControl& c)
{
    c.GoTo(Sm_ProxyStoppingNotOperational::GetInstance());
}

// ---- enforced proxy

void Sm_EnforcedConnecting::Connected(CSslConnectionControl& c)
{
    c.CancelTimer(CSslConnectionControl::ConnectTimer);
    // An enforced proxy is not chosen by quality, so the PAS exchange follows the connect
    // directly.
    c.OpenPasSession(Sm_EnforcedPasConnecting::GetInstance(), Sm_EnforcedDisconnecting::GetInstance());
}

void Sm_EnforcedConnecting::ConnectError(CSslConnectionControl& c, int iCode, const std::string& sReason)
{
    c.CancelTimer(CSslConnectionControl::ConnectTimer);
    c.GetFailures().SetCouldNotConnect(c.m_sProxyAddress, c.m_sServiceName, sReason, iCode);
    c.GoTo(Sm_Idle::GetInstance());
    // With code 5 and reason "refused" the text ends in "[reason 5:refused]". The transport
    // receives this text together with the plain code, and no other proxy is tried.
    const std::string sText = Zeq::Ng::FormatText(
        "Could not connect to the specified enforced proxy [reason %d:%s]", iCode, sReason.c_str());
    c.ResetConnection();
    c.Transport().ConnectFailed(iCode, sText);
}

void Sm_EnforcedConnecting::Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason)
{
    ConnectError(c, iCode, sReason);
}

void Sm_EnforcedConnecting::ConnectTimerFired(CSslConnectionControl& c)
{
    // The state is kept, so the Disconnected event that follows is reported through ConnectError
    // as a failed connect.
    c.Disconnect("Connect timeout");
}

void Sm_EnforcedConnecting::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {CSslConnectionControl::ConnectTimer});
}

void Sm_EnforcedConnecting::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {CSslConnectionControl::ConnectTimer});
}

void Sm_EnforcedPasConnecting::PasConnected(CSslConnectionControl& c)
{
    c.GoTo(Sm_EnforcedWaitingOnPas::GetInstance());
    c.ArmTimer(CSslConnectionControl::PasResponseTimer);
    c.SendPasRequest();
}

void Sm_EnforcedPasConnecting::NoMoreActiveSessions(CSslConnectionControl& c)
{
    // A session that ended before it was connected is tried again on the same connection.
    c.GoTo(Sm_EnforcedWaitRetryPas::GetInstance());
    c.ArmTimer(CSslConnectionControl::SessionRetryTimer);
}

void Sm_EnforcedPasConnecting::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {});
}

void Sm_EnforcedPasConnecting::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {});
}

void Sm_EnforcedWaitingOnPas::PasResponse(CSslConnectionControl& c)
{
    c.CancelTimer(CSslConnectionControl::PasResponseTimer);
    // The answer is applied while the session is still open. Operation starts later, when
    // Sm_EnforcedPasDisconnecting learns that no sessions are left.
    c.ApplyPasResponse();
    c.ClosePasSession();
    c.GoTo(Sm_EnforcedPasDisconnecting::GetInstance());
}

void Sm_EnforcedWaitingOnPas::PasReject(CSslConnectionControl& c, const std::string& sReason)
{
    c.CancelTimer(CSslConnectionControl::PasResponseTimer);
    c.Disconnect(sReason);
    c.GoTo(Sm_EnforcedDisconnectingRejected::GetInstance());
}

void Sm_EnforcedWaitingOnPas::PasResponseTimerFired(CSslConnectionControl& c)
{
    // A missing answer does not keep an enforced proxy from operation.
    c.GoTo(Sm_EnforcedPasDisconnecting::GetInstance());
    // The state has already changed, so the end of this session leads to operation. In the waiting
    // state it would have started a retry.
    c.ClosePasSession();
}

void Sm_EnforcedWaitingOnPas::PasSessionEnded(CSslConnectionControl& c)
{
    c.CancelTimer(CSslConnectionControl::PasResponseTimer);
}

void Sm_EnforcedWaitingOnPas::NoMoreActiveSessions(CSslConnectionControl& c)
{
    // Unlike a timeout, a session that ends by itself before the answer is tried again.
    c.GoTo(Sm_EnforcedWaitRetryPas::GetInstance());
    c.ArmTimer(CSslConnectionControl::SessionRetryTimer);
}

void Sm_EnforcedWaitingOnPas::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {CSslConnectionControl::PasResponseTimer});
}

void Sm_EnforcedWaitingOnPas::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {CSslConnectionControl::PasResponseTimer});
}

void Sm_EnforcedWaitRetryPas::SessionRetryTimerFired(CSslConnectionControl& c)
{
    // Counting from 0, the third firing disconnects. An unanswered request still lets the proxy go
    // into operation, but repeated failure to keep a session does not.
    if (++c.m_iPasSessionRetries >= 3) {
        c.GoTo(Sm_EnforcedDisconnecting::GetInstance());
        c.Disconnect("Max PasSession retries reached");
    } else {
        c.OpenPasSession(Sm_EnforcedPasConnecting::GetInstance(), Sm_EnforcedDisconnecting::GetInstance());
    }
}

void Sm_EnforcedWaitRetryPas::Disconnected(CSslConnectionControl& c, int iCode, const std::string&)
{
    c.GetFailures().SetDisconnectedInPasSession(c.m_sProxyAddress, c.m_sServiceName, GetName(), iCode);
    // This is the enforced case that raises Start again: a connection lost during the retry wait
    // leads to a new selection instead of a report.
    c.GoTo(Sm_Idle::GetInstance());
    c.CancelTimer(CSslConnectionControl::SessionRetryTimer);
    c.State().Start(c);
}

void Sm_EnforcedWaitRetryPas::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {CSslConnectionControl::SessionRetryTimer});
}

void Sm_EnforcedWaitRetryPas::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {CSslConnectionControl::SessionRetryTimer});
}

void Sm_EnforcedPasDisconnecting::NoMoreActiveSessions(CSslConnectionControl& c)
{
    // A lost connection ends its sessions first. Without this check the proxy would be reported
    // operational just before its Disconnected event arrives.
    if (c.GetConnection() == 0) {
        return;
    }
    c.GetFailures().SetEmergencyConnect(c.m_sProxyAddress, c.m_sServiceName);
    c.ResetEmergencyList();
    // The operational state is entered before the transport is told, so a Stop made from within
    // that report is handled as one for an operational proxy. From here on it shares the normal
    // operational states.
    c.GoTo(Sm_ProxyOperational::GetInstance());
    c.GetProxyList().MarkGood();
    c.Transport().ProxyOperational(c.m_iMaxRoundtrip);
}

void Sm_EnforcedPasDisconnecting::Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason)
{
    c.GetFailures().SetDisconnectedInPasSession(c.m_sProxyAddress, c.m_sServiceName, GetName(), iCode);
    // The PAS exchange was over but operation had not begun, so the transport gets ConnectFailed
    // and not ConnectionLost.
    c.GoTo(Sm_Idle::GetInstance());
    c.ResetConnection();
    c.Transport().ConnectFailed(iCode, sReason);
}

void Sm_EnforcedPasDisconnecting::Stop(CSslConnectionControl& c)
{
    c.StopRequest(false, {});
}

void Sm_EnforcedPasDisconnecting::Cancel(CSslConnectionControl& c)
{
    c.StopRequest(true, {});
}

void Sm_EnforcedDisconnecting::Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason)
{
    c.GetFailures().SetDisconnectedInPasSession(c.m_sProxyAddress, c.m_sServiceName, GetName(), iCode);
    c.GoTo(Sm_Idle::GetInstance());
    // Code 0 is taken as the client's own disconnect after too many retries and gets a fixed text.
    // With any other code, 7 for example, the reason that came with the event is passed on.
    const std::string sText = iCode == 0 ? std::string("Enforced proxy - PAS session max retries exceeded") : sReason;
    c.ResetConnection();
    c.Transport().ConnectFailed(iCode, sText);
}

void Sm_EnforcedDisconnecting::Stop(CSslConnectionControl& c)
{
    // The disconnect goes on as before; only the ending changes, so the retry text above is not
    // used for a requested stop.
    c.GoTo(Sm_ProxyStoppingNotOperational::GetInstance());
}

void Sm_EnforcedDisconnecting::Cancel(CSslConnectionControl& c)
{
    c.GoTo(Sm_ProxyStoppingNotOperational::GetInstance());
}

void Sm_EnforcedDisconnectingRejected::Disconnected(CSslConnectionControl& c, int iCode, const std::string&)
{
    c.GetFailures().SetDisconnectedInPasSession(c.m_sProxyAddress, c.m_sServiceName, GetName(), iCode);
    c.GoTo(Sm_Idle::GetInstance());
    c.ResetConnection();
    // A normal proxy's rejection is reported as ConnectionLost, an enforced one's as
    // ConnectFailed. The real disconnect code is kept in the failure record only.
    c.Transport().ConnectFailed(-1, "PAS rejected");
}

void Sm_EnforcedDisconnectingRejected::Stop(CSslConnectionControl& c)
{
    // A stop during the disconnect replaces the rejection report with the ending for stopped
    // connections.
    c.GoTo(Sm_ProxyStoppingNotOperational::GetInstance());
}

void Sm_EnforcedDisconnectingRejected::Cancel(CSslConnectionControl& c)
{
    c.GoTo(Sm_ProxyStoppingNotOperational::GetInstance());
}

} // namespace statemachine
} // namespace Zav
