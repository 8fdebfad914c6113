/*
 * Keeps one chosen address per server name and steps through the name's list as attempts fail.
 * Resolve creates, reuses, advances or erases the entry, while the Mark methods only record an
 * outcome for the next Resolve of that name to act on.
 */
#include "vtp/WellKnownServerCache.h"

#include <vector>

namespace Zav {

bool CWellKnownServerCache::Resolve(
    IOs_Configuration& configuration, const std::string& sName, std::string& sAddress, int& iPort)
{
    std::vector<TAddressPort> list;
    const auto found = m_entries.find(sName);
    if (found == m_entries.end()) {
        if (!configuration.GetWellKnownServer(sName, list)) {
            return false;
        }
        TWellKnownServerEntry entry;
        // The unsigned cast keeps the index from going negative: 1000 ms with three addresses
        // starts at 1000 % 3 = 1.
        entry.iIndex = static_cast<int>(static_cast<uint32_t>(configuration.GetMilliseconds()) % list.size());
        entry.sAddress = list[static_cast<size_t>(entry.iIndex)].sAddress;
        entry.iPort = list[static_cast<size_t>(entry.iIndex)].iPort;
        sAddress = entry.sAddress;
        iPort = entry.iPort;
        m_entries[sName] = entry;
        return true;
    }
    TWellKnownServerEntry& entry = found->second;
    if (entry.eState == Chosen || entry.eState == Connected) {
        sAddress = entry.sAddress;
        iPort = entry.iPort;
        return true;
    }
    if (!configuration.GetWellKnownServer(sName, list)) {
        m_entries.erase(found);
        return false;
    }
    // With three addresses the first two retries move on; the third erases the entry, so the call
    // after it starts afresh.
    if (++entry.iRetries >= static_cast<int>(list.size())) {
        m_entries.erase(found);
        return false;
    }
    // The list was read again and its length may differ from last time; the modulo keeps the index
    // inside it.
    entry.iIndex = (entry.iIndex + 1) % static_cast<int>(list.size());
    entry.sAddress = list[static_cast<size_t>(entry.iIndex)].sAddress;
    entry.iPort = list[static_cast<size_t>(entry.iIndex)].iPort;
    sAddress = entry.sAddress;
    iPort = entry.iPort;
    return true;
}

void CWellKnownServerCache::MarkFailed(const std::string& sName)
{
    const auto found = m_entries.find(sName);
    if (found != m_entries.end()) {
        found->second.eState = Failed;
    }
}

void CWellKnownServerCache::MarkConnected(const std::string& sName)
{
    const auto found = m_entries.find(sName);
    if (found != m_entries.end()) {
        found->second.eState = Connected;
        // Allows a full round of retries after the next failure.
        found->second.iRetries = 0;
    }
}

const CWellKnownServerCache::TWellKnownServerEntry* CWellKnownServerCache::Find(const std::string& sName) const
{
    // The pointer is valid until Resolve erases the entry.
    const auto found = m_entries.find(sName);
    return found != m_entries.end() ? &found->second : nullptr;
}

} // namespace Zav
