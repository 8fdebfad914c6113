/*
 * Starts web requests on detached threads and keeps them in a table under numeric handles until
 * their threads end. The public start methods fill a TStart and pass it to Start, which registers
 * the request and launches the thread that later takes the entry out again. Calls that name a
 * handle look it up through Find. The engine's mutex guards the table, the next handle and the CA
 * file, the gate guards the lock and trace pointers, and the lock given to Init serialises the
 * callbacks. Init must come before the first start.
 */
#include "client/kernel/web/WebRequestSession.h"

#include <chrono>
#include <optional>

#include "client/kernel/web/WebRequest.h"
#include "platform/DetachedThread.h"

namespace Zeq {

// Defined here and only declared in the header, which therefore needs no include of WebRequest.h.
struct CWebRequestSession::TStart : CWebRequest::TSettings
{
};

CWebRequestSession::CWebRequestSession()
    : m_pEngine(std::make_shared<TWebRequestEngine>())
{
}

CWebRequestSession::~CWebRequestSession()
{
    // Another session may have been installed since, and that one has to stay.
    if (Ng::GetWebRequestSession() == this)
        Ng::SetWebRequestSession(nullptr);
}

void CWebRequestSession::Init(Platform::CRecursiveMutex& lock, IWebRequestLogTrace* pTrace)
{
    {
        // Waits for callbacks under way, which hold the gate shared. The session is installed
        // after the pointers are set, so whoever finds it there can start requests.
        std::unique_lock gate(m_pEngine->gate);
        m_pEngine->pLock = &lock;
        m_pEngine->pTrace = pTrace;
    }
    Ng::SetWebRequestSession(this);
}

bool CWebRequestSession::Stop(uint32_t uiWaitMs)
{
    // Taken down before the wait, so that no new request comes in by way of Ng meanwhile.
    if (Ng::GetWebRequestSession() == this)
        Ng::SetWebRequestSession(nullptr);
    Platform::CRecursiveMutex* pLock;
    {
        std::shared_lock gate(m_pEngine->gate);
        pLock = m_pEngine->pLock;
    }
    bool bIdle;
    {
        // Requests need the lock to finish; a caller holding it lets it go.
        std::optional<Platform::CReleaseAllHolds> release;
        if (pLock != nullptr)
            release.emplace(*pLock);
        // The result is fixed here: a request that ends just after the wait still counts as left
        // running.
        bIdle = WaitIdle(uiWaitMs);
        // Waits for a Deliver that holds the gate. That one may itself be waiting for the lock, so
        // release has to stay in force until the gate is won, or the two would block each other.
        std::unique_lock gate(m_pEngine->gate);
        m_pEngine->pLock = nullptr;
        m_pEngine->pTrace = nullptr;
        std::lock_guard lock(m_pEngine->mutex);
        // The flag outlasts a later Init, so an old request stays silent even under a new lock. It
        // also makes KeepGoing end the stream.
        for (auto& [uiId, pRequest] : m_pEngine->requests)
            pRequest->Abandon();
    }
    return bIdle;
}

bool CWebRequestSession::Start(TStart start, uint32_t& uiRequest)
{
    uiRequest = 0;
    {
        std::shared_lock gate(m_pEngine->gate);
        if (m_pEngine->pLock == nullptr)
            return false;
    }
    std::shared_ptr<CWebRequest> pRequest;
    uint32_t uiId;
    {
        std::lock_guard lock(m_pEngine->mutex);
        // The counter may wrap: after 4294967295 comes 0, which is skipped because 0 stands for no
        // request. Handles still in the table are passed over too.
        do {
            uiId = m_pEngine->uiNextId++;
        } while (uiId == 0 || m_pEngine->requests.count(uiId) != 0);
        start.sCaFile = m_pEngine->sCaFile;
        pRequest = std::make_shared<CWebRequest>(m_pEngine, uiId, std::move(start));
        // Entered before the thread starts, so the thread finds its entry to erase and WaitIdle
        // counts the request from the beginning.
        m_pEngine->requests.emplace(uiId, pRequest);
    }
    std::string sError;
    // Captures the engine and the request but not the session, so the thread can outlive the
    // session object. Its own pRequest keeps the request alive past the erase, which thus does not
    // destroy it under the mutex.
    if (!Platform::StartDetachedThread("WebRequest", [pEngine = m_pEngine, pRequest, uiId] {
            pRequest->Run();
            std::lock_guard lock(pEngine->mutex);
            pEngine->requests.erase(uiId);
            if (pEngine->requests.empty())
                pEngine->idle.notify_all();
        }, sError)) {
        std::lock_guard lock(m_pEngine->mutex);
        // No thread will erase this entry, so it is taken out here and waiters are woken.
        m_pEngine->requests.erase(uiId);
        if (m_pEngine->requests.empty())
            m_pEngine->idle.notify_all();
        return false;
    }
    // Written after the thread has started, so a callback may come before the caller knows the
    // handle, unless the caller holds the engine's lock around the start.
    uiRequest = uiId;
    return true;
}

namespace {

// Each result interface is an IWebRequest as well, so callers pass the same object as pFailure and
// as the pointer for their kind.
CWebRequest::TSettings Settings(EWebRequestKind eKind, const std::string& sUrl, IWebRequest* pFailure, void* pUser)
{
    CWebRequest::TSettings settings;
    settings.eKind = eKind;
    settings.sUrl = sUrl;
    settings.pFailure = pFailure;
    settings.pUser = pUser;
    return settings;
}

} // namespace

bool CWebRequestSession::StartRequest(
    const std::string& sUrl, IWebRequestText* pResult, void* pUser, uint32_t& uiRequest)
{
    TStart start {Settings(EWebRequestKind::Text, sUrl, pResult, pUser)};
    start.pText = pResult;
    // A null result is refused before Start runs, which leaves uiRequest as it was.
    return pResult != nullptr && Start(std::move(start), uiRequest);
}

bool CWebRequestSession::StartSizeRequest(
    const std::string& sUrl, IWebRequestSize* pResult, void* pUser, uint32_t& uiRequest)
{
    TStart start {Settings(EWebRequestKind::Size, sUrl, pResult, pUser)};
    start.pSize = pResult;
    return pResult != nullptr && Start(std::move(start), uiRequest);
}

bool CWebRequestSession::StartFileRequest(const std::string& sUrl, const std::string& sLocalFile,
    IWebRequestFile* pResult, void* pUser, uint32_t& uiRequest)
{
    TStart start {Settings(EWebRequestKind::File, sUrl, pResult, pUser)};
    start.pFile = pResult;
    start.sLocalFile = sLocalFile;
    return pResult != nullptr && !sLocalFile.empty() && Start(std::move(start), uiRequest);
}

bool CWebRequestSession::StartDataRequest(
    const std::string& sUrl, IWebRequestData* pResult, void* pUser, uint32_t& uiRequest)
{
    // Size 0 selects a single block, and the empty form makes the request a GET.
    return StartChunkedDataRequest(sUrl, 0, std::string(), pResult, pUser, uiRequest);
}

bool CWebRequestSession::StartDataRequest(const std::string& sUrl, const std::string& sPostData,
    IWebRequestData* pResult, void* pUser, uint32_t& uiRequest)
{
    return StartChunkedDataRequest(sUrl, 0, sPostData, pResult, pUser, uiRequest);
}

bool CWebRequestSession::StartChunkedDataRequest(
    const std::string& sUrl, uint32_t uiPieceSize, IWebRequestData* pResult, void* pUser, uint32_t& uiRequest)
{
    return StartChunkedDataRequest(sUrl, uiPieceSize, std::string(), pResult, pUser, uiRequest);
}

// A piece size of 0 asks for the whole body at once.
bool CWebRequestSession::StartChunkedDataRequest(const std::string& sUrl, uint32_t uiPieceSize,
    const std::string& sPostData, IWebRequestData* pResult, void* pUser, uint32_t& uiRequest)
{
    TStart start {Settings(uiPieceSize == 0 ? EWebRequestKind::Data : EWebRequestKind::ChunkedData, sUrl, pResult, pUser)};
    start.pData = pResult;
    start.uiPieceSize = uiPieceSize;
    // An empty form goes as a GET, as WinINet sends it.
    start.bPost = !sPostData.empty();
    start.sPostData = sPostData;
    return pResult != nullptr && Start(std::move(start), uiRequest);
}

// Returns an owning pointer, so the request stays valid after the mutex is dropped even if its
// thread ends meanwhile. An unknown handle gives null.
std::shared_ptr<CWebRequest> CWebRequestSession::Find(uint32_t uiRequest) const
{
    std::lock_guard lock(m_pEngine->mutex);
    const auto it = m_pEngine->requests.find(uiRequest);
    return it == m_pEngine->requests.end() ? nullptr : it->second;
}

void CWebRequestSession::ReleaseRequest(uint32_t uiRequest)
{
    const std::shared_ptr<CWebRequest> pRequest = Find(uiRequest);
    if (!pRequest)
        return;
    // Under the lock, so no callback of the request runs or starts after this.
    std::shared_lock gate(m_pEngine->gate);
    // Without a lock Deliver refuses anyway, so setting the flag is enough.
    if (m_pEngine->pLock == nullptr) {
        pRequest->Release();
        return;
    }
    // Gate before lock, the same order as in Deliver. The entry stays in the table until the
    // request's thread ends.
    Platform::CRecursiveMutexGuard guard(*m_pEngine->pLock);
    pRequest->Release();
}

std::string CWebRequestSession::GetUrl(uint32_t uiRequest)
{
    const std::shared_ptr<CWebRequest> pRequest = Find(uiRequest);
    return pRequest ? pRequest->GetUrl() : std::string();
}

uint32_t CWebRequestSession::GetStatusCode(uint32_t uiRequest)
{
    const std::shared_ptr<CWebRequest> pRequest = Find(uiRequest);
    // Also 0 while the head of the answer has not arrived.
    return pRequest ? pRequest->GetStatusCode() : 0;
}

void CWebRequestSession::SetLineDelay(uint32_t uiRequest, uint32_t uiDelayMs)
{
    // The delay is read before each line, so a pause already begun keeps its length.
    if (const std::shared_ptr<CWebRequest> pRequest = Find(uiRequest))
        pRequest->SetLineDelay(uiDelayMs);
}

size_t CWebRequestSession::GetLiveRequests() const
{
    std::lock_guard lock(m_pEngine->mutex);
    // Released requests still count until their threads have ended.
    return m_pEngine->requests.size();
}

bool CWebRequestSession::WaitIdle(uint32_t uiWaitMs) const
{
    std::unique_lock lock(m_pEngine->mutex);
    const auto empty = [&] { return m_pEngine->requests.empty(); };
    // Handled apart, since wait_for would take the value as a plain number of milliseconds.
    if (uiWaitMs == Platform::kInfinite) {
        m_pEngine->idle.wait(lock, empty);
        return true;
    }
    // The table is tested before any waiting, so 0 asks without blocking.
    return m_pEngine->idle.wait_for(lock, std::chrono::milliseconds(uiWaitMs), empty);
}

void CWebRequestSession::SetCaFile(const std::string& sCaFile)
{
    // Start copies the path into the request, so running requests keep the one they began with.
    std::lock_guard lock(m_pEngine->mutex);
    m_pEngine->sCaFile = sCaFile;
}

CWebRequestSession& GetWebRequestSession()
{
    static CWebRequestSession session;
    return session;
}

} // namespace Zeq
