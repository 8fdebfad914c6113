/*
 * Each pool is entered by name in one table, and the configuration pushed for that name is kept in
 * a second table, so the two may arrive in either order: OpenPool applies a stored configuration,
 * and a later change looks up the live pool. Pools delete themselves once their connections have
 * ended, and their constructor and destructor report back here to keep a count of live pools and
 * to tell the observers. Exit unsubscribes first, then releases the pools, then waits on the event
 * that the last destroyed pool sets.
 */
#include "framework/services/ConnectionPool.h"

#include "framework/config/DatabasePassword.h"
#include "framework/config/PushService.h"
#include "framework/core/FrameworkLock.h"

#include <algorithm>
#include <sstream>

namespace Zeq::Ng::DbsV2::ConnectionPool {

using Synchronization::CFrameworkLock;

ConnectionPool::ConnectionPool()
    : pQuery(&Query::Private::CQueryImplementation::GetInstance())
    , pTransaction(&Transaction::Private::CTransactionImplementation::GetInstance())
{
}

namespace Private {

CConnectionPoolConfiguration::CConnectionPoolConfiguration()
{
    const TPoolSettings defaults;
    std::string sStates;
    // Joins the default states into the comma-separated form that GetPoolSettings splits again, so
    // a section without ReconnectStates ends up with the same list as a default TPoolSettings.
    for (const std::string& sState : defaults.reconnectStates) {
        sStates += (sStates.empty() ? "" : ",") + sState;
    }
    AddString(&sName, "Name");
    AddString(&sDataSource, "DataSource");
    AddString(&sUserName, "Username");
    AddString(&sPasswordFile, "PasswordFile", "");
    AddInteger(&iPoolSize, "PoolSize", 1);
    AddString(&sKeepAliveStatement, "KeepAliveStatement", defaults.sKeepAliveStatement);
    AddString(&sReconnectStates, "ReconnectStates", sStates);
}

// Spaces are dropped wherever they stand and empty entries are skipped: "08S01, 40003" gives two
// states. An empty text gives an empty list, not the defaults.
TPoolSettings CConnectionPoolConfiguration::GetPoolSettings() const
{
    TPoolSettings settings;
    settings.sKeepAliveStatement = sKeepAliveStatement;
    // A fresh TPoolSettings already holds the default states; without the clear the configured
    // ones would be added to them.
    settings.reconnectStates.clear();
    std::istringstream states(sReconnectStates);
    for (std::string sState; std::getline(states, sState, ',');) {
        sState.erase(std::remove(sState.begin(), sState.end(), ' '), sState.end());
        if (!sState.empty()) {
            settings.reconnectStates.push_back(sState);
        }
    }
    return settings;
}

CConnectionPoolImplementation& CConnectionPoolImplementation::GetInstance()
{
    static CConnectionPoolImplementation service(TDbsV2Services {Database::GetOdbcApi(), GetFcrStatusSender(),
        TimersV2::_Private::TimersImplementation::GetInstance(), CThreadPool::GetInstance()});
    return service;
}

CConnectionPoolImplementation::CConnectionPoolImplementation(TDbsV2Services services)
    : m_services(services)
{
}

CConnectionPoolImplementation::~CConnectionPoolImplementation() = default;

void CConnectionPoolImplementation::OnPoolCreated(CConnectionPoolInstance& pool)
{
    // The count also covers released pools whose connections are still ending. The event is
    // manual-reset and stays set while the count is 0.
    ++m_uiLivePools;
    m_allEnded.Reset();
    // This runs inside the pool's constructor, before CreatePool or OpenPool enters the pool in
    // the table, so GetPools does not list it yet.
    for (IConnectionPoolSignaling* pObserver : m_observers) {
        pObserver->OnPoolCreated(&pool, pool.GetName());
    }
}

void CConnectionPoolImplementation::OnPoolDestroyed(CConnectionPoolInstance& pool)
{
    for (IConnectionPoolSignaling* pObserver : m_observers) {
        pObserver->OnPoolDestroyed(&pool);
    }
    if (--m_uiLivePools == 0) {
        m_allEnded.Set();
    }
}

bool CConnectionPoolImplementation::CreatePool(IConnectionPoolState* pListener, uint32_t uiContext,
    IDbsV2Reference*& pPool, std::string sName, int32_t iPoolSize, std::string sDataSource, std::string sUserName,
    std::string sPassword, uint32_t uiMinAvailable, TPoolSettings settings)
{
    // Two live pools of one name would leave one of them out of the table.
    if (pListener == nullptr || m_pools.count(sName) != 0) {
        return false;
    }
    // Nobody here deletes the pool: after Release it deletes itself, at once or when its last
    // connection ends.
    auto* pInstance
        = new CConnectionPoolInstance(*this, *pListener, sName, uiContext, uiMinAvailable, std::move(settings));
    m_pools[sName] = pInstance;
    pPool = pInstance;
    // The table entry and the caller's handle are in place before the first connections start. The
    // result is true even when none of them could be started.
    pInstance->Configure(iPoolSize, sDataSource, sUserName, sPassword);
    return true;
}

bool CConnectionPoolImplementation::OpenPool(IConnectionPoolState* pListener, uint32_t uiContext,
    IDbsV2Reference*& pPool, std::string sName, uint32_t uiMinAvailable)
{
    if (pListener == nullptr || m_pools.count(sName) != 0) {
        return false;
    }
    // Without a stored configuration the pool opens with default settings and no connections;
    // IPushServiceSetChange configures it once the section of its name arrives.
    const auto it = m_configurations.find(sName);
    auto* pInstance = new CConnectionPoolInstance(*this, *pListener, sName, uiContext, uiMinAvailable,
        it != m_configurations.end() ? it->second.settings : TPoolSettings {});
    m_pools[sName] = pInstance;
    pPool = pInstance;
    if (it != m_configurations.end()) {
        ConfigurePool(*pInstance, it->second);
    }
    return true;
}

// An empty file name skips the read and leaves the password empty. On a refused file the pool is
// not touched and keeps the connections it has.
bool CConnectionPoolImplementation::ConfigurePool(CConnectionPoolInstance& pool, const TConfiguration& configuration)
{
    std::string sPassword;
    std::string sError;
    if (!configuration.sPasswordFile.empty()
        && !Configuration::ReadSecretFile(configuration.sPasswordFile, false, sPassword, sError)) {
        CStatusMessage message(1002, CStatusMessage::eError);
        message.AddKeyString(1012, pool.GetName());
        message.AddString(1460, sError);
        m_services.status.SendStatusMessage(message);
        return false;
    }
    pool.Configure(configuration.iPoolSize, configuration.sDataSource, configuration.sUserName, sPassword);
    return true;
}

void CConnectionPoolImplementation::ReleasePool(IDbsV2Reference* pPool)
{
    // A null handle, or one that is not a pool, gives null here and is ignored.
    auto* pInstance = dynamic_cast<CConnectionPoolInstance*>(pPool);
    if (pInstance == nullptr) {
        return;
    }
    const auto it = m_pools.find(pInstance->GetName());
    // The name becomes free now, although the pool may live on until its connections end.
    // Comparing the pointer keeps a newer pool of the same name in the table.
    if (it != m_pools.end() && it->second == pInstance) {
        m_pools.erase(it);
    }
    // Comes last, because an empty pool deletes itself in this call.
    pInstance->Release();
}

void CConnectionPoolImplementation::RegisterSignaling(IConnectionPoolSignaling* pObserver)
{
    if (pObserver == nullptr || std::find(m_observers.begin(), m_observers.end(), pObserver) != m_observers.end()) {
        return;
    }
    m_observers.push_back(pObserver);
    // A late observer is told of the pools already in the table, in the order of their names.
    for (const auto& [sName, pPool] : m_pools) {
        pObserver->OnPoolCreated(pPool, sName);
    }
}

void CConnectionPoolImplementation::UnregisterSignaling(IConnectionPoolSignaling* pObserver)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), pObserver), m_observers.end());
}

// Appends without clearing the vector. The pointers lead into the pools and end with them.
void CConnectionPoolImplementation::GetPools(std::vector<const TConnectionPoolInfo*>& pools)
{
    for (const auto& [sName, pPool] : m_pools) {
        pools.push_back(&pPool->GetInfo());
    }
}

Configuration::CConfigItemList* CConnectionPoolImplementation::IPushServiceSetCreate(uintptr_t, const std::string&)
{
    return new CConnectionPoolConfiguration;
}

void CConnectionPoolImplementation::IPushServiceSetRelease(
    uintptr_t, const std::string&, Configuration::CConfigItemList* pRecord)
{
    delete static_cast<CConnectionPoolConfiguration*>(pRecord);
}

void CConnectionPoolImplementation::IPushServiceSetChange(uintptr_t, const std::string&,
    const Configuration::CConfigItemList* pOld, const Configuration::CConfigItemList& newRecord)
{
    CFrameworkLock lock;
    // Forgetting the old name first keeps a renamed section from leaving its former entry behind.
    if (pOld != nullptr) {
        m_configurations.erase(static_cast<const CConnectionPoolConfiguration*>(pOld)->sName);
    }
    const auto& record = static_cast<const CConnectionPoolConfiguration&>(newRecord);
    TConfiguration& configuration = m_configurations[record.sName];
    configuration.iPoolSize = record.iPoolSize;
    configuration.sDataSource = record.sDataSource;
    configuration.sUserName = record.sUserName;
    configuration.sPasswordFile = record.sPasswordFile;
    configuration.settings = record.GetPoolSettings();
    const auto it = m_pools.find(record.sName);
    if (it != m_pools.end()) {
        ConfigurePool(*it->second, configuration);
    }
}

void CConnectionPoolImplementation::IPushServiceSetDelete(
    uintptr_t, const std::string&, const Configuration::CConfigItemList& old)
{
    CFrameworkLock lock;
    // A live pool of that name keeps running with what it has.
    m_configurations.erase(static_cast<const CConnectionPoolConfiguration&>(old).sName);
}

bool CConnectionPoolImplementation::Init()
{
    CFrameworkLock lock;
    if (!m_bSubscribed) {
        Configuration::CPushService::GetInstance().RegisterKey(kKey, this, KeyIdentity());
        m_bSubscribed = true;
    }
    return true;
}

void CConnectionPoolImplementation::Exit()
{
    CFrameworkLock lock;
    if (m_bSubscribed) {
        Configuration::CPushService::GetInstance().Unregister(KeyIdentity(), false, std::string());
        m_bSubscribed = false;
    }
    while (!m_pools.empty()) {
        CConnectionPoolInstance* pPool = m_pools.begin()->second;
        // Taken out of the table before Release, which may delete the pool.
        m_pools.erase(m_pools.begin());
        pPool->Release();
    }
    // The workers end their request in hand and take the lock to finish.
    Synchronization::CFrameworkLockRelease release;
    m_allEnded.Wait(m_services.uiExitWaitMs);
}

} // namespace Private
} // namespace Zeq::Ng::DbsV2::ConnectionPool
