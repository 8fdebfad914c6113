/*
 * Answers the test-call page from the process-wide kernel, the web configuration, the settings and
 * the process priority. Most methods pass straight through. StartEchoCall does more: it builds the
 * call, starts it and on success leaves it to the kernel, so the page later reaches it by id
 * through EndCall and DeleteCall.
 */
#include "ui/dialogs/TestCallLinks.h"

#include <memory>

#include "client/calls/Call.h"
#include "client/calls/KernelCallHost.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/web/WebConfig.h"
#include "framework/core/FrameworkLock.h"
#include "platform/Process.h"
#include "util/UsageStatistics.h"

namespace Zeq::Ng {

using Lock = Synchronization::CFrameworkLock;

bool CTestCallLinks::IsLoggedOn()
{
    return GetKernel().IsLoggedOn();
}

bool CTestCallLinks::IsCallActive(int32_t iCallId)
{
    return GetKernel().IsCallActive(iCallId);
}

void CTestCallLinks::EndCall(int32_t iCallId, const std::string& sReason, uint32_t uiEndCode, uint32_t uiExtra)
{
    GetKernel().EndCall(iCallId, sReason, uiEndCode, uiExtra);
}

void CTestCallLinks::DeleteCall(int32_t iCallId)
{
    // Takes the group id the kernel writes; the page has no use for it.
    int32_t iGroupId = -1;
    GetKernel().DeleteCall(iCallId, iGroupId);
}

bool CTestCallLinks::CheckCallStateAndDirection(int32_t iCallId, int32_t& iDirection)
{
    return GetKernel().IsCallSettingUp(iCallId, iDirection);
}

bool CTestCallLinks::GetCallTransportId(int32_t iCallId, int32_t& iTransportId)
{
    uint32_t uiGroupId = 0;
    if (!GetKernel().GetCallGroupId(iCallId, uiGroupId))
        return false;
    // The kernel's id is unsigned: 4294967295 arrives as -1. Without a group the caller's variable
    // stays untouched.
    iTransportId = static_cast<int32_t>(uiGroupId);
    return true;
}

bool CTestCallLinks::IsCallRinging(int32_t iId, int32_t& iDirection)
{
    return GetKernel().IsCallRinging(iId, iDirection);
}

std::string CTestCallLinks::GetCallerIdForCalls()
{
    const CWebConfig* pConfig = GetWebConfig();
    // A configuration not loaded yet counts as one that forbids a custom id.
    if (pConfig == nullptr || !pConfig->GetAllowCustomCallerId())
        return {};
    return GetSettingsZeriDarevo().GetCallerIdForCalls();
}

bool CTestCallLinks::StartEchoCall(const TEchoCall& call, int32_t& iCallId, std::string& sEndCause)
{
    // Held from building the call until it is handed over and counted.
    Lock lock;
    CCall::TCallInfo info;
    info.hOwnerWnd = call.hWnd;
    info.uiUiMessage = call.uiMessage;
    info.uiP2PFlag = 0;
    info.sSpeaker = call.sPlayback;
    info.sMicrophone = call.sRecording;
    info.bWaveOutMixer = true;
    // Free: no credit to watch.
    info.i64Balance = 0;
    auto pCall = std::make_unique<CCall>(GetKernelCallHost(), info);
    constexpr int32_t kOtherPartyUser = 1;
    if (!pCall->StartOutboundP2PCallWithInfo(kEchoAccount, call.iCountry, false, &iCallId, call.sCallerId, nullptr,
            kOtherPartyUser, true, static_cast<int32_t>(call.uiLanguageId))) {
        // Read now, as the call object is destroyed on return.
        sEndCause = pCall->GetEndCauseText();
        return false;
    }
    // A started call lives in the kernel's table until its clean-up.
    (void)pCall.release();
    // Reached by started calls alone, so refused ones are not counted.
    GetKernelCallHost().IncrementUsage(eUsageStartP2P);
    return true;
}

bool CTestCallLinks::RaisePriority(std::string& sError)
{
    return Platform::RaiseProcessPriority(sError);
}

void CTestCallLinks::RestorePriority()
{
    Platform::RestoreProcessPriority();
}

} // namespace Zeq::Ng
