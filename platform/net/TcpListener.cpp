/*
 * Listens for IPv4 connections with an Asio acceptor on the completion port's io_context. Open
 * notes each step before trying it, so a failure can be named, and closes the acceptor again on
 * error. Accept starts one asynchronous accept and reports its result through the port with the
 * caller's context and a byte count of zero.
 */
#include "platform/net/TcpListener.h"

#include <arpa/inet.h>

#include "platform/net/AsioPort.h"

namespace Zeq::Platform::Net {

// Refers to the port's implementation without owning it, so the port must outlive the listener.
struct CTcpListener::TImpl
{
    explicit TImpl(CCompletionPort::TImpl& port)
        : port(port)
        , acceptor(port.io)
    {
    }
    CCompletionPort::TImpl& port;
    asio::ip::tcp::acceptor acceptor;
};

CTcpListener::CTcpListener(CCompletionPort& port)
    : m_pImpl(std::make_unique<TImpl>(port.Impl()))
{
}

CTcpListener::~CTcpListener() = default;

bool CTcpListener::Open(
    uint32_t uiBindAddressNet, uint16_t uiPort, int iBacklog, EStep& eFailedStep, uint32_t& uiError)
{
    asio::error_code error;
    auto& acceptor = m_pImpl->acceptor;
    eFailedStep = EStep::Open;
    acceptor.open(asio::ip::tcp::v4(), error);
    if (!error) {
        // Lets a restarted program listen again at once; a port held by a
        // live listener stays refused.
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
        acceptor.set_option(asio::ip::tcp::no_delay(true), error);
        eFailedStep = EStep::Bind;
        // Asio takes the address and the port in host order; only the address arrives in network
        // order.
        acceptor.bind(asio::ip::tcp::endpoint(asio::ip::address_v4(ntohl(uiBindAddressNet)), uiPort), error);
    }
    if (!error) {
        eFailedStep = EStep::Listen;
        acceptor.listen(iBacklog, error);
    }
    uiError = CCompletionPort::TImpl::ToWinError(error);
    if (error) {
        // An acceptor that is still open would refuse the next Open.
        asio::error_code ignored;
        acceptor.close(ignored);
        return false;
    }
    eFailedStep = EStep::None;
    return true;
}

uint16_t CTcpListener::GetPort() const
{
    asio::error_code error;
    const auto endpoint = m_pImpl->acceptor.local_endpoint(error);
    // After an Open with port 0 this is the number the system chose.
    return error ? 0 : endpoint.port();
}

void CTcpListener::Accept(CTcpStream& target, void* pContext)
{
    // The handler keeps a raw pointer, so the listener must live until the record of each
    // outstanding accept has arrived, aborted ones included.
    TImpl* pImpl = m_pImpl.get();
    pImpl->acceptor.async_accept(target.Impl().socket,
        [pImpl, pContext](const asio::error_code& error) { pImpl->port.Complete(pContext, 0, error); });
}

void CTcpListener::Close()
{
    asio::error_code error;
    m_pImpl->acceptor.close(error);
}

bool CTcpListener::IsOpen() const
{
    return m_pImpl->acceptor.is_open();
}

} // namespace Zeq::Platform::Net
