/*
 * Keeps values in a map and subscriptions in a flat list, both keyed by the lower-cased name that
 * MakeName builds, so callers may differ in spelling. SetValue and DeleteValue change the map
 * first and then go through Notify, so a subscriber that reads the value back during its call
 * finds the new state.
 */
#include "framework/core/MemoryConfiguration.h"

#include <algorithm>
#include <cctype>

namespace Zeq::Ng::Configuration {

CMemoryConfiguration::TName CMemoryConfiguration::MakeName(std::string_view sKey, std::string_view sValueName)
{
    auto lower = [](std::string_view sText) {
        std::string sLower(sText);
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char may hold.
        for (char& c : sLower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return sLower;
    };
    return {lower(sKey), lower(sValueName)};
}

bool CMemoryConfiguration::GetValue(
    std::string_view sKey, std::string_view sValueName, CConfigurationValue& value)
{
    const auto it = m_values.find(MakeName(sKey, sValueName));
    if (it == m_values.end())
        return false;
    value = it->second;
    return true;
}

void CMemoryConfiguration::RegisterValue(
    std::string_view sKey, std::string_view sValueName, IPushService& subscriber, uintptr_t)
{
    // Duplicates are kept: registering twice means two calls per change, and one UnregisterValue
    // removes both. The pointer is not owned, so a subscriber must unregister before it is
    // destroyed.
    m_subscriptions.push_back({MakeName(sKey, sValueName), &subscriber});
}

void CMemoryConfiguration::UnregisterValue(
    std::string_view sKey, std::string_view sValueName, IPushService& subscriber)
{
    const TName name = MakeName(sKey, sValueName);
    std::erase_if(m_subscriptions,
        [&](const TSubscription& s) { return s.pSubscriber == &subscriber && s.name == name; });
}

void CMemoryConfiguration::Unregister(IPushService& subscriber)
{
    std::erase_if(m_subscriptions, [&](const TSubscription& s) { return s.pSubscriber == &subscriber; });
}

void CMemoryConfiguration::SetValue(
    std::string_view sKey, std::string_view sValueName, const CConfigurationValue& value)
{
    const TName name = MakeName(sKey, sValueName);
    m_values[name] = value;
    // Subscribers are told even when the value is unchanged, and they get the caller's spelling of
    // the key, not the lower-cased one.
    Notify(name, sKey, sValueName, value, false);
}

bool CMemoryConfiguration::DeleteValue(std::string_view sKey, std::string_view sValueName)
{
    const TName name = MakeName(sKey, sValueName);
    if (m_values.erase(name) == 0)
        return false;
    Notify(name, sKey, sValueName, CConfigurationValue(), true);
    return true;
}

void CMemoryConfiguration::Notify(const TName& name, std::string_view sKey, std::string_view sValueName,
    const CConfigurationValue& value, bool bDeleted)
{
    // A subscriber may unsubscribe itself or others while it is told: walk
    // a copy and tell only those still subscribed.
    const std::vector<TSubscription> subscriptions = m_subscriptions;
    for (const TSubscription& s : subscriptions) {
        // Checked against the live list just before each call. Subscriptions added during the walk
        // are not in the copy and miss this change.
        const bool bStillSubscribed
            = std::any_of(m_subscriptions.begin(), m_subscriptions.end(), [&](const TSubscription& current) {
                  return current.pSubscriber == s.pSubscriber && current.name == s.name;
              });
        if (s.name == name && bStillSubscribed)
            s.pSubscriber->OnPushValue(sKey, sValueName, value, bDeleted);
    }
}

} // namespace Zeq::Ng::Configuration
