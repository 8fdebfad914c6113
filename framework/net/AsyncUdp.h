#pragma once
// The application's datagram component: one object owns any number of IPv4
// datagram (or raw) sockets, hands every received datagram to the receive
// callback and every failure that stops a socket to the notification
// callback. Asynchronous mode receives on a completion port served by worker
// threads (datagrams above 4096 bytes are dropped); synchronous mode receives
// on one thread of the object's, which waits on all its sockets at once and
// starts with the first socket (datagrams up to 5120 bytes). Sends never wait
// in either mode. Socket handles are the descriptors. Once CloseSocket has
// returned, no callback of that socket runs any more.
//
// Threads: Init and Shutdown belong to the owner; the other operations may
// be called from any thread, also from the callbacks (CloseSocket of the
// socket whose thread calls back included). Callbacks run on the object's
// threads without any lock of it and without the framework lock. A class
// that overrides OnReceive or OnNotify calls Shutdown in its own destructor:
// the threads call the overrides until Shutdown returns.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "platform/Thread.h"
#include "platform/net/CompletionPort.h"
#include "platform/net/DatagramSocket.h"

class CAsyncUdp : private Zeq::Platform::Net::ICompletionSink
{
public:
    enum EError : uint32_t {
        eNoError = 0,
        eAlreadyInitialized = 1,
        eWSAStartupFailed = 2,
        eSendToFailed = 3,
        eSendWouldBlock = 4,
        eCompletionPortFailed = 5,
        eWorkerThreadFailed = 6,
        eNotInitialized = 7,
        eSocketFailed = 8,
        eBindFailed = 9,
        eRecvFromFailed = 10,
        eShutdownInProgress = 11,
        eGetHostNameFailed = 12,
        eSetSocketOptionFailed = 13,
        eNotInSyncMode = 14,
    };

    // Context, object, socket, local port (host order), sender, data, length;
    // the data are valid during the call only.
    using ReceiveCallback = void (*)(void* pContext, CAsyncUdp* pUdp, int iSocket, uint16_t uiLocalPort,
        const sockaddr_in* pSender, const uint8_t* pData, uint32_t uiLength);
    // Context, object, socket, port (-1 from a receive thread), text.
    using NotifyCallback
        = void (*)(void* pContext, CAsyncUdp* pUdp, int iSocket, int iPort, const char* pszText);

    static constexpr uint32_t kAsyncBufferSize = 4096;
    static constexpr uint32_t kSyncBufferSize = 5120;
    static constexpr int kMaxRandomPortRetries = 101;
    static constexpr int kTimeCritical = 15;

    CAsyncUdp();
    virtual ~CAsyncUdp();
    CAsyncUdp(const CAsyncUdp&) = delete;
    CAsyncUdp& operator=(const CAsyncUdp&) = delete;

    // A worker count of 0 means the port's default (one), at most 16. With
    // kTimeCritical the synchronous receive thread asks for the real-time
    // class (and run on without it); other priorities are kept for the record.
    bool Init(bool bSynchronous, ReceiveCallback pReceive, NotifyCallback pNotify, void* pContext,
        uint32_t uiWorkers, int iThreadPriority, uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    bool Shutdown();
    bool IsStopping() const { return m_bStopping.load(); }

    // Port 0: a random port from 10000 to 65534. iProtocol 17 UDP, 256 raw
    // IP with header, other values raw sockets of that protocol. The socket
    // is -1 after a failure, and nothing is left open.
    bool OpenSocket(uint16_t uiPort, int& iSocket, uint32_t uiReceiveBufferSize, uint32_t uiReceivesToPost,
        int iProtocol, bool bReuseAddress, const uint32_t* pBindAddress, uint32_t* pCode = nullptr,
        uint32_t* pSystemCode = nullptr, uint16_t* pActualPort = nullptr);
    bool CloseSocket(int iSocket, uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    bool SendTo(int iSocket, const sockaddr_in* pDestination, const void* pData, uint32_t uiLength,
        uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    // Asynchronous mode only: a bound socket that receives nothing.
    bool OpenSendSocket(uint16_t uiPort, int& iSocket, int iProtocol, bool bReuseAddress,
        const uint32_t* pBindAddress, uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    bool CloseSocketOnly(int iSocket, uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);

    // The first IPv4 address of a host; 12 when it has none.
    static bool ResolveAddress(const char* pszHost, uint16_t uiPort, sockaddr_in& address,
        uint32_t* pCode = nullptr, uint32_t* pSystemCode = nullptr);
    static bool AddressToText(const sockaddr_in& address, uint16_t& uiPort, std::string& sText);
    bool GetLocalAddress(int iSocket, sockaddr_in& address);
    void GetHostName(std::string& sName) const;
    // The IPv4 addresses of the host name.
    void GetLocalAddresses(std::vector<sockaddr_in>& addresses) const;
    static std::string GetErrorText(uint32_t uiCode, uint32_t uiSystemCode);

    // A port from 10000 to 65534 from the object's own generator; 0 when
    // not initialised.
    uint16_t GetRandomPort();

protected:
    virtual void OnReceive(int iSocket, uint16_t uiLocalPort, const sockaddr_in* pSender,
        const uint8_t* pData, uint32_t uiLength);
    virtual void OnNotify(int iSocket, int iPort, const char* pszText);

private:
    struct TSocket;
    struct TReceive;
    using Lock = std::unique_lock<std::mutex>;

    bool OpenBound(uint16_t uiPort, int iProtocol, bool bReuseAddress, const uint32_t* pBindAddress,
        uint32_t uiReceiveBufferSize, std::shared_ptr<TSocket>& pSocket, uint32_t& uiCode,
        uint32_t& uiSystemCode);
    void PostReceive(TReceive* pReceive);
    void OnCompletion(void* pContext, uint32_t uiBytes, uint32_t uiError) override;
    void ReturnReceive(TReceive* pReceive);
    bool StartReceiving(uint32_t& uiSystemCode);
    void WakeReceiving();
    void ReceiveThread();
    void ReceiveOne(TSocket& socket, std::vector<uint8_t>& buffer);
    // Synchronous mode: the socket's callbacks have ended when this returns.
    void CloseSynchronous(TSocket& socket);

    bool m_bSynchronous = false;
    std::atomic<bool> m_bInitialised {false};
    std::atomic<bool> m_bStopping {false};
    ReceiveCallback m_pReceive = nullptr;
    NotifyCallback m_pNotify = nullptr;
    void* m_pContext = nullptr;
    int m_iThreadPriority = 0;
    std::string m_sHostName;
    uint32_t m_uiPortCounter = 0;

    std::mutex m_tableLock;
    std::map<int, std::shared_ptr<TSocket>> m_sockets;
    std::condition_variable m_allReleased;
    uint32_t m_uiPending = 0;

    // Synchronous mode. The receive thread marks the socket it reads and
    // calls back for; a closing thread waits until it is another one.
    Zeq::Platform::CThread m_receiveThread;
    int m_iWake = -1;
    std::mutex m_deliverLock;
    std::condition_variable m_delivered;
    const TSocket* m_pDelivering = nullptr;

    Zeq::Platform::Net::CCompletionPort m_port;
};
