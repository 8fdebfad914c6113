#pragma once
// Broadcasts of registered window messages between the client processes of
// one user, in place of HWND_BROADCAST: every process that receives binds a
// socket "<pid>.sock" in the program's runtime folder "bcast"; a sender
// writes one datagram (BroadcastDatagram.h) to each socket there, its own
// process included, and removes the sockets of processes that ended. The
// receiving process hands the message to the windows it added, as the
// number that RegisterWindowMessage gave the name there; a name the process
// never registered is no message of its windows and is dropped, as is every
// datagram of another user. Broadcasts that come before the first window is
// added wait in the socket's queue (the system caps it; a sender to a full
// queue does not wait) and reach that window.
#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "platform/Thread.h"
#include "platform/instance/BroadcastDatagram.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Platform {

// The payload of a delivered message whose broadcast carried a value.
struct TBroadcastValue : TPayload
{
    explicit TBroadcastValue(std::string sText)
        : sValue(std::move(sText))
    {
    }
    std::string sValue;
};

// Sends without waiting for any receiver; a receiver whose queue is full
// misses it. False when the message breaks the datagram's limits or the
// folder cannot be read. Any thread may call.
bool BroadcastRegisteredMessage(const std::string& sName, WPARAM wParam, LPARAM lParam, const std::string& sValue,
    std::string& sError);

class CBroadcastReceiver
{
public:
    // The process's receiver, which the program starts once.
    static CBroadcastReceiver& GetInstance();

    CBroadcastReceiver() = default;
    ~CBroadcastReceiver();
    CBroadcastReceiver(const CBroadcastReceiver&) = delete;
    CBroadcastReceiver& operator=(const CBroadcastReceiver&) = delete;

    // Binds this process's socket and starts the receiving thread. Start and
    // Stop belong to one thread.
    bool Start(std::string& sError);
    // Ends the thread and removes the socket; nothing is delivered after it.
    void Stop();

    // Top-level windows that get every broadcast; any thread may call. The
    // first one added also gets what waited for it.
    void AddWindow(HWND hWnd);
    void RemoveWindow(HWND hWnd);

    const std::string& GetSocketPath() const { return m_sPath; }

private:
    void Run();
    void Deliver(const TBroadcast& broadcast);

    int m_iSocket = -1;
    int m_iStop = -1;
    // Wakes the thread when the first window is added.
    int m_iWindowAdded = -1;
    std::atomic<bool> m_bWindowAdded = false;
    std::string m_sPath;
    CThread m_thread;
    std::mutex m_mutex;
    std::set<HWND> m_windows;
};

} // namespace Zeq::Platform
