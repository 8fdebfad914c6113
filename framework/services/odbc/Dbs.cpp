/*
 * Runs database requests on one worker thread per connection and hands the results to a listener.
 * CDbs maps connection numbers to entries; a request becomes an event in the connection's queue,
 * the worker handles it by its state and reports to CDbs::OnResult, which looks up the entry and
 * calls the listener. The framework lock guards the map, and a lock of its own guards the queue.
 * Erasing the entry silences a connection, while its worker drains the queue and then deletes the
 * object. Statement setup and binding skip the queue and run on the caller's thread.
 */
#include "framework/services/odbc/Dbs.h"

#include "framework/core/FormatText.h"
#include "framework/core/FrameworkLock.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <sql.h>
#include <sqlext.h>

namespace Zeq::Ng::Database::Dbs {

using Synchronization::CFrameworkLock;

namespace {

constexpr int32_t kStatusOk = 1;
constexpr int32_t kStatusError = 2;
constexpr int32_t kStatusUnattended = 3;
// SQLite's primary result code for a violated constraint.
constexpr int32_t kSqliteConstraint = 19;

// Passes through the framework lock: the worker waits while another thread holds it.
void Checkpoint()
{
    CFrameworkLock lock;
}

// Puts the framework's timers behind IDbsTimers, so that CDbs can be given another clock through
// TDbsServices. A timer is killed by its key alone, so keys must be distinct; CDbs uses the
// connection's address.
class CFrameworkTimers final : public IDbsTimers
{
public:
    void SetTimer(Timers::ITimers& callback, uintptr_t uiKey, uint32_t uiIntervalMs) override
    {
        Timers::CTimers::GetInstance().SetTimer(callback, uiKey, uiIntervalMs, false);
    }
    void KillTimer(uintptr_t uiKey) override { Timers::CTimers::GetInstance().KillTimer(uiKey); }
};

} // namespace

const char* GetDbsEventName(int32_t iEvent)
{
    // Indexed by the event's value, so the names must stand in the order of the enumerators. The
    // range check takes eEventRollback as the last one; an event added behind it needs a name here
    // and a new upper bound, or it is reported as "Unknown".
    static const char* const kNames[] = {"eEventOpenDbs", "eEventCloseDbs", "eEventShutdown", "eEventExecute",
        "eEventExecuteDirect", "eEventFetchNext", "eEventMoreResults", "eEventNeedMoreData", "eEventCloseStatement",
        "eEventCommit", "eEventRollback"};
    return iEvent >= 0 && iEvent <= eEventRollback ? kNames[iEvent] : "Unknown";
}

const char* GetDbsStateName(int32_t iState)
{
    switch (iState) {
    case eStateIdle:
        return "eStateIdle";
    case eStateOpen:
        return "eStateOpen";
    default:
        return "Unknown";
    }
}

namespace _Private {

CDbsConnection::CDbsConnection(CDbs& service, IConnection& owner)
    : m_service(service)
    , m_owner(owner)
    , m_link(service.GetServices().api)
{
    // Counted at construction, before the thread exists, so Exit cannot overlook a connection that
    // is just starting. The destructor takes the count back, also when the thread could not be
    // started.
    m_service.OnConnectionCreated();
}

CDbsConnection::~CDbsConnection()
{
    m_service.OnConnectionDeleted();
}

bool CDbsConnection::Start(const std::string& sDataSource)
{
    // The data source may be a connection string with a password in it, so the thread's name gets
    // the masked form. Once this succeeds the worker owns the object; on failure it stays with the
    // caller.
    return m_service.GetServices().threads.StartThread(
        &WorkerProcedure, this, "Dbs connection thread for %s", MaskSecrets(sDataSource, {}).c_str());
}

// The queue's lock is held just for the insertion. Callers may hold the framework lock here, so
// the worker must not wait for that lock while it holds this one.
void CDbsConnection::Post(TDbsEvent event)
{
    {
        std::lock_guard<std::mutex> guard(m_eventLock);
        m_events.push_back(std::move(event));
    }
    m_eventSignal.notify_one();
}

// Does not interrupt a running request; it lets Work return once the queue is empty. Calling it
// twice does no harm.
void CDbsConnection::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_eventLock);
        m_bStop = true;
    }
    m_eventSignal.notify_one();
}

void CDbsConnection::WorkerProcedure(void* pArgument)
{
    auto* pConnection = static_cast<CDbsConnection*>(pArgument);
    pConnection->Work();
    // The worker deletes its own connection, so a pointer to it may be used only while the map
    // still holds its entry or the shutdown event has yet to be posted.
    delete pConnection;
}

void CDbsConnection::Work()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(m_eventLock);
            m_eventSignal.wait(guard, [this] { return !m_events.empty() || m_bStop; });
            // Pending events go first; the stop ends the loop once they are answered.
            if (m_events.empty()) {
                return;
            }
        }
        for (;;) {
            // The event is moved out under the queue's lock and handled after its release, so a
            // slow database call does not block threads that post.
            TDbsEvent event;
            {
                std::lock_guard<std::mutex> guard(m_eventLock);
                if (m_events.empty()) {
                    break;
                }
                event = std::move(m_events.front());
                m_events.erase(m_events.begin());
            }
            // A thread that posts under the framework lock gets to finish first: Open has then
            // stored the entry and set the timer before the connect begins.
            Checkpoint();
            if (m_eState == eStateIdle) {
                HandleIdle(event);
            } else if (m_eState == eStateOpen) {
                HandleOpen(event);
            }
        }
    }
}

void CDbsConnection::HandleIdle(const TDbsEvent& event)
{
    // A shutdown that arrives before or instead of a successful connect also ends here. Its entry
    // is already gone from the map, so OnResult finds no one to tell and just the Stop matters.
    if (event.eType != eEventOpenDbs) {
        m_owner.OnResult(this, event.uiCookie, SQL_ERROR, std::string(),
            FormatText("Received {%s}. Not valid for state {%s}", GetDbsEventName(event.eType),
                GetDbsStateName(m_eState)),
            0, true);
        Stop();
        return;
    }
    std::string sText;
    std::string sState;
    int32_t iNative = 0;
    Checkpoint();
    // The framework lock is not held during the connect, so other threads go on and the time-out
    // can fire while the driver is still busy.
    const TOdbcReturn iResult
        = m_link.Connect(event.sDataSource, event.sUserName, event.sPassword, &sText, &sState, &iNative);
    if (OdbcSucceeded(iResult)) {
        // Writes form batches that end with a commit or a rollback.
        m_link.SetAutoCommit(false, nullptr, nullptr, nullptr);
        m_service.SendStatus(kStatusOk, 1002, event.sDataSource, event.sUserName, event.sPassword);
        // Replaces the driver's text, while the return code and SQLSTATE stay: a connect with
        // SQL_SUCCESS_WITH_INFO reaches the listener as 1, not as 0.
        sText = FormatText("Successfully opened database[%s-%s-*****]",
            MaskSecrets(event.sDataSource, event.sPassword).c_str(), event.sUserName.c_str());
        m_eState = eStateOpen;
        m_owner.OnResult(this, event.uiCookie, iResult, sState, sText, iNative, false);
        return;
    }
    Checkpoint();
    m_service.SendStatus(kStatusError, 1002, event.sDataSource, event.sUserName, event.sPassword);
    // The driver's message can repeat parts of the connection string, hence the masking. The last
    // argument makes OnResult drop the entry after the listener was told, so the number is no
    // longer usable.
    m_owner.OnResult(this, event.uiCookie, iResult, sState, MaskSecrets(sText, event.sPassword), iNative, true);
    Stop();
}

void CDbsConnection::ExecuteText(
    const std::string& sSql, TOdbcReturn& iResult, std::string& sText, std::string& sState, int32_t& iNative)
{
    // Prepared and run at once: the one-step execution the driver manager also offers.
    iResult = m_link.Prepare(m_statement, sSql, &sText, &sState, &iNative);
    // When preparing fails, its diagnostics stand, because the execution that would overwrite them
    // is skipped.
    if (OdbcSucceeded(iResult)) {
        iResult = m_link.Execute(m_statement, &sText, &sState, &iNative);
    }
}

// Handles one event on an open connection. Closing and shutdown return early and stop the worker;
// the rest share the OnResult call at the end, which leaves the connection open even when the
// request failed.
void CDbsConnection::HandleOpen(const TDbsEvent& event)
{
    TOdbcReturn iResult = SQL_SUCCESS;
    std::string sText;
    std::string sState;
    int32_t iNative = 0;
    switch (event.eType) {
    case eEventCloseDbs:
        Checkpoint();
        FreeStatement();
        iResult = m_link.Disconnect(&sText, &sState, &iNative);
        Checkpoint();
        m_owner.OnResult(this, event.uiCookie, iResult, sState, sText, iNative, true);
        Stop();
        return;
    case eEventShutdown:
        // Close and Exit have removed the entry before they post this, so there is no answer and
        // the diagnostics are not collected.
        FreeStatement();
        m_link.Disconnect(nullptr, nullptr, nullptr);
        Stop();
        return;
    case eEventExecute:
    case eEventExecuteDirect:
        // Empty text is the mark CDbs::Execute uses for the set statement. Preparing on the
        // existing handle keeps its bindings, whereas given text goes through ExecuteText without
        // them.
        if (event.sSql.empty()) {
            // The statement set before, with its bound parameters and columns.
            if (m_statement == nullptr) {
                iResult = SQL_INVALID_HANDLE;
                sText = "No statement is set";
            } else {
                iResult = m_link.PrepareOn(m_statement, m_sStatementText, &sText, &sState, &iNative);
                if (OdbcSucceeded(iResult)) {
                    iResult = m_link.Execute(m_statement, &sText, &sState, &iNative);
                }
            }
        } else {
            m_parameters.clear();
            ExecuteText(event.sSql, iResult, sText, sState, iNative);
        }
        // The SQLite driver reports every failure as HY000; a failed
        // constraint gets its standard class, as other drivers give it.
        if (sState == "HY000" && iNative == kSqliteConstraint && sText.rfind("[SQLite]", 0) == 0) {
            // With HY000, native code 19 and a text that starts with "[SQLite]", the listener sees
            // 23000. The prefix test keeps a 19 from another driver, where it may mean something
            // else, as it came.
            sState = "23000";
        }
        break;
    case eEventFetchNext:
        // The end of the rows is no error: SQL_NO_DATA (100) goes to the listener as the return
        // code.
        iResult = m_link.Fetch(m_statement, &sText, &sState, &iNative);
        break;
    case eEventCommit:
        iResult = m_link.Commit(&sText, &sState, &iNative);
        break;
    case eEventRollback:
        iResult = m_link.Rollback(&sText, &sState, &iNative);
        break;
    default:
        // Nothing posts the remaining events here.
        iResult = SQL_ERROR;
        sText = FormatText("Received {%s}. Not valid for state {%s}", GetDbsEventName(event.eType),
            GetDbsStateName(m_eState));
        break;
    }
    m_owner.OnResult(this, event.uiCookie, iResult, sState, sText, iNative, false);
}

void CDbsConnection::FreeStatement()
{
    if (m_statement != nullptr) {
        m_link.FreeStatement(m_statement, nullptr, nullptr, nullptr);
        m_statement = nullptr;
    }
}

// Stores the text and allocates a handle; preparing waits until execution, so a mistake in the SQL
// shows up in that answer and not here. The worker uses the same handle, text and parameters
// without a lock, which is why no request may be pending during this call or the binding calls.
int16_t CDbsConnection::SetStatement(
    const std::string& sSql, std::string* psText, std::string* psState, int32_t* piNative)
{
    m_sStatementText = sSql;
    m_parameters.clear();
    return m_link.AllocStatement(m_statement, psText, psState, piNative);
}

int16_t CDbsConnection::BindInteger(uint16_t uiIndex, int32_t iValue)
{
    // ODBC keeps the address and reads the value at execution. A separate heap object stays where
    // it is while m_parameters grows; a local variable would be gone by then.
    auto pParameter = std::make_unique<TParameter>();
    pParameter->value.resize(sizeof(iValue));
    std::memcpy(pParameter->value.data(), &iValue, sizeof(iValue));
    const TOdbcReturn iResult = m_link.BindParameter(m_statement, uiIndex, SQL_PARAM_INPUT, SQL_C_SLONG,
        SQL_INTEGER, 0, 0, pParameter->value.data(), 0, nullptr, nullptr, nullptr, nullptr);
    m_parameters.push_back(std::move(pParameter));
    return iResult;
}

// The indicator carries the length without the closing zero: "abc" takes 4 bytes with indicator 3
// and column size 3. An empty text takes 1 byte with indicator 0, but column size 1, since drivers
// may refuse a VARCHAR of size 0. The indicator is read at execution too, so it lives beside the
// value.
int16_t CDbsConnection::BindText(uint16_t uiIndex, const std::string& sText)
{
    auto pParameter = std::make_unique<TParameter>();
    pParameter->value.assign(sText.begin(), sText.end());
    pParameter->value.push_back('\0');
    pParameter->iIndicator = static_cast<TOdbcLen>(sText.size());
    const TOdbcReturn iResult = m_link.BindParameter(m_statement, uiIndex, SQL_PARAM_INPUT, SQL_C_CHAR,
        SQL_VARCHAR, sText.empty() ? 1 : sText.size(), 0, pParameter->value.data(),
        static_cast<TOdbcLen>(sText.size()), &pParameter->iIndicator, nullptr, nullptr, nullptr);
    m_parameters.push_back(std::move(pParameter));
    return iResult;
}

// The buffer and the indicator stay the caller's. The worker's thread fills them during a fetch,
// so they must outlive it and are to be read after its answer.
int16_t CDbsConnection::BindColumn(uint16_t uiColumn, int16_t iCType, void* pBuffer, int64_t iBufferLength,
    int64_t* piIndicator, std::string* psText, std::string* psState, int32_t* piNative)
{
    return m_link.BindColumn(m_statement, uiColumn, iCType, pBuffer, iBufferLength, piIndicator, psText, psState,
        piNative);
}

// uiRowSize is the distance from one row to the next in the caller's array, and *puiRowsFetched is
// written by later fetches, so it must stay valid as long as the buffers do.
int16_t CDbsConnection::SetRowsetAttributes(uint32_t uiRows, uint32_t uiRowSize, uint64_t* puiRowsFetched,
    std::string* psText, std::string* psState, int32_t* piNative)
{
    return m_link.SetRowsetAttributes(m_statement, uiRows, uiRowSize, puiRowsFetched, psText, psState, piNative);
}

} // namespace _Private

CDbs& CDbs::GetInstance()
{
    // Constructed before the service and therefore destroyed after it: the service's destructor
    // runs Exit, which may still kill timers.
    static CFrameworkTimers timers;
    static CDbs service(TDbsServices {GetOdbcApi(), CThreadPool::GetInstance(), timers});
    return service;
}

CDbs::CDbs(TDbsServices services)
    : m_services(services)
    , m_pool(CConnectionPool::GetInstance())
{
}

CDbs::~CDbs()
{
    Exit();
}

void CDbs::SetStatus(IDbsStatus* pStatus)
{
    CFrameworkLock lock;
    m_pStatus = pStatus;
}

bool CDbs::Init()
{
    CFrameworkLock lock;
    m_pool.Init();
    m_bShutDown = false;
    return true;
}

// Shuts the service down and waits a bounded time for the workers. Killing timers, posting the
// shutdowns and clearing the map happen under one hold of the framework lock, so no result or
// time-out comes in between. A second call finds an empty map; Init makes the service usable
// again.
void CDbs::Exit()
{
    CFrameworkLock lock;
    m_pool.Exit();
    m_bShutDown = true;
    for (auto& [uiConnection, entry] : m_connections) {
        m_services.timers.KillTimer(reinterpret_cast<uintptr_t>(entry.pConnection));
        entry.pConnection->Post(_Private::TDbsEvent {eEventShutdown, {}, {}, {}, {}, 0});
    }
    m_connections.clear();
    // The workers pass through the framework lock on their way out.
    Synchronization::CFrameworkLockRelease release;
    // Declared after the release object, so this guard goes first on return and the framework lock
    // is not taken back while m_liveLock is held.
    std::unique_lock<std::mutex> guard(m_liveLock);
    m_liveChanged.wait_for(
        guard, std::chrono::milliseconds(m_services.uiExitWaitMs), [this] { return m_uiLive == 0; });
}

void CDbs::OnConnectionCreated()
{
    std::lock_guard<std::mutex> guard(m_liveLock);
    ++m_uiLive;
}

void CDbs::OnConnectionDeleted()
{
    {
        std::lock_guard<std::mutex> guard(m_liveLock);
        --m_uiLive;
    }
    m_liveChanged.notify_all();
}

// Call with the framework lock held. The pointer is good until the entry is erased; after shutdown
// the answer is null for any number.
CDbs::TEntry* CDbs::Find(uint32_t uiConnection)
{
    if (m_bShutDown) {
        return nullptr;
    }
    const auto it = m_connections.find(uiConnection);
    return it == m_connections.end() ? nullptr : &it->second;
}

void CDbs::SendStatus(int32_t iStatusType, uint32_t uiCode, const std::string& sDataSource,
    const std::string& sUserName, const std::string& sPassword)
{
    CFrameworkLock lock;
    if (m_pStatus != nullptr) {
        // The password is passed in just so that it can be masked in the data source; it is not
        // reported itself.
        m_pStatus->SendDbsStatus(
            iStatusType, uiCode, {{1012, MaskSecrets(sDataSource, sPassword)}, {1013, sUserName}});
    }
}

bool CDbs::Open(uint32_t uiCookie, uint32_t& uiConnection, const std::string& sDataSource,
    const std::string& sUserName, const std::string& sPassword, IDbs* pListener, int32_t iTimeoutMs)
{
    // Held until the return, so the listener cannot be answered before uiConnection is set,
    // however fast the connect is. The same holds for the timer set after the post: OnResult
    // cannot try to kill it too early.
    CFrameworkLock lock;
    if (m_bShutDown) {
        return false;
    }
    auto* pConnection = new _Private::CDbsConnection(*this, *this);
    if (!pConnection->Start(sDataSource)) {
        delete pConnection;
        return false;
    }
    // Never 0, never one that was given before.
    uiConnection = ++m_uiLastConnection == 0 ? ++m_uiLastConnection : m_uiLastConnection;
    m_connections[uiConnection] = TEntry {pConnection, pListener, uiCookie, sDataSource, sPassword};
    pConnection->Post(_Private::TDbsEvent {eEventOpenDbs, sDataSource, sUserName, sPassword, {}, uiCookie});
    if (iTimeoutMs != kNoTimeout) {
        m_services.timers.SetTimer(*this, reinterpret_cast<uintptr_t>(pConnection), static_cast<uint32_t>(iTimeoutMs));
    }
    return true;
}

void CDbs::Close(uint32_t uiConnection)
{
    CFrameworkLock lock;
    TEntry* pEntry = Find(uiConnection);
    if (pEntry == nullptr) {
        return;
    }
    // Copied out of the entry, which the erase below destroys. The connection itself is still
    // alive, because its worker does not stop before the entry is gone or the shutdown has been
    // handled.
    _Private::CDbsConnection* pConnection = pEntry->pConnection;
    // The key is the connection's address, which a later connection may get again, so no timer may
    // outlast the entry.
    m_services.timers.KillTimer(reinterpret_cast<uintptr_t>(pConnection));
    m_connections.erase(uiConnection);
    pConnection->Post(_Private::TDbsEvent {eEventShutdown, {}, {}, {}, {}, 0});
}

void CDbs::Post(uint32_t uiConnection, _Private::TDbsEvent event, int32_t iTimeoutMs)
{
    CFrameworkLock lock;
    TEntry* pEntry = Find(uiConnection);
    // A request for a closed or unknown number is dropped without an answer, so a caller must not
    // wait for one.
    if (pEntry == nullptr) {
        return;
    }
    pEntry->pConnection->Post(std::move(event));
    if (iTimeoutMs != kNoTimeout) {
        m_services.timers.SetTimer(
            *this, reinterpret_cast<uintptr_t>(pEntry->pConnection), static_cast<uint32_t>(iTimeoutMs));
    }
}

void CDbs::Execute(uint32_t uiCookie, uint32_t uiConnection, int32_t)
{
    // Passes empty text, by which HandleOpen recognizes that the set statement is meant.
    ExecuteDirect(uiCookie, uiConnection, std::string(), kNoTimeout);
}

void CDbs::ExecuteDirect(uint32_t uiCookie, uint32_t uiConnection, const std::string& sSql, int32_t)
{
    Post(uiConnection, _Private::TDbsEvent {eEventExecuteDirect, {}, {}, {}, sSql, uiCookie}, kNoTimeout);
}

void CDbs::FetchNext(uint32_t uiCookie, uint32_t uiConnection, int32_t iTimeoutMs)
{
    Post(uiConnection, _Private::TDbsEvent {eEventFetchNext, {}, {}, {}, {}, uiCookie}, iTimeoutMs);
}

void CDbs::Commit(uint32_t uiCookie, uint32_t uiConnection)
{
    Post(uiConnection, _Private::TDbsEvent {eEventCommit, {}, {}, {}, {}, uiCookie}, kNoTimeout);
}

void CDbs::Rollback(uint32_t uiCookie, uint32_t uiConnection)
{
    Post(uiConnection, _Private::TDbsEvent {eEventRollback, {}, {}, {}, {}, uiCookie}, kNoTimeout);
}

int16_t CDbs::SetStatement(
    uint32_t uiConnection, const std::string& sSql, std::string* psText, std::string* psState, int32_t* piNative)
{
    CFrameworkLock lock;
    TEntry* pEntry = Find(uiConnection);
    // A number that is not open gives SQL_ERROR and leaves the output strings untouched. The
    // binding calls below do the same.
    return pEntry == nullptr ? SQL_ERROR : pEntry->pConnection->SetStatement(sSql, psText, psState, piNative);
}

int16_t CDbs::BindParameter(uint32_t uiConnection, uint16_t uiIndex, int32_t iValue)
{
    CFrameworkLock lock;
    TEntry* pEntry = Find(uiConnection);
    return pEntry == nullptr ? SQL_ERROR : pEntry->pConnection->BindInteger(uiIndex, iValue);
}

int16_t CDbs::BindParameter(uint32_t uiConnection, uint16_t uiIndex, const std::string& sText)
{
    CFrameworkLock lock;
    TEntry* pEntry = Find(uiConnection);
    return pEntry == nullptr ? SQL_ERROR : pEntry->pConnection->BindText(uiIndex, sText);
}

int16_t CDbs::BindColumn(uint32_t uiConnection, uint16_t uiColumn, int16_t iCType, void* pBuffer,
    int64_t iBufferLength, int64_t* piIndicator, std::string* psText, std::string* psState, int32_t* piNative)
{
    CFrameworkLock lock;
    TEntry* pEntry = Find(uiConnection);
    return pEntry == nullptr ? SQL_ERROR
                             : pEntry->pConnection->BindColumn(
                                 uiColumn, iCType, pBuffer, iBufferLength, piIndicator, psText, psState, piNative);
}

int16_t CDbs::SetRowsetAttributes(uint32_t uiConnection, uint32_t uiRows, uint32_t uiRowSize,
    uint64_t* puiRowsFetched, std::string* psText, std::string* psState, int32_t* piNative)
{
    CFrameworkLock lock;
    TEntry* pEntry = Find(uiConnection);
    return pEntry == nullptr
        ? SQL_ERROR
        : pEntry->pConnection->SetRowsetAttributes(uiRows, uiRowSize, puiRowsFetched, psText, psState, piNative);
}

// Called on the worker's thread. The worker knows its object but not its number, so the entry is
// searched by pointer; when Close or a time-out has removed it, the result is dropped. The
// listener runs under the framework lock and may call back into CDbs, so that lock has to allow
// nesting.
void CDbs::OnResult(_Private::CDbsConnection* pConnection, uint32_t uiCookie, int16_t iReturnCode,
    const std::string& sState, const std::string& sText, int32_t iNative, bool bClose)
{
    CFrameworkLock lock;
    m_services.timers.KillTimer(reinterpret_cast<uintptr_t>(pConnection));
    if (m_bShutDown) {
        return;
    }
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->second.pConnection != pConnection) {
            continue;
        }
        if (it->second.pListener != nullptr) {
            it->second.pListener->OnDbsResult(uiCookie, false, iReturnCode, sState, sText, iNative);
        }
        // The iterator may be stale once the listener has run, hence the new search from the
        // start. The return below avoids stepping it on for the same reason.
        if (bClose) {
            // The listener may have closed it already.
            for (auto itClose = m_connections.begin(); itClose != m_connections.end(); ++itClose) {
                if (itClose->second.pConnection == pConnection) {
                    m_connections.erase(itClose);
                    break;
                }
            }
        }
        return;
    }
}

// Reports the time-out and closes the connection. A driver call in progress is not cut short: the
// worker finishes it, its late result finds no entry, and then the queued shutdown ends it. If the
// entry went away before the lock was had, nothing happens.
void CDbs::OnTimer(uintptr_t uiKey)
{
    CFrameworkLock lock;
    if (m_bShutDown) {
        return;
    }
    for (auto& [uiConnection, entry] : m_connections) {
        if (reinterpret_cast<uintptr_t>(entry.pConnection) != uiKey) {
            continue;
        }
        // The listener may close the connection and so destroy the entry; the copy still has the
        // data source and password for the status below, and Close ignores a number that is
        // already gone.
        const TEntry copy = entry;
        const uint32_t uiClosing = uiConnection;
        if (copy.pListener != nullptr) {
            copy.pListener->OnDbsResult(
                copy.uiCookie, true, 0, std::string(), "Dbs connection timeout. Connection closed.", 0);
        }
        Close(uiClosing);
        if (m_pStatus != nullptr) {
            m_pStatus->SendDbsStatus(kStatusUnattended, 1571, {{1012, MaskSecrets(copy.sDataSource, copy.sPassword)}});
        }
        return;
    }
}

} // namespace Zeq::Ng::Database::Dbs
