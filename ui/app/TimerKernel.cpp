#include "ui/app/TimerKernel.h"

#include <ctime>

#include "client/calls/CallVoiceEngine.h"
#include "client/kernel/Kernel.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

void CKernelTimers::SetUserStatus(uint16_t uiStatus)
{
    GetKernel().SetUserStatus(uiStatus);
}

bool CKernelTimers::SendClientInfo(const CUsageStatistics& statistics)
{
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
    if (!GetKernel().GetCallVoiceStatistics(iCallId, statistics))
        return false;
    iQuality = statistics.iLineQuality;
    return true;
}

} // namespace Zeq::Ng
