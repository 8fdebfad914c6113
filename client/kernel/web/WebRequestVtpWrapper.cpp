/*
 * Keeps a table of request records by handle and turns events from two sources, a gateway session
 * or the web-request engine, into one set of caller callbacks. The Request methods fill in a
 * record and pass it to Start, which enters it in the table and picks the source. Events come back
 * with the handle as their cookie: Find looks up a request that goes on, while Take removes one
 * that is ending before its caller is told. Cancel, FailAndCancel and the destructor stop the
 * source through Close. The table is shared by all of this under the framework lock, which Find,
 * Take and NextHandle leave to their callers.
 */
#include "client/kernel/web/WebRequestVtpWrapper.h"

#include "client/kernel/web/WebGatewayMsg.h"
#include "client/kernel/web/WebRequestSession.h"
#include "framework/core/FrameworkLock.h"
#include "vtp/VtpClientProtocol.h"
#include "util/FileVersion.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using Synchronization::CFrameworkLock;
using TType = CWebGatewayMsg::CIEMessageType;
namespace Session = Zav::VtpTcpServerSession;

namespace {

// The handle travels as the session's and the engine's context, so a late
// event of an ended request finds nothing instead of a freed record.
void* Cookie(uint32_t uiHandle)
{
    // Widened to pointer size first, so the integer and the pointer have the same width when they
    // are converted. The result is a number in disguise and must never be dereferenced.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(uiHandle));
}

// Reverses Cookie. Narrowing to 32 bits loses nothing, because a cookie is only ever made from a
// 32-bit handle.
uint32_t HandleOf(void* pCookie)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pCookie));
}

} // namespace

// The engine is held by reference and used again in the destructor, through Close, so it must
// outlive the wrapper.
CWebRequestVtpWrapper::CWebRequestVtpWrapper(CWebRequestSession& engine)
    : m_engine(engine)
{
}

CWebRequestVtpWrapper::~CWebRequestVtpWrapper()
{
    CFrameworkLock lock;
    // Each source is stopped while its record still exists, since Close reads the session or
    // engine number from it. This loop reports no failure to the callers.
    for (auto& [uiHandle, pRecord] : m_requests)
        Close(*pRecord);
    m_requests.clear();
}

// The pointer is borrowed, and null is allowed. A change affects only requests started afterwards:
// a running one keeps its path in bViaVtp.
void CWebRequestVtpWrapper::SetKernelState(IWebKernelState* pKernel)
{
    CFrameworkLock lock;
    m_pKernel = pKernel;
}

bool CWebRequestVtpWrapper::RequestText(
    const std::string& sUrl, IWebRequestVtpWrapperText* pCallback, void* pContext, uint32_t& uiRequest)
{
    auto pRecord = std::make_unique<TWebGatewayRequest>();
    pRecord->pContext = pContext;
    pRecord->pText = pCallback;
    // The same object is stored twice: pText marks the kind and takes the results, while pFailure
    // lets every error path report without knowing the kind. pFailure is called without a null
    // check, so pCallback must not be null.
    pRecord->pFailure = pCallback;
    return Start(EKind::Text, sUrl, std::move(pRecord), uiRequest);
}

bool CWebRequestVtpWrapper::RequestSize(
    const std::string& sUrl, IWebRequestVtpWrapperSize* pCallback, void* pContext, uint32_t& uiRequest)
{
    auto pRecord = std::make_unique<TWebGatewayRequest>();
    pRecord->pContext = pContext;
    pRecord->pSize = pCallback;
    pRecord->pFailure = pCallback;
    return Start(EKind::Size, sUrl, std::move(pRecord), uiRequest);
}

bool CWebRequestVtpWrapper::RequestData(const std::string& sUrl, const std::string& sLocalFile,
    IWebRequestVtpWrapperFile* pCallback, void* pContext, uint32_t& uiRequest)
{
    auto pRecord = std::make_unique<TWebGatewayRequest>();
    pRecord->pContext = pContext;
    pRecord->pFile = pCallback;
    pRecord->pFailure = pCallback;
    // Kept in the record because either path may need it: the writer opened in Start, or the
    // engine's file request.
    pRecord->sLocalFile = sLocalFile;
    return Start(EKind::Data, sUrl, std::move(pRecord), uiRequest);
}

// Picks the next number that is neither 0 nor in use. After 4294967295 the counter wraps to 0,
// which is skipped, so the next candidate is 1; if a long-running request still holds 1, the loop
// moves on to 2. The caller must hold the lock until the handle is in the table, or two requests
// could get the same one.
uint32_t CWebRequestVtpWrapper::NextHandle()
{
    do {
        ++m_uiLastHandle;
    } while (m_uiLastHandle == 0 || m_requests.count(m_uiLastHandle) != 0);
    return m_uiLastHandle;
}

bool CWebRequestVtpWrapper::Start(
    EKind eKind, const std::string& sUrl, std::unique_ptr<TWebGatewayRequest> pRecord, uint32_t& uiRequest)
{
    CFrameworkLock lock;
    const uint32_t uiHandle = NextHandle();
    // Taken before the pointer moves into the table; the record itself stays where it is on the
    // heap, so the reference holds until the entry is erased.
    TWebGatewayRequest& record = *pRecord;
    record.uiHandle = uiHandle;
    // In the table before anything starts: the lock keeps every callback
    // waiting until this returns.
    m_requests[uiHandle] = std::move(pRecord);
    bool bStarted = false;
    // Decided under the lock, and SendRequest relies on it: that method uses m_pKernel without
    // testing it again.
    if (m_pKernel != nullptr && m_pKernel->IsVtpUp()) {
        std::string sError;
        if (eKind == EKind::Data) {
            record.pWriter = std::make_unique<Platform::CAtomicFileWriter>();
            // The file is opened before the session, so a local file that cannot be written fails
            // the request at once, without any network traffic and without trying the engine.
            if (!record.pWriter->Open(record.sLocalFile, sError)) {
                m_requests.erase(uiHandle);
                return false;
            }
        }
        record.bViaVtp = true;
        if (Session::OpenWellKnown(Cookie(uiHandle), kGatewayName, this, &record.pSession, sError)) {
            SendRequest(eKind, sUrl, record);
            bStarted = true;
        } else {
            // The flag must be cleared before the engine starts, because Close uses it to choose
            // between pSession and uiEngineRequest. The writer goes too, since the engine is given
            // the path and handles the file itself.
            record.bViaVtp = false;
            record.pWriter.reset();
            bStarted = StartOnEngine(eKind, sUrl, record);
        }
    } else {
        bStarted = StartOnEngine(eKind, sUrl, record);
    }
    if (!bStarted) {
        m_requests.erase(uiHandle);
        return false;
    }
    // Written only on success and still under the lock, so a callback waiting on another thread
    // runs after the caller's variable holds the handle.
    uiRequest = uiHandle;
    return true;
}

bool CWebRequestVtpWrapper::StartOnEngine(EKind eKind, const std::string& sUrl, TWebGatewayRequest& record)
{
    void* pCookie = Cookie(record.uiHandle);
    switch (eKind) {
    case EKind::Text:
        return m_engine.StartRequest(sUrl, static_cast<Zeq::IWebRequestText*>(this), pCookie, record.uiEngineRequest);
    case EKind::Size:
        return m_engine.StartSizeRequest(sUrl, this, pCookie, record.uiEngineRequest);
    case EKind::Data:
        return m_engine.StartFileRequest(sUrl, record.sLocalFile, this, pCookie, record.uiEngineRequest);
    }
    // Reached only if eKind holds none of the three values; Start then drops the record and
    // returns false.
    return false;
}

void CWebRequestVtpWrapper::SendRequest(EKind eKind, const std::string& sUrl, TWebGatewayRequest& record)
{
    // One message per request: replies are decoded into messages of their own.
    CWebGatewayMsg message;
    message.Clear();
    message.messageType.SetPresent(true);
    message.messageType.eValue.Set(eKind == EKind::Text ? TType::WebRequestText
            : eKind == EKind::Size                      ? TType::WebRequestSize
                                                        : TType::WebRequestData);
    message.url.SetPresent(true);
    message.url.sValue.Set(sUrl);
    const std::string sUserName = m_pKernel->GetUserName();
    // With an empty name the field is left out of the message altogether, rather than sent as an
    // empty string.
    if (!sUserName.empty()) {
        message.username.SetPresent(true);
        message.username.sValue.Set(sUserName);
    }
    message.label.SetPresent(true);
    message.label.sValue.Set(GetProductName());
    std::string sVersion;
    CFileVersionST::GetInstance().GetProductVersion(sVersion);
    message.version.SetPresent(true);
    message.version.sValue.Set(sVersion);
    // A failed write shows as the session's end.
    Session::Write(record.pSession, message);
}

// An unknown handle is ignored, so cancelling twice or after the end does no harm. It may be
// called from inside a callback, where the lock is already held by the same thread, so the lock
// has to allow re-entry.
void CWebRequestVtpWrapper::Cancel(uint32_t uiRequest)
{
    CFrameworkLock lock;
    const auto found = m_requests.find(uiRequest);
    if (found == m_requests.end())
        return;
    Close(*found->second);
    m_requests.erase(found);
}

// Stops the source only; the record stays, and the caller removes or destroys it afterwards.
void CWebRequestVtpWrapper::Close(TWebGatewayRequest& record)
{
    if (record.bViaVtp)
        Session::Close(record.pSession);
    else
        m_engine.ReleaseRequest(record.uiEngineRequest);
}

// Counts records still in the table. A size request over VTP is counted until its session closes,
// even after its size was delivered, whereas on the engine path it leaves the table just before
// the size is reported.
size_t CWebRequestVtpWrapper::GetLiveRequests() const
{
    CFrameworkLock lock;
    return m_requests.size();
}

TWebGatewayRequest* CWebRequestVtpWrapper::Find(void* pCookie)
{
    const auto found = m_requests.find(HandleOf(pCookie));
    return found == m_requests.end() ? nullptr : found->second.get();
}

// Moves ownership to the event handler, so the record lives through the final callback while its
// handle is already unknown. A Cancel made from that callback therefore finds nothing, and a
// second final event for the handle is dropped.
std::unique_ptr<TWebGatewayRequest> CWebRequestVtpWrapper::Take(void* pCookie)
{
    const auto found = m_requests.find(HandleOf(pCookie));
    if (found == m_requests.end())
        return nullptr;
    std::unique_ptr<TWebGatewayRequest> pRecord = std::move(found->second);
    m_requests.erase(found);
    return pRecord;
}

// Takes the handle, not the record, because the record is destroyed when this returns. Callers
// holding a reference to it, such as OnMessage and OnBinaryData, must not touch it afterwards.
void CWebRequestVtpWrapper::FailAndCancel(uint32_t uiHandle, const std::string& sError)
{
    std::unique_ptr<TWebGatewayRequest> pRecord = Take(Cookie(uiHandle));
    if (!pRecord)
        return;
    // Ended before the caller hears of it, so the caller finds no half file.
    Close(*pRecord);
    pRecord->pWriter.reset();
    pRecord->pFailure->OnRequestFailed(pRecord->pContext, uiHandle, sError);
}

// ---- the gateway session

void CWebRequestVtpWrapper::OnData(Session::TServerSessionSlot*, void* pCookie, const uint8_t* pData, unsigned uiLength)
{
    CFrameworkLock lock;
    TWebGatewayRequest* pRecord = Find(pCookie);
    if (pRecord == nullptr)
        return;
    CWebGatewayMsg message;
    // One undecodable message ends the whole request, since the rest of the answer could no longer
    // be trusted to be complete.
    if (!message.Decode(pData, uiLength)) {
        FailAndCancel(pRecord->uiHandle, message.GetLastError());
        return;
    }
    OnMessage(*pRecord, message);
}

void CWebRequestVtpWrapper::OnMessage(TWebGatewayRequest& record, const CWebGatewayMsg& message)
{
    if (!message.messageType.IsPresent()) {
        FailAndCancel(record.uiHandle, "No messagetype available in decoded message");
        return;
    }
    // Dispatch follows the type in the reply, not the kind that was requested, so each branch
    // checks that the record has a matching callback. Types without a case are ignored.
    switch (message.messageType.eValue.Get()) {
    case TType::WebRequestText:
        if (message.textLine.IsPresent() && record.pText != nullptr)
            record.pText->OnReplyLine(record.pContext, record.uiHandle, message.textLine.sLine.Get());
        return;
    case TType::WebRequestData:
        if (!message.binaryData.IsPresent()) {
            FailAndCancel(record.uiHandle, "No binary data in message");
            return;
        }
        OnBinaryData(record, message.binaryData.value.GetData(), message.binaryData.value.GetLength());
        return;
    case TType::WebRequestSize:
        if (!message.size.IsPresent()) {
            FailAndCancel(record.uiHandle, "No size in message");
            return;
        }
        if (record.pSize != nullptr) {
            // Set before the callback, because the callback may cancel the request and destroy the
            // record. The request stays in the table until the session closes, and OnClosed reads
            // the flag to tell an answered request from an unanswered one.
            record.bSizeReceived = true;
            record.pSize->OnSize(record.pContext, record.uiHandle, message.size.uiValue.Get());
        }
        return;
    }
}

void CWebRequestVtpWrapper::OnBinaryData(TWebGatewayRequest& record, const uint8_t* pData, uint32_t uiLength)
{
    // Pieces for a request of another kind have nowhere to go.
    if (record.pFile == nullptr || !record.pWriter)
        return;
    // Copied out because the progress callback below may destroy the record, after which the
    // reference cannot be used even to read the handle.
    const uint32_t uiHandle = record.uiHandle;
    // Progress is a running sum reported before the piece is written, with 0 in place of a total.
    // Pieces of 1000 and 500 bytes give 1000 and then 1500, each with total 0.
    record.uiBytesReceived += uiLength;
    record.pFile->OnProgress(record.pContext, uiHandle, record.uiBytesReceived, 0);
    // The caller may have cancelled from its progress callback.
    TWebGatewayRequest* pRecord = Find(Cookie(uiHandle));
    if (pRecord == nullptr)
        return;
    std::string sError;
    if (!pRecord->pWriter->Write(std::string_view(reinterpret_cast<const char*>(pData), uiLength), sError))
        FailAndCancel(uiHandle, "Error writing to file");
}

void CWebRequestVtpWrapper::OnClosed(Session::TServerSessionSlot*, void* pCookie, int iCode, const std::string& sReason)
{
    CFrameworkLock lock;
    // The session is already over, so the record is taken without calling Close.
    std::unique_ptr<TWebGatewayRequest> pRecord = Take(pCookie);
    if (!pRecord)
        return;
    TWebGatewayRequest& record = *pRecord;
    // A lost proxy connection also ends with code 0: what arrived is cut short.
    if (iCode != 0 || sReason == ::Zav::kLostConnectionReason) {
        // Dropped without a commit and before the callback, so the local file keeps its old
        // contents when the caller hears of the failure.
        record.pWriter.reset();
        record.pFailure->OnRequestFailed(record.pContext, record.uiHandle, sReason);
    } else if (record.pText != nullptr) {
        record.pText->OnRequestComplete(record.pContext, record.uiHandle);
    } else if (record.pFile != nullptr) {
        std::string sError;
        // Only a clean close gets this far, so the commit puts a whole download in place. A failed
        // commit is reported as a failure, never as completion.
        if (record.pWriter && record.pWriter->Commit(sError)) {
            record.pFile->OnFileComplete(record.pContext, record.uiHandle);
        } else {
            record.pWriter.reset();
            record.pFailure->OnRequestFailed(record.pContext, record.uiHandle, "Error writing to file");
        }
    } else if (!record.bSizeReceived) {
        // Without this the caller would wait for a size that never comes.
        record.pFailure->OnRequestFailed(record.pContext, record.uiHandle, "No size in message");
    }
}

void CWebRequestVtpWrapper::OnOpenFailed(Session::TServerSessionSlot*, void* pCookie, int, const std::string& sReason)
{
    CFrameworkLock lock;
    // The engine is not tried at this point: it is a fallback only when OpenWellKnown itself
    // returns false. Destroying the record also drops any uncommitted writer.
    if (std::unique_ptr<TWebGatewayRequest> pRecord = Take(pCookie))
        pRecord->pFailure->OnRequestFailed(pRecord->pContext, pRecord->uiHandle, sReason);
}

// A notice only: the request stays in the table and goes on until its session ends or it is
// cancelled.
void CWebRequestVtpWrapper::OnServerGoingDown(Session::TServerSessionSlot*, void*)
{
}

// ---- the engine

void CWebRequestVtpWrapper::OnRequestFailed(void* pUser, uint32_t, const std::string& sMessage)
{
    CFrameworkLock lock;
    // The engine's own request number is ignored in all these handlers. The cookie finds the
    // record, and the caller is given the wrapper's handle, the only one it knows.
    if (std::unique_ptr<TWebGatewayRequest> pRecord = Take(pUser))
        pRecord->pFailure->OnRequestFailed(pRecord->pContext, pRecord->uiHandle, sMessage);
}

void CWebRequestVtpWrapper::OnReplyLine(void* pUser, uint32_t, const std::string& sLine)
{
    CFrameworkLock lock;
    // Find rather than Take, because more lines may follow; OnRequestComplete ends the request.
    TWebGatewayRequest* pRecord = Find(pUser);
    if (pRecord != nullptr && pRecord->pText != nullptr)
        pRecord->pText->OnReplyLine(pRecord->pContext, pRecord->uiHandle, sLine);
}

void CWebRequestVtpWrapper::OnRequestComplete(void* pUser, uint32_t)
{
    CFrameworkLock lock;
    std::unique_ptr<TWebGatewayRequest> pRecord = Take(pUser);
    if (pRecord && pRecord->pText != nullptr)
        pRecord->pText->OnRequestComplete(pRecord->pContext, pRecord->uiHandle);
}

void CWebRequestVtpWrapper::OnSize(void* pUser, uint32_t, uint64_t uiLength)
{
    CFrameworkLock lock;
    // The size is the engine's last word on such a request, so the record is taken here, unlike a
    // size message from the gateway.
    std::unique_ptr<TWebGatewayRequest> pRecord = Take(pUser);
    if (pRecord && pRecord->pSize != nullptr)
        pRecord->pSize->OnSize(pRecord->pContext, pRecord->uiHandle, uiLength);
}

void CWebRequestVtpWrapper::OnFileComplete(void* pUser, uint32_t, const std::string&, uint64_t)
{
    CFrameworkLock lock;
    // There is no writer to commit on this path. The engine's path and byte count are not passed
    // on.
    std::unique_ptr<TWebGatewayRequest> pRecord = Take(pUser);
    if (pRecord && pRecord->pFile != nullptr)
        pRecord->pFile->OnFileComplete(pRecord->pContext, pRecord->uiHandle);
}

void CWebRequestVtpWrapper::OnProgress(void* pUser, uint32_t, uint64_t uiBytesSoFar, uint64_t uiLength)
{
    CFrameworkLock lock;
    TWebGatewayRequest* pRecord = Find(pUser);
    if (pRecord != nullptr && pRecord->pFile != nullptr)
        pRecord->pFile->OnProgress(pRecord->pContext, pRecord->uiHandle, uiBytesSoFar, uiLength);
}

CWebRequestVtpWrapper& GetWebRequestVtpWrapper()
{
    // Built after the session manager and the engine, so it goes first at
    // exit and may still close what it holds.
    Session::Private::GetManager();
    // Constructed once, even if several threads make the first call together; later calls return
    // the same object.
    static CWebRequestVtpWrapper wrapper(Zeq::GetWebRequestSession());
    return wrapper;
}

} // namespace Zeq::Ng
