#pragma once
// The thin layer between a database connection and the ODBC driver manager
// (unixODBC): one environment and one connection handle, the connect and
// disconnect sequences, and a wrapper per ODBC call that a query or
// transaction makes. A failing call gives its return code and, from the
// handle's first diagnostic record, an error text "%s -- SQLstate{%s}
// NativeErrorCode{%d}", the SQLSTATE and the native code. Statement handles
// belong to their callers. Every call goes through IOdbcApi, so tests can
// script the driver's answers.
//
// One thread uses a link, except CancelStatement, which another thread may
// call on a statement of it; no lock is taken here.
#include <cstdint>
#include <map>
#include <string>

namespace Zeq::Ng::Database {

// The ODBC types as this layer passes them (the driver manager's own types
// stay in the source that calls it).
using TOdbcReturn = int16_t;
using TOdbcHandle = void*;
using TOdbcLen = int64_t;
using TOdbcULen = uint64_t;

inline constexpr TOdbcReturn kOdbcSuccess = 0;
inline constexpr TOdbcReturn kOdbcSuccessWithInfo = 1;
inline constexpr TOdbcReturn kOdbcError = -1;
inline constexpr TOdbcReturn kOdbcInvalidHandle = -2;
inline constexpr TOdbcReturn kOdbcNeedData = 99;
inline constexpr TOdbcReturn kOdbcNoData = 100;

inline bool OdbcSucceeded(TOdbcReturn iResult)
{
    return iResult == kOdbcSuccess || iResult == kOdbcSuccessWithInfo;
}

// The ODBC 3 calls the layer makes, with the driver manager's arguments.
class IOdbcApi
{
public:
    virtual ~IOdbcApi() = default;
    virtual TOdbcReturn AllocHandle(int16_t iType, TOdbcHandle input, TOdbcHandle* pOutput) = 0;
    virtual TOdbcReturn FreeHandle(int16_t iType, TOdbcHandle handle) = 0;
    virtual TOdbcReturn SetEnvAttr(TOdbcHandle env, int32_t iAttribute, intptr_t value, int32_t iLength) = 0;
    virtual TOdbcReturn Connect(TOdbcHandle dbc, const std::string& sDataSource, const std::string& sUser,
        const std::string& sPassword) = 0;
    virtual TOdbcReturn Disconnect(TOdbcHandle dbc) = 0;
    virtual TOdbcReturn SetConnectAttr(TOdbcHandle dbc, int32_t iAttribute, intptr_t value, int32_t iLength) = 0;
    virtual TOdbcReturn EndTran(int16_t iType, TOdbcHandle handle, int16_t iCompletion) = 0;
    virtual TOdbcReturn Prepare(TOdbcHandle stmt, const std::string& sText) = 0;
    virtual TOdbcReturn BindParameter(TOdbcHandle stmt, uint16_t uiNumber, int16_t iIoType, int16_t iCType,
        int16_t iSqlType, TOdbcULen uiColumnSize, int16_t iDecimalDigits, void* pValue, TOdbcLen iBufferLength,
        TOdbcLen* piIndicator) = 0;
    virtual TOdbcReturn BindCol(TOdbcHandle stmt, uint16_t uiColumn, int16_t iCType, void* pValue,
        TOdbcLen iBufferLength, TOdbcLen* piIndicator) = 0;
    virtual TOdbcReturn SetStmtAttr(TOdbcHandle stmt, int32_t iAttribute, intptr_t value, int32_t iLength) = 0;
    virtual TOdbcReturn Execute(TOdbcHandle stmt) = 0;
    virtual TOdbcReturn ParamData(TOdbcHandle stmt, void** ppToken) = 0;
    virtual TOdbcReturn PutData(TOdbcHandle stmt, void* pData, TOdbcLen iLength) = 0;
    virtual TOdbcReturn FetchScroll(TOdbcHandle stmt, int16_t iOrientation, TOdbcLen iOffset) = 0;
    virtual TOdbcReturn RowCount(TOdbcHandle stmt, TOdbcLen* piCount) = 0;
    virtual TOdbcReturn Cancel(TOdbcHandle stmt) = 0;
    virtual TOdbcReturn GetDiagRec(int16_t iType, TOdbcHandle handle, int16_t iRecord, std::string& sState,
        int32_t& iNative, std::string& sMessage) = 0;
};

// The driver manager itself.
IOdbcApi& GetOdbcApi();

// A connection string given as the data source, with ";UID={user}" and
// ";PWD={password}" after it when they are not empty: in braces no ';', '='
// or '{' of theirs starts a keyword of its own. False when either holds '}',
// which would end the braces early.
bool BuildConnectionString(
    const std::string& sConnection, const std::string& sUser, const std::string& sPassword, std::string& sResult);

// The text with every occurrence of the password, and the value of each
// "PWD=" item of a connection string, replaced by "*****".
std::string MaskSecrets(const std::string& sText, const std::string& sPassword);

// A parameter's data sent at execution (SQL_DATA_AT_EXEC), by the buffer
// address the driver hands back as its token.
struct TOdbcParameterBinding
{
    void* pBuffer = nullptr;
    TOdbcLen iLength = 0;
};

class COdbcLink
{
public:
    // Handle types, attributes and values of the ODBC 3 API that callers pass.
    static constexpr int16_t kHandleEnv = 1;
    static constexpr int16_t kHandleDbc = 2;
    static constexpr int16_t kHandleStmt = 3;

    explicit COdbcLink(IOdbcApi& api = GetOdbcApi());
    ~COdbcLink();
    COdbcLink(const COdbcLink&) = delete;
    COdbcLink& operator=(const COdbcLink&) = delete;

    // Each output may be null. The message loses a trailing CR LF.
    void ReadDiagnostics(int16_t iHandleType, TOdbcHandle handle, std::string* psText, std::string* psState,
        int32_t* piNative);

    // A data source name, or a connection string ("DRIVER=...;...") in its
    // place; see BuildConnectionString for what then becomes of user and
    // password.
    TOdbcReturn Connect(const std::string& sDataSource, const std::string& sUserName, const std::string& sPassword,
        std::string* psText, std::string* psState, int32_t* piNative);
    // -1 without a connection.
    TOdbcReturn Disconnect(std::string* psText, std::string* psState, int32_t* piNative);
    bool IsConnected() const { return m_hConnection != nullptr; }

    TOdbcReturn AllocStatement(TOdbcHandle& statement, std::string* psText, std::string* psState, int32_t* piNative);
    TOdbcReturn Prepare(TOdbcHandle& statement, const std::string& sSql, std::string* psText, std::string* psState,
        int32_t* piNative);
    // Prepares the text on a statement the caller already holds; its bindings stay.
    TOdbcReturn PrepareOn(TOdbcHandle statement, const std::string& sSql, std::string* psText, std::string* psState,
        int32_t* piNative);
    TOdbcReturn BindParameter(TOdbcHandle statement, uint16_t uiNumber, int16_t iIoType, int16_t iCType,
        int16_t iSqlType, TOdbcULen uiColumnSize, int16_t iDecimalDigits, void* pValue, TOdbcLen iBufferLength,
        TOdbcLen* piIndicator, std::string* psText, std::string* psState, int32_t* piNative);
    TOdbcReturn BindColumn(TOdbcHandle statement, uint16_t uiColumn, int16_t iCType, void* pValue,
        TOdbcLen iBufferLength, TOdbcLen* piIndicator, std::string* psText, std::string* psState, int32_t* piNative);
    // Row array size, row bind type (0 for columns), rows-fetched counter;
    // stops at the first attribute that is not set.
    TOdbcReturn SetRowsetAttributes(TOdbcHandle statement, TOdbcULen uiRowArraySize, TOdbcULen uiRowBindType,
        TOdbcULen* puiRowsFetched, std::string* psText, std::string* psState, int32_t* piNative);
    TOdbcReturn SetAutoCommit(bool bOn, std::string* psText, std::string* psState, int32_t* piNative);
    TOdbcReturn Execute(TOdbcHandle statement, std::string* psText, std::string* psState, int32_t* piNative);
    TOdbcReturn PutData(TOdbcHandle statement, const std::map<void*, TOdbcParameterBinding>& bindings,
        std::string* psText, std::string* psState, int32_t* piNative);
    TOdbcReturn Fetch(TOdbcHandle statement, std::string* psText, std::string* psState, int32_t* piNative);
    TOdbcReturn RowCount(TOdbcHandle statement, TOdbcLen& iCount, std::string* psText, std::string* psState,
        int32_t* piNative);
    TOdbcReturn FreeStatement(TOdbcHandle statement, std::string* psText, std::string* psState, int32_t* piNative);
    TOdbcReturn Commit(std::string* psText, std::string* psState, int32_t* piNative);
    TOdbcReturn Rollback(std::string* psText, std::string* psState, int32_t* piNative);
    // From another thread than the one that runs the statement.
    TOdbcReturn CancelStatement(TOdbcHandle statement, std::string* psText, std::string* psState, int32_t* piNative);

private:
    TOdbcReturn Checked(TOdbcReturn iResult, int16_t iHandleType, TOdbcHandle handle, std::string* psText,
        std::string* psState, int32_t* piNative);

    IOdbcApi& m_api;
    TOdbcHandle m_hEnvironment = nullptr;
    TOdbcHandle m_hConnection = nullptr;
};

} // namespace Zeq::Ng::Database
