#pragma once
// A typed configuration value: type 1 a 32-bit integer (DWORD), type 2 a
// string. Built empty; the configuration stores fill it in.
#include <cstdint>
#include <string>

namespace Zeq::Ng::Configuration {

class CConfigurationValue
{
public:
    enum EType : uint32_t { eT_NONE = 0, eT_DWORD = 1, eT_STRING = 2 };

    CConfigurationValue() = default;
    explicit CConfigurationValue(uint32_t uiValue)
        : m_eType(eT_DWORD)
        , m_uiValue(uiValue)
    {
    }
    explicit CConfigurationValue(std::string sValue)
        : m_eType(eT_STRING)
        , m_sValue(std::move(sValue))
    {
    }

    EType GetType() const { return m_eType; }
    uint32_t GetInteger() const { return m_uiValue; }
    const std::string& GetString() const { return m_sValue; }

private:
    EType m_eType = eT_NONE;
    uint32_t m_uiValue = 0;
    std::string m_sValue;
};

} // namespace Zeq::Ng::Configuration
