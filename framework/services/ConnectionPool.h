#pragma once
// The connection pools' front object: creates and releases named pools,
// keeps the pool settings that the configuration pushes under
// "database\connectionpools\", reconfigures live pools when they change,
// tells observers when pools come and go, and leads to the query and
// transaction services.
//
// Callers hold the framework lock. A pool's password never comes from the
// configuration tree: a section names a file ("PasswordFile") that only its
// owner may read, or the data source carries it.
#include "framework/config/ConfigItemList.h"
#include "framework/config/PushServiceInterfaces.h"
#include "framework/core/FrameworkServices.h"
#include "framework/services/ConnectionPoolInstance.h"
#include "framework/services/DbsV2Query.h"
#include "framework/services/DbsV2Transaction.h"
#include "platform/Event.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng::DbsV2::ConnectionPool {

class ConnectionPool
{
public:
    // False for a null listener or a name already in use.
    virtual bool CreatePool(IConnectionPoolState* pListener, uint32_t uiContext, IDbsV2Reference*& pPool,
        std::string sName, int32_t iPoolSize, std::string sDataSource, std::string sUserName,
        std::string sPassword, uint32_t uiMinAvailable, TPoolSettings settings = {})
        = 0;
    // The settings come from the configuration of that name, when there is one.
    virtual bool OpenPool(IConnectionPoolState* pListener, uint32_t uiContext, IDbsV2Reference*& pPool,
        std::string sName, uint32_t uiMinAvailable)
        = 0;
    virtual void ReleasePool(IDbsV2Reference* pPool) = 0;
    virtual void RegisterSignaling(IConnectionPoolSignaling* pObserver) = 0;
    virtual void UnregisterSignaling(IConnectionPoolSignaling* pObserver) = 0;
    virtual void GetPools(std::vector<const TConnectionPoolInfo*>& pools) = 0;

    Query::Query* const pQuery;
    Transaction::Transaction* const pTransaction;

protected:
    ConnectionPool();
    ~ConnectionPool() = default;
};

namespace Private {

// One pool's section below "database\connectionpools\".
class CConnectionPoolConfiguration final : public Configuration::CConfigItemList
{
public:
    CConnectionPoolConfiguration();
    CConnectionPoolConfiguration(const CConnectionPoolConfiguration&) = delete;
    CConnectionPoolConfiguration& operator=(const CConnectionPoolConfiguration&) = delete;

    TPoolSettings GetPoolSettings() const;

    std::string sName;
    std::string sDataSource;
    std::string sUserName;
    std::string sPasswordFile;
    int32_t iPoolSize = 1;
    std::string sKeepAliveStatement;
    // Comma-separated.
    std::string sReconnectStates;
};

class CConnectionPoolImplementation final : public ConnectionPool,
                                            public Configuration::IPushServiceSet,
                                            public IStartStopService
{
public:
    static constexpr const char* kKey = "database\\connectionpools";

    // The service on unixODBC and the framework's own threads, timers and
    // status messages.
    static CConnectionPoolImplementation& GetInstance();

    explicit CConnectionPoolImplementation(TDbsV2Services services);
    ~CConnectionPoolImplementation();
    CConnectionPoolImplementation(const CConnectionPoolImplementation&) = delete;
    CConnectionPoolImplementation& operator=(const CConnectionPoolImplementation&) = delete;

    bool CreatePool(IConnectionPoolState* pListener, uint32_t uiContext, IDbsV2Reference*& pPool,
        std::string sName, int32_t iPoolSize, std::string sDataSource, std::string sUserName,
        std::string sPassword, uint32_t uiMinAvailable, TPoolSettings settings = {}) override;
    bool OpenPool(IConnectionPoolState* pListener, uint32_t uiContext, IDbsV2Reference*& pPool, std::string sName,
        uint32_t uiMinAvailable) override;
    void ReleasePool(IDbsV2Reference* pPool) override;
    void RegisterSignaling(IConnectionPoolSignaling* pObserver) override;
    void UnregisterSignaling(IConnectionPoolSignaling* pObserver) override;
    void GetPools(std::vector<const TConnectionPoolInfo*>& pools) override;

    Configuration::CConfigItemList* IPushServiceSetCreate(uintptr_t uiIdentity, const std::string& sKey) override;
    void IPushServiceSetChange(uintptr_t uiIdentity, const std::string& sKey,
        const Configuration::CConfigItemList* pOld, const Configuration::CConfigItemList& newRecord) override;
    void IPushServiceSetDelete(
        uintptr_t uiIdentity, const std::string& sKey, const Configuration::CConfigItemList& old) override;
    void IPushServiceSetEnd(uintptr_t) override { }
    void IPushServiceSetRelease(
        uintptr_t uiIdentity, const std::string& sKey, Configuration::CConfigItemList* pRecord) override;

    // Subscribes to the pools' configuration.
    bool Init() override;
    // Unsubscribes, releases every pool and waits (bounded, with the
    // framework lock released) until their workers have ended.
    void Exit() override;

    TDbsV2Services& GetServices() { return m_services; }
    // Called by the pools.
    void OnPoolCreated(CConnectionPoolInstance& pool);
    void OnPoolDestroyed(CConnectionPoolInstance& pool);
    size_t GetLivePoolCount() const { return m_uiLivePools; }

private:
    struct TConfiguration
    {
        int32_t iPoolSize = 1;
        std::string sDataSource;
        std::string sUserName;
        std::string sPasswordFile;
        TPoolSettings settings;
    };
    // False (with a status message) when the password file is refused.
    bool ConfigurePool(CConnectionPoolInstance& pool, const TConfiguration& configuration);
    uintptr_t KeyIdentity() { return reinterpret_cast<uintptr_t>(static_cast<IPushServiceSet*>(this)); }

    TDbsV2Services m_services;
    std::map<std::string, CConnectionPoolInstance*> m_pools;
    std::map<std::string, TConfiguration> m_configurations;
    std::vector<IConnectionPoolSignaling*> m_observers;
    size_t m_uiLivePools = 0;
    Platform::CEvent m_allEnded {Platform::EEventReset::Manual, true};
    bool m_bSubscribed = false;
};

} // namespace Private
} // namespace Zeq::Ng::DbsV2::ConnectionPool
