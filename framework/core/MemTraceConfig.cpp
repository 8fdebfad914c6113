#include "framework/core/MemTraceConfig.h"

#include "framework/core/LogTrace.h"

#include <strings.h>

namespace Zeq::Ng::LogTrace::MemTrace::Private {

CConfig& CConfig::GetInstance()
{
    static CConfig config;
    return config;
}

std::string CConfig::Apply(const std::string& sValueName, const TValue* pValue)
{
    if (strcasecmp(sValueName.c_str(), "MemTraceLevel") == 0) {
        if (pValue == nullptr) {
            iLevel.store(0, std::memory_order_relaxed);
            return {};
        }
        const int32_t* piLevel = std::get_if<int32_t>(pValue);
        if (piLevel == nullptr) {
            return "Configuration key 'Storage\\Trace\\MemTraceLevel' is not of type DWORD and therefore "
                   "ignored";
        }
        if (*piLevel < 0 || *piLevel > 5) {
            iLevel.store(0, std::memory_order_relaxed);
            return "Value of configuration key 'Storage\\Trace\\MemTraceLevel' is not valid";
        }
        iLevel.store(*piLevel, std::memory_order_relaxed);
        return {};
    }
    if (strcasecmp(sValueName.c_str(), "MemTraceUseDynamicBufferOnly") == 0) {
        if (pValue == nullptr) {
            bDynamicBufferOnly.store(false, std::memory_order_relaxed);
            return {};
        }
        const int32_t* piFlag = std::get_if<int32_t>(pValue);
        if (piFlag == nullptr) {
            return "Configuration key 'Storage\\Trace\\MemTraceUseDynamicBufferOnly' is not of type DWORD "
                   "and "
                   "therefore ignored";
        }
        bDynamicBufferOnly.store(*piFlag != 0, std::memory_order_relaxed);
        return {};
    }
    return "Invalid configuration change received (" + sValueName + ")";
}

void CConfig::OnValueChanged(const std::string& sValueName, const TValue* pValue)
{
    const std::string sMessage = Apply(sValueName, pValue);
    if (!sMessage.empty()) {
        CLogTrace::GetInstance().LogText(sMessage);
    }
}

} // namespace Zeq::Ng::LogTrace::MemTrace::Private
