#pragma once
// The push service's memory of what each cache subscriber has seen: for every
// subscriber and every key pair it watches, the last value and whether it was
// deleted; and for every key pair the set of its subscribers. A subscriber is
// named by the section text the push service keeps it under. Called by the
// push service and the management-message handler under the framework lock;
// one subscriber's entries are read at a time.
#include "framework/config/KeyPair.h"
#include "framework/core/ConfigurationValue.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace Zeq::Ng::Configuration {

class CConfigurationCache
{
public:
    // Adds the subscriber to the pair; an entry it already has is kept.
    void AddSubscription(
        const std::string& sSubscriber, const std::string& sKey, const std::string& sValueName);
    // Records the value and deleted flag for every subscriber of the pair.
    void UpdateValue(const std::string& sKey, const std::string& sValueName, const CConfigurationValue& value,
        bool bDeleted);
    // The subscriber's entries in key-pair order; false when it has none.
    bool GetFirstValue(const std::string& sSubscriber, std::string& sKey, std::string& sValueName,
        CConfigurationValue& value, bool& bDeleted);
    bool GetNextValue(std::string& sKey, std::string& sValueName, CConfigurationValue& value, bool& bDeleted);
    // Forgets the subscriber and every pair that no one else watches.
    void RemoveSubscriber(const std::string& sSubscriber);

private:
    struct TEntry
    {
        bool bDeleted = false;
        CConfigurationValue value;
    };
    using TEntries = std::map<TKeyPair, TEntry, CKeyPairLess>;

    bool Report(std::string& sKey, std::string& sValueName, CConfigurationValue& value, bool& bDeleted);

    std::map<TKeyPair, std::set<std::string>, CKeyPairLess> m_subscribersByPair;
    std::map<std::string, TEntries> m_entriesBySubscriber;
    TEntries* m_pReading = nullptr;
    TEntries::iterator m_readCursor;
};

} // namespace Zeq::Ng::Configuration
