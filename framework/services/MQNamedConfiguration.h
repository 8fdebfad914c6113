#pragma once
// The load-balance groups of one destination name of the message-queue
// sender: one single-queue group per remote queue without a load-balance
// group name (keyed "%s@%s" by queue and address), one named group per
// load-balance group name, and the pending group that takes the first entry
// whatever it names. A second entry of the same remote queue without a group
// name is reported as a duplicate and otherwise ignored. When every group has
// finished after Stop, the owner hears OnConfigurationFinished and deletes
// the configuration.
//
// Called with the framework lock held.
#include "framework/services/MQLoadbalanceGroup.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng::Connections::MQ::_Private {

class CMQNamedConfiguration;

class IMQNamedConfiguration
{
public:
    virtual void OnConfigurationFinished(CMQNamedConfiguration* pConfiguration) = 0;

protected:
    ~IMQNamedConfiguration() = default;
};

// Letter case does not count in the names of the maps.
struct TNoCaseLess
{
    bool operator()(const std::string& a, const std::string& b) const;
};

class CMQNamedConfiguration final : public IMQLoadbalanceGroup
{
public:
    using TGroups = std::map<std::string, std::unique_ptr<CMQLoadbalanceGroup>, TNoCaseLess>;

    CMQNamedConfiguration(TMQServices& services, std::string sName, IMQNamedConfiguration& owner);
    ~CMQNamedConfiguration();
    CMQNamedConfiguration(const CMQNamedConfiguration&) = delete;
    CMQNamedConfiguration& operator=(const CMQNamedConfiguration&) = delete;

    void AddDestination(const std::string& sGroup, const std::string& sQueue, const std::string& sAddress);
    void RemoveDestination(const std::string& sGroup, const std::string& sQueue, const std::string& sAddress);
    void Stop();
    void Flush();

    void OnGroupFinished(CMQLoadbalanceGroup* pGroup) override;

    const std::string& GetName() const { return m_sName; }
    CMQLoadbalanceGroup* GetPendingGroup() const { return m_pPendingGroup.get(); }
    const TGroups& GetSingleQueueGroups() const { return m_singleQueueGroups; }
    const TGroups& GetNamedGroups() const { return m_namedGroups; }

private:
    static std::string DestinationKey(const std::string& sQueue, const std::string& sAddress)
    {
        return sQueue + "@" + sAddress;
    }
    std::unique_ptr<CMQLoadbalanceGroup> NewGroup(const std::string& sGroup, const std::string& sQueue,
        const std::string& sAddress);

    TMQServices& m_services;
    TGroups m_singleQueueGroups;
    TGroups m_namedGroups;
    std::vector<std::string> m_duplicates;
    std::unique_ptr<CMQLoadbalanceGroup> m_pPendingGroup;
    IMQNamedConfiguration& m_owner;
    std::string m_sName;
};

} // namespace Zeq::Ng::Connections::MQ::_Private
