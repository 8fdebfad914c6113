/*
 * Wraps an IPv4 UDP or raw socket. Given a completion port, a receive waits for readability on the
 * port, reads the datagram under the socket's lock and reports to the port's sink; without one,
 * the caller receives directly, blocking or not. The state is shared with the outstanding
 * receives, so it outlives the socket object until the last of them has ended. Open comes before
 * options, Bind and traffic, and Close may come while receives are outstanding.
 */
#include "platform/net/DatagramSocket.h"

#include <cerrno>
#include <mutex>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/WinError.h"
#include "platform/net/AsioPort.h"

namespace Zeq::Platform::Net {

struct CDatagramSocket::TImpl
{
    explicit TImpl(CCompletionPort::TImpl* pPort)
        : pPort(pPort)
    {
        // Without a port there is no descriptor object, and ReceiveFrom cannot be used.
        if (pPort)
            pDescriptor = std::make_unique<asio::posix::stream_descriptor>(pPort->io);
    }
    CCompletionPort::TImpl* pPort;
    std::unique_ptr<asio::posix::stream_descriptor> pDescriptor;
    // -1 when closed. Atomic because the direct receives, Wake and IsOpen read it without the
    // lock.
    std::atomic<int> fd {-1};
    // Close never overlaps a receive being started or read, nor a send: the
    // descriptor object is not shared between threads, and a closed
    // descriptor's number (maybe another socket's by now) is never used.
    std::mutex lock;

    static void Receive(const std::shared_ptr<TImpl>& pImpl, void* pBuffer, uint32_t uiLength,
        sockaddr_in* pFrom, void* pContext)
    {
        std::lock_guard guard(pImpl->lock);
        StartWait(pImpl, pBuffer, uiLength, pFrom, pContext);
    }

    // Under the lock.
    static void StartWait(const std::shared_ptr<TImpl>& pImpl, void* pBuffer, uint32_t uiLength,
        sockaddr_in* pFrom, void* pContext)
    {
        // The completion is posted because the lock is held here and the sink must be called
        // without it, on a worker.
        if (pImpl->fd < 0) {
            // Closed meanwhile: ends like the receives the close ended.
            asio::post(pImpl->pPort->io,
                [pImpl, pContext] { pImpl->pPort->Complete(pContext, 0, asio::error::operation_aborted); });
            return;
        }
        // Waits for readability only. The read itself follows under the lock, where it can be
        // checked that the socket is still open.
        pImpl->pDescriptor->async_wait(asio::posix::stream_descriptor::wait_read,
            [pImpl, pBuffer, uiLength, pFrom, pContext](const asio::error_code& error) {
                if (error) {
                    pImpl->pPort->Complete(pContext, 0, error);
                    return;
                }
                // This value stands when Close came between the end of the wait and the lock: fd
                // is then -1 and nothing is read.
                uint32_t uiError = ERROR_OPERATION_ABORTED;
                ssize_t n = -1;
                {
                    std::lock_guard guard(pImpl->lock);
                    if (pImpl->fd >= 0) {
                        socklen_t uiAddressLength = sizeof(sockaddr_in);
                        // MSG_DONTWAIT because the datagram may be gone already, and blocking
                        // would stall the worker with the lock held. MSG_TRUNC returns the
                        // datagram's full length: 1500 bytes for a buffer of 1000 give n = 1500,
                        // reported as WSAEMSGSIZE with 0 bytes.
                        n = recvfrom(pImpl->fd, pBuffer, uiLength, MSG_DONTWAIT | MSG_TRUNC,
                            reinterpret_cast<sockaddr*>(pFrom), &uiAddressLength);
                        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                            // Calls StartWait and not Receive, which would lock the same mutex a
                            // second time.
                            StartWait(pImpl, pBuffer, uiLength, pFrom, pContext); // another receive took it
                            return;
                        }
                        uiError = n < 0                         ? WinErrorFromErrno(errno)
                            : static_cast<size_t>(n) > uiLength ? WSAEMSGSIZE
                                                                : NO_ERROR;
                    }
                }
                // The lock is released by now, so the sink may start the next receive on this
                // socket or close it.
                pImpl->pPort->pSink->OnCompletion(
                    pContext, uiError == NO_ERROR ? static_cast<uint32_t>(n) : 0, uiError);
            });
    }
};

CDatagramSocket::CDatagramSocket(CCompletionPort* pPort)
    : m_pImpl(std::make_shared<TImpl>(pPort ? &pPort->Impl() : nullptr))
{
}

CDatagramSocket::~CDatagramSocket()
{
    Close();
}

bool CDatagramSocket::Open(int iProtocol, uint32_t& uiError)
{
    int fd = -1;
    // Everything except UDP opens a raw socket, which Linux grants only to privileged processes.
    if (iProtocol == IPPROTO_UDP)
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    else if (iProtocol == 256)
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    else
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, iProtocol);
    if (fd < 0) {
        uiError = WinErrorFromErrno(errno);
        return false;
    }
    if (iProtocol == 256) {
        // The data given to SendTo then begins with the caller's own IP header.
        const int iOn = 1;
        setsockopt(fd, IPPROTO_IP, IP_HDRINCL, &iOn, sizeof(iOn));
    }
    if (m_pImpl->pDescriptor) {
        asio::error_code error;
        // From here on the descriptor object owns fd and closes it. If the assignment fails,
        // ownership stays here, hence the close below.
        m_pImpl->pDescriptor->assign(fd, error);
        if (error) {
            close(fd);
            uiError = CCompletionPort::TImpl::ToWinError(error);
            return false;
        }
    }
    // Set last, since a value of 0 or more is what marks the socket as open.
    m_pImpl->fd = fd;
    uiError = NO_ERROR;
    return true;
}

// Has to be called before Bind to have an effect on it.
bool CDatagramSocket::SetReuseAddress(uint32_t& uiError)
{
    const int iOn = 1;
    if (setsockopt(m_pImpl->fd, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof(iOn)) != 0) {
        uiError = WinErrorFromErrno(errno);
        return false;
    }
    return true;
}

void CDatagramSocket::SetDontFragment()
{
    // Sets the don't-fragment bit; a datagram larger than the known path MTU then fails to send
    // instead of being split.
    const int iMode = IP_PMTUDISC_DO;
    setsockopt(m_pImpl->fd, IPPROTO_IP, IP_MTU_DISCOVER, &iMode, sizeof(iMode));
}

void CDatagramSocket::SetTtl(int iTtl)
{
    setsockopt(m_pImpl->fd, IPPROTO_IP, IP_TTL, &iTtl, sizeof(iTtl));
}

// False with NO_ERROR means that the system granted less than asked. Asking for 262144 under a cap
// of 212992 reads back 425984, so uiActual is 212992 and the result false.
bool CDatagramSocket::SetBufferSize(bool bReceive, uint32_t uiBytes, uint32_t& uiActual, uint32_t& uiError)
{
    const int iOption = bReceive ? SO_RCVBUF : SO_SNDBUF;
    const int iWanted = static_cast<int>(uiBytes);
    uiActual = 0;
    if (setsockopt(m_pImpl->fd, SOL_SOCKET, iOption, &iWanted, sizeof(iWanted)) != 0) {
        uiError = WinErrorFromErrno(errno);
        return false;
    }
    int iActual = 0;
    socklen_t uiSize = sizeof(iActual);
    if (getsockopt(m_pImpl->fd, SOL_SOCKET, iOption, &iActual, &uiSize) != 0) {
        uiError = WinErrorFromErrno(errno);
        return false;
    }
    // Linux reports twice the size it was given (its bookkeeping included);
    // less than asked means the system capped it.
    uiActual = static_cast<uint32_t>(iActual) / 2;
    uiError = NO_ERROR;
    return uiActual >= uiBytes;
}

// The address comes in network byte order, the port in host order. Port 0 lets the system choose
// one, which GetLocal then tells.
bool CDatagramSocket::Bind(uint32_t uiAddressNet, uint16_t uiPort, uint32_t& uiError)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = uiAddressNet;
    address.sin_port = htons(uiPort);
    if (::bind(m_pImpl->fd.load(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        uiError = WinErrorFromErrno(errno);
        return false;
    }
    uiError = NO_ERROR;
    return true;
}

bool CDatagramSocket::GetLocal(sockaddr_in& address) const
{
    socklen_t uiLength = sizeof(address);
    return getsockname(m_pImpl->fd, reinterpret_cast<sockaddr*>(&address), &uiLength) == 0;
}

// The buffer and pFrom are written when the datagram arrives, so both must stay valid until the
// completion for pContext.
void CDatagramSocket::ReceiveFrom(void* pBuffer, uint32_t uiLength, sockaddr_in* pFrom, void* pContext)
{
    TImpl::Receive(m_pImpl, pBuffer, uiLength, pFrom, pContext);
}

// Takes no lock, because holding it while blocked would keep Close and SendTo waiting; Wake ends
// the wait from another thread.
int CDatagramSocket::ReceiveBlocking(void* pBuffer, uint32_t uiLength, sockaddr_in& from, uint32_t& uiError)
{
    return Receive(pBuffer, uiLength, from, uiError, 0);
}

int CDatagramSocket::ReceiveNow(void* pBuffer, uint32_t uiLength, sockaddr_in& from, uint32_t& uiError)
{
    return Receive(pBuffer, uiLength, from, uiError, MSG_DONTWAIT);
}

// Returns the byte count, 0 for an empty datagram or after Wake, or -1 with uiError set. Without
// MSG_TRUNC a longer datagram is cut to uiLength and no error tells of it, unlike in ReceiveFrom.
// A receive interrupted by a signal is started again.
int CDatagramSocket::Receive(void* pBuffer, uint32_t uiLength, sockaddr_in& from, uint32_t& uiError, int iFlags)
{
    socklen_t uiAddressLength = sizeof(from);
    for (;;) {
        const ssize_t n = recvfrom(
            m_pImpl->fd, pBuffer, uiLength, iFlags, reinterpret_cast<sockaddr*>(&from), &uiAddressLength);
        if (n >= 0) {
            uiError = NO_ERROR;
            return static_cast<int>(n);
        }
        if (errno != EINTR) {
            uiError = WinErrorFromErrno(errno);
            return -1;
        }
    }
}

bool CDatagramSocket::SendTo(const void* pData, uint32_t uiLength, const sockaddr_in& to, uint32_t& uiError)
{
    // Keeps Close from releasing the descriptor during the send. MSG_DONTWAIT keeps the lock
    // short: a full send buffer is an error, not a wait. A datagram goes out whole or not at all,
    // so there is no partial send to continue.
    std::lock_guard guard(m_pImpl->lock);
    const ssize_t n = sendto(m_pImpl->fd, pData, uiLength, MSG_DONTWAIT | MSG_NOSIGNAL,
        reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    if (n < 0) {
        uiError = WinErrorFromErrno(errno);
        return false;
    }
    uiError = NO_ERROR;
    return true;
}

void CDatagramSocket::Wake()
{
    // On an unconnected datagram socket this answers ENOTCONN but still
    // wakes a blocked receive, which then returns 0.
    if (m_pImpl->fd >= 0)
        shutdown(m_pImpl->fd, SHUT_RDWR);
}

void CDatagramSocket::Close()
{
    std::lock_guard guard(m_pImpl->lock);
    // Makes a second Close, such as the destructor's, do nothing.
    if (m_pImpl->fd < 0)
        return;
    // The descriptor object owns the number when there is one, so only one of the two branches may
    // close it.
    if (m_pImpl->pDescriptor) {
        asio::error_code error;
        m_pImpl->pDescriptor->close(error); // outstanding receives end with ERROR_OPERATION_ABORTED
    } else {
        close(m_pImpl->fd);
    }
    // Set under the same lock, so a receive whose wait has already ended finds the socket closed
    // and reports itself aborted.
    m_pImpl->fd = -1;
}

bool CDatagramSocket::IsOpen() const
{
    return m_pImpl->fd >= 0;
}

int CDatagramSocket::GetDescriptor() const
{
    // The socket keeps ownership: the number is valid only until Close, and the caller must not
    // close it.
    return m_pImpl->fd;
}

} // namespace Zeq::Platform::Net
