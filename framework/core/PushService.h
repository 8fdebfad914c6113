#pragma once
// Subscriptions to changes of configuration values. IPushService is the
// subscriber; IPushServiceRegistration is the push service as the framework
// core uses it (the configuration subsystem implements it; CMemoryConfiguration
// stands in until then). Notifications are delivered under the framework lock.
#include <cstdint>
#include <string_view>

#include "framework/core/ConfigurationValue.h"

namespace Zeq::Ng::Configuration {

class IPushService
{
public:
    virtual ~IPushService() = default;
    // A subscribed value changed or, with bDeleted, was deleted.
    virtual void OnPushValue(
        std::string_view sKey, std::string_view sValueName, const CConfigurationValue& value, bool bDeleted)
        = 0;
    // End of a batch of changes in which the subscriber heard at least one.
    virtual void OnPushEnd() { }
};

class IPushServiceRegistration
{
public:
    virtual ~IPushServiceRegistration() = default;
    virtual void RegisterValue(
        std::string_view sKey, std::string_view sValueName, IPushService& subscriber, uintptr_t uiUserData)
        = 0;
    virtual void UnregisterValue(std::string_view sKey, std::string_view sValueName, IPushService& subscriber)
        = 0;
    // Removes every subscription of the subscriber.
    virtual void Unregister(IPushService& subscriber) = 0;
};

} // namespace Zeq::Ng::Configuration
