#pragma once
// The services of the later framework subsystems as the framework context
// calls them during Init, Start and Exit: configuration, connections,
// resolver, database, service clients and the status-message connection.
// Each subsystem implements its interface and plugs its object into the
// context's TFrameworkServices before the framework starts; until then the
// context holds a switched-off service whose operations succeed and do
// nothing (SwitchedOffServices.h). The context calls every operation on the
// user-interface thread; which lock it holds is said per operation.
#include "framework/core/ApplicationInfo.h"
#include "framework/core/ConfigurationStore.h"
#include "framework/core/PushService.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng {

// The configuration front object, its store and its push service.
class IConfigurationService
{
public:
    virtual ~IConfigurationService() = default;
    // Under the framework lock; on false GetErrorText says why.
    virtual bool Init() = 0;
    virtual std::string GetErrorText() const = 0;
    // Connects to the management service; only with bManagementService.
    // Without the framework lock.
    virtual bool Start() = 0;
    // Under the framework lock; safe without Init and twice.
    virtual void Exit() = 0;
    virtual Configuration::IConfigurationStore& GetStore() = 0;
    virtual Configuration::IPushServiceRegistration& GetPushService() = 0;
    // Starts the log and trace service with the configured trace switches
    // (the entries below "storage\trace\activities\activity" and
    // "...\applicationpart") and follows their changes. Under the framework lock.
    virtual void StartLogTrace() = 0;
    // Ends that and the log and trace service's configured part; safe
    // without StartLogTrace and twice.
    virtual void ExitLogTrace() = 0;
};

// The TCP engine of the framework connections.
class ITcpService
{
public:
    virtual ~ITcpService() = default;
    // False when the engine runs already or cannot start.
    virtual bool Init() = 0;
    virtual void Exit() = 0;
};

// The UDP service.
class IUdpService
{
public:
    virtual ~IUdpService() = default;
    virtual bool Init() = 0;
    virtual void Exit() = 0;
};

// The TLS client of the connections; it needs nothing at exit.
class ITlsClientService
{
public:
    virtual ~ITlsClientService() = default;
    virtual bool Init() = 0;
};

// The configured-connection service: the named links of the configuration.
class IConfiguredConnectionService
{
public:
    virtual ~IConfiguredConnectionService() = default;
    virtual bool Start() = 0;
    // Safe without Start and twice.
    virtual void Stop() = 0;
};

// The old resolver with its worker thread, which takes the framework lock
// while it handles a query: Stop is called with the framework lock released.
class IOldResolverService
{
public:
    virtual ~IOldResolverService() = default;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
};

// The status-message connection (FCR). With status messages off nothing
// leaves the process.
class IStatusMessageService
{
public:
    enum EStatusType : int32_t { eUnattended = 3 };

    virtual ~IStatusMessageService() = default;
    virtual bool Init(const TApplicationInfo& application) = 0;
    // Without the framework lock.
    virtual void Exit() = 0;
    // One status message with a text field. Any thread.
    virtual void SendStatus(EStatusType eType, uint32_t uiStatusCode, const std::string& sText) = 0;
    // One status message with a key text field, about a peer computer and
    // process: the key tells this occurrence from others of the code. Any thread.
    virtual void SendKeyStatus(EStatusType eType, uint32_t uiStatusCode, uint32_t uiKeyField,
        const std::string& sKeyText, const std::string& sConcerningComputer, int32_t iConcerningProcess)
        = 0;
};

// Init and Exit of a service, for the database, the DbsV2 connection pools,
// the RDC and the resource controller (under the framework lock).
class IStartStopService
{
public:
    virtual ~IStartStopService() = default;
    virtual bool Init() = 0;
    virtual void Exit() = 0;
};

// The version-server client.
class IVersionServerService
{
public:
    virtual ~IVersionServerService() = default;
    virtual void Request() = 0;
    // Waits for the answer; called with the framework lock released.
    virtual uint32_t WaitForResult() = 0;
    virtual void Exit() = 0;
};

// The message-queue sender: its stop is asked under the framework lock and
// awaited without it.
class IMessageQueueService
{
public:
    virtual ~IMessageQueueService() = default;
    // Reads its configuration and creates its destinations; the framework
    // does not stop for its result.
    virtual bool Init() = 0;
    virtual void RequestStop() = 0;
    virtual void WaitStopped() = 0;
    virtual void Exit() = 0;
};

// Services the context only stops: the mail service (without the framework
// lock) and the PortalV2 portal list (emptied under it).
class IExitOnlyService
{
public:
    virtual ~IExitOnlyService() = default;
    virtual void Exit() = 0;
};

// The services the context calls. Each pointer is set (to a switched-off
// service until its subsystem plugs in the real one); change them only
// before the framework starts.
struct TFrameworkServices
{
    IConfigurationService* pConfiguration;
    ITcpService* pTcp;
    IUdpService* pUdp;
    ITlsClientService* pTlsClient;
    IConfiguredConnectionService* pConfiguredConnections;
    IOldResolverService* pOldResolver;
    IStatusMessageService* pStatusMessages;
    IStartStopService* pDatabase;
    IStartStopService* pConnectionPools;
    IStartStopService* pResourceController;
    IStartStopService* pRdc;
    IStartStopService* pItemOperations;
    IVersionServerService* pVersionServer;
    IMessageQueueService* pMessageQueue;
    IExitOnlyService* pMail;
    IExitOnlyService* pPortalList;
    IStartStopService* pNetworkStorage;
};

// Every service switched off.
TFrameworkServices MakeSwitchedOffServices();

} // namespace Zeq::Ng
