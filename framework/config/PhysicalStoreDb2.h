#pragma once
// The physical store that keeps the configuration tree in one database
// table, <schema>.CONFIG (KEY, VALUE, DATATYPE, INTEGER, STRING, ENCRYPTED),
// for configuration sources 3 and 4. Every database call is asynchronous, so
// the store is a state machine driven by its requests and the database's
// answers. A write tries INSERT and, when the row exists (a unique-key
// violation), UPDATE; a batch ends with a request flagged as the last one and
// waits for commit or rollback. Any failure closes the connection and cancels
// the waiting requests.
//
// Requests arrive under the framework lock; answers from the database arrive
// on its connection thread with the framework lock held.
#include "framework/config/ConfigurationStore.h"
#include "framework/services/odbc/DatabaseAccess.h"
#include "framework/config/PhysicalStore.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng::Configuration {

class CPhysicalStoreDb2 : public CPhysicalStore, public Database::Dbs::IDbs
{
public:
    enum EState : uint32_t {
        eDb2Idle = 0,
        eDb2OpenDbsWaitResult = 1,
        eDb2OpeningDbs = 2,
        eDb2Ready = 3,
        eDb2SelectExecute = 4,
        eDb2InsertExecute = 5,
        eDb2UpdateExecute = 6,
        eDb2DeleteExecute = 7,
        eDb2WaitRollbackCommit = 8,
        eDb2Rollback = 9,
        eDb2Commit = 10,
    };
    enum EEvent : uint32_t {
        eEventLoad = 0,
        eEventOpen = 1,
        eEventDbsSuccess = 4,
        eEventDbsNoData = 5,
        eEventDbsError = 6,
        eEventDbsClosed = 7,
        eEventCommit = 8,
        eEventRollback = 9,
    };

    // Rows per fetch of the load.
    static constexpr uint32_t kRowsPerFetch = 5000;

    CPhysicalStoreDb2(Database::Dbs::IDatabaseAccess& database, CConfigurationStore& tree);
    ~CPhysicalStoreDb2() override;

    // Closes the connection: nothing more is answered, the requests still
    // waiting stay until the store ends.
    void Stop();
    void SetParameters(const std::string& sDataSource, const std::string& sUserName,
        const std::string& sPassword, const std::string& sSchema);

    // Each returns ePending when the request will be answered, eNotTaken when
    // the store's state has no use for it (nothing follows).
    uint32_t Load(IPhysicalStore* pResult, TResultContext* pContext) override;
    uint32_t Write(const std::string& sKey, const std::string& sValueName, const CConfigurationValue& value,
        IPhysicalStore* pResult, TResultContext* pContext, bool bLastOne) override;
    uint32_t Delete(const std::string& sKey, const std::string& sValueName, IPhysicalStore* pResult,
        TResultContext* pContext, bool bLastOne) override;
    uint32_t Commit(IPhysicalStore* pResult, TResultContext* pContext) override;
    uint32_t Rollback(IPhysicalStore* pResult, TResultContext* pContext) override;
    uint32_t Open(IPhysicalStore* pResult, TResultContext* pContext) override;

    void OnDbsResult(uint32_t uiCookie, bool bClosed, int16_t iReturnCode, const std::string& sState,
        const std::string& sText, int32_t iNativeError) override;

    EState GetState() const { return m_eState; }

private:
    struct TRequest
    {
        TResultContext* pContext = nullptr;
        IPhysicalStore* pResult = nullptr;
        bool bDelete = false;
        bool bLastOne = false;
        std::string sKey;
        std::string sValueName;
        CConfigurationValue value;
    };
    struct TEvent
    {
        TEvent(EEvent eEventIn, TResultContext* pContextIn, int16_t iReturnCodeIn = 0,
            std::string sStateIn = {}, std::string sTextIn = {})
            : eEvent(eEventIn)
            , pContext(pContextIn)
            , iReturnCode(iReturnCodeIn)
            , sState(std::move(sStateIn))
            , sText(std::move(sTextIn))
        {
        }
        EEvent eEvent;
        TResultContext* pContext;
        int16_t iReturnCode;
        std::string sState;
        std::string sText;
    };
    struct TConfigRow;

    // True when the event was handled (or answered as a failure).
    bool Dispatch(const TEvent& event);
    uint32_t Request(EEvent eEvent, IPhysicalStore* pResult, TResultContext* pContext);
    void Connect(EState eNext, const TEvent& event);
    void StartLoad(const TEvent& event);
    void TakeRows();
    void Report(bool bSuccess, const std::string& sText, TResultContext* pContext);
    void Answer(IPhysicalStore* pResult, TResultContext* pContext, bool bSuccess, const std::string& sText,
        bool bLastOne);
    void StartNextRequest();
    bool PrepareWrite(const TRequest& request, bool bUpdate);
    void FinishRequest(const TEvent& event);
    bool IsSchemaValid() const;
    // <schema>.CONFIG with the schema quoted.
    std::string QuotedTable() const;

    Database::Dbs::IDatabaseAccess& m_database;
    CConfigurationStore& m_tree;
    std::string m_sDataSource;
    std::string m_sUserName;
    std::string m_sPassword;
    std::string m_sSchema;
    EState m_eState = eDb2Idle;
    IPhysicalStore* m_pResult = nullptr;
    // The context of the operation in progress.
    TResultContext* m_pContext = nullptr;
    uint32_t m_uiConnection = 0;
    bool m_bConnected = false;
    // Allocated for the load only.
    std::unique_ptr<std::vector<TConfigRow>> m_pRows;
    uint64_t m_uiRowsFetched = 0;
    // The write in progress, kept for its UPDATE.
    TRequest m_current;
    bool m_bLastOne = false;
    std::deque<TRequest> m_queue;
};

} // namespace Zeq::Ng::Configuration
