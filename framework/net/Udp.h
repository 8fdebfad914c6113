#pragma once
// The framework's UDP socket listener: one IPv4 datagram socket with a
// thread of its own that reads it and hands every datagram to a callback
// object, behind 32-bit handles. A listener heals itself: when its socket
// cannot be made or bound, or a read fails, it reports the failure and
// builds a new socket (5000 ms after a failed start, at once after a failed
// read) until its handle is closed.
//
// Every IUdp callback runs with the framework lock held, on the listener's
// thread, except the first IUdpUp or IUdpError, which runs inside Open on
// the caller's thread; the handle is already valid then. A caller that
// closes its handle while holding the framework lock gets no callback after.
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>

namespace Zeq::Ng::Connections::Udp {

struct TUdpError
{
    // A Winsock error number, a system error, or -1 for the listener's checks.
    int32_t iCode = 0;
    std::string sText;
};

class IUdp
{
public:
    // Bound and up: the bound address as dotted text ("0.0.0.0" for every
    // adapter) and the port in host byte order. Again after each rebuild.
    virtual void IUdpUp(uint32_t uiHandle, uint32_t uiContext, const char* pszAddress, uint16_t uiPort) = 0;
    // A start or a read failed; the error is valid during the call.
    virtual void IUdpError(uint32_t uiHandle, uint32_t uiContext, const TUdpError* pError) = 0;
    // One datagram, valid during the call.
    virtual void IUdpData(uint32_t uiHandle, uint32_t uiContext, const sockaddr_in* pSender,
        const uint8_t* pData, uint32_t uiLength)
        = 0;

protected:
    ~IUdp() = default;
};

// Protocol 17 for UDP (256 raw IP with header, others raw sockets of that
// protocol); port 0 takes the next port of the process's counter; bind
// address in network byte order, 0 for every adapter; a buffer size above
// 8192 is applied to both socket buffers. Never waits for a retry. Any thread.
void Open(uint32_t uiProtocol, uint32_t uiContext, IUdp* pCallback, uint32_t& uiHandle, uint16_t uiPort,
    uint32_t uiBindAddress, uint32_t uiBufferSize);
// Stops the listener; its thread closes the socket and ends by itself.
void Close(uint32_t uiHandle);
// One datagram to a dotted IPv4 address (no names are looked up) and a port
// in host byte order. False for an unknown handle (the error untouched) or
// with the reason in the error. Any thread, without the framework lock.
bool SendTo(uint32_t uiHandle, const char* pszAddress, uint16_t uiPort, const void* pData, uint32_t uiLength,
    TUdpError* pError);

// The process's local port numbers for listeners opened with port 0: seeded
// with (process id mod 55535) + 10000; each draw adds 1 with 16-bit
// wrap-around and raises a result below 10000 to 10000. Any thread.
class CUdpPortCounter
{
public:
    static CUdpPortCounter& GetInstance();
    explicit CUdpPortCounter(uint16_t uiSeed);
    uint16_t Next();

private:
    uint16_t m_uiValue;
};

} // namespace Zeq::Ng::Connections::Udp

namespace Zeq::Ng::Connections::Udp {
class CUdpSocketListener;
}

// The registry of live listeners, started and stopped with the framework's
// connection services.
class CUdp
{
public:
    static CUdp& GetInstance();

    // Framework start. Always true: there is no socket library to start here.
    bool Init();
    // Framework stop: stops every listener; their threads end by themselves.
    void Exit();
    // Waits until every listener thread has ended; false after uiTimeoutMs.
    bool WaitForListeners(uint32_t uiTimeoutMs);

    void Add(Zeq::Ng::Connections::Udp::CUdpSocketListener* pListener);
    void Remove(Zeq::Ng::Connections::Udp::CUdpSocketListener* pListener);

    // The handles of open listeners: never 0, never one in use.
    uint32_t RegisterHandle(std::shared_ptr<Zeq::Ng::Connections::Udp::CUdpSocketListener> pListener);
    std::shared_ptr<Zeq::Ng::Connections::Udp::CUdpSocketListener> FindHandle(uint32_t uiHandle);
    std::shared_ptr<Zeq::Ng::Connections::Udp::CUdpSocketListener> ReleaseHandle(uint32_t uiHandle);

private:
    CUdp() = default;
    struct TState;
    TState& State();
};
