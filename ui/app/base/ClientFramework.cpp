/*
 * Brings the framework up for this client and offers checks on its timers, threads and settings
 * store. StartClientFramework is the entry: it applies the options, plugs in the services and then
 * initialises the root, in that order, because plugging already reads the options. The services
 * are framework singletons or function-local statics, handed over as plain pointers that stay
 * valid until the program's static objects are destroyed. The remaining functions stand alone and
 * can be called separately.
 */
#include "ui/app/base/ClientFramework.h"

#include "framework/core/FrameworkContext.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/FrameworkOptions.h"
#include "framework/core/ThreadPool.h"
#include "framework/core/Zeq.h"
#include "framework/core/ZeqBase.h"
#include "framework/core/LogTrace.h"
#include "framework/core/Storage.h"
#include "framework/core/SwitchedOffServices.h"
#include "framework/core/Timers.h"
#include "framework/core/TimersV2.h"
#include "framework/net/ConnectionServices.h"
#include "framework/net/DnsQueryService.h"
#include "framework/net/Udp.h"
#include "framework/services/AesV2.h"
#include "framework/services/ConnectionPool.h"
#include "framework/services/ItemOperations.h"
#include "framework/services/odbc/Dbs.h"
#include "framework/services/MQSender.h"
#include "framework/services/Mail.h"
#include "framework/services/Portal.h"
#include "framework/services/Rdc.h"
#include "framework/services/StatusMessageSender.h"
#include "framework/services/VersionServer.h"
#include "framework/services/ManagementServerConnection.h"
#include "framework/services/ResourceController.h"
#include "platform/Event.h"
#include "platform/ui/ModalLockCheck.h"
#include "ui/app/base/ClientConfiguration.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace Zeq::Ng {
namespace {

// Fires once in each service; the timer threads call with the framework lock held.
class CTimerProbe final : public Timers::ITimers, public TimersV2::ITimers
{
public:
    // The two services call different overloads, which is how the probe tells them apart.
    void OnTimer(uintptr_t) override { Fired(bTimersFired); }
    void OnTimer(TimersV2::TimerHandle, uintptr_t) override { Fired(bTimersV2Fired); }

    // Manual reset keeps the event set, so a wait that begins after both timers fired still
    // succeeds.
    Platform::CEvent bothFired {Platform::EEventReset::Manual};

private:
    // Plain flags suffice because both timer threads hold the framework lock here; the second one
    // to arrive sets the event.
    void Fired(bool& bFlag)
    {
        bFlag = true;
        if (bTimersFired && bTimersV2Fired) {
            bothFired.Set();
        }
    }

    bool bTimersFired = false;
    bool bTimersV2Fired = false;
};

// The framework's UDP listeners.
class CClientUdp final : public IUdpService
{
public:
    // Upper limit for the wait, so that a stuck listener delays the exit by five seconds and does
    // not block it for good.
    static constexpr uint32_t kListenerEndMs = 5000;

    bool Init() override { return CUdp::GetInstance().Init(); }
    // Called under the framework lock; the listener threads take it for their
    // last callbacks, so it is released while they end.
    void Exit() override
    {
        // Exit is called with the lock still held; the release comes after it and lasts to the end
        // of the function. Waiting without the release would hold up the very threads waited for.
        CUdp::GetInstance().Exit();
        Synchronization::CFrameworkLockRelease release;
        if (!CUdp::GetInstance().WaitForListeners(kListenerEndMs)) {
            LogTrace::CLogTrace::GetInstance().Log("UDP listeners still running after the framework's exit");
        }
    }
};

} // namespace

// Must run before PlugClientServices when given the framework's own options, since that function
// reads them while it builds the services.
void ApplyClientFrameworkOptions(TFrameworkOptions& options)
{
    options.bSplash = false;
    options.bManagementService = false;
    options.bStatusMessages = false;
    options.bNoDuplicateInstanceGuard = true;
    options.bNoVersionServer = true;
}

// The statics are built on the first call, and their constructor arguments count just then; a
// later call assigns the same objects again. pStatusMessages must already be set by the caller.
void PlugClientServices(TFrameworkServices& services)
{
    CFrameworkContext::GetInstance().SetAesV2(&Encryption::_Private::AesImplementation::GetInstance());
    // Built before the statics that use it and therefore destroyed after them. The same holds for
    // links further down.
    static CClientConfiguration configuration;
    services.pConfiguration = &configuration;
    static Connections::CTcpService tcp;
    services.pTcp = &tcp;
    static CClientUdp udp;
    services.pUdp = &udp;
    static Connections::CTlsClientService tlsClient;
    services.pTlsClient = &tlsClient;
    services.pOldResolver = &DnsOld::GetDnsQueryService();
    // Both stay idle until a database or a pool is configured.
    services.pDatabase = &Database::Dbs::CDbs::GetInstance();
    services.pConnectionPools = &DbsV2::ConnectionPool::Private::CConnectionPoolImplementation::GetInstance();
    // No "connections\msmq" entry exists in this client: the sender starts
    // and stops idle.
    services.pMessageQueue = &Connections::MQ::_Private::CMQSender::GetInstance();
    // No portal is created and the mail proxy's portal is never set: both
    // only end at exit.
    services.pMail = &Mail::_Private::CMail::GetInstance();
    services.pPortalList = &PortalV2::_Private::CPortalList::GetInstance();

    // Until the connection subsystems plug in their links, no configured
    // link exists: the controller and the remote channel stay idle.
    static CSwitchedOffLinks links;
    const TApplicationInfo& application = CFrameworkContext::GetInstance().GetApplicationInfo();
    // Dereferences pStatusMessages, which is not assigned in this function.
    static ResourceController::CResourceController resourceController(
        configuration, links, *services.pStatusMessages, application);
    services.pResourceController = &resourceController;
    static Connections::CManagementServerConnection remoteChannel(
        links, application, Timers::CTimers::GetInstance());
    Storage::CStorage::GetInstance().SetRemoteChannel(&remoteChannel);
    // Asked only when the options switch the version check on, which this
    // client does not; the server's host and port are settings.
    VersionServer::_Private::TVersionServerSettings versionSettings;
    versionSettings.pStore = &configuration.GetStore();
    // The global options, as ApplyClientFrameworkOptions left them when called from
    // StartClientFramework.
    const TFrameworkOptions& options = GetFrameworkOptions();
    versionSettings.sAppSpecificInfo = options.sVersionAppSpecificInfo;
    CFrameworkContext::GetInstance().GetVersion(versionSettings.uiMajor, versionSettings.uiMinor, versionSettings.uiBuild);
    static VersionServer::_Private::CVersionServer versionServer(Connections::CTcp::GetInstance(),
        TimersV2::_Private::TimersImplementation::GetInstance(), GetFcrStatusSender(), CThreadPool::GetInstance(),
        application, versionSettings);
    services.pVersionServer = &versionServer;
    // Inert while the management-service connection is off, as it is here.
    ItemOperations::TItemOperationsServices itemServices;
    // Shares the links, store, push service, timers and status sender with the Rdc service below,
    // so both see the same configuration.
    itemServices.pLinks = &links;
    itemServices.pStore = &configuration.GetStore();
    itemServices.pPush = &configuration.GetPushService();
    itemServices.pTimers = &TimersV2::_Private::TimersImplementation::GetInstance();
    itemServices.pStatus = &GetFcrStatusSender();
    itemServices.sApplicationName = application.sName;
    // False after ApplyClientFrameworkOptions, which keeps this service inert.
    itemServices.bManagementService = options.bManagementService;
    static ItemOperations::CItemOperations itemOperations(itemServices);
    services.pItemOperations = &itemOperations;
    // No "Rdc" section here: it starts without links and ends at exit.
    Rdc::TRdcServices rdcServices;
    rdcServices.pLinks = &links;
    rdcServices.pStore = &configuration.GetStore();
    rdcServices.pPush = &configuration.GetPushService();
    rdcServices.pTimers = &TimersV2::_Private::TimersImplementation::GetInstance();
    rdcServices.pStatus = &GetFcrStatusSender();
    rdcServices.sApplicationName = application.sName;
    static Rdc::CRdc rdc(rdcServices);
    services.pRdc = &rdc;
}

bool StartClientFramework(std::string& sError)
{
    // Lets the window layer ask whether the current thread holds the framework lock. A modal loop
    // entered with it held would keep the timer and listener threads waiting for their callbacks.
    Platform::SetModalLockCheck(
        [] { return Synchronization::CSynchronization::GetMutex().IsHeldByCurrentThread(); });
    ApplyClientFrameworkOptions(GetFrameworkOptions());
    PlugClientServices(CFrameworkContext::GetInstance().GetServices());
    CZeq& root = CZeq::GetInstance();
    if (root.InitZeqFramework()) {
        // Logged after the start has succeeded; on failure the caller gets the framework's error
        // text in sError instead.
        LogSettingsStoreFailure(Platform::Registry::CRegistryStore::GetUserStore());
        return true;
    }
    sError = root.GetFrameworkErrorText();
    return false;
}

void LogSettingsStoreFailure(const Platform::Registry::CRegistryStore& store)
{
    // A path kept aside is the sign of a damaged file. This message can come together with one of
    // the two below, which exclude each other by the open error.
    if (!store.GetKeptAside().empty())
        CZeqBase::GetInstance().Log("Settings: %s was damaged (%s); it was kept as %s and the settings start anew",
            store.GetPath().c_str(), store.GetDamage().c_str(), store.GetKeptAside().c_str());
    // Write protection is reported just for a store that did open; otherwise the open error is the
    // message that matters.
    if (store.GetOpenError() == Platform::ERROR_SUCCESS && store.IsWriteProtected())
        CZeqBase::GetInstance().Log(
            "Settings: %s is write-protected; the settings are read and not kept", store.GetPath().c_str());
    if (store.GetOpenError() != Platform::ERROR_SUCCESS)
        CZeqBase::GetInstance().Log("Settings: %s could not be opened (%s); settings are neither read nor kept",
            store.GetPath().c_str(), Platform::Registry::GetRegistryErrorText(store.GetOpenError()).c_str());
}

std::string SettingsReplacedNotice(const Platform::Registry::CRegistryStore& store)
{
    // Empty means that nothing was replaced and there is nothing to tell the user.
    if (store.GetKeptAside().empty())
        return {};
    return "Your settings could not be read, so they start anew: the account and the options need to be set "
           "again.\r\nThe damaged settings file was kept as " + store.GetKeptAside() + ".";
}

// True when both timer services called back within uiTimeoutMs. The caller must not hold the
// framework lock: the timer threads need it for their callbacks, and the wait would run out.
bool CheckFrameworkTimers(uint32_t uiIntervalMs, uint32_t uiTimeoutMs)
{
    CTimerProbe probe;
    Timers::CTimers& timers = Timers::CTimers::GetInstance();
    auto& timersV2 = TimersV2::_Private::TimersImplementation::GetInstance();
    TimersV2::TimerHandle handle = 0;
    // The probe's address serves as key for the first service, being unique while the probe lives;
    // the second service returns a handle instead.
    const auto uiKey = reinterpret_cast<uintptr_t>(&probe);
    {
        // The inner block gives the lock back before the wait, so that the callbacks can run.
        Synchronization::CFrameworkLock lock;
        timers.SetTimer(probe, uiKey, uiIntervalMs, false);
        timersV2.SetTimer(uiIntervalMs, probe, 0, handle);
    }
    const bool bFired = probe.bothFired.Wait(uiTimeoutMs);
    // The probe ends here: no timer of it may stay armed.
    Synchronization::CFrameworkLock lock;
    // Both are killed whether or not they fired. Callbacks run under the same lock, so none is
    // inside the probe at this moment.
    timers.KillTimer(uiKey);
    timersV2.KillTimer(handle);
    return bFired;
}

// Counts the entries of /proc/self/task, one directory for each thread, the caller's included.
// Zero means that the directory could not be opened.
size_t CountProcessThreads()
{
    size_t uiCount = 0;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (const dirent* pEntry = readdir(pDir)) {
            // Skips "." and "..", the entries that are not threads.
            if (pEntry->d_name[0] != '.') {
                ++uiCount;
            }
        }
        closedir(pDir);
    }
    return uiCount;
}

// Lists the names of the threads besides the calling one, leaving out two that belong to Qt. The
// result is also empty when the task directory cannot be opened.
std::vector<std::string> OtherThreadNames()
{
    std::vector<std::string> names;
    // The directories are named by decimal thread id, so the caller's own can be compared as text.
    const std::string sOwn = std::to_string(::gettid());
    if (DIR* pDir = ::opendir("/proc/self/task")) {
        while (const dirent* pEntry = ::readdir(pDir)) {
            if (pEntry->d_name[0] == '.' || sOwn == pEntry->d_name)
                continue;
            // Linux limits a thread name to 15 characters, so the name and its newline fit. If the
            // thread ends before its file is read, the buffer stays empty and an empty name is
            // listed.
            char szName[32] = {};
            if (FILE* pFile = std::fopen(("/proc/self/task/" + std::string(pEntry->d_name) + "/comm").c_str(), "r")) {
                // fgets keeps the newline. Without one strcspn stops at the terminator, so the
                // write stays within the text.
                if (std::fgets(szName, sizeof szName, pFile) != nullptr)
                    szName[std::strcspn(szName, "\n")] = 0;
                std::fclose(pFile);
            }
            // Qt's own: its D-Bus connection and the idle workers of its
            // image-scaling pool end with the library, after main.
            if (std::strcmp(szName, "QDBusConnection") != 0 && std::strcmp(szName, "Thread (pooled)") != 0)
                names.emplace_back(szName);
        }
        ::closedir(pDir);
    }
    return names;
}

} // namespace Zeq::Ng
