/*
 * Carries one configured number into CSynchronization: Start applies the stored value or the
 * default and then registers, and OnPushValue applies later changes until Exit unregisters.
 */
#include "framework/core/SynchronizationConfig.h"

#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng::Synchronization::Private {

CSynchronizationConfig& CSynchronizationConfig::GetInstance()
{
    static CSynchronizationConfig instance;
    return instance;
}

void CSynchronizationConfig::Start(
    Configuration::IConfigurationStore& store, Configuration::IPushServiceRegistration& pushService)
{
    Configuration::CConfigurationValue value;
    uint32_t uiThreshold = CSynchronization::kDefaultHighLockUsageThreshold;
    if (store.GetValue(kKey, kValueName, value))
        uiThreshold = value.GetInteger();
    CSynchronization::GetInstance().SetHighLockUsageThreshold(uiThreshold);
    pushService.RegisterValue(kKey, kValueName, *this, 0);
    m_pPushService = &pushService;
}

void CSynchronizationConfig::Exit()
{
    // The pointer is set only between Start and Exit, so an Exit without a Start, or a second one,
    // does nothing.
    if (m_pPushService)
        m_pPushService->Unregister(*this);
    m_pPushService = nullptr;
}

void CSynchronizationConfig::OnPushValue(
    std::string_view, std::string_view, const Configuration::CConfigurationValue& value, bool bDeleted)
{
    // A deleted value brings back the default instead of leaving the last threshold in force.
    CSynchronization::GetInstance().SetHighLockUsageThreshold(
        bDeleted ? CSynchronization::kDefaultHighLockUsageThreshold : value.GetInteger());
}

} // namespace Zeq::Ng::Synchronization::Private
