#pragma once
// Changes the desktop's entries for this program (the callto: handler, the
// autostart entry) on a thread of its own: the desktop tools it runs
// (xdg-mime, update-desktop-database) can take seconds, and the window must
// paint and answer meanwhile. Requests run one after another in the order
// given; each one's outcome is posted to the window that asked. The thread
// ends when no request waits.
#include <deque>
#include <mutex>

#include "platform/Thread.h"
#include "platform/desktopentries/DesktopEntries.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

class CDesktopRegistration
{
public:
    enum class ECallto
    {
        // Registered when wanted and not ours yet; never removed.
        RegisterWhenWanted,
        // Registered or removed to match the wish.
        Follow,
    };
    struct TRequest
    {
        ECallto eCallto = ECallto::RegisterWhenWanted;
        bool bCalltoWanted = false;
        // Whether the autostart entry is written or removed, and which.
        bool bApplyAutorun = false;
        bool bAutorun = false;
    };

    explicit CDesktopRegistration(Platform::CDesktopEntries entries);
    // Drops the requests not started and waits for the running one.
    ~CDesktopRegistration();
    CDesktopRegistration(const CDesktopRegistration&) = delete;
    CDesktopRegistration& operator=(const CDesktopRegistration&) = delete;

    // When the request has run, uiDoneMsg goes to hWnd with wParam the new
    // "OtherAssociate" (1 when the callto: handler is wanted and ours) and
    // lParam 1 when the desktop hands callto: links to this program now.
    // False when no thread could be started; the request then is dropped.
    bool Request(const TRequest& request, Platform::HWND hWnd, Platform::UINT uiDoneMsg);

    // What the last finished request found: the desktop hands callto: links
    // to this program. False before any request finished.
    bool IsCalltoRegistered() const;

    // One request, run on the calling thread.
    static void Run(const Platform::CDesktopEntries& entries, const TRequest& request, int& iOtherAssociate,
        bool& bRegistered);

private:
    struct TQueued
    {
        TRequest request;
        Platform::HWND hWnd;
        Platform::UINT uiDoneMsg;
    };

    void Work();

    const Platform::CDesktopEntries m_entries;
    mutable std::mutex m_lock;
    std::deque<TQueued> m_queue;
    bool m_bWorking = false;
    bool m_bStopping = false;
    bool m_bRegistered = false;
    Platform::CThread m_thread;
};

} // namespace Zeq::Ng
