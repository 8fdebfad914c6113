/*
 * Turns start, stop and cancel requests and the control's reports into moves of one state,
 * m_eState. A request that cannot be carried out at once is remembered in the state itself, as
 * StoppingThenStart or CancellingThenStart, and takes effect when OnEnded sees the old connection
 * end. Start has to succeed before requests or session openings do anything.
 */
#include "vtp/VtpSslTransport.h"

namespace Zav {

bool CVtpSslTransport::Start(CSslConnectionControl& control, const CSslConnectionControl::TLinks& links,
    IVtpSslTransport* pListener, const TClientIdentification& identification)
{
    m_pListener = pListener;
    m_eState = Idle;
    m_pControl = &control;
    // Init receives this object as owner and as log, so the listener and the Idle state are set
    // first for reports made during the call.
    m_bStarted = control.Init(links, this, this, identification);
    return m_bStarted;
}

void CVtpSslTransport::Shutdown()
{
    if (!m_bStarted) {
        return;
    }
    m_bStarted = false;
    m_pControl->GetProtocol().StopAllSessions(0);
    m_pControl->GetProtocol().Deactivate();
}

void CVtpSslTransport::Restart()
{
    // The state changes before the control starts, so a report made from inside Start() is already
    // handled as Starting.
    m_eState = Starting;
    m_pControl->GetProxyList().ReloadProxyList(false);
    m_pControl->Start();
}

void CVtpSslTransport::StartRequest()
{
    if (!m_bStarted) {
        return;
    }
    switch (m_eState) {
    case Idle:
        Restart();
        break;
    case Stopping:
        // The running stop is not interrupted; OnEnded calls Restart once it is over.
        m_eState = StoppingThenStart;
        break;
    case Cancelling:
        m_eState = CancellingThenStart;
        break;
    default:
        break;
    }
}

void CVtpSslTransport::StopRequest()
{
    if (!m_bStarted) {
        return;
    }
    switch (m_eState) {
    case Up:
    case Starting:
        m_eState = Stopping;
        m_pControl->Stop();
        break;
    case StoppingThenStart:
    case Cancelling:
    case CancellingThenStart:
        // No second Stop() is sent, as an ending is already under way. The move drops a remembered
        // start, and after a cancel it makes the end reach the listener again.
        m_eState = Stopping;
        break;
    default:
        break;
    }
}

void CVtpSslTransport::CancelRequest()
{
    if (!m_bStarted) {
        return;
    }
    switch (m_eState) {
    case Up:
    case Starting:
    case Stopping:
    case StoppingThenStart:
        // Cancelling differs from Stopping in that OnEnded then returns to Idle without telling
        // the listener.
        m_eState = Cancelling;
        m_pControl->Cancel();
        break;
    case CancellingThenStart:
        m_eState = Cancelling;
        break;
    default:
        break;
    }
}

bool CVtpSslTransport::StartRtpSession(void* pContext, const std::string& sAddress, int iPort,
    uint8_t btPayloadType, int iFrameSize, int iPayloadSize, IVtpClientProtocolRxRtp* pReceiver,
    TVtpChannel** ppChannel, std::string& sError)
{
    if (!m_bStarted) {
        sError = "Transport not up";
        return false;
    }
    return m_pControl->OpenRtpSession(
        pContext, sAddress, iPort, btPayloadType, iFrameSize, iPayloadSize, pReceiver, ppChannel, sError);
}

bool CVtpSslTransport::StartTcpServerSession(void* pContext, const std::string& sAddress, int iPort,
    IVtpClientProtocolRxVtp* pReceiver, TVtpChannel** ppChannel, std::string& sError)
{
    if (!m_bStarted) {
        sError = "Transport not up";
        return false;
    }
    return m_pControl->OpenTcpServerSession(pContext, sAddress, iPort, pReceiver, ppChannel, sError);
}

void CVtpSslTransport::ProxyOperational(int iMeasuredProxyDelayMs)
{
    switch (m_eState) {
    case Starting:
        m_eState = Up;
        m_pListener->VtpUp(iMeasuredProxyDelayMs);
        break;
    case Stopping:
    case StoppingThenStart:
        // The proxy came up although a stop was already asked, so the stop is repeated and VtpUp
        // is not reported.
        m_pControl->Stop();
        break;
    case Cancelling:
    case CancellingThenStart:
        m_pControl->Cancel();
        break;
    default:
        break;
    }
}

void CVtpSslTransport::OnEnded(bool bLost, const std::string& sReason)
{
    switch (m_eState) {
    case Up:
        if (bLost) {
            // Idle is set before the listener is called, so a StartRequest made from within
            // VtpDown restarts at once instead of being ignored.
            m_eState = Idle;
            m_pListener->VtpDown();
        }
        break;
    case Starting:
        m_eState = Idle;
        m_pListener->VtpDown(sReason);
        break;
    case Stopping:
        m_eState = Idle;
        if (bLost) {
            m_pListener->VtpDown();
        } else {
            m_pListener->VtpDown(sReason);
        }
        break;
    case Cancelling:
        m_eState = Idle;
        break;
    case StoppingThenStart:
    case CancellingThenStart:
        // The listener hears nothing of the old connection's end; its next news is VtpUp or the
        // failure of the new start.
        Restart();
        break;
    default:
        break;
    }
}

void CVtpSslTransport::ConnectFailed(int, const std::string& sReason)
{
    OnEnded(false, sReason);
}

void CVtpSslTransport::ConnectionLost(int, const std::string& sReason)
{
    OnEnded(true, sReason);
}

void CVtpSslTransport::PreferredWan(int iWan)
{
    if (m_eState == Up) {
        m_pListener->PreferredWan(iWan);
    }
}

void CVtpSslTransport::ProxyWantsToStop()
{
    if (m_eState == Up) {
        m_pListener->ProxyWantsToStop();
    }
}

// Text is passed on in every state; the only condition is that Start has set a listener.
void CVtpSslTransport::ReportText(const std::string& sText)
{
    if (m_pListener != nullptr) {
        m_pListener->VtpReport(sText);
    }
}

CVtpSslTransport& GetVtpSslTransport()
{
    static CVtpSslTransport transport;
    return transport;
}

} // namespace Zav
