/*
 * Two maps mirror each other here: one leads from a key pair to its subscribers, the other from a
 * subscriber to its entries. AddSubscription fills both, UpdateValue uses the first to find which
 * entries of the second to change, and RemoveSubscriber takes a subscriber out of both. Reading
 * uses one shared cursor, so GetFirstValue must come before GetNextValue and starting a second
 * read abandons the first.
 */
#include "framework/config/ConfigurationCache.h"

namespace Zeq::Ng::Configuration {

void CConfigurationCache::AddSubscription(
    const std::string& sSubscriber, const std::string& sKey, const std::string& sValueName)
{
    TKeyPair pair {sKey, sValueName};
    m_subscribersByPair[pair].insert(sSubscriber);
    // The pair is moved only here, after its last other use; try_emplace leaves an existing
    // entry's value and deleted flag alone.
    m_entriesBySubscriber[sSubscriber].try_emplace(std::move(pair));
}

void CConfigurationCache::UpdateValue(
    const std::string& sKey, const std::string& sValueName, const CConfigurationValue& value, bool bDeleted)
{
    const TKeyPair pair {sKey, sValueName};
    const auto itPair = m_subscribersByPair.find(pair);
    // Values of unwatched pairs are not remembered, so a later subscriber starts with an empty
    // entry.
    if (itPair == m_subscribersByPair.end()) {
        return;
    }
    for (const std::string& sSubscriber : itPair->second) {
        TEntry& entry = m_entriesBySubscriber[sSubscriber][pair];
        entry.value = value;
        entry.bDeleted = bDeleted;
    }
}

bool CConfigurationCache::Report(
    std::string& sKey, std::string& sValueName, CConfigurationValue& value, bool& bDeleted)
{
    if (m_pReading == nullptr || m_readCursor == m_pReading->end()) {
        return false;
    }
    sKey = m_readCursor->first.sKey;
    sValueName = m_readCursor->first.sValueName;
    value = m_readCursor->second.value;
    bDeleted = m_readCursor->second.bDeleted;
    return true;
}

bool CConfigurationCache::GetFirstValue(const std::string& sSubscriber, std::string& sKey,
    std::string& sValueName, CConfigurationValue& value, bool& bDeleted)
{
    const auto it = m_entriesBySubscriber.find(sSubscriber);
    // The pointer stays valid while other subscribers come and go, since std::map doesn't move its
    // elements.
    m_pReading = it == m_entriesBySubscriber.end() ? nullptr : &it->second;
    if (m_pReading == nullptr) {
        return false;
    }
    m_readCursor = m_pReading->begin();
    return Report(sKey, sValueName, value, bDeleted);
}

bool CConfigurationCache::GetNextValue(
    std::string& sKey, std::string& sValueName, CConfigurationValue& value, bool& bDeleted)
{
    // The end must be tested before stepping, because advancing an end iterator is undefined.
    if (m_pReading == nullptr || m_readCursor == m_pReading->end()) {
        return false;
    }
    ++m_readCursor;
    return Report(sKey, sValueName, value, bDeleted);
}

void CConfigurationCache::RemoveSubscriber(const std::string& sSubscriber)
{
    const auto it = m_entriesBySubscriber.find(sSubscriber);
    if (it == m_entriesBySubscriber.end()) {
        return;
    }
    for (const auto& [pair, entry] : it->second) {
        const auto itPair = m_subscribersByPair.find(pair);
        if (itPair == m_subscribersByPair.end()) {
            continue;
        }
        itPair->second.erase(sSubscriber);
        // Dropping the empty set lets UpdateValue return early for a pair that has lost its last
        // subscriber.
        if (itPair->second.empty()) {
            m_subscribersByPair.erase(itPair);
        }
    }
    // A read in progress on this subscriber ends here; otherwise the cursor would point into the
    // erased entries.
    if (m_pReading == &it->second) {
        m_pReading = nullptr;
    }
    m_entriesBySubscriber.erase(it);
}

} // namespace Zeq::Ng::Configuration
