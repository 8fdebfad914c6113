#include "util/SecondStart.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/ThreadPool.h"
#include "platform/Folders.h"
#include "util/md5/MD5Checksum.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Zeq::Ng::SecondApplicationStartDetector {

using Synchronization::CFrameworkLock;

class CDetector
{
public:
    int iSocket = -1;
    int iStop = -1;
    std::string sPath;
    ISecondApplicationStartDetector* pListener = nullptr;
    intptr_t iUserValue = 0;

    ~CDetector()
    {
        if (iSocket >= 0) {
            close(iSocket);
            unlink(sPath.c_str());
        }
        if (iStop >= 0)
            close(iStop);
    }
};

namespace {

// The socket's path: the event name hashed, as names may hold any character
// and socket paths are short.
bool MakeSocketAddress(const std::string& sLabelName, sockaddr_un& address, std::string& sPath)
{
    std::string sFolder;
    std::string sError;
    if (!Platform::GetFolder(Platform::EFolder::Runtime, sFolder, sError))
        return false;
    char szName[40];
    std::snprintf(szName, sizeof(szName), "/zd-start-%016" PRIx64 ".sock",
        Md5Hash64OfString(MakeEventName(sLabelName)));
    sPath = sFolder + szName;
    address = {};
    address.sun_family = AF_UNIX;
    if (sPath.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, sPath.c_str(), sPath.size() + 1);
    return true;
}

// A path left behind by a detector that did not end cleanly refuses connections.
bool IsStale(const sockaddr_un& address)
{
    const int iProbe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (iProbe < 0)
        return false;
    const bool bStale = connect(iProbe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        && errno == ECONNREFUSED;
    close(iProbe);
    return bStale;
}

// Reads every waiting datagram; true when one came from this user.
bool DrainFromOwnUser(int iSocket)
{
    bool bFromUser = false;
    for (;;) {
        char data[16];
        iovec vector {data, sizeof(data)};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message {};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        const ssize_t iRead = recvmsg(iSocket, &message, MSG_DONTWAIT);
        if (iRead < 0 && errno == EINTR)
            continue;
        if (iRead < 0)
            return bFromUser;
        for (cmsghdr* pHeader = CMSG_FIRSTHDR(&message); pHeader != nullptr;
             pHeader = CMSG_NXTHDR(&message, pHeader)) {
            if (pHeader->cmsg_level == SOL_SOCKET && pHeader->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials {};
                std::memcpy(&credentials, CMSG_DATA(pHeader), sizeof(credentials));
                bFromUser = bFromUser || credentials.uid == getuid();
            }
        }
    }
}

void Run(void* pArgument)
{
    auto* pDetector = static_cast<CDetector*>(pArgument);
    for (;;) {
        pollfd descriptors[2] = {{pDetector->iStop, POLLIN, 0}, {pDetector->iSocket, POLLIN, 0}};
        if (poll(descriptors, 2, -1) < 0)
            continue;
        if (descriptors[0].revents != 0)
            break;
        if (descriptors[1].revents != 0 && DrainFromOwnUser(pDetector->iSocket)) {
            CFrameworkLock lock;
            if (pDetector->pListener != nullptr)
                pDetector->pListener->OnSecondApplicationStart(pDetector, pDetector->iUserValue);
        }
    }
    CFrameworkLock lock;
    delete pDetector;
}

} // namespace

std::string MakeEventName(const std::string& sLabelName)
{
    return sLabelName + " has been started {122DA47B-821F-4385-82CC-97B87D12118D}";
}

bool Start(ISecondApplicationStartDetector* pListener, intptr_t iUserValue, CDetector*& pDetector,
    const std::string& sLabelName)
{
    pDetector = nullptr;
    auto pNew = std::make_unique<CDetector>();
    sockaddr_un address {};
    if (!MakeSocketAddress(sLabelName, address, pNew->sPath))
        return false;
    const int iSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (iSocket < 0)
        return false;
    int iOn = 1;
    setsockopt(iSocket, SOL_SOCKET, SO_PASSCRED, &iOn, sizeof(iOn));
    const auto* pAddress = reinterpret_cast<const sockaddr*>(&address);
    bool bBound = bind(iSocket, pAddress, sizeof(address)) == 0;
    if (!bBound && errno == EADDRINUSE && IsStale(address)) {
        unlink(pNew->sPath.c_str());
        bBound = bind(iSocket, pAddress, sizeof(address)) == 0;
    }
    if (!bBound) {
        close(iSocket);
        return false;
    }
    pNew->iSocket = iSocket;
    chmod(pNew->sPath.c_str(), 0600);
    pNew->iStop = eventfd(0, EFD_CLOEXEC);
    pNew->pListener = pListener;
    pNew->iUserValue = iUserValue;
    if (pNew->iStop < 0
        || !CThreadPool::GetInstance().StartThread(Run, pNew.get(), "SecondApplicationStartDetector"))
        return false;
    pDetector = pNew.release();
    return true;
}

void Stop(CDetector*& pDetector)
{
    if (pDetector == nullptr)
        return;
    CFrameworkLock lock;
    pDetector->pListener = nullptr;
    const uint64_t uiOne = 1;
    while (write(pDetector->iStop, &uiOne, sizeof(uiOne)) < 0 && errno == EINTR) { }
    pDetector = nullptr;
}

bool Signal(const std::string& sLabelName)
{
    sockaddr_un address {};
    std::string sPath;
    if (!MakeSocketAddress(sLabelName, address, sPath))
        return false;
    const int iSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (iSocket < 0)
        return false;
    const char cStart = 1;
    const bool bSent = sendto(iSocket, &cStart, 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address),
                           sizeof(address))
        == 1;
    close(iSocket);
    return bSent;
}

} // namespace Zeq::Ng::SecondApplicationStartDetector
