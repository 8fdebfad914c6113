#pragma once
// The configuration service of the client's framework: the configuration
// front object and tree of framework/config, serving the framework context.
// It is also the front object's host, answering from the framework root and
// context. Called by the framework context on the user-interface thread.
#include "framework/config/ConfigurationHost.h"
#include "framework/core/FrameworkServices.h"
#include "framework/core/MemoryConfiguration.h"

namespace Zeq::Ng {

class CClientConfiguration final : public IConfigurationService, public Configuration::IConfigurationHost
{
public:
    bool Init() override;
    std::string GetErrorText() const override;
    bool Start() override;
    void Exit() override;
    Configuration::IConfigurationStore& GetStore() override;
    Configuration::IPushServiceRegistration& GetPushService() override { return subscriptions; }
    void ReadTraceSwitches(std::vector<LogTrace::TTraceSwitch>& activities,
        std::vector<LogTrace::TTraceSwitch>& applicationParts) override;

    uint32_t GetConfigurationSource() const override;
    std::string GetStartOption(const std::string& sName, const std::string& sDefault) const override;
    std::string GetComputerName() const override;
    std::string GetApplicationName() const override;
    std::string GetInstanceString() const override;

private:
    // The client has no management service that pushes changes: the
    // subscriptions are kept but never notified.
    Configuration::CMemoryConfiguration subscriptions;
};

} // namespace Zeq::Ng
