#pragma once
// For tests: a framework with a chosen configuration source, fixed names
// ("Desk-PC", "ZeriDarevo", instance "0") and no start options.
#include "framework/config/ConfigurationHost.h"

namespace Zeq::Ng::Configuration {

class CTestConfigurationHost : public IConfigurationHost
{
public:
    explicit CTestConfigurationHost(uint32_t uiSource)
        : m_uiSource(uiSource)
    {
    }
    uint32_t GetConfigurationSource() const override { return m_uiSource; }
    std::string GetStartOption(const std::string&, const std::string& sDefault) const override
    {
        return sDefault;
    }
    std::string GetComputerName() const override { return "Desk-PC"; }
    std::string GetApplicationName() const override { return "ZeriDarevo"; }
    std::string GetInstanceString() const override { return "0"; }

private:
    uint32_t m_uiSource;
};

} // namespace Zeq::Ng::Configuration
