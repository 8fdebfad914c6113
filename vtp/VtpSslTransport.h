#pragma once
// The transport front between the facade and the connection control: it
// keeps the transport's up/down state across start, stop and cancel
// requests that overlap (a start asked while stopping is carried out once
// the old connection has ended), turns the control's reports into the
// facade's notifications and guards the opening of sessions with
// "Transport not up". The control's "event not handled" lines are dropped.
//
// Every operation runs under the framework lock.
#include "vtp/SslConnectionControl.h"
#include "vtp/SslConnectionControlInterfaces.h"

#include <string>

namespace Zav {

// The front's notifications, as the facade passes them on to its owner.
class IVtpSslTransport
{
public:
    virtual ~IVtpSslTransport() = default;
    virtual void VtpUp(int iMeasuredProxyDelayMs) = 0;
    // The connection was lost while up or stopping.
    virtual void VtpDown() = 0;
    // A start failed or the connection was lost before the transport was up.
    virtual void VtpDown(const std::string& sReason) = 0;
    virtual void PreferredWan(int iPreferredWanToUse) = 0;
    virtual void ProxyWantsToStop() = 0;
    virtual void VtpReport(const std::string&) { }
};

class CVtpSslTransport : public ISslConnectionControl, public ISslConnectionControlLog
{
public:
    enum EState : int {
        Idle = 0,
        Up = 1,
        Starting = 2,
        Stopping = 3,
        StoppingThenStart = 4,
        Cancelling = 5,
        CancellingThenStart = 6,
    };

    // Starts the control with the links and this front as its owner.
    bool Start(CSslConnectionControl& control, const CSslConnectionControl::TLinks& links,
        IVtpSslTransport* pListener, const TClientIdentification& identification);
    // Ends every channel of the control's protocol and marks it inactive.
    void Shutdown();
    bool IsStarted() const { return m_bStarted; }
    // Started and the control in Sm_ProxyOperational.
    bool IsProxyOperational() const { return m_bStarted && m_pControl->IsOperational(); }
    // Started and the control in Sm_ProxyOperational or Sm_ProxyWaitForSessionsToClear.
    bool CanStopSessions() const { return m_bStarted && m_pControl->IsOperationalOrWaitingForSessions(); }
    CSslConnectionControl* GetControl() { return m_pControl; }
    EState GetState() const { return m_eState; }

    // The facade's requests; nothing before a successful Start.
    void StartRequest();
    void StopRequest();
    void CancelRequest();

    bool StartRtpSession(void* pContext, const std::string& sAddress, int iPort, uint8_t btPayloadType,
        int iFrameSize, int iPayloadSize, IVtpClientProtocolRxRtp* pReceiver, TVtpChannel** ppChannel,
        std::string& sError);
    bool StartTcpServerSession(void* pContext, const std::string& sAddress, int iPort,
        IVtpClientProtocolRxVtp* pReceiver, TVtpChannel** ppChannel, std::string& sError);

    // ISslConnectionControl
    void ProxyOperational(int iMeasuredProxyDelayMs) override;
    void ConnectFailed(int iReasonCode, const std::string& sReason) override;
    void ConnectionLost(int iReasonCode, const std::string& sReason) override;
    void PreferredWan(int iWan) override;
    void ProxyWantsToStop() override;
    void ReportText(const std::string& sText) override;

private:
    void Restart();
    // The end of a connection: ConnectFailed and ConnectionLost.
    void OnEnded(bool bLost, const std::string& sReason);

    bool m_bStarted = false;
    CSslConnectionControl* m_pControl = nullptr;
    IVtpSslTransport* m_pListener = nullptr;
    EState m_eState = Idle;
};

// The process-wide front.
CVtpSslTransport& GetVtpSslTransport();

} // namespace Zav
