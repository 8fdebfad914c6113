/*
 * Turns two configuration values into atomic settings that the memory trace reads on every line.
 * Start reads both values and registers for their changes, and both ways lead through Apply, where
 * a null value stands for a missing or deleted one and restores the default. Apply returns its
 * complaint as text and Log writes it afterwards. Exit ends the notifications but leaves the
 * settings as they are.
 */
#include "framework/core/MemTraceConfig.h"

#include "framework/core/LogTrace.h"

#include <cstring>
#include <strings.h>

namespace Zeq::Ng::LogTrace::MemTrace::Private {
namespace {

using Configuration::CConfigurationValue;

bool IsName(std::string_view sValueName, const char* pszName)
{
    // The lengths are compared first: a string_view need not end with a zero, and strncasecmp
    // alone would accept a mere beginning of the name.
    return sValueName.size() == std::strlen(pszName)
        && strncasecmp(sValueName.data(), pszName, sValueName.size()) == 0;
}

} // namespace

CConfig& CConfig::GetInstance()
{
    static CConfig config;
    return config;
}

void CConfig::Start(
    Configuration::IConfigurationStore& store, Configuration::IPushServiceRegistration& pushService)
{
    for (const char* pszName : {kLevel, kDynamicBufferOnly}) {
        CConfigurationValue value;
        const bool bFound = store.GetValue(kKey, pszName, value);
        Log(Apply(pszName, bFound ? &value : nullptr)); // missing: the default, also after a restart
        pushService.RegisterValue(kKey, pszName, *this, 0);
    }
    // Kept only for Exit and not owned, so the service has to live until then.
    pPushService = &pushService;
}

void CConfig::Exit()
{
    if (pPushService != nullptr) {
        pPushService->Unregister(*this);
    }
    // A second Exit without a Start in between then does nothing.
    pPushService = nullptr;
}

// The key is ignored; the value name alone decides which setting changes.
void CConfig::OnPushValue(
    std::string_view, std::string_view sValueName, const CConfigurationValue& value, bool bDeleted)
{
    Log(Apply(sValueName, bDeleted ? nullptr : &value));
}

// The two kinds of bad input differ: a value of the wrong type leaves the setting as it was, while
// a level out of range sets it to 0. With level 4 in force, the string "4" keeps 4, but the number
// 6 turns the memory trace off. Relaxed stores are enough because no other data depends on these
// settings.
std::string CConfig::Apply(std::string_view sValueName, const CConfigurationValue* pValue)
{
    if (IsName(sValueName, kLevel)) {
        if (pValue == nullptr) {
            iLevel.store(0, std::memory_order_relaxed);
            return {};
        }
        if (pValue->GetType() != CConfigurationValue::eInteger) {
            return "Configuration key 'Storage\\Trace\\MemTraceLevel' is not of type DWORD and therefore "
                   "ignored";
        }
        const int32_t iValue = static_cast<int32_t>(pValue->GetInteger());
        if (iValue < 0 || iValue > 5) {
            iLevel.store(0, std::memory_order_relaxed);
            return "Value of configuration key 'Storage\\Trace\\MemTraceLevel' is not valid";
        }
        iLevel.store(iValue, std::memory_order_relaxed);
        return {};
    }
    if (IsName(sValueName, kDynamicBufferOnly)) {
        if (pValue == nullptr) {
            bDynamicBufferOnly.store(false, std::memory_order_relaxed);
            return {};
        }
        if (pValue->GetType() != CConfigurationValue::eInteger) {
            return "Configuration key 'Storage\\Trace\\MemTraceUseDynamicBufferOnly' is not of type DWORD "
                   "and "
                   "therefore ignored";
        }
        // Any number other than 0 switches it on, 7 as well as 1.
        bDynamicBufferOnly.store(pValue->GetInteger() != 0, std::memory_order_relaxed);
        return {};
    }
    return "Invalid configuration change received (" + std::string(sValueName) + ")";
}

void CConfig::Log(const std::string& sMessage)
{
    if (!sMessage.empty()) {
        CLogTrace::GetInstance().LogText(sMessage);
    }
}

} // namespace Zeq::Ng::LogTrace::MemTrace::Private
