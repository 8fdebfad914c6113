#pragma once
// The framework's first database service: opens ODBC connections and runs
// statements on them without blocking the caller. Each connection has a
// worker thread that answers its queued events in order; the outcome of each
// reaches the caller's IDbs listener with the framework lock held. Every
// operation takes the framework lock for its whole duration and does nothing
// after Exit.
#include "framework/core/ThreadPool.h"
#include "framework/core/Timers.h"
#include "framework/core/FrameworkServices.h"
#include "framework/services/odbc/DatabaseAccess.h"
#include "framework/services/odbc/DbsConnectionPool.h"
#include "framework/services/odbc/OdbcLink.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Zeq::Ng::Database::Dbs {

enum EDbsEvent : int32_t {
    eEventOpenDbs = 0,
    eEventCloseDbs = 1,
    eEventShutdown = 2,
    eEventExecute = 3,
    eEventExecuteDirect = 4,
    eEventFetchNext = 5,
    eEventMoreResults = 6,
    eEventNeedMoreData = 7,
    eEventCloseStatement = 8,
    eEventCommit = 9,
    eEventRollback = 10,
};
const char* GetDbsEventName(int32_t iEvent);

enum EDbsState : int32_t {
    eStateIdle = 0,
    eStateOpen = 1,
};
const char* GetDbsStateName(int32_t iState);

// Where the service's status messages go (the configuration's status
// connection in the program): type 1 Ok, 2 Error, 3 Unattended.
class IDbsStatus
{
public:
    virtual void SendDbsStatus(int32_t iStatusType, uint32_t uiCode,
        const std::vector<std::pair<int32_t, std::string>>& keyStrings)
        = 0;

protected:
    ~IDbsStatus() = default;
};

// The timers of the open and fetch time-outs, keyed by connection.
class IDbsTimers
{
public:
    virtual void SetTimer(Timers::ITimers& callback, uintptr_t uiKey, uint32_t uiIntervalMs) = 0;
    virtual void KillTimer(uintptr_t uiKey) = 0;

protected:
    ~IDbsTimers() = default;
};

struct TDbsServices
{
    IOdbcApi& api;
    CThreadPool& threads;
    IDbsTimers& timers;
    // How long Exit waits for the workers.
    uint32_t uiExitWaitMs = 10000;
};

class CDbs;

namespace _Private {

class CDbsConnection;

struct TDbsEvent
{
    EDbsEvent eType = eEventOpenDbs;
    std::string sDataSource;
    std::string sUserName;
    std::string sPassword;
    std::string sSql;
    uint32_t uiCookie = 0;
};

class IConnection
{
public:
    virtual void OnResult(CDbsConnection* pConnection, uint32_t uiCookie, int16_t iReturnCode,
        const std::string& sState, const std::string& sText, int32_t iNative, bool bClose)
        = 0;

protected:
    ~IConnection() = default;
};

// One connection and its worker; the worker deletes it when it ends.
class CDbsConnection
{
public:
    CDbsConnection(CDbs& service, IConnection& owner);
    CDbsConnection(const CDbsConnection&) = delete;
    CDbsConnection& operator=(const CDbsConnection&) = delete;

    // False when no thread can be had (the caller then deletes it).
    bool Start(const std::string& sDataSource);
    ~CDbsConnection();
    void Post(TDbsEvent event);

    // The synchronous operations, on the caller's thread.
    int16_t SetStatement(const std::string& sSql, std::string* psText, std::string* psState, int32_t* piNative);
    int16_t BindInteger(uint16_t uiIndex, int32_t iValue);
    int16_t BindText(uint16_t uiIndex, const std::string& sText);
    int16_t BindColumn(uint16_t uiColumn, int16_t iCType, void* pBuffer, int64_t iBufferLength,
        int64_t* piIndicator, std::string* psText, std::string* psState, int32_t* piNative);
    int16_t SetRowsetAttributes(uint32_t uiRows, uint32_t uiRowSize, uint64_t* puiRowsFetched,
        std::string* psText, std::string* psState, int32_t* piNative);

private:
    struct TParameter
    {
        std::vector<char> value;
        TOdbcLen iIndicator = 0;
    };

    static void WorkerProcedure(void* pArgument);
    void Work();
    void HandleIdle(const TDbsEvent& event);
    void HandleOpen(const TDbsEvent& event);
    void ExecuteText(const std::string& sSql, TOdbcReturn& iResult, std::string& sText, std::string& sState,
        int32_t& iNative);
    void Stop();
    // Freed before a disconnect rather than left to the driver.
    void FreeStatement();

    CDbs& m_service;
    IConnection& m_owner;
    COdbcLink m_link;
    TOdbcHandle m_statement = nullptr;
    std::mutex m_eventLock;
    std::condition_variable m_eventSignal;
    std::vector<TDbsEvent> m_events;
    bool m_bStop = false;
    std::string m_sStatementText;
    EDbsState m_eState = eStateIdle;
    // Values of the bound parameters; they stay put until the next statement.
    std::vector<std::unique_ptr<TParameter>> m_parameters;
};

} // namespace _Private

class CDbs final : public _Private::IConnection,
                   public Timers::ITimers,
                   public IDatabaseAccess,
                   public IStartStopService
{
public:
    // The service over unixODBC, the framework's thread pool and its first
    // timer service.
    static CDbs& GetInstance();

    explicit CDbs(TDbsServices services);
    ~CDbs();
    CDbs(const CDbs&) = delete;
    CDbs& operator=(const CDbs&) = delete;

    // Status messages go nowhere until a sender is set.
    void SetStatus(IDbsStatus* pStatus);
    // Accepts requests (again, after Exit).
    bool Init() override;
    // Shuts every connection down without answers and waits (bounded, with
    // the framework lock released) for their workers.
    void Exit() override;

    bool Open(uint32_t uiCookie, uint32_t& uiConnection, const std::string& sDataSource,
        const std::string& sUserName, const std::string& sPassword, IDbs* pListener, int32_t iTimeoutMs) override;
    void Close(uint32_t uiConnection) override;
    void Execute(uint32_t uiCookie, uint32_t uiConnection, int32_t iTimeoutMs) override;
    void ExecuteDirect(
        uint32_t uiCookie, uint32_t uiConnection, const std::string& sSql, int32_t iTimeoutMs) override;
    void FetchNext(uint32_t uiCookie, uint32_t uiConnection, int32_t iTimeoutMs) override;
    void Commit(uint32_t uiCookie, uint32_t uiConnection) override;
    void Rollback(uint32_t uiCookie, uint32_t uiConnection) override;
    int16_t SetStatement(uint32_t uiConnection, const std::string& sSql, std::string* psText = nullptr,
        std::string* psState = nullptr, int32_t* piNative = nullptr) override;
    int16_t BindParameter(uint32_t uiConnection, uint16_t uiIndex, int32_t iValue) override;
    int16_t BindParameter(uint32_t uiConnection, uint16_t uiIndex, const std::string& sText) override;
    int16_t BindColumn(uint32_t uiConnection, uint16_t uiColumn, int16_t iCType, void* pBuffer,
        int64_t iBufferLength, int64_t* piIndicator, std::string* psText = nullptr, std::string* psState = nullptr,
        int32_t* piNative = nullptr) override;
    int16_t SetRowsetAttributes(uint32_t uiConnection, uint32_t uiRows, uint32_t uiRowSize,
        uint64_t* puiRowsFetched, std::string* psText = nullptr, std::string* psState = nullptr,
        int32_t* piNative = nullptr) override;

    void OnResult(_Private::CDbsConnection* pConnection, uint32_t uiCookie, int16_t iReturnCode,
        const std::string& sState, const std::string& sText, int32_t iNative, bool bClose) override;
    void OnTimer(uintptr_t uiKey) override;

    // Called by a connection's worker.
    TDbsServices& GetServices() { return m_services; }
    void SendStatus(int32_t iStatusType, uint32_t uiCode, const std::string& sDataSource,
        const std::string& sUserName, const std::string& sPassword);
    void OnConnectionCreated();
    void OnConnectionDeleted();
    size_t GetListedCount() const { return m_connections.size(); }

private:
    struct TEntry
    {
        _Private::CDbsConnection* pConnection = nullptr;
        IDbs* pListener = nullptr;
        uint32_t uiCookie = 0;
        std::string sDataSource;
        std::string sPassword;
    };

    TEntry* Find(uint32_t uiConnection);
    void Post(uint32_t uiConnection, _Private::TDbsEvent event, int32_t iTimeoutMs);

    TDbsServices m_services;
    CConnectionPool& m_pool;
    IDbsStatus* m_pStatus = nullptr;
    bool m_bShutDown = false;
    std::map<uint32_t, TEntry> m_connections;
    uint32_t m_uiLastConnection = 0;
    std::mutex m_liveLock;
    std::condition_variable m_liveChanged;
    size_t m_uiLive = 0;
};

} // namespace Zeq::Ng::Database::Dbs
