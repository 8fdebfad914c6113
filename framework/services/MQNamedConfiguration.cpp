/*
 * Sorts the entries of one configuration into load-balance groups and drops each group once it has
 * finished. The pending group exists from the start, so messages have a queue before the first
 * entry is known; AddDestination then moves it, with what it holds, into one of the two maps. A
 * stopped group stays in its place until OnGroupFinished takes it out, and when the last one goes
 * the owner is told.
 */
#include "framework/services/MQNamedConfiguration.h"

#include <algorithm>
#include <strings.h>

namespace Zeq::Ng::Connections::MQ::_Private {

// Names that differ only in letter case are one key, so "Orders@first" and "orders@first" share a
// group.
bool TNoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

CMQNamedConfiguration::CMQNamedConfiguration(TMQServices& services, std::string sName, IMQNamedConfiguration& owner)
    : m_services(services)
    , m_owner(owner)
    , m_sName(std::move(sName))
{
    // Made in the body: m_sName is declared after m_pPendingGroup, so a member initializer would
    // copy the name before it is set.
    m_pPendingGroup = std::make_unique<CMQLoadbalanceGroup>(m_services, m_sName, std::string());
}

CMQNamedConfiguration::~CMQNamedConfiguration() = default;

std::unique_ptr<CMQLoadbalanceGroup> CMQNamedConfiguration::NewGroup(
    const std::string& sGroup, const std::string& sQueue, const std::string& sAddress)
{
    auto pGroup = std::make_unique<CMQLoadbalanceGroup>(m_services, m_sName, sGroup);
    pGroup->AddDestination(sQueue, sAddress);
    return pGroup;
}

void CMQNamedConfiguration::AddDestination(
    const std::string& sGroup, const std::string& sQueue, const std::string& sAddress)
{
    const std::string sKey = DestinationKey(sQueue, sAddress);
    if (m_pPendingGroup) {
        m_pPendingGroup->SetGroupName(sGroup);
        m_pPendingGroup->AddDestination(sQueue, sAddress);
        (sGroup.empty() ? m_singleQueueGroups[sKey] : m_namedGroups[sGroup]) = std::move(m_pPendingGroup);
        return;
    }
    if (sGroup.empty()) {
        if (m_singleQueueGroups.count(sKey) != 0) {
            m_services.reporter.ReportDuplicate(true, m_sName, sKey);
            // One key is kept for each extra entry, and RemoveDestination uses these up first: of
            // two equal entries, the first removal only drops the key and the second stops the
            // group.
            m_duplicates.push_back(sKey);
            return;
        }
        m_singleQueueGroups[sKey] = NewGroup(sGroup, sQueue, sAddress);
        return;
    }
    const auto it = m_namedGroups.find(sGroup);
    if (it == m_namedGroups.end()) {
        m_namedGroups[sGroup] = NewGroup(sGroup, sQueue, sAddress);
    } else {
        it->second->AddDestination(sQueue, sAddress);
    }
}

void CMQNamedConfiguration::RemoveDestination(
    const std::string& sGroup, const std::string& sQueue, const std::string& sAddress)
{
    if (m_pPendingGroup) {
        m_pPendingGroup->RemoveDestination(sQueue, sAddress);
        return;
    }
    const std::string sKey = DestinationKey(sQueue, sAddress);
    if (sGroup.empty()) {
        const auto itDuplicate = std::find(m_duplicates.begin(), m_duplicates.end(), sKey);
        if (itDuplicate != m_duplicates.end()) {
            m_duplicates.erase(itDuplicate);
            if (m_duplicates.empty()) {
                m_services.reporter.ReportDuplicate(false, m_sName, sKey);
            }
            return;
        }
        const auto it = m_singleQueueGroups.find(sKey);
        if (it != m_singleQueueGroups.end()) {
            // The group keeps its remote queue, so what it holds is still delivered before it
            // finishes.
            it->second->Stop(*this);
        }
        return;
    }
    const auto it = m_namedGroups.find(sGroup);
    if (it == m_namedGroups.end()) {
        return;
    }
    CMQLoadbalanceGroup& group = *it->second;
    group.RemoveDestination(sQueue, sAddress);
    // With messages waiting, the group stays and retries, so that a remote queue added later under
    // the same group name still gets them.
    if (group.GetDestinationCount() == 0 && group.GetWaitingCount() == 0) {
        group.Stop(*this);
    }
}

void CMQNamedConfiguration::Stop()
{
    if (m_pPendingGroup) {
        m_pPendingGroup->Stop(*this);
        return;
    }
    // The loops rely on a group not reporting its end inside Stop, because OnGroupFinished erases
    // from the maps walked here.
    for (auto& [sKey, pGroup] : m_singleQueueGroups) {
        pGroup->Stop(*this);
    }
    for (auto& [sName, pGroup] : m_namedGroups) {
        pGroup->Stop(*this);
    }
}

void CMQNamedConfiguration::Flush()
{
    if (m_pPendingGroup) {
        m_pPendingGroup->Flush();
    }
    for (auto& [sName, pGroup] : m_namedGroups) {
        pGroup->Flush();
    }
    for (auto& [sKey, pGroup] : m_singleQueueGroups) {
        pGroup->Flush();
    }
}

void CMQNamedConfiguration::OnGroupFinished(CMQLoadbalanceGroup* pGroup)
{
    // The group is taken out first and deleted last: deleting it waits for
    // its queue's worker with the framework lock released, and by then this
    // configuration may be gone.
    std::unique_ptr<CMQLoadbalanceGroup> pFinished;
    if (pGroup == m_pPendingGroup.get()) {
        pFinished = std::move(m_pPendingGroup);
    } else {
        for (TGroups* pGroups : {&m_singleQueueGroups, &m_namedGroups}) {
            const auto it = std::find_if(pGroups->begin(), pGroups->end(),
                [pGroup](const TGroups::value_type& entry) { return entry.second.get() == pGroup; });
            if (it != pGroups->end()) {
                pFinished = std::move(it->second);
                pGroups->erase(it);
                break;
            }
        }
    }
    // A group that was not found leaves pFinished null and does not end the configuration. The
    // owner may delete this object in the call, so no member is used after it.
    if (pFinished && m_singleQueueGroups.empty() && m_namedGroups.empty() && !m_pPendingGroup) {
        m_owner.OnConfigurationFinished(this);
    }
}

} // namespace Zeq::Ng::Connections::MQ::_Private
