/*
 * Turns a start signal from another process into a listener call on a thread of this one. Start
 * binds the label's socket, makes an eventfd for stopping and hands the detector to a pool thread,
 * which sleeps in poll on both. Signal derives the same path from the label and sends one byte
 * there. Stop clears the listener and wakes the thread, which frees the detector. The framework
 * lock orders listener calls, Stop and that freeing.
 */
#include "util/SecondStart.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/ThreadPool.h"
#include "platform/Folders.h"
#include "platform/instance/LocalDatagram.h"
#include "util/md5/MD5Checksum.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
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
        // An unset socket means the bind did not succeed: the path may belong to a running
        // detector, so it must stay.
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
bool MakeSocketPath(const std::string& sLabelName, std::string& sPath)
{
    std::string sFolder;
    std::string sError;
    if (!Platform::GetFolder(Platform::EFolder::Runtime, sFolder, sError))
        return false;
    // 10 characters, 16 hex digits, 5 for the suffix and the terminator make 32 bytes.
    char szName[40];
    std::snprintf(szName, sizeof(szName), "/zd-start-%016" PRIx64 ".sock",
        Md5Hash64OfString(MakeEventName(sLabelName)));
    sPath = sFolder + szName;
    return true;
}

// Reads every waiting datagram; true when one came from this user.
bool DrainFromOwnUser(int iSocket)
{
    bool bFromUser = false;
    char data[16];
    size_t uiSize = 0;
    // Empties the socket even after a match, otherwise poll would report the leftovers at once and
    // the listener would be told again.
    for (Platform::ELocalReceive eResult;
         (eResult = Platform::ReceiveLocalDatagram(iSocket, data, sizeof(data), uiSize))
         != Platform::ELocalReceive::Empty;) {
        bFromUser = bFromUser || eResult == Platform::ELocalReceive::Received;
    }
    return bFromUser;
}

void Run(void* pArgument)
{
    auto* pDetector = static_cast<CDetector*>(pArgument);
    for (;;) {
        pollfd descriptors[2] = {{pDetector->iStop, POLLIN, 0}, {pDetector->iSocket, POLLIN, 0}};
        if (poll(descriptors, 2, -1) < 0)
            continue;
        // Checked before the socket, so a stop wins over datagrams still waiting.
        if (descriptors[0].revents != 0)
            break;
        if (descriptors[1].revents != 0 && DrainFromOwnUser(pDetector->iSocket)) {
            CFrameworkLock lock;
            // Stop may have cleared the listener while this thread waited for the lock.
            if (pDetector->pListener != nullptr)
                pDetector->pListener->OnSecondApplicationStart(pDetector, pDetector->iUserValue);
        }
    }
    // Waits until Stop has released the lock, as Stop still writes to iStop while holding it.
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
    std::string sError;
    if (!MakeSocketPath(sLabelName, pNew->sPath))
        return false;
    const int iSocket = Platform::BindLocalDatagramSocket(pNew->sPath, sError);
    if (iSocket < 0)
        return false;
    pNew->iSocket = iSocket;
    pNew->iStop = eventfd(0, EFD_CLOEXEC);
    pNew->pListener = pListener;
    pNew->iUserValue = iUserValue;
    // On failure pNew still owns the detector, and its destructor closes and unlinks; after
    // success the thread owns it.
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
    std::string sPath;
    const char cStart = 1;
    return MakeSocketPath(sLabelName, sPath)
        && Platform::SendLocalDatagram(sPath, &cStart, 1) == Platform::ELocalSend::Sent;
}

} // namespace Zeq::Ng::SecondApplicationStartDetector
