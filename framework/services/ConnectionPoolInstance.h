#pragma once
// One named pool of database connections: hands a connection to each new
// query or transaction, grows by one connection whenever it hands out the
// last of its list (up to 150), keeps the counters GetPools shows, tells its
// listener when the pool becomes usable or unusable, probes its idle
// connections after one of them broke, and destroys itself after Release
// once its last connection has ended.
//
// Every operation runs under the framework lock.
#include "framework/services/DatabaseConnection.h"
#include "framework/services/DbsV2Interfaces.h"

#include <cstdint>
#include <list>
#include <string>

namespace Zeq::Ng::DbsV2::ConnectionPool {

class IConnectionPoolState;

namespace Private {

class CConnectionPoolImplementation;

class CConnectionPoolInstance final : public IDbsV2Reference, public Query::IQueryReader
{
public:
    static constexpr int32_t kMaximumConnections = 150;

    CConnectionPoolInstance(CConnectionPoolImplementation& service, IConnectionPoolState& listener,
        std::string sName, uint32_t uiContext, uint32_t uiMinAvailable, TPoolSettings settings);
    CConnectionPoolInstance(const CConnectionPoolInstance&) = delete;
    CConnectionPoolInstance& operator=(const CConnectionPoolInstance&) = delete;

    bool IsTransaction() const override { return false; }
    bool GetConnection(CDatabaseConnection*& pConnection) override;

    void Configure(int32_t iPoolSize, const std::string& sDataSource, const std::string& sUserName,
        const std::string& sPassword);
    void OnConnectionStateChanged(CDatabaseConnection* pConnection, bool bNowAvailable, bool bWasAvailable);
    void OnConnectionEnded(CDatabaseConnection* pConnection);
    void KeepAlive();
    void CountQuery() { ++m_info.iQueries; }
    void Release();

    void OnError(Query::Private::CQueryInstance* pQuery, uint32_t uiContext, std::string sErrorText,
        std::string sSqlState) override;
    void OnRows(Query::Private::CQueryInstance*, uint32_t, const uint8_t*, uint32_t, bool) override { }

    const TConnectionPoolInfo& GetInfo() const { return m_info; }
    const std::string& GetName() const { return m_sName; }
    const std::string& GetDataSource() const { return m_sDataSource; }
    const std::string& GetUserName() const { return m_sUserName; }
    const std::string& GetPassword() const { return m_sPassword; }
    const TPoolSettings& GetSettings() const { return m_settings; }
    TDbsV2Services& GetServices() const;
    bool IsUp() const { return m_bUp; }
    // The text with the pool's password, if any, masked.
    std::string Masked(const std::string& sText) const;

private:
    ~CConnectionPoolInstance() override;
    bool AddConnection(bool bIdleClose);
    void GrowAfterHandingOut(CDatabaseConnection* pConnection);

    CConnectionPoolImplementation& m_service;
    TConnectionPoolInfo m_info;
    uint32_t m_uiMinAvailable;
    uint32_t m_uiContext;
    std::string m_sName;
    IConnectionPoolState& m_listener;
    int32_t m_iPoolSize = 0;
    std::string m_sDataSource;
    std::string m_sUserName;
    std::string m_sPassword;
    TPoolSettings m_settings;
    bool m_bClosing = false;
    bool m_bEverUp = false;
    bool m_bUp = false;
    std::list<CDatabaseConnection*> m_connections;
};

} // namespace Private
} // namespace Zeq::Ng::DbsV2::ConnectionPool
