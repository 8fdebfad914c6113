#pragma once
// One IPv4 stream socket of a completion port. Receive, Send and Connect
// finish as completion records on the port; the buffer of an outstanding
// operation must stay valid until its record arrives. ShutdownSend is the
// graceful close (FIN after the queued data), Abort ends every outstanding
// operation with ERROR_OPERATION_ABORTED. After a failed send, queued and
// later sends complete at once with its error; after Abort, every later
// operation with ERROR_OPERATION_ABORTED: an owner that waits for its last
// completion always gets it. The descriptor itself is closed only by Close or
// the destructor, so a late call can never reach a reused one.
// The owner serialises calls on one stream (the engines call under their
// connection lock); completions may run at the same time on workers.
#include <cstdint>
#include <memory>

#include "platform/net/CompletionPort.h"

namespace Zeq::Platform::Net {

class CTcpListener;

class CTcpStream
{
public:
    explicit CTcpStream(CCompletionPort& port);
    ~CTcpStream();
    CTcpStream(const CTcpStream&) = delete;
    CTcpStream& operator=(const CTcpStream&) = delete;

    // Opens the socket and binds it to uiBindAddressNet (0: any) and port 0.
    bool OpenAndBind(uint32_t uiBindAddressNet, uint32_t& uiError);
    void Connect(uint32_t uiAddressNet, uint16_t uiPort, void* pContext);
    void Receive(void* pBuffer, uint32_t uiLength, void* pContext);
    // Completes once every byte was handed to the system, or on failure.
    void Send(const void* pBuffer, uint32_t uiLength, void* pContext);

    bool SetNoDelay(uint32_t& uiError);
    bool ShutdownSend(uint32_t& uiError);
    void Abort();
    void Close();

    bool IsOpen() const;
    // True while the socket has a connected peer.
    bool IsConnected() const;
    bool GetRemote(uint32_t& uiAddressNet, uint16_t& uiPort) const;
    bool GetLocal(uint32_t& uiAddressNet, uint16_t& uiPort, uint32_t& uiError) const;

    struct TImpl;
    TImpl& Impl() { return *m_pImpl; }

private:
    std::unique_ptr<TImpl> m_pImpl;
};

} // namespace Zeq::Platform::Net
