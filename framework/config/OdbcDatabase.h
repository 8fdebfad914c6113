#pragma once
// The database access over unixODBC: each connection has its own thread
// that runs its queued commands in order and answers each through IDbs with
// the framework lock held. Prepared statements take every value through bound
// parameters. Any thread may call; the synchronous operations only while no
// command of the connection runs (the connection's user waits for answers).
#include "framework/config/DatabaseAccess.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zeq::Ng::Database::Dbs {

class COdbcDatabase : public IDatabaseAccess
{
public:
    COdbcDatabase();
    // Closes every connection and waits for their threads.
    ~COdbcDatabase() override;
    // Closes every connection and waits for their threads; nothing is
    // answered any more. Not from a connection's thread.
    void CloseAll();
    COdbcDatabase(const COdbcDatabase&) = delete;
    COdbcDatabase& operator=(const COdbcDatabase&) = delete;

    bool Open(uint32_t uiClientReference, uint32_t& uiConnection, const std::string& sDataSource,
        const std::string& sUserName, const std::string& sPassword, IDbs& callback) override;
    void Close(uint32_t uiConnection) override;
    int16_t Prepare(uint32_t uiConnection, const std::string& sStatement) override;
    int16_t BindParameter(uint32_t uiConnection, uint16_t uiIndex, int32_t iValue) override;
    int16_t BindParameter(uint32_t uiConnection, uint16_t uiIndex, const std::string& sText) override;
    int16_t BindColumn(uint32_t uiConnection, uint16_t uiColumn, int16_t iCType, void* pBuffer,
        int64_t iBufferLength, int64_t* piIndicator) override;
    int16_t SetRowArray(
        uint32_t uiConnection, uint32_t uiRows, uint32_t uiRowSize, uint64_t* puiRowsFetched) override;
    void Execute(uint32_t uiClientReference, uint32_t uiConnection) override;
    void Fetch(uint32_t uiClientReference, uint32_t uiConnection) override;
    void Commit(uint32_t uiClientReference, uint32_t uiConnection) override;
    void Rollback(uint32_t uiClientReference, uint32_t uiConnection) override;

private:
    class CConnection;

    std::shared_ptr<CConnection> Find(uint32_t uiConnection);
    void ReapClosed();

    void* m_hEnvironment = nullptr;
    std::mutex m_mutex;
    std::map<uint32_t, std::shared_ptr<CConnection>> m_connections;
    std::vector<std::shared_ptr<CConnection>> m_closed;
    uint32_t m_uiNextConnection = 1;
};

} // namespace Zeq::Ng::Database::Dbs
