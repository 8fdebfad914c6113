/*
 * Runs connects, receives and sends on an Asio TCP socket and reports each as a record on the
 * completion port. Sends wait in a queue of which only the front is being written; its handler
 * starts the next one, drops the rest after an error, or carries out a delayed shutdown. The send
 * lock guards the queue, the stop error and the two flags. OpenAndBind resets the error and flags,
 * so it comes before Connect.
 */
#include "platform/net/TcpStream.h"

#include <arpa/inet.h>

#include "platform/WinError.h"
#include "platform/net/AsioPort.h"

namespace Zeq::Platform::Net {

CTcpStream::CTcpStream(CCompletionPort& port)
    : m_pImpl(std::make_unique<TImpl>(port.Impl()))
{
}

CTcpStream::~CTcpStream() = default;

bool CTcpStream::OpenAndBind(uint32_t uiBindAddressNet, uint32_t& uiError)
{
    asio::error_code error;
    {
        // Clears what an earlier Abort or failed send left behind, so the object can be opened
        // again after Close.
        std::lock_guard guard(m_pImpl->sendLock);
        m_pImpl->stopped.clear();
        m_pImpl->bAborted = false;
        m_pImpl->bShutdownAfterSends = false;
    }
    m_pImpl->socket.open(asio::ip::tcp::v4(), error);
    if (!error)
        m_pImpl->socket.bind(
            asio::ip::tcp::endpoint(asio::ip::address_v4(ntohl(uiBindAddressNet)), 0), error);
    uiError = CCompletionPort::TImpl::ToWinError(error);
    return !error;
}

void CTcpStream::Connect(uint32_t uiAddressNet, uint16_t uiPort, void* pContext)
{
    TImpl* pImpl = m_pImpl.get();
    // Held over both the check and the start. Abort sets its flag under this lock and cancels
    // afterwards, so an operation is either refused here or already started when the cancel comes.
    std::lock_guard guard(pImpl->sendLock);
    if (pImpl->bAborted) {
        pImpl->CompleteStopped(pContext);
        return;
    }
    pImpl->socket.async_connect(asio::ip::tcp::endpoint(asio::ip::address_v4(ntohl(uiAddressNet)), uiPort),
        [pImpl, pContext](const asio::error_code& error) { pImpl->port.Complete(pContext, 0, error); });
}

void CTcpStream::Receive(void* pBuffer, uint32_t uiLength, void* pContext)
{
    TImpl* pImpl = m_pImpl.get();
    std::lock_guard guard(pImpl->sendLock);
    if (pImpl->bAborted) {
        pImpl->CompleteStopped(pContext);
        return;
    }
    // Completes with whatever has arrived, which may be less than uiLength. Only an abort stops
    // receives; after a failed send they can still be started.
    pImpl->socket.async_read_some(
        asio::buffer(pBuffer, uiLength), [pImpl, pContext](const asio::error_code& error, size_t uiBytes) {
            pImpl->port.Complete(pContext, uiBytes, error);
        });
}

// Callers hold the send lock, so the record is posted to run later instead of being completed
// inside the call. The handler takes the port and a copy of the error, not the stream, which may
// be gone by then.
void CTcpStream::TImpl::CompleteStopped(void* pContext)
{
    asio::post(port.io, [&portImpl = port, pContext, error = stopped] { portImpl.Complete(pContext, 0, error); });
}

// The caller holds the send lock and passes the front of the queue. The entry stays queued while
// it is written, so a queue that is not empty means a write is running. One write at a time keeps
// the bytes of two sends from mixing.
void CTcpStream::TImpl::StartSend(const TSend& send)
{
    asio::async_write(socket, asio::buffer(send.pBuffer, send.uiLength),
        [this, pContext = send.pContext](const asio::error_code& error, size_t uiBytes) {
            // Taken while the stream surely exists, for use after the lock is released.
            CCompletionPort::TImpl& portImpl = port;
            std::deque<TSend> dropped;
            asio::error_code droppedError;
            {
                std::lock_guard guard(sendLock);
                sends.pop_front();
                // The first error wins: after an Abort it stays operation_aborted, whatever this
                // write reports.
                if (error && !stopped)
                    stopped = error;
                if (stopped) {
                    // If A fails with B and C behind it, the records come in the order B, C, A,
                    // each with an error.
                    dropped.swap(sends);
                    droppedError = stopped;
                } else if (!sends.empty()) {
                    // Asio does not run the handler inside the starting call, so the lock held
                    // here is not taken twice.
                    StartSend(sends.front());
                } else if (bShutdownAfterSends) {
                    bShutdownAfterSends = false;
                    asio::error_code shutdownError;
                    socket.shutdown(asio::socket_base::shutdown_send, shutdownError);
                }
            }
            // The owner may free the stream once its last operation completed:
            // nothing of this stream is touched from here on.
            for (const TSend& drop : dropped)
                portImpl.Complete(drop.pContext, 0, droppedError);
            portImpl.Complete(pContext, uiBytes, error);
        });
}

void CTcpStream::Send(const void* pBuffer, uint32_t uiLength, void* pContext)
{
    std::lock_guard guard(m_pImpl->sendLock);
    if (m_pImpl->stopped) {
        m_pImpl->CompleteStopped(pContext);
        return;
    }
    m_pImpl->sends.push_back({pBuffer, uiLength, pContext});
    // A size of one means no write was running. Otherwise the handler of the running one reaches
    // this entry.
    if (m_pImpl->sends.size() == 1)
        m_pImpl->StartSend(m_pImpl->sends.front());
}

bool CTcpStream::SetNoDelay(uint32_t& uiError)
{
    asio::error_code error;
    m_pImpl->socket.set_option(asio::ip::tcp::no_delay(true), error);
    uiError = CCompletionPort::TImpl::ToWinError(error);
    return !error;
}

bool CTcpStream::ShutdownSend(uint32_t& uiError)
{
    {
        std::lock_guard guard(m_pImpl->sendLock);
        // Shutting down now would cut off the queued sends, so the last send's handler does it.
        // True then means only that the shutdown is pending.
        if (!m_pImpl->sends.empty() && !m_pImpl->stopped) {
            m_pImpl->bShutdownAfterSends = true;
            uiError = 0;
            return true;
        }
    }
    asio::error_code error;
    m_pImpl->socket.shutdown(asio::socket_base::shutdown_send, error);
    uiError = CCompletionPort::TImpl::ToWinError(error);
    return !error;
}

void CTcpStream::Abort()
{
    asio::error_code error;
    if (!m_pImpl->socket.is_open())
        return;
    {
        std::lock_guard guard(m_pImpl->sendLock);
        m_pImpl->bAborted = true;
        // An error from an earlier failed send is kept for later sends.
        if (!m_pImpl->stopped)
            m_pImpl->stopped = asio::error::operation_aborted;
    }
    // The flags are set before this, so a send handler that runs meanwhile starts no further
    // write.
    m_pImpl->socket.shutdown(asio::socket_base::shutdown_both, error);
    m_pImpl->socket.cancel(error);
}

void CTcpStream::Close()
{
    asio::error_code error;
    m_pImpl->socket.close(error);
}

bool CTcpStream::IsOpen() const
{
    return m_pImpl->socket.is_open();
}

bool CTcpStream::IsConnected() const
{
    asio::error_code error;
    // Asking for the peer's address fails on a socket without one, which makes it the test for a
    // connection.
    m_pImpl->socket.remote_endpoint(error);
    return !error;
}

bool CTcpStream::GetRemote(uint32_t& uiAddressNet, uint16_t& uiPort) const
{
    asio::error_code error;
    const auto endpoint = m_pImpl->socket.remote_endpoint(error);
    if (error || !endpoint.address().is_v4())
        return false;
    uiAddressNet = htonl(endpoint.address().to_v4().to_uint());
    uiPort = endpoint.port();
    return true;
}

bool CTcpStream::GetLocal(uint32_t& uiAddressNet, uint16_t& uiPort, uint32_t& uiError) const
{
    asio::error_code error;
    const auto endpoint = m_pImpl->socket.local_endpoint(error);
    uiError = CCompletionPort::TImpl::ToWinError(error);
    if (error)
        return false;
    uiAddressNet = endpoint.address().is_v4() ? htonl(endpoint.address().to_v4().to_uint()) : 0;
    uiPort = endpoint.port();
    return true;
}

} // namespace Zeq::Platform::Net
