#pragma once
// The older asynchronous database access (CDbs) as its callers see it: one
// thread per connection runs the queued requests in order and answers each
// through IDbs with the framework lock held; setting the statement and
// binding are synchronous, and only while none of the connection's requests
// is pending. Statements take their values through bound parameters, never
// through their text. Connections are numbers that are never used twice.
#include <cstdint>
#include <string>

namespace Zeq::Ng::Database::Dbs {

// Return codes (the ODBC ones).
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

// No time-out.
inline constexpr int32_t kNoTimeout = -1;

class IDbs
{
public:
    virtual ~IDbs() = default;
    // The answer to a request: bClosed only when the request timed out and
    // the connection was closed; the ODBC return code as it came, and for a
    // failure the SQLSTATE, "%s -- SQLstate{%s} NativeErrorCode{%d}" and the
    // native code. On the connection's thread with the framework lock held.
    virtual void OnDbsResult(uint32_t uiCookie, bool bClosed, int16_t iReturnCode, const std::string& sState,
        const std::string& sText, int32_t iNativeError)
        = 0;
};

class IDatabaseAccess
{
public:
    virtual ~IDatabaseAccess() = default;
    // Creates a connection with its thread and queues the connect; false
    // when the service has ended or no thread can be had. A data source
    // holding "=" is a connection string. With a time-out (ms), a connect
    // not answered in time is closed and reported with bClosed.
    virtual bool Open(uint32_t uiCookie, uint32_t& uiConnection, const std::string& sDataSource,
        const std::string& sUserName, const std::string& sPassword, IDbs* pListener, int32_t iTimeoutMs)
        = 0;
    // Nothing more is answered for the connection.
    virtual void Close(uint32_t uiConnection) = 0;
    // Runs the statement set with SetStatement.
    virtual void Execute(uint32_t uiCookie, uint32_t uiConnection, int32_t iTimeoutMs) = 0;
    // Runs the text on a new statement; the set statement is dropped.
    virtual void ExecuteDirect(
        uint32_t uiCookie, uint32_t uiConnection, const std::string& sSql, int32_t iTimeoutMs)
        = 0;
    virtual void FetchNext(uint32_t uiCookie, uint32_t uiConnection, int32_t iTimeoutMs) = 0;
    virtual void Commit(uint32_t uiCookie, uint32_t uiConnection) = 0;
    virtual void Rollback(uint32_t uiCookie, uint32_t uiConnection) = 0;

    // Synchronous; -1 for a connection that is not open. The outputs may be null.
    virtual int16_t SetStatement(uint32_t uiConnection, const std::string& sSql, std::string* psText = nullptr,
        std::string* psState = nullptr, int32_t* piNative = nullptr)
        = 0;
    // Binds parameter uiIndex (from 1) of the set statement; the value is copied.
    virtual int16_t BindParameter(uint32_t uiConnection, uint16_t uiIndex, int32_t iValue) = 0;
    virtual int16_t BindParameter(uint32_t uiConnection, uint16_t uiIndex, const std::string& sText) = 0;
    virtual int16_t BindColumn(uint32_t uiConnection, uint16_t uiColumn, int16_t iCType, void* pBuffer,
        int64_t iBufferLength, int64_t* piIndicator, std::string* psText = nullptr, std::string* psState = nullptr,
        int32_t* piNative = nullptr)
        = 0;
    // Row-wise binding: uiRows rows of uiRowSize bytes per fetch; the number
    // fetched goes to *puiRowsFetched.
    virtual int16_t SetRowsetAttributes(uint32_t uiConnection, uint32_t uiRows, uint32_t uiRowSize,
        uint64_t* puiRowsFetched, std::string* psText = nullptr, std::string* psState = nullptr,
        int32_t* piNative = nullptr)
        = 0;
};

} // namespace Zeq::Ng::Database::Dbs
