#pragma once
// The framework's message-queue service: reads the Message Queuing
// destinations of this process from "connections\msmq" (one named
// configuration per destination name, with its load-balance groups), follows
// their changes through the push service, discards every waiting message
// when "flushall" turns non-zero, and at the framework's exit stops every
// group and waits until all have delivered or discarded what they hold.
//
// Start, Stop, Unsubscribe and every notification run with the framework
// lock held (they take it themselves); WaitStopped is called without it,
// since the groups finish on threads that take it.
#include "framework/config/ConfigItemList.h"
#include "framework/config/PushServiceInterfaces.h"
#include "framework/core/FrameworkServices.h"
#include "framework/core/PushService.h"
#include "framework/services/MQNamedConfiguration.h"
#include "platform/Event.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng::Connections::MQ::_Private {

// One entry below "connections\msmq".
class CMQConfigItem final : public Configuration::CConfigItemList
{
public:
    CMQConfigItem();

    bool IsDisabled() const { return iDisable == 1; }

    std::string sName;
    std::string sLoadBalanceGroup;
    std::string sRemoteAddress;
    std::string sRemoteQueue;
    int32_t iDisable = 0;
};

class CMQSender final : public Configuration::IPushServiceSet,
                        public Configuration::IPushService,
                        public IMQNamedConfiguration,
                        public IMessageQueueService
{
public:
    static constexpr const char* kKey = "connections\\msmq";
    static constexpr const char* kFlushAll = "flushall";

    static CMQSender& GetInstance();

    explicit CMQSender(TMQServices& services);
    ~CMQSender() override;
    CMQSender(const CMQSender&) = delete;
    CMQSender& operator=(const CMQSender&) = delete;

    void Start();
    void Stop();
    void WaitStopped() override;
    void Unsubscribe();

    // The framework context's names for the same steps.
    bool Init() override
    {
        Start();
        return true;
    }
    void RequestStop() override { Stop(); }
    void Exit() override { Unsubscribe(); }

    Configuration::CConfigItemList* IPushServiceSetCreate(uintptr_t uiIdentity, const std::string& sKey) override;
    void IPushServiceSetChange(uintptr_t uiIdentity, const std::string& sKey,
        const Configuration::CConfigItemList* pOld, const Configuration::CConfigItemList& newRecord) override;
    void IPushServiceSetDelete(
        uintptr_t uiIdentity, const std::string& sKey, const Configuration::CConfigItemList& old) override;
    void IPushServiceSetEnd(uintptr_t) override { }
    void IPushServiceSetRelease(
        uintptr_t uiIdentity, const std::string& sKey, Configuration::CConfigItemList* pRecord) override;

    void OnPushValue(std::string_view sKey, std::string_view sValueName,
        const Configuration::CConfigurationValue& value, bool bDeleted) override;

    void OnConfigurationFinished(CMQNamedConfiguration* pConfiguration) override;

    CMQNamedConfiguration* FindConfiguration(const std::string& sName) const;
    size_t GetConfigurationCount() const { return m_configurations.size(); }
    bool IsFlushAllSet() const { return m_bFlushAll; }

private:
    void AddEntry(const CMQConfigItem& item);
    void RemoveEntry(const CMQConfigItem& item);
    uintptr_t KeyIdentity() { return reinterpret_cast<uintptr_t>(static_cast<IPushServiceSet*>(this)); }

    TMQServices& m_services;
    bool m_bFlushAll = false;
    bool m_bKeySubscribed = false;
    bool m_bValueSubscribed = false;
    std::map<std::string, CMQNamedConfiguration*, TNoCaseLess> m_configurations;
    // Owns every configuration, also those still stopping.
    std::vector<std::unique_ptr<CMQNamedConfiguration>> m_owned;
    std::vector<std::string> m_stopping;
    Platform::CEvent m_stopped {Platform::EEventReset::Auto};
};

} // namespace Zeq::Ng::Connections::MQ::_Private
