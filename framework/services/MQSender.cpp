/*
 * Keeps one configuration object per destination name in a map and feeds it from two sides: Start
 * reads the stored entries, and push callbacks bring later changes, both through AddEntry and
 * RemoveEntry. Stop empties the map into a list of names still stopping. Each configuration then
 * reports to OnConfigurationFinished, which frees it and sets the event behind WaitStopped once
 * the last name is gone. The calls therefore run Start, Stop, WaitStopped, Unsubscribe.
 */
#include "framework/services/MQSender.h"

#include "framework/config/ConfigurationStore.h"
#include "framework/config/PushService.h"
#include "framework/core/FrameworkLock.h"

#include <algorithm>
#include <strings.h>

namespace Zeq::Ng::Connections::MQ::_Private {

using Synchronization::CFrameworkLock;

// An entry without "disable" gets 0 and is enabled. Exactly 1 disables it, so 2 still counts as
// enabled.
CMQConfigItem::CMQConfigItem()
{
    AddString(&sName, "name");
    AddString(&sLoadBalanceGroup, "loadbalancegroup", "");
    AddString(&sRemoteAddress, "remoteaddress");
    AddString(&sRemoteQueue, "remotequeue");
    AddInteger(&iDisable, "disable", 0);
}

CMQSender& CMQSender::GetInstance()
{
    // The sender keeps only a reference to this struct. Being constructed first, it is destroyed
    // after the sender.
    static TMQServices services {CMQRuntime::GetInstance(), CMQErrorReporter::GetInstance(),
        TimersV2::_Private::TimersImplementation::GetInstance(), CThreadPool::GetInstance()};
    static CMQSender sender(services);
    return sender;
}

CMQSender::CMQSender(TMQServices& services)
    : m_services(services)
{
}

CMQSender::~CMQSender() = default;

CMQNamedConfiguration* CMQSender::FindConfiguration(const std::string& sName) const
{
    const auto it = m_configurations.find(sName);
    return it == m_configurations.end() ? nullptr : it->second;
}

void CMQSender::AddEntry(const CMQConfigItem& item)
{
    CMQNamedConfiguration* pConfiguration = FindConfiguration(item.sName);
    if (pConfiguration == nullptr) {
        // The map holds a bare pointer and m_owned the object, so Stop can take a configuration
        // out of the map while it goes on delivering.
        m_owned.push_back(std::make_unique<CMQNamedConfiguration>(m_services, item.sName, *this));
        pConfiguration = m_owned.back().get();
        m_configurations[item.sName] = pConfiguration;
    }
    pConfiguration->AddDestination(item.sLoadBalanceGroup, item.sRemoteQueue, item.sRemoteAddress);
}

void CMQSender::RemoveEntry(const CMQConfigItem& item)
{
    // A disabled entry was not added, so removing its destination here would hit an enabled entry
    // that names the same queue.
    if (item.IsDisabled()) {
        return;
    }
    if (CMQNamedConfiguration* pConfiguration = FindConfiguration(item.sName)) {
        pConfiguration->RemoveDestination(item.sLoadBalanceGroup, item.sRemoteQueue, item.sRemoteAddress);
    }
}

void CMQSender::Start()
{
    CFrameworkLock lock;
    // Without a run time every send fails and is retried by its group.
    m_services.runtime.Load();
    Configuration::CConfigurationStore& store = Configuration::CConfigurationStore::GetInstance();
    CMQConfigItem item;
    // The handlers take the same lock, so no pushed change is handled before the stored entries
    // are in.
    for (bool bFound = store.FindFirst(kKey, item); bFound; bFound = store.FindNext(item)) {
        if (!item.IsDisabled()) {
            AddEntry(item);
        }
    }
    Configuration::CConfigurationValue value;
    // A missing or non-integer value leaves the flag as it was. Only the flag is set here, without
    // a flush.
    if (store.GetValue(kKey, kFlushAll, value) && value.GetType() == Configuration::CConfigurationValue::eInteger) {
        m_bFlushAll = value.GetInteger() != 0;
    }
    Configuration::CPushService& pushService = Configuration::CPushService::GetInstance();
    pushService.RegisterKey(kKey, this, KeyIdentity());
    pushService.RegisterValue(kKey, kFlushAll, *this, 0);
    m_bKeySubscribed = true;
    m_bValueSubscribed = true;
}

void CMQSender::Stop()
{
    CFrameworkLock lock;
    // The key goes first, so that no pushed entry adds a configuration during the stop. The
    // "flushall" registration stays until Unsubscribe.
    if (m_bKeySubscribed) {
        Configuration::CPushService::GetInstance().Unregister(KeyIdentity(), false, std::string());
        m_bKeySubscribed = false;
    }
    if (m_configurations.empty()) {
        m_stopped.Set();
        return;
    }
    // The name is recorded and the map entry erased before the configuration is told to stop, so
    // OnConfigurationFinished finds consistent lists even if it runs inside that call. Taking
    // begin() anew each time keeps the loop independent of such changes.
    while (!m_configurations.empty()) {
        const auto it = m_configurations.begin();
        m_stopping.push_back(it->first);
        CMQNamedConfiguration* pConfiguration = it->second;
        m_configurations.erase(it);
        pConfiguration->Stop();
    }
}

void CMQSender::WaitStopped()
{
    m_stopped.Wait();
}

void CMQSender::Unsubscribe()
{
    CFrameworkLock lock;
    Configuration::CPushService& pushService = Configuration::CPushService::GetInstance();
    if (m_bKeySubscribed) {
        pushService.Unregister(KeyIdentity(), false, std::string());
        m_bKeySubscribed = false;
    }
    if (m_bValueSubscribed) {
        pushService.Unregister(static_cast<Configuration::IPushService&>(*this));
        m_bValueSubscribed = false;
    }
}

Configuration::CConfigItemList* CMQSender::IPushServiceSetCreate(uintptr_t, const std::string&)
{
    return new CMQConfigItem;
}

void CMQSender::IPushServiceSetRelease(uintptr_t, const std::string&, Configuration::CConfigItemList* pRecord)
{
    // The record came from IPushServiceSetCreate, which is what makes this downcast and those in
    // the change handlers valid.
    delete static_cast<CMQConfigItem*>(pRecord);
}

void CMQSender::IPushServiceSetChange(uintptr_t, const std::string&, const Configuration::CConfigItemList* pOld,
    const Configuration::CConfigItemList& newRecord)
{
    CFrameworkLock lock;
    // A change is a removal followed by an addition. Going from disable 0 to 1 only removes, from
    // 1 to 0 only adds, and a new entry has no old record.
    if (pOld != nullptr) {
        RemoveEntry(static_cast<const CMQConfigItem&>(*pOld));
    }
    const auto& item = static_cast<const CMQConfigItem&>(newRecord);
    if (!item.IsDisabled()) {
        AddEntry(item);
    }
}

void CMQSender::IPushServiceSetDelete(uintptr_t, const std::string&, const Configuration::CConfigItemList& old)
{
    CFrameworkLock lock;
    RemoveEntry(static_cast<const CMQConfigItem&>(old));
}

void CMQSender::OnPushValue(
    std::string_view, std::string_view sValueName, const Configuration::CConfigurationValue& value, bool bDeleted)
{
    CFrameworkLock lock;
    // The lengths are compared first, since strncasecmp over the view's length alone would also
    // accept a prefix such as "flush".
    if (sValueName.size() != std::char_traits<char>::length(kFlushAll)
        || strncasecmp(sValueName.data(), kFlushAll, sValueName.size()) != 0) {
        return;
    }
    const bool bSet
        = !bDeleted && value.GetType() == Configuration::CConfigurationValue::eInteger && value.GetInteger() != 0;
    // Only the step from off to on discards messages: 0 to 1 flushes, 1 to 5 does nothing, and
    // after a 0 or a deletion the next non-zero value flushes again.
    if (m_bFlushAll) {
        m_bFlushAll = bSet;
        return;
    }
    if (bSet) {
        m_bFlushAll = true;
        for (auto& [sName, pConfiguration] : m_configurations) {
            pConfiguration->Flush();
        }
    }
}

void CMQSender::OnConfigurationFinished(CMQNamedConfiguration* pConfiguration)
{
    // After Stop the entry is already gone. A configuration that finished because its last
    // destination was removed is still in the map.
    const auto itMap = std::find_if(m_configurations.begin(), m_configurations.end(),
        [pConfiguration](const auto& entry) { return entry.second == pConfiguration; });
    if (itMap != m_configurations.end()) {
        m_configurations.erase(itMap);
    }
    if (!m_stopping.empty()) {
        // The event is set only when this removal empties the list, so a configuration that
        // finishes in normal operation does not signal a stop.
        const auto itName = std::find(m_stopping.begin(), m_stopping.end(), pConfiguration->GetName());
        if (itName != m_stopping.end()) {
            m_stopping.erase(itName);
        }
        if (m_stopping.empty()) {
            m_stopped.Set();
        }
    }
    const auto itOwned = std::find_if(m_owned.begin(), m_owned.end(),
        [pConfiguration](const auto& pOwned) { return pOwned.get() == pConfiguration; });
    if (itOwned != m_owned.end()) {
        // This destroys the configuration, so it comes after the last use of pConfiguration, and
        // the caller must not touch the object afterwards.
        m_owned.erase(itOwned);
    }
}

} // namespace Zeq::Ng::Connections::MQ::_Private
