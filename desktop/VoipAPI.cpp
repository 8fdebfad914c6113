/*
 * Runs a local socket service in which one thread polls, accepts and receives, a second one sends
 * from a queue, and timers expire silent clients. A Discover or a command attaches its connection
 * to the client table, and commands go on to m_commands, which has this object as its sink. SendTo
 * and SendToAll queue items under m_lock and start the transmit thread when none runs. Connections
 * are shared pointers, so a socket number stays valid while either thread still uses it. m_lock is
 * not recursive, so m_commands is called without it.
 */
#include "desktop/VoipAPI.h"

#include "desktop/VoipApiClient.h"
#include "desktop/VoipApiNotify.h"
#include "desktop/VoipApiPacket.h"

#include "framework/core/FrameworkLock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace Zeq::Ng {
namespace {

// Counted from the accept and set again by each Discover or command that is served; a packet of
// another type does not extend it.
constexpr uint32_t kClientSilenceMs = 60000;
constexpr uint32_t kPauseMs = 5000;
constexpr uint32_t kFriendsCacheMs = 5000;
constexpr uint32_t kStatusPushMs = 1000;
// Connection handles start above the fixed ones.
constexpr uint32_t kFirstClientHandle = 0x100;

} // namespace

// Runs when the last shared pointer goes, which may be a thread's local copy after the table
// forgot the connection. Closing earlier would let the system give the same number to a new socket
// while a send still uses it.
VoipAPI::TConnection::~TConnection()
{
    close(iSocket);
}

// The service passes itself twice: as the sink for replies and as the timer that expires the
// friends cache.
VoipAPI::VoipAPI(uint32_t uiSendBoundMs, uint32_t uiTransmitIdleEndMs)
    : m_uiSendBoundMs(uiSendBoundMs)
    , m_uiTransmitIdleEndMs(uiTransmitIdleEndMs)
    , m_commands(*this, *this)
{
}

VoipAPI::~VoipAPI()
{
    // Set before Stop, so that a timer callback arriving meanwhile returns without touching
    // members that are about to go.
    m_bDestroying = true;
    Stop();
}

bool VoipAPI::Start(bool bAlternativeNames, VoipApi::IVoipApiCallbacks& callbacks, std::string& sError,
    VoipApi::IVoipApiClientGate* pGate)
{
    // A second Start changes nothing: the callbacks and the gate of the first stay in use.
    if (m_bStarted)
        return true;
    // Listen undoes its own socket when it fails, so this return needs no Stop.
    if (!VoipApi::GetVoipApiSocketPath(bAlternativeNames, m_sSocketPath, sError) || !Listen(sError))
        return false;
    // Stop writes to this event and no thread reads it back, so it stays readable and one write
    // wakes both threads from poll.
    m_iStopEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_iStopEvent < 0 || !m_sendQueue.Init(5)) {
        sError = "cannot set up the command service's queue";
        Stop();
        return false;
    }
    // Both thread loops test this flag, so it must be cleared before either can start, above all
    // after an earlier Stop.
    m_bStopRequested = false;
    m_commands.SetCallbacks(&callbacks);
    m_pGate = pGate;
    // Set before the timers and the thread start, because a command may arrive at once and SendTo
    // discards replies while this is false.
    m_bStarted = true;
    if (!m_timers.Start(&VoipAPI::OnTimersDue, reinterpret_cast<uintptr_t>(this))
        || !m_messageThread.Start("VoipAPI MessageThread", [this] { RunMessageThread(); }, sError)) {
        Stop();
        return false;
    }
    return true;
}

bool VoipAPI::Listen(std::string& sError)
{
    sockaddr_un address;
    if (!VoipApi::MakeVoipApiAddress(m_sSocketPath, address)) {
        sError = "socket path too long";
        return false;
    }
    struct stat existing {};
    // lstat does not follow a symbolic link, so a link at this path counts as "no socket" and is
    // refused, not removed.
    if (lstat(m_sSocketPath.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            sError = m_sSocketPath + " exists and is no socket";
            return false;
        }
        // A socket nobody answers on is left over from a program that ended.
        VoipApi::CVoipApiClient probe;
        std::string sIgnored;
        if (probe.Connect(m_sSocketPath, sIgnored)) {
            sError = "another command service answers on " + m_sSocketPath;
            return false;
        }
        // bind fails when the path exists, so the leftover socket file has to go first.
        unlink(m_sSocketPath.c_str());
    }
    // Non-blocking, so that accept4 returns at once when the waiting peer has gone between poll
    // and accept.
    m_iListenSocket = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_iListenSocket < 0 || bind(m_iListenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        sError = "cannot listen on " + m_sSocketPath + ": " + std::strerror(errno);
        if (m_iListenSocket >= 0)
            close(m_iListenSocket);
        m_iListenSocket = -1;
        return false;
    }
    // The mode is narrowed to the owner before listen, since no peer can connect until then.
    if (chmod(m_sSocketPath.c_str(), 0600) != 0 || listen(m_iListenSocket, 16) != 0) {
        sError = "cannot listen on " + m_sSocketPath + ": " + std::strerror(errno);
        close(m_iListenSocket);
        unlink(m_sSocketPath.c_str());
        m_iListenSocket = -1;
        return false;
    }
    return true;
}

void VoipAPI::Stop()
{
    // A Start that failed early has not set m_bStarted but may hold the listening socket, so that
    // case still goes through the clean-up. A second Stop finds neither and returns.
    if (!m_bStarted.exchange(false)) {
        if (m_iListenSocket < 0)
            return;
    }
    {
        // Under the lock: a queueing thread starts no transmit thread after this.
        std::lock_guard lock(m_lock);
        m_bStopRequested = true;
    }
    if (m_iStopEvent >= 0) {
        const uint64_t uiOne = 1;
        [[maybe_unused]] const ssize_t nIgnored = write(m_iStopEvent, &uiOne, sizeof(uiOne));
    }
    // The timers end first, so that no expiry queues a status push during the rest; stopping the
    // queue then makes the transmit thread's Get report eBQ_STOPPING, which ends its loop.
    m_timers.Stop();
    m_sendQueue.Stop();
    {
        // Commands run callbacks into the main window on the message thread. Were the framework
        // lock kept during the join, a callback waiting for it could never finish, and neither
        // could the join.
        Synchronization::CFrameworkLockRelease released;
        if (m_messageThread.IsJoinable())
            m_messageThread.Join();
        if (m_transmitThread.IsJoinable())
            m_transmitThread.Join();
    }
    m_bTransmitting = false;
    if (m_iListenSocket >= 0) {
        close(m_iListenSocket);
        unlink(m_sSocketPath.c_str());
        m_iListenSocket = -1;
    }
    if (m_iStopEvent >= 0)
        close(m_iStopEvent);
    m_iStopEvent = -1;
    // Both threads have been joined, so nobody else takes items now; the texts and formats left
    // over are plain pointers and must be freed by hand.
    TSendItem item {};
    while (m_sendQueue.Get(item, 0) == eBQ_DONE)
        FreeItem(item);
    {
        std::lock_guard lock(m_lock);
        // Dropping the pointers closes the sockets, as the threads that held copies have ended.
        m_connections.clear();
        m_clients.Clear();
        m_queued.clear();
        m_timers.KillAllTimers();
    }
    m_commands.SetCallbacks(nullptr);
    m_pGate = nullptr;
    // As the service window's destruction did: the next start greets anew.
    m_bMainAttachSent = false;
    m_bStatusPushArmed = false;
    m_bPaused = false;
}

void VoipAPI::PauseTransmission()
{
    // The flag goes up before the timer is set. In the other order an expiry could clear it first,
    // and the pause would then have no timer to end it.
    m_bPaused = true;
    std::lock_guard lock(m_lock);
    m_timers.SetTimer(VoipApi::kVoipApiServiceHandle, 0, 0, 0, kPauseMs, false);
}

void VoipAPI::ArmFriendsCacheTimer()
{
    std::lock_guard lock(m_lock);
    m_timers.SetTimer(0, kFriendsCacheKey, 0, 0, kFriendsCacheMs, false);
}

void VoipAPI::OnTimersDue(uintptr_t uiUserData)
{
    reinterpret_cast<VoipAPI*>(uiUserData)->HandleExpiredTimers();
}

void VoipAPI::HandleExpiredTimers()
{
    if (m_bDestroying)
        return;
    // One caller at a time, so that timers act in their due order.
    std::lock_guard expiring(m_expiryLock);
    for (;;) {
        uint32_t uiKey[4] {};
        {
            std::lock_guard lock(m_lock);
            if (!m_timers.GetExpiredTimer(uiKey[0], uiKey[1], uiKey[2], uiKey[3]))
                return;
            // The first word tells the timers apart: the service handle ends a pause, another
            // non-zero value is the handle of a client that fell silent, and 0 leaves the matter
            // to the second and fourth words.
            if (uiKey[0] == VoipApi::kVoipApiServiceHandle)
                m_bPaused = false;
            else if (uiKey[0] != 0)
                CloseExpiredLocked(uiKey[0]);
        }
        // Called after m_lock is released, because the command side may come back through the sink
        // or the cache timer, which lock it again.
        if (uiKey[1] != 0)
            m_commands.ExpireFriendsCache();
        if (uiKey[3] == kStatusPushKey) {
            const std::string sStatus = m_commands.FormatStatusPush();
            // The text is captured by value, since the transmit thread calls the function after
            // this one has returned; the protocol is ignored, so all clients get the same text.
            if (!sStatus.empty())
                SendToAll([sStatus](int) { return sStatus; });
        }
    }
}

// The message thread.

void VoipAPI::RunMessageThread()
{
    // Both vectors are rebuilt on each pass but keep their storage. polled holds its own pointers,
    // so a connection removed by a timer meanwhile still has an open socket here.
    std::vector<pollfd> waits;
    std::vector<TConnectionPtr> polled;
    while (!m_bStopRequested) {
        waits = {{m_iStopEvent, POLLIN, 0}, {m_iListenSocket, POLLIN, 0}};
        polled.clear();
        {
            std::lock_guard lock(m_lock);
            for (const auto& [uiHandle, pConnection] : m_connections) {
                waits.push_back({pConnection->iSocket, POLLIN, 0});
                polled.push_back(pConnection);
            }
        }
        // Waits without a time limit: the stop event is what ends it. An error other than an
        // interrupted call ends the thread.
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[0].revents != 0)
            return;
        if (waits[1].revents != 0)
            Accept();
        // The first two entries of waits are the stop event and the listening socket, so polled[0]
        // belongs to waits[2]. A connection accepted just above is in neither list and is polled
        // on the next pass.
        for (size_t i = 0; i < polled.size(); ++i) {
            if (waits[i + 2].revents != 0)
                Receive(polled[i]);
        }
    }
}

void VoipAPI::Accept()
{
    const int iSocket = accept4(m_iListenSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (iSocket < 0)
        return;
    ucred peer {};
    socklen_t uiLength = sizeof(peer);
    // The kernel supplies the peer's user id, so the client cannot choose it; another user's
    // program is closed before it gets a handle.
    if (getsockopt(iSocket, SOL_SOCKET, SO_PEERCRED, &peer, &uiLength) != 0 || peer.uid != geteuid()) {
        close(iSocket);
        return;
    }
    // Read now, while the peer waits for the start attach; a peer whose
    // executable cannot be read stays unapproved.
    std::string sExecutable;
    VoipApi::GetProcessExecutable(peer.pid, sExecutable);
    std::lock_guard lock(m_lock);
    // With 32 connections in the table the next one is closed without any packet.
    if (m_connections.size() >= kMaxConnections) {
        close(iSocket);
        return;
    }
    auto pConnection = std::make_shared<TConnection>(iSocket, NextHandleLocked(), std::move(sExecutable));
    m_connections.emplace(pConnection->uiHandle, pConnection);
    // A connection that never speaks is closed like one that fell silent.
    m_timers.SetTimer(pConnection->uiHandle, 0, 0, 0, kClientSilenceMs, false);
    SendNow(*pConnection, VoipApi::EncodePacket(VoipApi::eVoipApiAttach, 0, VoipApi::kVoipApiStartAttach, {}));
}

// Gives the next number no live connection uses. From 0 the first result is 0x100, then 0x101;
// after 0xFFFFFFFF the counter wraps to 0 and is lifted to 0x100 again. The caller holds m_lock.
uint32_t VoipAPI::NextHandleLocked()
{
    do {
        ++m_uiNextHandle;
        if (m_uiNextHandle < kFirstClientHandle)
            m_uiNextHandle = kFirstClientHandle;
    } while (m_connections.count(m_uiNextHandle) != 0);
    return m_uiNextHandle;
}

void VoipAPI::Receive(const TConnectionPtr& pConnection)
{
    std::string sBuffer(VoipApi::kVoipApiMaxPacketSize, '\0');
    const ssize_t nRead = recv(pConnection->iSocket, sBuffer.data(), sBuffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (nRead < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // 0 is the end of the connection, also after a shutdown by the expiry or the transmit thread;
    // other errors are treated the same way.
    if (nRead <= 0) {
        RemoveConnection(pConnection);
        return;
    }
    // MSG_TRUNC gives the packet's whole length: a larger one was cut and is
    // refused, as is anything that does not decode.
    VoipApi::TVoipApiPacket packet;
    std::string sError;
    if (static_cast<size_t>(nRead) > sBuffer.size()
        || !VoipApi::DecodePacket(std::string_view(sBuffer).substr(0, static_cast<size_t>(nRead)), packet, sError))
        return;
    switch (packet.uiType) {
    case VoipApi::eVoipApiDiscover:
        HandleDiscover(*pConnection);
        break;
    case VoipApi::eVoipApiCopyData:
        HandleCommand(*pConnection, packet.uiParam, packet.sData);
        break;
    case VoipApi::eVoipApiClose:
        // The service stays; the next Discover greets with both attaches
        // and arms the status push again.
        m_bMainAttachSent = false;
        m_bStatusPushArmed = false;
        break;
    default:
        break;
    }
}

void VoipAPI::RemoveConnection(const TConnectionPtr& pConnection)
{
    std::lock_guard lock(m_lock);
    // An expired connection was forgotten already; its handle may be
    // another's by now.
    const auto it = m_connections.find(pConnection->uiHandle);
    if (it == m_connections.end() || it->second != pConnection)
        return;
    m_connections.erase(it);
    m_clients.Delete(pConnection->uiHandle);
    m_timers.KillTimer(pConnection->uiHandle, 0, 0, 0);
}

// The caller holds m_lock. The shutdown makes the socket readable, which wakes the message
// thread's poll; its read meets the end, and RemoveConnection then finds nothing left to erase.
// The descriptor itself stays open until the last pointer goes.
void VoipAPI::CloseExpiredLocked(uint32_t uiHandle)
{
    m_clients.Delete(uiHandle);
    const auto it = m_connections.find(uiHandle);
    if (it == m_connections.end())
        return;
    it->second->bDropped = true;
    shutdown(it->second->iSocket, SHUT_RDWR);
    m_connections.erase(it);
}

bool VoipAPI::IsServed(TConnection& connection)
{
    // Without a gate everyone is served. An approval is remembered for the life of the connection,
    // so withdrawing it later does not affect a connection already approved.
    if (m_pGate == nullptr || connection.bApproved)
        return true;
    if (connection.sExecutable.empty())
        return false;
    connection.bApproved = m_pGate->IsApproved(connection.sExecutable);
    // The gate is consulted again at each Discover or command until it agrees, but exchange lets
    // the question reach the user just once.
    if (!connection.bApproved && !std::exchange(connection.bAsked, true))
        m_pGate->AskApproval(connection.sExecutable);
    return connection.bApproved;
}

void VoipAPI::HandleDiscover(TConnection& connection)
{
    if (!IsServed(connection)) {
        // The service is there, but the client is not attached: it hears no
        // notification and its commands are refused until the user says yes.
        SendNow(connection, VoipApi::EncodePacket(VoipApi::eVoipApiAttach, VoipApi::kVoipApiServiceHandle, 0, {}));
        return;
    }
    {
        // Attached before it hears the answer.
        std::lock_guard lock(m_lock);
        AttachLocked(connection.uiHandle);
        m_timers.SetTimer(connection.uiHandle, 0, 0, 0, kClientSilenceMs, false);
        if (!m_bStatusPushArmed.exchange(true))
            m_timers.SetTimer(0, 0, 0, kStatusPushKey, kStatusPushMs, false);
    }
    // The Discover's own handle word is not trusted: the sender is answered.
    SendNow(connection, VoipApi::EncodePacket(VoipApi::eVoipApiAttach, VoipApi::kVoipApiServiceHandle, 0, {}));
    // exchange lets one client have this second attach; others get none until a Close packet or
    // Stop clears the flag.
    if (!m_bMainAttachSent.exchange(true))
        SendNow(connection,
            VoipApi::EncodePacket(VoipApi::eVoipApiAttach, VoipApi::kVoipApiMainWindowHandle,
                VoipApi::kVoipApiMainWindowAttach, {}));
}

// The caller holds m_lock. The table's value is a mere placeholder, as the presence of the handle
// is what counts.
bool VoipAPI::AttachLocked(uint32_t uiHandle)
{
    uint8_t uiIgnored = 0;
    if (m_clients.Get(uiHandle, uiIgnored))
        return false;
    m_clients.Insert(uiHandle, 1);
    return true;
}

void VoipAPI::HandleCommand(TConnection& connection, uint32_t uiDwData, std::string_view sData)
{
    if (!IsServed(connection)) {
        // Refused commands do not keep the connection: an unapproved program
        // must not hold a slot for good.
        SendTo(connection.uiHandle, uiDwData, VoipApi::kNotApprovedReply);
        return;
    }
    {
        std::lock_guard lock(m_lock);
        // A client that never discovered or expired is attached by its
        // command, and everyone hears the status a second later.
        if (AttachLocked(connection.uiHandle))
            m_timers.SetTimer(0, 0, 0, kStatusPushKey, kStatusPushMs, false);
        m_timers.SetTimer(connection.uiHandle, 0, 0, 0, kClientSilenceMs, false);
    }
    // m_lock is released by now: the handler's replies come back through SendTo, which takes it,
    // and would deadlock otherwise.
    m_commands.HandleCommand(connection.uiHandle, uiDwData, VoipApi::CutAtNul(sData));
}

void VoipAPI::SendNow(const TConnection& connection, const std::string& sPacket)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would by
    // default end the whole program.
    send(connection.iSocket, sPacket.data(), sPacket.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Queueing, any thread.

void VoipAPI::SendTo(VoipApi::ClientId client, std::uint64_t dwData, std::string bytes)
{
    // Tested before anything is allocated. Transmit tests the pause again, so items queued just
    // before a pause are discarded too.
    if (m_bPaused || !m_bStarted)
        return;
    std::lock_guard lock(m_lock);
    QueueLocked(static_cast<uint32_t>(client), dwData, bytes);
}

void VoipAPI::SendToAll(const std::function<std::string(int nProtocol)>& format)
{
    if (m_bPaused || !m_bStarted)
        return;
    std::lock_guard lock(m_lock);
    // Counted under handle 0, which no client has.
    uint32_t& uiQueued = m_queued[0];
    // The limit is 32 * 256 = 8192 waiting notifications; beyond it the new one is dropped and the
    // older ones stay.
    if (uiQueued >= kMaxQueuedNotifications)
        return;
    // The function is copied to the heap because the caller's reference ends with this call, while
    // the text is made later, once for each client.
    TSendItem item {0, 0, 0, nullptr, new TFormat(format)};
    if (!PutLocked(item))
        return;
    ++uiQueued;
}

// Room is kept for the packet header and one terminating byte, so the encoded packet stays within
// the size the receiving side reads. A longer text loses its end.
std::string VoipAPI::CutToPacket(std::string_view sText)
{
    return VoipApi::WithNul(sText.substr(0, VoipApi::kVoipApiMaxPacketSize - VoipApi::kVoipApiHeaderSize - 1));
}

void VoipAPI::QueueLocked(uint32_t uiTarget, uint64_t dwData, std::string_view sText)
{
    uint32_t& uiQueued = m_queued[uiTarget];
    // With 256 replies waiting for one client its next one is dropped, so a slow reader cannot
    // fill memory; other clients have counts of their own.
    if (uiQueued >= kMaxQueuedPerClient)
        return;
    const std::string sBytes = CutToPacket(sText);
    TSendItem item {uiTarget, static_cast<uint32_t>(dwData), static_cast<uint32_t>(sBytes.size()),
        new char[sBytes.size()], nullptr};
    std::memcpy(item.pText, sBytes.data(), sBytes.size());
    if (!PutLocked(item))
        return;
    // Raised after the put, yet the transmit thread cannot lower it too early, since Transmit
    // needs the m_lock held here.
    ++uiQueued;
}

// Takes over the item in either case: on success the transmit thread frees it, on failure it is
// freed here. The caller must not free it and counts it just when the result is true.
bool VoipAPI::PutLocked(TSendItem& item)
{
    if (!m_bTransmitting && !m_bStopRequested) {
        // One that ended idle has let go of everything: the join is immediate.
        if (m_transmitThread.IsJoinable())
            m_transmitThread.Join();
        std::string sError;
        m_bTransmitting = m_transmitThread.Start("VoipAPI TransmitThread", [this] { RunTransmitThread(); }, sError);
    }
    if (!m_bTransmitting || m_sendQueue.Put(item) != eBQ_DONE) {
        FreeItem(item);
        return false;
    }
    return true;
}

// Exactly one of the two pointers is set in a queued item, and deleting the null one does nothing.
// Clearing both makes a second call harmless.
void VoipAPI::FreeItem(TSendItem& item)
{
    delete[] item.pText;
    delete item.pFormat;
    item.pText = nullptr;
    item.pFormat = nullptr;
}

void VoipAPI::SetProtocol(VoipApi::ClientId client, int nProtocol)
{
    std::lock_guard lock(m_lock);
    if (const TConnectionPtr pConnection = FindLocked(static_cast<uint32_t>(client)))
        pConnection->nProtocol = nProtocol;
}

int VoipAPI::GetProtocol(VoipApi::ClientId client)
{
    std::lock_guard lock(m_lock);
    const TConnectionPtr pConnection = FindLocked(static_cast<uint32_t>(client));
    // An unknown or expired handle gets 6, the protocol a new connection starts with.
    return pConnection ? pConnection->nProtocol : 6;
}

VoipAPI::TConnectionPtr VoipAPI::FindLocked(uint32_t uiHandle) const
{
    const auto it = m_connections.find(uiHandle);
    return it == m_connections.end() ? nullptr : it->second;
}

// The transmit thread.

void VoipAPI::RunTransmitThread()
{
    // Waits up to the idle time for an item. On an empty queue it ends itself, leaving
    // m_bTransmitting false so that the next PutLocked joins it and starts another.
    while (!m_bStopRequested) {
        TSendItem item {};
        uint32_t uiResult = m_sendQueue.Get(item, m_uiTransmitIdleEndMs);
        if (uiResult == eBQ_EMPTY) {
            // Items are put under the lock: none can come between this look
            // and the end, and the next one starts a thread again.
            std::lock_guard lock(m_lock);
            uiResult = m_sendQueue.Get(item, 0);
            if (uiResult == eBQ_EMPTY) {
                m_bTransmitting = false;
                return;
            }
        }
        if (uiResult == eBQ_DONE) {
            Transmit(item);
            FreeItem(item);
        } else if (uiResult == eBQ_STOPPING || uiResult == eBQ_NOT_INITIALISED) {
            return;
        }
    }
}

void VoipAPI::Transmit(const TSendItem& item)
{
    TConnectionPtr pConnection;
    {
        // The count falls as soon as the item leaves the queue, even if it is then discarded
        // because of a pause or a dropped client; otherwise the limit would fill up for good. An
        // entry that reaches 0 is erased, so departed clients leave none behind.
        std::lock_guard lock(m_lock);
        const auto it = m_queued.find(item.uiTarget);
        if (it != m_queued.end() && --it->second == 0)
            m_queued.erase(it);
        if (item.pFormat == nullptr)
            pConnection = FindLocked(item.uiTarget);
    }
    if (m_bPaused)
        return;
    if (item.pFormat != nullptr) {
        TransmitNotification(*item.pFormat);
        return;
    }
    if (!pConnection || pConnection->bDropped)
        return;
    SendBounded(pConnection,
        VoipApi::EncodePacket(VoipApi::eVoipApiCopyData, VoipApi::kVoipApiServiceHandle, item.uiDwData,
            std::string_view(item.pText, item.uiBytes)));
}

void VoipAPI::TransmitNotification(const TFormat& format)
{
    // The clients attached now, each with its protocol as it is now.
    std::vector<std::pair<TConnectionPtr, int>> targets;
    {
        // The targets are copied under the lock and served after it is released, since each send
        // may wait for the whole send bound and would block every queueing thread and the message
        // thread.
        std::lock_guard lock(m_lock);
        uint32_t uiHandle = 0;
        uint8_t uiIgnored = 0;
        for (int32_t iFound = m_clients.GetFirst(uiHandle, uiIgnored); iFound != 0;
             iFound = m_clients.GetNext(uiHandle, uiIgnored)) {
            if (TConnectionPtr pConnection = FindLocked(uiHandle)) {
                const int nProtocol = pConnection->nProtocol;
                targets.emplace_back(std::move(pConnection), nProtocol);
            }
        }
    }
    for (const auto& [pConnection, nProtocol] : targets) {
        // Tested before each client, so that Stop need not wait for the rest of the list.
        if (m_bStopRequested)
            return;
        if (!pConnection->bDropped)
            SendBounded(pConnection,
                VoipApi::EncodePacket(VoipApi::eVoipApiCopyData, VoipApi::kVoipApiServiceHandle, 0,
                    CutToPacket(format(nProtocol))));
    }
}

// Tries to send, and while the socket is full waits for room or the stop event. The deadline is
// fixed once: with a bound of 2000 ms and room reported after 300 ms, a retry that fails again may
// wait no more than 1700 ms.
void VoipAPI::SendBounded(const TConnectionPtr& pConnection, const std::string& sPacket)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_uiSendBoundMs);
    for (;;) {
        if (send(pConnection->iSocket, sPacket.data(), sPacket.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
            return;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return; // gone: the message thread sees the end and removes it
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waits[] = {{pConnection->iSocket, POLLOUT, 0}, {m_iStopEvent, POLLIN, 0}};
        // An interrupted poll returns -1, not 0, so it leads to another try and does not drop the
        // client.
        if (left.count() <= 0 || poll(waits, 2, static_cast<int>(left.count())) == 0) {
            // It does not read: drop it; the message thread then sees the
            // end of the connection and forgets it.
            pConnection->bDropped = true;
            shutdown(pConnection->iSocket, SHUT_RDWR);
            return;
        }
        // On a stop the packet is given up, so that Stop's join does not last the whole bound.
        if (waits[1].revents != 0)
            return;
    }
}

// Notifications.

void VoipAPI::NotifyUserStatus(int nStatus)
{
    // The VoipApi:: prefix is needed because this member hides the free function of the same name.
    // The free function gets the service as its sink.
    VoipApi::NotifyUserStatus(*this, nStatus);
}

void VoipAPI::NotifyContact(std::string_view sHandle, int nKind, int nStatus, bool bDeleted)
{
    VoipApi::NotifyContact(*this, sHandle, nKind, nStatus, bDeleted);
}

void VoipAPI::NotifyCallStatus(int nCallId, int nEvent)
{
    VoipApi::NotifyCallStatus(*this, nCallId, nEvent);
}

void VoipAPI::NotifyCallInfo(int nCallId, int nReport, std::string_view sText)
{
    VoipApi::NotifyCallInfo(*this, nCallId, nReport, sText);
}

void VoipAPI::NotifyGroup(std::string_view sText)
{
    VoipApi::NotifyGroup(*this, sText);
}

void VoipAPI::NotifyAudioDevices(std::string_view sIn, std::string_view sOut, bool bSecondSet)
{
    // Goes through the command object, whereas the other notifications here call free functions
    // directly.
    m_commands.NotifyAudioDevices(sIn, sOut, bSecondSet);
}

void VoipAPI::NotifySmsResponse(std::string_view sText)
{
    VoipApi::NotifySmsResponse(*this, sText);
}

void VoipAPI::NotifyDialText(std::string_view sText)
{
    VoipApi::NotifyDialText(*this, sText);
}

} // namespace Zeq::Ng
