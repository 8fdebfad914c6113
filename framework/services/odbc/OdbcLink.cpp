/*
 * Gives the database services a narrow way into ODBC: a thin adapter that hands calls to unixODBC
 * behind an interface, and a link that owns one environment and one connection handle and works
 * through that interface. Link methods return the raw ODBC code, and those that pass it through
 * Checked also fill the optional text, state and native code when it is not plain success. Connect
 * has to succeed before statements are allocated; statement handles are kept by the caller, not by
 * the link. Two free functions build connection strings and mask passwords in text.
 */
#include "framework/services/odbc/OdbcLink.h"

#include "framework/core/FormatText.h"

#include <algorithm>
#include <sql.h>
#include <sqlext.h>
#include <strings.h>

namespace Zeq::Ng::Database {
namespace {

// ODBC declares input text as non-const, so the const is cast away for the call. The pointer is
// good only while the string lives unchanged, and with SQL_NTS the driver reads up to the first
// NUL.
SQLCHAR* Text(const std::string& sText)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(sText.c_str()));
}

// unixODBC itself.
class COdbcApi final : public IOdbcApi
{
public:
    TOdbcReturn AllocHandle(int16_t iType, TOdbcHandle input, TOdbcHandle* pOutput) override
    {
        return SQLAllocHandle(iType, input, pOutput);
    }
    TOdbcReturn FreeHandle(int16_t iType, TOdbcHandle handle) override { return SQLFreeHandle(iType, handle); }
    TOdbcReturn SetEnvAttr(TOdbcHandle env, int32_t iAttribute, intptr_t value, int32_t iLength) override
    {
        // ODBC passes integer attributes in the pointer argument itself, so the number is
        // converted, not stored somewhere and pointed to.
        return SQLSetEnvAttr(env, iAttribute, reinterpret_cast<SQLPOINTER>(value), iLength);
    }
    TOdbcReturn Connect(TOdbcHandle dbc, const std::string& sDataSource, const std::string& sUser,
        const std::string& sPassword) override
    {
        // An '=' tells a connection string from a plain data source name: "Orders" goes to
        // SQLConnect, "DRIVER=x;Database=y" to SQLDriverConnect.
        if (sDataSource.find('=') == std::string::npos) {
            return SQLConnect(dbc, Text(sDataSource), SQL_NTS, Text(sUser), SQL_NTS, Text(sPassword), SQL_NTS);
        }
        std::string sConnection;
        if (!BuildConnectionString(sDataSource, sUser, sPassword, sConnection)) {
            return SQL_ERROR;
        }
        SQLSMALLINT iLength = 0;
        // No window and SQL_DRIVER_NOPROMPT: a missing setting makes the connect fail and opens no
        // dialog. The completed string is not wanted, so there is no output buffer.
        return SQLDriverConnect(dbc, nullptr, Text(sConnection), SQL_NTS, nullptr, 0, &iLength, SQL_DRIVER_NOPROMPT);
    }
    TOdbcReturn Disconnect(TOdbcHandle dbc) override { return SQLDisconnect(dbc); }
    TOdbcReturn SetConnectAttr(TOdbcHandle dbc, int32_t iAttribute, intptr_t value, int32_t iLength) override
    {
        return SQLSetConnectAttr(dbc, iAttribute, reinterpret_cast<SQLPOINTER>(value), iLength);
    }
    TOdbcReturn EndTran(int16_t iType, TOdbcHandle handle, int16_t iCompletion) override
    {
        return SQLEndTran(iType, handle, iCompletion);
    }
    TOdbcReturn Prepare(TOdbcHandle stmt, const std::string& sText) override
    {
        return SQLPrepare(stmt, Text(sText), SQL_NTS);
    }
    TOdbcReturn BindParameter(TOdbcHandle stmt, uint16_t uiNumber, int16_t iIoType, int16_t iCType, int16_t iSqlType,
        TOdbcULen uiColumnSize, int16_t iDecimalDigits, void* pValue, TOdbcLen iBufferLength,
        TOdbcLen* piIndicator) override
    {
        // The pointer cast needs TOdbcLen to have the size of SQLLEN. For input parameters the
        // driver reads the value and indicator when the statement executes, not here.
        return SQLBindParameter(stmt, uiNumber, iIoType, iCType, iSqlType, uiColumnSize, iDecimalDigits, pValue,
            iBufferLength, reinterpret_cast<SQLLEN*>(piIndicator));
    }
    TOdbcReturn BindCol(TOdbcHandle stmt, uint16_t uiColumn, int16_t iCType, void* pValue, TOdbcLen iBufferLength,
        TOdbcLen* piIndicator) override
    {
        return SQLBindCol(stmt, uiColumn, iCType, pValue, iBufferLength, reinterpret_cast<SQLLEN*>(piIndicator));
    }
    TOdbcReturn SetStmtAttr(TOdbcHandle stmt, int32_t iAttribute, intptr_t value, int32_t iLength) override
    {
        return SQLSetStmtAttr(stmt, iAttribute, reinterpret_cast<SQLPOINTER>(value), iLength);
    }
    TOdbcReturn Execute(TOdbcHandle stmt) override { return SQLExecute(stmt); }
    TOdbcReturn ParamData(TOdbcHandle stmt, void** ppToken) override { return SQLParamData(stmt, ppToken); }
    TOdbcReturn PutData(TOdbcHandle stmt, void* pData, TOdbcLen iLength) override
    {
        return SQLPutData(stmt, pData, iLength);
    }
    TOdbcReturn FetchScroll(TOdbcHandle stmt, int16_t iOrientation, TOdbcLen iOffset) override
    {
        return SQLFetchScroll(stmt, iOrientation, iOffset);
    }
    TOdbcReturn RowCount(TOdbcHandle stmt, TOdbcLen* piCount) override
    {
        return SQLRowCount(stmt, reinterpret_cast<SQLLEN*>(piCount));
    }
    TOdbcReturn Cancel(TOdbcHandle stmt) override { return SQLCancel(stmt); }
    TOdbcReturn GetDiagRec(int16_t iType, TOdbcHandle handle, int16_t iRecord, std::string& sState, int32_t& iNative,
        std::string& sMessage) override
    {
        // A SQLSTATE has five characters plus the terminator.
        SQLCHAR szState[6] = {};
        SQLINTEGER iNativeCode = 0;
        // Longer messages are cut to 511 characters, which ODBC reports as success with info.
        SQLCHAR szMessage[512] = {};
        SQLSMALLINT iLength = 0;
        const SQLRETURN iResult
            = SQLGetDiagRec(iType, handle, iRecord, szState, &iNativeCode, szMessage, sizeof(szMessage), &iLength);
        // The buffers start zeroed, so without a record the state and message come out empty.
        sState.assign(reinterpret_cast<const char*>(szState));
        iNative = iNativeCode;
        sMessage.assign(reinterpret_cast<const char*>(szMessage));
        return iResult;
    }
};

} // namespace

// Appends the credentials as braced values, so a ';' in them does not end the value: "DSN=x" with
// user "u" and password "p;q" gives "DSN=x;UID={u};PWD={p;q}". Returns false and leaves sResult
// untouched when they cannot be written this way.
bool BuildConnectionString(
    const std::string& sConnection, const std::string& sUser, const std::string& sPassword, std::string& sResult)
{
    // A '}' would close the braced value early, and the rest would be read as further settings.
    if (sUser.find('}') != std::string::npos || sPassword.find('}') != std::string::npos) {
        return false;
    }
    sResult = sConnection;
    // Empty credentials are left out, so that they do not add blank settings to a string that may
    // carry its own.
    if (!sUser.empty()) {
        sResult += ";UID={" + sUser + "}";
    }
    if (!sPassword.empty()) {
        sResult += ";PWD={" + sPassword + "}";
    }
    return true;
}

IOdbcApi& GetOdbcApi()
{
    static COdbcApi api;
    return api;
}

// Works in two passes over a copy: first each occurrence of the given password, then the value of
// each PWD key, which also covers a password that the caller did not pass in.
std::string MaskSecrets(const std::string& sText, const std::string& sPassword)
{
    std::string sMasked = sText;
    if (!sPassword.empty()) {
        // The search goes on after the five stars just written. For the password "*", "a*b"
        // becomes "a*****b" and the search resumes at 'b'; without the step it would find its own
        // stars forever.
        for (size_t uiAt = sMasked.find(sPassword); uiAt != std::string::npos;
             uiAt = sMasked.find(sPassword, uiAt + 5)) {
            sMasked.replace(uiAt, sPassword.size(), "*****");
        }
    }
    // Written as an addition, since size() - 4 would wrap round for texts shorter than four
    // characters. The size is read anew each time because a replacement can change it.
    for (size_t uiAt = 0; uiAt + 4 <= sMasked.size(); ++uiAt) {
        // The key counts in upper or lower case, but only at the start of the text or right after
        // a ';', so "MYPWD=" is left alone.
        if (strncasecmp(sMasked.c_str() + uiAt, "PWD=", 4) == 0 && (uiAt == 0 || sMasked[uiAt - 1] == ';')) {
            const size_t uiStart = uiAt + 4;
            // With no further ';' find returns npos, and min turns that into the end of the text.
            // In "DSN=x;pwd=abc;UID=u" the key is at 6 and the value runs from 10 to 13, giving
            // "DSN=x;pwd=*****;UID=u".
            const size_t uiEnd = std::min(sMasked.find(';', uiStart), sMasked.size());
            sMasked.replace(uiStart, uiEnd - uiStart, "*****");
        }
    }
    return sMasked;
}

COdbcLink::COdbcLink(IOdbcApi& api)
    : m_api(api)
{
}

COdbcLink::~COdbcLink()
{
    // Does nothing but return an error when there is no connection, so a link that never connected
    // is fine here.
    Disconnect(nullptr, nullptr, nullptr);
}

// Reads the first diagnostic record only and writes every output that is not null. The handle must
// be the one the call was made on, or its parent when an allocation failed, because ODBC keeps the
// records per handle.
void COdbcLink::ReadDiagnostics(
    int16_t iHandleType, TOdbcHandle handle, std::string* psText, std::string* psState, int32_t* piNative)
{
    std::string sState;
    std::string sMessage;
    int32_t iNative = 0;
    const TOdbcReturn iResult = m_api.GetDiagRec(iHandleType, handle, 1, sState, iNative, sMessage);
    std::string sText;
    if (OdbcSucceeded(iResult)) {
        // Drops one trailing line break, so that the state and native code follow on the same
        // line.
        if (sMessage.size() >= 2 && sMessage.compare(sMessage.size() - 2, 2, "\r\n") == 0) {
            sMessage.resize(sMessage.size() - 2);
        }
        sText = FormatText("%s -- SQLstate{%s} NativeErrorCode{%d}", sMessage.c_str(), sState.c_str(), iNative);
    } else {
        // Tells "there is no record" from "the record could not be read". State and native code
        // are reset in both cases, so nothing half-read reaches the caller.
        sText = iResult == kOdbcNoData ? "No error message" : "Unknown error";
        sState.clear();
        iNative = 0;
    }
    if (psText != nullptr) {
        *psText = sText;
    }
    if (psState != nullptr) {
        *psState = sState;
    }
    if (piNative != nullptr) {
        *piNative = iNative;
    }
}

// Passes the code through and adds diagnostics for everything but plain success, so warnings and
// "no data" get a text too. On plain success the outputs keep their old contents; a caller that
// tests them must clear them beforehand.
TOdbcReturn COdbcLink::Checked(TOdbcReturn iResult, int16_t iHandleType, TOdbcHandle handle, std::string* psText,
    std::string* psState, int32_t* piNative)
{
    if (iResult != kOdbcSuccess) {
        ReadDiagnostics(iHandleType, handle, psText, psState, piNative);
    }
    return iResult;
}

// Goes through environment, ODBC version, connection handle and connect in that order, and each
// failure gives back what was allocated before it and leaves both members null, so it can be tried
// again. Call it only while disconnected, because new handles overwrite the members.
TOdbcReturn COdbcLink::Connect(const std::string& sDataSource, const std::string& sUserName,
    const std::string& sPassword, std::string* psText, std::string* psState, int32_t* piNative)
{
    if (psText != nullptr) {
        psText->clear();
    }
    std::string sConnection;
    // The adapter makes the same check but can only answer with a bare error. Doing it here first
    // gives the caller a text and avoids allocating handles; the string built is not used further.
    if (sDataSource.find('=') != std::string::npos
        && !BuildConnectionString(sDataSource, sUserName, sPassword, sConnection)) {
        if (psText != nullptr) {
            *psText = "A user name or password with '}' cannot go into a connection string";
        }
        return kOdbcError;
    }
    TOdbcReturn iResult = m_api.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_hEnvironment);
    if (!OdbcSucceeded(iResult)) {
        // There is no handle to read diagnostics from, so the text is a fixed one.
        m_hEnvironment = nullptr;
        if (psText != nullptr) {
            *psText = "Unable to allocate environment handle";
        }
        return iResult;
    }
    // Has to come before the connection handle: ODBC refuses to allocate one on an environment
    // whose version is not set.
    iResult = m_api.SetEnvAttr(m_hEnvironment, SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, SQL_IS_INTEGER);
    if (!OdbcSucceeded(iResult)) {
        // The environment is freed here too, so a later attempt starts clean.
        m_api.FreeHandle(SQL_HANDLE_ENV, m_hEnvironment);
        m_hEnvironment = nullptr;
        if (psText != nullptr) {
            *psText = "Unable to set environment attribute";
        }
        return iResult;
    }
    iResult = m_api.AllocHandle(SQL_HANDLE_DBC, m_hEnvironment, &m_hConnection);
    if (!OdbcSucceeded(iResult)) {
        // The connection handle does not exist, so its parent holds the reason; it is read before
        // the environment is freed.
        ReadDiagnostics(SQL_HANDLE_ENV, m_hEnvironment, psText, psState, piNative);
        m_api.FreeHandle(SQL_HANDLE_ENV, m_hEnvironment);
        m_hEnvironment = nullptr;
        m_hConnection = nullptr;
        return iResult;
    }
    iResult = m_api.Connect(m_hConnection, sDataSource, sUserName, sPassword);
    if (!OdbcSucceeded(iResult)) {
        // Read first, since the next call on the handle discards its diagnostics.
        ReadDiagnostics(SQL_HANDLE_DBC, m_hConnection, psText, psState, piNative);
        // The result is ignored, as there may be nothing to disconnect. The connection handle goes
        // before the environment, which cannot be freed while it still has connections.
        m_api.Disconnect(m_hConnection);
        m_api.FreeHandle(SQL_HANDLE_DBC, m_hConnection);
        m_api.FreeHandle(SQL_HANDLE_ENV, m_hEnvironment);
        m_hConnection = nullptr;
        m_hEnvironment = nullptr;
    }
    return iResult;
}

TOdbcReturn COdbcLink::Disconnect(std::string* psText, std::string* psState, int32_t* piNative)
{
    // The outputs are not written in this case.
    if (m_hConnection == nullptr) {
        return kOdbcError;
    }
    // Diagnostics are read inside Checked, while the handle still exists. The returned code is
    // that of the disconnect alone; both members end up null whatever it was.
    const TOdbcReturn iResult
        = Checked(m_api.Disconnect(m_hConnection), SQL_HANDLE_DBC, m_hConnection, psText, psState, piNative);
    m_api.FreeHandle(SQL_HANDLE_DBC, m_hConnection);
    m_hConnection = nullptr;
    if (m_hEnvironment != nullptr) {
        m_api.FreeHandle(SQL_HANDLE_ENV, m_hEnvironment);
        m_hEnvironment = nullptr;
    }
    return iResult;
}

// Replaces the caller's handle with a new one and leaves it null on failure. The variable must
// hold null or a live statement on entry, because a non-null value is freed.
TOdbcReturn COdbcLink::AllocStatement(
    TOdbcHandle& statement, std::string* psText, std::string* psState, int32_t* piNative)
{
    if (statement != nullptr) {
        m_api.FreeHandle(SQL_HANDLE_STMT, statement);
        statement = nullptr;
    }
    const TOdbcReturn iResult = m_api.AllocHandle(SQL_HANDLE_STMT, m_hConnection, &statement);
    if (!OdbcSucceeded(iResult)) {
        statement = nullptr;
    }
    // No statement exists after a failure, so the diagnostics come from the connection.
    return Checked(iResult, SQL_HANDLE_DBC, m_hConnection, psText, psState, piNative);
}

// Starts on a new statement, so parameters and columns bound to the old one are gone and must be
// bound again. PrepareOn keeps the handle it is given.
TOdbcReturn COdbcLink::Prepare(TOdbcHandle& statement, const std::string& sSql, std::string* psText,
    std::string* psState, int32_t* piNative)
{
    const TOdbcReturn iResult = AllocStatement(statement, psText, psState, piNative);
    if (!OdbcSucceeded(iResult)) {
        return iResult;
    }
    return PrepareOn(statement, sSql, psText, psState, piNative);
}

TOdbcReturn COdbcLink::PrepareOn(TOdbcHandle statement, const std::string& sSql, std::string* psText,
    std::string* psState, int32_t* piNative)
{
    return Checked(m_api.Prepare(statement, sSql), SQL_HANDLE_STMT, statement, psText, psState, piNative);
}

TOdbcReturn COdbcLink::BindParameter(TOdbcHandle statement, uint16_t uiNumber, int16_t iIoType, int16_t iCType,
    int16_t iSqlType, TOdbcULen uiColumnSize, int16_t iDecimalDigits, void* pValue, TOdbcLen iBufferLength,
    TOdbcLen* piIndicator, std::string* psText, std::string* psState, int32_t* piNative)
{
    // ODBC keeps the addresses, not the values, so pValue and piIndicator must stay in place until
    // the statement has executed.
    return Checked(m_api.BindParameter(statement, uiNumber, iIoType, iCType, iSqlType, uiColumnSize, iDecimalDigits,
                       pValue, iBufferLength, piIndicator),
        SQL_HANDLE_STMT, statement, psText, psState, piNative);
}

TOdbcReturn COdbcLink::BindColumn(TOdbcHandle statement, uint16_t uiColumn, int16_t iCType, void* pValue,
    TOdbcLen iBufferLength, TOdbcLen* piIndicator, std::string* psText, std::string* psState, int32_t* piNative)
{
    // Each later fetch writes to these addresses, so they must outlive the last one or be bound
    // anew.
    return Checked(m_api.BindCol(statement, uiColumn, iCType, pValue, iBufferLength, piIndicator), SQL_HANDLE_STMT,
        statement, psText, psState, piNative);
}

// Sets up fetches of several rows at once. uiRowBindType is the size of one row structure in
// bytes, by which the driver steps from row to row; 0 means column-wise binding in ODBC. The
// fetched count is written through puiRowsFetched on each fetch.
TOdbcReturn COdbcLink::SetRowsetAttributes(TOdbcHandle statement, TOdbcULen uiRowArraySize, TOdbcULen uiRowBindType,
    TOdbcULen* puiRowsFetched, std::string* psText, std::string* psState, int32_t* piNative)
{
    const std::pair<int32_t, intptr_t> attributes[] = {
        {SQL_ATTR_ROW_ARRAY_SIZE, static_cast<intptr_t>(uiRowArraySize)},
        {SQL_ATTR_ROW_BIND_TYPE, static_cast<intptr_t>(uiRowBindType)},
        {SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<intptr_t>(puiRowsFetched)},
    };
    for (const auto& [iAttribute, value] : attributes) {
        const TOdbcReturn iResult = m_api.SetStmtAttr(statement, iAttribute, value, 0);
        // Stops at the first answer other than plain success: attributes set before it stay set,
        // later ones are not tried.
        if (iResult != kOdbcSuccess) {
            return Checked(iResult, SQL_HANDLE_STMT, statement, psText, psState, piNative);
        }
    }
    return kOdbcSuccess;
}

// Acts on the connection, so it covers all its statements. When off, changes stay open until
// Commit or Rollback.
TOdbcReturn COdbcLink::SetAutoCommit(bool bOn, std::string* psText, std::string* psState, int32_t* piNative)
{
    return Checked(m_api.SetConnectAttr(m_hConnection, SQL_ATTR_AUTOCOMMIT,
                       bOn ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF, SQL_IS_UINTEGER),
        SQL_HANDLE_DBC, m_hConnection, psText, psState, piNative);
}

TOdbcReturn COdbcLink::Execute(TOdbcHandle statement, std::string* psText, std::string* psState, int32_t* piNative)
{
    return Checked(m_api.Execute(statement), SQL_HANDLE_STMT, statement, psText, psState, piNative);
}

// Supplies the value of a parameter that was bound to be sent during execution. The driver names
// the parameter by a token, the map gives its buffer and length, and the value is sent in one
// piece.
TOdbcReturn COdbcLink::PutData(TOdbcHandle statement, const std::map<void*, TOdbcParameterBinding>& bindings,
    std::string* psText, std::string* psState, int32_t* piNative)
{
    void* pToken = nullptr;
    // The token is the value pointer given when the parameter was bound, which is why the map is
    // keyed by address.
    TOdbcReturn iResult = m_api.ParamData(statement, &pToken);
    // No diagnostics are read here, so state and native code stay as they were. The code is shown
    // as an unsigned 16-bit number: -1 reads 65535.
    if (iResult != kOdbcNeedData) {
        if (psText != nullptr) {
            *psText = FormatText("The SQLParamData did not return the expected SQL_NEED_DATA but %u",
                static_cast<unsigned>(static_cast<uint16_t>(iResult)));
        }
        return iResult;
    }
    const auto it = bindings.find(pToken);
    if (it == bindings.end()) {
        if (psText != nullptr) {
            *psText = "Could not find binding for parameter";
        }
        // An error, so that the caller's put-data loop ends.
        return kOdbcError;
    }
    iResult = m_api.PutData(statement, it->second.pBuffer, it->second.iLength);
    if (!OdbcSucceeded(iResult)) {
        return Checked(iResult, SQL_HANDLE_STMT, statement, psText, psState, piNative);
    }
    // Tells the driver that this value is complete. The answer is kOdbcNeedData when another
    // parameter waits, otherwise the result of the execution itself.
    return Checked(m_api.ParamData(statement, &pToken), SQL_HANDLE_STMT, statement, psText, psState, piNative);
}

TOdbcReturn COdbcLink::Fetch(TOdbcHandle statement, std::string* psText, std::string* psState, int32_t* piNative)
{
    // Moves on by one whole rowset, not one row. Past the end it returns kOdbcNoData, which
    // Checked turns into the text "No error message" when there is no record.
    return Checked(m_api.FetchScroll(statement, SQL_FETCH_NEXT, 0), SQL_HANDLE_STMT, statement, psText, psState,
        piNative);
}

TOdbcReturn COdbcLink::RowCount(
    TOdbcHandle statement, TOdbcLen& iCount, std::string* psText, std::string* psState, int32_t* piNative)
{
    // ODBC drivers may report -1 when the count is not known, as is common for a SELECT.
    return Checked(m_api.RowCount(statement, &iCount), SQL_HANDLE_STMT, statement, psText, psState, piNative);
}

TOdbcReturn COdbcLink::FreeStatement(TOdbcHandle statement, std::string* psText, std::string* psState, int32_t* piNative)
{
    // The handle is taken by value, so the caller's variable still holds the old one and must be
    // reset there.
    return Checked(m_api.FreeHandle(SQL_HANDLE_STMT, statement), SQL_HANDLE_STMT, statement, psText, psState,
        piNative);
}

TOdbcReturn COdbcLink::Commit(std::string* psText, std::string* psState, int32_t* piNative)
{
    // Ends the transaction for every statement on the connection, not for a single one.
    return Checked(m_api.EndTran(SQL_HANDLE_DBC, m_hConnection, SQL_COMMIT), SQL_HANDLE_DBC, m_hConnection, psText,
        psState, piNative);
}

TOdbcReturn COdbcLink::Rollback(std::string* psText, std::string* psState, int32_t* piNative)
{
    return Checked(m_api.EndTran(SQL_HANDLE_DBC, m_hConnection, SQL_ROLLBACK), SQL_HANDLE_DBC, m_hConnection, psText,
        psState, piNative);
}

// Stops a statement that may be running on another thread. It clears state and native code first,
// since several outcomes below set only the text; after plain success the text is left as it was.
TOdbcReturn COdbcLink::CancelStatement(
    TOdbcHandle statement, std::string* psText, std::string* psState, int32_t* piNative)
{
    if (psState != nullptr) {
        psState->clear();
    }
    if (piNative != nullptr) {
        *piNative = 0;
    }
    if (statement == nullptr) {
        if (psText != nullptr) {
            *psText = "Statement handle was NULL";
        }
        return kOdbcError;
    }
    // SQLCancel from another thread is defined for unixODBC drivers; no fault guard is needed.
    const TOdbcReturn iResult = m_api.Cancel(statement);
    // Only success with info and error have diagnostics to fetch. An invalid handle has none, so
    // its text is made from the pointer, and other codes are reported by number.
    switch (iResult) {
    case kOdbcSuccess:
        break;
    case kOdbcSuccessWithInfo:
    case kOdbcError:
        ReadDiagnostics(SQL_HANDLE_STMT, statement, psText, psState, piNative);
        break;
    case kOdbcInvalidHandle:
        if (psText != nullptr) {
            *psText = FormatText("Statement handle %p was invalid", statement);
        }
        break;
    default:
        if (psText != nullptr) {
            *psText = FormatText("Unknown result (%u) from SQLCancel on statement handle %p",
                static_cast<unsigned>(static_cast<uint16_t>(iResult)), statement);
        }
        break;
    }
    return iResult;
}

} // namespace Zeq::Ng::Database
