#pragma once
// The memory trace's settings under "Storage\Trace": "MemTraceLevel" (0 to 5)
// and "MemTraceUseDynamicBufferOnly". Level 0 formats nothing, 1 formats
// without storing, 2 and 3 store, 4 and 5 also dump before every status
// message. Any thread may read them; Start, Exit and the notifications run
// under the framework lock.
#include "framework/core/ConfigurationStore.h"
#include "framework/core/PushService.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Zeq::Ng::LogTrace::MemTrace::Private {

class CConfig final : public Configuration::IPushService
{
public:
    static constexpr const char* kKey = "Storage\\Trace";
    static constexpr const char* kLevel = "MemTraceLevel";
    static constexpr const char* kDynamicBufferOnly = "MemTraceUseDynamicBufferOnly";

    static CConfig& GetInstance();

    // Reads both values and follows their changes.
    void Start(
        Configuration::IConfigurationStore& store, Configuration::IPushServiceRegistration& pushService);
    void Exit();

    bool IsEnabled() const { return GetLevel() != 0; }
    bool IsStoring() const { return GetLevel() >= 2; }
    bool IsDumpOnStatusMessage() const { return GetLevel() == 4 || GetLevel() == 5; }
    bool UseDynamicBufferOnly() const { return bDynamicBufferOnly.load(std::memory_order_relaxed); }
    int32_t GetLevel() const { return iLevel.load(std::memory_order_relaxed); }

    // Value names are compared without regard to case.
    void OnPushValue(std::string_view sKey, std::string_view sValueName,
        const Configuration::CConfigurationValue& value, bool bDeleted) override;

private:
    CConfig() = default;
    // Applies a value and returns the log line it asks for (empty for none);
    // the caller logs it, because logging reaches the memory trace again.
    std::string Apply(std::string_view sValueName, const Configuration::CConfigurationValue* pValue);
    void Log(const std::string& sMessage);

    std::atomic<int32_t> iLevel {0};
    std::atomic<bool> bDynamicBufferOnly {false};
    Configuration::IPushServiceRegistration* pPushService = nullptr;
};

} // namespace Zeq::Ng::LogTrace::MemTrace::Private
