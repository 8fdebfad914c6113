/*
 * Switches the framework's startup options for the client, plugs in the configuration, resource
 * controller and remote channel, and offers two checks on the running framework. The plugged-in
 * objects are function statics, so the plain pointers handed to the framework stay valid after the
 * call. The test applies options and services first, then initialises the framework, and after
 * that runs the timer check.
 */
#include "ui/app/ClientFramework.h"

#include "framework/core/FrameworkContext.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/Storage.h"
#include "framework/core/SwitchedOffServices.h"
#include "framework/core/Timers.h"
#include "framework/core/TimersV2.h"
#include "framework/services/ManagementServerConnection.h"
#include "framework/services/ResourceController.h"
#include "platform/Event.h"
#include "ui/app/ClientConfiguration.h"

#include <dirent.h>

namespace Zeq::Ng {
namespace {

// Fires once in each service; the timer threads call with the framework lock held.
class CTimerProbe final : public Timers::ITimers, public TimersV2::ITimers
{
public:
    // The overload tells the services apart: the one with a handle belongs to TimersV2.
    void OnTimer(uintptr_t) override { Fired(bTimersFired); }
    void OnTimer(TimersV2::TimerHandle, uintptr_t) override { Fired(bTimersV2Fired); }

    // Stays signalled once set, so the timers may fire before the wait begins.
    Platform::CEvent bothFired {Platform::EEventReset::Manual};

private:
    // The flags need no lock of their own, because both timer threads hold the framework lock
    // here. Whichever service comes second finds both flags set and wakes the waiter.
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

} // namespace

void ApplyClientFrameworkOptions(TFrameworkOptions& options)
{
    options.bSplash = false;
    options.bManagementService = false;
    options.bStatusMessages = false;
    options.bNoDuplicateInstanceGuard = true;
    options.bNoVersionServer = true;
}

void PlugClientServices(TFrameworkServices& services)
{
    static CClientConfiguration configuration;
    services.pConfiguration = &configuration;

    // Until the connection subsystems plug in their links, no configured
    // link exists: the controller and the remote channel stay idle.
    static CSwitchedOffLinks links;
    const TApplicationInfo& application = CFrameworkContext::GetInstance().GetApplicationInfo();
    // Built on the first call, when pStatusMessages must already be set because it is
    // dereferenced; later calls hand out the same object again.
    static ResourceController::CResourceController resourceController(
        configuration, links, *services.pStatusMessages, application);
    services.pResourceController = &resourceController;
    static Connections::CManagementServerConnection remoteChannel(
        links, application, Timers::CTimers::GetInstance());
    Storage::CStorage::GetInstance().SetRemoteChannel(&remoteChannel);
}

// True when both services fired within uiTimeoutMs. The framework lock is held for setting and
// killing the timers but not for the wait, as the timer threads need it to reach the probe.
bool CheckFrameworkTimers(uint32_t uiIntervalMs, uint32_t uiTimeoutMs)
{
    CTimerProbe probe;
    Timers::CTimers& timers = Timers::CTimers::GetInstance();
    auto& timersV2 = TimersV2::_Private::TimersImplementation::GetInstance();
    TimersV2::TimerHandle handle = 0;
    // The probe's address is a key no other live object has.
    const auto uiKey = reinterpret_cast<uintptr_t>(&probe);
    {
        Synchronization::CFrameworkLock lock;
        timers.SetTimer(probe, uiKey, uiIntervalMs, false);
        timersV2.SetTimer(uiIntervalMs, probe, 0, handle);
    }
    const bool bFired = probe.bothFired.Wait(uiTimeoutMs);
    // The probe ends here: no timer of it may stay armed.
    Synchronization::CFrameworkLock lock;
    timers.KillTimer(uiKey);
    timersV2.KillTimer(handle);
    return bFired;
}

// The kernel lists one entry per thread here; "." and ".." are skipped. Gives 0 when the folder
// cannot be opened.
size_t CountProcessThreads()
{
    size_t uiCount = 0;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (const dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] != '.') {
                ++uiCount;
            }
        }
        closedir(pDir);
    }
    return uiCount;
}

} // namespace Zeq::Ng
