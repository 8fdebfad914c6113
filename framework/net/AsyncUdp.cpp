/*
 * Sends and receives UDP datagrams over a table of sockets keyed by descriptor, and hands incoming
 * data and errors to two callbacks given to Init. In asynchronous mode, heap-allocated receives
 * are posted to a completion port, and its workers deliver each result through OnCompletion, which
 * normally posts the same receive again. In synchronous mode, one thread polls the sockets in the
 * table together with an eventfd, which wakes it when the table changes or the object stops.
 * m_tableLock guards the socket table, the count of pending receives and the port counter;
 * m_deliverLock guards the mark for the socket now being delivered. Init must succeed before
 * sockets can be opened, and Shutdown ends both modes.
 */
#include "framework/net/AsyncUdp.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netdb.h>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "framework/net/FormatText.h"
#include "platform/TickSource.h"
#include "platform/WinError.h"
#include "platform/net/Ipv4.h"

using Zeq::Platform::Net::CDatagramSocket;

namespace {

using Zeq::Ng::Net::FormatText;

// Writes both codes where the pointers are non-null and returns true just for eNoError. Callers
// that pass no system code store 0, so a success also clears an older value in the caller's
// variable.
bool Result(uint32_t* pCode, uint32_t* pSystemCode, uint32_t uiCode, uint32_t uiSystemCode = 0)
{
    if (pCode)
        *pCode = uiCode;
    if (pSystemCode)
        *pSystemCode = uiSystemCode;
    return uiCode == CAsyncUdp::eNoError;
}

// GetErrorText uses the result code as the index here, so the order must follow the codes. A new
// code needs its text at the same position: code 9, for instance, picks the binding text, and code
// 15 is already past the end.
constexpr const char* kErrorTexts[] = {"No Error", "Object was already initialized",
    "WSAStartup failed with error %d", "WSASendTo failed with error %d", "sendto would have blocked: %d",
    "Creation of CompletionPort failed with error %d", "Creation of WorkerThread failed with error %d",
    "Object is not initialized", "Creation of socket failed with error %d",
    "Binding of socket failed with error %d", "WSARecvFrom failed with error %d",
    "Socket failed, because in shutdown", "Get hostname failed with error %d",
    "SetSocketOption failed with error %d", "This function is not supported in Sync Mode"};

// Transient receive errors: the receive is posted again, nothing reported.
bool IsTransient(uint32_t uiError)
{
    using namespace Zeq::Platform;
    return uiError == ERROR_PORT_UNREACHABLE || uiError == WSAENOTSOCK || uiError == WSAECONNRESET
        || uiError == WSAEMSGSIZE || uiError == WSAECONNREFUSED;
}

} // namespace

// The object whose receive thread is the calling thread, if any.
thread_local const void* t_pReceivingUdp = nullptr;

// Shared by the table, by posted receives, by the receive thread's snapshot and by a SendTo in
// progress. Erasing it from the table therefore leaves the object alive until the last of these
// lets go.
struct CAsyncUdp::TSocket
{
    explicit TSocket(Zeq::Platform::Net::CCompletionPort* pPort)
        : socket(pPort)
    {
    }
    CDatagramSocket socket;
    int iHandle = -1;
    uint16_t uiPort = 0;
    // Set by CloseSocket: the receives that end now are returned silently.
    std::atomic<bool> bClosed {false};
    // Synchronous mode: a receive error stopped it (receive thread only).
    bool bStopped = false;
};

// State of one posted receive. It lives on the heap because buffer and sender address must stay
// valid until the completion arrives, and its own address is the context by which OnCompletion
// finds it again.
struct CAsyncUdp::TReceive
{
    // Keeps the socket object alive while this receive is pending, even after CloseSocket has
    // erased it from the table.
    std::shared_ptr<TSocket> pSocket;
    sockaddr_in sender {};
    uint8_t abyBuffer[kAsyncBufferSize];
};

CAsyncUdp::CAsyncUdp() = default;

CAsyncUdp::~CAsyncUdp()
{
    Shutdown();
}

// Starts the workers first and stores the settings afterwards, so a failed start leaves the object
// uninitialised and Init can be called again. The worker count matters in asynchronous mode alone:
// 0 selects the default, and 40 would be cut to 16.
bool CAsyncUdp::Init(bool bSynchronous, ReceiveCallback pReceive, NotifyCallback pNotify, void* pContext,
    uint32_t uiWorkers, int iThreadPriority, uint32_t* pCode, uint32_t* pSystemCode)
{
    if (m_bInitialised.load())
        return Result(pCode, pSystemCode, eAlreadyInitialized);
    if (!bSynchronous) {
        if (uiWorkers == 0)
            uiWorkers = Zeq::Platform::Net::CCompletionPort::kDefaultWorkers;
        uiWorkers = std::min<uint32_t>(uiWorkers, 16);
        uint32_t uiError = 0;
        if (!m_port.Start(uiWorkers, "AsyncUdpWorker", *this, uiError))
            return Result(pCode, pSystemCode, eWorkerThreadFailed, uiError);
    }
    m_bSynchronous = bSynchronous;
    m_pReceive = pReceive;
    m_pNotify = pNotify;
    m_pContext = pContext;
    m_iThreadPriority = iThreadPriority;
    char sName[81] = {};
    // One byte less than the buffer is offered, so the zero at the end survives even if a long
    // name is cut.
    if (gethostname(sName, sizeof(sName) - 1) == 0)
        m_sHostName = sName;
    m_bStopping = false;
    // Set last, because the other methods take this flag as the sign that callbacks, context and
    // mode are in place.
    m_bInitialised = true;
    return Result(pCode, pSystemCode, eNoError);
}

// Stops new work, then ends the running receives, then frees what they used. Returns true at once
// if the object is not initialised. It must not be called from an asynchronous receive callback:
// that callback's receive still counts in m_uiPending, so the wait below would not end.
bool CAsyncUdp::Shutdown()
{
    if (!m_bInitialised.load())
        return true;
    m_bStopping = true;
    m_bInitialised = false;
    std::map<int, std::shared_ptr<TSocket>> sockets;
    {
        // The table is emptied under the lock but closed outside it, since returning receives need
        // the same lock.
        Lock lock(m_tableLock);
        sockets.swap(m_sockets);
    }
    for (auto& [iHandle, pSocket] : sockets)
        pSocket->bClosed = true;
    // The thread polls without a timeout, so it must be woken to see m_bStopping. The eventfd and
    // the sockets are closed after the join because the thread uses their descriptors until then.
    if (m_receiveThread.IsJoinable()) {
        WakeReceiving();
        m_receiveThread.Join();
    }
    if (m_iWake >= 0) {
        close(m_iWake);
        m_iWake = -1;
    }
    for (auto& [iHandle, pSocket] : sockets)
        pSocket->socket.Close();
    if (!m_bSynchronous) {
        Lock lock(m_tableLock);
        // Each posted receive comes back through ReturnReceive. The port has to keep running until
        // the last one is back, as its workers make those calls.
        m_allReleased.wait(lock, [this] { return m_uiPending == 0; });
        lock.unlock();
        m_port.Stop();
    }
    m_bStopping = false;
    return true;
}

// Returns a port from 10000 to 65534, or 0 if the object is not initialised. Takes m_tableLock
// itself, so OpenBound is called before that lock is taken.
uint16_t CAsyncUdp::GetRandomPort()
{
    if (!m_bInitialised.load())
        return 0;
    uint32_t uiSeed = 0;
    {
        Lock lock(m_tableLock);
        // The counter gives two calls within the same tick different seeds.
        uiSeed = Zeq::Platform::GetTickCount() + ++m_uiPortCounter;
    }
    std::minstd_rand generator(uiSeed);
    const uint64_t r1 = generator();
    const uint64_t r2 = generator();
    // Both factors are below 2^31, so the product fits in 64 bits. A product of 55534 gives port
    // 65534, and 55535 wraps round to 10000.
    return static_cast<uint16_t>((r1 * r2) % 55535 + 10000);
}

// Creates, configures and binds a socket without entering it in the table. On failure the codes
// are filled in, and the caller's shared pointer drops the unfinished socket when it goes out of
// scope.
bool CAsyncUdp::OpenBound(uint16_t uiPort, int iProtocol, bool bReuseAddress, const uint32_t* pBindAddress,
    uint32_t uiReceiveBufferSize, std::shared_ptr<TSocket>& pSocket, uint32_t& uiCode, uint32_t& uiSystemCode)
{
    pSocket = std::make_shared<TSocket>(m_bSynchronous ? nullptr : &m_port);
    CDatagramSocket& socket = pSocket->socket;
    uint32_t uiError = 0;
    if (!socket.Open(iProtocol, uiError)) {
        uiCode = eSocketFailed;
        uiSystemCode = uiError;
        return false;
    }
    // Has to precede Bind to have an effect on it. A failure here is not reported; Bind then
    // decides.
    if (bReuseAddress)
        socket.SetReuseAddress(uiError);
    // Requests up to 8192 leave the system's default buffer in place, and OpenSendSocket passes 0
    // for that reason.
    if (uiReceiveBufferSize > 8192) {
        uint32_t uiActual = 0;
        if (!socket.SetBufferSize(true, uiReceiveBufferSize, uiActual, uiError)) {
            uiCode = eSetSocketOptionFailed;
            uiSystemCode = uiError;
            return false;
        }
    }
    socket.SetDontFragment();
    // No address given means 0, the wildcard address, which binds to all local interfaces.
    const uint32_t uiBind = pBindAddress ? *pBindAddress : 0;
    bool bBound = false;
    if (uiPort != 0) {
        bBound = socket.Bind(uiBind, uiPort, uiError);
    } else {
        // Makes up to kMaxRandomPortRetries + 1 attempts, each with a new port. Any error but
        // "address in use" ends the loop, since another port would not cure it.
        for (int iTry = 0; iTry <= kMaxRandomPortRetries && !bBound; ++iTry) {
            bBound = socket.Bind(uiBind, GetRandomPort(), uiError);
            if (!bBound && uiError != Zeq::Platform::WSAEADDRINUSE)
                break;
        }
    }
    if (!bBound) {
        uiCode = eBindFailed;
        uiSystemCode = uiError;
        return false;
    }
    // Read the port back from the socket, so that uiPort holds what was really bound.
    sockaddr_in local {};
    socket.GetLocal(local);
    pSocket->uiPort = ntohs(local.sin_port);
    pSocket->iHandle = socket.GetDescriptor();
    return true;
}

// Opens a socket that receives. Asynchronous mode posts uiReceivesToPost receives, and 0 leaves
// the socket without any; synchronous mode ignores that number and starts the receive thread if
// needed.
bool CAsyncUdp::OpenSocket(uint16_t uiPort, int& iSocket, uint32_t uiReceiveBufferSize,
    uint32_t uiReceivesToPost, int iProtocol, bool bReuseAddress, const uint32_t* pBindAddress,
    uint32_t* pCode, uint32_t* pSystemCode, uint16_t* pActualPort)
{
    iSocket = -1;
    if (!m_bInitialised.load())
        return Result(pCode, pSystemCode, eNotInitialized);
    std::shared_ptr<TSocket> pSocket;
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    if (!OpenBound(uiPort, iProtocol, bReuseAddress, pBindAddress, uiReceiveBufferSize, pSocket, uiCode,
            uiSystemCode))
        return Result(pCode, pSystemCode, uiCode, uiSystemCode);
    if (pActualPort)
        *pActualPort = pSocket->uiPort;
    // Held until return. The receive thread needs this lock to copy the table, so in synchronous
    // mode iSocket is set before the first callback for the new socket.
    Lock lock(m_tableLock);
    if (m_bSynchronous) {
        if (!StartReceiving(uiSystemCode)) {
            pSocket->socket.Close();
            return Result(pCode, pSystemCode, eWorkerThreadFailed, uiSystemCode);
        }
        m_sockets[pSocket->iHandle] = pSocket;
        WakeReceiving(); // it waits on the new socket too from now on
    } else {
        for (uint32_t i = 0; i < uiReceivesToPost; ++i) {
            auto* pReceive = new TReceive {pSocket, {}, {}};
            // Counted so that Shutdown can wait for it. With 4 receives posted, four buffers are
            // outstanding at once, and nothing in OnCompletion serialises their callbacks.
            ++m_uiPending;
            PostReceive(pReceive);
        }
        m_sockets[pSocket->iHandle] = pSocket;
    }
    iSocket = pSocket->iHandle;
    return Result(pCode, pSystemCode, eNoError);
}

// Opens a socket with no receive posted. Synchronous mode refuses it, as the receive thread there
// polls the sockets in the table without distinction.
bool CAsyncUdp::OpenSendSocket(uint16_t uiPort, int& iSocket, int iProtocol, bool bReuseAddress,
    const uint32_t* pBindAddress, uint32_t* pCode, uint32_t* pSystemCode)
{
    iSocket = -1;
    if (!m_bInitialised.load())
        return Result(pCode, pSystemCode, eNotInitialized);
    if (m_bSynchronous)
        return Result(pCode, pSystemCode, eNotInSyncMode);
    std::shared_ptr<TSocket> pSocket;
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    if (!OpenBound(uiPort == 0 ? 0 : uiPort, iProtocol, bReuseAddress, pBindAddress, 0, pSocket, uiCode,
            uiSystemCode))
        return Result(pCode, pSystemCode, uiCode, uiSystemCode);
    Lock lock(m_tableLock);
    m_sockets[pSocket->iHandle] = pSocket;
    iSocket = pSocket->iHandle;
    return Result(pCode, pSystemCode, eNoError);
}

// Removes the socket from the table, then closes it. An unknown handle returns false with the
// codes left unwritten, whereas CloseSocketOnly treats it as success. In synchronous mode no
// callback of the socket is still running on return, unless the call came from the receive thread;
// asynchronous mode does not wait for one.
bool CAsyncUdp::CloseSocket(int iSocket, uint32_t* pCode, uint32_t* pSystemCode)
{
    if (!m_bInitialised.load())
        return Result(pCode, pSystemCode, eNotInitialized);
    std::shared_ptr<TSocket> pSocket;
    {
        Lock lock(m_tableLock);
        auto it = m_sockets.find(iSocket);
        if (it == m_sockets.end())
            return false;
        pSocket = it->second;
        m_sockets.erase(it);
    }
    if (m_bSynchronous) {
        CloseSynchronous(*pSocket);
    } else {
        // Marked before closing, so that receives ended by the close are returned by OnCompletion
        // without a notification.
        pSocket->bClosed = true;
        pSocket->socket.Close();
    }
    return Result(pCode, pSystemCode, eNoError);
}

bool CAsyncUdp::CloseSocketOnly(int iSocket, uint32_t* pCode, uint32_t* pSystemCode)
{
    if (!m_bInitialised.load())
        return Result(pCode, pSystemCode, eNotInitialized);
    std::shared_ptr<TSocket> pSocket;
    {
        Lock lock(m_tableLock);
        auto it = m_sockets.find(iSocket);
        if (it == m_sockets.end())
            return Result(pCode, pSystemCode, eNoError);
        pSocket = it->second;
        m_sockets.erase(it);
    }
    if (m_bSynchronous) {
        CloseSynchronous(*pSocket);
    } else {
        pSocket->bClosed = true;
        pSocket->socket.Close();
    }
    return Result(pCode, pSystemCode, eNoError);
}

// Looks the socket up under the lock but sends outside it; the shared pointer keeps the object
// alive if another thread closes the socket meanwhile. A null destination is reported like an
// unknown socket, and a full send queue has its own code so that callers can retry.
bool CAsyncUdp::SendTo(int iSocket, const sockaddr_in* pDestination, const void* pData, uint32_t uiLength,
    uint32_t* pCode, uint32_t* pSystemCode)
{
    if (!m_bInitialised.load())
        return Result(pCode, pSystemCode, eNotInitialized);
    std::shared_ptr<TSocket> pSocket;
    {
        Lock lock(m_tableLock);
        auto it = m_sockets.find(iSocket);
        if (it != m_sockets.end())
            pSocket = it->second;
    }
    if (!pSocket || !pDestination)
        return Result(pCode, pSystemCode, eSendToFailed, Zeq::Platform::WSAENOTSOCK);
    uint32_t uiError = 0;
    if (pSocket->socket.SendTo(pData, uiLength, *pDestination, uiError))
        return Result(pCode, pSystemCode, eNoError);
    return Result(pCode, pSystemCode,
        uiError == Zeq::Platform::WSAEWOULDBLOCK ? eSendWouldBlock : eSendToFailed, uiError);
}

// --- asynchronous receiving ---

void CAsyncUdp::PostReceive(TReceive* pReceive)
{
    // The receive itself is passed as context and comes back as pContext in OnCompletion.
    pReceive->pSocket->socket.ReceiveFrom(pReceive->abyBuffer, kAsyncBufferSize, &pReceive->sender, pReceive);
}

void CAsyncUdp::ReturnReceive(TReceive* pReceive)
{
    // Deleted before the count drops, so when Shutdown sees 0 all buffers and their socket
    // references are gone.
    delete pReceive;
    Lock lock(m_tableLock);
    if (--m_uiPending == 0)
        m_allReleased.notify_all();
}

// Runs for each finished receive and either posts it again or gives it up through ReturnReceive.
// Exactly one of the two must happen: a lost receive would leave Shutdown waiting, and one
// returned twice would be deleted twice.
void CAsyncUdp::OnCompletion(void* pContext, uint32_t uiBytes, uint32_t uiError)
{
    auto* pReceive = static_cast<TReceive*>(pContext);
    TSocket& socket = *pReceive->pSocket;
    if (socket.bClosed.load() || m_bStopping.load()) {
        ReturnReceive(pReceive);
        return;
    }
    if (uiError == 0 && uiBytes > 0)
        OnReceive(socket.iHandle, socket.uiPort, &pReceive->sender, pReceive->abyBuffer, uiBytes);
    // Ends this one receive; the socket stays in the table until it is closed. Other receives of
    // the socket end on their own and may each send a notification.
    if (uiError != 0 && !IsTransient(uiError)) {
        OnNotify(socket.iHandle, socket.uiPort,
            FormatText("Socket Closed(End Of Post) with error %d", static_cast<int>(uiError)).c_str());
        ReturnReceive(pReceive);
        return;
    }
    // An empty or oversized datagram, or a transient error: receive on.
    PostReceive(pReceive);
}

// --- synchronous receiving ---

bool CAsyncUdp::StartReceiving(uint32_t& uiSystemCode)
{
    // OpenSocket calls this with m_tableLock held, so two openers cannot start two threads. The
    // thread starts with the first synchronous socket and serves the later ones too.
    if (m_receiveThread.IsJoinable())
        return true;
    // An eventfd left from an attempt whose thread did not start is used again.
    if (m_iWake < 0) {
        m_iWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_iWake < 0) {
            uiSystemCode = Zeq::Platform::GetLastError();
            return false;
        }
    }
    std::string sError;
    if (!m_receiveThread.Start("UdpReceive", [this] { ReceiveThread(); }, sError)) {
        uiSystemCode = Zeq::Platform::GetLastError();
        return false;
    }
    return true;
}

void CAsyncUdp::WakeReceiving()
{
    const uint64_t uiOne = 1;
    // Writes add up in the eventfd's counter, so several wake-ups before the next read cost the
    // thread one pass.
    if (m_iWake >= 0 && write(m_iWake, &uiOne, sizeof uiOne) < 0) {
        // The counter is full: the thread has a wake-up waiting anyway.
    }
}

// Closes a socket once its callback has finished. ReceiveOne tests bClosed and sets m_pDelivering
// under the same lock, so either it sees the mark and skips the socket, or this method sees the
// delivery and waits for it.
void CAsyncUdp::CloseSynchronous(TSocket& socket)
{
    {
        std::unique_lock lock(m_deliverLock);
        socket.bClosed = true;
        // A callback of this socket on the receive thread itself may close it.
        if (t_pReceivingUdp != this)
            m_delivered.wait(lock, [&] { return m_pDelivering != &socket; });
    }
    socket.socket.Close();
    // A poll already under way still lists the old descriptor; waking the thread makes it rebuild
    // its list.
    WakeReceiving();
}

void CAsyncUdp::ReceiveThread()
{
    t_pReceivingUdp = this;
    // A late wake-up here would read as network jitter to the calls' playout.
    if (m_iThreadPriority >= kTimeCritical) {
        std::string sGot;
        Zeq::Platform::CThread::RaiseCurrentThreadToRealTime(Zeq::Platform::kAudioThreadPriority, sGot);
    }
    std::vector<uint8_t> buffer(kSyncBufferSize);
    std::vector<pollfd> waits;
    std::vector<std::shared_ptr<TSocket>> sockets;
    while (!m_bStopping.load()) {
        // Entry 0 is the eventfd, so sockets[i] belongs to waits[i + 1]. Both lists are rebuilt on
        // each pass and must grow together.
        waits.assign(1, pollfd {m_iWake, POLLIN, 0});
        sockets.clear();
        {
            // Copying shared pointers lets the thread poll and deliver without the lock, so a
            // callback may itself open, close or send.
            Lock lock(m_tableLock);
            for (const auto& [iHandle, pSocket] : m_sockets) {
                if (!pSocket->bStopped) {
                    waits.push_back(pollfd {iHandle, POLLIN, 0});
                    sockets.push_back(pSocket);
                }
            }
        }
        if (poll(waits.data(), waits.size(), -1) < 0)
            continue; // EINTR; nothing else fails with valid descriptors
        // Reading resets the counter to 0; otherwise poll would return at once on each pass.
        if (waits[0].revents != 0) {
            uint64_t uiCount = 0;
            if (read(m_iWake, &uiCount, sizeof uiCount) < 0) {
                // Another wake-up took it first.
            }
        }
        for (size_t i = 0; i < sockets.size(); ++i) {
            // Tests for any event, because poll also reports errors that were not asked for, and
            // ReceiveOne has to fetch them. One datagram is taken per pass; poll reports the rest
            // again, so a busy socket does not starve the others.
            if (waits[i + 1].revents != 0)
                ReceiveOne(*sockets[i], buffer);
        }
    }
    t_pReceivingUdp = nullptr;
}

void CAsyncUdp::ReceiveOne(TSocket& socket, std::vector<uint8_t>& buffer)
{
    {
        // The snapshot may be out of date, and a closed descriptor's number may already belong to
        // a new socket. The mark on the TSocket decides, not the number.
        std::lock_guard lock(m_deliverLock);
        if (m_bStopping.load() || socket.bClosed.load())
            return;
        m_pDelivering = &socket;
    }
    sockaddr_in sender {};
    uint32_t uiError = 0;
    const int n = socket.socket.ReceiveNow(buffer.data(), kSyncBufferSize, sender, uiError);
    using namespace Zeq::Platform;
    // An empty datagram (n == 0) carries nothing: a peer cannot stop the socket with one.
    if (n > 0) {
        OnReceive(socket.iHandle, socket.uiPort, &sender, buffer.data(), static_cast<uint32_t>(n));
    } else if (n < 0 && uiError != WSAEWOULDBLOCK && uiError != WSAENOTSOCK && uiError != WSAECONNRESET
        && uiError != WSAENETRESET && uiError != WSAECONNREFUSED) {
        // Takes the socket out of later polls, where its error could otherwise come back on each
        // pass. It stays in the table, so the caller still has to close it.
        socket.bStopped = true;
        if (m_pNotify)
            m_pNotify(m_pContext, this, socket.iHandle, -1,
                FormatText("Stopped due to WSA error %u", uiError).c_str());
    }
    {
        std::lock_guard lock(m_deliverLock);
        m_pDelivering = nullptr;
    }
    // Releases a CloseSynchronous that waits for this delivery.
    m_delivered.notify_all();
}

// --- callbacks and helpers ---

void CAsyncUdp::OnReceive(
    int iSocket, uint16_t uiLocalPort, const sockaddr_in* pSender, const uint8_t* pData, uint32_t uiLength)
{
    if (m_pReceive)
        m_pReceive(m_pContext, this, iSocket, uiLocalPort, pSender, pData, uiLength);
}

void CAsyncUdp::OnNotify(int iSocket, int iPort, const char* pszText)
{
    // Stays silent once shutdown has begun, so the owner gets no late error texts from this path.
    if (m_pNotify && m_bInitialised.load() && !m_bStopping.load())
        m_pNotify(m_pContext, this, iSocket, iPort, pszText);
}

// Leaves the address untouched on failure. A null host fails with system code 0, because no lookup
// took place.
bool CAsyncUdp::ResolveAddress(
    const char* pszHost, uint16_t uiPort, sockaddr_in& address, uint32_t* pCode, uint32_t* pSystemCode)
{
    uint32_t uiAddress = 0;
    int iError = 0;
    if (!pszHost || !Zeq::Platform::Net::ResolveIpv4(pszHost, uiAddress, iError))
        return Result(pCode, pSystemCode, eGetHostNameFailed, static_cast<uint32_t>(iError));
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uiPort);
    // Stored without htonl, so the resolved value must already be in network byte order.
    address.sin_addr.s_addr = uiAddress;
    return Result(pCode, pSystemCode, eNoError);
}

bool CAsyncUdp::AddressToText(const sockaddr_in& address, uint16_t& uiPort, std::string& sText)
{
    uiPort = ntohs(address.sin_port);
    sText = Zeq::Platform::Net::FormatIpv4(address.sin_addr.s_addr);
    return true;
}

bool CAsyncUdp::GetLocalAddress(int iSocket, sockaddr_in& address)
{
    Lock lock(m_tableLock);
    auto it = m_sockets.find(iSocket);
    return it != m_sockets.end() && it->second->socket.GetLocal(address);
}

void CAsyncUdp::GetHostName(std::string& sName) const
{
    sName = m_sHostName;
}

// Resolves the host name stored by Init. The list is empty if there is no name or the lookup
// fails. The port in the entries is 0, and an address can appear more than once because the hints
// name no socket type.
void CAsyncUdp::GetLocalAddresses(std::vector<sockaddr_in>& addresses) const
{
    addresses.clear();
    if (m_sHostName.empty())
        return;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* pList = nullptr;
    if (getaddrinfo(m_sHostName.c_str(), nullptr, &hints, &pList) != 0)
        return;
    for (addrinfo* p = pList; p; p = p->ai_next)
        addresses.push_back(*reinterpret_cast<sockaddr_in*>(p->ai_addr));
    freeaddrinfo(pList);
}

// Codes beyond the table get a generic text with both numbers, which keeps the index in range.
std::string CAsyncUdp::GetErrorText(uint32_t uiCode, uint32_t uiSystemCode)
{
    if (uiCode >= std::size(kErrorTexts))
        return FormatText(
            "Unknown error %d with code %d", static_cast<int>(uiCode), static_cast<int>(uiSystemCode));
    return Zeq::Ng::Net::FillNumber(kErrorTexts[uiCode], static_cast<int>(uiSystemCode));
}
