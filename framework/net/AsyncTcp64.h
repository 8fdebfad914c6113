#pragma once
// The framework's asynchronous TCP engine: every TCP connection of the
// framework's services runs on its completion port and worker threads.
// Connections are 32-bit handles; users hear of them through the callback
// interfaces of AsyncTcp64Callbacks.h, always with the engine's lock (the
// framework lock) held, so a callback may call any operation.
//
// Threads: every operation may be called from any thread, with or without
// the framework lock; Init and Shutdown belong to the owner and never run
// inside a callback.
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>

#include "framework/net/AsyncTcp64Callbacks.h"
#include "framework/net/AsyncTcp64Error.h"
#include "framework/net/LinkIdentification.h"
#include "platform/RecursiveMutex.h"

namespace Zeq::Ng::Connections {

class CAsyncTcp64
{
public:
    enum EConnectionType : uint32_t { eCT_DETECT = 0, eCT_TYPED = 1, eCT_LENGTH = 2, eCT_RAW = 3 };

    static constexpr uint32_t kDefaultKeepAliveMs = 10000;
    static constexpr uint32_t kRestartMs = 5000;

    CAsyncTcp64();
    virtual ~CAsyncTcp64();
    CAsyncTcp64(const CAsyncTcp64&) = delete;
    CAsyncTcp64& operator=(const CAsyncTcp64&) = delete;

    // pLock guards the engine and is held around every callback. A worker
    // count of 0 means the port's default (one), at most 16. A failed Init
    // leaves nothing running.
    bool Init(Platform::CRecursiveMutex* pLock, uint32_t uiKeepAliveMs, uint32_t uiWorkers,
        bool bSendNotifications, bool bSlowWriterDetection, CAsyncTcp64Error* pResult);
    bool IsInitialised() const;
    // Silences every connection (no callback follows for any), closes them,
    // waits until they are gone with the lock released, and stops the
    // threads. False when not running.
    bool Shutdown();
    uint32_t GetWorkerCount() const;

    // Type 1 to 3; flow control must be on at both ends. True when the
    // attempt started; the outcome follows as Connected or ConnectFailed.
    bool Connect(IAsyncTcp64ClientOutbound* pCallback, uint32_t uiUser, const char* pszHost, uint32_t uiPort,
        uint32_t& uiHandle, uint32_t uiType, bool bFlowControl, const uint32_t* pBindAddress,
        CAsyncTcp64Error* pResult);
    bool AttachClient(
        uint32_t uiHandle, IAsyncTcp64Client* pCallback, uint32_t uiUser, CAsyncTcp64Error* pResult);
    bool Send(uint32_t uiHandle, const void* pData, uint32_t uiLength, const uint32_t* pSendId,
        CAsyncTcp64Error* pResult);
    bool CloseConnection(uint32_t uiHandle, CAsyncTcp64Error* pResult);
    // Closes at once; no callback of any kind follows for the connection.
    bool AbortConnection(uint32_t uiHandle, CAsyncTcp64Error* pResult);

    uint32_t GetConnectionType(uint32_t uiHandle);
    bool GetStatistics(uint32_t uiHandle, uint64_t& uiReceived, uint64_t& uiSent, CAsyncTcp64Error* pResult);
    bool GetRemoteAddressText(uint32_t uiHandle, std::string& sText, CAsyncTcp64Error* pResult);
    // "?" for an unknown handle.
    std::string GetRemoteAddress(uint32_t uiHandle);
    // False for 10/8, 172.16/12 and 192.168/16; true otherwise and for an
    // unknown handle.
    bool IsPublicAddress(uint32_t uiHandle);
    static bool IsPublicAddress(const std::string& sDottedAddress);
    bool GetLocalAddress(uint32_t uiHandle, sockaddr_in& address, CAsyncTcp64Error* pResult);
    uint16_t GetRemotePort(uint32_t uiHandle);
    bool GetPort(uint32_t uiHandle, uint32_t& uiPort, CAsyncTcp64Error* pResult);

    // Switches sending and receiving; entering type 1 sends a keep-alive and
    // starts the watchdog. True also for an unknown handle.
    bool SetConnectionType(uint32_t uiHandle, uint32_t uiType, CAsyncTcp64Error* pResult);
    void SetSuppressStatus(uint32_t uiHandle, bool bSuppress);
    // Whether this end tells a requesting peer who it is; off until the
    // link's configuration marks it as trusted.
    void SetIdentificationTrusted(uint32_t uiHandle, bool bTrusted);
    bool GetPeerIdentification(uint32_t uiHandle, TPeerIdentification& identification);
    void SetItemOperations(IItemOperations& itemOperations);

    // Limits outside the accepted ranges become 15 and 10. True when the
    // socket listens with at least one accept outstanding.
    bool StartServer(IAsyncTcp64Server* pCallback, uint32_t uiUser, uint32_t uiPort, uint32_t& uiHandle,
        uint32_t uiType, bool bFlowControl, const uint32_t* pBindAddress, uint32_t* pActualPort,
        CAsyncTcp64Error* pResult, uint32_t uiMaxAccepts, uint32_t uiMinAccepts);
    // Ends a listening connection without any callback.
    bool StopServer(uint32_t uiHandle, CAsyncTcp64Error* pResult);
    static void NormaliseAcceptLimits(uint32_t& uiMaxAccepts, uint32_t& uiMinAccepts);
    // How long a listening connection left with no accept outstanding waits
    // before it opens again; kRestartMs unless a test shortens it.
    void SetListenerRestartMs(uint32_t uiMs);

protected:
    // Every callback passes through these, with the engine's lock held.
    virtual void OnAccepted(IAsyncTcp64Server* pServer, uint32_t uiUser, uint32_t uiListening,
        uint32_t uiConnection, uint32_t uiPort);
    virtual void OnConnected(
        IAsyncTcp64ClientOutbound* pCallback, uint32_t uiUser, uint32_t uiConnection, uint32_t uiPort);
    virtual void OnConnectFailed(IAsyncTcp64ClientOutbound* pCallback, uint32_t uiUser, uint32_t uiConnection,
        uint32_t uiPort, const char* pszText, uint32_t uiTextSize, const CAsyncTcp64Error& result);
    virtual void OnClosed(IAsyncTcp64Client* pCallback, uint32_t uiUser, uint32_t uiConnection,
        uint32_t uiPort, const char* pszText, uint32_t uiTextSize, const CAsyncTcp64Error& result);
    virtual void OnSendBufferNotification(IAsyncTcp64Client* pCallback, uint32_t uiUser,
        uint32_t uiConnection, uint32_t uiPort, uint32_t uiBytes, uint32_t uiSendId);
    virtual void OnData(IAsyncTcp64Client* pCallback, uint32_t uiUser, uint32_t uiConnection, uint32_t uiPort,
        const uint8_t* pData, uint32_t uiLength);

private:
    class CPrivate;
    friend class CPrivate;
    std::unique_ptr<CPrivate> m_pPrivate;
    bool m_bAcceptHandled = false;
};

// The process-wide engine of the framework's connection services.
class CTcp : public CAsyncTcp64
{
public:
    static CTcp& GetInstance();
    // With the framework mutex, keep-alive 10000 ms, the default workers and
    // both switches off; false when it runs already.
    static bool Start();
    static void Stop();
    ~CTcp() override;

private:
    CTcp() = default;
};

} // namespace Zeq::Ng::Connections
