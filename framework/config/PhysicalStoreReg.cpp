/*
 * Keeps the configuration tree in the current user's registry. A pool thread loads the whole tree
 * once asked, while writes and deletes go into a queue that a single writer thread works in order.
 * When a request fails it stays at the head, and a one-shot timer takes over the queue from the
 * writer until it is empty again. The queue has its own mutex, the running flags another, and the
 * framework lock covers the tree, the answers and the timer handle. Stop has to see both threads
 * ended before the store may go.
 */
#include "framework/config/PhysicalStoreReg.h"

#include "framework/core/FrameworkLock.h"
#include "framework/messaging/StatusSink.h"
#include "platform/registry/RegistryTypes.h"

namespace Zeq::Ng::Configuration {

using namespace Platform::Registry;

namespace {

constexpr int32_t kStatusTypeOk = 1;
constexpr int32_t kStatusTypeError = 2;

} // namespace

CPhysicalStoreReg::CPhysicalStoreReg(
    CFrameworkRegistry& registry, TimersV2::Timers& timers, CThreadPool& pool, CConfigurationStore& tree)
    : m_registry(registry)
    , m_timers(timers)
    , m_pool(pool)
    , m_tree(tree)
{
}

// Stop comes first because the threads use the members freed after it. Requests still queued get
// no answer; just their contexts are freed.
CPhysicalStoreReg::~CPhysicalStoreReg()
{
    Stop();
    delete m_pLoadContext;
    for (const TRegistryRequest& request : m_queue) {
        delete request.pContext;
    }
}

uint32_t CPhysicalStoreReg::Load(IPhysicalStore* pResult, TResultContext* pContext)
{
    if (m_bLoading) {
        return eNotTaken;
    }
    m_bLoading = true;
    m_pLoadResult = pResult;
    m_pLoadContext = pContext;
    // Set before the thread starts. Set afterwards, it could overwrite the false of a thread that
    // had already finished, and Stop would wait for ever.
    SetRunning(m_bLoaderRunning, true);
    if (!m_pool.StartThread(
            &CPhysicalStoreReg::LoadThread, this, "%s", "CPhysicalStoreReg::LoadConfiguration")) {
        // No answer can come; the caller keeps the context.
        m_pLoadResult = nullptr;
        m_pLoadContext = nullptr;
        SetRunning(m_bLoaderRunning, false);
        return eNotTaken;
    }
    return ePending;
}

// Hands a request to the writer and returns without touching the registry. The requester therefore
// always gets pending, and hears of success only once the request has been carried out.
uint32_t CPhysicalStoreReg::Enqueue(TRegistryRequest request)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(request));
    }
    m_wake.Set();
    return ePending;
}

uint32_t CPhysicalStoreReg::Write(const std::string& sKey, const std::string& sValueName,
    const CConfigurationValue& value, IPhysicalStore* pResult, TResultContext* pContext, bool bLastOne)
{
    return Enqueue(TRegistryRequest {false, sKey, sValueName, value, pContext, pResult, bLastOne});
}

uint32_t CPhysicalStoreReg::Delete(const std::string& sKey, const std::string& sValueName,
    IPhysicalStore* pResult, TResultContext* pContext, bool bLastOne)
{
    return Enqueue(
        TRegistryRequest {true, sKey, sValueName, CConfigurationValue(), pContext, pResult, bLastOne});
}

bool CPhysicalStoreReg::StartWriter()
{
    {
        // One writer works the queue; a second would reorder the requests.
        std::lock_guard lock(m_endMutex);
        if (m_bWriterRunning) {
            return true;
        }
        // Claimed under the mutex before the thread exists, so that two callers at the same time
        // cannot both start one.
        m_bWriterRunning = true;
    }
    m_bStop = false;
    if (!m_pool.StartThread(
            &CPhysicalStoreReg::WriterThread, this, "%s", "CPhysicalStoreReg::CPhysicalStoreReg")) {
        SetRunning(m_bWriterRunning, false);
        return false;
    }
    return true;
}

// Ends both threads and returns when neither runs any more. The writer looks at the stop flag
// between wake-ups and not between requests, so a queue it is already working is finished, or
// worked up to the first failure, before it leaves. A running load is not cut short either.
void CPhysicalStoreReg::Stop()
{
    {
        // Under the lock, so that the writer cannot arm the retry timer again once it is killed.
        Synchronization::CFrameworkLock lock;
        m_bStop = true;
        if (m_retryTimer != 0) {
            m_timers.KillTimer(m_retryTimer);
            m_retryTimer = 0;
        }
        // Without a receiver the loader frees its context itself when it is done.
        m_pLoadResult = nullptr;
    }
    // The writer may be asleep on an empty queue and would not see the flag without this.
    m_wake.Set();
    // Both threads take the framework lock on their way out.
    Synchronization::CFrameworkLockRelease release;
    std::unique_lock lock(m_endMutex);
    m_ended.wait(lock, [this] { return !m_bWriterRunning && !m_bLoaderRunning; });
}

void CPhysicalStoreReg::SetRunning(bool& bRunning, bool bNow)
{
    // Notified under the mutex: once Stop sees a thread ended, that thread
    // no longer touches the store, which may then go.
    std::lock_guard lock(m_endMutex);
    bRunning = bNow;
    m_ended.notify_all();
}

void CPhysicalStoreReg::LoadThread(void* pStore)
{
    auto& store = *static_cast<CPhysicalStoreReg*>(pStore);
    // The registry is read without the framework lock, which LoadKey takes just for each value it
    // stores. The rest of the program can go on during a long load.
    const bool bLoaded = store.LoadKey(std::string());
    {
        Synchronization::CFrameworkLock lock;
        TResultContext* pContext = store.m_pLoadContext;
        store.m_pLoadContext = nullptr;
        if (store.m_pLoadResult != nullptr) {
            store.m_pLoadResult->OnResult(pContext, bLoaded,
                bLoaded ? "Successfully loaded from the registry" : "Error loading from the registry", true);
        } else {
            delete pContext;
        }
    }
    // Has to be the last use of the store in this thread, since Stop may return right after it.
    store.SetRunning(store.m_bLoaderRunning, false);
}

// Loads one key and, by recursion, the keys below it. The path has no leading separator, so the
// base itself is the empty path. It returns false when a value of this key cannot be read; values
// stored before that stay in the tree.
bool CPhysicalStoreReg::LoadKey(const std::string& sPath)
{
    CFrameworkRegistry::CKey key;
    // A missing key is an empty part of the tree.
    if (!m_registry.Open(key, m_registry.GetCurrentUser(), kBasePath + sPath, false)) {
        return true;
    }
    std::string sName;
    for (uint32_t i = 0; m_registry.GetSubkeyName(key, i, sName); ++i) {
        // A sub-key that fails ends only its own part of the load.
        LoadKey(sPath.empty() ? sName : sPath + "\\" + sName);
    }
    // The tree's keys start with a separator: the path "system\a" becomes "\system\a", and the
    // base becomes "\".
    const std::string sTreeKey = "\\" + sPath;
    const size_t uiMarker = std::char_traits<char>::length(kEncryptedMarker);
    for (uint32_t i = 0; m_registry.GetValueName(key, i, sName); ++i) {
        uint32_t uiType = REG_NONE;
        if (!m_registry.GetValueType(key, i, uiType)) {
            return false;
        }
        CConfigurationValue value;
        if (uiType == REG_SZ || uiType == REG_EXPAND_SZ || uiType == REG_MULTI_SZ) {
            std::string sText;
            if (!m_registry.GetStringValue(key, i, sText)) {
                return false;
            }
            // The encrypted flag has no place of its own in the registry. It is kept as a marker
            // in front of the text, which is taken off here and put back by ExecuteWrite.
            if (sText.rfind(kEncryptedMarker, 0) == 0) {
                value.SetString(sText.substr(uiMarker));
                value.SetEncrypted(1);
            } else {
                value.SetString(sText);
            }
        } else if (uiType == REG_DWORD || uiType == REG_DWORD_BIG_ENDIAN) {
            uint32_t uiValue = 0;
            if (!m_registry.GetDwordValue(key, i, uiValue)) {
                return false;
            }
            // The registry holds unsigned numbers, so a stored 4294967289 becomes -7 again.
            // ExecuteWrite makes the opposite conversion.
            value.SetInteger(static_cast<int32_t>(uiValue));
        } else {
            // Other types, such as binary values, are passed over and do not fail the load.
            continue;
        }
        Synchronization::CFrameworkLock lock;
        m_tree.SetValue(sTreeKey, sName, value);
    }
    return true;
}

void CPhysicalStoreReg::WriterThread(void* pStore)
{
    auto& store = *static_cast<CPhysicalStoreReg*>(pStore);
    CFrameworkRegistry::CKey obsolete;
    // The tree under the local machine key is removed whenever the writer starts. If it cannot be
    // opened this is skipped, and a failed removal does not keep the writer from its work.
    if (store.m_registry.Open(obsolete, store.m_registry.GetLocalMachine(), "software\\ng", false)) {
        store.m_registry.DeleteTree(obsolete, "");
        store.m_registry.Close(obsolete);
    }
    for (;;) {
        store.m_wake.Wait();
        if (store.m_bStop) {
            break;
        }
        // While retrying, the timer works the queue; new requests wait in it.
        if (store.m_eState == EWriterState::eIdle) {
            store.HandleIdle();
        }
    }
    store.SetRunning(store.m_bWriterRunning, false);
}

// Works the queue until it is empty, so several requests that arrive during one wake-up are all
// handled by it.
void CPhysicalStoreReg::HandleIdle()
{
    EProcessResult eResult;
    while ((eResult = ProcessRequest()) == EProcessResult::eDone) { }
    if (eResult == EProcessResult::eFailed) {
        // The state changes before the timer is armed. In the other order an early timer call
        // would find the state idle and do nothing, and the failed request would be stuck.
        m_eState = EWriterState::eRetrying;
        ArmRetryTimer();
    }
}

void CPhysicalStoreReg::OnTimer(TimersV2::TimerHandle, uintptr_t)
{
    // The one-shot timer's handle ended with this call.
    m_retryTimer = 0;
    if (m_eState == EWriterState::eRetrying && !m_bStop) {
        HandleRetrying();
    }
}

void CPhysicalStoreReg::HandleRetrying()
{
    ++m_uiRetryCount;
    // Reports at retries 5, 10, 15 and so on, ahead of the attempt. At the first report the
    // request has failed five times: once in the queue's normal run and in four retries.
    if (m_uiRetryCount % 5 == 0) {
        ReportRetryStatus(true);
    }
    EProcessResult eResult = ProcessRequest();
    if (eResult == EProcessResult::eDone) {
        // One success ends the trouble: the count starts afresh and the good status is sent, even
        // if fewer than five retries came before it. Should a later request fail in the loop
        // below, retrying goes on with a new count.
        m_uiRetryCount = 0;
        ReportRetryStatus(false);
        while ((eResult = ProcessRequest()) == EProcessResult::eDone) { }
    }
    if (eResult == EProcessResult::eFailed) {
        ArmRetryTimer();
        return;
    }
    m_eState = EWriterState::eIdle;
    // A request queued while the state was still retrying would wait for the next one.
    std::lock_guard lock(m_queueMutex);
    if (!m_queue.empty()) {
        m_wake.Set();
    }
}

void CPhysicalStoreReg::ArmRetryTimer()
{
    Synchronization::CFrameworkLock lock;
    if (!m_bStop) {
        m_timers.SetTimer(kRetryIntervalMs, *this, 0, m_retryTimer);
    }
}

// Carries out the request at the head of the queue. The head is copied under the mutex and removed
// only after success, while the registry work runs unlocked so that callers can still queue
// requests. This needs a single worker at a time, which the writer state ensures: the writer when
// idle, the timer when retrying.
CPhysicalStoreReg::EProcessResult CPhysicalStoreReg::ProcessRequest()
{
    TRegistryRequest request;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queue.empty()) {
            return EProcessResult::eQueueEmpty;
        }
        request = m_queue.front();
    }
    if (!(request.bDelete ? ExecuteDelete(request) : ExecuteWrite(request))) {
        // The request stays first and is retried until it succeeds.
        return EProcessResult::eFailed;
    }
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.pop_front();
    }
    // The answer is given after the queue mutex is released, so a receiver can queue its next
    // request from within it.
    Synchronization::CFrameworkLock lock;
    if (request.pResult != nullptr) {
        request.pResult->OnResult(request.pContext, true, std::string(), request.bLastOne);
    } else {
        delete request.pContext;
    }
    return EProcessResult::eDone;
}

bool CPhysicalStoreReg::ExecuteWrite(const TRegistryRequest& request)
{
    CFrameworkRegistry::CKey key;
    if (!m_registry.Open(key, m_registry.GetCurrentUser(), kBasePath + request.sKey, true)) {
        return false;
    }
    // A value that is neither integer nor text writes nothing and counts as done; a failure here
    // would be retried without end.
    bool bWritten = true;
    const CConfigurationValue& value = request.value;
    if (value.GetType() == CConfigurationValue::eInteger) {
        bWritten
            = m_registry.SetDwordValue(key, request.sValueName, static_cast<uint32_t>(value.GetInteger()));
    } else if (value.GetType() == CConfigurationValue::eString) {
        bWritten = m_registry.SetStringValue(key, request.sValueName,
            value.IsEncrypted() ? kEncryptedMarker + value.GetString() : value.GetString());
    }
    m_registry.Close(key);
    return bWritten;
}

// Deletes a value from the registry first and from the tree after that, so a failed attempt leaves
// the tree as it was for the retry. A key or value that is already missing counts as deleted.
bool CPhysicalStoreReg::ExecuteDelete(const TRegistryRequest& request)
{
    CFrameworkRegistry::CKey key;
    const std::string sPath = kBasePath + request.sKey;
    if (!m_registry.Open(key, m_registry.GetCurrentUser(), sPath, false)) {
        // Nothing to delete where the key does not exist.
        if (m_registry.GetLastError() != Platform::ERROR_FILE_NOT_FOUND) {
            return false;
        }
    } else if (!m_registry.DeleteValue(key, request.sValueName)
        && m_registry.GetLastError() != Platform::ERROR_FILE_NOT_FOUND) {
        return false;
    }
    m_registry.Close(key);
    {
        Synchronization::CFrameworkLock lock;
        m_tree.RemoveValue(request.sKey, request.sValueName);
    }
    // Clearing up empty keys has no say in the result: the value is gone, and leftover keys do no
    // harm to a later load.
    PruneEmptyKeys(sPath);
    return true;
}

// Removes the key and then its parents for as long as they hold neither values nor sub-keys. With
// "\system\a" under the base, an empty "a" goes first, then "system" if "a" was all it held.
void CPhysicalStoreReg::PruneEmptyKeys(std::string sPath)
{
    // Collapse the separators so that the walk up meets the base path exactly.
    std::string sClean;
    for (const char c : sPath) {
        // A separator is kept only after another character. The base ends in one and the request's
        // key starts with one, so the joined path has two in a row there.
        if (c != '\\' || (!sClean.empty() && sClean.back() != '\\')) {
            sClean += c;
        }
    }
    while (!sClean.empty() && sClean.back() == '\\') {
        sClean.pop_back();
    }
    // Without its closing separator the base has the length that the cleaned path reaches when the
    // walk arrives at it, which ends the loop.
    std::string sBase = kBasePath;
    sBase.pop_back();
    const CFrameworkRegistry::CKey root = m_registry.GetCurrentUser();
    // The walk ends at the base: keys above it are not the store's.
    while (sClean.size() > sBase.size()) {
        CFrameworkRegistry::CKey key;
        if (!m_registry.Open(key, root, sClean, false)) {
            return;
        }
        const bool bEmpty = m_registry.CountValues(key) == 0 && m_registry.CountSubkeys(key) == 0;
        m_registry.Close(key);
        if (!bEmpty) {
            return;
        }
        const size_t uiSlash = sClean.rfind('\\');
        CFrameworkRegistry::CKey parent;
        // A key is deleted by name through its parent: for "base\system\a" the parent is
        // "base\system" and the name is "a".
        if (!m_registry.Open(parent, root, sClean.substr(0, uiSlash), false)
            || !m_registry.DeleteTree(parent, sClean.substr(uiSlash + 1))) {
            return;
        }
        sClean.erase(uiSlash);
    }
}

void CPhysicalStoreReg::ReportRetryStatus(bool bFailure)
{
    Messaging::IStatusSink* pSink = Messaging::GetStatusSink();
    // Reporting is optional: without a sink the retries go on unreported.
    if (pSink == nullptr) {
        return;
    }
    Messaging::TStatusReport report;
    report.iStatusNumber = kRetryStatus;
    if (bFailure) {
        report.iStatusType = kStatusTypeError;
        // The error text belongs to the attempt before this one, since the report is made ahead of
        // the next try.
        const std::string sText = "Too many {" + std::to_string(m_uiRetryCount)
            + "} retry attempts writing to the registry. Error{" + m_registry.GetLastErrorText() + "} ";
        report.fields.push_back(Messaging::TStatusField {kRetryTextField, sText});
    } else {
        report.iStatusType = kStatusTypeOk;
    }
    pSink->SendStatusMessage(report);
}

} // namespace Zeq::Ng::Configuration
