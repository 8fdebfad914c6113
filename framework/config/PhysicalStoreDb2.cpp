/*
 * Turns the requests of the configuration tree into statements on one database connection, one
 * operation at a time. Load and Open connect from idle; Write and Delete only queue, and
 * StartNextRequest takes the next one when the state is eDb2Ready. Each database answer enters
 * through OnDbsResult and goes to Dispatch, which picks the next step from m_eState. Results leave
 * through Report, which answers the requester, tears everything down after a failure and then
 * calls StartNextRequest. For that reason the new state must be set before a success is reported.
 */
#include "framework/config/PhysicalStoreDb2.h"

#include "framework/core/FrameworkLock.h"

#include <cctype>
#include <cstring>

namespace Zeq::Ng::Configuration {

using namespace Database::Dbs;

namespace {

const char* const kCancelling = "Cancelling connection...";
const char* const kPrepareFailed = "Error preparing statement";

bool Succeeded(int16_t iReturnCode)
{
    return iReturnCode == kSqlSuccess || iReturnCode == kSqlSuccessWithInfo;
}

} // namespace

// One row of the load's fetch buffer, bound row-wise; each column with its
// length indicator.
struct CPhysicalStoreDb2::TConfigRow
{
    // StartLoad binds the fields of the first element with their sizes, so a changed field needs
    // its bind call checked. The texts hold 500, 100 and 1024 bytes plus a closing zero.
    char szKey[501];
    int64_t iKeyLength;
    char szValueName[101];
    int64_t iValueNameLength;
    int16_t iDataType;
    int64_t iDataTypeLength;
    int32_t iInteger;
    int64_t iIntegerLength;
    char szString[1025];
    int64_t iStringLength;
    int16_t iEncrypted;
    int64_t iEncryptedLength;
};

CPhysicalStoreDb2::CPhysicalStoreDb2(IDatabaseAccess& database, CConfigurationStore& tree)
    : m_database(database)
    , m_tree(tree)
{
}

CPhysicalStoreDb2::~CPhysicalStoreDb2()
{
    // The connection's thread must not answer a store that is gone.
    Stop();
    // Contexts not yet answered still belong to the store. While a write runs, m_current.pContext
    // is the same pointer as m_pContext, so it is not deleted separately.
    delete m_pContext;
    for (const TRequest& request : m_queue) {
        delete request.pContext;
    }
}

void CPhysicalStoreDb2::Stop()
{
    if (m_bConnected) {
        m_database.Close(m_uiConnection);
        m_bConnected = false;
    }
}

void CPhysicalStoreDb2::SetParameters(const std::string& sDataSource, const std::string& sUserName,
    const std::string& sPassword, const std::string& sSchema)
{
    m_sDataSource = sDataSource;
    m_sUserName = sUserName;
    m_sPassword = sPassword;
    m_sSchema = sSchema;
}

// Accepts 1 to 128 ASCII letters, digits and underscores with no digit first: CFG_1 passes, 1CFG
// and A.B do not.
bool CPhysicalStoreDb2::IsSchemaValid() const
{
    // The schema name is the one part of a statement that cannot be a
    // parameter, so it must be a plain identifier.
    if (m_sSchema.empty() || m_sSchema.size() > 128 || std::isdigit(static_cast<unsigned char>(m_sSchema[0]))) {
        return false;
    }
    for (const char c : m_sSchema) {
        const bool bLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!bLetter && !(c >= '0' && c <= '9') && c != '_') {
            return false;
        }
    }
    return true;
}

// Relies on IsSchemaValid having passed, since a quote inside the name would end the identifier
// early. The schema cfg gives "CFG".CONFIG.
std::string CPhysicalStoreDb2::QuotedTable() const
{
    // Quoted in the upper case that the database gives an unquoted name.
    std::string sQuoted = "\"";
    for (const char c : m_sSchema) {
        sQuoted += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return sQuoted + "\".CONFIG";
}

// Load and Open start only from eDb2Idle, Commit and Rollback only from eDb2WaitRollbackCommit.
// Other requests in eDb2Idle or eDb2Ready are refused, such as a Load when the store is already
// open.
uint32_t CPhysicalStoreDb2::Request(EEvent eEvent, IPhysicalStore* pResult, TResultContext* pContext)
{
    const bool bStartsOperation = (m_eState == eDb2Idle && (eEvent == eEventLoad || eEvent == eEventOpen))
        || (m_eState == eDb2WaitRollbackCommit && (eEvent == eEventCommit || eEvent == eEventRollback));
    if (bStartsOperation) {
        m_pResult = pResult;
        m_pContext = pContext;
        Dispatch(TEvent {eEvent, pContext});
        return ePending;
    }
    if (m_eState == eDb2Idle || m_eState == eDb2Ready) {
        return eNotTaken;
    }
    // A request while a statement runs: answered as a failure, and the
    // connection is given up as after any failure.
    Answer(pResult, pContext, false, "Request not possible while a statement runs", m_bLastOne);
    // The null context skips the first answer in Report, as this request has just had its own; the
    // running operation and the queue are then cancelled.
    Report(false, kCancelling, nullptr);
    return ePending;
}

uint32_t CPhysicalStoreDb2::Load(IPhysicalStore* pResult, TResultContext* pContext)
{
    return Request(eEventLoad, pResult, pContext);
}

uint32_t CPhysicalStoreDb2::Open(IPhysicalStore* pResult, TResultContext* pContext)
{
    return Request(eEventOpen, pResult, pContext);
}

uint32_t CPhysicalStoreDb2::Commit(IPhysicalStore* pResult, TResultContext* pContext)
{
    return Request(eEventCommit, pResult, pContext);
}

uint32_t CPhysicalStoreDb2::Rollback(IPhysicalStore* pResult, TResultContext* pContext)
{
    return Request(eEventRollback, pResult, pContext);
}

// Queues in every state, unlike Request. A write made while the store is idle, busy or waiting for
// a commit runs once eDb2Ready is reached, or is cancelled by a failure before that.
uint32_t CPhysicalStoreDb2::Write(const std::string& sKey, const std::string& sValueName,
    const CConfigurationValue& value, IPhysicalStore* pResult, TResultContext* pContext, bool bLastOne)
{
    m_queue.push_back(TRequest {pContext, pResult, false, bLastOne, sKey, sValueName, value});
    StartNextRequest();
    return ePending;
}

uint32_t CPhysicalStoreDb2::Delete(const std::string& sKey, const std::string& sValueName,
    IPhysicalStore* pResult, TResultContext* pContext, bool bLastOne)
{
    m_queue.push_back(TRequest {pContext, pResult, true, bLastOne, sKey, sValueName, CConfigurationValue()});
    StartNextRequest();
    return ePending;
}

void CPhysicalStoreDb2::OnDbsResult(
    uint32_t, bool bClosed, int16_t iReturnCode, const std::string& sState, const std::string& sText, int32_t)
{
    EEvent eEvent;
    // Tested first, so that a closed connection is not taken for a success whatever the return
    // code says.
    if (bClosed) {
        eEvent = eEventDbsClosed;
    } else if (Succeeded(iReturnCode)) {
        eEvent = eEventDbsSuccess;
    } else if (iReturnCode == kSqlNoData) {
        eEvent = eEventDbsNoData;
    } else if (iReturnCode == kSqlError) {
        eEvent = eEventDbsError;
    } else {
        return;
    }
    Dispatch(TEvent {eEvent, m_pContext, iReturnCode, sState, sText});
}

// A break leads to the Report(false) at the end, which closes the connection and goes back to
// idle. Idle ignores database answers, so one that arrives after such a close changes nothing.
bool CPhysicalStoreDb2::Dispatch(const TEvent& event)
{
    switch (m_eState) {
    case eDb2Idle:
        if (event.eEvent == eEventLoad) {
            Connect(eDb2OpenDbsWaitResult, event);
        } else if (event.eEvent == eEventOpen) {
            Connect(eDb2OpeningDbs, event);
        } else {
            return false;
        }
        return true;
    case eDb2Ready:
        return false;
    case eDb2OpenDbsWaitResult:
        if (event.eEvent == eEventDbsSuccess) {
            StartLoad(event);
            return true;
        }
        break;
    case eDb2OpeningDbs:
        if (event.eEvent == eEventDbsSuccess) {
            // Must come before Report, whose call to StartNextRequest then starts a write that was
            // queued while connecting.
            m_eState = eDb2Ready;
            Report(true, event.sText, event.pContext);
            return true;
        }
        break;
    case eDb2SelectExecute:
        if (event.eEvent == eEventDbsSuccess) {
            // The answer to Execute comes here too; while the count is still 0, TakeRows does
            // nothing. With 12000 rows the fetches bring 5000, 5000 and 2000, and the next one
            // ends with kSqlNoData.
            TakeRows();
            m_database.FetchNext(0, m_uiConnection, kNoTimeout);
            return true;
        }
        if (event.eEvent == eEventDbsNoData) {
            m_eState = eDb2Ready;
            m_pRows.reset();
            Report(true, event.sText, event.pContext);
            return true;
        }
        break;
    case eDb2InsertExecute:
        if (event.eEvent == eEventDbsSuccess) {
            FinishRequest(event);
            return true;
        }
        // Only a row that exists already makes the write an update.
        if (event.eEvent == eEventDbsError && event.sState.rfind("23", 0) == 0) {
            // SQLSTATE class 23 means a violated integrity constraint, so 23505 leads here, while
            // 42704 for example ends as a failure. m_current still holds the values of the failed
            // INSERT.
            if (!PrepareWrite(m_current, true)) {
                Report(false, kPrepareFailed, event.pContext);
                return true;
            }
            m_eState = eDb2UpdateExecute;
            m_database.Execute(0, m_uiConnection, kNoTimeout);
            return true;
        }
        break;
    case eDb2UpdateExecute:
        // An UPDATE that matches no row answers kSqlNoData and so counts as a failure, unlike the
        // DELETE below.
        if (event.eEvent == eEventDbsSuccess) {
            FinishRequest(event);
            return true;
        }
        break;
    case eDb2DeleteExecute:
        // Deleting a row that does not exist succeeds.
        if (event.eEvent == eEventDbsSuccess || event.eEvent == eEventDbsNoData) {
            FinishRequest(event);
            return true;
        }
        break;
    case eDb2WaitRollbackCommit:
        if (event.eEvent == eEventCommit) {
            m_eState = eDb2Commit;
            m_database.Commit(0, m_uiConnection);
            return true;
        }
        if (event.eEvent == eEventRollback) {
            m_eState = eDb2Rollback;
            m_database.Rollback(0, m_uiConnection);
            return true;
        }
        break;
    case eDb2Rollback:
    case eDb2Commit:
        // Each of these answers ends the operation, but kSqlNoData is reported as a failure like
        // an error.
        if (event.eEvent == eEventDbsSuccess || event.eEvent == eEventDbsNoData
            || event.eEvent == eEventDbsError || event.eEvent == eEventDbsClosed) {
            // Lets Report start a write that waited for the end of the batch; after a failure
            // Report replaces it with eDb2Idle.
            m_eState = eDb2Ready;
            Report(
                Succeeded(event.iReturnCode) && event.eEvent != eEventDbsClosed, event.sText, event.pContext);
            return true;
        }
        break;
    }
    Report(false, event.sText, event.pContext);
    return true;
}

void CPhysicalStoreDb2::Connect(EState eNext, const TEvent& event)
{
    // Set before Open so that the answer, which comes on the connection's thread, finds the state
    // it belongs to.
    m_eState = eNext;
    m_bConnected = m_database.Open(0, m_uiConnection, m_sDataSource, m_sUserName, m_sPassword, this, kNoTimeout);
    if (!m_bConnected) {
        Report(false, "Cannot create a database connection", event.pContext);
    }
}

void CPhysicalStoreDb2::StartLoad(const TEvent& event)
{
    bool bPrepared = IsSchemaValid();
    if (bPrepared) {
        // The buffer must stay in place until the load ends, because the database writes to the
        // bound addresses on every fetch.
        m_pRows = std::make_unique<std::vector<TConfigRow>>(kRowsPerFetch);
        m_uiRowsFetched = 0;
        // Only the first row is bound; row i is filled i times sizeof(TConfigRow) bytes behind it.
        // The && chain stops at the first call that fails.
        TConfigRow& row = m_pRows->front();
        const uint32_t c = m_uiConnection;
        bPrepared = Succeeded(m_database.SetStatement(c,
                        "SELECT KEY,VALUE,DATATYPE,INTEGER,STRING,ENCRYPTED FROM " + QuotedTable()))
            && Succeeded(m_database.BindColumn(c, 1, kCChar, row.szKey, sizeof(row.szKey), &row.iKeyLength))
            && Succeeded(m_database.BindColumn(
                c, 2, kCChar, row.szValueName, sizeof(row.szValueName), &row.iValueNameLength))
            && Succeeded(m_database.BindColumn(
                c, 3, kCShort, &row.iDataType, sizeof(row.iDataType), &row.iDataTypeLength))
            && Succeeded(
                m_database.BindColumn(c, 4, kCLong, &row.iInteger, sizeof(row.iInteger), &row.iIntegerLength))
            && Succeeded(
                m_database.BindColumn(c, 5, kCChar, row.szString, sizeof(row.szString), &row.iStringLength))
            && Succeeded(m_database.BindColumn(
                c, 6, kCShort, &row.iEncrypted, sizeof(row.iEncrypted), &row.iEncryptedLength))
            && Succeeded(m_database.SetRowsetAttributes(c, kRowsPerFetch, sizeof(TConfigRow), &m_uiRowsFetched));
    }
    if (!bPrepared) {
        m_pRows.reset();
        Report(false, kPrepareFailed, event.pContext);
        return;
    }
    m_eState = eDb2SelectExecute;
    m_database.Execute(0, m_uiConnection, kNoTimeout);
}

void CPhysicalStoreDb2::TakeRows()
{
    const uint64_t uiRows = m_uiRowsFetched < kRowsPerFetch ? m_uiRowsFetched : kRowsPerFetch;
    for (uint64_t i = 0; i < uiRows; ++i) {
        TConfigRow& row = (*m_pRows)[i];
        // A NULL column gives an empty text. Otherwise strnlen finds the length within the buffer,
        // because the length indicator can be larger than the buffer when a text was cut off.
        const auto text = [](const char* psz, size_t uiSize, int64_t iLength) {
            return iLength == kNullData ? std::string() : std::string(psz, strnlen(psz, uiSize));
        };
        CConfigurationValue value;
        const int16_t iDataType = row.iDataTypeLength == kNullData ? 0 : row.iDataType;
        if (iDataType == CConfigurationValue::eInteger) {
            value.SetInteger(row.iIntegerLength == kNullData ? 0 : row.iInteger);
        } else if (iDataType == CConfigurationValue::eString) {
            value.SetString(text(row.szString, sizeof(row.szString), row.iStringLength));
            value.SetEncrypted(row.iEncryptedLength != kNullData && row.iEncrypted == 1 ? 1 : 0);
        } else {
            value.SetString("Unkown datatype");
        }
        m_tree.SetValue(text(row.szKey, sizeof(row.szKey), row.iKeyLength),
            text(row.szValueName, sizeof(row.szValueName), row.iValueNameLength), value);
    }
    // Keeps an answer that brings no new count from entering the same rows again.
    m_uiRowsFetched = 0;
}

// OnResult takes the context back; without a receiver it is deleted here. Requests already hold
// the framework lock on their way here, so its holder must be able to take it again.
void CPhysicalStoreDb2::Answer(
    IPhysicalStore* pResult, TResultContext* pContext, bool bSuccess, const std::string& sText, bool bLastOne)
{
    Synchronization::CFrameworkLock lock;
    if (pResult != nullptr) {
        pResult->OnResult(pContext, bSuccess, sText, bLastOne);
    } else {
        delete pContext;
    }
}

void CPhysicalStoreDb2::Report(bool bSuccess, const std::string& sText, TResultContext* pContext)
{
    if (pContext != nullptr) {
        // Cleared before the answer, so that the failure branch below does not answer the same
        // context twice.
        if (pContext == m_pContext) {
            m_pContext = nullptr;
        }
        Answer(m_pResult, pContext, bSuccess, sText, m_bLastOne);
    }
    if (!bSuccess) {
        if (m_bConnected) {
            m_database.Close(m_uiConnection);
            m_bConnected = false;
        }
        m_pRows.reset();
        // The operation that was running is given up with the queue.
        if (m_pContext != nullptr) {
            TResultContext* pRunning = m_pContext;
            m_pContext = nullptr;
            Answer(m_pResult, pRunning, false, kCancelling, m_bLastOne);
        }
        while (!m_queue.empty()) {
            const TRequest request = m_queue.front();
            m_queue.pop_front();
            Answer(request.pResult, request.pContext, false, kCancelling, request.bLastOne);
        }
        m_eState = eDb2Idle;
    }
    StartNextRequest();
}

// For a batch with last-one flags false, false, true the state is eDb2Ready after the first two
// and eDb2WaitRollbackCommit after the third. Writes queued after that wait until the commit or
// rollback is answered.
void CPhysicalStoreDb2::FinishRequest(const TEvent& event)
{
    m_eState = m_bLastOne ? eDb2WaitRollbackCommit : eDb2Ready;
    Report(true, std::string(), event.pContext);
}

// Writes both value columns whatever the type, so a changed type leaves no old value behind: the
// integer 5 gives INTEGER 5, an empty STRING and ENCRYPTED 0. The parameter order differs between
// the two statements and must follow their question marks.
bool CPhysicalStoreDb2::PrepareWrite(const TRequest& request, bool bUpdate)
{
    const CConfigurationValue& value = request.value;
    const bool bText = value.GetType() == CConfigurationValue::eString;
    const int32_t iType = static_cast<int32_t>(value.GetType());
    const int32_t iInteger = bText ? 0 : value.GetInteger();
    const std::string sText = bText ? value.GetString() : std::string();
    const int32_t iEncrypted = bText && value.IsEncrypted() ? 1 : 0;
    const uint32_t c = m_uiConnection;
    if (bUpdate) {
        return Succeeded(m_database.SetStatement(c,
                   "UPDATE " + QuotedTable()
                       + " SET INTEGER = ?, STRING = ?, DATATYPE = ?, ENCRYPTED = ? WHERE KEY = ? and "
                         "VALUE = ?"))
            && Succeeded(m_database.BindParameter(c, 1, iInteger))
            && Succeeded(m_database.BindParameter(c, 2, sText))
            && Succeeded(m_database.BindParameter(c, 3, iType))
            && Succeeded(m_database.BindParameter(c, 4, iEncrypted))
            && Succeeded(m_database.BindParameter(c, 5, request.sKey))
            && Succeeded(m_database.BindParameter(c, 6, request.sValueName));
    }
    return Succeeded(m_database.SetStatement(c,
               "INSERT INTO " + QuotedTable()
                   + "(KEY,VALUE,DATATYPE,INTEGER,STRING,ENCRYPTED) VALUES (?,?,?,?,?,?)"))
        && Succeeded(m_database.BindParameter(c, 1, request.sKey))
        && Succeeded(m_database.BindParameter(c, 2, request.sValueName))
        && Succeeded(m_database.BindParameter(c, 3, iType))
        && Succeeded(m_database.BindParameter(c, 4, iInteger))
        && Succeeded(m_database.BindParameter(c, 5, sText))
        && Succeeded(m_database.BindParameter(c, 6, iEncrypted));
}

// Does nothing unless the store is ready, so it can be called after every enqueue and every
// report.
void CPhysicalStoreDb2::StartNextRequest()
{
    if (m_eState != eDb2Ready || m_queue.empty()) {
        return;
    }
    m_current = m_queue.front();
    m_queue.pop_front();
    // Report answers with these three, so they must describe this request before anything can
    // fail.
    m_bLastOne = m_current.bLastOne;
    m_pResult = m_current.pResult;
    m_pContext = m_current.pContext;
    const TEvent event {eEventDbsSuccess, m_pContext};
    if (!m_current.bDelete && m_current.value.GetType() == CConfigurationValue::eEmpty) {
        // An empty value has nothing to store.
        FinishRequest(event);
        // FinishRequest may already have started the next request through Report, so m_current can
        // describe another one by now. An empty value flagged as the last one still moves the
        // store to eDb2WaitRollbackCommit.
        return;
    }
    bool bPrepared;
    if (m_current.bDelete) {
        m_eState = eDb2DeleteExecute;
        bPrepared = IsSchemaValid()
            && Succeeded(m_database.SetStatement(
                m_uiConnection, "DELETE FROM " + QuotedTable() + " WHERE KEY = ? and VALUE = ?"))
            && Succeeded(m_database.BindParameter(m_uiConnection, 1, m_current.sKey))
            && Succeeded(m_database.BindParameter(m_uiConnection, 2, m_current.sValueName));
    } else {
        m_eState = eDb2InsertExecute;
        bPrepared = IsSchemaValid() && PrepareWrite(m_current, false);
    }
    if (!bPrepared) {
        // Closes the connection and cancels the rest of the queue, so Execute must not follow.
        Report(false, kPrepareFailed, m_pContext);
        return;
    }
    m_database.Execute(0, m_uiConnection, kNoTimeout);
}

} // namespace Zeq::Ng::Configuration
