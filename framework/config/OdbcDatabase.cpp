/*
 * Runs ODBC work on one worker thread per connection, so that connecting, executing, fetching and
 * ending a transaction do not block the caller. Those calls are queued, and the worker reports
 * each result to the callback under the framework lock; preparing and binding run directly on the
 * caller's thread and return their result. The usual order is Open, Prepare, the bindings,
 * Execute, Fetch, then Commit or Rollback. Close only stops a connection and parks it; a later
 * Open or CloseAll destroys it.
 */
#include "framework/config/OdbcDatabase.h"

#include "framework/core/FrameworkLock.h"
#include "platform/Thread.h"

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>

namespace Zeq::Ng::Database::Dbs {

// BindColumn casts the caller's int64_t pointer to SQLLEN*, and the driver writes through it.
static_assert(sizeof(SQLLEN) == sizeof(int64_t), "length indicators are 64-bit");
// SetRowArray passes a uint64_t pointer on which the driver stores a SQLULEN.
static_assert(sizeof(SQLULEN) == sizeof(uint64_t), "row counters are 64-bit");

namespace {

// SQLite's code of a failed constraint.
constexpr SQLINTEGER kSqliteConstraint = 19;

// The SQLSTATE and message of the first diagnostic record of a handle.
void ReadDiagnostics(SQLSMALLINT iHandleType, SQLHANDLE hHandle, std::string& sState, std::string& sText,
    SQLINTEGER* piNative = nullptr)
{
    // Room for the five characters of an SQLSTATE and the closing zero.
    SQLCHAR szState[6] = {};
    SQLCHAR szMessage[1024] = {};
    SQLINTEGER iNative = 0;
    SQLSMALLINT iLength = 0;
    if (hHandle != SQL_NULL_HANDLE
        && SQL_SUCCEEDED(SQLGetDiagRec(
            iHandleType, hHandle, 1, szState, &iNative, szMessage, sizeof(szMessage), &iLength))) {
        sState = reinterpret_cast<const char*>(szState);
        sText = reinterpret_cast<const char*>(szMessage);
        if (piNative != nullptr) {
            *piNative = iNative;
        }
    } else {
        // Without a handle or a record the caller still gets a general error state. The native
        // code is left untouched here, so callers set it beforehand.
        sState = "HY000";
        sText = "The database call failed";
    }
}

// A value inside a connection string: braced, with "}" doubled, so that it
// cannot end the value and add attributes of its own.
std::string BraceValue(const std::string& sValue)
{
    // For example a}b becomes {a}}b}.
    std::string sBraced = "{";
    for (const char c : sValue) {
        sBraced += c;
        if (c == '}') {
            sBraced += '}';
        }
    }
    return sBraced + "}";
}

} // namespace

// One ODBC connection with its current statement, its command queue and its thread. m_handleMutex
// guards the handles and bound values, which both the caller's thread and the worker use;
// m_queueMutex guards only the queue and the stop flag, so queueing does not wait for a running
// statement.
class COdbcDatabase::CConnection
{
public:
    using TCommand = std::function<int16_t(std::string& sState, std::string& sText)>;

    CConnection(SQLHENV hEnvironment, IDbs& callback)
        : m_hEnvironment(hEnvironment)
        , m_callback(callback)
    {
    }
    ~CConnection()
    {
        // The thread must have ended before the handles are freed, because Run still uses them on
        // its way out. Joining waits for a command that is already running.
        Stop();
        m_thread.Join();
        FreeStatement();
        if (m_hConnection != SQL_NULL_HDBC) {
            SQLFreeHandle(SQL_HANDLE_DBC, m_hConnection);
        }
    }

    bool Start(uint32_t uiId)
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_hEnvironment, &m_hConnection))) {
            // Keeps the destructor from freeing a handle that was never allocated.
            m_hConnection = SQL_NULL_HDBC;
            return false;
        }
        std::string sError;
        return m_thread.Start(
            "Dbs connection " + std::to_string(uiId), [this] { Run(); }, sError);
    }

    // Queues a command; its result is answered unless the connection was closed.
    void Queue(uint32_t uiClientReference, TCommand command)
    {
        std::lock_guard lock(m_queueMutex);
        m_commands.push_back(TQueued {uiClientReference, std::move(command)});
        m_wake.notify_one();
    }

    // Nothing is answered any more; the thread disconnects and ends.
    void Stop()
    {
        // Run tests this flag while holding the framework lock. A caller that holds that lock
        // during Stop therefore gets no answer after Stop returns, even if a command is just
        // finishing.
        m_bClosed = true;
        // The flag is changed under the queue mutex so that the worker cannot miss the wake-up
        // between its test and its wait.
        std::lock_guard lock(m_queueMutex);
        m_bStopping = true;
        m_wake.notify_one();
    }

    bool IsFinished() const { return m_bFinished; }

    int16_t Connect(
        const std::string& sDataSource, const std::string& sUserName, const std::string& sPassword)
    {
        std::lock_guard lock(m_handleMutex);
        SQLRETURN iResult;
        // An equals sign marks a full connection string, such as "Driver=x;Database=y"; anything
        // else is taken as the name of a configured data source.
        if (sDataSource.find('=') != std::string::npos) {
            std::string sConnection = sDataSource;
            // Empty credentials add no attribute, so those already in the connection string stay
            // in force.
            if (!sUserName.empty()) {
                sConnection += ";UID=" + BraceValue(sUserName);
            }
            if (!sPassword.empty()) {
                sConnection += ";PWD=" + BraceValue(sPassword);
            }
            SQLCHAR szOut[1024];
            SQLSMALLINT iOutLength = 0;
            // With no prompting allowed, missing attributes make the call fail instead of opening
            // a dialog.
            iResult = SQLDriverConnect(m_hConnection, nullptr, reinterpret_cast<SQLCHAR*>(sConnection.data()),
                SQL_NTS, szOut, sizeof(szOut), &iOutLength, SQL_DRIVER_NOPROMPT);
        } else {
            iResult = SQLConnect(m_hConnection, Text(sDataSource), SQL_NTS, Text(sUserName), SQL_NTS,
                Text(sPassword), SQL_NTS);
        }
        if (SQL_SUCCEEDED(iResult)) {
            // Set before autocommit is switched off, so Run still disconnects if that later step
            // fails and its result is returned.
            m_bConnected = true;
            SQLCHAR szDriver[256] = {};
            SQLSMALLINT iDriverLength = 0;
            // If the call fails, the zeroed buffer reads as an empty name and the driver counts as
            // not SQLite.
            SQLGetInfo(m_hConnection, SQL_DRIVER_NAME, szDriver, sizeof(szDriver), &iDriverLength);
            m_bSqliteDriver
                = std::string(reinterpret_cast<const char*>(szDriver)).find("sqlite") != std::string::npos;
            // Writes form batches that end with a commit or a rollback.
            iResult = SQLSetConnectAttr(
                m_hConnection, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        }
        return iResult;
    }

    int16_t Prepare(const std::string& sStatement)
    {
        std::lock_guard lock(m_handleMutex);
        // Freeing the old statement also drops its parameters, column bindings and row array
        // settings, so all of these must be set again after each Prepare.
        FreeStatement();
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_hConnection, &m_hStatement))) {
            m_hStatement = SQL_NULL_HSTMT;
            return SQL_ERROR;
        }
        std::string sText = sStatement;
        return SQLPrepare(m_hStatement, reinterpret_cast<SQLCHAR*>(sText.data()), SQL_NTS);
    }

    int16_t BindInteger(uint16_t uiIndex, int32_t iValue)
    {
        std::lock_guard lock(m_handleMutex);
        // ODBC keeps the address and reads the value only at execution. A deque does not move its
        // elements when one is appended, so earlier bindings stay valid; a vector could move them.
        m_integers.push_back(iValue);
        return SQLBindParameter(m_hStatement, uiIndex, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
            &m_integers.back(), 0, nullptr);
    }

    int16_t BindText(uint16_t uiIndex, const std::string& sText)
    {
        std::lock_guard lock(m_handleMutex);
        m_texts.push_back(sText);
        m_lengths.push_back(static_cast<SQLLEN>(sText.size()));
        // "abc" is bound with size 3 and length 3. Empty text declares size 1, since drivers may
        // refuse a size of zero, while the length entry still says 0.
        return SQLBindParameter(m_hStatement, uiIndex, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
            sText.empty() ? 1 : sText.size(), 0, m_texts.back().data(), static_cast<SQLLEN>(sText.size()),
            &m_lengths.back());
    }

    int16_t BindColumn(
        uint16_t uiColumn, int16_t iCType, void* pBuffer, int64_t iLength, int64_t* piIndicator)
    {
        std::lock_guard lock(m_handleMutex);
        // Only the addresses are stored here. The worker writes through them during a fetch, so
        // the caller's buffer and indicator must live as long as the statement can still fetch.
        return SQLBindCol(
            m_hStatement, uiColumn, iCType, pBuffer, iLength, reinterpret_cast<SQLLEN*>(piIndicator));
    }

    int16_t SetRowArray(uint32_t uiRows, uint32_t uiRowSize, uint64_t* puiRowsFetched)
    {
        std::lock_guard lock(m_handleMutex);
        // Row-wise binding: the row size is the distance between rows. With 64-byte rows, a column
        // bound at address p is written at p + 128 for the third row.
        SQLRETURN iResult = SQLSetStmtAttr(
            m_hStatement, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(uintptr_t {uiRowSize}), 0);
        if (SQL_SUCCEEDED(iResult)) {
            iResult = SQLSetStmtAttr(
                m_hStatement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(uintptr_t {uiRows}), 0);
        }
        if (SQL_SUCCEEDED(iResult)) {
            // The counter is written by each fetch and must outlive the statement's use, like the
            // column buffers.
            iResult = SQLSetStmtAttr(m_hStatement, SQL_ATTR_ROWS_FETCHED_PTR, puiRowsFetched, 0);
        }
        return iResult;
    }

    // Runs a call on the statement and reads its diagnostics when it fails.
    int16_t OnStatement(SQLRETURN (*call)(SQLHSTMT), std::string& sState, std::string& sText)
    {
        // Held for the whole call, so preparing or binding on this connection from another thread
        // waits until the statement has run.
        std::lock_guard lock(m_handleMutex);
        const SQLRETURN iResult = call(m_hStatement);
        // Other codes pass through with empty texts. SQL_NO_DATA after the last row is thus a
        // plain result for the callback, not an error.
        if (iResult == SQL_ERROR) {
            SQLINTEGER iNative = 0;
            ReadDiagnostics(SQL_HANDLE_STMT, m_hStatement, sState, sText, &iNative);
            // The SQLite driver reports every failure as HY000; a failed
            // constraint gets its standard class, as other drivers give it.
            if (m_bSqliteDriver && sState == "HY000" && iNative == kSqliteConstraint) {
                sState = "23000";
            }
        }
        return iResult;
    }

    int16_t EndTransaction(SQLSMALLINT iCompletion, std::string& sState, std::string& sText)
    {
        std::lock_guard lock(m_handleMutex);
        // Using the connection handle ends the transaction of this connection alone; the
        // environment handle would end those of all its connections.
        const SQLRETURN iResult = SQLEndTran(SQL_HANDLE_DBC, m_hConnection, iCompletion);
        if (iResult == SQL_ERROR) {
            ReadDiagnostics(SQL_HANDLE_DBC, m_hConnection, sState, sText);
        }
        return iResult;
    }

    void ReadConnectionDiagnostics(std::string& sState, std::string& sText)
    {
        // Takes the mutex itself, so it must be called after Connect has returned: the mutex is
        // not recursive.
        std::lock_guard lock(m_handleMutex);
        ReadDiagnostics(SQL_HANDLE_DBC, m_hConnection, sState, sText);
    }

private:
    struct TQueued
    {
        uint32_t uiClientReference;
        TCommand command;
    };

    static SQLCHAR* Text(const std::string& s)
    {
        return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
    }

    void FreeStatement()
    {
        // Takes no lock: callers hold m_handleMutex, or the thread has already ended. The
        // statement goes before the deques whose elements it points to.
        if (m_hStatement != SQL_NULL_HSTMT) {
            SQLFreeHandle(SQL_HANDLE_STMT, m_hStatement);
            m_hStatement = SQL_NULL_HSTMT;
        }
        m_integers.clear();
        m_texts.clear();
        m_lengths.clear();
    }

    void Run()
    {
        for (;;) {
            TQueued queued;
            {
                std::unique_lock lock(m_queueMutex);
                m_wake.wait(lock, [this] { return m_bStopping || !m_commands.empty(); });
                // Tested ahead of the queue, so commands still waiting at a stop are dropped
                // without an answer.
                if (m_bStopping) {
                    break;
                }
                // Moved out so that the command runs after the queue mutex is released, and new
                // commands can be queued meanwhile.
                queued = std::move(m_commands.front());
                m_commands.pop_front();
            }
            std::string sState;
            std::string sText;
            const int16_t iResult = queued.command(sState, sText);
            // Taken only after the command has finished and released the handle mutex. The
            // framework is not held up by the database, and the callback can prepare or bind on
            // this same connection.
            Synchronization::CFrameworkLock frameworkLock;
            if (!m_bClosed) {
                m_callback.OnDbsResult(queued.uiClientReference, false, iResult, sState, sText);
            }
        }
        std::lock_guard lock(m_handleMutex);
        FreeStatement();
        if (m_bConnected) {
            // ODBC refuses to disconnect while a transaction is open, and with autocommit off one
            // may be; changes not committed are discarded.
            SQLEndTran(SQL_HANDLE_DBC, m_hConnection, SQL_ROLLBACK);
            SQLDisconnect(m_hConnection);
            m_bConnected = false;
        }
        // Set last, as ReapClosed destroys the connection once it sees this and then has only the
        // thread's return to wait for.
        m_bFinished = true;
    }

    // Borrowed from COdbcDatabase, which frees it after closing its connections.
    SQLHENV m_hEnvironment;
    IDbs& m_callback;
    std::mutex m_handleMutex;
    SQLHDBC m_hConnection = SQL_NULL_HDBC;
    SQLHSTMT m_hStatement = SQL_NULL_HSTMT;
    bool m_bConnected = false;
    bool m_bSqliteDriver = false;
    // Bound parameter values live until the next statement is prepared.
    std::deque<int32_t> m_integers;
    std::deque<std::string> m_texts;
    std::deque<SQLLEN> m_lengths;

    std::mutex m_queueMutex;
    std::condition_variable m_wake;
    std::deque<TQueued> m_commands;
    bool m_bStopping = false;
    // Atomic because Run reads it without the queue mutex that guards m_bStopping.
    std::atomic<bool> m_bClosed {false};
    std::atomic<bool> m_bFinished {false};
    Platform::CThread m_thread;
};

COdbcDatabase::COdbcDatabase() = default;

COdbcDatabase::~COdbcDatabase()
{
    // The connections go first, since an environment cannot be freed while connection handles are
    // allocated from it.
    CloseAll();
    if (m_hEnvironment != nullptr) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_hEnvironment);
    }
}

void COdbcDatabase::CloseAll()
{
    std::vector<std::shared_ptr<CConnection>> all;
    {
        // The mutex covers only the collecting. The destructors run later without it, because they
        // join threads whose callbacks may need it in Find.
        std::lock_guard lock(m_mutex);
        for (auto& [uiId, pConnection] : m_connections) {
            all.push_back(pConnection);
        }
        m_connections.clear();
        all.insert(all.end(), m_closed.begin(), m_closed.end());
        m_closed.clear();
    }
    {
        // A connection's thread may wait for the framework lock to answer.
        Synchronization::CFrameworkLockRelease release;
        all.clear();
    }
}

std::shared_ptr<COdbcDatabase::CConnection> COdbcDatabase::Find(uint32_t uiConnection)
{
    // The shared pointer keeps the connection alive for the caller's call, even if another thread
    // closes it meanwhile.
    std::lock_guard lock(m_mutex);
    const auto it = m_connections.find(uiConnection);
    return it == m_connections.end() ? nullptr : it->second;
}

void COdbcDatabase::ReapClosed()
{
    std::lock_guard lock(m_mutex);
    // Only finished connections are destroyed here, so their joins do not wait for database work
    // under the mutex.
    std::erase_if(
        m_closed, [](const std::shared_ptr<CConnection>& pConnection) { return pConnection->IsFinished(); });
}

bool COdbcDatabase::Open(uint32_t uiClientReference, uint32_t& uiConnection, const std::string& sDataSource,
    const std::string& sUserName, const std::string& sPassword, IDbs& callback)
{
    ReapClosed();
    {
        // The driver manager is set up on first use only.
        std::lock_guard lock(m_mutex);
        if (m_hEnvironment == nullptr) {
            SQLHENV hEnvironment = SQL_NULL_HENV;
            if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &hEnvironment))) {
                return false;
            }
            // The version must be declared before a connection handle can be allocated from the
            // environment.
            SQLSetEnvAttr(hEnvironment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
            m_hEnvironment = hEnvironment;
        }
    }
    auto pConnection = std::make_shared<CConnection>(static_cast<SQLHENV>(m_hEnvironment), callback);
    uint32_t uiId = 0;
    {
        std::lock_guard lock(m_mutex);
        uiId = m_uiNextConnection++;
    }
    if (!pConnection->Start(uiId)) {
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        // Entered in the map before the connect command is queued, so the callback can already use
        // the number.
        m_connections.emplace(uiId, pConnection);
    }
    uiConnection = uiId;
    CConnection* pRaw = pConnection.get();
    // A return of true means only that connecting has been queued; whether it worked is answered
    // under the client reference. The command holds a raw pointer, as a shared one would let the
    // connection own itself through its queue. The destructor's join keeps the pointer valid.
    pConnection->Queue(uiClientReference,
        [pRaw, sDataSource, sUserName, sPassword](std::string& sState, std::string& sText) -> int16_t {
            const int16_t iResult = pRaw->Connect(sDataSource, sUserName, sPassword);
            if (iResult == SQL_ERROR) {
                pRaw->ReadConnectionDiagnostics(sState, sText);
            }
            return iResult;
        });
    return true;
}

void COdbcDatabase::Close(uint32_t uiConnection)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_connections.find(uiConnection);
    if (it == m_connections.end()) {
        return;
    }
    // Does not wait for the thread, so closing is quick and also possible from within a callback
    // on the connection's own thread.
    it->second->Stop();
    m_closed.push_back(it->second);
    m_connections.erase(it);
}

int16_t COdbcDatabase::Prepare(uint32_t uiConnection, const std::string& sStatement)
{
    // Runs ahead of commands still in the queue. A new Prepare must wait for the answer to an
    // earlier Execute or Fetch, or that command would meet the new statement.
    const auto pConnection = Find(uiConnection);
    return pConnection == nullptr ? SQL_INVALID_HANDLE : pConnection->Prepare(sStatement);
}

int16_t COdbcDatabase::BindParameter(uint32_t uiConnection, uint16_t uiIndex, int32_t iValue)
{
    // Parameter numbers start at 1 in ODBC, and a statement must have been prepared first.
    const auto pConnection = Find(uiConnection);
    return pConnection == nullptr ? SQL_INVALID_HANDLE : pConnection->BindInteger(uiIndex, iValue);
}

int16_t COdbcDatabase::BindParameter(uint32_t uiConnection, uint16_t uiIndex, const std::string& sText)
{
    const auto pConnection = Find(uiConnection);
    return pConnection == nullptr ? SQL_INVALID_HANDLE : pConnection->BindText(uiIndex, sText);
}

int16_t COdbcDatabase::BindColumn(uint32_t uiConnection, uint16_t uiColumn, int16_t iCType, void* pBuffer,
    int64_t iBufferLength, int64_t* piIndicator)
{
    const auto pConnection = Find(uiConnection);
    return pConnection == nullptr
        ? SQL_INVALID_HANDLE
        : pConnection->BindColumn(uiColumn, iCType, pBuffer, iBufferLength, piIndicator);
}

int16_t COdbcDatabase::SetRowArray(
    uint32_t uiConnection, uint32_t uiRows, uint32_t uiRowSize, uint64_t* puiRowsFetched)
{
    // Belongs between Prepare and the first Fetch, since the settings are those of the current
    // statement.
    const auto pConnection = Find(uiConnection);
    return pConnection == nullptr ? SQL_INVALID_HANDLE
                                  : pConnection->SetRowArray(uiRows, uiRowSize, puiRowsFetched);
}

void COdbcDatabase::Execute(uint32_t uiClientReference, uint32_t uiConnection)
{
    // For an unknown or closed number nothing is queued and no answer comes; the same holds for
    // the three methods below.
    if (const auto pConnection = Find(uiConnection)) {
        CConnection* pRaw = pConnection.get();
        pConnection->Queue(uiClientReference, [pRaw](std::string& sState, std::string& sText) {
            return pRaw->OnStatement(SQLExecute, sState, sText);
        });
    }
}

void COdbcDatabase::Fetch(uint32_t uiClientReference, uint32_t uiConnection)
{
    if (const auto pConnection = Find(uiConnection)) {
        CConnection* pRaw = pConnection.get();
        pConnection->Queue(uiClientReference, [pRaw](std::string& sState, std::string& sText) {
            // One fetch fills up to the number of rows set by SetRowArray, or a single row by
            // default.
            return pRaw->OnStatement(SQLFetch, sState, sText);
        });
    }
}

void COdbcDatabase::Commit(uint32_t uiClientReference, uint32_t uiConnection)
{
    if (const auto pConnection = Find(uiConnection)) {
        CConnection* pRaw = pConnection.get();
        pConnection->Queue(uiClientReference, [pRaw](std::string& sState, std::string& sText) {
            // With autocommit off the next statement opens a new transaction by itself, so there
            // is no call to begin one.
            return pRaw->EndTransaction(SQL_COMMIT, sState, sText);
        });
    }
}

void COdbcDatabase::Rollback(uint32_t uiClientReference, uint32_t uiConnection)
{
    if (const auto pConnection = Find(uiConnection)) {
        CConnection* pRaw = pConnection.get();
        pConnection->Queue(uiClientReference, [pRaw](std::string& sState, std::string& sText) {
            // Queued like the rest, so it undoes the work of the commands queued before it, back
            // to the last commit or rollback.
            return pRaw->EndTransaction(SQL_ROLLBACK, sState, sText);
        });
    }
}

} // namespace Zeq::Ng::Database::Dbs
