#pragma once
// The process-wide table of window handles behind WindowMessages.h. A slot
// holds the window's queue and procedure; its generation goes up each time
// the slot is freed, and freed slots are reused oldest first, so an old
// handle stays dead for as long as possible.
//
// Lock order: the registry's lock before a queue's lock. Messages enter a
// queue under the registry's shared lock and a window ends under its
// exclusive lock, so no message can reach a queue for a window that has
// ended. Procedures run and payloads are freed with no lock held.
#include <cstdint>
#include <deque>
#include <shared_mutex>
#include <vector>

#include "platform/winmsg/MessageQueue.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Platform {

class CWindowRegistry
{
public:
    // Never destroyed, so threads still running at exit find it whole.
    static CWindowRegistry& Get();

    HWND Create(CMessageQueue& queue, IWindowProc& proc);
    bool Destroy(HWND hWnd);
    bool IsWindow(HWND hWnd);
    enum class ELane { Sent, Posted };
    bool Deliver(HWND hWnd, ELane eLane, UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr& pPayload);
    bool SetTimer(HWND hWnd, uintptr_t uiIdEvent, uint32_t uiElapseMs);
    bool KillTimer(HWND hWnd, uintptr_t uiIdEvent);

    // The procedure of a live window of queue, or nullptr.
    IWindowProc* FindProc(HWND hWnd, const CMessageQueue& queue);
    // Ends every window of a queue whose thread is ending.
    void DestroyAll(const CMessageQueue& queue);

private:
    struct TSlot
    {
        uint16_t uiGeneration = 1;
        CMessageQueue* pQueue = nullptr; // nullptr: free
        IWindowProc* pProc = nullptr;
    };

    CWindowRegistry() = default;
    // The live slot of hWnd, or nullptr. Under the lock.
    TSlot* FindLocked(HWND hWnd);
    void FreeLocked(HWND hWnd);

    std::shared_mutex m_mutex;
    std::vector<TSlot> m_slots;
    std::deque<uint16_t> m_freeSlots;
};

} // namespace Zeq::Platform
