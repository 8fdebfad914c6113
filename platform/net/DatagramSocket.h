#pragma once
// One IPv4 datagram or raw socket. Blocking use (a receive thread per
// socket) needs no port; with a completion port, ReceiveFrom finishes as a
// completion record: the byte count, or WSAEMSGSIZE for a datagram longer
// than the buffer (it is dropped). Sends never wait: a full send buffer
// answers WSAEWOULDBLOCK. Wake ends a blocked receive (it returns 0 bytes)
// without closing the descriptor, which Close alone does. The owner
// serialises Open, Bind, Close; receives and sends may run on any thread,
// and Close may come while receives are outstanding (they end with
// ERROR_OPERATION_ABORTED) or restarting on a worker. A blocking receive
// must be woken and have returned before Close.
#include <cstdint>
#include <memory>
#include <netinet/in.h>

#include "platform/net/CompletionPort.h"

namespace Zeq::Platform::Net {

class CDatagramSocket
{
public:
    // pPort: the completion port of asynchronous receives, or none.
    explicit CDatagramSocket(CCompletionPort* pPort = nullptr);
    ~CDatagramSocket();
    CDatagramSocket(const CDatagramSocket&) = delete;
    CDatagramSocket& operator=(const CDatagramSocket&) = delete;

    // iProtocol 17: UDP; 256: raw IP with the header included; any other: a
    // raw socket of that protocol.
    bool Open(int iProtocol, uint32_t& uiError);
    bool SetReuseAddress(uint32_t& uiError);
    // Sends with the don't-fragment bit.
    void SetDontFragment();
    void SetTtl(int iTtl);
    // Sets a socket buffer and reads it back (the system may report more
    // than asked, never less when it took the size).
    bool SetBufferSize(bool bReceive, uint32_t uiBytes, uint32_t& uiActual, uint32_t& uiError);
    bool Bind(uint32_t uiAddressNet, uint16_t uiPort, uint32_t& uiError);
    bool GetLocal(sockaddr_in& address) const;

    void ReceiveFrom(void* pBuffer, uint32_t uiLength, sockaddr_in* pFrom, void* pContext);
    // Bytes received (0: an empty datagram, or woken), or -1 with uiError.
    int ReceiveBlocking(void* pBuffer, uint32_t uiLength, sockaddr_in& from, uint32_t& uiError);
    // The same without waiting: -1 with WSAEWOULDBLOCK when nothing is there.
    int ReceiveNow(void* pBuffer, uint32_t uiLength, sockaddr_in& from, uint32_t& uiError);
    bool SendTo(const void* pData, uint32_t uiLength, const sockaddr_in& to, uint32_t& uiError);

    void Wake();
    void Close();
    bool IsOpen() const;
    int GetDescriptor() const;

private:
    int Receive(void* pBuffer, uint32_t uiLength, sockaddr_in& from, uint32_t& uiError, int iFlags);

    struct TImpl;
    std::shared_ptr<TImpl> m_pImpl;
};

} // namespace Zeq::Platform::Net
