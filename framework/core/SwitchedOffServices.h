#pragma once
// Switched-off framework services: real objects whose operations succeed and
// do nothing, held by the framework context until a subsystem plugs in its
// own service. The configuration keeps an empty in-memory store.
#include "framework/core/ConfiguredLinks.h"
#include "framework/core/FrameworkServices.h"
#include "framework/core/LogTrace.h"
#include "framework/core/MemoryConfiguration.h"

namespace Zeq::Ng {

class CSwitchedOffConfiguration : public IConfigurationService
{
public:
    bool Init() override { return true; }
    std::string GetErrorText() const override { return {}; }
    bool Start() override { return true; }
    void Exit() override { }
    Configuration::IConfigurationStore& GetStore() override { return memory; }
    Configuration::IPushServiceRegistration& GetPushService() override { return memory; }
    // No trace switches are configured.
    void StartLogTrace() override { LogTrace::CLogTrace::GetInstance().Start(memory, memory, {}, {}); }
    void ExitLogTrace() override { LogTrace::CLogTrace::GetInstance().Exit(); }

private:
    Configuration::CMemoryConfiguration memory;
};

class CSwitchedOffService final : public ITcpService,
                                  public IUdpService,
                                  public ITlsClientService,
                                  public IConfiguredConnectionService,
                                  public IOldResolverService,
                                  public IStatusMessageService,
                                  public IStartStopService,
                                  public IVersionServerService,
                                  public IMessageQueueService,
                                  public IExitOnlyService
{
public:
    bool Init() override { return true; }
    bool Init(const TApplicationInfo&) override { return true; }
    bool Start() override { return true; }
    void Stop() override { }
    void Exit() override { }
    void SendStatus(EStatusType, uint32_t, const std::string&) override { }
    void SendKeyStatus(
        EStatusType, uint32_t, uint32_t, const std::string&, const std::string&, int32_t) override
    {
    }
    void Request() override { }
    // "Application Version is OK": a switched-off version check accepts.
    uint32_t WaitForResult() override { return 3; }
    void RequestStop() override { }
    void WaitStopped() override { }
};

// No configured links: nothing registers, no link comes up, nothing is sent.
class CSwitchedOffLinks final : public Connections::IConfiguredLinks
{
public:
    bool Register(const std::string&, Connections::IConfigurationConnection&) override { return false; }
    bool Unregister(const std::string&, bool, bool, bool) override { return false; }
    Connections::ESendResult Send(Connections::TLinkHandle, const uint8_t*, uint32_t) override
    {
        return Connections::ESendResult::eFailed;
    }
    void CloseConnection(Connections::TLinkHandle) override { }
    void AbortConnection(Connections::TLinkHandle) override { }
    bool GetLinkPeer(Connections::TLinkHandle, Connections::TLinkPeer&) override { return false; }
};

} // namespace Zeq::Ng
