#pragma once
// The application's socket engine: opens, frames, watches and closes IPv4
// TCP connections on a completion port of its own, and reports everything
// that happens on a connection as events to a callback. Engine objects are
// independent of each other; GetInstance is the process-wide one.
//
// Threads: every operation may be called from any thread, also from inside a
// callback of the same engine (Start and Shutdown excepted: they belong to
// the owner and never run inside a callback). Callbacks run on the engine's
// worker threads and its resolver, without any lock of the
// engine and without the framework lock; users take their own locks. Several
// callbacks may run at once, even for one connection (eData with
// eSendBufferNotification); eData of one connection never overlap, eConnected
// is always a connection's first event and its end event (eConnectError,
// eClosed, eListenStopped) the last, after which its handle is invalid.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/CompletionPort.h"
#include "platform/net/Ipv4.h"

class CZeqAsyncSocket : private Zeq::Platform::Net::ICompletionSink
{
public:
    // A connection handle. Handles are never reused, so a stale handle can
    // never reach a later connection; 0 is none.
    enum class HConnection : uint64_t { None = 0 };

    enum EEvent : uint32_t {
        eConnected = 1,
        eConnectError = 2,
        eClosed = 3,
        eListenStopped = 4,
        eData = 5,
        eSendBufferNotification = 6,
    };

    enum EError : uint32_t {
        eNoError = 0,
        eInitAlreadyInitialized = 1,
        eWSAStartupFailed = 2,
        eWSAConnectError = 3,
        eWSASendFailed = 4,
        eWSARecvFailed = 5,
        eCompletionPortFailed = 6,
        eWorkerThreadFailed = 7,
        eNotInitialized = 8,
        eOpenSocketFailed = 9,
        eBindFailed = 10,
        eListenFailed = 11,
        eSocketFailedShutdown = 12,
        eInvalidHandle = 13,
        eInvalidNullHandle = 14,
        eNoListenSocketActive = 15,
        eUnknownConnectionType = 16,
        eGetHostNameFailed = 17,
        eMaxOpenConnectsReached = 18,
        eEventSelectError = 19,
        eConnextExFailed = 20,
        eDisConnectExFailed = 21,
        eCloseAlreadyInProgress = 22,
        eShutdownInProgress = 23,
        eMaxOpenSendBuffer = 24,
        eBufferTooSmall = 25,
        eReferenceAlreadySet = 26,
        eNoMoreAcceptsPosted = 27,
        eEndByWatchdog = 28,
        eClosedByLocalParty = 29,
        eClosedByLocalOrRemoteParty = 30,
        ePointerHandleIssue = 31,
        eTcpWriteQueueOverrun = 32,
    };

    // Context, engine, event, port, connection, data, data length, reference,
    // reference length, buffer, buffer length, tag, code, system code. The
    // buffer is the engine's and valid during the call only: the payload of
    // eData, nothing for eSendBufferNotification (length = bytes sent, tag =
    // the send's tag), else a zero-terminated text (length counts the zero).
    using EventCallback = void (*)(void* pContext, CZeqAsyncSocket* pEngine, uint32_t uiEvent,
        uint32_t uiPort, HConnection hConnection, void* pData, uint32_t uiDataLength, void* pReference,
        uint32_t uiReferenceLength, const void* pBuffer, uint32_t uiBufferLength, uint32_t uiTag,
        uint32_t uiCode, uint32_t uiSystemCode);
    // The first twelve arguments of EventCallback.
    using ShortEventCallback = void (*)(void* pContext, CZeqAsyncSocket* pEngine, uint32_t uiEvent,
        uint32_t uiPort, HConnection hConnection, void* pData, uint32_t uiDataLength, void* pReference,
        uint32_t uiReferenceLength, const void* pBuffer, uint32_t uiBufferLength, uint32_t uiTag);

    static constexpr uint32_t kDefaultKeepAliveMs = 10000;
    static constexpr uint32_t kAcceptSlots = 15;
    static constexpr uint32_t kAcceptRefillMark = 10;
    // A raw connection's reads; framed connections read up to kFramedReadSize.
    static constexpr uint32_t kReadSize = 4096;
    static constexpr uint32_t kFramedReadSize = 65536;

    struct TLocalAddress
    {
        uint32_t uiAddress; // network byte order, as the rest below
        uint32_t uiInterfaceIndex;
        uint32_t uiMask;
        uint32_t uiBroadcast;
    };

    struct TPoolStatistics
    {
        uint64_t uiContextsInUse = 0;
        uint64_t uiContextsPeak = 0;
        uint64_t uiBytesInUse = 0;
        uint64_t uiBytesPeak = 0;
    };

    // Every argument of one event, with the connection's own callback and
    // context (none when it has none).
    struct TEventArgs
    {
        EventCallback pConnectionCallback;
        void* pConnectionContext;
        uint32_t uiEvent;
        uint32_t uiPort;
        HConnection hConnection;
        void* pData;
        uint32_t uiDataLength;
        void* pReference;
        uint32_t uiReferenceLength;
        const void* pBuffer;
        uint32_t uiBufferLength;
        uint32_t uiTag;
        uint32_t uiCode;
        uint32_t uiSystemCode;
    };

    CZeqAsyncSocket();
    virtual ~CZeqAsyncSocket();
    CZeqAsyncSocket(const CZeqAsyncSocket&) = delete;
    CZeqAsyncSocket& operator=(const CZeqAsyncSocket&) = delete;

    static CZeqAsyncSocket& GetInstance();

    // Start forms: a running engine answers 1, a worker thread that cannot
    // be made 7; a failed start leaves the engine exactly as it was. A worker count of 0 means
    // the port's default (one); at most 16. A send limit of -1 means none.
    bool Start(uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    bool Start(ShortEventCallback pCallback, void* pContext, uint32_t* pCode = nullptr,
        uint32_t* pSystemCode = nullptr);
    bool Start(ShortEventCallback pCallback, void* pContext, uint32_t uiKeepAliveMs, uint32_t uiWorkers,
        int32_t iSendLimit, bool bSendNotifications, uint32_t* pCode = nullptr,
        uint32_t* pSystemCode = nullptr);
    bool StartEx(
        EventCallback pCallback, void* pContext, uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    bool StartEx(EventCallback pCallback, void* pContext, uint32_t uiKeepAliveMs, uint32_t uiWorkers,
        int32_t iSendLimit, bool bSendNotifications, uint32_t* pCode = nullptr,
        uint32_t* pSystemCode = nullptr);

    // Closes every connection, waits until each has reported its end, then
    // stops the threads. Does nothing on an engine that is not running; it
    // may be started again afterwards.
    bool Shutdown();
    bool IsStopping() const { return m_bStopping.load(); }
    bool IsInitialized() const { return m_bInitialised.load(); }
    uint32_t GetWorkerCount() const { return m_port.GetWorkerCount(); }
    // None before the first start.
    const std::vector<TLocalAddress>* GetLocalAddresses() const;
    void GetPoolStatistics(TPoolStatistics& statistics) const;

    static const char* GetErrorName(uint32_t uiCode);
    static std::string GetErrorText(uint32_t uiCode, uint32_t uiSystemCode);
    static const char* GetEventName(uint32_t uiEvent);

    // Connections of a listener get its type (0: decided by the first
    // header), data and callback. Port 0 lets the system choose; the port
    // used is written to pActualPort. pBindAddress: network byte order, or
    // none for any.
    bool Listen(uint16_t uiPort, void* pData, uint32_t uiDataLength, HConnection& hListener, uint32_t uiType,
        const uint32_t* pBindAddress, uint16_t* pActualPort, uint32_t* pCode = nullptr,
        uint32_t* pSystemCode = nullptr, EventCallback pCallback = nullptr, void* pCallbackContext = nullptr);
    bool StopListen(HConnection hListener, uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    // sHost: a dotted address or a host name; type 1 to 4. On true the
    // outcome follows as eConnected or eConnectError; on false hConnection
    // is none and no event follows.
    bool Connect(const char* sHost, uint16_t uiPort, void* pReference, uint32_t uiReferenceLength,
        uint32_t uiType, HConnection& hConnection, const uint32_t* pBindAddress, uint32_t* pCode = nullptr,
        uint32_t* pSystemCode = nullptr, EventCallback pCallback = nullptr, void* pCallbackContext = nullptr);
    // Graceful: the queued data goes out, then the peer is told; eClosed follows.
    bool CloseConnection(HConnection hConnection, uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    // Immediate: outstanding operations end at once; eClosed follows.
    bool EndConnection(HConnection hConnection, uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);

    bool GetRemoteAddressText(HConnection hConnection, char* pBuffer, uint32_t uiBufferSize,
        uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    bool GetRemoteAddressText(HConnection hConnection, std::string& sText, uint32_t* pCode = nullptr,
        uint32_t* pSystemCode = nullptr);
    bool GetRemoteAddress(HConnection hConnection, sockaddr_in& address, uint32_t* pCode = nullptr,
        uint32_t* pSystemCode = nullptr);
    bool GetLocalAddress(HConnection hConnection, sockaddr_in& address, uint32_t* pCode = nullptr,
        uint32_t* pSystemCode = nullptr);
    // Address and port in host byte order.
    bool GetRemoteIpAndPort(HConnection hConnection, uint32_t& uiAddress, uint16_t& uiPort,
        uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    // With data: 26 when a reference is set already; a non-zero length makes
    // the engine keep its own copy. Without data: clears the reference.
    bool SetReference(HConnection hConnection, void* pData, uint32_t uiLength, uint32_t* pCode = nullptr,
        uint32_t* pSystemCode = nullptr);

    // One frame for the connection's type; never split or retried. A failed
    // Send leaves the connection open.
    bool Send(HConnection hConnection, const void* pData, uint32_t uiLength, const uint32_t* pTag = nullptr,
        uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    bool SetConnectionType(
        HConnection hConnection, uint32_t uiType, uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    // Flow control for a connection whose user cannot take more yet: after a
    // pause no read is posted again (the one under way still delivers), so
    // the peer is held back by the system's buffers; a resume reads on. A
    // paused connection still sends and closes; a peer's close is seen once
    // it reads again. Raw connections (type 3) only.
    bool PauseReceiving(HConnection hConnection, uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    bool ResumeReceiving(HConnection hConnection, uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    // 0 for an unknown handle.
    uint32_t GetConnectionType(HConnection hConnection);

protected:
    // Every event passes here: the connection's callback when it has one,
    // else the engine's short callback, else its full callback. No engine
    // lock is held.
    virtual void DispatchEvent(const TEventArgs& args);

    // From inside an eData callback only: hands bytes of that payload back to
    // the connection, which reads them again with its framing as it is now,
    // before the next read (a proxy handshake that switched the framing).
    void PassBackReceived(HConnection hConnection, const void* pData, uint32_t uiLength);
    // The engine's completion port, for timers of a derived engine.
    Zeq::Platform::Net::CCompletionPort& Port() { return m_port; }

private:
    struct TConnection;
    struct TIoContext;
    class CReadHandler;
    struct TQueuedEvent
    {
        uint32_t uiEvent;
        uint64_t uiConnection;
        char sText[152];
        uint32_t uiCode;
        uint32_t uiSystemCode;
    };
    using Lock = std::unique_lock<std::mutex>;

    bool StartWith(ShortEventCallback pShortCallback, EventCallback pCallback, void* pContext,
        uint32_t uiKeepAliveMs, uint32_t uiWorkers, int32_t iSendLimit, bool bSendNotifications,
        uint32_t* pCode, uint32_t* pSystemCode);
    bool Init(uint32_t uiKeepAliveMs, uint32_t uiWorkers, int32_t iSendLimit, void* pContext,
        uint32_t& uiCode, uint32_t& uiSystemCode);
    void OnCompletion(void* pContext, uint32_t uiBytes, uint32_t uiError) override;
    void DeliverEndEvent();
    void BuildLocalAddressTable();

    TConnection* Find(HConnection hConnection);
    // The connection of a handle, or the error code for a null or unknown
    // handle. Called with m_connectionLock held.
    uint32_t Lookup(HConnection hConnection, TConnection*& pConnection);
    HConnection AddConnection(std::unique_ptr<TConnection> pConnection);
    TIoContext* AllocIoContext(
        TConnection& connection, uint32_t uiOperation, uint32_t uiLength, uint32_t& uiReason);
    uint32_t ReleaseIoContext(TIoContext* pContext, TConnection& connection);
    // Removes a connection from the table, unlocks, reports its end event
    // and frees it; the lock is taken again before returning.
    void EndRecord(Lock& lock, TConnection& connection, uint32_t uiEvent, const std::string& sText,
        uint32_t uiCode, uint32_t uiSystemCode, bool bNoText = false);
    void QueueEndEvent(
        TConnection& connection, uint32_t uiEvent, const char* sText, uint32_t uiCode, uint32_t uiSystemCode);
    // Ends a paused connection that has no operation under way.
    void EndIfIdle(TConnection& connection, const char* sText, uint32_t uiCode);
    // The same, when a shutdown is under way.
    void EndIfStopping(TConnection& connection);
    void DeliverEvent(Lock& lock, TConnection& connection, uint32_t uiEvent, const std::string& sText,
        uint32_t uiCode, uint32_t uiSystemCode);
    void Dispatch(const TConnection& connection, uint32_t uiEvent, const void* pBuffer, uint32_t uiLength,
        uint32_t uiTag, uint32_t uiCode, uint32_t uiSystemCode);

    bool StartConnection(
        Lock& lock, TConnection& connection, uint32_t uiAddressNet, uint32_t& uiCode, uint32_t& uiSystemCode);
    void OnResolved(uint64_t uiConnection, uint32_t uiError, const std::vector<uint32_t>& addresses);
    void PostAccepts(TConnection& listener);
    void PostFirstRead(Lock& lock, TConnection& connection, TIoContext* pConnectContext);
    void PostRead(TConnection& connection, TIoContext* pContext);
    void AcceptSignal(Lock& lock, TIoContext* pContext, uint32_t uiError);
    void ConnectSignal(Lock& lock, TIoContext* pContext, uint32_t uiError);
    void DisconnectSignal(Lock& lock, TIoContext* pContext);
    void WriteSignal(Lock& lock, TIoContext* pContext, uint32_t uiBytes, uint32_t uiError);
    void Read(TIoContext* pContext, uint32_t uiBytes, uint32_t uiError);
    void AbortSocket(TConnection& connection);
    bool SendFrame(TConnection& connection, const void* pData, uint32_t uiLength, const uint32_t* pTag,
        uint32_t& uiCode, uint32_t& uiSystemCode);
    void SendControlFrame(TConnection& connection, uint8_t byFrameType);
    void ArmWatchdog(TConnection& connection);
    void KillTimer(TConnection& connection);
    void OnTimer(uint64_t uiConnection);

    std::atomic<bool> m_bInitialised {false};
    std::atomic<bool> m_bStopping {false};
    ShortEventCallback m_pShortCallback = nullptr;
    EventCallback m_pCallback = nullptr;
    void* m_pContext = nullptr;
    uint32_t m_uiKeepAliveMs = kDefaultKeepAliveMs;
    int32_t m_iSendLimit = -1;
    bool m_bSendNotifications = false;
    std::unique_ptr<std::vector<TLocalAddress>> m_pLocalAddresses;

    // Contexts and their statistics live under the connection lock, which
    // every operation holds already: finished contexts wait here, buffers
    // and all, for the next operation.
    static constexpr size_t kKeptContexts = 64;
    static constexpr uint32_t kKeptBuffer = kFramedReadSize + 8;
    TPoolStatistics m_pool;
    std::vector<std::unique_ptr<TIoContext>> m_freeContexts;

    mutable std::mutex m_connectionLock;
    std::condition_variable m_allReleased;
    std::unordered_map<uint64_t, std::unique_ptr<TConnection>> m_connections;
    uint64_t m_uiNextHandle = 1;

    Zeq::Platform::Net::CCompletionPort m_port;
    // Ends that found nothing under way (under m_connectionLock); the port
    // gets one m_events packet per event, and a worker delivers it.
    std::deque<TQueuedEvent> m_events;
};

// The process-wide engine's type.
class CZeqAsyncSocketST : public CZeqAsyncSocket
{
};
