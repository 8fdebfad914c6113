#pragma once
// A configuration held in memory: values by (key, value name), compared
// without regard to case, and subscribers told of every change and deletion.
// Stands in for the configuration subsystem until it exists, and in tests.
// Callers serialise every call (normally with the framework lock);
// subscribers are called on the thread that changes the value.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ConfigurationStore.h"
#include "framework/core/PushService.h"

namespace Zeq::Ng::Configuration {

class CMemoryConfiguration : public IConfigurationStore, public IPushServiceRegistration
{
public:
    bool GetValue(std::string_view sKey, std::string_view sValueName, CConfigurationValue& value) override;
    void RegisterValue(std::string_view sKey, std::string_view sValueName, IPushService& subscriber,
        uintptr_t uiUserData) override;
    void UnregisterValue(
        std::string_view sKey, std::string_view sValueName, IPushService& subscriber) override;
    void Unregister(IPushService& subscriber) override;

    // Stores a value and tells its subscribers.
    void SetValue(std::string_view sKey, std::string_view sValueName, const CConfigurationValue& value);
    // Removes a value and tells its subscribers; false when it did not exist.
    bool DeleteValue(std::string_view sKey, std::string_view sValueName);

    size_t GetSubscriptionCount() const { return m_subscriptions.size(); }

private:
    using TName = std::pair<std::string, std::string>;
    struct TSubscription
    {
        TName name;
        IPushService* pSubscriber;
    };

    static TName MakeName(std::string_view sKey, std::string_view sValueName);
    void Notify(const TName& name, std::string_view sKey, std::string_view sValueName,
        const CConfigurationValue& value, bool bDeleted);

    std::map<TName, CConfigurationValue> m_values;
    std::vector<TSubscription> m_subscriptions;
};

} // namespace Zeq::Ng::Configuration
