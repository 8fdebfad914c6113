/*
 * Runs TCP listeners and connections over a completion port and reports what happens to them
 * through event callbacks. Public calls find a record by handle under m_connectionLock, take a
 * counted I/O context and start an operation; a worker later brings that context to OnCompletion,
 * which hands it to the method for its operation. A record stays in m_connections while operations
 * are counted on it, and whoever brings the count to zero on a finished connection removes it and
 * delivers its last event. Events are delivered with the lock released, so a callback may call
 * back into the engine. Start must succeed before Listen or Connect, and Shutdown aborts what is
 * open and waits until the table is empty before it stops the workers.
 */
#include "framework/net/ZeqAsyncSocket.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <thread>

#include "framework/net/FormatText.h"
#include "framework/net/SocketFrameReader.h"
#include "platform/TickSource.h"
#include "platform/WinError.h"
#include "platform/net/NetTimer.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpStream.h"

using Zeq::Platform::Net::CNetTimer;
using Zeq::Platform::Net::CTcpListener;
using Zeq::Platform::Net::CTcpStream;

namespace {

// The value also indexes TConnection::auiPending, so eOpCount must stay last to size that array.
// eOpResolve is counted there by hand in Connect, as a name lookup has no I/O context and does not
// pass through OnCompletion.
enum EOperation : uint32_t {
    eOpAccept = 1,
    eOpRead,
    eOpWrite,
    eOpDisconnect,
    eOpConnect,
    eOpResolve,
    eOpCount
};
enum EKind : uint32_t { eKindListener = 1, eKindAccepted = 2, eKindOutbound = 3 };
// Tells SendFrame why AllocIoContext gave no context, so that a full send queue and a closing
// connection reach the caller as different error codes.
enum EAllocRefusal : uint32_t { eRefusedSendLimit = 1, eRefusedClosing = 2 };

using Zeq::Ng::Net::FormatText;

// Either pointer may be null when the caller does not want that code.
void SetResult(uint32_t* pCode, uint32_t* pSystemCode, uint32_t uiCode, uint32_t uiSystemCode = 0)
{
    if (pCode)
        *pCode = uiCode;
    if (pSystemCode)
        *pSystemCode = uiSystemCode;
}

// Stores the codes and returns false, so an error exit can be written as a single return
// statement.
bool Fail(uint32_t* pCode, uint32_t* pSystemCode, uint32_t uiCode, uint32_t uiSystemCode = 0)
{
    SetResult(pCode, pSystemCode, uiCode, uiSystemCode);
    return false;
}

// Overwrites both codes on success too, so a caller does not read a value left from an earlier
// call.
bool Succeed(uint32_t* pCode, uint32_t* pSystemCode)
{
    SetResult(pCode, pSystemCode, CZeqAsyncSocket::eNoError);
    return true;
}

// One row per error code, found by position. A %d in pszText receives the system code; a null
// pszText makes GetErrorText fall back to its generic wording.
struct TErrorRow
{
    const char* pszName;
    const char* pszText;
};

// The error code is the index into this table, so a new row must sit at the position of its code.
// Inserting one in the middle would shift the name and text of the codes after it.
constexpr TErrorRow kErrors[] = {
    {"NoError", "No Error"},
    {"InitAlreadyInitialized", "Object was already initialzied"},
    {"WSAStartupFailed", "WSAStartup failed with error %d"},
    {"WSAConnectError", "WSAConnect failed with error %d"},
    {"WSASendFailed", "WSASend failed with error %d"},
    {"WSARecvFailed", "WSARecv failed with error %d"},
    {"CompletionPortFailed", "Creation of CompletionPort failed with error %d"},
    {"WorkerThreadFailed", "Creation of WorkerThread failed with error %d"},
    {"NotInitialized", "Object is not initialized"},
    {"OpenSocketFailed", "Creation of socket failed with error %d"},
    {"BindFailed", "Binding of socket failed with error %d"},
    {"ListenFailed", "Listening of socket failed with error %d"},
    {"SocketFailedShutdown", "Socket failed, because in shutdown"},
    {"InvalidHandle", "Invalid handle used"},
    {"InvalidNullHandle", "Invalid NULL handle used"},
    {"NoListenSocketActive", "There is no listen socket active"},
    {"UnknownConnectionType", "Unknown connection type %d"},
    {"GetHostNameFailed", "Get hostname failed with error %d"},
    {"MaxOpenConnectsReached", "Max open outstanding connects is reached %d"},
    {"EventSelectError", "Even select error %d"},
    {"ConnextExFailed", "ConnectEx failed with error %d"},
    {"DisConnectExFailed", "DisConnectEx failed with error %d"},
    {"CloseAlreadyInProgress", "Close is already in progress"},
    {"ShutdownInProgress", "Shutdown is already in progress"},
    {"MaxOpenSendBuffer", "Max open send buffers is reached %d"},
    {"BufferTooSmall", "Buffer too small"},
    {"ReferenceAlreadySet", "Reference already set"},
    {"No more Accepts posted", "No more Accepts posted. Watermark dropped to 0: %d"},
    {"End by watchdog", "Closed by watchdog: %d"},
    {"Closed by local party", "Closed by local party: %d"},
    {"Closed by local or remote party", "Closed by local party or remote party: %d"},
    {"64 bit pointer handle issue", nullptr},
    {"Tcp write queue overrun or too slow", "Tcp write queue overrun or too slow"},
};

// Event numbers start at 1, so the name of event n stands at index n - 1.
constexpr const char* kEventNames[]
    = {"eConnected", "eConnectError", "eClosed", "eListenStopped", "eData", "eSendBufferNotification"};

// Shared by Read and DisconnectSignal, which can both be the last to handle the peer's close and
// must then report the same text.
constexpr const char* kPeerClosedText
    = "::Read - Closed by other party, or acknowledged for gracefull shutdown";

uint64_t Key(CZeqAsyncSocket::HConnection hConnection)
{
    return static_cast<uint64_t>(hConnection);
}

} // namespace

// State of one listener or connection, guarded by m_connectionLock except where noted. A listener
// has pListener and no pStream; accepted and outbound connections have it the other way round. The
// record may be freed only when no counted operation refers to it, because I/O contexts hold a
// plain pointer to it.
struct CZeqAsyncSocket::TConnection
{
    // Key in m_connections and the value of the public handle. Timers and name lookups keep this
    // number instead of a pointer, so they find nothing once the record is gone.
    uint64_t uiId = 0;
    uint32_t uiKind = 0;
    std::unique_ptr<CTcpStream> pStream;
    std::unique_ptr<CTcpListener> pListener;
    std::string sRemoteText;
    uint32_t uiRemoteAddress = 0; // network byte order
    // Host byte order, unlike the address above; GetRemoteAddress converts it with htons.
    uint16_t uiRemotePort = 0;
    // For a listener the port really bound, for an accepted connection the port of its listener,
    // for an outbound one the port to connect to. It is passed along with each event of the
    // record.
    uint32_t uiPort = 0;
    // Holds the bytes when SetData was given a length; pData then points in here, so the vector
    // must not be changed without setting pData again.
    std::vector<uint8_t> dataCopy;
    void* pData = nullptr;
    uint32_t uiDataLength = 0;
    std::vector<uint8_t> referenceCopy;
    void* pReference = nullptr;
    uint32_t uiReferenceLength = 0;
    // Operations under way: contexts handed out, a running name lookup, and the extra count
    // PostFirstRead holds during eConnected. When it drops to zero on a closing connection, the
    // one who dropped it must end the record.
    uint32_t uiPending = 0;
    // The same count split by operation. It shows whether a read is already posted, how many
    // writes are queued against the send limit and whether a lookup is running.
    uint32_t auiPending[eOpCount] {};
    // Accepts posted and not yet completed. It drops as soon as AcceptSignal starts, while
    // uiPending still counts that accept until its context is released.
    uint32_t uiPendingAccepts = 0;
    // Once set it stays set: AllocIoContext refuses new operations, and the last completion ends
    // the record.
    bool bClosing = false;
    bool bDisconnectPending = false;
    // Read without the lock by the frame reader; changed under it.
    std::atomic<uint32_t> uiType {0};
    // 1 after a keep-alive request was sent by the timer and is unanswered, 2 after a reply came
    // in. OnTimer chooses between asking again and giving up by it.
    uint32_t uiKeepAliveState = 0;
    // Set before the abort in OnTimer, so that whichever completion comes last reports
    // eEndByWatchdog and not an ordinary close.
    bool bClosedByWatchdog = false;
    // The read ended with the peer's orderly close.
    bool bPeerClosed = false;
    // No read is posted while set; with none under way nothing may be
    // pending at all, which alone does not end the connection.
    bool bReceivePaused = false;
    EventCallback pCallback = nullptr;
    void* pCallbackContext = nullptr;
    // The first write error is kept and later ones are ignored, since those tend to be mere
    // consequences. It is reported with the final event.
    uint32_t uiLastError = 0;
    uint32_t uiBindAddress = 0;
    // Tick of the last keep-alive reply, the start of the silence that OnTimer measures.
    uint32_t uiLastReplyTick = 0;
    uint32_t uiLastKeepAliveTick = 0;
    std::unique_ptr<CNetTimer> pTimer;
    // The accept context posted in each slot, or null for a slot PostAccepts may fill.
    TIoContext* apAccepts[kAcceptSlots] {};
    // Bytes a callback returned through PassBackReceived; Read takes them out and parses them
    // before it posts the next read.
    std::string sPassedBack;

    // With a length the bytes are copied and the record owns them. With length 0 the pointer
    // itself is kept and handed back in events, and whatever it points to remains the caller's to
    // keep alive.
    void SetData(void* p, uint32_t uiLength)
    {
        if (uiLength != 0 && p) {
            dataCopy.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + uiLength);
            pData = dataCopy.data();
        } else {
            pData = p;
        }
        uiDataLength = uiLength;
    }
    // Same ownership rule as SetData: a length means a private copy, length 0 keeps the bare
    // pointer. Calling it with null and 0 clears the reference and drops an earlier copy.
    void SetReference(void* p, uint32_t uiLength)
    {
        if (uiLength != 0 && p) {
            referenceCopy.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + uiLength);
            pReference = referenceCopy.data();
        } else {
            referenceCopy.clear();
            pReference = p;
        }
        uiReferenceLength = uiLength;
    }
};

// One operation under way, with its buffer. Between AllocIoContext and ReleaseIoContext it is a
// raw pointer travelling through the completion port; at rest it is owned by m_freeContexts.
struct CZeqAsyncSocket::TIoContext
{
    uint32_t uiOperation = 0;
    // Stays valid while the context is out, because the context is counted in the record's
    // uiPending.
    TConnection* pConnection = nullptr;
    int iSlot = -1;
    // Not cleared between uses: every byte sent is written first, and a read
    // hands on only what it received.
    std::unique_ptr<uint8_t[]> pBuffer;
    // Real size of pBuffer, which may exceed uiLength when a recycled context serves a smaller
    // request.
    uint32_t uiCapacity = 0;
    // Size asked for by the current use. The pool statistics add and subtract this value, so it
    // must not change while the context is out.
    uint32_t uiLength = 0;
    // Keeps the part of a frame received so far. Read posts the same context again, and that is
    // how a frame split over several reads is put together.
    Zeq::Ng::Net::CSocketFrameReader reader;
    // Marks a write whose sender gave a tag; without it WriteSignal sends no notification, so a
    // tag of 0 remains usable.
    bool bHasTag = false;
    uint32_t uiTag = 0;
    // The socket waiting to be filled by an accept; AcceptSignal moves it into the new
    // connection's record.
    std::unique_ptr<CTcpStream> pAcceptStream;

    uint8_t* Data() { return pBuffer.get(); }
};

// Connects the frame reader of a connection's read to the engine.
class CZeqAsyncSocket::CReadHandler : public Zeq::Ng::Net::ISocketFrameHandler
{
public:
    CReadHandler(CZeqAsyncSocket& engine, TConnection& connection)
        : m_engine(engine)
        , m_connection(connection)
    {
    }
    uint32_t GetConnectionType() override { return m_connection.uiType.load(); }
    // Decides the framing of an undecided connection from its first header. A length of 0
    // announces a control frame, which makes it type 1, starts the watchdog and sends a keep-alive
    // request; any other length, say 12, makes it type 2.
    void OnHeader(uint32_t uiLength) override
    {
        // A data header on a connection whose framing is decided changes
        // nothing: no lock for it.
        const uint32_t uiDecided = m_connection.uiType.load();
        if (uiLength != 0 && (uiDecided == 1 || uiDecided == 2))
            return;
        std::lock_guard guard(m_engine.m_connectionLock);
        // Read again under the lock, because SetConnectionType may have changed the type since the
        // check above.
        const uint32_t uiType = m_connection.uiType.load();
        if (uiLength == 0) {
            if (uiType == 0) {
                m_connection.uiType = 1;
                m_engine.ArmWatchdog(m_connection);
                m_engine.SendControlFrame(m_connection, 1);
            }
        } else if (uiType != 1) {
            m_connection.uiType = 2;
        }
    }
    // Type 1 is a keep-alive request and is answered with type 2. Type 2 is the answer to our own
    // request and restarts the silence measured by OnTimer. Any other type stops the watchdog for
    // this connection.
    void OnControlFrame(uint8_t byFrameType) override
    {
        std::lock_guard guard(m_engine.m_connectionLock);
        if (byFrameType == 1) {
            m_engine.SendControlFrame(m_connection, 2);
        } else if (byFrameType == 2) {
            m_connection.uiKeepAliveState = 2;
            m_connection.uiLastReplyTick = Zeq::Platform::GetTickCount();
        } else {
            m_engine.KillTimer(m_connection);
        }
    }
    // Runs the user's callback on the worker with no lock held. The payload pointer belongs to the
    // reader, so a callback that needs the bytes later should copy them.
    void OnFrame(uint8_t, const uint8_t* pPayload, uint32_t uiLength) override
    {
        m_engine.Dispatch(m_connection, eData, pPayload, uiLength, 0, 0, 0);
    }

private:
    CZeqAsyncSocket& m_engine;
    TConnection& m_connection;
};

CZeqAsyncSocket::CZeqAsyncSocket() = default;

// Blocks until the last event of each open connection has been delivered, because Shutdown waits
// for the table to empty.
CZeqAsyncSocket::~CZeqAsyncSocket()
{
    Shutdown();
}

// The instance is built on the first call, and the language makes that safe when several threads
// call at once. It is not started here; a caller still has to use one of the Start methods.
CZeqAsyncSocket& CZeqAsyncSocket::GetInstance()
{
    static CZeqAsyncSocketST instance;
    return instance;
}

// Starts without an engine callback, so events arrive only for listeners and connections that
// bring their own. The defaults mean the standard worker count, no send limit (-1) and no send
// notifications.
bool CZeqAsyncSocket::Start(uint32_t* pCode, uint32_t* pSystemCode)
{
    return Start(nullptr, nullptr, kDefaultKeepAliveMs, 0, -1, false, pCode, pSystemCode);
}

bool CZeqAsyncSocket::Start(
    ShortEventCallback pCallback, void* pContext, uint32_t* pCode, uint32_t* pSystemCode)
{
    return Start(pCallback, pContext, kDefaultKeepAliveMs, 0, -1, false, pCode, pSystemCode);
}

bool CZeqAsyncSocket::Start(ShortEventCallback pCallback, void* pContext, uint32_t uiKeepAliveMs,
    uint32_t uiWorkers, int32_t iSendLimit, bool bSendNotifications, uint32_t* pCode, uint32_t* pSystemCode)
{
    return StartWith(pCallback, nullptr, pContext, uiKeepAliveMs, uiWorkers, iSendLimit, bSendNotifications,
        pCode, pSystemCode);
}

bool CZeqAsyncSocket::StartEx(EventCallback pCallback, void* pContext, uint32_t* pCode, uint32_t* pSystemCode)
{
    return StartEx(pCallback, pContext, kDefaultKeepAliveMs, 0, -1, false, pCode, pSystemCode);
}

bool CZeqAsyncSocket::StartEx(EventCallback pCallback, void* pContext, uint32_t uiKeepAliveMs,
    uint32_t uiWorkers, int32_t iSendLimit, bool bSendNotifications, uint32_t* pCode, uint32_t* pSystemCode)
{
    return StartWith(nullptr, pCallback, pContext, uiKeepAliveMs, uiWorkers, iSendLimit, bSendNotifications,
        pCode, pSystemCode);
}

// Common end of the Start and StartEx overloads, each of which passes at most one of the two
// callbacks. The callbacks are stored after Init succeeded, so a second start on a running engine
// fails and leaves its callbacks as they were.
bool CZeqAsyncSocket::StartWith(ShortEventCallback pShortCallback, EventCallback pCallback, void* pContext,
    uint32_t uiKeepAliveMs, uint32_t uiWorkers, int32_t iSendLimit, bool bSendNotifications, uint32_t* pCode,
    uint32_t* pSystemCode)
{
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    if (!Init(uiKeepAliveMs, uiWorkers, iSendLimit, pContext, uiCode, uiSystemCode))
        return Fail(pCode, pSystemCode, uiCode, uiSystemCode);
    m_pShortCallback = pShortCallback;
    m_pCallback = pCallback;
    m_bSendNotifications = bSendNotifications;
    return Succeed(pCode, pSystemCode);
}

// Starts the workers and stores the settings. Zero workers selects the default number and anything
// above 16 is cut, so a request for 40 runs 16.
bool CZeqAsyncSocket::Init(uint32_t uiKeepAliveMs, uint32_t uiWorkers, int32_t iSendLimit, void* pContext,
    uint32_t& uiCode, uint32_t& uiSystemCode)
{
    // A failed start changes nothing, a running engine included; the
    // settings are stored only once the threads run.
    if (m_bInitialised.load()) {
        uiCode = eInitAlreadyInitialized;
        uiSystemCode = 0;
        return false;
    }
    if (uiWorkers == 0)
        uiWorkers = Zeq::Platform::Net::CCompletionPort::kDefaultWorkers;
    if (uiWorkers > 16)
        uiWorkers = 16;
    if (!m_port.Start(uiWorkers, "ZeqSockWorker", *this, uiSystemCode)) {
        uiCode = eWorkerThreadFailed;
        return false;
    }
    m_pContext = pContext;
    m_uiKeepAliveMs = uiKeepAliveMs;
    m_iSendLimit = iSendLimit;
    BuildLocalAddressTable();
    m_bStopping = false;
    // Set last, because Listen, Connect and SetConnectionType take this flag as leave to use the
    // port.
    m_bInitialised = true;
    return true;
}

void CZeqAsyncSocket::BuildLocalAddressTable()
{
    m_pLocalAddresses.reset();
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0)
        return;
    auto pTable = std::make_unique<std::vector<TLocalAddress>>();
    for (ifaddrs* p = pList; p; p = p->ifa_next) {
        // An interface may be listed without an address, so the pointer is tested before its
        // family is read.
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET)
            continue;
        const uint32_t uiAddress = reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr;
        if (uiAddress == 0 || uiAddress == htonl(INADDR_LOOPBACK))
            continue;
        // Mask and broadcast address start at 0 and stay so when the interface reports none.
        // Addresses are kept in network byte order.
        TLocalAddress row {uiAddress, if_nametoindex(p->ifa_name), 0, 0};
        if (p->ifa_netmask)
            row.uiMask = reinterpret_cast<sockaddr_in*>(p->ifa_netmask)->sin_addr.s_addr;
        if ((p->ifa_flags & IFF_BROADCAST) && p->ifa_broadaddr)
            row.uiBroadcast = reinterpret_cast<sockaddr_in*>(p->ifa_broadaddr)->sin_addr.s_addr;
        pTable->push_back(row);
    }
    freeifaddrs(pList);
    m_pLocalAddresses = std::move(pTable);
}

// Aborts the open sockets, waits for the records to end through their own completions, then stops
// the workers. The wait depends on those workers, so it must not be called from an event callback.
// Returns true at once when the engine is not running.
bool CZeqAsyncSocket::Shutdown()
{
    if (!m_bInitialised.load())
        return true;
    // Set before the lock is taken, so that Listen and Connect turn new work away and a completion
    // that leaves a paused connection idle knows it has to end it.
    m_bStopping = true;
    {
        Lock lock(m_connectionLock);
        for (auto& [uiId, pConnection] : m_connections) {
            AbortSocket(*pConnection);
            // A lookup cannot be aborted through the socket. The mark makes OnResolved end the
            // record instead of starting a connect.
            if (pConnection->auiPending[eOpResolve] != 0)
                pConnection->bClosing = true;
            // Only queues the end event and erases nothing, so the loop over m_connections stays
            // valid.
            EndIfIdle(*pConnection, "Shutdown = IMMEDIATE CLOSE", eShutdownInProgress);
        }
        // The wait releases the lock, which the workers need to end the records. EndRecord signals
        // when the last one has gone.
        m_allReleased.wait(lock, [this] { return m_connections.empty(); });
    }
    // Must come after the wait: the workers deliver the completions that empty the table. After it
    // the queue and the spare contexts can be cleared without the lock.
    m_port.Stop();
    m_events.clear();
    m_freeContexts.clear();
    m_pLocalAddresses.reset();
    m_bInitialised = false;
    m_bStopping = false;
    return true;
}

// Null before a start, after Shutdown and when the interfaces could not be read. The table is
// freed by Shutdown, so the pointer must not be kept beyond it.
const std::vector<CZeqAsyncSocket::TLocalAddress>* CZeqAsyncSocket::GetLocalAddresses() const
{
    return m_pLocalAddresses.get();
}

// Copies the counters under the lock, so the values in use and their peaks belong to the same
// moment.
void CZeqAsyncSocket::GetPoolStatistics(TPoolStatistics& statistics) const
{
    std::lock_guard guard(m_connectionLock);
    statistics = m_pool;
}

const char* CZeqAsyncSocket::GetErrorName(uint32_t uiCode)
{
    return uiCode < std::size(kErrors) ? kErrors[uiCode].pszName : "UnknownError";
}

// Puts the system code into the text of the row. Codes beyond the table and rows without a text
// get the generic wording, for example "Unknown Error 99 with code 5".
std::string CZeqAsyncSocket::GetErrorText(uint32_t uiCode, uint32_t uiSystemCode)
{
    if (uiCode >= std::size(kErrors) || !kErrors[uiCode].pszText)
        return FormatText(
            "Unknown Error %d with code %d", static_cast<int>(uiCode), static_cast<int>(uiSystemCode));
    return Zeq::Ng::Net::FillNumber(kErrors[uiCode].pszText, static_cast<int>(uiSystemCode));
}

// Event 1 gives the first name and event 6 the last; 0 and anything higher give "Unknown".
const char* CZeqAsyncSocket::GetEventName(uint32_t uiEvent)
{
    return uiEvent >= 1 && uiEvent <= std::size(kEventNames) ? kEventNames[uiEvent - 1] : "Unknown";
}

// --- records and contexts (connection lock held) ---

CZeqAsyncSocket::TConnection* CZeqAsyncSocket::Find(HConnection hConnection)
{
    auto it = m_connections.find(Key(hConnection));
    return it == m_connections.end() ? nullptr : it->second.get();
}

// Returns 0 when the record was found, else the error code to report, so callers can test and keep
// the code in one if. pConnection is left untouched for HConnection::None.
uint32_t CZeqAsyncSocket::Lookup(HConnection hConnection, TConnection*& pConnection)
{
    if (hConnection == HConnection::None)
        return static_cast<uint32_t>(eInvalidNullHandle);
    pConnection = Find(hConnection);
    return pConnection ? 0u : static_cast<uint32_t>(eInvalidHandle);
}

// Numbers count up, so a handle kept after its connection ended finds nothing instead of hitting a
// later connection. The map owns the record, yet its address does not move, and references taken
// before the call stay good.
CZeqAsyncSocket::HConnection CZeqAsyncSocket::AddConnection(std::unique_ptr<TConnection> pConnection)
{
    const uint64_t uiId = m_uiNextHandle++;
    pConnection->uiId = uiId;
    m_connections.emplace(uiId, std::move(pConnection));
    return static_cast<HConnection>(uiId);
}

// Hands out a context counted on the connection, or null with the reason. Each one must come back
// through ReleaseIoContext exactly once, or the record would never reach zero and Shutdown would
// wait forever.
CZeqAsyncSocket::TIoContext* CZeqAsyncSocket::AllocIoContext(
    TConnection& connection, uint32_t uiOperation, uint32_t uiLength, uint32_t& uiReason)
{
    if (connection.bClosing) {
        uiReason = eRefusedClosing;
        return nullptr;
    }
    // The count is compared before the new write is added: with a limit of 10, a write is accepted
    // while 10 are pending and refused once 11 are. Keep-alive frames are writes too and fall
    // under the same limit. -1 switches the check off.
    if (uiOperation == eOpWrite && m_iSendLimit != -1
        && connection.auiPending[eOpWrite] > static_cast<uint32_t>(m_iSendLimit)) {
        uiReason = eRefusedSendLimit;
        return nullptr;
    }
    TIoContext* pContext = nullptr;
    if (m_freeContexts.empty()) {
        pContext = new TIoContext;
    } else {
        // The list gives up ownership here; from now on the raw pointer is the only hold on the
        // context.
        pContext = m_freeContexts.back().release();
        m_freeContexts.pop_back();
    }
    pContext->uiOperation = uiOperation;
    pContext->pConnection = &connection;
    // A recycled buffer is replaced only when it is too small: capacity 4096 serves a request for
    // 100 bytes as it is, while one for 5000 allocates anew.
    if (pContext->uiCapacity < uiLength) {
        pContext->pBuffer.reset(new uint8_t[uiLength]);
        pContext->uiCapacity = uiLength;
    }
    pContext->uiLength = uiLength;
    ++connection.uiPending;
    ++connection.auiPending[uiOperation];
    if (uiOperation == eOpDisconnect)
        connection.bDisconnectPending = true;
    ++m_pool.uiContextsInUse;
    m_pool.uiBytesInUse += sizeof(TIoContext) + uiLength;
    m_pool.uiContextsPeak = std::max(m_pool.uiContextsPeak, m_pool.uiContextsInUse);
    m_pool.uiBytesPeak = std::max(m_pool.uiBytesPeak, m_pool.uiBytesInUse);
    return pContext;
}

// Takes the context off the counts, then recycles or deletes it, so the caller must not touch it
// afterwards. The result is what remains under way; at 0 no further completion will come and the
// caller has to decide about ending the record.
uint32_t CZeqAsyncSocket::ReleaseIoContext(TIoContext* pContext, TConnection& connection)
{
    --connection.uiPending;
    --connection.auiPending[pContext->uiOperation];
    if (pContext->uiOperation == eOpDisconnect)
        connection.bDisconnectPending = false;
    --m_pool.uiContextsInUse;
    m_pool.uiBytesInUse -= sizeof(TIoContext) + pContext->uiLength;
    // Limits both the number of spare contexts and the size of their buffers, so one burst of
    // large sends does not hold its memory until Shutdown.
    if (m_freeContexts.size() < kKeptContexts && pContext->uiCapacity <= kKeptBuffer) {
        // What belongs to one use is wiped before the context is kept. A tag left behind would
        // cause a false notification, and a half-read frame in the reader would be joined to
        // another connection's data.
        pContext->iSlot = -1;
        pContext->bHasTag = false;
        pContext->uiTag = 0;
        pContext->pAcceptStream.reset();
        pContext->reader.Reset();
        m_freeContexts.emplace_back(pContext);
    } else {
        delete pContext;
    }
    return connection.uiPending;
}

// Closes only the transport. The record stays in the table, and the operations still under way end
// it as their completions arrive.
void CZeqAsyncSocket::AbortSocket(TConnection& connection)
{
    if (connection.pStream)
        connection.pStream->Abort();
    if (connection.pListener)
        connection.pListener->Close();
}

// --- event delivery ---

void CZeqAsyncSocket::DispatchEvent(const TEventArgs& args)
{
    void* pContext = args.pConnectionContext ? args.pConnectionContext : m_pContext;
    if (args.pConnectionCallback) {
        args.pConnectionCallback(pContext, this, args.uiEvent, args.uiPort, args.hConnection, args.pData,
            args.uiDataLength, args.pReference, args.uiReferenceLength, args.pBuffer, args.uiBufferLength,
            args.uiTag, args.uiCode, args.uiSystemCode);
    } else if (m_pShortCallback) {
        m_pShortCallback(pContext, this, args.uiEvent, args.uiPort, args.hConnection, args.pData,
            args.uiDataLength, args.pReference, args.uiReferenceLength, args.pBuffer, args.uiBufferLength,
            args.uiTag);
    } else if (m_pCallback) {
        m_pCallback(pContext, this, args.uiEvent, args.uiPort, args.hConnection, args.pData,
            args.uiDataLength, args.pReference, args.uiReferenceLength, args.pBuffer, args.uiBufferLength,
            args.uiTag, args.uiCode, args.uiSystemCode);
    }
}

// Reads the record without the lock, so the caller must hold a counted operation on it or own it,
// as EndRecord does.
void CZeqAsyncSocket::Dispatch(const TConnection& connection, uint32_t uiEvent, const void* pBuffer,
    uint32_t uiLength, uint32_t uiTag, uint32_t uiCode, uint32_t uiSystemCode)
{
    DispatchEvent(TEventArgs {connection.pCallback, connection.pCallbackContext, uiEvent, connection.uiPort,
        static_cast<HConnection>(connection.uiId), connection.pData, connection.uiDataLength,
        connection.pReference, connection.uiReferenceLength, pBuffer, uiLength, uiTag, uiCode, uiSystemCode});
}

// The length passed along includes the closing zero, so an empty text arrives with length 1. Other
// threads may change the record during the call; callers must look at bClosing and the counts
// again afterwards.
void CZeqAsyncSocket::DeliverEvent(Lock& lock, TConnection& connection, uint32_t uiEvent,
    const std::string& sText, uint32_t uiCode, uint32_t uiSystemCode)
{
    // The caller keeps an operation counted, so the record outlives the call.
    lock.unlock();
    Dispatch(
        connection, uiEvent, sText.c_str(), static_cast<uint32_t>(sText.size() + 1), 0, uiCode, uiSystemCode);
    lock.lock();
}

// Removes the record and delivers its final event. The reference is dead when this returns, so
// callers leave right after it. It expects the record to be in the table and nothing to be pending
// on it.
void CZeqAsyncSocket::EndRecord(Lock& lock, TConnection& connection, uint32_t uiEvent,
    const std::string& sText, uint32_t uiCode, uint32_t uiSystemCode, bool bNoText)
{
    KillTimer(connection);
    auto it = m_connections.find(connection.uiId);
    // Taken out of the table before the callback runs: a call with this handle from inside it gets
    // eInvalidHandle, and no other thread can end the record a second time. The local owner keeps
    // pData and pReference alive until the event has returned.
    std::unique_ptr<TConnection> pOwned = std::move(it->second);
    m_connections.erase(it);
    lock.unlock();
    // Failed lookups and connects that could not be started give the callback a null buffer with
    // length 0, unlike an empty text.
    if (bNoText)
        Dispatch(*pOwned, uiEvent, nullptr, 0, 0, uiCode, uiSystemCode);
    else
        Dispatch(*pOwned, uiEvent, sText.c_str(), static_cast<uint32_t>(sText.size() + 1), 0, uiCode,
            uiSystemCode);
    pOwned.reset();
    lock.lock();
    if (m_connections.empty())
        m_allReleased.notify_all();
}

// Used when a connection must end but no operation is left to bring a completion. The event goes
// through the port, so the callback runs on a worker and not inside the caller's own call. The
// record remains in the table until then.
void CZeqAsyncSocket::QueueEndEvent(
    TConnection& connection, uint32_t uiEvent, const char* sText, uint32_t uiCode, uint32_t uiSystemCode)
{
    KillTimer(connection);
    TQueuedEvent event {uiEvent, connection.uiId, {}, uiCode, uiSystemCode};
    // A text longer than the event's fixed field is cut and still ends with a zero.
    std::snprintf(event.sText, sizeof(event.sText), "%s", sText);
    m_events.push_back(event);
    // The address of the queue serves as a marker that OnCompletion can tell from an I/O context.
    // One marker is posted for each queued event.
    m_port.Post(&m_events, 0, 0);
}

void CZeqAsyncSocket::EndIfIdle(TConnection& connection, const char* sText, uint32_t uiCode)
{
    // Only a paused connection can have nothing under way: no completion
    // would ever bring its end.
    if (!connection.bReceivePaused || connection.bClosing || connection.uiPending != 0
        || connection.uiPendingAccepts != 0)
        return;
    // Also keeps a second call from queueing another end for the same record.
    connection.bClosing = true;
    QueueEndEvent(connection, eClosed, sText, uiCode, 0);
}

void CZeqAsyncSocket::EndIfStopping(TConnection& connection)
{
    // A shutdown that found this I/O under way left the end to it.
    if (m_bStopping.load())
        EndIfIdle(connection, "Shutdown = IMMEDIATE CLOSE", eShutdownInProgress);
}

// Handles one queued event per marker. The event is copied and removed first, because EndRecord
// releases the lock and the queue may change meanwhile.
void CZeqAsyncSocket::DeliverEndEvent()
{
    Lock lock(m_connectionLock);
    if (m_events.empty())
        return;
    const TQueuedEvent event = m_events.front();
    m_events.pop_front();
    TConnection* pConnection = Find(static_cast<HConnection>(event.uiConnection));
    if (pConnection)
        EndRecord(lock, *pConnection, event.uiEvent, event.sText, event.uiCode, event.uiSystemCode);
}

// --- completions ---

void CZeqAsyncSocket::OnCompletion(void* pContext, uint32_t uiBytes, uint32_t uiError)
{
    if (pContext == &m_events) {
        DeliverEndEvent();
        return;
    }
    auto* pIo = static_cast<TIoContext*>(pContext);
    if (pIo->uiOperation == eOpRead) {
        Read(pIo, uiBytes, uiError);
        return;
    }
    Lock lock(m_connectionLock);
    switch (pIo->uiOperation) {
    case eOpAccept:
        AcceptSignal(lock, pIo, uiError);
        break;
    case eOpWrite:
        WriteSignal(lock, pIo, uiBytes, uiError);
        break;
    case eOpDisconnect:
        DisconnectSignal(lock, pIo);
        break;
    case eOpConnect:
        ConnectSignal(lock, pIo, uiError);
        break;
    default:
        break;
    }
}

// --- listening and accepting ---

bool CZeqAsyncSocket::Listen(uint16_t uiPort, void* pData, uint32_t uiDataLength, HConnection& hListener,
    uint32_t uiType, const uint32_t* pBindAddress, uint16_t* pActualPort, uint32_t* pCode,
    uint32_t* pSystemCode, EventCallback pCallback, void* pCallbackContext)
{
    hListener = HConnection::None;
    if (!m_bInitialised.load())
        return Fail(pCode, pSystemCode, eNotInitialized);
    if (m_bStopping.load())
        return Fail(pCode, pSystemCode, eShutdownInProgress);
    auto pListener = std::make_unique<TConnection>();
    pListener->uiKind = eKindListener;
    pListener->uiType = uiType;
    pListener->pCallback = pCallback;
    pListener->pCallbackContext = pCallbackContext;
    pListener->SetData(pData, uiDataLength);
    pListener->uiBindAddress = pBindAddress ? *pBindAddress : 0;
    pListener->pListener = std::make_unique<CTcpListener>(m_port);
    CTcpListener::EStep eStep = CTcpListener::EStep::None;
    uint32_t uiError = 0;
    // Done before the record enters the table, so a failure only drops a local object and needs
    // neither the lock nor an end event.
    if (!pListener->pListener->Open(pListener->uiBindAddress, uiPort, kAcceptSlots, eStep, uiError)) {
        const uint32_t uiCode = eStep == CTcpListener::EStep::Open ? eOpenSocketFailed
            : eStep == CTcpListener::EStep::Bind                   ? eBindFailed
                                                                   : eListenFailed;
        return Fail(pCode, pSystemCode, uiCode, uiError);
    }
    // Read back from the socket, because a request for port 0 leaves the choice to the system.
    pListener->uiPort = pListener->pListener->GetPort();
    if (pActualPort)
        *pActualPort = static_cast<uint16_t>(pListener->uiPort);
    // Accepts can complete as soon as they are posted, but AcceptSignal waits for this lock, so
    // the handle is written before the first connection is announced.
    Lock lock(m_connectionLock);
    TConnection& listener = *pListener;
    hListener = AddConnection(std::move(pListener));
    PostAccepts(listener);
    return Succeed(pCode, pSystemCode);
}

// Fills the empty slots and leaves the occupied ones alone, so it serves both the first posting
// and later refills. A refused context means that the listener is closing, and no further slot is
// tried.
void CZeqAsyncSocket::PostAccepts(TConnection& listener)
{
    for (uint32_t uiSlot = 0; uiSlot < kAcceptSlots; ++uiSlot) {
        if (listener.apAccepts[uiSlot])
            continue;
        uint32_t uiReason = 0;
        TIoContext* pContext = AllocIoContext(listener, eOpAccept, 0, uiReason);
        if (!pContext)
            return;
        pContext->iSlot = static_cast<int>(uiSlot);
        pContext->pAcceptStream = std::make_unique<CTcpStream>(m_port);
        // Slot and count are entered before the accept starts, so they already match when its
        // completion is handled.
        listener.apAccepts[uiSlot] = pContext;
        ++listener.uiPendingAccepts;
        listener.pListener->Accept(*pContext->pAcceptStream, pContext);
    }
}

// Handles a finished accept: frees its slot, then either counts a failure or turns the socket into
// a connection. The accept's context stays counted on the listener until the end, which keeps the
// listener's record alive through the eConnected callback.
void CZeqAsyncSocket::AcceptSignal(Lock& lock, TIoContext* pContext, uint32_t uiError)
{
    TConnection& listener = *pContext->pConnection;
    listener.apAccepts[pContext->iSlot] = nullptr;
    --listener.uiPendingAccepts;
    if (uiError != 0) {
        // A failed accept is dropped quietly while others are posted. After StopListen they all
        // fail in turn; with four left, three end here and the last one goes on to report
        // eListenStopped.
        if (listener.uiPendingAccepts > 0) {
            ReleaseIoContext(pContext, listener);
            return;
        }
        listener.pListener->Close();
        listener.bClosing = true;
        // Not zero when another worker is still announcing a connection from this listener; that
        // worker then ends the record at the bottom of this method.
        if (ReleaseIoContext(pContext, listener) == 0) {
            EndRecord(lock, listener, eListenStopped,
                FormatText("Plek 1-WaterMark = 0 - [%d,%d,%d,%d,%d,%d], LastError = %d",
                    listener.uiPendingAccepts, listener.bClosing, listener.bDisconnectPending,
                    listener.uiType.load(), listener.uiKeepAliveState, listener.bClosedByWatchdog, uiError),
                eNoMoreAcceptsPosted, uiError);
        }
        return;
    }

    auto pAccepted = std::make_unique<TConnection>();
    pAccepted->uiKind = eKindAccepted;
    pAccepted->uiPort = listener.uiPort;
    pAccepted->uiType = listener.uiType.load();
    pAccepted->pCallback = listener.pCallback;
    pAccepted->pCallbackContext = listener.pCallbackContext;
    // Copies the listener's data if it was given with a length, so the connection does not depend
    // on the listener living on.
    pAccepted->SetData(listener.pData, listener.uiDataLength);
    pAccepted->pStream = std::move(pContext->pAcceptStream);
    uint32_t uiIgnored = 0;
    pAccepted->pStream->SetNoDelay(uiIgnored);
    if (pAccepted->pStream->GetRemote(pAccepted->uiRemoteAddress, pAccepted->uiRemotePort))
        pAccepted->sRemoteText = Zeq::Platform::Net::FormatIpv4(pAccepted->uiRemoteAddress);
    TConnection& accepted = *pAccepted;
    // Entered before the event is raised, so the callback can already send on the handle it
    // receives.
    AddConnection(std::move(pAccepted));
    // Refilled before the user's callback runs, so a slow eConnected handler does not leave the
    // port without waiting accepts.
    if (listener.uiPendingAccepts < kAcceptRefillMark && !listener.bClosing && listener.pListener->IsOpen())
        PostAccepts(listener);

    PostFirstRead(lock, accepted, nullptr);

    // The listener may have been stopped while the callback ran. If this was its last operation,
    // nobody else will report the stop.
    if (ReleaseIoContext(pContext, listener) == 0 && listener.uiPendingAccepts == 0) {
        listener.bClosing = true;
        EndRecord(lock, listener, eListenStopped,
            FormatText("AcceptSignal - [%d,%d,%d,%d,%d,%d]", listener.uiPendingAccepts, listener.bClosing,
                listener.bDisconnectPending, listener.uiType.load(), listener.uiKeepAliveState,
                listener.bClosedByWatchdog),
            eNoMoreAcceptsPosted, 0);
    }
}

// Closes the listening socket; connections already accepted go on. The posted accepts then fail
// and the last of them raises eListenStopped. With nothing under way that event is queued here.
bool CZeqAsyncSocket::StopListen(HConnection hListener, uint32_t* pCode, uint32_t* pSystemCode)
{
    if (hListener == HConnection::None)
        return Fail(pCode, pSystemCode, eInvalidNullHandle);
    if (!m_bInitialised.load())
        return Fail(pCode, pSystemCode, eNotInitialized);
    Lock lock(m_connectionLock);
    TConnection* pListener = Find(hListener);
    if (!pListener || !pListener->pListener)
        return Fail(pCode, pSystemCode, eInvalidHandle);
    if (pListener->bClosing) {
        pListener->pListener->Close();
        return Fail(pCode, pSystemCode, eShutdownInProgress);
    }
    if (!pListener->pListener->IsOpen())
        return Fail(pCode, pSystemCode, eNoListenSocketActive, pListener->uiPort);
    pListener->pListener->Close();
    if (pListener->uiPendingAccepts == 0 && pListener->uiPending == 0) {
        pListener->bClosing = true;
        QueueEndEvent(*pListener, eListenStopped, "", 0, 0);
    }
    return Succeed(pCode, pSystemCode);
}

// --- connecting ---

bool CZeqAsyncSocket::Connect(const char* sHost, uint16_t uiPort, void* pReference,
    uint32_t uiReferenceLength, uint32_t uiType, HConnection& hConnection, const uint32_t* pBindAddress,
    uint32_t* pCode, uint32_t* pSystemCode, EventCallback pCallback, void* pCallbackContext)
{
    hConnection = HConnection::None;
    if (!m_bInitialised.load())
        return Fail(pCode, pSystemCode, eNotInitialized);
    if (m_bStopping.load())
        return Fail(pCode, pSystemCode, eShutdownInProgress);
    if (uiType < 1 || uiType > 4)
        return Fail(pCode, pSystemCode, eUnknownConnectionType, uiType);
    auto pNew = std::make_unique<TConnection>();
    pNew->uiKind = eKindOutbound;
    pNew->uiType = uiType;
    pNew->uiPort = uiPort;
    pNew->pCallback = pCallback;
    pNew->pCallbackContext = pCallbackContext;
    pNew->SetReference(pReference, uiReferenceLength);
    pNew->uiBindAddress = pBindAddress ? *pBindAddress : 0;
    pNew->pStream = std::make_unique<CTcpStream>(m_port);
    const std::string sHostText = sHost ? sHost : "";
    uint32_t uiAddress = 0;
    const bool bAddress = Zeq::Platform::Net::ParseIpv4(sHostText, uiAddress);

    Lock lock(m_connectionLock);
    TConnection& connection = *pNew;
    const HConnection hNew = AddConnection(std::move(pNew));
    // A numeric address is connected at once, without a lookup.
    if (bAddress) {
        uint32_t uiCode = 0;
        uint32_t uiSystemCode = 0;
        if (!StartConnection(lock, connection, uiAddress, uiCode, uiSystemCode)) {
            // The start fails before anything is posted, so the record can be erased directly. The
            // reference into it is dead after this line.
            m_connections.erase(Key(hNew));
            return Fail(pCode, pSystemCode, uiCode, uiSystemCode);
        }
    } else {
        // Counted by hand, as there is no context for it; OnResolved takes it off again.
        ++connection.uiPending;
        ++connection.auiPending[eOpResolve];
        const uint64_t uiId = Key(hNew);
        // The callback keeps the number and not the record's address, and looks the record up
        // again under the lock.
        m_port.Resolve(sHostText, [this, uiId](uint32_t uiError, const std::vector<uint32_t>& addresses) {
            OnResolved(uiId, uiError, addresses);
        });
    }
    // Written while the lock is held, so the caller has the handle before any event for it can be
    // raised.
    hConnection = hNew;
    return Succeed(pCode, pSystemCode);
}

// Opens, binds and connects the stream. The unnamed Lock shows that the caller must hold the
// connection lock. On false nothing has been posted and the caller has to remove the record.
bool CZeqAsyncSocket::StartConnection(
    Lock&, TConnection& connection, uint32_t uiAddressNet, uint32_t& uiCode, uint32_t& uiSystemCode)
{
    uint32_t uiError = 0;
    if (!connection.pStream->OpenAndBind(connection.uiBindAddress, uiError)) {
        uiCode = eBindFailed;
        uiSystemCode = uiError;
        return false;
    }
    connection.pStream->SetNoDelay(uiError);
    connection.uiRemoteAddress = uiAddressNet;
    connection.uiRemotePort = static_cast<uint16_t>(connection.uiPort);
    connection.sRemoteText = Zeq::Platform::Net::FormatIpv4(uiAddressNet);
    uint32_t uiReason = 0;
    TIoContext* pContext = AllocIoContext(connection, eOpConnect, 0, uiReason);
    if (!pContext) {
        uiCode = eSocketFailedShutdown;
        uiSystemCode = 0;
        return false;
    }
    connection.pStream->Connect(uiAddressNet, static_cast<uint16_t>(connection.uiPort), pContext);
    return true;
}

// Continues an outbound connection once its host name was looked up, using the first address and
// trying no other. A close during the lookup arrives here as bClosing and is reported like a
// failed lookup.
void CZeqAsyncSocket::OnResolved(
    uint64_t uiConnection, uint32_t uiError, const std::vector<uint32_t>& addresses)
{
    Lock lock(m_connectionLock);
    TConnection* pConnection = Find(static_cast<HConnection>(uiConnection));
    if (!pConnection)
        return;
    TConnection& connection = *pConnection;
    --connection.uiPending;
    --connection.auiPending[eOpResolve];
    if (uiError != 0 || addresses.empty() || connection.bClosing) {
        connection.bClosing = true;
        EndRecord(lock, connection, eConnectError, "", eGetHostNameFailed, 0, true);
        return;
    }
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    if (!StartConnection(lock, connection, addresses.front(), uiCode, uiSystemCode)) {
        connection.bClosing = true;
        EndRecord(lock, connection, eConnectError, "", uiCode, uiSystemCode, true);
    }
}

// On failure the record ends with eConnectError. On success the first read is posted, with the
// connect's context kept counted until that is done, so the count cannot touch zero in between.
void CZeqAsyncSocket::ConnectSignal(Lock& lock, TIoContext* pContext, uint32_t uiError)
{
    TConnection& connection = *pContext->pConnection;
    if (connection.bClosing)
        uiError = Zeq::Platform::ERROR_OPERATION_ABORTED; // closed while the connect was under way
    if (uiError != 0) {
        connection.bClosing = true;
        if (ReleaseIoContext(pContext, connection) == 0)
            EndRecord(lock, connection, eConnectError,
                FormatText("::StartConnection - ConnectEx failed with error : %d", static_cast<int>(uiError)),
                eConnextExFailed, uiError);
        return;
    }
    // Announces the framing to the peer: the frame starts with a zero length, from which an
    // undecided receiver concludes type 1. It is sent before eConnected, so it goes ahead of
    // anything the callback sends.
    if (connection.uiType.load() == 1)
        SendControlFrame(connection, 1);
    PostFirstRead(lock, connection, pContext);
}

// Raises eConnected, then posts the read that keeps a connection alive. Data cannot arrive before
// eConnected has returned, unless the callback itself pauses and resumes. Accepted connections
// pass no connect context.
void CZeqAsyncSocket::PostFirstRead(Lock& lock, TConnection& connection, TIoContext* pConnectContext)
{
    // One extra operation is counted while eConnected runs, so a close from
    // inside the callback cannot free the record under it.
    ++connection.uiPending;
    DeliverEvent(lock, connection, eConnected, "", 0, 0);
    --connection.uiPending;
    // A pause and resume inside the callback may have posted the read already.
    if (!connection.bClosing && !connection.bReceivePaused && connection.auiPending[eOpRead] == 0) {
        uint32_t uiReason = 0;
        TIoContext* pRead = AllocIoContext(connection, eOpRead, kFramedReadSize, uiReason);
        if (pRead)
            PostRead(connection, pRead);
    }
    // Released after the read was counted; the other way round the count would fall to zero for a
    // moment on a live connection.
    if (pConnectContext)
        ReleaseIoContext(pConnectContext, connection);
    if (connection.bClosing) {
        // A close from inside the callback found the extra count and queued no event, so the end
        // has to be delivered here.
        if (connection.uiPending == 0)
            EndRecord(lock, connection, eClosed, "Closed by User application while handlig eConnected",
                eClosedByLocalParty, 0);
        return;
    }
    ArmWatchdog(connection);
}

// --- closing ---

bool CZeqAsyncSocket::CloseConnection(HConnection hConnection, uint32_t* pCode, uint32_t* pSystemCode)
{
    Lock lock(m_connectionLock);
    TConnection* pConnection = nullptr;
    if (const uint32_t uiCode = Lookup(hConnection, pConnection))
        return Fail(pCode, pSystemCode, uiCode);
    TConnection& connection = *pConnection;
    // Stopped first, so the watchdog does not ask for signs of life while the connection is being
    // closed.
    KillTimer(connection);
    if (connection.uiPending != 0 && connection.bDisconnectPending)
        return Fail(pCode, pSystemCode, eCloseAlreadyInProgress);
    // A further close on a connection already ending turns the orderly close into an abort, though
    // it still returns false.
    if (connection.bClosing) {
        AbortSocket(connection);
        return Fail(pCode, pSystemCode, eShutdownInProgress);
    }
    if (!connection.pStream || !connection.pStream->IsConnected()) {
        // A connect (or lookup) still under way ends with eConnectError;
        // a listener stops as with StopListen.
        AbortSocket(connection);
        connection.bClosing = true;
        if (connection.uiPending == 0 && connection.uiPendingAccepts == 0)
            QueueEndEvent(connection, connection.pListener ? eListenStopped : eClosed, "", 0, 0);
        return Succeed(pCode, pSystemCode);
    }
    uint32_t uiError = 0;
    if (!connection.pStream->ShutdownSend(uiError)) {
        AbortSocket(connection);
        connection.bClosing = true;
        if (connection.uiPending == 0)
            QueueEndEvent(
                connection, eClosed, "CloseConnection = ERROR USING DisconnextEx", eDisConnectExFailed, 0);
        return Fail(pCode, pSystemCode, eDisConnectExFailed, uiError);
    }
    uint32_t uiReason = 0;
    TIoContext* pContext = AllocIoContext(connection, eOpDisconnect, 0, uiReason);
    if (!pContext)
        return Fail(pCode, pSystemCode, eSocketFailedShutdown);
    // The disconnect has no I/O of its own; it is posted straight to the port so that
    // DisconnectSignal runs on a worker.
    m_port.Post(pContext, 0, 0);
    return Succeed(pCode, pSystemCode);
}

// Marks the connection as closing and ends it if nothing else is under way. Usually the read is
// still waiting for the peer, and Read then reports the end.
void CZeqAsyncSocket::DisconnectSignal(Lock& lock, TIoContext* pContext)
{
    TConnection& connection = *pContext->pConnection;
    connection.bClosing = true;
    if (ReleaseIoContext(pContext, connection) != 0)
        return;
    if (connection.bClosedByWatchdog)
        EndRecord(lock, connection, eClosed, "::DisconnectSignal - Closed by Watchdog", eEndByWatchdog, 0);
    else if (connection.bPeerClosed)
        // The peer's answer to our close was handled first on another worker:
        // the end is the same as when it comes last.
        EndRecord(lock, connection, eClosed, kPeerClosedText, eClosedByLocalOrRemoteParty, 0);
    else
        EndRecord(
            lock, connection, eClosed, "::DisconnectSignal - Closed by local party", eClosedByLocalParty, 0);
}

// Aborts without waiting for the peer. Operations under way come back and the last one ends the
// record, with the event belonging to that operation; with none, eClosed is queued here.
bool CZeqAsyncSocket::EndConnection(HConnection hConnection, uint32_t* pCode, uint32_t* pSystemCode)
{
    Lock lock(m_connectionLock);
    TConnection* pConnection = nullptr;
    if (const uint32_t uiCode = Lookup(hConnection, pConnection))
        return Fail(pCode, pSystemCode, uiCode);
    TConnection& connection = *pConnection;
    KillTimer(connection);
    AbortSocket(connection);
    if (connection.bClosing)
        return Fail(pCode, pSystemCode, eShutdownInProgress);
    connection.bClosing = true;
    if (connection.uiPending == 0 && connection.uiPendingAccepts == 0)
        QueueEndEvent(connection, eClosed, "EndConnection = IMMEDIATE CLOSE", 0, 0);
    return Succeed(pCode, pSystemCode);
}

// --- queries ---

bool CZeqAsyncSocket::GetRemoteAddressText(
    HConnection hConnection, char* pBuffer, uint32_t uiBufferSize, uint32_t* pCode, uint32_t* pSystemCode)
{
    Lock lock(m_connectionLock);
    TConnection* pConnection = nullptr;
    if (const uint32_t uiCode = Lookup(hConnection, pConnection))
        return Fail(pCode, pSystemCode, uiCode);
    if (!pBuffer || uiBufferSize == 0 || pConnection->sRemoteText.size() + 1 > uiBufferSize)
        return Fail(pCode, pSystemCode, eBufferTooSmall);
    std::memcpy(pBuffer, pConnection->sRemoteText.c_str(), pConnection->sRemoteText.size() + 1);
    return Succeed(pCode, pSystemCode);
}

// Tries buffers of 16, 32 and so on until the text fits. A dotted IPv4 address has at most 15
// characters, so with its zero it fits the first. Any other error ends the loop.
bool CZeqAsyncSocket::GetRemoteAddressText(
    HConnection hConnection, std::string& sText, uint32_t* pCode, uint32_t* pSystemCode)
{
    for (uint32_t uiSize = 16;; uiSize += 16) {
        std::string sBuffer(uiSize, '\0');
        uint32_t uiCode = 0;
        if (GetRemoteAddressText(hConnection, sBuffer.data(), uiSize, &uiCode, pSystemCode)) {
            sText = sBuffer.c_str();
            return Succeed(pCode, pSystemCode);
        }
        if (uiCode != eBufferTooSmall)
            return Fail(pCode, pSystemCode, uiCode);
    }
}

bool CZeqAsyncSocket::GetRemoteAddress(
    HConnection hConnection, sockaddr_in& address, uint32_t* pCode, uint32_t* pSystemCode)
{
    Lock lock(m_connectionLock);
    TConnection* pConnection = nullptr;
    if (const uint32_t uiCode = Lookup(hConnection, pConnection))
        return Fail(pCode, pSystemCode, uiCode);
    address = {};
    address.sin_family = AF_INET;
    // Already in network byte order and copied as it is, while the port is kept in host order and
    // converted. A record without a known peer gives 0 for both.
    address.sin_addr.s_addr = pConnection->uiRemoteAddress;
    address.sin_port = htons(pConnection->uiRemotePort);
    return Succeed(pCode, pSystemCode);
}

bool CZeqAsyncSocket::GetLocalAddress(
    HConnection hConnection, sockaddr_in& address, uint32_t* pCode, uint32_t* pSystemCode)
{
    Lock lock(m_connectionLock);
    TConnection* pConnection = nullptr;
    if (const uint32_t uiCode = Lookup(hConnection, pConnection))
        return Fail(pCode, pSystemCode, uiCode);
    uint32_t uiAddress = 0;
    uint16_t uiPort = 0;
    // Reported when the record has no stream, as with a listener; otherwise GetLocal can put its
    // own error here.
    uint32_t uiError = Zeq::Platform::WSAENOTSOCK;
    if (!pConnection->pStream || !pConnection->pStream->GetLocal(uiAddress, uiPort, uiError))
        return Fail(pCode, pSystemCode, eBindFailed, uiError);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = uiAddress;
    address.sin_port = htons(uiPort);
    return Succeed(pCode, pSystemCode);
}

bool CZeqAsyncSocket::GetRemoteIpAndPort(
    HConnection hConnection, uint32_t& uiAddress, uint16_t& uiPort, uint32_t* pCode, uint32_t* pSystemCode)
{
    sockaddr_in address {};
    if (!GetRemoteAddress(hConnection, address, pCode, pSystemCode))
        return false;
    uiAddress = ntohl(address.sin_addr.s_addr);
    uiPort = ntohs(address.sin_port);
    return true;
}

// Stores the caller's reference passed with later events. It cannot be replaced directly: a second
// non-null value is refused until the first was cleared with a null pointer.
bool CZeqAsyncSocket::SetReference(
    HConnection hConnection, void* pData, uint32_t uiLength, uint32_t* pCode, uint32_t* pSystemCode)
{
    Lock lock(m_connectionLock);
    TConnection* pConnection = Find(hConnection);
    if (!pConnection)
        return Fail(pCode, pSystemCode, eInvalidHandle);
    if (pData && pConnection->pReference)
        return Fail(pCode, pSystemCode, eReferenceAlreadySet);
    if (pData)
        pConnection->SetReference(pData, uiLength);
    else
        pConnection->SetReference(nullptr, 0);
    return Succeed(pCode, pSystemCode);
}

// --- sending ---

bool CZeqAsyncSocket::Send(HConnection hConnection, const void* pData, uint32_t uiLength,
    const uint32_t* pTag, uint32_t* pCode, uint32_t* pSystemCode)
{
    if (hConnection == HConnection::None)
        return Fail(pCode, pSystemCode, eInvalidNullHandle);
    Lock lock(m_connectionLock);
    TConnection* pConnection = Find(hConnection);
    if (!pConnection || !pConnection->pStream)
        return Fail(pCode, pSystemCode, eInvalidHandle);
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    if (!SendFrame(*pConnection, pData, uiLength, pTag, uiCode, uiSystemCode))
        return Fail(pCode, pSystemCode, uiCode, uiSystemCode);
    return Succeed(pCode, pSystemCode);
}

// Builds the frame for the connection's type in one buffer. The lock held by the caller keeps
// frames from different threads whole and in order. An undecided connection, type 0, cannot send,
// because the peer's framing is not known yet.
bool CZeqAsyncSocket::SendFrame(TConnection& connection, const void* pData, uint32_t uiLength,
    const uint32_t* pTag, uint32_t& uiCode, uint32_t& uiSystemCode)
{
    const uint32_t uiType = connection.uiType.load();
    uint32_t uiHeader = 0;
    switch (uiType) {
    case 1:
        uiHeader = 5;
        break;
    case 2:
        // An empty payload needs the extra type byte, because a length of 0 alone stands for a
        // control frame.
        uiHeader = uiLength == 0 ? 5 : 4;
        break;
    case 4:
        uiHeader = 4;
        break;
    case 3:
        break;
    default:
        uiCode = eUnknownConnectionType;
        uiSystemCode = 0;
        return false;
    }
    // Leaves room for the header, so that adding up to 5 bytes cannot wrap and yield a buffer far
    // too small for the copy.
    if (uiLength > UINT32_MAX - 8) {
        uiCode = eBufferTooSmall;
        uiSystemCode = 0;
        return false;
    }
    uint32_t uiReason = 0;
    TIoContext* pContext = AllocIoContext(connection, eOpWrite, uiLength + uiHeader, uiReason);
    if (!pContext) {
        uiCode = uiReason == eRefusedSendLimit ? eMaxOpenSendBuffer : eSocketFailedShutdown;
        uiSystemCode = uiReason == eRefusedSendLimit ? static_cast<uint32_t>(m_iSendLimit) : 0;
        return false;
    }
    uint8_t* pOut = pContext->Data();
    if (uiHeader != 0) {
        // Big-endian length. A payload of 258 bytes gives 00 00 01 02, followed by 03 on type 1;
        // on type 4 the field counts itself, so 262 gives 00 00 01 06.
        const uint32_t uiField = uiType == 4 ? uiLength + 4 : uiLength;
        pOut[0] = static_cast<uint8_t>(uiField >> 24);
        pOut[1] = static_cast<uint8_t>(uiField >> 16);
        pOut[2] = static_cast<uint8_t>(uiField >> 8);
        pOut[3] = static_cast<uint8_t>(uiField);
        if (uiType == 1)
            pOut[4] = 3;
        else if (uiType == 2 && uiLength == 0)
            pOut[4] = 3; // a bare zero header would announce a control frame
    }
    if (uiLength != 0)
        std::memcpy(pOut + uiHeader, pData, uiLength);
    if (pTag) {
        pContext->bHasTag = true;
        pContext->uiTag = *pTag;
    }
    connection.pStream->Send(pOut, pContext->uiLength, pContext);
    return true;
}

// Finishes a write and, if it was the last operation, the connection. An open connection that is
// not paused has a read posted, so a count of zero here means the read has already gone.
void CZeqAsyncSocket::WriteSignal(Lock& lock, TIoContext* pContext, uint32_t uiBytes, uint32_t uiError)
{
    TConnection& connection = *pContext->pConnection;
    if (uiError != 0 && connection.uiLastError == 0)
        connection.uiLastError = uiError;
    // Notifies only for tagged sends and only if Start asked for it. The context is released
    // afterwards, so the record and the tag survive the unlocked callback.
    if (m_bSendNotifications && pContext->bHasTag) {
        lock.unlock();
        Dispatch(connection, eSendBufferNotification, nullptr, uiBytes, pContext->uiTag, 0, 0);
        lock.lock();
    }
    if (ReleaseIoContext(pContext, connection) != 0)
        return;
    // Without a read this count is normal for a paused connection, which stays open unless
    // Shutdown is waiting for it.
    if (connection.bReceivePaused && !connection.bClosing) {
        EndIfStopping(connection);
        return;
    }
    connection.bClosing = true;
    const int iLastError = static_cast<int>(connection.uiLastError);
    if (connection.bClosedByWatchdog)
        EndRecord(lock, connection, eClosed,
            FormatText("::WriteSignal - Closed by Watchdog, ( Last error:%d )", iLastError), eEndByWatchdog,
            connection.uiLastError);
    else
        EndRecord(lock, connection, eClosed,
            FormatText("::WriteSignal - Closed by local or remote party, ( Last error:%d )", iLastError),
            eClosedByLocalOrRemoteParty, connection.uiLastError);
}

// --- reading ---

void CZeqAsyncSocket::PostRead(TConnection& connection, TIoContext* pContext)
{
    // A framed connection reads as much as the context holds (its frames
    // reach the user whole either way); a raw one keeps its pieces of at
    // most kReadSize.
    const uint32_t uiSize = connection.uiType.load() == 3 ? kReadSize : pContext->uiLength;
    connection.pStream->Receive(pContext->Data(), uiSize, pContext);
}

// Handles a finished read: an error or the peer's close ends the connection, data goes through the
// frame reader to the callbacks. The read stays counted throughout, so the record can be used here
// without the lock.
void CZeqAsyncSocket::Read(TIoContext* pContext, uint32_t uiBytes, uint32_t uiError)
{
    TConnection& connection = *pContext->pConnection;
    if (uiError != 0) {
        Lock lock(m_connectionLock);
        // Other operations may still be out; the mark makes the last of them end the record when
        // this one is not the last.
        connection.bClosing = true;
        if (ReleaseIoContext(pContext, connection) != 0)
            return;
        const bool bWatchdog = connection.bClosedByWatchdog;
        EndRecord(lock, connection, eClosed,
            FormatText(bWatchdog
                    ? "::WorkerThread - Read - Closed by watchdog, Handle = %p: SocketErrorCode = %d"
                    : "::WorkerThread - Read - Closed by local shutdown, Handle = %p: SocketErrorCode = %d",
                reinterpret_cast<void*>(connection.uiId), static_cast<int>(uiError)),
            bWatchdog ? eEndByWatchdog : eClosedByLocalParty, uiError);
        return;
    }
    // Zero bytes without an error is how TCP reports that the peer closed its sending side.
    if (uiBytes == 0) {
        Lock lock(m_connectionLock);
        connection.bClosing = true;
        connection.bPeerClosed = true;
        if (ReleaseIoContext(pContext, connection) != 0)
            return;
        if (connection.bClosedByWatchdog)
            EndRecord(lock, connection, eClosed, "::Read - Closed by watchdog", eEndByWatchdog, 0);
        else
            EndRecord(lock, connection, eClosed, kPeerClosedText, eClosedByLocalOrRemoteParty, 0);
        return;
    }

    CReadHandler handler(*this, connection);
    // Called without the lock, because the handler takes it and runs user callbacks. False means
    // the data cannot be parsed any further.
    bool bFramesValid = pContext->reader.Consume(pContext->Data(), uiBytes, handler);

    Lock lock(m_connectionLock);
    // A callback may hand bytes back with PassBackReceived. They are parsed before the next read
    // is posted, so they stay ahead of newer data, and a callback may hand some back again, hence
    // the loop.
    while (bFramesValid && !connection.sPassedBack.empty()) {
        // Moved to a local string, so the bytes stay put while callbacks add to sPassedBack with
        // the lock released.
        const std::string sAgain = std::move(connection.sPassedBack);
        connection.sPassedBack.clear();
        lock.unlock();
        bFramesValid = pContext->reader.Consume(
            reinterpret_cast<const uint8_t*>(sAgain.data()), sAgain.size(), handler);
        lock.lock();
    }
    if (!bFramesValid) {
        // An announced payload above the ceiling: end at once, as EndConnection.
        KillTimer(connection);
        AbortSocket(connection);
        connection.bClosing = true;
    }
    if (!connection.bClosing) {
        // A callback or another thread paused the connection during the delivery. The context goes
        // back, and ResumeReceiving takes a new one.
        if (connection.bReceivePaused) {
            ReleaseIoContext(pContext, connection);
            EndIfStopping(connection);
        } else {
            // Posts the same context, whose reader may hold the first part of a frame.
            PostRead(connection, pContext);
        }
        return;
    }
    // Reached when the connection began closing while data was being handled. The data has been
    // delivered; no further read follows.
    if (ReleaseIoContext(pContext, connection) != 0)
        return;
    const int iLastError = static_cast<int>(connection.uiLastError);
    if (connection.bClosedByWatchdog)
        EndRecord(lock, connection, eClosed,
            FormatText("::Read - Closed by watchdog (Last error:%d)", iLastError), eEndByWatchdog,
            connection.uiLastError);
    else
        EndRecord(lock, connection, eClosed,
            FormatText(
                "::Read - Closed by other party, or acknowledged for gracefull shutdown (Last error:%d)",
                iLastError),
            eClosedByLocalOrRemoteParty, connection.uiLastError);
}

// Meant to be called from within an eData callback, as Read looks for the bytes right after
// parsing. Handed over at another time they would wait until the next received data has been
// parsed. An unknown handle is ignored.
void CZeqAsyncSocket::PassBackReceived(HConnection hConnection, const void* pData, uint32_t uiLength)
{
    Lock lock(m_connectionLock);
    TConnection* pConnection = Find(hConnection);
    if (pConnection && uiLength != 0)
        pConnection->sPassedBack.append(static_cast<const char*>(pData), uiLength);
}

// --- connection type, keep-alive and watchdog ---

bool CZeqAsyncSocket::SetConnectionType(
    HConnection hConnection, uint32_t uiType, uint32_t* pCode, uint32_t* pSystemCode)
{
    if (!m_bInitialised.load())
        return Fail(pCode, pSystemCode, eNotInitialized);
    if (m_bStopping.load())
        return Fail(pCode, pSystemCode, eShutdownInProgress);
    if (uiType < 1 || uiType > 4)
        return Fail(pCode, pSystemCode, eUnknownConnectionType, uiType);
    Lock lock(m_connectionLock);
    TConnection* pConnection = nullptr;
    if (const uint32_t uiCode = Lookup(hConnection, pConnection))
        return Fail(pCode, pSystemCode, uiCode);
    TConnection& connection = *pConnection;
    const uint32_t uiOld = connection.uiType.load();
    if (uiOld != uiType) {
        if (uiOld == 1)
            KillTimer(connection);
        connection.uiType = uiType;
        if (uiType == 1 && connection.pStream) {
            SendControlFrame(connection, 1);
            ArmWatchdog(connection);
        }
    }
    return Succeed(pCode, pSystemCode);
}

// Stops new reads, but does not recall the one already posted: one more piece of data can still
// arrive after this returns.
bool CZeqAsyncSocket::PauseReceiving(HConnection hConnection, uint32_t* pCode, uint32_t* pSystemCode)
{
    Lock lock(m_connectionLock);
    TConnection* pConnection = nullptr;
    if (const uint32_t uiCode = Lookup(hConnection, pConnection))
        return Fail(pCode, pSystemCode, uiCode);
    if (!pConnection->pStream)
        return Fail(pCode, pSystemCode, eInvalidHandle);
    // A framed read keeps the part of a frame it holds in its context, which
    // a pause gives back: raw connections only.
    if (pConnection->uiType.load() != 3)
        return Fail(pCode, pSystemCode, eUnknownConnectionType, pConnection->uiType.load());
    pConnection->bReceivePaused = true;
    return Succeed(pCode, pSystemCode);
}

// Lets reading go on after a pause. Calling it without a pause succeeds and does nothing, so a
// second read cannot be posted by mistake.
bool CZeqAsyncSocket::ResumeReceiving(HConnection hConnection, uint32_t* pCode, uint32_t* pSystemCode)
{
    Lock lock(m_connectionLock);
    TConnection* pConnection = nullptr;
    if (const uint32_t uiCode = Lookup(hConnection, pConnection))
        return Fail(pCode, pSystemCode, uiCode);
    TConnection& connection = *pConnection;
    if (!connection.pStream)
        return Fail(pCode, pSystemCode, eInvalidHandle);
    if (!connection.bReceivePaused)
        return Succeed(pCode, pSystemCode);
    connection.bReceivePaused = false;
    // A read under way (or being handed on) posts the next one itself; one
    // that has not connected yet posts its first read when it does.
    if (connection.bClosing || connection.auiPending[eOpRead] != 0 || !connection.pStream->IsConnected())
        return Succeed(pCode, pSystemCode);
    uint32_t uiReason = 0;
    TIoContext* pRead = AllocIoContext(connection, eOpRead, kFramedReadSize, uiReason);
    if (pRead)
        PostRead(connection, pRead);
    return Succeed(pCode, pSystemCode);
}

// Gives 0 both for an unknown handle and for a connection whose framing is still undecided.
uint32_t CZeqAsyncSocket::GetConnectionType(HConnection hConnection)
{
    Lock lock(m_connectionLock);
    TConnection* pConnection = Find(hConnection);
    return pConnection ? pConnection->uiType.load() : 0;
}

// Sends the five bytes of a keep-alive frame: a zero length and the type, so a request is 00 00 00
// 00 01 and a reply ends in 02. The caller holds the lock, and the connection must have a stream.
void CZeqAsyncSocket::SendControlFrame(TConnection& connection, uint8_t byFrameType)
{
    connection.uiLastKeepAliveTick = Zeq::Platform::GetTickCount();
    uint32_t uiReason = 0;
    TIoContext* pContext = AllocIoContext(connection, eOpWrite, 5, uiReason);
    if (!pContext)
        return; // an unsent keep-alive is left to the watchdog
    const uint8_t abyFrame[5] = {0, 0, 0, 0, byFrameType};
    std::memcpy(pContext->Data(), abyFrame, sizeof(abyFrame));
    connection.pStream->Send(pContext->Data(), 5, pContext);
}

// Does nothing unless the connection is type 1, a keep-alive time is set and no close is in
// progress, so callers need not check. The timer object is made on first use and kept for later
// starts.
void CZeqAsyncSocket::ArmWatchdog(TConnection& connection)
{
    if (connection.uiType.load() != 1 || m_uiKeepAliveMs == 0 || connection.bClosing)
        return;
    if (!connection.pTimer)
        connection.pTimer = std::make_unique<CNetTimer>(m_port);
    const uint64_t uiId = connection.uiId;
    // Keeps only the number of the connection, so a timer that fires late finds no record and does
    // nothing.
    connection.pTimer->Start(m_uiKeepAliveMs, [this, uiId] { OnTimer(uiId); });
}

void CZeqAsyncSocket::KillTimer(TConnection& connection)
{
    if (connection.pTimer)
        connection.pTimer->Cancel();
}

// Sends a keep-alive request, or gives up on a silent peer. With 10000 ms and a reply at tick
// 5000, a run at 14000 asks, one at 24000 has seen 19000 ms of silence and waits, and one at 34000
// finds 29000, at least 20000, and aborts.
void CZeqAsyncSocket::OnTimer(uint64_t uiConnection)
{
    Lock lock(m_connectionLock);
    TConnection* pConnection = Find(static_cast<HConnection>(uiConnection));
    if (!pConnection || pConnection->bClosing || !pConnection->pStream || !pConnection->pStream->IsConnected()
        || pConnection->uiType.load() != 1)
        return;
    TConnection& connection = *pConnection;
    // The last request was answered, or none was sent by the timer yet. State 1 then stands until
    // OnControlFrame sees the reply.
    if (connection.uiKeepAliveState != 1) {
        connection.uiKeepAliveState = 1;
        SendControlFrame(connection, 1);
        return;
    }
    // Unsigned tick arithmetic stays right across the 49.7-day wrap.
    if (Zeq::Platform::GetTickCount() - connection.uiLastReplyTick >= 2 * m_uiKeepAliveMs) {
        connection.bClosedByWatchdog = true;
        KillTimer(connection);
        // Only aborts the stream. The read under way then fails, and its completion ends the
        // record and reports the watchdog as the reason.
        connection.pStream->Abort();
    }
}
