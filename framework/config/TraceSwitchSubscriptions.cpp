/*
 * Loads the trace switches for activities and application parts from the configuration store and
 * keeps the running trace up to date with later changes. Start hands both lists to the log trace
 * and then registers both sets with the push service, whose callbacks pass each change or deletion
 * on to the trace. Exit goes the other way and unregisters before it stops the log trace.
 */
#include "framework/config/TraceSwitchSubscriptions.h"

#include "framework/config/ConfigurationStore.h"
#include "framework/core/LogTrace.h"

namespace Zeq::Ng::Configuration {

CTraceSwitchSubscriptions::TSwitchRecord::TSwitchRecord(bool bActivity)
{
    // Items are bound to the record's own value, so once the store has filled the record the
    // switch can be read from there.
    AddInteger(&value.iApplicationPart, "applicationpart");
    if (bActivity) {
        AddInteger(&value.iActivity, "activity");
    }
    AddInteger(&value.iEnable, "enable");
}

std::vector<LogTrace::TTraceSwitch> CTraceSwitchSubscriptions::CSwitchSet::Read(
    CConfigurationStore& store) const
{
    std::vector<LogTrace::TTraceSwitch> switches;
    TSwitchRecord record(m_bActivity);
    for (bool bFound = store.FindFirst(GetKey(), record); bFound; bFound = store.FindNext(record)) {
        // One record serves for all rows, so its value is copied before FindNext fills it again.
        switches.push_back(record.value);
    }
    return switches;
}

CConfigItemList* CTraceSwitchSubscriptions::CSwitchSet::IPushServiceSetCreate(uintptr_t, const std::string&)
{
    return new TSwitchRecord(m_bActivity);
}

void CTraceSwitchSubscriptions::CSwitchSet::IPushServiceSetChange(
    uintptr_t, const std::string& sKey, const CConfigItemList* pOld, const CConfigItemList& newRecord)
{
    // A null pOld means there is no earlier switch. It is tested before the cast because the
    // address of a member behind a null pointer need not be null.
    const auto* pOldSwitch = pOld != nullptr ? &static_cast<const TSwitchRecord*>(pOld)->value : nullptr;
    const auto& newSwitch = static_cast<const TSwitchRecord&>(newRecord).value;
    LogTrace::CTrace& trace = LogTrace::CTrace::GetInstance();
    if (m_bActivity) {
        trace.OnActivityChange(sKey, pOldSwitch, newSwitch);
    } else {
        trace.OnApplicationPartChange(sKey, pOldSwitch, newSwitch);
    }
}

void CTraceSwitchSubscriptions::CSwitchSet::IPushServiceSetDelete(
    uintptr_t, const std::string& sKey, const CConfigItemList& old)
{
    const auto& oldSwitch = static_cast<const TSwitchRecord&>(old).value;
    LogTrace::CTrace& trace = LogTrace::CTrace::GetInstance();
    if (m_bActivity) {
        trace.OnActivityDelete(sKey, oldSwitch);
    } else {
        trace.OnApplicationPartDelete(sKey, oldSwitch);
    }
}

void CTraceSwitchSubscriptions::CSwitchSet::IPushServiceSetRelease(
    uintptr_t, const std::string&, CConfigItemList* pRecord)
{
    // Frees what IPushServiceSetCreate allocated, through the same type.
    delete static_cast<TSwitchRecord*>(pRecord);
}

void CTraceSwitchSubscriptions::Start(CConfigurationStore& store, CPushService& pushService)
{
    LogTrace::CLogTrace::GetInstance().Start(
        store, pushService, m_activities.Read(store), m_applicationParts.Read(store));
    m_pPushService = &pushService;
    for (CSwitchSet* pSet : {&m_activities, &m_applicationParts}) {
        // The set's address is its registration id, and Exit must pass the same value to
        // Unregister.
        pushService.RegisterKey(pSet->GetKey(), pSet, reinterpret_cast<uintptr_t>(pSet));
    }
}

void CTraceSwitchSubscriptions::Exit()
{
    // Without a Start, or on a second call, there is nothing to unregister.
    if (m_pPushService != nullptr) {
        for (CSwitchSet* pSet : {&m_activities, &m_applicationParts}) {
            m_pPushService->Unregister(reinterpret_cast<uintptr_t>(pSet), false, std::string());
        }
        m_pPushService = nullptr;
    }
    LogTrace::CLogTrace::GetInstance().Exit();
}

} // namespace Zeq::Ng::Configuration
