#pragma once
// The asynchronous database access the database store speaks: one thread per
// connection executes queued commands and answers each through IDbs with the
// framework lock held; preparing and binding are synchronous. Statements take
// their values through bound parameters, never through their text.
#include <cstdint>
#include <string>

namespace Zeq::Ng::Database::Dbs {

// Return codes of the commands (the ODBC ones).
inline constexpr int16_t kSqlSuccess = 0;
inline constexpr int16_t kSqlSuccessWithInfo = 1;
inline constexpr int16_t kSqlNoData = 100;
inline constexpr int16_t kSqlError = -1;

// Buffer types of BindColumn (the ODBC C types).
inline constexpr int16_t kCChar = 1;
inline constexpr int16_t kCLong = 4;
inline constexpr int16_t kCShort = 5;

// What a column's length indicator holds for a NULL.
inline constexpr int64_t kNullData = -1;

class IDbs
{
public:
    virtual ~IDbs() = default;
    // The answer to a queued command: its return code and, for a failure, the
    // SQLSTATE and the database's message. Called on the connection's thread
    // with the framework lock held.
    virtual void OnDbsResult(uint32_t uiClientReference, bool bTimedOut, int16_t iReturnCode,
        const std::string& sState, const std::string& sText)
        = 0;
};

class IDatabaseAccess
{
public:
    virtual ~IDatabaseAccess() = default;
    // Creates a connection with its thread and queues the connect; the answer
    // comes through the callback. A data source holding "=" is a connection
    // string, otherwise the name of a configured data source.
    virtual bool Open(uint32_t uiClientReference, uint32_t& uiConnection, const std::string& sDataSource,
        const std::string& sUserName, const std::string& sPassword, IDbs& callback)
        = 0;
    // Queues the disconnect; nothing more is answered for the connection.
    virtual void Close(uint32_t uiConnection) = 0;
    // Synchronous; only while no command of the connection runs.
    virtual int16_t Prepare(uint32_t uiConnection, const std::string& sStatement) = 0;
    // Binds the value of parameter uiIndex (from 1) of the prepared statement; the value is copied.
    virtual int16_t BindParameter(uint32_t uiConnection, uint16_t uiIndex, int32_t iValue) = 0;
    virtual int16_t BindParameter(uint32_t uiConnection, uint16_t uiIndex, const std::string& sText) = 0;
    // Binds result column uiColumn (from 1) to the first row of the caller's buffer.
    virtual int16_t BindColumn(uint32_t uiConnection, uint16_t uiColumn, int16_t iCType, void* pBuffer,
        int64_t iBufferLength, int64_t* piIndicator)
        = 0;
    // Row-wise binding: rows of uiRowSize bytes, uiRows per fetch; the number
    // fetched goes to *puiRowsFetched.
    virtual int16_t SetRowArray(
        uint32_t uiConnection, uint32_t uiRows, uint32_t uiRowSize, uint64_t* puiRowsFetched)
        = 0;
    // Queued; each answers through IDbs.
    virtual void Execute(uint32_t uiClientReference, uint32_t uiConnection) = 0;
    virtual void Fetch(uint32_t uiClientReference, uint32_t uiConnection) = 0;
    virtual void Commit(uint32_t uiClientReference, uint32_t uiConnection) = 0;
    virtual void Rollback(uint32_t uiClientReference, uint32_t uiConnection) = 0;
};

} // namespace Zeq::Ng::Database::Dbs
