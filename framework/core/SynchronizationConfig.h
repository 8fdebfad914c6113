#pragma once
// Keeps the framework lock's high-lock-usage threshold current: reads it at
// start and follows its changes through the push service. Start, Exit and the
// notifications run under the framework lock.
#include "framework/core/ConfigurationStore.h"
#include "framework/core/PushService.h"

namespace Zeq::Ng::Synchronization::Private {

class CSynchronizationConfig : public Configuration::IPushService
{
public:
    static constexpr const char* kKey = "ngframeworklockusage";
    static constexpr const char* kValueName = "highlockusagethreshold";

    static CSynchronizationConfig& GetInstance();

    void Start(
        Configuration::IConfigurationStore& store, Configuration::IPushServiceRegistration& pushService);
    void Exit();

    void OnPushValue(std::string_view sKey, std::string_view sValueName,
        const Configuration::CConfigurationValue& value, bool bDeleted) override;

private:
    Configuration::IPushServiceRegistration* m_pPushService = nullptr;
};

} // namespace Zeq::Ng::Synchronization::Private
