#pragma once
// The connection control turns a start request of the transport front into
// an operational TLS connection to one proxy: it picks the proxy (an
// enforced one, else the normal list, else the emergency list), connects to
// it on port 443, tests UDP, probes the connection with echoes on the
// control channel and runs the PAS exchange, whose answer refreshes the
// stored lists and settings. Every event goes to the current state object
// (ConnectionStates.h); this class hosts the machine, the operations the
// states call, the six timers and the interfaces through which events come.
//
// No lock of its own: every entry point is called under the framework lock
// (the front, the TLS connector, the client protocol, the timers and the
// UDP tests all hold it), one at a time.
#include "vtp/OsInterfaces.h"
#include "vtp/PASClientMessage.h"
#include "vtp/PasExchange.h"
#include "vtp/ProxyFailedInfoTable.h"
#include "vtp/ProxyList.h"
#include "vtp/SslConnectionControlInterfaces.h"
#include "vtp/SslConnector.h"
#include "vtp/VtpClientProtocol.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace Zav {

class CSslConnectionControl : public ISslConnector,
                              public IVtpClientProtocolEcho,
                              public IVtpClientProtocolRxVtp,
                              public IVtpClientProtocolReport,
                              public IVtpClientProtocolTx,
                              public IApplicationTimers,
                              public IUdpPortTest,
                              public IUdpRateTest
{
public:
    class Sm;

    enum ETimer : int {
        EchoTimer = 0,
        PasResponseTimer,
        IdleReportTimer,
        SessionRetryTimer,
        ConnectTimer,
        LastPacketOutEchoTimer,
    };
    static constexpr int kTimerCount = 6;
    static constexpr int kProxyPort = 443;
    static constexpr int kDefaultProbePackets = 50;
    static constexpr int kDefaultProbePayloadBytes = 42;
    // The sequence byte and the 32-bit send time must fit.
    static constexpr int kMinProbePayloadBytes = 5;

    // The platform links; not owned.
    struct TLinks
    {
        IOs_Configuration* pConfiguration = nullptr;
        IOs_UtcTime* pUtcTime = nullptr;
        IOs_ApplicationTimers* pTimers = nullptr;
        IOs_SslConnector* pConnector = nullptr;
        IUdpPortTestContext* pPortTest = nullptr;
        IUdpRateTestContext* pRateTest = nullptr;
    };

    CSslConnectionControl();
    virtual ~CSslConnectionControl() = default;
    CSslConnectionControl(const CSslConnectionControl&) = delete;
    CSslConnectionControl& operator=(const CSslConnectionControl&) = delete;

    // Starts in state Idle with the protocol and both lists initialised.
    bool Init(const TLinks& links, ISslConnectionControl* pTransport, ISslConnectionControlLog* pLog,
        const TClientIdentification& identification);

    // Open a channel on the operational connection; false with "No proxy
    // operational" or "All sessions are in use".
    bool OpenRtpSession(void* pContext, const std::string& sAddress, int iPort, uint8_t btPayloadType, int iFrameSize,
        int iPayloadSize, IVtpClientProtocolRxRtp* pReceiver, TVtpChannel** ppChannel, std::string& sError);
    bool OpenTcpServerSession(void* pContext, const std::string& sAddress, int iPort, IVtpClientProtocolRxVtp* pReceiver,
        TVtpChannel** ppChannel, std::string& sError);

    // The front's requests, as events to the current state.
    virtual void Start();
    virtual void Stop();
    virtual void Cancel();

    // The port of every proxy (443; tests use a stand-in's).
    void SetProxyPort(int iPort) { m_iProxyPort = iPort; }

    const char* GetStateName() const;
    // In Sm_ProxyOperational.
    bool IsOperational() const;
    // In Sm_ProxyOperational or Sm_ProxyWaitForSessionsToClear.
    bool IsOperationalOrWaitingForSessions() const;
    CVtpClientProtocol& GetProtocol() { return m_protocol; }
    CProxyList& GetProxyList() { return m_proxyList; }
    CProxyFailedInfoTable& GetFailures() { return m_failures; }
    int GetConnection() const { return m_iConnection; }
    // Bytes sent on the connection to the proxy that still wait in the
    // client to go out.
    size_t GetUnsentBytes();
    int GetProbePackets() const { return m_iProbePackets; }
    int GetProbePayloadBytes() const { return m_iProbePayloadBytes; }

    // ISslConnector
    void Connected(int iHandle, int* pUserValue) override;
    void ConnectError(int iHandle, int* pUserValue, int iErrorCode, const std::string& sText) override;
    void Disconnected(int iHandle, int* pUserValue, int iErrorCode, const std::string& sText) override;
    void DataReceived(int iHandle, int* pUserValue, const uint8_t* pData, unsigned uiLength) override;
    // IVtpClientProtocolEcho
    void EchoResponse(int iConnection, const uint8_t* pData, unsigned uiLength) override;
    // IVtpClientProtocolRxVtp (the PAS channel)
    void OnSessionEnded(TVtpChannel* pChannel, void* pContext, int iCode, const std::string& sReason) override;
    void OnData(TVtpChannel* pChannel, void* pContext, const uint8_t* pData, unsigned uiLength) override;
    void OnConnected(TVtpChannel* pChannel, void* pContext) override;
    void OnConnectFailed(TVtpChannel* pChannel, void* pContext, int iCode, const std::string& sReason) override;
    void OnRefused(TVtpChannel* pChannel, void* pContext) override;
    void OnStopRequest(TVtpChannel* pChannel, void* pContext) override;
    // IVtpClientProtocolReport
    void ReportText(const std::string& sText) override;
    void PreferredWanUpdate(int iPreferredWan) override;
    void ShutdownRequested() override;
    void NoMoreActiveSessions() override;
    // IVtpClientProtocolTx
    void Send(int iConnection, const uint8_t* pData, unsigned uiLength) override;
    // IApplicationTimers
    void OnTimer(int iTimerId) override;
    // IUdpPortTest, IUdpRateTest
    void UdpPortTestFailed(const std::string& sReason) override;
    void UdpPortTestSuccess(int iPort) override;
    void UdpRateTestFailed(const std::string& sReason) override;
    void UdpRateTestSuccess(int iPacketsSent, int iPacketsLost, int iPacketsOutOfSequence, int iAvgRttMs) override;

    // ---- used by the states
    void GoTo(Sm& state) { m_pState = &state; }
    Sm& State() { return *m_pState; }
    ISslConnectionControl& Transport() { return *m_pTransport; }
    void Log(const std::string& sLine);
    // The proxy selection of a start from Idle.
    void SelectProxy();
    // A TLS connection to the current proxy; false with the reason (reported).
    bool ConnectToProxy(std::string& sReason);
    // The next emergency proxy becomes the current one; false when none.
    bool NextEmergencyProxy();
    void ReportIdleFailure(const std::string& sText);
    void ArmTimer(ETimer eTimer);
    void CancelTimer(ETimer eTimer);
    void SetupProbing();
    void SendProbe();
    // The answer to a probe; after the last one the run is evaluated.
    void OnProbeAnswer(const uint8_t* pData, unsigned uiLength);
    bool EvaluateProbe();
    void StartProbing();
    void SendPasRequest();
    void ApplyPasResponse();
    // Opens the PAS channel: accepted goes to pAccepted, refused to
    // pRefused with a disconnect.
    void OpenPasSession(Sm& accepted, Sm& refused);
    void ClosePasSession();
    // Disconnects the current connection; nothing without one.
    void Disconnect(const std::string& sReason);
    void ResetConnection();
    // Stop or Cancel before operation: cancel the timers, disconnect.
    void StopRequest(bool bCancel, std::initializer_list<ETimer> timers);
    void GoOperational(bool bReportPreferredWan);
    void ResetEmergencyList() { m_emergencyList.Reset(); }

    std::string m_sProxyAddress;
    std::string m_sServiceName;
    int m_iMaxRoundtrip = 0;
    int m_iPasSessionRetries = 0;
    int m_iPasChannel = 0;
    IUdpPortTestContext* m_pPortTest = nullptr;
    IUdpRateTestContext* m_pRateTest = nullptr;
    CEmergencyProxyList m_emergencyList;

private:
    int m_iConnection = 0;
    int m_iProxyPort = kProxyPort;
    bool m_bPreferredWanKnown = false;
    int m_iPreferredWan = 0;
    int m_iProbesSent = 0;
    int m_iProbePackets = kDefaultProbePackets;
    int m_iProbePayloadBytes = kDefaultProbePayloadBytes;
    int m_iRoundtripSum = 0;

    IOs_SslConnector* m_pConnector = nullptr;
    IOs_Configuration* m_pConfiguration = nullptr;
    IOs_ApplicationTimers* m_pTimers = nullptr;
    ISslConnectionControlLog* m_pLog = nullptr;
    ISslConnectionControl* m_pTransport = nullptr;
    std::string m_sConnectErrorText;
    CProxyList m_proxyList;
    Sm* m_pState;
    CVtpClientProtocol m_protocol;
    Zeq::Ng::Connections::Zav::CPASClientMessage m_pasMessage;
    CProxyFailedInfoTable m_failures;
    TClientIdentification m_identification;
    std::string m_sIdleReportText;
};

// The process-wide control.
CSslConnectionControl& GetSslConnectionControl();

} // namespace Zav
