/*
 * Keeps the record of each management link and finds it by handle, by kind or by identity. Add and
 * Remove change the three indexes together, so a link is in all of them or in none. A record also
 * receives the push service's changes for its link and passes them to the handler, which gathers
 * them in the record's pending message.
 */
#include "framework/config/ManagementLinkTable.h"

#include "framework/config/ManagementMsgHandler.h"

namespace Zeq::Ng::Configuration {

// The initialisers follow the member order, in which the second address stands before the first;
// the parameters have them the other way round.
TManagementLink::TManagementLink(CManagementMsgHandler& handlerIn, uint32_t uiHandleIn,
    std::string sFirstAddressIn, std::string sSecondAddressIn, uint32_t uiKindIn)
    : handler(handlerIn)
    , uiHandle(uiHandleIn)
    , sSecondAddress(std::move(sSecondAddressIn))
    , sFirstAddress(std::move(sFirstAddressIn))
    , uiKind(uiKindIn)
{
}

void TManagementLink::OnPushValue(
    std::string_view sKey, std::string_view sValueName, const CConfigurationValue& value, bool bDeleted)
{
    // The views are copied into strings, and the change is just queued as configuration, not as
    // status; the handler sends it later.
    handler.QueueChange(GetIdentity(), std::string(sKey), std::string(sValueName), value, bDeleted, false);
}

std::pair<TManagementLink*, bool> CManagementLinkTable::Add(CManagementMsgHandler& handler, uint32_t uiHandle,
    const std::string& sFirstAddress, const std::string& sSecondAddress, uint32_t uiKind)
{
    auto it = m_byHandle.find(uiHandle);
    if (it != m_byHandle.end()) {
        // The addresses and the kind of this call are ignored for a known handle.
        return {it->second.get(), false};
    }
    // The record is allocated on its own so that its address, which is its identity, stays the
    // same while the map changes.
    auto pLink = std::make_unique<TManagementLink>(handler, uiHandle, sFirstAddress, sSecondAddress, uiKind);
    TManagementLink* pRecord = pLink.get();
    m_byHandle.emplace(uiHandle, std::move(pLink));
    m_identities.insert(pRecord->GetIdentity());
    m_byKind[uiKind].insert(uiHandle);
    return {pRecord, true};
}

void CManagementLinkTable::Remove(uint32_t uiHandle)
{
    auto it = m_byHandle.find(uiHandle);
    if (it == m_byHandle.end()) {
        return;
    }
    // The identity and the kind are read from the record, so the record itself has to be erased
    // last.
    m_identities.erase(it->second->GetIdentity());
    auto kind = m_byKind.find(it->second->uiKind);
    if (kind != m_byKind.end()) {
        kind->second.erase(uiHandle);
        // A kind without links is dropped, so a true result of GetLinksOfKind means at least one
        // handle.
        if (kind->second.empty()) {
            m_byKind.erase(kind);
        }
    }
    m_byHandle.erase(it);
}

TManagementLink* CManagementLinkTable::Find(uint32_t uiHandle) const
{
    auto it = m_byHandle.find(uiHandle);
    return it == m_byHandle.end() ? nullptr : it->second.get();
}

std::vector<uint32_t> CManagementLinkTable::GetHandles() const
{
    std::vector<uint32_t> handles;
    handles.reserve(m_byHandle.size());
    for (const auto& entry : m_byHandle) {
        handles.push_back(entry.first);
    }
    return handles;
}

bool CManagementLinkTable::Contains(uintptr_t uiIdentity) const
{
    // Compares numbers and does not dereference, so the identity of a link that is already gone
    // can be asked about.
    return m_identities.count(uiIdentity) != 0;
}

bool CManagementLinkTable::GetLinksOfKind(uint32_t uiKind, std::set<uint32_t>& handles) const
{
    auto it = m_byKind.find(uiKind);
    if (it == m_byKind.end()) {
        return false;
    }
    // The set is copied, so the caller may go on using it when links are removed; on false it is
    // left as it was.
    handles = it->second;
    return true;
}

} // namespace Zeq::Ng::Configuration
