/*
 * Dispatches each connection event to the object that stands for the current phase, so what an
 * event does depends on which state receives it. There are three outcomes: a state with a body for
 * the event acts on the control, an empty override swallows the event silently, and a missing
 * override falls through to the base and leaves a log line. The states fall into a Proxy group and
 * two shorter groups, Emergency and Enforced, which declare the same events as each other. Since
 * the instances are shared, everything that belongs to one connection has to live in the control
 * passed as c.
 */
#pragma once
// The states of the connection control: a base with one operation per event
// (25 events) whose default writes "%s event not handled in state %s" to the
// control's log, and 30 states without data, one shared instance each
// (GetInstance), that override the events they handle. Events that a state
// ignores on purpose have empty bodies here; the others are in
// ConnectionStates.cpp. Every operation gets the control it acts on.
//
// Called under the framework lock through the control's entry points.
#include "vtp/SslConnectionControl.h"

#include <cstdint>
#include <string>

namespace Zav {

// Base of all states. The operations are virtual but not pure, so a state lists just the events it
// cares about and a new event needs one default body here rather than an edit in each state. A
// derived state must not gain data members, because its single instance serves more than one
// control. Being nested gives this class access to the control's private members, but the language
// does not pass that access on to the derived states.
class CSslConnectionControl::Sm
{
public:
    // Stores the pointer without copying the text, so the name must outlive the state. The states
    // below all pass string literals, which last for the whole program.
    explicit Sm(const char* pszName)
        : m_pszName(pszName)
    {
    }
    virtual ~Sm() = default;
    // Copying is deleted so that a state cannot be duplicated by accident, for example by writing
    // auto s = GetInstance() without the reference. That line fails to compile instead of creating
    // a second object.
    Sm(const Sm&) = delete;
    Sm& operator=(const Sm&) = delete;

    virtual void Start(CSslConnectionControl& c);
    virtual void EchoResponse(CSslConnectionControl& c, const uint8_t* pData, unsigned uiLength);
    virtual void EchoTimerFired(CSslConnectionControl& c);
    virtual void LastPacketOutEchoTimerFired(CSslConnectionControl& c);
    virtual void PasResponseTimerFired(CSslConnectionControl& c);
    virtual void PasConnected(CSslConnectionControl& c);
    // The reason texts arrive by reference, here and in the other events that carry one. A handler
    // that needs the text after it returns has to copy it.
    virtual void PasConnectError(CSslConnectionControl& c, const std::string& sReason);
    virtual void PasConnectRefused(CSslConnectionControl& c);
    virtual void IdleReportTimerFired(CSslConnectionControl& c, const std::string& sText);
    virtual void SessionRetryTimerFired(CSslConnectionControl& c);
    virtual void ConnectTimerFired(CSslConnectionControl& c);
    virtual void ConnectError(CSslConnectionControl& c, int iCode, const std::string& sReason);
    virtual void Connected(CSslConnectionControl& c);
    virtual void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason);
    virtual void PasResponse(CSslConnectionControl& c);
    virtual void PasReject(CSslConnectionControl& c, const std::string& sReason);
    virtual void PasSessionEnded(CSslConnectionControl& c);
    virtual void ShutdownReqFromProxy(CSslConnectionControl& c);
    virtual void Stop(CSslConnectionControl& c);
    virtual void Cancel(CSslConnectionControl& c);
    virtual void NoMoreActiveSessions(CSslConnectionControl& c);
    virtual void UdpPortTestFailed(CSslConnectionControl& c);
    virtual void UdpPortTestSuccess(CSslConnectionControl& c);
    virtual void UdpRateTestFailed(CSslConnectionControl& c, const std::string& sReason);
    virtual void UdpRateTestSuccess(CSslConnectionControl& c);

    // The text for logs, not an identifier derived from the class. Some states pass their class
    // name with the Sm_ prefix and others pass it without, so search a log for the literal given
    // in the constructor.
    const char* GetName() const { return m_pszName; }

protected:
    // The log line of an event this state does not handle.
    void NotHandled(CSslConnectionControl& c, const char* pszEvent) const;

private:
    const char* m_pszName;
};

namespace statemachine {

// Start is the one event acted on here. Stop and Cancel are accepted silently, so either may
// arrive when nothing is running; the remaining 22 events reach the logging default.
class Sm_Idle : public CSslConnectionControl::Sm
{
public:
    static Sm_Idle& GetInstance();
    void Start(CSslConnectionControl& c) override;
    void Stop(CSslConnectionControl&) override { }
    void Cancel(CSslConnectionControl&) override { }

private:
    // The constructor is private here and in the other states, so GetInstance is the way in and
    // nobody can create a second instance.
    Sm_Idle()
        : Sm("Idle")
    {
    }
};

// The only state that overrides IdleReportTimerFired. Start is not overridden, so a Start that
// arrives here is logged as not handled, unlike in Sm_Idle.
class Sm_IdleWaitReportTimer : public CSslConnectionControl::Sm
{
public:
    static Sm_IdleWaitReportTimer& GetInstance();
    void IdleReportTimerFired(CSslConnectionControl& c, const std::string& sText) override;
    void Stop(CSslConnectionControl&) override { }
    void Cancel(CSslConnectionControl&) override { }

private:
    Sm_IdleWaitReportTimer()
        : Sm("IdleWaitReportTimer")
    {
    }
};

// Takes all four outcomes of a connection attempt: success, error, timeout and disconnect. The PAS
// events and ShutdownReqFromProxy have no override, so they are logged if they arrive this early.
class Sm_ProxyConnecting : public CSslConnectionControl::Sm
{
public:
    static Sm_ProxyConnecting& GetInstance();
    void ConnectTimerFired(CSslConnectionControl& c) override;
    void ConnectError(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void Connected(CSslConnectionControl& c) override;
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;

private:
    Sm_ProxyConnecting()
        : Sm("ProxyConnecting")
    {
    }
};

// One of three states with a Start override, beside Sm_Idle and Sm_UdpProxyRateTest. Both port
// test results are handled here and in no other state, so a result that arrives after the state
// has changed ends up as a log line.
class Sm_UdpProxyPortTest : public CSslConnectionControl::Sm
{
public:
    static Sm_UdpProxyPortTest& GetInstance();
    void Start(CSslConnectionControl& c) override;
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void ShutdownReqFromProxy(CSslConnectionControl& c) override;
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void UdpPortTestFailed(CSslConnectionControl& c) override;
    void UdpPortTestSuccess(CSslConnectionControl& c) override;

private:
    Sm_UdpProxyPortTest()
        : Sm("Sm_UdpProxyPortTest")
    {
    }
};

// Declares the same events as Sm_UdpProxyPortTest, with the rate test results in place of the port
// test results. A late port test result is therefore not handled here, and a failed rate test
// brings a reason text while a failed port test does not.
class Sm_UdpProxyRateTest : public CSslConnectionControl::Sm
{
public:
    static Sm_UdpProxyRateTest& GetInstance();
    void Start(CSslConnectionControl& c) override;
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void ShutdownReqFromProxy(CSslConnectionControl& c) override;
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void UdpRateTestFailed(CSslConnectionControl& c, const std::string& sReason) override;
    void UdpRateTestSuccess(CSslConnectionControl& c) override;

private:
    Sm_UdpProxyRateTest()
        : Sm("Sm_UdpProxyRateTest")
    {
    }
};

// The only state that overrides the echo reply and the two echo timers. An echo event that comes
// in after this state has been left is logged by the next state and changes nothing, so echo
// handling that must go on later needs overrides there too.
class Sm_ProxyProbing : public CSslConnectionControl::Sm
{
public:
    static Sm_ProxyProbing& GetInstance();
    void EchoResponse(CSslConnectionControl& c, const uint8_t* pData, unsigned uiLength) override;
    void EchoTimerFired(CSslConnectionControl& c) override;
    void LastPacketOutEchoTimerFired(CSslConnectionControl& c) override;
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void ShutdownReqFromProxy(CSslConnectionControl& c) override;
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;

private:
    Sm_ProxyProbing()
        : Sm("Sm_ProxyProbing")
    {
    }
};

// Of the PAS connect results, PasConnected alone has a body. Disconnected is not overridden, so it
// is logged here, whereas ShutdownReqFromProxy and NoMoreActiveSessions are acted on.
class Sm_ProxyPasConnecting : public CSslConnectionControl::Sm
{
public:
    static Sm_ProxyPasConnecting& GetInstance();
    void PasConnected(CSslConnectionControl& c) override;
    // A failed or refused PAS connect does nothing in this state, not even a log line. Leaving the
    // state depends on one of the events that do have a body.
    void PasConnectError(CSslConnectionControl&, const std::string&) override { }
    void PasConnectRefused(CSslConnectionControl&) override { }
    void PasSessionEnded(CSslConnectionControl&) override { }
    void ShutdownReqFromProxy(CSslConnectionControl& c) override;
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl& c) override;

private:
    Sm_ProxyPasConnecting()
        : Sm("Sm_ProxyPasConnecting")
    {
    }
};

// Handles the three ways a wait can end: response, reject or timer. PasSessionEnded has a body
// here, though Sm_ProxyPasConnecting ignores the same event, so moving between these two states
// changes what the end of a session does.
class Sm_ProxyWaitingOnPas : public CSslConnectionControl::Sm
{
public:
    static Sm_ProxyWaitingOnPas& GetInstance();
    void PasResponseTimerFired(CSslConnectionControl& c) override;
    void PasResponse(CSslConnectionControl& c) override;
    void PasReject(CSslConnectionControl& c, const std::string& sReason) override;
    void PasSessionEnded(CSslConnectionControl& c) override;
    void ShutdownReqFromProxy(CSslConnectionControl& c) override;
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl& c) override;

private:
    Sm_ProxyWaitingOnPas()
        : Sm("Sm_ProxyWaitingOnPas")
    {
    }
};

// Waits for SessionRetryTimerFired while the proxy connection can still drop, hence the
// Disconnected override that the two states before it lack. PasSessionEnded and
// NoMoreActiveSessions are not expected here and would be logged.
class Sm_ProxyWaitRetryPas : public CSslConnectionControl::Sm
{
public:
    static Sm_ProxyWaitRetryPas& GetInstance();
    void SessionRetryTimerFired(CSslConnectionControl& c) override;
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    // Ignored on purpose: a shutdown request from the proxy does not cut the retry wait short. The
    // timer, Disconnected, Stop and Cancel are what this state reacts to.
    void ShutdownReqFromProxy(CSslConnectionControl&) override { }
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;

private:
    Sm_ProxyWaitRetryPas()
        : Sm("Sm_ProxyWaitRetryPas")
    {
    }
};

// Acts on NoMoreActiveSessions but ignores PasSessionEnded, so the end of a single session is no
// trigger here while the report that none are left is. Both Disconnected and ShutdownReqFromProxy
// are handled too.
class Sm_PasDisconnecting : public CSslConnectionControl::Sm
{
public:
    static Sm_PasDisconnecting& GetInstance();
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void PasSessionEnded(CSslConnectionControl&) override { }
    void ShutdownReqFromProxy(CSslConnectionControl& c) override;
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl& c) override;

private:
    Sm_PasDisconnecting()
        : Sm("Sm_PasDisconnecting")
    {
    }
};

// NoMoreActiveSessions is ignored, so running out of sessions does not by itself end this state.
// PasSessionEnded has no override and is logged, and so are the connect and PAS response events.
class Sm_ProxyOperational : public CSslConnectionControl::Sm
{
public:
    static Sm_ProxyOperational& GetInstance();
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void ShutdownReqFromProxy(CSslConnectionControl& c) override;
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl&) override { }

private:
    Sm_ProxyOperational()
        : Sm("Sm_ProxyOperational")
    {
    }
};

// The counterpart of Sm_ProxyOperational for NoMoreActiveSessions: the event ignored there has a
// body here.
class Sm_ProxyWaitForSessionsToClear : public CSslConnectionControl::Sm
{
public:
    static Sm_ProxyWaitForSessionsToClear& GetInstance();
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void ShutdownReqFromProxy(CSslConnectionControl& c) override;
    // Stop adds nothing in this state and is dropped, while Cancel still has a body. The two must
    // not be merged, because a caller that wants to cut the wait short relies on the difference.
    void Stop(CSslConnectionControl&) override { }
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl& c) override;

private:
    Sm_ProxyWaitForSessionsToClear()
        : Sm("Sm_ProxyWaitForSessionsToClear")
    {
    }
};

// Disconnected is the single event with a body. Stop and Cancel are not overridden, so a repeated
// request is logged as not handled and has no other effect.
class Sm_ProxyStoppingOperational : public CSslConnectionControl::Sm
{
public:
    static Sm_ProxyStoppingOperational& GetInstance();
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    // A PAS response or session event may still be on its way when the stop begins. The empty
    // bodies keep such stragglers out of the log.
    void PasResponse(CSslConnectionControl&) override { }
    void PasSessionEnded(CSslConnectionControl&) override { }
    void NoMoreActiveSessions(CSslConnectionControl&) override { }

private:
    Sm_ProxyStoppingOperational()
        : Sm("Sm_ProxyStoppingOperational")
    {
    }
};

// Like Sm_ProxyStoppingOperational, but ConnectError is handled as well, since a stop may begin
// while a connect is still open and that connect can then end in an error instead of a disconnect.
class Sm_ProxyStoppingNotOperational : public CSslConnectionControl::Sm
{
public:
    static Sm_ProxyStoppingNotOperational& GetInstance();
    void ConnectError(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void PasResponse(CSslConnectionControl&) override { }
    void PasSessionEnded(CSslConnectionControl&) override { }
    void NoMoreActiveSessions(CSslConnectionControl&) override { }

private:
    Sm_ProxyStoppingNotOperational()
        : Sm("Sm_ProxyStoppingNotOperational")
    {
    }
};

// ShutdownReqFromProxy has no override and is logged. Session events that trail in are ignored,
// while Stop and Cancel still have bodies, so a request made during the disconnect is not lost.
class Sm_ProxyDisconnecting : public CSslConnectionControl::Sm
{
public:
    static Sm_ProxyDisconnecting& GetInstance();
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void PasSessionEnded(CSslConnectionControl&) override { }
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl&) override { }

private:
    Sm_ProxyDisconnecting()
        : Sm("ProxyDisconnecting")
    {
    }
};

// Overrides exactly the events of Sm_ProxyDisconnecting. The two are separate so that the same
// Disconnected event can lead to different results; the state itself remembers which case applies,
// as there is no flag here for it.
class Sm_ProxyDisconnectingRejected : public CSslConnectionControl::Sm
{
public:
    static Sm_ProxyDisconnectingRejected& GetInstance();
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void PasSessionEnded(CSslConnectionControl&) override { }
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl&) override { }

private:
    Sm_ProxyDisconnectingRejected()
        : Sm("Sm_ProxyDisconnectingRejected")
    {
    }
};

// Start of the Emergency group, with the same six overrides as Sm_ProxyConnecting. The group has
// no counterparts of the UDP test, probing, operational or stopping states.
class Sm_EmergencyConnecting : public CSslConnectionControl::Sm
{
public:
    static Sm_EmergencyConnecting& GetInstance();
    void ConnectTimerFired(CSslConnectionControl& c) override;
    void ConnectError(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void Connected(CSslConnectionControl& c) override;
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;

private:
    Sm_EmergencyConnecting()
        : Sm("EmergencyConnecting")
    {
    }
};

// Differs from Sm_ProxyPasConnecting in one event: ShutdownReqFromProxy is ignored here and acted
// on there. Failed and refused PAS connects are silent in both.
class Sm_EmergencyPasConnecting : public CSslConnectionControl::Sm
{
public:
    static Sm_EmergencyPasConnecting& GetInstance();
    void PasConnected(CSslConnectionControl& c) override;
    void PasConnectError(CSslConnectionControl&, const std::string&) override { }
    void PasConnectRefused(CSslConnectionControl&) override { }
    void PasSessionEnded(CSslConnectionControl&) override { }
    void ShutdownReqFromProxy(CSslConnectionControl&) override { }
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl& c) override;

private:
    Sm_EmergencyPasConnecting()
        : Sm("Sm_EmergencyPasConnecting")
    {
    }
};

// The same set as Sm_ProxyWaitingOnPas, except that ShutdownReqFromProxy is ignored. Disconnected
// is missing from both, so it is logged while the PAS answer is outstanding.
class Sm_EmergencyWaitingOnPas : public CSslConnectionControl::Sm
{
public:
    static Sm_EmergencyWaitingOnPas& GetInstance();
    void PasResponseTimerFired(CSslConnectionControl& c) override;
    void PasResponse(CSslConnectionControl& c) override;
    void PasReject(CSslConnectionControl& c, const std::string& sReason) override;
    void PasSessionEnded(CSslConnectionControl& c) override;
    void ShutdownReqFromProxy(CSslConnectionControl&) override { }
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl& c) override;

private:
    Sm_EmergencyWaitingOnPas()
        : Sm("Sm_EmergencyWaitingOnPas")
    {
    }
};

// Matches Sm_ProxyWaitRetryPas event for event, including the ignored shutdown request, so a
// change to the retry wait in one group usually has to be weighed for the others.
class Sm_EmergencyWaitRetryPas : public CSslConnectionControl::Sm
{
public:
    static Sm_EmergencyWaitRetryPas& GetInstance();
    void SessionRetryTimerFired(CSslConnectionControl& c) override;
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void ShutdownReqFromProxy(CSslConnectionControl&) override { }
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;

private:
    Sm_EmergencyWaitRetryPas()
        : Sm("Sm_EmergencyWaitRetryPas")
    {
    }
};

// Ignores ShutdownReqFromProxy, which Sm_PasDisconnecting handles. NoMoreActiveSessions has a body
// and PasSessionEnded is empty, as in that state.
class Sm_EmergencyPasDisconnecting : public CSslConnectionControl::Sm
{
public:
    static Sm_EmergencyPasDisconnecting& GetInstance();
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void PasSessionEnded(CSslConnectionControl&) override { }
    void ShutdownReqFromProxy(CSslConnectionControl&) override { }
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl& c) override;

private:
    Sm_EmergencyPasDisconnecting()
        : Sm("Sm_EmergencyPasDisconnecting")
    {
    }
};

// Declares three events. Unlike Sm_ProxyDisconnecting it has no empty PasSessionEnded or
// NoMoreActiveSessions, so session events that arrive here do produce log lines.
class Sm_EmergencyDisconnecting : public CSslConnectionControl::Sm
{
public:
    static Sm_EmergencyDisconnecting& GetInstance();
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;

private:
    Sm_EmergencyDisconnecting()
        : Sm("Sm_EmergencyDisconnecting")
    {
    }
};

// Unlike Sm_EmergencyDisconnecting, this state silences the session events, which may still follow
// a rejected session. What happens once Disconnected arrives is chosen by being in this class
// rather than in the plain one.
class Sm_EmergencyDisconnectingRejected : public CSslConnectionControl::Sm
{
public:
    static Sm_EmergencyDisconnectingRejected& GetInstance();
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void PasSessionEnded(CSslConnectionControl&) override { }
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl&) override { }

private:
    Sm_EmergencyDisconnectingRejected()
        : Sm("Sm_EmergencyDisconnectingRejected")
    {
    }
};

// Start of the Enforced group, which overrides the same events as the Emergency group state by
// state. They are separate classes, so a fix in one group does not reach the other.
class Sm_EnforcedConnecting : public CSslConnectionControl::Sm
{
public:
    static Sm_EnforcedConnecting& GetInstance();
    void ConnectTimerFired(CSslConnectionControl& c) override;
    void ConnectError(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void Connected(CSslConnectionControl& c) override;
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;

private:
    Sm_EnforcedConnecting()
        : Sm("Sm_EnforcedConnecting")
    {
    }
};

// The same events as Sm_EmergencyPasConnecting, with the same five empty or acting choices for PAS
// results, session end and shutdown request.
class Sm_EnforcedPasConnecting : public CSslConnectionControl::Sm
{
public:
    static Sm_EnforcedPasConnecting& GetInstance();
    void PasConnected(CSslConnectionControl& c) override;
    void PasConnectError(CSslConnectionControl&, const std::string&) override { }
    void PasConnectRefused(CSslConnectionControl&) override { }
    void PasSessionEnded(CSslConnectionControl&) override { }
    void ShutdownReqFromProxy(CSslConnectionControl&) override { }
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl& c) override;

private:
    Sm_EnforcedPasConnecting()
        : Sm("Sm_EnforcedPasConnecting")
    {
    }
};

// A reject, a response and the response timer are each handled, as in the two other waiting
// states. These three classes are the only ones that override PasReject and PasResponseTimerFired.
class Sm_EnforcedWaitingOnPas : public CSslConnectionControl::Sm
{
public:
    static Sm_EnforcedWaitingOnPas& GetInstance();
    void PasResponseTimerFired(CSslConnectionControl& c) override;
    void PasResponse(CSslConnectionControl& c) override;
    void PasReject(CSslConnectionControl& c, const std::string& sReason) override;
    void PasSessionEnded(CSslConnectionControl& c) override;
    void ShutdownReqFromProxy(CSslConnectionControl&) override { }
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl& c) override;

private:
    Sm_EnforcedWaitingOnPas()
        : Sm("Sm_EnforcedWaitingOnPas")
    {
    }
};

// SessionRetryTimerFired is overridden in the three retry states alone, so a retry timer that is
// still running when the state changes ends in a log line.
class Sm_EnforcedWaitRetryPas : public CSslConnectionControl::Sm
{
public:
    static Sm_EnforcedWaitRetryPas& GetInstance();
    void SessionRetryTimerFired(CSslConnectionControl& c) override;
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void ShutdownReqFromProxy(CSslConnectionControl&) override { }
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;

private:
    Sm_EnforcedWaitRetryPas()
        : Sm("Sm_EnforceWaitRetryPas")
    {
    }
};

// As in Sm_EmergencyPasDisconnecting, the proxy's shutdown request is ignored because a disconnect
// is handled through Disconnected in any case.
class Sm_EnforcedPasDisconnecting : public CSslConnectionControl::Sm
{
public:
    static Sm_EnforcedPasDisconnecting& GetInstance();
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void PasSessionEnded(CSslConnectionControl&) override { }
    void ShutdownReqFromProxy(CSslConnectionControl&) override { }
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl& c) override;

private:
    Sm_EnforcedPasDisconnecting()
        : Sm("Sm_EnforcedPasDisconnecting")
    {
    }
};

// No session events are declared, so here too they are logged, in contrast to the rejected variant
// below.
class Sm_EnforcedDisconnecting : public CSslConnectionControl::Sm
{
public:
    static Sm_EnforcedDisconnecting& GetInstance();
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;

private:
    Sm_EnforcedDisconnecting()
        : Sm("Sm_EnforcedDisconnecting")
    {
    }
};

// Session events are silent while the disconnect is awaited; Disconnected, Stop and Cancel have
// bodies. Keep the empty overrides, as deleting them would turn silence into log lines.
class Sm_EnforcedDisconnectingRejected : public CSslConnectionControl::Sm
{
public:
    static Sm_EnforcedDisconnectingRejected& GetInstance();
    void Disconnected(CSslConnectionControl& c, int iCode, const std::string& sReason) override;
    void PasSessionEnded(CSslConnectionControl&) override { }
    void Stop(CSslConnectionControl& c) override;
    void Cancel(CSslConnectionControl& c) override;
    void NoMoreActiveSessions(CSslConnectionControl&) override { }

private:
    Sm_EnforcedDisconnectingRejected()
        : Sm("Sm_EnforcedDisconnectingRejected")
    {
    }
};

} // namespace statemachine
} // namespace Zav
