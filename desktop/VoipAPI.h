#pragma once
// The command service other desktop programs drive the client through. It
// listens on a local SOCK_SEQPACKET socket named after the naming set's
// window class (see VoipApiClient.h for the path), keeps the table of
// attached clients with their 60 s expiry (a connection silent that long is
// closed), answers the attach handshake,
// hands each command to the command side (VoipApiCommands.h) and sends
// replies and notifications from one queue.
//
// Threads: "VoipAPI MessageThread" accepts and receives (every command and
// every callback into the main window runs there), "VoipAPI TransmitThread"
// sends (it starts with the first packet queued and ends once nothing was
// queued for kTransmitIdleEndMs), and the timer queue's thread runs the
// expiries and the status push.
// Only peers of our own user id are served, and with a client gate only
// those whose executable the user approved. Start, Stop and
// PauseTransmission are called by the main window; the notifications and
// the sink operations may be called from any thread.
#include "desktop/VoipApiCallbacks.h"
#include "desktop/VoipApiClientGate.h"
#include "desktop/VoipApiCommands.h"
#include "desktop/VoipApiSink.h"

#include "framework/core/TimerQueue.h"
#include "framework/messaging/BufferQueue.h"
#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsTable.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace Zeq::Ng {

class VoipAPI : public VoipApi::IVoipApiSink, public VoipApi::IFriendsCacheTimer
{
public:
    // A send that waits this long for a client that does not read drops the
    // client, so that one stuck program cannot hold every other one back.
    static constexpr uint32_t kSendBoundMs = 2000;
    static constexpr size_t kMaxConnections = 32;
    static constexpr uint32_t kMaxQueuedPerClient = 256;
    // Notifications are queued once for every client and formatted for
    // each client attached when they are sent.
    static constexpr uint32_t kMaxQueuedNotifications = kMaxConnections * kMaxQueuedPerClient;

    // Timer keys: the client's handle for its expiry, the service handle for
    // the end of a pause, and these two.
    static constexpr uint32_t kFriendsCacheKey = 10; // second word
    static constexpr uint32_t kStatusPushKey = 1296; // fourth word

    static constexpr uint32_t kTransmitIdleEndMs = 5000;

    // uiTransmitIdleEndMs: tests shorten it.
    explicit VoipAPI(uint32_t uiSendBoundMs = kSendBoundMs, uint32_t uiTransmitIdleEndMs = kTransmitIdleEndMs);
    ~VoipAPI() override;
    VoipAPI(const VoipAPI&) = delete;
    VoipAPI& operator=(const VoipAPI&) = delete;

    // Listens and starts the threads; bAlternativeNames picks the other
    // naming set, which changes the socket's name and nothing else. False,
    // with the reason, when the socket cannot be set up or another service
    // answers on it. With a gate, a connection whose executable the user has
    // not approved gets no attach to the client table (so no notifications)
    // and only the refusal to its commands; the gate must outlive Stop.
    bool Start(bool bAlternativeNames, VoipApi::IVoipApiCallbacks& callbacks, std::string& sError,
        VoipApi::IVoipApiClientGate* pGate = nullptr);
    // Ends the timer queue, then the threads, closes every connection and
    // frees what was still queued. Releases the framework lock while it waits.
    void Stop();
    // Drops every reply and notification for the next 5000 ms.
    void PauseTransmission();

    void NotifyUserStatus(int nStatus);
    void NotifyContact(std::string_view sHandle, int nKind, int nStatus, bool bDeleted);
    void NotifyCallStatus(int nCallId, int nEvent);
    void NotifyCallInfo(int nCallId, int nReport, std::string_view sText);
    void NotifyGroup(std::string_view sText);
    void NotifyAudioDevices(std::string_view sIn, std::string_view sOut, bool bSecondSet);
    void NotifySmsResponse(std::string_view sText);
    void NotifyDialText(std::string_view sText);

    // Takes every timer that is due and acts on it. The timer thread calls
    // it; tests call it after moving the test clock.
    void HandleExpiredTimers();

    const std::string& GetSocketPath() const { return m_sSocketPath; }

    // IVoipApiSink
    void SendTo(VoipApi::ClientId client, std::uint64_t dwData, std::string bytes) override;
    void SendToAll(const std::function<std::string(int nProtocol)>& format) override;
    void SetProtocol(VoipApi::ClientId client, int nProtocol) override;
    int GetProtocol(VoipApi::ClientId client) override;

    // IFriendsCacheTimer
    void ArmFriendsCacheTimer() override;

private:
    struct TConnection
    {
        TConnection(int iSocketIn, uint32_t uiHandleIn, std::string sExecutableIn)
            : iSocket(iSocketIn)
            , uiHandle(uiHandleIn)
            , sExecutable(std::move(sExecutableIn))
        {
        }
        ~TConnection();
        TConnection(const TConnection&) = delete;
        TConnection& operator=(const TConnection&) = delete;

        const int iSocket;
        const uint32_t uiHandle;
        // The peer's executable; empty when it could not be read.
        const std::string sExecutable;
        int nProtocol = 6; // under m_lock
        // Message thread only.
        bool bApproved = false;
        bool bAsked = false;
        std::atomic<bool> bDropped {false};
    };
    using TConnectionPtr = std::shared_ptr<TConnection>;

    using TFormat = std::function<std::string(int nProtocol)>;
    // A queued message: a reply with its text for one client, or a
    // notification for every client attached when it is sent. The transmit
    // thread frees the text and the format.
    struct TSendItem
    {
        uint32_t uiTarget;
        uint32_t uiDwData;
        uint32_t uiBytes;
        char* pText;
        TFormat* pFormat;
    };

    bool Listen(std::string& sError);
    void RunMessageThread();
    void RunTransmitThread();
    static void OnTimersDue(uintptr_t uiUserData);

    void Accept();
    void Receive(const TConnectionPtr& pConnection);
    void RemoveConnection(const TConnectionPtr& pConnection);
    // Detaches the client and ends its connection (the message thread then
    // forgets it).
    void CloseExpiredLocked(uint32_t uiHandle);
    // True when the gate lets the connection be served; asks the user once
    // per connection otherwise.
    bool IsServed(TConnection& connection);
    void HandleDiscover(TConnection& connection);
    void HandleCommand(TConnection& connection, uint32_t uiDwData, std::string_view sData);
    // Attaches the client when it is not, under m_lock; true when it was not.
    bool AttachLocked(uint32_t uiHandle);
    uint32_t NextHandleLocked();

    // Sends from the message thread without waiting; a full socket loses it.
    static void SendNow(const TConnection& connection, const std::string& sPacket);
    void Transmit(const TSendItem& item);
    void TransmitNotification(const TFormat& format);
    static void FreeItem(TSendItem& item);
    // Waits at most the send bound for room; a client that gives none is dropped.
    void SendBounded(const TConnectionPtr& pConnection, const std::string& sPacket);
    void QueueLocked(uint32_t uiTarget, uint64_t dwData, std::string_view sText);
    // Queues under m_lock, starting the transmit thread when none runs.
    bool PutLocked(TSendItem& item);
    static std::string CutToPacket(std::string_view sText);
    TConnectionPtr FindLocked(uint32_t uiHandle) const;

    const uint32_t m_uiSendBoundMs;
    const uint32_t m_uiTransmitIdleEndMs;
    VoipApi::CVoipApiCommands m_commands;
    // Set by Start, cleared by Stop once the message thread ended.
    VoipApi::IVoipApiClientGate* m_pGate = nullptr;

    std::atomic<bool> m_bStarted {false};
    std::atomic<bool> m_bDestroying {false};
    std::atomic<bool> m_bStopRequested {false};
    std::atomic<bool> m_bMainAttachSent {true};
    std::atomic<bool> m_bStatusPushArmed {false};
    std::atomic<bool> m_bPaused {false};

    std::string m_sSocketPath;
    int m_iListenSocket = -1;
    // Readable once Stop asked both threads to end.
    int m_iStopEvent = -1;

    // Guards the connections, the client table, the queued counts and the
    // timer changes made with them.
    mutable std::mutex m_lock;
    std::map<uint32_t, TConnectionPtr> m_connections;
    CMemDbsTable<CMemDbsDWORD, uint8_t> m_clients;
    std::map<uint32_t, uint32_t> m_queued;
    uint32_t m_uiNextHandle = 0;
    // The transmit thread runs and will take what is queued.
    bool m_bTransmitting = false;

    // Held by whoever acts on expired timers, never with m_lock waiting for it.
    std::mutex m_expiryLock;
    CTimerQueue m_timers;
    CBufferQueue<TSendItem> m_sendQueue;
    Platform::CThread m_messageThread;
    Platform::CThread m_transmitThread;
};

} // namespace Zeq::Ng
