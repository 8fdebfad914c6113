#pragma once
// The configuration service of the client's framework: the configuration
// front object, tree and push service of framework/config, serving the
// framework context.
// It is also the front object's host, answering from the framework root and
// context. Called by the framework context on the user-interface thread.
#include "framework/config/ConfigurationHost.h"
#include "framework/config/TraceSwitchSubscriptions.h"
#include "framework/core/FrameworkServices.h"

namespace Zeq::Ng {

class CClientConfiguration final : public IConfigurationService, public Configuration::IConfigurationHost
{
public:
    bool Init() override;
    std::string GetErrorText() const override;
    bool Start() override;
    void Exit() override;
    Configuration::IConfigurationStore& GetStore() override;
    Configuration::IPushServiceRegistration& GetPushService() override;
    void StartLogTrace() override;
    void ExitLogTrace() override;

    uint32_t GetConfigurationSource() const override;
    std::string GetStartOption(const std::string& sName, const std::string& sDefault) const override;
    std::string GetComputerName() const override;
    std::string GetApplicationName() const override;
    std::string GetInstanceString() const override;

private:
    Configuration::CTraceSwitchSubscriptions traceSwitches;
};

} // namespace Zeq::Ng
