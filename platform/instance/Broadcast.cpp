/*
 * Sends a registered window message to the processes of one user through datagram sockets in a
 * shared folder, and receives such messages on a thread. The sender encodes once and writes the
 * same bytes to each socket it finds. The receiver binds its socket in Start, but its thread reads
 * nothing until AddWindow has been called for the first time. From then on it drains the socket,
 * decodes each datagram and hands it to the listed windows. Stop wakes the thread through an
 * eventfd and joins it before closing anything the thread uses.
 */
#include "platform/instance/Broadcast.h"

#include "platform/instance/LocalDatagram.h"
#include "platform/instance/RuntimeFolder.h"
#include "platform/winmsg/RegisteredMessages.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace Zeq::Platform {

namespace {

constexpr const char* kBroadcastFolder = "bcast";

// "<digits>.sock": the only names a receiver binds.
bool IsReceiverSocketName(const char* pszName)
{
    // "12.sock" passes, while ".sock" has no digit and "12.sock.tmp" has more behind the suffix.
    size_t uiDigits = 0;
    while (pszName[uiDigits] >= '0' && pszName[uiDigits] <= '9')
        ++uiDigits;
    return uiDigits > 0 && std::strcmp(pszName + uiDigits, ".sock") == 0;
}

} // namespace

bool BroadcastRegisteredMessage(const std::string& sName, WPARAM wParam, LPARAM lParam, const std::string& sValue,
    std::string& sError)
{
    std::string sDatagram;
    if (!EncodeBroadcast({sName, wParam, lParam, sValue}, sDatagram)) {
        sError = "a broadcast has a name of 1 to 255 bytes and a value of at most 4096";
        return false;
    }
    std::string sFolder;
    if (!GetInstanceFolder(kBroadcastFolder, sFolder, sError))
        return false;
    DIR* pFolder = opendir(sFolder.c_str());
    if (pFolder == nullptr) {
        sError = "cannot read " + sFolder + ": " + std::strerror(errno);
        return false;
    }
    // The names are collected first, so that removing stale sockets does not change the folder
    // while it is being read.
    std::vector<std::string> paths;
    while (const dirent* pEntry = readdir(pFolder)) {
        if (IsReceiverSocketName(pEntry->d_name))
            paths.push_back(sFolder + "/" + pEntry->d_name);
    }
    closedir(pFolder);
    for (const std::string& sPath : paths) {
        // A process that ended without removing its socket leaves a path
        // that refuses connections.
        if (SendLocalDatagram(sPath, sDatagram.data(), sDatagram.size()) == ELocalSend::Stale)
            unlink(sPath.c_str());
    }
    // Reaching no receiver at all is still a success.
    return true;
}

CBroadcastReceiver& CBroadcastReceiver::GetInstance()
{
    static CBroadcastReceiver receiver;
    return receiver;
}

CBroadcastReceiver::~CBroadcastReceiver()
{
    Stop();
}

bool CBroadcastReceiver::Start(std::string& sError)
{
    if (m_iSocket >= 0) {
        sError = "the broadcast receiver runs already";
        return false;
    }
    std::string sFolder;
    if (!GetInstanceFolder(kBroadcastFolder, sFolder, sError))
        return false;
    const std::string sPath = sFolder + "/" + std::to_string(getpid()) + ".sock";
    const int iSocket = BindLocalDatagramSocket(sPath, sError);
    if (iSocket < 0)
        return false;
    m_iStop = eventfd(0, EFD_CLOEXEC);
    m_iWindowAdded = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The members are set before the thread starts, because Run reads them without a lock. They
    // also let Stop clean up whatever part of a failed start was done.
    m_iSocket = iSocket;
    m_sPath = sPath;
    if (m_iStop < 0 || m_iWindowAdded < 0 || !m_thread.Start("BroadcastReceiver", [this] { Run(); }, sError)) {
        if (m_iStop < 0 || m_iWindowAdded < 0)
            sError = std::string("no eventfd: ") + std::strerror(errno);
        // If an eventfd is missing, the thread was never started, and Stop skips the join.
        Stop();
        return false;
    }
    return true;
}

void CBroadcastReceiver::Stop()
{
    if (m_thread.IsJoinable()) {
        const uint64_t uiOne = 1;
        while (write(m_iStop, &uiOne, sizeof(uiOne)) < 0 && errno == EINTR) { }
        // The thread polls these descriptors, so it must have ended before they are closed; a
        // closed number could be reused for something else.
        m_thread.Join();
    }
    if (m_iSocket >= 0) {
        close(m_iSocket);
        unlink(m_sPath.c_str());
    }
    if (m_iStop >= 0)
        close(m_iStop);
    if (m_iWindowAdded >= 0)
        close(m_iWindowAdded);
    m_iSocket = -1;
    m_iStop = -1;
    m_iWindowAdded = -1;
    m_sPath.clear();
}

void CBroadcastReceiver::AddWindow(HWND hWnd)
{
    {
        std::lock_guard lock(m_mutex);
        m_windows.insert(hWnd);
    }
    // The window is in the set before the thread is woken, so waiting broadcasts find it. Only the
    // first call writes; before Start there is no descriptor, and Run sees the flag on its first
    // turn.
    if (!m_bWindowAdded.exchange(true) && m_iWindowAdded >= 0) {
        const uint64_t uiOne = 1;
        while (write(m_iWindowAdded, &uiOne, sizeof(uiOne)) < 0 && errno == EINTR) { }
    }
}

// Deliver holds the same lock while it sends, so once this returns the window is handed no further
// broadcast. The flag stays set, so with no window left broadcasts are read and dropped.
void CBroadcastReceiver::RemoveWindow(HWND hWnd)
{
    std::lock_guard lock(m_mutex);
    m_windows.erase(hWnd);
}

void CBroadcastReceiver::Run()
{
    std::string sBuffer(kMaxBroadcastDatagram, '\0');
    for (;;) {
        // Until a window takes them, broadcasts stay in the socket's queue.
        const bool bWindowAdded = m_bWindowAdded.load();
        // poll skips negative descriptors. Before the first window the socket is left out, or a
        // waiting datagram would wake the loop again and again; afterwards the added-window
        // eventfd is left out, since it is never read and stays readable.
        pollfd descriptors[3] = {{m_iStop, POLLIN, 0}, {bWindowAdded ? -1 : m_iWindowAdded, POLLIN, 0},
            {bWindowAdded ? m_iSocket : -1, POLLIN, 0}};
        if (poll(descriptors, 3, -1) < 0)
            continue;
        if (descriptors[0].revents != 0)
            return;
        // AddWindow set the flag before it wrote, so the next turn sees it and polls the socket.
        if (!bWindowAdded)
            continue;
        size_t uiSize = 0;
        // Empties the queue before polling again; datagrams that are refused or do not decode are
        // dropped without ending the loop.
        for (ELocalReceive eResult; (eResult = ReceiveLocalDatagram(m_iSocket, sBuffer.data(), sBuffer.size(), uiSize))
             != ELocalReceive::Empty;) {
            TBroadcast broadcast;
            if (eResult == ELocalReceive::Received && DecodeBroadcast(sBuffer.data(), uiSize, broadcast))
                Deliver(broadcast);
        }
    }
}

void CBroadcastReceiver::Deliver(const TBroadcast& broadcast)
{
    const UINT uiMsg = FindRegisteredWindowMessage(broadcast.sName);
    if (uiMsg == 0)
        return;
    std::lock_guard lock(m_mutex);
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        // Sending gives the payload away, so each window needs its own copy.
        TPayloadPtr pPayload;
        if (!broadcast.sValue.empty())
            pPayload = std::make_unique<TBroadcastValue>(broadcast.sValue);
        // A window that ended without leaving the list leaves it now.
        if (SendNotifyMessage(*it, uiMsg, broadcast.uiWParam, broadcast.iLParam, std::move(pPayload)))
            ++it;
        else
            it = m_windows.erase(it);
    }
}

} // namespace Zeq::Platform
