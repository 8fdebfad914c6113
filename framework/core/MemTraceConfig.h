#pragma once
// The memory trace's settings under "Storage\Trace": "MemTraceLevel" (0 to 5)
// and "MemTraceUseDynamicBufferOnly". Level 0 formats nothing, 1 formats
// without storing, 2 and 3 store, 4 and 5 also dump before every status
// message. Any thread may read them.
#include <atomic>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace Zeq::Ng::LogTrace::MemTrace::Private {

class CConfig
{
public:
    using TValue = std::variant<int32_t, std::string>;

    static CConfig& GetInstance();

    bool IsEnabled() const { return GetLevel() != 0; }
    bool IsStoring() const { return GetLevel() >= 2; }
    bool IsDumpOnStatusMessage() const { return GetLevel() == 4 || GetLevel() == 5; }
    bool UseDynamicBufferOnly() const { return bDynamicBufferOnly.load(std::memory_order_relaxed); }
    int32_t GetLevel() const { return iLevel.load(std::memory_order_relaxed); }

    // A value as read or pushed by the configuration; null when it was
    // deleted. Value names are compared without regard to case.
    void OnValueChanged(const std::string& sValueName, const TValue* pValue);

private:
    CConfig() = default;
    // Applies a value and returns the log line it asks for (empty for none);
    // the caller logs it, because logging reaches the memory trace again.
    std::string Apply(const std::string& sValueName, const TValue* pValue);

    std::atomic<int32_t> iLevel {0};
    std::atomic<bool> bDynamicBufferOnly {false};
};

} // namespace Zeq::Ng::LogTrace::MemTrace::Private
