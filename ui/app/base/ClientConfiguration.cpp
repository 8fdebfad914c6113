/*
 * Connects the framework context with the configuration singletons by forwarding, in two roles. As
 * the configuration service it passes start, exit and access to the store and the push service on
 * to them; as the host it answers their questions from the framework root and context. Its own
 * state is the set of trace switch subscriptions.
 */
#include "ui/app/base/ClientConfiguration.h"

#include "framework/config/Configuration.h"
#include "framework/config/ConfigurationStore.h"
#include "framework/config/PushService.h"
#include "framework/core/FrameworkContext.h"
#include "framework/core/Zeq.h"

namespace Zeq::Ng {

bool CClientConfiguration::Init()
{
    // Hands itself over as the host, so this object has to outlive the configuration's use of it.
    return Configuration::CConfiguration::GetInstance().Init(*this);
}

std::string CClientConfiguration::GetErrorText() const
{
    return Configuration::CConfiguration::GetInstance().GetLoadErrorText();
}

bool CClientConfiguration::Start()
{
    return Configuration::CConfiguration::GetInstance().Start();
}

void CClientConfiguration::Exit()
{
    Configuration::CConfiguration::GetInstance().Exit();
}

Configuration::IConfigurationStore& CClientConfiguration::GetStore()
{
    return Configuration::CConfigurationStore::GetInstance();
}

Configuration::IPushServiceRegistration& CClientConfiguration::GetPushService()
{
    return Configuration::CPushService::GetInstance();
}

void CClientConfiguration::StartLogTrace()
{
    // The switches take their values from the store and hear of changes through the push service;
    // ExitLogTrace ends this.
    traceSwitches.Start(
        Configuration::CConfigurationStore::GetInstance(), Configuration::CPushService::GetInstance());
}

void CClientConfiguration::ExitLogTrace()
{
    traceSwitches.Exit();
}

uint32_t CClientConfiguration::GetConfigurationSource() const
{
    return static_cast<uint32_t>(CZeq::GetInstance().GetConfigurationStoreKind());
}

std::string CClientConfiguration::GetStartOption(const std::string& sName, const std::string& sDefault) const
{
    return CZeq::GetInstance().GetConfigurationOverride(sName, sDefault);
}

std::string CClientConfiguration::GetComputerName() const
{
    return CFrameworkContext::GetInstance().GetComputerName();
}

std::string CClientConfiguration::GetApplicationName() const
{
    return CFrameworkContext::GetInstance().GetApplicationName();
}

std::string CClientConfiguration::GetInstanceString() const
{
    return CFrameworkContext::GetInstance().GetInstanceString();
}

} // namespace Zeq::Ng
