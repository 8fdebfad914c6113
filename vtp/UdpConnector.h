#pragma once
// The UDP sockets of the transport's UDP tests: IOs_UdpConnector opens,
// sends on and closes sockets, IUdpConnector hears what happens on them.
// CUdpConnector is the one implementation, on the framework's UDP listener
// service. Every notification is delivered holding the framework mutex and
// names the datagram's sender, so a test can take answers only from the
// address and port it sent to. A socket that fails is closed and reported
// as closed. One listener for all sockets: each Open names it.
#include "framework/net/Udp.h"
#include "platform/RecursiveMutex.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace Zav {

class IUdpConnector
{
public:
    virtual ~IUdpConnector() = default;
    virtual void OnOpened(int iHandle, void* pUserValue) = 0;
    // Also when the socket could not be set up.
    virtual void OnClosed(int iHandle, void* pUserValue, int iErrorCode, const std::string& sReason) = 0;
    virtual void OnData(int iHandle, void* pUserValue, const std::string& sSenderAddress, int iSenderPort,
        const uint8_t* pData, int iLength)
        = 0;
};

class IOs_UdpConnector
{
public:
    // The outcome follows as OnOpened or OnClosed (possibly before Open returns).
    virtual bool Open(void* pUserValue, int* piHandle, std::string* psError, IUdpConnector* pListener,
        uint32_t uiLocalAddress, int iLocalPort)
        = 0;
    virtual bool SendTo(int iHandle, const std::string& sAddress, int iPort, const void* pData, int iLength,
        std::string* psError)
        = 0;
    virtual void Close(int iHandle) = 0;
    virtual ~IOs_UdpConnector() = default;
};

namespace Os {

class CUdpConnector : public IOs_UdpConnector, private Zeq::Ng::Connections::Udp::IUdp
{
public:
    void SetMutex(Zeq::Platform::CRecursiveMutex& frameworkMutex) { m_pMutex.store(&frameworkMutex); }

    bool Open(void* pUserValue, int* piHandle, std::string* psError, IUdpConnector* pListener,
        uint32_t uiLocalAddress, int iLocalPort) override;
    bool SendTo(int iHandle, const std::string& sAddress, int iPort, const void* pData, int iLength,
        std::string* psError) override;
    void Close(int iHandle) override;

private:
    void IUdpUp(uint32_t uiHandle, uint32_t uiContext, const char* pszAddress, uint16_t uiPort) override;
    void IUdpError(uint32_t uiHandle, uint32_t uiContext, const Zeq::Ng::Connections::Udp::TUdpError* pError) override;
    void IUdpData(uint32_t uiHandle, uint32_t uiContext, const sockaddr_in* pSender, const uint8_t* pData,
        uint32_t uiLength) override;
    void* UserValue(uint32_t uiContext);

    std::atomic<Zeq::Platform::CRecursiveMutex*> m_pMutex {nullptr};
    std::atomic<IUdpConnector*> m_pListener {nullptr};
    std::mutex m_lock;
    std::map<uint32_t, void*> m_userValues;
    std::map<uint32_t, uint32_t> m_contextOfHandle;
    uint32_t m_uiNextContext = 1;
};

// The process-wide instance.
CUdpConnector& GetUdpConnector();

} // namespace Os
} // namespace Zav
