#pragma once
// One listener of the framework's UDP socket listener (see Udp.h): owned by
// its handle and its thread, whichever lets go last.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <vector>

#include "framework/net/Udp.h"
#include "platform/Event.h"
#include "platform/net/DatagramSocket.h"

namespace Zeq::Ng::Connections::Udp {

class CUdpSocketListener
{
public:
    enum class EState : uint32_t { Starting = 0, Up = 1, Stopping = 2 };

    static constexpr uint32_t kRetryMs = 5000;
    static constexpr int kMaxPortRetries = 101;

    CUdpSocketListener(uint32_t uiProtocol, uint32_t uiContext, IUdp* pCallback, uint16_t uiPort,
        uint32_t uiBindAddress, uint32_t uiBufferSize);

    void SetHandle(uint32_t uiHandle) { m_uiHandle = uiHandle; }
    // One start attempt; on the caller's thread in Open, then on the thread.
    void StateInit();
    // The thread: starts, reads and rebuilds until stopped.
    void Run();
    // From Close and the registry's exit; takes no lock.
    void Stop();
    bool SendTo(
        const char* pszAddress, uint16_t uiPort, const void* pData, uint32_t uiLength, TUdpError* pError);
    EState GetState() const { return m_eState.load(); }

private:
    bool CreateSocket(TUdpError& error);
    void ReportFailure(const TUdpError& error);
    void StateOperational();
    void CloseSocket();

    const uint32_t m_uiProtocol;
    const uint32_t m_uiContext;
    IUdp* const m_pCallback;
    const uint32_t m_uiBindAddress;
    const uint16_t m_uiPort;
    const uint32_t m_uiBufferSize;
    std::atomic<EState> m_eState {EState::Starting};
    // Guards the socket between the thread and senders.
    std::mutex m_socketLock;
    std::unique_ptr<Platform::Net::CDatagramSocket> m_pSocket;
    Platform::CEvent m_stopEvent {Platform::EEventReset::Auto};
    std::atomic<bool> m_bStop {false};
    std::atomic<bool> m_bReceiving {false};
    // A failed start waits before the next attempt; a failed read does not.
    bool m_bWaitBeforeStart = false;
    sockaddr_in m_boundAddress {};
    uint32_t m_uiHandle = 0;
    std::vector<uint8_t> m_buffer;
};

} // namespace Zeq::Ng::Connections::Udp
