/*
 * Binds, sends to and receives from Unix datagram sockets that are found by path. Each send uses a
 * socket of its own that connects first, and the outcome of that connect also tells the binding
 * side whether an existing path is still in use. The receiving side relies on an option set at
 * binding: the system then adds the sender's credentials to each datagram, and a datagram without
 * them is dropped.
 */
#include "platform/instance/LocalDatagram.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Zeq::Platform {

namespace {

// False for an empty path and for one that leaves no room for the NUL: with the 108 bytes of
// Linux, 107 is the longest.
bool MakeAddress(const std::string& sPath, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (sPath.empty() || sPath.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, sPath.c_str(), sPath.size() + 1);
    return true;
}

} // namespace

int BindLocalDatagramSocket(const std::string& sPath, std::string& sError)
{
    sockaddr_un address {};
    if (!MakeAddress(sPath, address)) {
        sError = "socket path too long: " + sPath;
        return -1;
    }
    const int iSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (iSocket < 0) {
        sError = std::string("no socket: ") + std::strerror(errno);
        return -1;
    }
    int iOn = 1;
    // Set before the bind, so it is on when the first datagram can arrive.
    setsockopt(iSocket, SOL_SOCKET, SO_PASSCRED, &iOn, sizeof(iOn));
    const auto* pAddress = reinterpret_cast<const sockaddr*>(&address);
    bool bBound = bind(iSocket, pAddress, sizeof(address)) == 0;
    // Null data only connects and sends nothing. Just a refused connection frees the path; a live
    // receiver keeps it, and the bind then fails.
    if (!bBound && errno == EADDRINUSE && SendLocalDatagram(sPath, nullptr, 0) == ELocalSend::Stale) {
        unlink(sPath.c_str());
        bBound = bind(iSocket, pAddress, sizeof(address)) == 0;
    }
    if (!bBound) {
        sError = "cannot bind " + sPath + ": " + std::strerror(errno);
        close(iSocket);
        return -1;
    }
    chmod(sPath.c_str(), 0600);
    return iSocket;
}

ELocalSend SendLocalDatagram(const std::string& sPath, const void* pData, size_t uiSize)
{
    sockaddr_un address {};
    if (!MakeAddress(sPath, address))
        return ELocalSend::Failed;
    const int iSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (iSocket < 0)
        return ELocalSend::Failed;
    const auto* pAddress = reinterpret_cast<const sockaddr*>(&address);
    // Connected first, so that a stale path is told apart from a full queue.
    ELocalSend eResult = ELocalSend::Sent;
    // A path that does not exist is Failed and not Stale, since there is no file to clear away.
    if (connect(iSocket, pAddress, sizeof(address)) != 0)
        eResult = errno == ECONNREFUSED ? ELocalSend::Stale : ELocalSend::Failed;
    else if (pData != nullptr) {
        ssize_t iSent;
        do {
            // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE. The
            // receiver may also end between connect and send, so a refusal is checked here again.
            iSent = send(iSocket, pData, uiSize, MSG_DONTWAIT | MSG_NOSIGNAL);
        } while (iSent < 0 && errno == EINTR);
        if (iSent < 0)
            eResult = errno == EAGAIN ? ELocalSend::Busy
                : errno == ECONNREFUSED ? ELocalSend::Stale
                                        : ELocalSend::Failed;
    }
    close(iSocket);
    return eResult;
}

ELocalReceive ReceiveLocalDatagram(int iSocket, void* pBuffer, size_t uiCapacity, size_t& uiSize)
{
    iovec vector {pBuffer, uiCapacity};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message {};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    ssize_t iRead;
    do {
        // MSG_TRUNC: the datagram's whole size, so one larger than the buffer shows.
        iRead = recvmsg(iSocket, &message, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    } while (iRead < 0 && errno == EINTR);
    if (iRead < 0)
        return ELocalReceive::Empty;
    // Stays false when no credentials came along, which drops the datagram.
    bool bFromUser = false;
    for (cmsghdr* pHeader = CMSG_FIRSTHDR(&message); pHeader != nullptr; pHeader = CMSG_NXTHDR(&message, pHeader)) {
        if (pHeader->cmsg_level == SOL_SOCKET && pHeader->cmsg_type == SCM_CREDENTIALS) {
            ucred credentials {};
            std::memcpy(&credentials, CMSG_DATA(pHeader), sizeof(credentials));
            bFromUser = credentials.uid == getuid();
        }
    }
    // The datagram has left the queue even when it is dropped, so the next call sees the one
    // behind it; uiSize is then not set. With a capacity of 4374, a datagram of 4375 bytes makes
    // iRead 4375 and ends here.
    if (!bFromUser || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0
        || static_cast<size_t>(iRead) > uiCapacity)
        return ELocalReceive::Dropped;
    uiSize = static_cast<size_t>(iRead);
    return ELocalReceive::Received;
}

} // namespace Zeq::Platform
