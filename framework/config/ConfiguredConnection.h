#pragma once
// TCP connections named in the configuration instead of in code: servers
// (listening ports, section "Connections\tcp\Server") and links (outbound
// connections, sections "Connections\tcp\links" and
// "\zeq.ng.framework\Connections\tcp\links"). An application registers a
// callback object for a name; the entries of that name are then started,
// kept up (retried every 10000 ms), followed through configuration changes,
// and reported as status messages. CInboundTcpConnections and
// COutboundTcpConnections do the TCP work on the framework's engine.
//
// Public operations take the framework lock (Send excepted); the engine,
// the push service and the timers call in with it held.
#include "framework/config/ConfiguredLinkSettings.h"
#include "framework/config/PushService.h"
#include "framework/config/SignallingStatistics.h"
#include "framework/config/StatusMessage.h"
#include "framework/core/Timers.h"
#include "framework/net/AsyncTcp64.h"
#include "framework/net/Ssl.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace Zeq::Ng::Connections {

// An application's side of its configured connections.
class IConfigurationConnection
{
public:
    // A connection of the registered name is ready; the user may set a value
    // that comes back with the other calls for this connection.
    virtual void OnConnected(uint32_t uiConnection, const std::string& sName, const std::string& sAddress,
        uint32_t uiPort, bool bFlowControl, uintptr_t& uiUserValue)
        = 0;
    virtual void OnClosed(uintptr_t uiUserValue, uint32_t uiConnection, const std::string& sName,
        const std::string& sAddress, uint32_t uiPort, bool bFlowControl)
        = 0;
    virtual void OnData(uintptr_t uiUserValue, uint32_t uiConnection, const std::string& sName,
        const std::string& sAddress, uint32_t uiPort, bool bFlowControl, const uint8_t* pData,
        uint32_t uiLength)
        = 0;

protected:
    ~IConfigurationConnection() = default;
};

// Where the state reports go (the FCR message connection unless replaced).
class IConfiguredStatusSender
{
public:
    virtual ~IConfiguredStatusSender() = default;
    virtual void SendStatusMessage(CStatusMessage& message, const char* pszConcerningComputer,
        int32_t iConcerningProcess, int32_t iConcerningInstance)
        = 0;
};

// One configured server or link.
struct TConfiguredLink
{
    enum EKind : uint32_t { eServer = 1, eLink = 2 };
    enum EState : uint32_t { eIdle = 0, eConnected = 1, eClosed = 2 };

    uint32_t uiKind = eLink;
    std::string sAddress;
    std::string sName;
    uint32_t uiPort = 0;
    uint32_t uiHandle = 0;
    uint32_t uiState = eIdle;
    bool bRegistered = false;
    bool bFlowControl = false;
    uint32_t uiMaxAcceptSockets = 15;
    uint32_t uiMinAcceptSockets = 10;
    uint32_t uiConnectionType = 0;
    bool bDisabled = false;
    bool bWatchdogStatusOff = false;
    bool bGuardOff = false;
    TPeerIdentification peer;
    bool bPeerFetched = false;
    std::string sSection;
    IConfigurationConnection* pUser = nullptr;
    TClientTlsSettings clientTls;
    TServerTlsSettings serverTls;
};

// One TCP connection of a configured entry.
struct TLinkConnection
{
    std::string sName;
    // The configured address; for an accepted connection the peer's.
    std::string sAddress;
    uint32_t uiPort = 0;
    bool bFlowControl = false;
    bool bServerSide = false;
    bool bListening = false;
    bool bConnected = false;
    bool bPublicAddress = false;
    uint32_t uiListening = 0;
    IConfigurationConnection* pUser = nullptr;
    uintptr_t uiUserValue = 0;
    bool bWatchdogStatusOff = false;
    // A link's TLS: what the entry asks for, the layer instance and whether
    // its handshake has completed.
    TClientTlsSettings clientTls;
    bool bTls = false;
    uint32_t uiLayer = 0;
    bool bTlsEstablished = false;
};

class CConfigurationConnection;

class CInboundTcpConnections final : public IAsyncTcp64Server, public IAsyncTcp64Client
{
public:
    CInboundTcpConnections(CConfigurationConnection& owner, CAsyncTcp64& engine)
        : m_owner(owner)
        , m_engine(engine)
    {
    }
    void StartServer(TConfiguredLink& row);
    void AttachUser(const std::string& sName, IConfigurationConnection* pUser);
    void CloseByName(const std::string& sName, bool bClose, bool bNotify);
    void StopListening(const std::string& sName);
    bool OwnsConnection(uint32_t uiConnection) const { return m_connections.count(uiConnection) != 0; }
    bool Send(uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength, CAsyncTcp64Error* pError);
    void GetConnected(std::vector<TStatisticsConnection>& connections) const;

    void IAsyncTcp64ServerAccepted(uint32_t uiUser, uint32_t uiListening, uint32_t uiConnection) override;
    void IAsyncTcp64ClientClosed(uint32_t uiUser, uint32_t uiConnection, const char* pszText,
        uint32_t uiTextSize, const CAsyncTcp64Error& result) override;
    void IAsyncTcp64ClientSendBufferNotification(uint32_t, uint32_t, uint32_t, uint32_t) override { }
    void IAsyncTcp64ClientData(
        uint32_t uiUser, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength) override;

private:
    CConfigurationConnection& m_owner;
    CAsyncTcp64& m_engine;
    std::map<uint32_t, TLinkConnection> m_connections;
};

class COutboundTcpConnections final : public IAsyncTcp64ClientOutbound, public _Private::Ssl::ISsl
{
public:
    COutboundTcpConnections(CConfigurationConnection& owner, CAsyncTcp64& engine)
        : m_owner(owner)
        , m_engine(engine)
    {
    }
    void Connect(TConfiguredLink& row);
    void AttachUser(uint32_t uiConnection, IConfigurationConnection* pUser, bool bWatchdogStatusOff);
    void Disconnect(uint32_t uiConnection, bool bClose, bool bNotify);
    bool OwnsConnection(uint32_t uiConnection) const { return m_connections.count(uiConnection) != 0; }
    bool Send(uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength, CAsyncTcp64Error* pError);
    void GetConnected(std::vector<TStatisticsConnection>& connections) const;

    void IAsyncTcp64ClientClosed(uint32_t uiUser, uint32_t uiConnection, const char* pszText,
        uint32_t uiTextSize, const CAsyncTcp64Error& result) override;
    void IAsyncTcp64ClientSendBufferNotification(uint32_t, uint32_t, uint32_t, uint32_t) override { }
    void IAsyncTcp64ClientData(
        uint32_t uiUser, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength) override;
    void IAsyncTcp64ClientOutboundConnected(uint32_t uiUser, uint32_t uiConnection) override;
    void IAsyncTcp64ClientOutboundConnectFailed(uint32_t uiUser, uint32_t uiConnection, const char* pszText,
        uint32_t uiTextSize, const CAsyncTcp64Error& result) override;

    // The TLS layer of a link with "ConnectionType" 3.
    void OnData(uint32_t uiLayer, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength) override;
    bool OnTransmit(uint32_t uiLayer, uint32_t uiConnection, CAsyncTcp64Error* pError, const uint8_t* pData,
        uint32_t uiLength) override;
    void OnFailed(uint32_t uiLayer, uint32_t uiConnection) override;
    void OnEstablished(uint32_t uiLayer, uint32_t uiConnection) override;

private:
    CConfigurationConnection& m_owner;
    CAsyncTcp64& m_engine;
    std::map<uint32_t, TLinkConnection> m_connections;
};

class CConfigurationConnection final : public Configuration::IPushServiceSet,
                                       public Configuration::IPushService,
                                       public Timers::ITimers,
                                       public IStatisticsSource
{
public:
    static constexpr uint32_t kRetryMs = 10000;
    static constexpr int32_t kStatusState = 1390;
    static constexpr int32_t kStatusEnabled = 1771;

    // On the framework's TCP engine, reporting through the FCR message connection.
    static CConfigurationConnection& GetInstance();

    CConfigurationConnection(CAsyncTcp64& engine, IConfiguredStatusSender* pStatusSender = nullptr);
    ~CConfigurationConnection();
    CConfigurationConnection(const CConfigurationConnection&) = delete;
    CConfigurationConnection& operator=(const CConfigurationConnection&) = delete;

    // Loads the three sections and the machines tree; starts nothing.
    bool Init();
    void Exit();
    // True when an enabled entry of the name was started.
    bool Register(const std::string& sName, IConfigurationConnection* pUser);
    bool Unregister(const std::string& sName, bool bStop, bool bClose, bool bNotify);
    bool Send(uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength, CAsyncTcp64Error* pError);
    // Takes the statistics object; it hears of every connection from now on.
    void AddStatistics(std::unique_ptr<CConfigurationConnectionSignalingStatistics> pStatistics);

    // Section subscriptions (the identity is the section's settings object).
    Configuration::CConfigItemList* IPushServiceSetCreate(
        uintptr_t uiIdentity, const std::string& sKey) override;
    void IPushServiceSetChange(uintptr_t uiIdentity, const std::string& sKey,
        const Configuration::CConfigItemList* pOld, const Configuration::CConfigItemList& newRecord) override;
    void IPushServiceSetDelete(
        uintptr_t uiIdentity, const std::string& sKey, const Configuration::CConfigItemList& old) override;
    void IPushServiceSetEnd(uintptr_t) override { }
    void IPushServiceSetRelease(
        uintptr_t uiIdentity, const std::string& sKey, Configuration::CConfigItemList* pRecord) override;
    // The machines tree.
    void OnPushValue(std::string_view sKey, std::string_view sValueName,
        const Configuration::CConfigurationValue& value, bool bDeleted) override;
    void OnTimer(uintptr_t uiKey) override;

    bool GetStatistics(uint32_t uiConnection, uint64_t& ui64Received, uint64_t& ui64Sent) override;
    void GetConnected(
        std::vector<TStatisticsConnection>& inbound, std::vector<TStatisticsConnection>& outbound) override;

    // From the inbound and outbound objects.
    bool OnInboundConnected(const TLinkConnection& server, TLinkConnection& accepted, uint32_t uiConnection);
    void OnOutboundConnected(TLinkConnection& record, uint32_t uiConnection);
    void OnConnectFailed(const TLinkConnection& record);
    void OnClosed(const TLinkConnection& record, uint32_t uiConnection);
    void ReportState(const TConfiguredLink& row);
    void ReportStartFailure(const TConfiguredLink& row, const std::string& sError);
    void SetRowTimer(const TConfiguredLink& row, uint32_t uiMs);

    static const char* StateName(uint32_t uiState);
    // The machine of an address and the application instance on a machine's port, from "\tooling\machines".
    bool FindMachine(const std::string& sAddress, std::string& sMachine) const;
    bool FindApplication(
        const std::string& sMachine, uint32_t uiPort, std::string& sApplication, int32_t& iInstance) const;
    const TConfiguredLink* FindRow(
        const std::string& sName, const std::string& sAddress, uint32_t uiPort) const;

private:
    using TRowKey = std::tuple<std::string, std::string, uint32_t>;

    static TRowKey KeyOf(const std::string& sName, const std::string& sAddress, uint32_t uiPort);
    TConfiguredLink* Find(const std::string& sName, const std::string& sAddress, uint32_t uiPort);
    TConfiguredLink* FindByTimerKey(uintptr_t uiKey);
    static void Fill(
        TConfiguredLink& row, const CConfiguredLinkSettings& settings, const std::string& sSection);
    void LoadSection(const std::string& sKey, CConfiguredLinkSettings& settings);
    void LoadMachines();
    void OnMachineValue(
        const std::string& sKey, const std::string& sValueName, const std::string& sText, bool bDeleted);
    void Start(TConfiguredLink& row);
    void TakeDown(TConfiguredLink& row, bool bStopListening);
    void Send1390(const TConfiguredLink& row, int32_t iType, const std::string& sText);
    void SendReport(CStatusMessage& message, const TConfiguredLink* pConcerning);

    CAsyncTcp64& m_engine;
    IConfiguredStatusSender* m_pStatusSender;
    bool m_bInitialised = false;
    CConfiguredLinkSettings m_serverSettings {true};
    CConfiguredLinkSettings m_linkSettings {false};
    CConfiguredLinkSettings m_frameworkLinkSettings {false};
    std::map<TRowKey, std::unique_ptr<TConfiguredLink>> m_rows;
    std::map<std::string, IConfigurationConnection*> m_registrations;
    std::vector<std::unique_ptr<CConfigurationConnectionSignalingStatistics>> m_statistics;
    CInboundTcpConnections m_inbound {*this, m_engine};
    COutboundTcpConnections m_outbound {*this, m_engine};
    std::map<std::string, std::string> m_machineByAddress;
    std::set<std::pair<std::string, std::string>> m_machines;
    std::map<std::pair<std::string, uint32_t>, std::pair<std::string, int32_t>> m_applicationPorts;
};

} // namespace Zeq::Ng::Connections
