/*
 * Passes the timers' requests on to the process-wide kernel and version checker and keeps no state
 * of its own. The handle StartVersionCheck fills in is the one CancelVersionCheck takes.
 */
#include "ui/app/TimerKernel.h"

#include <ctime>

#include "client/calls/CallVoiceEngine.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/web/VersionChecker.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

void CKernelTimers::SetUserStatus(uint16_t uiStatus)
{
    GetKernel().SetUserStatus(uiStatus);
}

bool CKernelTimers::SendClientInfo(const CUsageStatistics& statistics)
{
    // Held until the function returns, so across the whole send and not just while the kernel is
    // fetched.
    Synchronization::CFrameworkLock lock;
    return GetKernel().SendClientInfo(statistics, std::time(nullptr));
}

int32_t CKernelTimers::FindConnectedCall()
{
    return GetKernel().FindConnectedCall();
}

bool CKernelTimers::GetCallLineQuality(int32_t iCallId, int32_t& iQuality)
{
    CCallStatistics statistics;
    // On failure iQuality keeps the caller's value, so it may only be read after true.
    if (!GetKernel().GetCallVoiceStatistics(iCallId, statistics))
        return false;
    iQuality = statistics.iLineQuality;
    return true;
}

bool CKernelTimers::StartVersionCheck(
    const std::string& sUserName, VersionChecker::IVersionCheckerCheck* pListener, uint32_t& uiHandle)
{
    return VersionChecker::GetVersionChecker().Check(
        VersionChecker::vcirAutomaticCycle, sUserName, pListener, nullptr, uiHandle);
}

void CKernelTimers::CancelVersionCheck(uint32_t uiHandle)
{
    VersionChecker::GetVersionChecker().Cancel(uiHandle);
}

} // namespace Zeq::Ng
