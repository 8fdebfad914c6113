#pragma once
// The PortalV2 world of this process: portals (the peers reached through one
// configured connection name or one listening server), the distributions
// their peers announce, the instances (one per connected peer) and the
// sessions on them. The portal list owns every portal; portals are created
// by CreatePortal, which listens on 127.0.0.1 unless told otherwise. Peers
// are served only on loopback, over a configured link whose TLS layer
// checked the peer's certificate, or from an address on the portal's
// allow-list; what a peer says of itself is a label only.
//
// Everything runs with the framework lock held: connection events come from
// the TCP engine or the configured links, configuration changes from the
// push service.
#include "framework/core/ApplicationInfo.h"
#include "framework/core/ConfigurationStore.h"
#include "framework/core/ConfiguredLinks.h"
#include "framework/core/FrameworkServices.h"
#include "framework/core/PushService.h"
#include "framework/core/TimersV2.h"
#include "framework/net/AsyncTcp64.h"
#include "framework/services/PortalMsg.h"
#include "framework/services/PortalV2.h"
#include "framework/services/StatusMessageSender.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zeq::Ng::PortalV2::_Private {

class CDistribution;
class CInstance;
class CPortal;
class CPortalList;

// What portals use of the framework; the list's defaults are the
// process-wide services, tests give their own.
struct TPortalServices
{
    Connections::CAsyncTcp64* pEngine = nullptr;
    Connections::IConfiguredLinks* pLinks = nullptr;
    Configuration::IConfigurationStore* pStore = nullptr;
    Configuration::IPushServiceRegistration* pPush = nullptr;
    TimersV2::Timers* pTimers = nullptr;
    IStatusMessageSender* pStatus = nullptr;
    TApplicationInfo application;
};

// How a portal comes into being.
struct TPortalSettings
{
    // A configured connection name; empty for a portal with its own server.
    std::string sConnectionName;
    // The server's port (0: any free one) and the address it listens on.
    uint32_t uiPort = 0;
    std::string sBindAddress = "127.0.0.1";
    // Peer addresses served beyond loopback on the portal's own server.
    std::vector<std::string> allowedPeers;
    std::string sSpecifier;
    uintptr_t uiContext = 0;
    bool bAcceptsSessions = false;
    ISessionAcceptor* pAcceptor = nullptr;
};

struct TPortalStatistics
{
    uint32_t uiPeerSessionsOpen = 0;
    uint32_t uiOwnSessionsOpen = 0;
    uint32_t uiPeerSessionsPeak = 0;
    uint32_t uiOwnSessionsPeak = 0;
    uint32_t uiPeerSessionsEnded = 0;
    uint32_t uiOwnSessionsEnded = 0;
};

class CSession
{
public:
    CSession(bool bCreatedByUs, uint64_t uiId, CInstance& instance, ISession* pCallback, uintptr_t uiContext);
    ~CSession();
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // The next id of this process's own sessions.
    static uint64_t NextOwnId();

    uint32_t uiHandle;
    bool bCreatedByUs;
    std::optional<int32_t> distributionNumber;
    uint64_t uiId;
    CInstance* pInstance;
    ISession* pCallback;
    uintptr_t uiContext;
    std::string sCreated;
    std::vector<uint8_t> request;
    TPortalStatistics& statistics;
    // Its end is being told; a CloseSession from the callback is ignored.
    bool bEnding = false;
};

class CInstance
{
public:
    CInstance(CPortal& portal, uint32_t uiConnection, bool bConfigured);
    // Deletes the sessions without callbacks.
    ~CInstance();
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    void SendIdentification(const std::string& sSpecifier);
    // "PortalVersion" is set here; false when the link took nothing.
    bool Send();
    void SendStartSession(CSession& session, const uint8_t* pRequest, uint32_t uiLength);
    void OnIdentification();
    void OnStateChange();
    void SetUp();
    void SetDown();
    void OnConnectionClosed();
    CSession* FindSession(bool bCreatedBySender, uint64_t uiId);

    CPortal& portal;
    uint32_t uiConnection;
    bool bConfigured;
    bool bConnected = true;
    int32_t iPeerVersion = 1;
    CDistribution* pDistribution = nullptr;
    bool bIdentified = false;
    std::string sRemoteAddress;
    uint32_t uiRemotePort = 0;
    std::string sComputerName;
    std::string sName;
    std::string sVersion;
    std::string sInstanceString;
    int32_t iInstanceNumber = 0;
    std::string sSpecifier;
    uint64_t uiSpecifierHash = 0;
    int32_t iPriority = 0;
    std::string sCreated;
    int32_t iSentDistributionSize = -1;
    int32_t iSentDistribution = -1;
    bool bUp = false;
    bool bAcceptsSessions = false;
    std::map<uint64_t, CSession*> ownSessions;
    std::map<uint64_t, CSession*> peerSessions;

private:
    void ReportSettingChange(const char* pszWhat);
};

class CDistribution
{
public:
    CDistribution(CPortal& portal, int32_t iNumber);
    // Puts its instances back among the portal's connections, unidentified.
    ~CDistribution();
    CDistribution(const CDistribution&) = delete;
    CDistribution& operator=(const CDistribution&) = delete;

    void Add(CInstance& instance);
    void Remove(CInstance& instance);
    bool Contains(const CInstance& instance) const;
    void Resort();
    CInstance* PickInstance();
    void OnInstanceUp();
    void OnInstanceDown();

    uint32_t uiRoundRobin;
    int32_t m_iUpInstanceCountWithHighestPriority = 0;
    std::string sCreated;
    CPortal& portal;
    int32_t iNumber;
    std::vector<CInstance*> instances;
    bool bUp = false;
};

class CPortal final : public Connections::IConfigurationConnection,
                      public Connections::IAsyncTcp64Server,
                      public Connections::IAsyncTcp64Client,
                      public TimersV2::ITimers
{
public:
    static constexpr uint32_t kServerRetryMs = 10000;

    CPortal(TPortalServices& services, const TPortalSettings& settings);
    ~CPortal();
    CPortal(const CPortal&) = delete;
    CPortal& operator=(const CPortal&) = delete;

    // Registers with the configured links or starts the server; false with
    // the reason when neither can begin.
    bool Start(std::string& sError);

    CInstance* OnConnection(uint32_t uiConnection, bool bConfigured);
    void OnData(CInstance& instance, const uint8_t* pData, uint32_t uiLength);
    void OnConnectionClosed(CInstance* pInstance);
    void AssignDistribution(CInstance& instance);
    CDistribution* PickDistribution(std::optional<int32_t> number, bool bRequireUp);
    void CheckUp();
    void SetDown();
    // Sends the start again to another up instance after a refusal with
    // State Down, else fails the session.
    void RetrySession(CSession& session, CInstance* pFailed);
    void SendIdentifications();
    // Sends the prepared message on a connection.
    bool SendOn(CInstance& instance);

    const std::string& GetName() const { return settings.sConnectionName; }
    uint32_t GetListeningPort() const { return uiListeningPort; }

    // Configured links.
    void OnLinkUp(Connections::TLinkHandle link, const std::string& sConnectionName, const std::string& sAddress,
        uint32_t uiPort) override;
    void OnLinkDown(Connections::TLinkHandle link, const std::string& sConnectionName) override;
    void OnLinkData(Connections::TLinkHandle link, const uint8_t* pData, uint32_t uiLength) override;
    // The portal's own server.
    void IAsyncTcp64ServerAccepted(uint32_t uiUser, uint32_t uiListening, uint32_t uiConnection) override;
    void IAsyncTcp64ClientClosed(uint32_t uiUser, uint32_t uiConnection, const char* pszText, uint32_t uiTextSize,
        const Connections::CAsyncTcp64Error& result) override;
    void IAsyncTcp64ClientSendBufferNotification(uint32_t, uint32_t, uint32_t, uint32_t) override { }
    void IAsyncTcp64ClientData(
        uint32_t uiUser, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength) override;
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override;

    TPortalServices& services;
    TPortalSettings settings;
    uint32_t uiHandle = 0;
    std::vector<CInstance*> connections;
    std::vector<CInstance*> upInstances;
    std::map<int32_t, CDistribution*> distributions;
    int32_t iDistributionSize = 0;
    bool bUp = false;
    uint32_t uiRoundRobin = 0;
    TPortalStatistics statistics;

private:
    bool StartServer();
    bool IsAllowedPeer(const std::string& sAddress) const;
    CInstance* FindByConnection(uint32_t uiConnection);
    void HandleSessionMessage(CInstance& instance, int32_t iV2Type, int32_t iV1Type);
    void StartPeerSession(CInstance& instance);
    void EndSession(CInstance& instance, CSession& session, bool bStop, bool bDeleteWithoutCallback);

    bool bRegistered = false;
    uint32_t uiServer = 0;
    uint32_t uiListeningPort = 0;
    TimersV2::TimerHandle retryTimer = 0;
};

class CPortalList final : public Configuration::IPushService, public IExitOnlyService
{
public:
    static CPortalList& GetInstance();

    CPortalList();
    ~CPortalList() override;

    // Before the first portal; under the framework lock.
    void SetServices(const TPortalServices& services);
    TPortalServices& GetServices() { return m_services; }

    // The portal's handle, or 0 with the reason.
    uint32_t CreatePortal(const TPortalSettings& settings, std::string& sError);
    // Deletes every portal and ends the configuration subscriptions.
    void Exit() override;

    const std::vector<CPortal*>& GetPortals() const { return m_portals; }
    CPortal* FindPortal(uint32_t uiHandle) const;
    // Own session ids count from 0 for the whole process.
    uint64_t NextOwnId() { return m_uiNextOwnId++; }
    static bool IsLiveSession(CSession* pSession);

    void OnPushValue(std::string_view, std::string_view, const Configuration::CConfigurationValue&, bool) override
    {
    }
    // Pushed changes applied: every peer hears the new identification.
    void OnPushEnd() override;

private:
    TPortalServices m_services;
    std::vector<CPortal*> m_portals;
    bool m_bSubscribed = false;
    uint64_t m_uiNextOwnId = 0;
};

} // namespace Zeq::Ng::PortalV2::_Private
