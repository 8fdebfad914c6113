/*
 * Runs TCP connections and listeners for many users on a small pool of worker threads. Each
 * operation in flight holds a context, counted on its connection; a worker brings it back through
 * OnCompletion, which picks the matching signal method, and Release gives it up. The context that
 * brings the count to zero raises the one ending callback and removes the record, or restarts a
 * listener whose accepts have all failed. Records are reached by handle under the engine's lock,
 * and user callbacks run with that lock held. Init comes before Connect and StartServer; Shutdown
 * waits until the last record is gone.
 */
#include "framework/net/AsyncTcp64.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <thread>
#include <unordered_map>
#include <vector>

#include "framework/core/ApplicationInfo.h"
#include "framework/core/FrameworkLock.h"
#include "framework/messaging/StatusSink.h"
#include "framework/net/FlowControl.h"
#include "framework/net/FormatText.h"
#include "framework/net/SocketFrameReader.h"
#include "platform/Event.h"
#include "platform/TickSource.h"
#include "platform/WinError.h"
#include "platform/net/CompletionPort.h"
#include "platform/net/Ipv4.h"
#include "platform/net/NetTimer.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpStream.h"

namespace Zeq::Ng::Connections {
namespace {

using Platform::Net::CNetTimer;
using Platform::Net::CTcpListener;
using Platform::Net::CTcpStream;

// Values of TIoContext::uiOperation, by which OnCompletion dispatches. A finished lookup comes
// back through OnResolved instead.
enum EOperation : uint32_t { eOpAccept = 1, eOpReceive, eOpSend, eOpDisconnect, eOpConnect, eOpResolve };
// What the last context to return means for its record: eEventAccept restarts a listener that was
// not stopped, the other two end a connection.
enum EEventKind : uint32_t { eEventClosed, eEventConnectFailed, eEventAccept };
// The byte behind the 4-byte length. Data and the two identification answers carry a payload; the
// others go out with length 0 and are handled in OnControlFrame.
enum EFrameType : uint8_t {
    eFT_KEEPALIVE = 1,
    eFT_KEEPALIVE_REPLY = 2,
    eFT_DATA = 3,
    eFT_STOP_WATCHDOG = 4,
    eFT_IDENT_REQUEST = 5,
    eFT_IDENT_REPLY = 6,
    eFT_IDENT_RETURN = 7,
};

// A raw link's receives; framed links receive up to kFramedReceiveSize (their
// frames reach the user whole either way).
constexpr uint32_t kReceiveSize = 4096;
constexpr uint32_t kFramedReceiveSize = 65536;
// The watchdog's status report: a link without keep-alive replies, and its recovery.
constexpr int32_t kStatusOk = 1;
constexpr int32_t kStatusError = 2;
constexpr int32_t kStatusWatchdog = 1082;
constexpr uint32_t kFieldConnection = 1336;
constexpr uint32_t kFieldRemoteAddress = 1003;
// Slow-writer limits: a tracked send of 1501 ms or more starts suspicion, one of 100 ms or less
// ends it, and suspicion lasting more than 20 s makes Alloc refuse further sends.
constexpr uint64_t kSlowSendMs = 1501;
constexpr uint64_t kFastSendMs = 100;
constexpr uint64_t kSlowForMs = 20000;

using Zeq::Ng::Net::FormatText;

// Gives false so that a caller can report and return in one statement. A null pResult means that
// the caller wants no details.
bool Fail(CAsyncTcp64Error* pResult, uint32_t uiCode, uint32_t uiSystemError = 0)
{
    if (pResult)
        pResult->Set(uiCode, uiSystemError);
    return false;
}

uint64_t NowMs()
{
    return Platform::GetMonotonicMilliseconds();
}

// An end waiting for a worker. The text is copied, and cut to 149 characters, so the item does not
// depend on the caller's string.
struct TCloseItem
{
    uint32_t uiKind;
    uint32_t uiConnection;
    char szText[150];
    CAsyncTcp64Error result;
};

constexpr const char* kPeerClosed = "::Read - Closed by other party, or acknowledged for gracefull shutdown";

} // namespace

// The warning is meant for headers: in a batch of sources (zd_batches)
// this file's own types count as a header's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
class CAsyncTcp64::CPrivate : private Platform::Net::ICompletionSink
{
public:
    explicit CPrivate(CAsyncTcp64& owner)
        : m_owner(owner)
    {
    }
    ~CPrivate() { Shutdown(); }

    struct TIoContext;
    // One handle: an outbound or accepted link with pStream, or a listener with pListener.
    // m_connections owns it, and it is removed once uiReceives and uiOthers are both zero.
    struct TConnection
    {
        uint32_t uiHandle = 0;
        std::unique_ptr<CTcpStream> pStream;
        std::unique_ptr<CTcpListener> pListener;
        uint32_t uiType = 0;
        bool bFlow = false;
        uint32_t uiPort = 0;
        uint32_t uiUser = 0;
        CAsyncTcp64InterfaceBase* pCallback = nullptr;
        uint64_t uiSent = 0;
        uint64_t uiReceived = 0;
        int64_t iConnectedAt = 0;
        bool bWatchdogStopped = false;
        bool bStatusSuppressed = false;
        std::unique_ptr<CNetTimer> pWatchdog;
        std::unique_ptr<CNetTimer> pRestart;
        // Contexts not yet released: uiReceives for receives, uiOthers for every other operation.
        // A follow-up operation must be counted before the previous context is released, or the
        // record is removed in between.
        uint32_t uiReceives = 0;
        uint32_t uiOthers = 0;
        // Makes Release report eEndByWatchdog in place of the error of the aborted operation.
        bool bEndedByWatchdog = false;
        // Once set it stays set: Alloc refuses new operations, and the last Release raises the
        // end.
        bool bClosing = false;
        // The receive ended with the peer's orderly close.
        bool bPeerClosed = false;
        // No ending callback for this record, and no restart if it is a listener.
        bool bSilenced = false;
        bool bConnected = false;
        bool bListening = false;
        uint32_t uiMaxAccepts = 0;
        uint32_t uiMinAccepts = 0;
        // One entry per accept the listener may have pending, null when free; uiPosted is the
        // number that are not null.
        std::vector<TIoContext*> acceptSlots;
        uint32_t uiPosted = 0;
        uint32_t uiRemoteAddress = 0;
        uint16_t uiRemotePort = 0;
        std::string sRemoteText;
        // True once a user took the connection. An accepted connection for which it is still false
        // after the accept callback is closed.
        bool bAttached = false;
        uint32_t uiBindAddress = 0;
        // 0 before the watchdog's first keep-alive, 1 while its answer is awaited, 2 once a reply
        // has come.
        uint32_t uiKeepAliveState = 0;
        uint64_t uiLastReceive = 0;
        uint64_t uiLastKeepAlive = 0;
        // An Error status is out for this link, so an Ok has to follow, from a reply or at the
        // latest from Remove.
        bool bProblemReported = false;
        bool bTrusted = false;
        TPeerIdentification peer;
        // 0 is normal, 1 means slow sends since uiSlowSince, 2 means that Alloc refuses sends
        // until the queue has shrunk.
        uint32_t uiSlowState = 0;
        uint32_t uiSlowOutstanding = 0;
        uint64_t uiSlowSince = 0;
    };

    // State of one operation in flight. The port gets it as a raw pointer, so it must stay alive
    // until its completion; Release then passes it to Recycle.
    struct TIoContext
    {
        uint32_t uiOperation = 0;
        uint32_t uiHandle = 0;
        // Not cleared: every byte sent is written first, and a receive hands
        // on only what arrived.
        std::unique_ptr<uint8_t[]> pBuffer;
        uint32_t uiCapacity = 0;
        uint32_t uiLength = 0;
        // Part of the receive context because that context is posted again for the life of the
        // link, so what the reader holds of an unfinished frame carries over to the next receive.
        Ng::Net::CSocketFrameReader reader {true};
        bool bHasSendId = false;
        uint32_t uiSendId = 0;
        // 0 marks a send that slow-writer detection does not follow.
        uint64_t uiSendStart = 0;
        uint32_t uiSlot = 0;
        std::unique_ptr<CTcpStream> pAcceptStream;
        // The accept itself failed: here that is where the slot's socket is
        // made, so the slot stays empty until an accept succeeds or the
        // listener restarts (posting it again at once would fail again).
        bool bAcceptFailed = false;
    };

    class CReceiveHandler;

    bool Init(Platform::CRecursiveMutex* pLock, uint32_t uiKeepAliveMs, uint32_t uiWorkers,
        bool bNotifications, bool bSlowWriter, CAsyncTcp64Error* pResult);
    bool Shutdown();

    CAsyncTcp64& m_owner;
    // The framework lock unless Init is given another. The connection records are used with it
    // held.
    Platform::CRecursiveMutex* m_pLock = &Synchronization::CSynchronization::GetMutex();
    std::atomic<bool> m_bInitialised {false};
    std::atomic<bool> m_bShuttingDown {false};
    uint32_t m_uiKeepAliveMs = kDefaultKeepAliveMs;
    std::atomic<uint32_t> m_uiRestartMs {kRestartMs};
    bool m_bNotifications = false;
    bool m_bSlowWriter = false;
    uint32_t m_uiNextHandle = 0;
    std::unordered_map<uint32_t, std::unique_ptr<TConnection>> m_connections;
    // Per remote address and port: 0 after an identification request went out, 1 once an answer
    // came. ConnectSignal asks a known peer again only if it answered before.
    std::map<std::pair<uint32_t, uint16_t>, uint8_t> m_peers;
    TApplicationInfo m_identity;
    IItemOperations* m_pItemOperations = &GetSwitchedOffItemOperations();
    Platform::CEvent m_allGone {Platform::EEventReset::Manual};
    // Closes that found nothing outstanding, ended on a worker (lock held):
    // the port gets one m_closeItems packet per item.
    std::deque<TCloseItem> m_closeItems;
    Platform::Net::CCompletionPort m_port;

    TConnection* Find(uint32_t uiHandle)
    {
        auto it = m_connections.find(uiHandle);
        return it == m_connections.end() ? nullptr : it->second.get();
    }
    TConnection& AddConnection(uint32_t uiHandle = 0);
    TIoContext* Alloc(TConnection& connection, uint32_t uiOperation, uint32_t uiLength,
        CAsyncTcp64Error* pResult, bool bCounted = true);
    // Keeps a finished context, buffer and all, for the next operation.
    void Recycle(TIoContext* pContext);
    static constexpr size_t kKeptContexts = 64;
    static constexpr uint32_t kKeptBuffer = kFramedReceiveSize + 8;
    std::vector<std::unique_ptr<TIoContext>> m_freeContexts;
    void Release(TIoContext* pContext, bool bClosing, uint32_t uiEventKind, const char* pszText,
        uint32_t uiCode, uint32_t uiSystemError);
    void RaiseEnd(
        TConnection& connection, uint32_t uiEventKind, const char* pszText, const CAsyncTcp64Error& result);
    void Remove(TConnection& connection);
    void QueueClose(TConnection& connection, const char* pszText, uint32_t uiCode);
    void DeliverClose();

    void OnCompletion(void* pContext, uint32_t uiBytes, uint32_t uiError) override;
    void OnResolved(TIoContext* pContext, uint32_t uiError, const std::vector<uint32_t>& addresses);
    void StartConnect(TConnection& connection, uint32_t uiAddress);
    void ConnectSignal(TIoContext* pContext, uint32_t uiError);
    void DisconnectSignal(TIoContext* pContext, uint32_t uiError);
    void ReceiveSignal(TIoContext* pContext, uint32_t uiBytes, uint32_t uiError);
    void SendSignal(TIoContext* pContext, uint32_t uiBytes, uint32_t uiError);
    void AcceptSignal(TIoContext* pContext, uint32_t uiError);
    void PostReceive(TConnection& connection, TIoContext* pContext);

    bool SendFrame(TConnection& connection, const CFlowControl::TBuffers& buffers, uint8_t byFrameType,
        bool bInternal, const uint32_t* pSendId, CAsyncTcp64Error* pResult);
    void SendControl(TConnection& connection, uint8_t byFrameType);
    void SendIdentification(TConnection& connection, uint8_t byFrameType);
    void DecodeIdentification(TConnection& connection, const uint8_t* pData, uint32_t uiLength);
    void Deliver(TConnection& connection, const uint8_t* pData, uint32_t uiLength);
    void CloseNow(TConnection& connection);

    // bAskPeer: an unknown peer is looked up first.
    void ReportWatchdog(TConnection& connection, int32_t iStatusType, bool bAskPeer);
    void LookUpPeer(TConnection& connection);
    void StartWatchdog(TConnection& connection);
    void StopWatchdog(TConnection& connection);
    void OnWatchdog(uint32_t uiHandle);

    bool OpenListener(TConnection& listener, uint32_t uiPort, CAsyncTcp64Error* pResult);
    void Refill(TConnection& listener);
    void ScheduleRestart(TConnection& listener);
    void OnRestart(uint32_t uiHandle);
};
#pragma GCC diagnostic pop

// Connects the frame reader of a connection's receive to the engine; runs
// with the lock held.
class CAsyncTcp64::CPrivate::CReceiveHandler : public Ng::Net::ISocketFrameHandler
{
public:
    CReceiveHandler(CPrivate& engine, TConnection& connection)
        : m_engine(engine)
        , m_connection(connection)
    {
    }
    uint32_t GetConnectionType() override { return m_connection.uiType; }
    // Settles the framing of a link in detection by its first header. Length 0 announces a control
    // frame, so the peer speaks the typed form; a length such as 12 belongs to plain length
    // framing. The type is set first because StartWatchdog does nothing for other types.
    void OnHeader(uint32_t uiLength) override
    {
        if (uiLength == 0) {
            if (m_connection.uiType == eCT_DETECT) {
                m_connection.uiType = eCT_TYPED;
                m_engine.StartWatchdog(m_connection);
                m_engine.SendControl(m_connection, eFT_KEEPALIVE);
            }
        } else if (m_connection.uiType != eCT_TYPED) {
            m_connection.uiType = eCT_LENGTH;
        }
    }
    void OnControlFrame(uint8_t byFrameType) override
    {
        switch (byFrameType) {
        case eFT_KEEPALIVE:
            m_engine.SendControl(m_connection, eFT_KEEPALIVE_REPLY);
            break;
        // A reply ends the watchdog's wait and takes back an Error that was reported.
        case eFT_KEEPALIVE_REPLY:
            m_connection.uiKeepAliveState = 2;
            m_connection.uiLastReceive = NowMs();
            if (m_connection.bProblemReported) {
                m_connection.bProblemReported = false;
                m_engine.ReportWatchdog(m_connection, kStatusOk, true);
            }
            break;
        // The flag outlives the timer: StartWatchdog checks it, so the watchdog does not come back
        // on this link.
        case eFT_STOP_WATCHDOG:
            m_connection.bWatchdogStopped = true;
            m_engine.StopWatchdog(m_connection);
            break;
        case eFT_IDENT_REQUEST:
            m_engine.SendIdentification(m_connection, eFT_IDENT_REPLY);
            break;
        default:
            break;
        }
    }
    void OnFrame(uint8_t byFrameType, const uint8_t* pPayload, uint32_t uiLength) override
    {
        if (byFrameType == eFT_DATA) {
            m_engine.Deliver(m_connection, pPayload, uiLength);
            return;
        }
        // Identification takes three frames: request, reply, return. A return is stored without
        // another answer, which ends the exchange. The 1 lets the next connect to this peer ask
        // again.
        if (byFrameType == eFT_IDENT_REPLY) {
            m_engine.m_peers[{m_connection.uiRemoteAddress, m_connection.uiRemotePort}] = 1;
            m_engine.SendIdentification(m_connection, eFT_IDENT_RETURN);
        }
        m_engine.DecodeIdentification(m_connection, pPayload, uiLength);
    }

private:
    CPrivate& m_engine;
    TConnection& m_connection;
};

// --- start and stop ---

bool CAsyncTcp64::CPrivate::Init(Platform::CRecursiveMutex* pLock, uint32_t uiKeepAliveMs, uint32_t uiWorkers,
    bool bNotifications, bool bSlowWriter, CAsyncTcp64Error* pResult)
{
    if (m_bInitialised.load())
        return Fail(pResult, CAsyncTcp64Error::eInitAlreadyInitialized);
    // 0 asks for the default number; anything above 16 becomes 16.
    if (uiWorkers == 0)
        uiWorkers = Platform::Net::CCompletionPort::kDefaultWorkers;
    uiWorkers = std::min<uint32_t>(uiWorkers, 16);
    uint32_t uiError = 0;
    if (!m_port.Start(uiWorkers, "AsyncTcp64Worker", *this, uiError))
        return Fail(pResult, CAsyncTcp64Error::eWorkerThreadFailed, uiError);
    // Null keeps the lock already in place.
    if (pLock)
        m_pLock = pLock;
    m_uiKeepAliveMs = uiKeepAliveMs;
    m_bNotifications = bNotifications;
    m_bSlowWriter = bSlowWriter;
    ReadApplicationInfo(m_identity, {});
    m_allGone.Reset();
    m_bShuttingDown = false;
    // Set last, because Connect and StartServer test this flag before they take the lock.
    m_bInitialised = true;
    return true;
}

// Closes everything without ending callbacks and blocks until the workers have finished. The
// exchange lets one caller through; a second call during the shutdown, or one without Init, gives
// false.
bool CAsyncTcp64::CPrivate::Shutdown()
{
    if (!m_bInitialised.load() || m_bShuttingDown.exchange(true))
        return false;
    {
        Platform::CRecursiveMutexGuard hold(*m_pLock);
        // A listener waiting for its restart has nothing outstanding whose
        // end would remove it.
        std::vector<uint32_t> dryListeners;
        // Listeners with nothing outstanding are collected here and removed after the loop,
        // because Remove erases from the map being walked.
        for (auto& [uiHandle, pConnection] : m_connections) {
            pConnection->pCallback = nullptr;
            pConnection->bSilenced = true;
            StopWatchdog(*pConnection);
            if (pConnection->pRestart)
                pConnection->pRestart->Cancel();
            CloseNow(*pConnection);
            if (pConnection->pListener && pConnection->uiReceives + pConnection->uiOthers == 0)
                dryListeners.push_back(uiHandle);
        }
        for (const uint32_t uiHandle : dryListeners)
            Remove(*Find(uiHandle));
        // With no record left nothing will call Remove, which otherwise sets the event.
        if (m_connections.empty())
            m_allGone.Set();
    }
    {
        // The workers need the lock to finish the connections.
        Platform::CReleaseAllHolds released(*m_pLock);
        m_allGone.Wait();
        // Stopped after the wait, since the last completions still need the workers.
        m_port.Stop();
    }
    m_closeItems.clear();
    m_freeContexts.clear();
    m_bInitialised = false;
    m_bShuttingDown = false;
    return true;
}

// --- records, contexts and the end of a connection (lock held) ---

CAsyncTcp64::CPrivate::TConnection& CAsyncTcp64::CPrivate::AddConnection(uint32_t uiHandle)
{
    // 0 stands for no handle, so the counter skips it when it wraps: after 0xFFFFFFFF comes 1, or
    // the next number not in use.
    if (uiHandle == 0) {
        do {
            ++m_uiNextHandle;
        } while (m_uiNextHandle == 0 || m_connections.count(m_uiNextHandle) != 0);
        uiHandle = m_uiNextHandle;
    }
    auto pConnection = std::make_unique<TConnection>();
    pConnection->uiHandle = uiHandle;
    TConnection& connection = *pConnection;
    m_connections[uiHandle] = std::move(pConnection);
    return connection;
}

// Gets a context for one operation and counts it on the connection; the count comes down again in
// Release, without which the record would not reach zero. Gives null with eShutdownInProgress once
// the connection is closing. uiLength is 0 for operations without data.
CAsyncTcp64::CPrivate::TIoContext* CAsyncTcp64::CPrivate::Alloc(TConnection& connection, uint32_t uiOperation,
    uint32_t uiLength, CAsyncTcp64Error* pResult, bool bCounted)
{
    if (connection.bClosing) {
        Fail(pResult, CAsyncTcp64Error::eShutdownInProgress);
        return nullptr;
    }
    const bool bSlowTracked = uiOperation == eOpSend && m_bSlowWriter && connection.uiType == eCT_TYPED;
    // State 2 refuses tracked sends, internal frames included, until Release has seen the queue
    // shrink.
    if (bSlowTracked && connection.uiSlowState == 2) {
        Fail(pResult, CAsyncTcp64Error::eTcpWriteQueueOverrun);
        return nullptr;
    }
    TIoContext* pContext = nullptr;
    if (m_freeContexts.empty()) {
        pContext = new TIoContext;
    } else {
        pContext = m_freeContexts.back().release();
        m_freeContexts.pop_back();
    }
    pContext->uiOperation = uiOperation;
    pContext->uiHandle = connection.uiHandle;
    // The buffer grows but does not shrink: a 65536-byte one taken from the list also serves a
    // 5-byte frame. uiLength, not uiCapacity, is the size of the operation.
    if (pContext->uiCapacity < uiLength) {
        pContext->pBuffer.reset(new uint8_t[uiLength]);
        pContext->uiCapacity = uiLength;
    }
    pContext->uiLength = uiLength;
    if (uiOperation == eOpReceive)
        ++connection.uiReceives;
    else
        ++connection.uiOthers;
    // Internal frames stay out of the statistics.
    if (uiOperation == eOpSend && bCounted)
        ++connection.uiSent;
    if (bSlowTracked) {
        ++connection.uiSlowOutstanding;
        pContext->uiSendStart = NowMs();
    }
    return pContext;
}

// Keeps up to 64 contexts with buffers of up to 65544 bytes and deletes the rest, so one huge send
// does not hold on to its memory.
void CAsyncTcp64::CPrivate::Recycle(TIoContext* pContext)
{
    if (m_freeContexts.size() >= kKeptContexts || pContext->uiCapacity > kKeptBuffer) {
        delete pContext;
        return;
    }
    // Alloc leaves these fields alone, so they must be reset here. A uiSendStart left over, for
    // example, would make Release count a send that slow-writer detection did not track.
    pContext->bHasSendId = false;
    pContext->uiSendId = 0;
    pContext->uiSendStart = 0;
    pContext->uiSlot = 0;
    pContext->pAcceptStream.reset();
    pContext->bAcceptFailed = false;
    pContext->reader.Reset();
    m_freeContexts.emplace_back(pContext);
}

// Gives up a finished operation. bClosing marks the connection as ending, but the end waits for
// the last outstanding context, and text and code are those of the Release that gets there. With a
// receive and a disconnect outstanding, the first lowers the count from 2 to 1 and the second
// raises the callback.
void CAsyncTcp64::CPrivate::Release(TIoContext* pContext, bool bClosing, uint32_t uiEventKind,
    const char* pszText, uint32_t uiCode, uint32_t uiSystemError)
{
    // Hands the context back on every way out, after the code below has read its fields for the
    // last time.
    struct TRecycled
    {
        CPrivate& engine;
        TIoContext* pContext;
        ~TRecycled() { engine.Recycle(pContext); }
    } recycled {*this, pContext};
    TConnection* pConnection = Find(pContext->uiHandle);
    if (!pConnection)
        return;
    TConnection& connection = *pConnection;
    if (pContext->uiOperation == eOpReceive)
        --connection.uiReceives;
    else
        --connection.uiOthers;
    if (pContext->uiOperation == eOpSend && pContext->uiSendStart != 0) {
        // Slow-writer detection.
        const uint64_t uiNow = NowMs();
        // The count before this send is taken off, so the last outstanding send gives 1.
        const uint32_t uiOutstanding = connection.uiSlowOutstanding--;
        const uint64_t uiTook = uiNow - pContext->uiSendStart;
        // Trace: a send of 1600 ms sets state 1. One of 80 ms sets it back to 0; one of 500 ms
        // that ends more than 20 s later sets state 2. There, with 12 sends outstanding, two
        // completions give 12 and 11 and change nothing, and the third gives 10 and allows sending
        // again.
        if (connection.uiSlowState == 0 && uiTook >= kSlowSendMs) {
            connection.uiSlowSince = uiNow;
            connection.uiSlowState = 1;
        } else if (connection.uiSlowState == 1) {
            if (uiTook <= kFastSendMs)
                connection.uiSlowState = 0;
            else if (uiNow - connection.uiSlowSince > kSlowForMs)
                connection.uiSlowState = 2;
        } else if (connection.uiSlowState == 2 && uiOutstanding >= 1 && uiOutstanding <= 10) {
            connection.uiSlowState = 0;
        }
    }
    if (bClosing)
        connection.bClosing = true;
    const uint32_t uiRemaining = connection.uiReceives + connection.uiOthers;
    if (uiRemaining == 0) {
        // No accept is left on a listener that was not stopped: it keeps its record and opens
        // again after a pause.
        if (uiEventKind == eEventAccept && !connection.bSilenced) {
            ScheduleRestart(connection);
        } else {
            CAsyncTcp64Error result;
            if (connection.bEndedByWatchdog)
                result.Set(CAsyncTcp64Error::eEndByWatchdog, 0);
            else
                result.Set(uiCode, uiSystemError);
            // Without bClosing the record goes silently, as for a stopped listener.
            if (connection.bClosing)
                RaiseEnd(connection, uiEventKind, pszText, result);
            // The reference is dead after this, hence the return.
            Remove(connection);
            return;
        }
    }
    if (pContext->uiOperation == eOpAccept && !pContext->bAcceptFailed && !connection.bSilenced
        && connection.uiPosted < connection.uiMinAccepts)
        Refill(connection);
}

void CAsyncTcp64::CPrivate::RaiseEnd(
    TConnection& connection, uint32_t uiEventKind, const char* pszText, const CAsyncTcp64Error& result)
{
    // Exactly one ending callback: the callback is gone once it was raised.
    CAsyncTcp64InterfaceBase* pCallback = connection.pCallback;
    connection.pCallback = nullptr;
    if (!pCallback || connection.bSilenced || connection.bListening)
        return;
    StopWatchdog(connection);
    const char* pszShown = pszText ? pszText : "";
    // The size includes the closing zero: "abc" gives 4. With no text, ConnectFailed gets null and
    // 0, while Closed gets an empty text and 1.
    const uint32_t uiSize = static_cast<uint32_t>(std::strlen(pszShown) + 1);
    // ConnectFailed needs an outbound callback, kind 3, which also makes the cast valid. It is
    // chosen when the connect failed or the link was never up, for instance after a close during
    // the lookup.
    if ((uiEventKind == eEventConnectFailed || !connection.bConnected) && pCallback->uiInterfaceKind == 3)
        m_owner.OnConnectFailed(static_cast<IAsyncTcp64ClientOutbound*>(pCallback), connection.uiUser,
            connection.uiHandle, connection.uiPort, pszText, pszText ? uiSize : 0, result);
    else if (connection.bAttached)
        m_owner.OnClosed(static_cast<IAsyncTcp64Client*>(pCallback), connection.uiUser, connection.uiHandle,
            connection.uiPort, pszShown, uiSize, result);
}

// Asks the item operations only while the peer is unknown, and keeps what they find. The process
// number of the answer is replaced by 0.
void CAsyncTcp64::CPrivate::LookUpPeer(TConnection& connection)
{
    if (connection.peer.bKnown)
        return;
    TPeerIdentification found;
    if (m_pItemOperations->FindConnectionIdentification(connection.uiHandle, found)) {
        found.bKnown = true;
        found.iProcess = 0;
        connection.peer = found;
    }
}

// The report is about the peer when it is known, so each link's Error and
// Ok stay apart from every other link's.
void CAsyncTcp64::CPrivate::ReportWatchdog(TConnection& connection, int32_t iStatusType, bool bAskPeer)
{
    Messaging::IStatusSink* pSink = Messaging::GetStatusSink();
    if (!pSink || connection.bStatusSuppressed)
        return;
    if (bAskPeer)
        LookUpPeer(connection);
    Messaging::TStatusReport report;
    if (connection.peer.bKnown) {
        const TPeerIdentification& peer = connection.peer;
        report.sConcerningName = peer.sApplication;
        report.iConcerningProcess = peer.iProcess;
        report.iConcerningInstance = peer.iInstance;
        int32_t iInstance = 0;
        const char* pszEnd = peer.sInstance.data() + peer.sInstance.size();
        // The instance text stands in for a missing number, -1, if all of it is a number: "12"
        // gives 12, while "12a" stops short of the end and is not used.
        if (peer.iInstance == -1 && !peer.sInstance.empty()
            && std::from_chars(peer.sInstance.data(), pszEnd, iInstance).ptr == pszEnd)
            report.iConcerningInstance = iInstance;
    }
    report.iStatusType = iStatusType;
    report.iStatusNumber = kStatusWatchdog;
    report.fields.push_back(
        {kFieldConnection, FormatText("%p", reinterpret_cast<void*>(uintptr_t {connection.uiHandle})), true});
    report.fields.push_back({kFieldRemoteAddress, connection.sRemoteText});
    pSink->SendStatusMessage(report);
}

// Takes the record out of the map and destroys it, so references to it end here. An open Error is
// answered first, without looking up an unknown peer, and the last record to go wakes a waiting
// Shutdown.
void CAsyncTcp64::CPrivate::Remove(TConnection& connection)
{
    if (connection.bProblemReported)
        ReportWatchdog(connection, kStatusOk, false);
    StopWatchdog(connection);
    if (connection.bFlow)
        CFlowControl::GetInstance().Unregister(connection.uiHandle);
    m_connections.erase(connection.uiHandle);
    if (m_bShuttingDown.load() && m_connections.empty())
        m_allGone.Set();
}

// Arranges the end of a connection with no context outstanding, whose end no completion would
// raise. The address of m_closeItems serves as the packet's key.
void CAsyncTcp64::CPrivate::QueueClose(TConnection& connection, const char* pszText, uint32_t uiCode)
{
    TCloseItem item {4, connection.uiHandle, {}, {}};
    std::snprintf(item.szText, sizeof(item.szText), "%s", pszText);
    item.result.Set(uiCode, 0);
    // Never ended here: the caller may be in the middle of a callback of
    // this connection.
    m_closeItems.push_back(item);
    m_port.Post(&m_closeItems, 0, 0);
}

void CAsyncTcp64::CPrivate::DeliverClose()
{
    if (m_closeItems.empty())
        return;
    const TCloseItem item = m_closeItems.front();
    m_closeItems.pop_front();
    // The record may be gone by now, or have operations outstanding; in that case it ends with its
    // own last context.
    TConnection* pConnection = Find(item.uiConnection);
    if (!pConnection || pConnection->uiReceives + pConnection->uiOthers != 0)
        return;
    RaiseEnd(*pConnection, eEventClosed, item.szText, item.result);
    Remove(*pConnection);
}

// Closes the sockets and nothing more. The record stays until the operations that this makes fail
// have been released.
void CAsyncTcp64::CPrivate::CloseNow(TConnection& connection)
{
    if (connection.pStream)
        connection.pStream->Abort();
    if (connection.pListener)
        connection.pListener->Close();
}

// --- completions ---

void CAsyncTcp64::CPrivate::OnCompletion(void* pContext, uint32_t uiBytes, uint32_t uiError)
{
    // Held for the whole completion, so user callbacks run one at a time. They may call back into
    // the engine, which takes the lock again; it is recursive for that.
    Platform::CRecursiveMutexGuard hold(*m_pLock);
    // The packet of QueueClose: its key is not a context and must not be cast to one.
    if (pContext == &m_closeItems) {
        DeliverClose();
        return;
    }
    auto* pIo = static_cast<TIoContext*>(pContext);
    switch (pIo->uiOperation) {
    case eOpAccept:
        AcceptSignal(pIo, uiError);
        break;
    case eOpReceive:
        ReceiveSignal(pIo, uiBytes, uiError);
        break;
    case eOpSend:
        SendSignal(pIo, uiBytes, uiError);
        break;
    case eOpDisconnect:
        DisconnectSignal(pIo, uiError);
        break;
    case eOpConnect:
        ConnectSignal(pIo, uiError);
        break;
    default:
        Release(pIo, false, eEventClosed, nullptr, 0, 0);
        break;
    }
}

// Handles the packet that CloseConnection posted itself after shutting down the sending side. With
// the receive still outstanding, the callback waits for the peer's answer.
void CAsyncTcp64::CPrivate::DisconnectSignal(TIoContext* pContext, uint32_t uiError)
{
    const TConnection* pConnection = Find(pContext->uiHandle);
    if (pConnection && pConnection->bPeerClosed) {
        // The peer's answer to our close was handled first on another worker:
        // the end is the same as when it comes last.
        Release(pContext, true, eEventClosed, kPeerClosed, CAsyncTcp64Error::eClosedByLocalOrRemoteHost, 0);
        return;
    }
    Release(pContext, true, eEventClosed, "::DisconnectSignal - Closed by local party",
        CAsyncTcp64Error::eClosedByLocalHost, uiError);
}

// End of a name lookup. A connection closed in the meantime, an error or an empty list gives
// ConnectFailed; otherwise the first address is tried and no other.
void CAsyncTcp64::CPrivate::OnResolved(
    TIoContext* pContext, uint32_t uiError, const std::vector<uint32_t>& addresses)
{
    Platform::CRecursiveMutexGuard hold(*m_pLock);
    TConnection* pConnection = Find(pContext->uiHandle);
    if (pConnection && !pConnection->bClosing && uiError == 0 && !addresses.empty()) {
        StartConnect(*pConnection, addresses.front()); // counted before the lookup's context goes
        Release(pContext, false, eEventConnectFailed, nullptr, 0, 0);
        return;
    }
    // An empty answer carries no system error.
    Release(pContext, true, eEventConnectFailed, nullptr, CAsyncTcp64Error::eGetHostNameFailed, uiError);
}

// Records the target before the connect starts, for the status reports, GetRemoteAddressText and
// the m_peers key. The connect's context needs no buffer.
void CAsyncTcp64::CPrivate::StartConnect(TConnection& connection, uint32_t uiAddress)
{
    connection.uiRemoteAddress = uiAddress;
    connection.uiRemotePort = static_cast<uint16_t>(connection.uiPort);
    connection.sRemoteText = Platform::Net::FormatIpv4(uiAddress);
    TIoContext* pContext = Alloc(connection, eOpConnect, 0, nullptr);
    if (pContext)
        connection.pStream->Connect(uiAddress, static_cast<uint16_t>(connection.uiPort), pContext);
}

void CAsyncTcp64::CPrivate::ConnectSignal(TIoContext* pContext, uint32_t uiError)
{
    TConnection* pConnection = Find(pContext->uiHandle);
    if (pConnection && pConnection->bClosing)
        uiError = Platform::ERROR_OPERATION_ABORTED; // closed while the connect was under way
    if (!pConnection || uiError != 0) {
        Release(pContext, true, eEventConnectFailed,
            FormatText("::WorkerThread - ConnectEx failed with error : %d", static_cast<int>(uiError))
                .c_str(),
            CAsyncTcp64Error::eConnextExFailed, uiError);
        return;
    }
    TConnection& connection = *pConnection;
    uint32_t uiIgnored = 0;
    connection.pStream->SetNoDelay(uiIgnored);
    connection.bConnected = true;
    if (connection.uiType == eCT_TYPED) {
        SendControl(connection, eFT_KEEPALIVE);
        // Decides whether to ask this peer who it is. First connect: new entry, ask. Entry 1, it
        // answered last time: set to 0 and ask. Entry 0, asked without an answer: do not ask
        // again.
        auto [it, bNew] = m_peers.try_emplace({connection.uiRemoteAddress, connection.uiRemotePort}, 0);
        if (bNew || it->second != 0) {
            it->second = 0;
            SendControl(connection, eFT_IDENT_REQUEST);
        }
    }
    connection.iConnectedAt = time(nullptr);
    // The connect's own context is still counted, so the user may close or abort from this
    // callback without removing the record that the following lines use.
    if (connection.pCallback)
        m_owner.OnConnected(static_cast<IAsyncTcp64ClientOutbound*>(connection.pCallback), connection.uiUser,
            connection.uiHandle, connection.uiPort);
    // Null when the callback aborted the connection: Alloc refuses once bClosing is set.
    TIoContext* pReceive = Alloc(connection, eOpReceive, kFramedReceiveSize, nullptr);
    if (!pReceive) {
        CloseNow(connection);
        Release(pContext, true, eEventClosed, "Closed by User application while handling eConnected",
            CAsyncTcp64Error::eClosedByLocalHost, 0);
        return;
    }
    PostReceive(connection, pReceive);
    StartWatchdog(connection);
    // Released after the receive was counted; the other way round the count would fall to zero and
    // remove the new connection.
    Release(pContext, false, eEventClosed, nullptr, 0, 0);
}

void CAsyncTcp64::CPrivate::PostReceive(TConnection& connection, TIoContext* pContext)
{
    // The buffer holds kFramedReceiveSize bytes whatever the type, so a change of type can switch
    // between the two sizes from one receive to the next.
    const uint32_t uiSize = connection.uiType == eCT_RAW ? kReceiveSize : pContext->uiLength;
    connection.pStream->Receive(pContext->pBuffer.get(), uiSize, pContext);
}

void CAsyncTcp64::CPrivate::ReceiveSignal(TIoContext* pContext, uint32_t uiBytes, uint32_t uiError)
{
    TConnection* pConnection = Find(pContext->uiHandle);
    if (!pConnection || uiError != 0) {
        Release(pContext, true, eEventClosed,
            "::WorkerThread - Read Closed by other party, or acknowledged for gracefull shutdown",
            CAsyncTcp64Error::eClosedByRemoteHost, uiError);
        return;
    }
    // Zero bytes without an error is the peer's orderly close. The flag lets a disconnect packet
    // handled later report the same end.
    if (uiBytes == 0) {
        pConnection->bPeerClosed = true;
        Release(pContext, true, eEventClosed, kPeerClosed, CAsyncTcp64Error::eClosedByLocalOrRemoteHost, 0);
        return;
    }
    TConnection& connection = *pConnection;
    // User data callbacks run from inside Consume. This receive is still counted, so a close or
    // abort from them does not remove the connection.
    CReceiveHandler handler(*this, connection);
    if (!pContext->reader.Consume(pContext->pBuffer.get(), uiBytes, handler)) {
        CloseNow(connection); // a payload above the ceiling ends the link at once
        connection.bClosing = true;
    }
    // Set by the failure above or by an abort in a callback. A plain CloseConnection leaves it
    // false for now, so the receive is posted again and waits for the peer.
    if (connection.bClosing) {
        Release(pContext, true, eEventClosed, kPeerClosed, CAsyncTcp64Error::eClosedByLocalOrRemoteHost, 0);
        return;
    }
    PostReceive(connection, pContext);
}

// A failed send ends the whole connection. A finished one is reported if Init asked for
// notifications and the sender gave a number, while its context still keeps the record in place.
void CAsyncTcp64::CPrivate::SendSignal(TIoContext* pContext, uint32_t uiBytes, uint32_t uiError)
{
    if (uiError != 0) {
        Release(pContext, true, eEventClosed, nullptr, CAsyncTcp64Error::eClosedByRemoteHost, uiError);
        return;
    }
    TConnection* pConnection = Find(pContext->uiHandle);
    if (pConnection && m_bNotifications && pContext->bHasSendId && pConnection->pCallback
        && pConnection->bAttached)
        m_owner.OnSendBufferNotification(static_cast<IAsyncTcp64Client*>(pConnection->pCallback),
            pConnection->uiUser, pConnection->uiHandle, pConnection->uiPort, uiBytes, pContext->uiSendId);
    Release(pContext, false, eEventClosed, nullptr, 0, 0);
}

// --- sending ---

bool CAsyncTcp64::CPrivate::SendFrame(TConnection& connection, const CFlowControl::TBuffers& buffers,
    uint8_t byFrameType, bool bInternal, const uint32_t* pSendId, CAsyncTcp64Error* pResult)
{
    // Summed in 64 bits so that the limit test also holds for several large buffers.
    uint64_t uiTotal = 0;
    for (uint32_t i = 0; i < buffers.uiCount; ++i)
        uiTotal += buffers.auiSizes[i];
    if (uiTotal > Ng::Net::CSocketFrameReader::kMaxPayload)
        return Fail(pResult, CAsyncTcp64Error::eWSASendFailed, Platform::WSAEMSGSIZE);
    uint32_t uiHeader = 0;
    const uint32_t uiType = connection.uiType;
    // Header size by framing: 5 for typed and internal frames, 4 for length framing, 0 for raw. A
    // link still detecting has no framing for data yet, so data on it is refused.
    if (uiType == eCT_TYPED || bInternal)
        uiHeader = 5;
    else if (uiType == eCT_LENGTH)
        uiHeader = uiTotal == 0 ? 5 : 4; // a bare zero header would announce a control frame
    else if (uiType != eCT_RAW)
        return Fail(pResult, CAsyncTcp64Error::eUnknownConnectionType, 0);
    // Header and payload go into one buffer owned by the context, so the memory in buffers is free
    // again when this method returns.
    TIoContext* pContext
        = Alloc(connection, eOpSend, static_cast<uint32_t>(uiTotal + uiHeader), pResult, !bInternal);
    if (!pContext)
        return false;
    uint8_t* pOut = pContext->pBuffer.get();
    if (uiHeader != 0) {
        const uint32_t uiField = static_cast<uint32_t>(uiTotal);
        // Payload length, highest byte first: 300 bytes of typed data start with 00 00 01 2C 03.
        pOut[0] = static_cast<uint8_t>(uiField >> 24);
        pOut[1] = static_cast<uint8_t>(uiField >> 16);
        pOut[2] = static_cast<uint8_t>(uiField >> 8);
        pOut[3] = static_cast<uint8_t>(uiField);
        if (uiHeader == 5)
            pOut[4] = byFrameType;
    }
    uint8_t* pAt = pOut + uiHeader;
    for (uint32_t i = 0; i < buffers.uiCount; ++i) {
        // An empty buffer may come with a null pointer, which memcpy must not get.
        if (buffers.auiSizes[i] != 0)
            std::memcpy(pAt, buffers.apData[i], buffers.auiSizes[i]);
        pAt += buffers.auiSizes[i];
    }
    if (pSendId) {
        pContext->bHasSendId = true;
        pContext->uiSendId = *pSendId;
    }
    connection.pStream->Send(pOut, pContext->uiLength, pContext);
    return true;
}

// Sends a frame of header only, for example 00 00 00 00 01 for a keep-alive. The time is noted
// because OnWatchdog measures from it; an identification request does not count as a keep-alive.
void CAsyncTcp64::CPrivate::SendControl(TConnection& connection, uint8_t byFrameType)
{
    if (!connection.pStream)
        return;
    CFlowControl::TBuffers none;
    SendFrame(connection, none, byFrameType, true, nullptr, nullptr);
    if (byFrameType != eFT_IDENT_REQUEST)
        connection.uiLastKeepAlive = NowMs();
}

void CAsyncTcp64::CPrivate::SendIdentification(TConnection& connection, uint8_t byFrameType)
{
    // Who this program is goes only to links configured as trusted.
    if (!connection.bTrusted)
        return;
    CAsyncTcp64LinkIdentificationMessage message;
    message.Clear();
    auto& ie = message.identification;
    ie.SetPresent(true);
    ie.sHostName.Set(m_identity.sComputerName);
    ie.eProcess.Set(static_cast<EIdentificationProcess>(0));
    ie.sApplication.Set(m_identity.sName);
    ie.sInstance.Set(m_identity.sInstanceText);
    ie.iInstance.Set(m_identity.iInstanceNumber);
    ie.sVersion.Set(m_identity.sVersionText);
    // Encoded before the data pointer and the length are read. SendFrame copies the bytes, so
    // message may end with this method.
    message.Encode();
    CFlowControl::TBuffers buffers;
    buffers.uiCount = 1;
    buffers.apData[0] = message.GetEncodedData() + 0;
    buffers.auiSizes[0] = message.GetTotalLength();
    SendFrame(connection, buffers, byFrameType, true, nullptr, nullptr);
}

void CAsyncTcp64::CPrivate::DecodeIdentification(
    TConnection& connection, const uint8_t* pData, uint32_t uiLength)
{
    // A message that does not decode, or that lacks the element, leaves peer as it was.
    CAsyncTcp64LinkIdentificationMessage message;
    if (!message.Decode(pData, uiLength) || !message.identification.IsPresent())
        return;
    const auto& ie = message.identification;
    TPeerIdentification& peer = connection.peer;
    peer.bKnown = true;
    peer.sHostName = ie.sHostName.Get();
    peer.sApplication = ie.sApplication.Get();
    peer.sInstance = ie.sInstance.Get();
    peer.iInstance = ie.iInstance.Get();
    peer.sVersion = ie.sVersion.Get();
}

// Takes one piece of received data to the user. It is counted before flow control sees it, so data
// that flow control does not pass on is in the statistics too.
void CAsyncTcp64::CPrivate::Deliver(TConnection& connection, const uint8_t* pData, uint32_t uiLength)
{
    ++connection.uiReceived;
    connection.uiLastReceive = NowMs();
    if (connection.bFlow) {
        uint32_t uiSkip = 0;
        CFlowControl::TBuffers buffers;
        // Flow control may want to send something, to have the data delivered, or both. Its
        // buffers go out first; then the data is passed on without the first uiSkip bytes.
        const uint32_t uiAnswer
            = CFlowControl::GetInstance().Receive(connection.uiHandle, pData, uiLength, 1, uiSkip, buffers);
        if (uiAnswer == CFlowControl::eSendAndDrop || uiAnswer == CFlowControl::eSendAndDeliver)
            SendFrame(connection, buffers, eFT_DATA, false, nullptr, nullptr);
        if (uiAnswer != CFlowControl::eSendAndDeliver)
            return;
        pData += uiSkip;
        uiLength -= uiSkip;
    }
    if (connection.pCallback && connection.bAttached)
        m_owner.OnData(static_cast<IAsyncTcp64Client*>(connection.pCallback), connection.uiUser,
            connection.uiHandle, connection.uiPort, pData, uiLength);
}

// --- watchdog ---

void CAsyncTcp64::CPrivate::StartWatchdog(TConnection& connection)
{
    // Does nothing for other link types, with a keep-alive time of 0, after the peer's stop frame
    // or when a timer exists, so callers need not check.
    if (connection.uiType != eCT_TYPED || m_uiKeepAliveMs == 0 || connection.bWatchdogStopped
        || connection.pWatchdog)
        return;
    connection.pWatchdog = std::make_unique<CNetTimer>(m_port);
    // The timer keeps the handle and not a pointer, because the record may be gone when it fires.
    const uint32_t uiHandle = connection.uiHandle;
    connection.pWatchdog->Start(m_uiKeepAliveMs, [this, uiHandle] { OnWatchdog(uiHandle); });
}

// May run inside the timer's own callback, as OnWatchdog does when it ends a link.
void CAsyncTcp64::CPrivate::StopWatchdog(TConnection& connection)
{
    if (connection.pWatchdog) {
        connection.pWatchdog->Cancel();
        connection.pWatchdog.reset();
    }
}

// Trace with 10000 ms: a tick sends a keep-alive and sets state 1; a reply makes it 2, and the
// next tick sends again. Without a reply the state stays 1. Later ticks then report one Error when
// more than 10000 ms have passed since the last keep-alive, and close the link after 20000 ms
// without data or replies.
void CAsyncTcp64::CPrivate::OnWatchdog(uint32_t uiHandle)
{
    Platform::CRecursiveMutexGuard hold(*m_pLock);
    TConnection* pConnection = Find(uiHandle);
    if (!pConnection || pConnection->uiType != eCT_TYPED || !pConnection->pStream
        || !pConnection->pStream->IsConnected())
        return;
    TConnection& connection = *pConnection;
    if (connection.uiKeepAliveState != 1) {
        connection.uiKeepAliveState = 1;
        SendControl(connection, eFT_KEEPALIVE);
        return;
    }
    const uint64_t uiNow = NowMs();
    if (uiNow - connection.uiLastReceive >= 2ull * m_uiKeepAliveMs) {
        connection.bEndedByWatchdog = true;
        StopWatchdog(connection);
        // The pending receive now fails, and its Release reports the watchdog as the cause.
        CloseNow(connection);
    } else if (uiNow - connection.uiLastKeepAlive > m_uiKeepAliveMs && !connection.bProblemReported) {
        connection.bProblemReported = true;
        ReportWatchdog(connection, kStatusError, true);
    }
}

// --- listening ---

void CAsyncTcp64::NormaliseAcceptLimits(uint32_t& uiMax, uint32_t& uiMin)
{
    // Keeps a maximum of 15 to 1000 with a minimum from 5 to one below it. Any other pair is
    // replaced as a whole: 100 and 20 stay, 10 and 5 become 15 and 10.
    if ((uiMax == 0 && uiMin == 0) || uiMax < 15 || uiMax > 1000 || uiMin >= uiMax || uiMin < 5
        || uiMin > 1000) {
        uiMax = 15;
        uiMin = 10;
    }
}

// Also used by OnRestart, so it builds a new CTcpListener and a new set of empty slots. At that
// point no accept of the old listener is outstanding.
bool CAsyncTcp64::CPrivate::OpenListener(TConnection& listener, uint32_t uiPort, CAsyncTcp64Error* pResult)
{
    listener.pListener = std::make_unique<CTcpListener>(m_port);
    CTcpListener::EStep eStep = CTcpListener::EStep::None;
    uint32_t uiError = 0;
    if (!listener.pListener->Open(listener.uiBindAddress, static_cast<uint16_t>(uiPort),
            static_cast<int>(listener.uiMaxAccepts), eStep, uiError)) {
        return Fail(pResult,
            eStep == CTcpListener::EStep::Open       ? CAsyncTcp64Error::eOpenSocketFailed
                : eStep == CTcpListener::EStep::Bind ? CAsyncTcp64Error::eBindFailed
                                                     : CAsyncTcp64Error::eListenFailed,
            uiError);
    }
    listener.acceptSlots.assign(listener.uiMaxAccepts, nullptr);
    listener.uiPosted = 0;
    Refill(listener);
    return true;
}

// Posts an accept for each empty slot. Every pending accept is a counted context, which is what
// keeps the listener's record alive.
void CAsyncTcp64::CPrivate::Refill(TConnection& listener)
{
    if (!listener.pListener || !listener.pListener->IsOpen())
        return;
    for (uint32_t uiSlot = 0; uiSlot < listener.acceptSlots.size(); ++uiSlot) {
        if (listener.acceptSlots[uiSlot])
            continue;
        TIoContext* pContext = Alloc(listener, eOpAccept, 0, nullptr);
        if (!pContext)
            return;
        pContext->uiSlot = uiSlot;
        pContext->pAcceptStream = std::make_unique<CTcpStream>(m_port);
        listener.acceptSlots[uiSlot] = pContext;
        ++listener.uiPosted;
        listener.pListener->Accept(*pContext->pAcceptStream, pContext);
    }
}

void CAsyncTcp64::CPrivate::AcceptSignal(TIoContext* pContext, uint32_t uiError)
{
    TConnection* pListener = Find(pContext->uiHandle);
    if (pListener) {
        // The slot is freed before anything else, so Refill can use it and uiPosted matches the
        // slots again.
        pListener->acceptSlots[pContext->uiSlot] = nullptr;
        --pListener->uiPosted;
    }
    // The accept failed, or the listener is stopped or gone. Release gets no closing mark, so the
    // last failing accept leads to a restart, or to a silent removal after StopServer.
    if (uiError != 0 || !pListener || pListener->bSilenced) {
        pContext->pAcceptStream.reset();
        // A failed accept leaves the listener open: it must not mark it closing.
        pContext->bAcceptFailed = uiError != 0;
        Release(pContext, false, eEventAccept,
            FormatText("::WorkerThread - Server socket stopped with error : %d", static_cast<int>(uiError))
                .c_str(),
            CAsyncTcp64Error::eClosedByLocalHost, uiError);
        return;
    }
    TConnection& listener = *pListener;
    // With limits 15 and 10, five accepts leave 10 pending and nothing is posted; the sixth leaves
    // 9 and Refill posts six more.
    if (listener.uiPosted < listener.uiMinAccepts)
        Refill(listener);
    // Adding to the map may rehash it, but the records are held by pointer, so listener stays
    // valid. The new link takes over the listener's type, flow control, port and user number.
    TConnection& accepted = AddConnection();
    accepted.uiType = listener.uiType;
    accepted.bFlow = listener.bFlow;
    accepted.uiPort = listener.uiPort;
    accepted.uiUser = listener.uiUser;
    accepted.pStream = std::move(pContext->pAcceptStream);
    accepted.bConnected = true;
    accepted.iConnectedAt = time(nullptr);
    uint32_t uiIgnored = 0;
    accepted.pStream->SetNoDelay(uiIgnored);
    if (accepted.pStream->GetRemote(accepted.uiRemoteAddress, accepted.uiRemotePort))
        accepted.sRemoteText = Platform::Net::FormatIpv4(accepted.uiRemoteAddress);
    const uint32_t uiAccepted = accepted.uiHandle;
    // Counted before the accept callback, so an abort there does not remove the record; the
    // receive posted at the end does.
    TIoContext* pReceive = Alloc(accepted, eOpReceive, kFramedReceiveSize, nullptr);
    // Copied before the Release below gives up the accept's hold on the listener.
    auto* pServer = static_cast<IAsyncTcp64Server*>(listener.pCallback);
    const uint32_t uiUser = listener.uiUser;
    const uint32_t uiListening = listener.uiHandle;
    const uint32_t uiPort = listener.uiPort;
    Release(pContext, false, eEventAccept, nullptr, 0, 0);
    // Registered before the callback, in which the user may already send.
    if (accepted.bFlow)
        CFlowControl::GetInstance().Register(uiAccepted);
    m_owner.m_bAcceptHandled = false;
    if (pServer && pReceive)
        m_owner.OnAccepted(pServer, uiUser, uiListening, uiAccepted, uiPort);
    // Looked up again because user code ran in between. If the record is gone, the context is no
    // longer counted anywhere and is recycled directly.
    TConnection* pNew = Find(uiAccepted);
    if (!pNew) {
        if (pReceive)
            Recycle(pReceive);
        return;
    }
    if (!pReceive) {
        Remove(*pNew); // no receive context: the connection cannot live
        return;
    }
    if (!pNew->bAttached) {
        // Refused: nobody took it. Its receive fails and removes it silently.
        pNew->pCallback = nullptr;
        pNew->bSilenced = true;
        CloseNow(*pNew);
    }
    PostReceive(*pNew, pReceive);
    StartWatchdog(*pNew);
}

// Opens the listener again after m_uiRestartMs. The timer is made once and kept for later
// failures; like the watchdog's, it holds the handle.
void CAsyncTcp64::CPrivate::ScheduleRestart(TConnection& listener)
{
    if (!listener.pRestart)
        listener.pRestart = std::make_unique<CNetTimer>(m_port);
    const uint32_t uiHandle = listener.uiHandle;
    listener.pRestart->Start(m_uiRestartMs, [this, uiHandle] { OnRestart(uiHandle); });
}

void CAsyncTcp64::CPrivate::OnRestart(uint32_t uiHandle)
{
    Platform::CRecursiveMutexGuard hold(*m_pLock);
    TConnection* pListener = Find(uiHandle);
    if (!pListener || pListener->bSilenced)
        return;
    // Cancelled first so that it does not fire again; a new try is scheduled below if it is
    // needed.
    pListener->pRestart->Cancel();
    // The old socket has to let go of the port before OpenListener binds it again.
    pListener->pListener->Close();
    // Also tried again when the port opened but no accept could be posted, since no completion
    // would then lead to another restart.
    if (!OpenListener(*pListener, pListener->uiPort, nullptr) || pListener->uiPosted == 0)
        ScheduleRestart(*pListener);
}

// --- the engine object ---

CAsyncTcp64::CAsyncTcp64()
    : m_pPrivate(std::make_unique<CPrivate>(*this))
{
}

// Ends the workers while the object is still there for their callbacks. CPrivate's destructor
// calls Shutdown again, which then gives false and does nothing.
CAsyncTcp64::~CAsyncTcp64()
{
    m_pPrivate->Shutdown();
}

bool CAsyncTcp64::Init(Platform::CRecursiveMutex* pLock, uint32_t uiKeepAliveMs, uint32_t uiWorkers,
    bool bSendNotifications, bool bSlowWriterDetection, CAsyncTcp64Error* pResult)
{
    return m_pPrivate->Init(
        pLock, uiKeepAliveMs, uiWorkers, bSendNotifications, bSlowWriterDetection, pResult);
}

bool CAsyncTcp64::IsInitialised() const
{
    return m_pPrivate->m_bInitialised.load();
}

bool CAsyncTcp64::Shutdown()
{
    return m_pPrivate->Shutdown();
}

// Takes effect the next time a restart is scheduled.
void CAsyncTcp64::SetListenerRestartMs(uint32_t uiMs)
{
    m_pPrivate->m_uiRestartMs = uiMs;
}

uint32_t CAsyncTcp64::GetWorkerCount() const
{
    return m_pPrivate->m_port.GetWorkerCount();
}

bool CAsyncTcp64::Connect(IAsyncTcp64ClientOutbound* pCallback, uint32_t uiUser, const char* pszHost,
    uint32_t uiPort, uint32_t& uiHandle, uint32_t uiType, bool bFlowControl, const uint32_t* pBindAddress,
    CAsyncTcp64Error* pResult)
{
    CPrivate& p = *m_pPrivate;
    uiHandle = 0;
    if (!p.m_bInitialised.load())
        return Fail(pResult, CAsyncTcp64Error::eNotInitialized);
    if (p.m_bShuttingDown.load())
        return Fail(pResult, CAsyncTcp64Error::eShutdownInProgress);
    // Relies on eCT_TYPED being the smallest and eCT_RAW the largest type.
    if (uiType < eCT_TYPED || uiType > eCT_RAW)
        return Fail(pResult, CAsyncTcp64Error::eUnknownConnectionType, uiType);
    // 3 marks an outbound callback, which RaiseEnd needs for ConnectFailed.
    if (pCallback)
        pCallback->uiInterfaceKind = 3;
    // Held to the end, so no callback can come before uiHandle is written. A caller that must
    // store the handle first takes the same lock around this call, as CAsyncTLS::Open does.
    Platform::CRecursiveMutexGuard hold(*p.m_pLock);
    CPrivate::TConnection& connection = p.AddConnection();
    connection.uiType = uiType;
    connection.bFlow = bFlowControl;
    // Only the low 16 bits are a port: 65616 becomes 80.
    connection.uiPort = uiPort & 0xFFFF;
    connection.uiUser = uiUser;
    connection.pCallback = pCallback;
    connection.bAttached = pCallback != nullptr;
    connection.uiBindAddress = pBindAddress ? *pBindAddress : 0;
    connection.pStream = std::make_unique<CTcpStream>(p.m_port);
    uint32_t uiError = 0;
    // Nothing is outstanding yet, so the record is removed directly and the caller learns of the
    // failure from the return value, without a callback.
    if (!connection.pStream->OpenAndBind(connection.uiBindAddress, uiError)) {
        p.Remove(connection);
        return Fail(pResult, CAsyncTcp64Error::eBindFailed, uiError);
    }
    if (bFlowControl)
        CFlowControl::GetInstance().Register(connection.uiHandle);
    const std::string sHost = pszHost ? pszHost : "";
    uint32_t uiAddress = 0;
    // A dotted address goes straight to the connect; a name is looked up first. From here on
    // failures come through the callback.
    if (Platform::Net::ParseIpv4(sHost, uiAddress)) {
        p.StartConnect(connection, uiAddress);
    } else {
        // Counted like any other operation, so the record stays during the lookup, even if the
        // connection is closed meanwhile. OnResolved gives the context up.
        CPrivate::TIoContext* pContext = p.Alloc(connection, eOpResolve, 0, nullptr);
        p.m_port.Resolve(
            sHost, [&p, pContext](uint32_t uiResolveError, const std::vector<uint32_t>& addresses) {
                p.OnResolved(pContext, uiResolveError, addresses);
            });
    }
    uiHandle = connection.uiHandle;
    return true;
}

// Gives a connection its user. Inside the accept callback this accepts the connection, while a
// null callback there leaves it refused. Kind 2 means that this user hears Closed and not
// ConnectFailed.
bool CAsyncTcp64::AttachClient(
    uint32_t uiHandle, IAsyncTcp64Client* pCallback, uint32_t uiUser, CAsyncTcp64Error* pResult)
{
    CPrivate& p = *m_pPrivate;
    Platform::CRecursiveMutexGuard hold(*p.m_pLock);
    m_bAcceptHandled = true;
    CPrivate::TConnection* pConnection = p.Find(uiHandle);
    if (!pConnection)
        return Fail(pResult, CAsyncTcp64Error::eInvalidHandle);
    if (pCallback)
        pCallback->uiInterfaceKind = 2;
    pConnection->pCallback = pCallback;
    pConnection->uiUser = uiUser;
    pConnection->bAttached = pCallback != nullptr;
    return true;
}

// True means taken over, not yet sent: an error on the wire arrives later as the closing callback.
bool CAsyncTcp64::Send(uint32_t uiHandle, const void* pData, uint32_t uiLength, const uint32_t* pSendId,
    CAsyncTcp64Error* pResult)
{
    CPrivate& p = *m_pPrivate;
    Platform::CRecursiveMutexGuard hold(*p.m_pLock);
    CPrivate::TConnection* pConnection = p.Find(uiHandle);
    if (!pConnection || !pConnection->pStream)
        return Fail(pResult, CAsyncTcp64Error::eInvalidHandle);
    CFlowControl::TBuffers buffers;
    // Flow control decides first: send the buffers it filled in, keep the data for later, which
    // counts as success, or send the data as it is, which continues below the switch.
    if (pConnection->bFlow) {
        switch (CFlowControl::GetInstance().Send(
            uiHandle, static_cast<const uint8_t*>(pData), uiLength, 2, buffers, pResult)) {
        case CFlowControl::eSendBuffers:
            return p.SendFrame(*pConnection, buffers, eFT_DATA, false, pSendId, pResult);
        case CFlowControl::eQueued:
            return true;
        case CFlowControl::eSendDirect:
            break;
        default:
            return false;
        }
    }
    buffers.uiCount = 1;
    buffers.apData[0] = static_cast<const uint8_t*>(pData);
    buffers.auiSizes[0] = uiLength;
    return p.SendFrame(*pConnection, buffers, eFT_DATA, false, pSendId, pResult);
}

// Closes in order where it can: the sending side is shut down, and the callback comes once the
// peer has answered and all contexts are back. The callback is raised by a worker's completion and
// not from inside this call, so a caller's own record of the connection stays valid until it
// returns.
bool CAsyncTcp64::CloseConnection(uint32_t uiHandle, CAsyncTcp64Error* pResult)
{
    CPrivate& p = *m_pPrivate;
    Platform::CRecursiveMutexGuard hold(*p.m_pLock);
    CPrivate::TConnection* pConnection = p.Find(uiHandle);
    if (!pConnection)
        return Fail(pResult, CAsyncTcp64Error::eInvalidHandle);
    CPrivate::TConnection& connection = *pConnection;
    p.StopWatchdog(connection);
    // Read before a disconnect context is added. Idle means that no completion would raise the
    // end.
    const bool bIdle = connection.uiReceives + connection.uiOthers == 0;
    if (connection.pStream && connection.pStream->IsConnected() && !connection.bClosing) {
        uint32_t uiError = 0;
        // The return value is false here, but the connection still ends and its callback is still
        // raised.
        if (!connection.pStream->ShutdownSend(uiError)) {
            p.CloseNow(connection);
            connection.bClosing = true;
            if (bIdle)
                p.QueueClose(connection, "CloseConnection = ERROR USING DisconnextEx",
                    CAsyncTcp64Error::eDisConnectExFailed);
            return Fail(pResult, CAsyncTcp64Error::eDisConnectExFailed, uiError);
        }
        CPrivate::TIoContext* pContext = p.Alloc(connection, eOpDisconnect, 0, pResult);
        if (!pContext)
            return false;
        // A packet made by hand: no socket operation stands behind it, and DisconnectSignal
        // handles it on a worker.
        p.m_port.Post(pContext, 0, 0);
        return true;
    }
    // Not connected yet, or closing already. A second close, once the first has been handled,
    // therefore drops a link whose peer does not answer.
    p.CloseNow(connection);
    connection.bClosing = true;
    // With operations outstanding, their failure raises the end instead.
    if (bIdle)
        p.QueueClose(connection, "CloseConnection = IMMEDIATE DisconnextEx", 0);
    return true;
}

// Ends the connection at once and without a callback, since pCallback is dropped first. In an
// accept callback it refuses the connection.
bool CAsyncTcp64::AbortConnection(uint32_t uiHandle, CAsyncTcp64Error* pResult)
{
    CPrivate& p = *m_pPrivate;
    Platform::CRecursiveMutexGuard hold(*p.m_pLock);
    m_bAcceptHandled = true;
    CPrivate::TConnection* pConnection = p.Find(uiHandle);
    if (!pConnection)
        return Fail(pResult, CAsyncTcp64Error::eInvalidHandle);
    pConnection->pCallback = nullptr;
    pConnection->bAttached = false;
    p.StopWatchdog(*pConnection);
    p.CloseNow(*pConnection);
    pConnection->bClosing = true;
    // With operations outstanding the last Release removes the record; with none, it has to happen
    // here.
    if (pConnection->uiReceives + pConnection->uiOthers == 0)
        p.Remove(*pConnection);
    return true;
}

// 0 for an unknown handle. On a detecting link the answer changes once the first header has
// arrived.
uint32_t CAsyncTcp64::GetConnectionType(uint32_t uiHandle)
{
    Platform::CRecursiveMutexGuard hold(*m_pPrivate->m_pLock);
    auto* pConnection = m_pPrivate->Find(uiHandle);
    return pConnection ? pConnection->uiType : 0;
}

// Counts pieces of data, not bytes: uiSent rises per frame or raw send, flow control's own answers
// included, and uiReceived per call of Deliver.
bool CAsyncTcp64::GetStatistics(
    uint32_t uiHandle, uint64_t& uiReceived, uint64_t& uiSent, CAsyncTcp64Error* pResult)
{
    Platform::CRecursiveMutexGuard hold(*m_pPrivate->m_pLock);
    auto* pConnection = m_pPrivate->Find(uiHandle);
    if (!pConnection)
        return Fail(pResult, CAsyncTcp64Error::eInvalidHandle);
    uiReceived = pConnection->uiReceived;
    uiSent = pConnection->uiSent;
    return true;
}

// The text is still empty for a listener and while a name is being looked up.
bool CAsyncTcp64::GetRemoteAddressText(uint32_t uiHandle, std::string& sText, CAsyncTcp64Error* pResult)
{
    Platform::CRecursiveMutexGuard hold(*m_pPrivate->m_pLock);
    auto* pConnection = m_pPrivate->Find(uiHandle);
    if (!pConnection)
        return Fail(pResult, CAsyncTcp64Error::eInvalidHandle);
    sText = pConnection->sRemoteText;
    return true;
}

std::string CAsyncTcp64::GetRemoteAddress(uint32_t uiHandle)
{
    std::string sText;
    return GetRemoteAddressText(uiHandle, sText, nullptr) ? sText : "?";
}

// Text that is not a dotted address counts as public. ntohl puts the first number in the top byte,
// so a is 172 and b is 20 for an address in the private range 16 to 31; with b at 32 it is public.
bool CAsyncTcp64::IsPublicAddress(const std::string& sDottedAddress)
{
    uint32_t uiAddress = 0;
    if (!Platform::Net::ParseIpv4(sDottedAddress, uiAddress))
        return true;
    const uint32_t uiHost = ntohl(uiAddress);
    const uint32_t a = uiHost >> 24;
    const uint32_t b = (uiHost >> 16) & 0xFF;
    return !(a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168));
}

// An unknown handle counts as public as well.
bool CAsyncTcp64::IsPublicAddress(uint32_t uiHandle)
{
    std::string sText;
    return !GetRemoteAddressText(uiHandle, sText, nullptr) || IsPublicAddress(sText);
}

bool CAsyncTcp64::GetLocalAddress(uint32_t uiHandle, sockaddr_in& address, CAsyncTcp64Error* pResult)
{
    Platform::CRecursiveMutexGuard hold(*m_pPrivate->m_pLock);
    auto* pConnection = m_pPrivate->Find(uiHandle);
    if (!pConnection || !pConnection->pStream)
        return false;
    uint32_t uiAddress = 0;
    uint16_t uiPort = 0;
    uint32_t uiError = 0;
    if (!pConnection->pStream->GetLocal(uiAddress, uiPort, uiError))
        return Fail(pResult, CAsyncTcp64Error::eBindFailed, uiError);
    address = {};
    address.sin_family = AF_INET;
    // The stream gives the address in network order already, while the port still has to be
    // converted.
    address.sin_addr.s_addr = uiAddress;
    address.sin_port = htons(uiPort);
    return true;
}

uint16_t CAsyncTcp64::GetRemotePort(uint32_t uiHandle)
{
    Platform::CRecursiveMutexGuard hold(*m_pPrivate->m_pLock);
    auto* pConnection = m_pPrivate->Find(uiHandle);
    return pConnection ? pConnection->uiRemotePort : 0;
}

// For an outbound link this is the remote port, for an accepted one the port of its listener.
bool CAsyncTcp64::GetPort(uint32_t uiHandle, uint32_t& uiPort, CAsyncTcp64Error* pResult)
{
    Platform::CRecursiveMutexGuard hold(*m_pPrivate->m_pLock);
    auto* pConnection = m_pPrivate->Find(uiHandle);
    if (!pConnection)
        return Fail(pResult, CAsyncTcp64Error::eInvalidHandle);
    uiPort = pConnection->uiPort;
    return true;
}

// An unknown handle and an unchanged type both give true and do nothing.
bool CAsyncTcp64::SetConnectionType(uint32_t uiHandle, uint32_t uiType, CAsyncTcp64Error* pResult)
{
    CPrivate& p = *m_pPrivate;
    if (!p.m_bInitialised.load())
        return Fail(pResult, CAsyncTcp64Error::eNotInitialized);
    if (p.m_bShuttingDown.load())
        return Fail(pResult, CAsyncTcp64Error::eShutdownInProgress);
    if (uiType < eCT_TYPED || uiType > eCT_RAW)
        return Fail(pResult, CAsyncTcp64Error::eUnknownConnectionType, uiType);
    Platform::CRecursiveMutexGuard hold(*p.m_pLock);
    auto* pConnection = p.Find(uiHandle);
    if (!pConnection || pConnection->uiType == uiType)
        return true;
    if (pConnection->uiType == eCT_TYPED)
        p.StopWatchdog(*pConnection);
    pConnection->uiType = uiType;
    // The same start as for a link that connects as typed. It comes after uiType is set, which
    // StartWatchdog checks.
    if (uiType == eCT_TYPED) {
        p.SendControl(*pConnection, eFT_KEEPALIVE);
        p.StartWatchdog(*pConnection);
    }
    return true;
}

// Also holds back the Ok that Remove would send for an open Error.
void CAsyncTcp64::SetSuppressStatus(uint32_t uiHandle, bool bSuppress)
{
    Platform::CRecursiveMutexGuard hold(*m_pPrivate->m_pLock);
    if (auto* pConnection = m_pPrivate->Find(uiHandle))
        pConnection->bStatusSuppressed = bSuppress;
}

// Until this is set to true, a link leaves identification requests unanswered and sends no
// identification of its own.
void CAsyncTcp64::SetIdentificationTrusted(uint32_t uiHandle, bool bTrusted)
{
    Platform::CRecursiveMutexGuard hold(*m_pPrivate->m_pLock);
    if (auto* pConnection = m_pPrivate->Find(uiHandle))
        pConnection->bTrusted = bTrusted;
}

// May ask the item operations for an unknown peer. If they find nothing, identification is still
// overwritten with the unknown peer, and the result is false.
bool CAsyncTcp64::GetPeerIdentification(uint32_t uiHandle, TPeerIdentification& identification)
{
    Platform::CRecursiveMutexGuard hold(*m_pPrivate->m_pLock);
    auto* pConnection = m_pPrivate->Find(uiHandle);
    if (!pConnection)
        return false;
    m_pPrivate->LookUpPeer(*pConnection);
    identification = pConnection->peer;
    return identification.bKnown;
}

// Keeps the address, so the object must live as long as the engine may use it.
void CAsyncTcp64::SetItemOperations(IItemOperations& itemOperations)
{
    Platform::CRecursiveMutexGuard hold(*m_pPrivate->m_pLock);
    m_pPrivate->m_pItemOperations = &itemOperations;
}

// Opens a listener whose accepted connections begin with its type and flow control. A failure to
// open is returned here; accepts that fail later lead to a restart and not to a callback.
bool CAsyncTcp64::StartServer(IAsyncTcp64Server* pCallback, uint32_t uiUser, uint32_t uiPort,
    uint32_t& uiHandle, uint32_t uiType, bool bFlowControl, const uint32_t* pBindAddress,
    uint32_t* pActualPort, CAsyncTcp64Error* pResult, uint32_t uiMaxAccepts, uint32_t uiMinAccepts)
{
    CPrivate& p = *m_pPrivate;
    uiHandle = 0;
    if (!p.m_bInitialised.load())
        return Fail(pResult, CAsyncTcp64Error::eNotInitialized);
    if (p.m_bShuttingDown.load())
        return Fail(pResult, CAsyncTcp64Error::eShutdownInProgress);
    if (pCallback)
        pCallback->uiInterfaceKind = 1;
    NormaliseAcceptLimits(uiMaxAccepts, uiMinAccepts);
    Platform::CRecursiveMutexGuard hold(*p.m_pLock);
    CPrivate::TConnection& listener = p.AddConnection();
    listener.bListening = true;
    listener.pCallback = pCallback;
    listener.uiUser = uiUser;
    listener.uiType = uiType;
    listener.bFlow = bFlowControl;
    listener.uiBindAddress = pBindAddress ? *pBindAddress : 0;
    listener.uiMaxAccepts = uiMaxAccepts;
    listener.uiMinAccepts = uiMinAccepts;
    listener.uiPort = uiPort & 0xFFFF;
    if (!p.OpenListener(listener, uiPort, pResult)) {
        p.Remove(listener);
        return false;
    }
    // The system's choice is kept in the record, so a restart opens the same port again.
    if (listener.uiPort == 0 && pActualPort)
        listener.uiPort = listener.pListener->GetPort();
    if (pActualPort)
        *pActualPort = listener.uiPort;
    uiHandle = listener.uiHandle;
    return true;
}

// Ends listening without a callback; connections already accepted are not touched. bSilenced makes
// the failing accepts remove the record where a restart would follow otherwise.
bool CAsyncTcp64::StopServer(uint32_t uiHandle, CAsyncTcp64Error* pResult)
{
    CPrivate& p = *m_pPrivate;
    if (!p.m_bInitialised.load())
        return Fail(pResult, CAsyncTcp64Error::eNotInitialized);
    Platform::CRecursiveMutexGuard hold(*p.m_pLock);
    auto* pListener = p.Find(uiHandle);
    if (!pListener)
        return Fail(pResult, CAsyncTcp64Error::eInvalidHandle);
    if (pListener->pRestart)
        pListener->pRestart->Cancel();
    pListener->bSilenced = true;
    p.CloseNow(*pListener);
    // While a restart is pending no accept is outstanding, so no completion would remove the
    // record.
    if (pListener->uiReceives + pListener->uiOthers == 0)
        p.Remove(*pListener);
    return true;
}

// --- dispatchers ---

void CAsyncTcp64::OnAccepted(
    IAsyncTcp64Server* pServer, uint32_t uiUser, uint32_t uiListening, uint32_t uiConnection, uint32_t)
{
    // The last parameter, the port, has no name here because the callback interface does not carry
    // it; the same goes for the methods below.
    if (pServer)
        pServer->IAsyncTcp64ServerAccepted(uiUser, uiListening, uiConnection);
}

void CAsyncTcp64::OnConnected(
    IAsyncTcp64ClientOutbound* pCallback, uint32_t uiUser, uint32_t uiConnection, uint32_t)
{
    if (pCallback)
        pCallback->IAsyncTcp64ClientOutboundConnected(uiUser, uiConnection);
}

void CAsyncTcp64::OnConnectFailed(IAsyncTcp64ClientOutbound* pCallback, uint32_t uiUser,
    uint32_t uiConnection, uint32_t, const char* pszText, uint32_t uiTextSize, const CAsyncTcp64Error& result)
{
    if (pCallback)
        pCallback->IAsyncTcp64ClientOutboundConnectFailed(uiUser, uiConnection, pszText, uiTextSize, result);
}

void CAsyncTcp64::OnClosed(IAsyncTcp64Client* pCallback, uint32_t uiUser, uint32_t uiConnection, uint32_t,
    const char* pszText, uint32_t uiTextSize, const CAsyncTcp64Error& result)
{
    if (pCallback)
        pCallback->IAsyncTcp64ClientClosed(uiUser, uiConnection, pszText, uiTextSize, result);
}

void CAsyncTcp64::OnSendBufferNotification(IAsyncTcp64Client* pCallback, uint32_t uiUser,
    uint32_t uiConnection, uint32_t, uint32_t uiBytes, uint32_t uiSendId)
{
    if (pCallback)
        pCallback->IAsyncTcp64ClientSendBufferNotification(uiUser, uiConnection, uiBytes, uiSendId);
}

void CAsyncTcp64::OnData(IAsyncTcp64Client* pCallback, uint32_t uiUser, uint32_t uiConnection, uint32_t,
    const uint8_t* pData, uint32_t uiLength)
{
    if (pCallback)
        pCallback->IAsyncTcp64ClientData(uiUser, uiConnection, pData, uiLength);
}

// --- the process-wide engine ---

CTcp& CTcp::GetInstance()
{
    // Made on first use, and thread-safe as a function-local static.
    static CTcp instance;
    return instance;
}

// False also when the engine already runs. It shares the framework lock, so its callbacks do not
// overlap with other work done under that lock.
bool CTcp::Start()
{
    CTcp& tcp = GetInstance();
    if (tcp.IsInitialised())
        return false;
    CAsyncTcp64Error result;
    return tcp.Init(
        &Synchronization::CSynchronization::GetMutex(), kDefaultKeepAliveMs, 0, false, false, &result);
}

void CTcp::Stop()
{
    GetInstance().Shutdown();
}

// Shuts down while CTcp is still whole; the base destructor's own call then finds nothing to do.
CTcp::~CTcp()
{
    Shutdown();
}

} // namespace Zeq::Ng::Connections
