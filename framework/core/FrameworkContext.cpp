/*
 * Drives the framework's life through one shared context: the start-up phases call the plugged-in
 * services in a fixed order and return at the first required step that fails. The outcome is kept
 * in bOk and identity.sErrorText, which Fail sets together and GetErrorText reads under the
 * framework lock. Start builds on Init, as it uses the configuration and connections prepared
 * there, and its version check can still refuse the start when much is already running. Exit takes
 * the lock in separate stretches, because some services must be stopped or awaited without it.
 */
#include "framework/core/FrameworkContext.h"

#include "framework/core/DuplicateInstanceProtector.h"
#include "framework/core/FrameworkConnections.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/FrameworkOptions.h"
#include "framework/core/FrameworkSplash.h"
#include "framework/core/Storage.h"
#include "framework/core/StorageFileWriter.h"
#include "framework/core/SynchronizationConfig.h"
#include "framework/core/SystemReferences.h"
#include "framework/core/ThreadPool.h"
#include "framework/core/Timers.h"
#include "framework/core/TimersV2.h"
#include "platform/Files.h"

#include <cstdio>

namespace Zeq::Ng {
namespace {

using Synchronization::CFrameworkLock;
using Synchronization::CFrameworkLockRelease;

// The program's arguments as the system keeps them, without the program.
std::vector<std::string> ReadProcessArguments()
{
    std::string sContent;
    std::string sError;
    std::vector<std::string> arguments;
    // An unreadable file gives an empty list, the same as a program started without arguments.
    if (!Platform::ReadWholeFile("/proc/self/cmdline", sContent, sError)) {
        return arguments;
    }
    // The first NUL ends the program's own name, so the arguments begin behind it. For "app\0-x\0"
    // uiPos is 3, the next NUL is at 6, and substr(4, 2) gives "-x"; then 7 < 7 fails and the loop
    // ends.
    size_t uiPos = sContent.find('\0');
    while (uiPos != std::string::npos && uiPos + 1 < sContent.size()) {
        const size_t uiEnd = sContent.find('\0', uiPos + 1);
        // Without a closing NUL uiEnd is npos: substr then takes the rest of the content, and the
        // loop ends on npos. Two NULs in a row give an empty argument, which is kept.
        arguments.push_back(sContent.substr(uiPos + 1, uiEnd - uiPos - 1));
        uiPos = uiEnd;
    }
    return arguments;
}

} // namespace

CFrameworkContext& CFrameworkContext::GetInstance()
{
    static CFrameworkContext context;
    return context;
}

CFrameworkContext::CFrameworkContext()
    : services(MakeSwitchedOffServices())
{
    // The members are built by now, so the identity is filled before GetInstance hands out the
    // context for the first time.
    ReadApplicationInfo(ReadProcessArguments());
}

void CFrameworkContext::ReadApplicationInfo(const std::vector<std::string>& arguments)
{
    // The error text shares the structure with the identity, but belongs to the phases; it is put
    // back so that re-reading the identity cannot change what GetErrorText reports.
    const std::string sErrorText = identity.sErrorText;
    Ng::ReadApplicationInfo(identity, arguments);
    identity.sErrorText = sErrorText;
    // The fallback trace is given the name and number again here, so it follows each re-read.
    fallbackTrace.SetApplication(identity.sName, identity.iInstanceNumber);
}

bool CFrameworkContext::GetVersion(uint32_t& uiMajor, uint32_t& uiMinor, uint32_t& uiBuild) const
{
    // The three numbers are written even when the result is false; callers must test the result
    // before using them.
    uiMajor = identity.uiMajor;
    uiMinor = identity.uiMinor;
    uiBuild = identity.uiBuild;
    return identity.bVersionPresent;
}

std::string CFrameworkContext::GetErrorText() const
{
    // Phases on another thread may be changing bOk and the text; the lock keeps the pair
    // consistent while it is copied.
    CFrameworkLock lock;
    return bOk ? std::string("No error") : identity.sErrorText;
}

bool CFrameworkContext::Fail(const std::string& sText)
{
    // Callers hold the framework lock. The result is false so that a failing step can report and
    // leave with one return statement.
    identity.sErrorText = sText;
    bOk = false;
    return false;
}

bool CFrameworkContext::Init()
{
    CFrameworkLock lock;
    LogTrace::CLogTrace::GetInstance().Init(identity);
    CThreadPool& pool = CThreadPool::GetInstance();
    // The pool comes before both timer services, which are handed it in their Init.
    pool.Init();
    Storage::CStorageFileWriter::GetInstance().Start();
    TimersV2::_Private::TimersImplementation::GetInstance().Init(pool);
    Timers::CTimers::GetInstance().Init(pool);
    CSystemReferences::GetInstance().Init(services.pStatusMessages);

    CDuplicateInstanceProtector& protector = CDuplicateInstanceProtector::GetInstance();
    // Failure here leaves before the resolver, database, configuration and connections have been
    // touched.
    if (!protector.Init(identity.sName, identity.sInstanceText)) {
        return Fail("DuplicateInstanceProtector failed to initialize");
    }
    AddFrameworkSplashLine("Duplicate instance protector initialized");
    protector.WaitForOthers();

    {
        // The resolver's worker takes the framework lock while it starts up.
        CFrameworkLockRelease release;
        if (!services.pOldResolver->Start()) {
            // A resolver that does not start is only logged; Init goes on without it.
            LogTrace::CLogTrace::GetInstance().Log("The old resolver could not start its worker thread");
        }
    }
    services.pDatabase->Init();

    bOk = services.pConfiguration->Init();
    if (!bOk) {
        return Fail("ng.configuration.init failed! {" + services.pConfiguration->GetErrorText() + "}");
    }
    services.pConnectionPools->Init();

    CFrameworkConnections& connections = CFrameworkConnections::GetInstance();
    // The connections take their service pointers from here, so this has to come before their
    // Init.
    connections.SetServices(services);
    bOk = connections.Init();
    if (!bOk) {
        return Fail("ng.connection.init failed!");
    }
    bOk = services.pStatusMessages->Init(identity);
    if (!bOk) {
        return Fail("ng.fcr.init failed!");
    }
    // The status service has nothing to start; the network storage never fails.
    services.pNetworkStorage->Init();
    bOk = true;
    return true;
}

void CFrameworkContext::ReadDistribution()
{
    // A missing entry or one of another type leaves the member as it was. For distribution and
    // size that is the 0 and 1 which Start sets beforehand.
    Configuration::IConfigurationStore& store = services.pConfiguration->GetStore();
    Configuration::CConfigurationValue value;
    if (store.GetValue("Distribution", "Distribution", value)
        && value.GetType() == Configuration::CConfigurationValue::eInteger) {
        iDistribution = value.GetInteger();
    }
    // Emptied before the next lookup, so that no earlier value is carried into it.
    value = {};
    if (store.GetValue("Distribution", "Priority", value)
        && value.GetType() == Configuration::CConfigurationValue::eInteger) {
        iPriority = value.GetInteger();
    }
    value = {};
    const std::string sKey = "\\applications\\" + identity.sName + "\\system\\Distribution";
    if (store.GetValue(sKey, "DistributionSize", value)
        && value.GetType() == Configuration::CConfigurationValue::eInteger) {
        iDistributionSize = value.GetInteger();
    }
}

bool CFrameworkContext::CheckVersion()
{
    const TFrameworkOptions& options = GetFrameworkOptions();
    // Either option skips the version server entirely, and the start counts as permitted.
    if (options.bNoVersionServer || !options.bVersionCheck) {
        return true;
    }
    AddFrameworkSplashLine("Init versionserver...");
    services.pVersionServer->Request();
    AppendFrameworkSplashLine("done");
    // Without the wait option the request has been sent, but its answer has no influence on this
    // start.
    if (!options.bWaitForVersionCheck) {
        return true;
    }
    AddFrameworkSplashLine("Waiting on versionserver response...");
    uint32_t uiResult = 0;
    {
        // Start holds the lock when it calls this; all its holds are given up for the wait and are
        // back before Fail writes the error text.
        CFrameworkLockRelease release;
        uiResult = services.pVersionServer->WaitForResult();
    }
    char szText[128];
    // Results 1 and 2 refuse the start, 3 to 5 allow it, and anything else, such as 0 or 6,
    // refuses it with the number in the text.
    switch (uiResult) {
    case 1:
        AddFrameworkSplashLine("FRAMEWORK can not start because \"VersionNotConfigured\"");
        return Fail("FRAMEWORK can not start because \"VersionNotConfigured\"");
    case 2:
        AddFrameworkSplashLine("FRAMEWORK can not start because \"VersionLessThanRequiredVersion\"");
        return Fail("FRAMEWORK can not start because \"VersionLessThanRequiredVersion\"");
    case 3:
    case 4:
    case 5:
        AddFrameworkSplashLine("Application Version is OK");
        return true;
    default:
        std::snprintf(szText, sizeof szText,
            "FRAMEWORK can not start: Unexpected result %u from versionserver", uiResult);
        AppendFrameworkSplashLine("%s", szText);
        return Fail(szText);
    }
}

bool CFrameworkContext::Start()
{
    const TFrameworkOptions& options = GetFrameworkOptions();
    {
        // A repeated Start must not keep the distribution of an earlier one when the configuration
        // no longer supplies it.
        CFrameworkLock lock;
        iDistribution = 0;
        iDistributionSize = 1;
    }
    if (options.bManagementService) {
        AddFrameworkSplashLine("Connect to ManagementServiceNg");
        // Connecting runs without the lock, as the service requires; the result is kept in a local
        // and stored in bOk once the lock is taken.
        const bool bStarted = services.pConfiguration->Start();
        CFrameworkLock lock;
        bOk = bStarted;
        if (!bOk) {
            return Fail("ng.configuration.Start failed!");
        }
        ReadDistribution();
    } else {
        AddFrameworkSplashLine("Not connecting to ManagementServiceNg");
    }

    // Held until Start returns, apart from the wait inside CheckVersion.
    CFrameworkLock lock;
    AddFrameworkSplashLine("Start connections");
    CFrameworkConnections::GetInstance().Start();

    AddFrameworkSplashLine("Init resource controller");
    bOk = services.pResourceController->Init();
    if (!bOk) {
        return Fail("ng.resourcecontroller.init failed!");
    }
    AddFrameworkSplashLine("Init rdc");
    bOk = services.pRdc->Init();
    if (!bOk) {
        return Fail("ng.Rdc.init failed!");
    }

    Configuration::IConfigurationStore& store = services.pConfiguration->GetStore();
    Configuration::IPushServiceRegistration& pushService = services.pConfiguration->GetPushService();
    AddFrameworkSplashLine("Start logtrace...");
    services.pConfiguration->StartLogTrace();
    AppendFrameworkSplashLine("done");

    AddFrameworkSplashLine("Init storage...");
    Storage::CStorage::GetInstance().Start(store, pushService);
    AppendFrameworkSplashLine("done");

    AddFrameworkSplashLine("Init itemoperations...");
    services.pItemOperations->Init();
    AppendFrameworkSplashLine("done");

    AddFrameworkSplashLine("Init portalv2...");
    AppendFrameworkSplashLine("done");

    // CheckVersion has already set the error text. A refusal leaves before the message queue and
    // the synchronization configuration start, while the earlier steps stay up until Exit.
    if (!CheckVersion()) {
        return false;
    }

    AddFrameworkSplashLine("Init Microsoft MQ...");
    services.pMessageQueue->Init();
    AppendFrameworkSplashLine("done");

    AddFrameworkSplashLine("Start Mail...");
    AppendFrameworkSplashLine("done");

    AddFrameworkSplashLine("Start synchronization config");
    Synchronization::Private::CSynchronizationConfig::GetInstance().Start(store, pushService);

    AddFrameworkSplashLine("Init done.");
    bOk = true;
    return true;
}

void CFrameworkContext::Exit()
{
    const TFrameworkOptions& options = GetFrameworkOptions();
    {
        CFrameworkLock lock;
        // Started last and ended first: it watches the configuration, which is shut down further
        // below.
        Synchronization::Private::CSynchronizationConfig::GetInstance().Exit();
        if (!options.bNoVersionServer) {
            services.pVersionServer->Exit();
        }
    }
    services.pMail->Exit();
    {
        CFrameworkLock lock;
        // The sender is stopped in three steps: asked under the lock, awaited without it so that
        // its thread can still take the lock, and only then cleaned up.
        services.pMessageQueue->RequestStop();
    }
    services.pMessageQueue->WaitStopped();
    {
        CFrameworkLock lock;
        services.pMessageQueue->Exit();
        services.pPortalList->Exit();
        {
            // Its worker takes the framework lock while it handles a query.
            CFrameworkLockRelease release;
            services.pOldResolver->Stop();
        }
        services.pConnectionPools->Exit();
        services.pDatabase->Exit();
        services.pConfiguration->Exit();
    }
    // This service has to be ended without the framework lock, hence the gap between the two
    // locked blocks.
    services.pStatusMessages->Exit();
    {
        CFrameworkLock lock;
        services.pResourceController->Exit();
        services.pConfiguredConnections->Stop();
        CFrameworkConnections::GetInstance().Exit();
        services.pItemOperations->Exit();
        services.pRdc->Exit();
        // Both timer services were set up on the thread pool, so they stop before the pool does.
        TimersV2::_Private::TimersImplementation::GetInstance().Stop();
        Timers::CTimers::GetInstance().Stop();
    }
    // Called without the lock, so pool work that still needs it can finish.
    CThreadPool::GetInstance().StopAll();
    CSystemReferences::GetInstance().Exit();
    {
        // Taken and dropped at once: this returns only after another thread that holds the lock
        // has let go of it.
        CFrameworkLock lock;
    }
    // The log and trace part ends after the services and pool threads above, so it outlasts them.
    services.pConfiguration->ExitLogTrace();
    Storage::CStorageFileWriter::GetInstance().Stop();
    Storage::CStorage::GetInstance().Exit();

    CFrameworkLock lock;
    // Replaces the text of an earlier failure, so GetErrorText must be read before Exit to learn
    // the cause.
    identity.sErrorText = "Not Initialized";
    bOk = false;
}

} // namespace Zeq::Ng
