/*
 * Maps handles to a queue and a procedure in a slot table shared by all threads. Calls that take a
 * handle resolve it through FindLocked, which accepts it only when the slot is in use and the
 * generation matches. Deliver then either runs the procedure directly or hands the message to the
 * owner's queue. Changes to the table take the lock exclusively, while lookups, deliveries and
 * timer calls share it. Destroying a window and changing its timers are limited to the thread
 * whose queue it is bound to.
 */
#include "platform/winmsg/WindowRegistry.h"

#include <mutex>

namespace Zeq::Platform {
namespace {

constexpr size_t kMaxSlots = 0x10000;

uint16_t SlotOf(HWND hWnd)
{
    return static_cast<uint16_t>(hWnd & 0xFFFFu);
}

uint16_t GenerationOf(HWND hWnd)
{
    return static_cast<uint16_t>(hWnd >> 16);
}

} // namespace

CWindowRegistry& CWindowRegistry::Get()
{
    static CWindowRegistry* const pRegistry = new CWindowRegistry;
    return *pRegistry;
}

CWindowRegistry::TSlot* CWindowRegistry::FindLocked(HWND hWnd)
{
    const uint16_t uiSlot = SlotOf(hWnd);
    if (hWnd == kNoWindow || uiSlot >= m_slots.size())
        return nullptr;
    TSlot& slot = m_slots[uiSlot];
    // A free slot already carries its next generation, so the generation alone would accept a
    // handle not yet given out; the queue pointer rules that out.
    if (slot.pQueue == nullptr || slot.uiGeneration != GenerationOf(hWnd))
        return nullptr;
    return &slot;
}

void CWindowRegistry::FreeLocked(HWND hWnd)
{
    // Expects a live handle: nothing is checked here, and freeing a slot twice would list it for
    // two windows.
    TSlot& slot = m_slots[SlotOf(hWnd)];
    slot.pQueue = nullptr;
    slot.pProc = nullptr;
    // Generation 0 would let a handle be 0.
    slot.uiGeneration = static_cast<uint16_t>(slot.uiGeneration == 0xFFFFu ? 1 : slot.uiGeneration + 1);
    m_freeSlots.push_back(SlotOf(hWnd));
}

HWND CWindowRegistry::Create(CMessageQueue& queue, IWindowProc& proc)
{
    std::unique_lock lock(m_mutex);
    uint16_t uiSlot;
    if (!m_freeSlots.empty()) {
        uiSlot = m_freeSlots.front();
        m_freeSlots.pop_front();
    } else if (m_slots.size() < kMaxSlots) {
        uiSlot = static_cast<uint16_t>(m_slots.size());
        m_slots.emplace_back();
    } else {
        return kNoWindow;
    }
    // Taken after emplace_back, which may move the slots.
    TSlot& slot = m_slots[uiSlot];
    slot.pQueue = &queue;
    slot.pProc = &proc;
    // The generation is the one FreeLocked left, or 1 in a new slot: slot 5 at generation 2 gives
    // 0x00020005.
    return (static_cast<HWND>(slot.uiGeneration) << 16) | uiSlot;
}

bool CWindowRegistry::Destroy(HWND hWnd)
{
    // Declared outside the locked block so that the payloads are freed after the lock is released.
    std::deque<CMessageQueue::TMessage> orphans;
    {
        std::unique_lock lock(m_mutex);
        TSlot* pSlot = FindLocked(hWnd);
        CMessageQueue* pOwn = CMessageQueue::Current();
        // A live slot has a non-null queue, so a null pOwn is refused as well.
        if (pSlot == nullptr || pSlot->pQueue != pOwn)
            return false;
        FreeLocked(hWnd);
        orphans = pOwn->TakeMessages(hWnd);
        pOwn->KillTimers(hWnd);
    }
    return true;
}

void CWindowRegistry::DestroyAll(const CMessageQueue& queue)
{
    std::unique_lock lock(m_mutex);
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].pQueue == &queue)
            FreeLocked((static_cast<HWND>(m_slots[i].uiGeneration) << 16) | static_cast<HWND>(i));
    }
}

bool CWindowRegistry::IsWindow(HWND hWnd)
{
    std::shared_lock lock(m_mutex);
    return FindLocked(hWnd) != nullptr;
}

IWindowProc* CWindowRegistry::FindProc(HWND hWnd, const CMessageQueue& queue)
{
    std::shared_lock lock(m_mutex);
    const TSlot* pSlot = FindLocked(hWnd);
    return pSlot != nullptr && pSlot->pQueue == &queue ? pSlot->pProc : nullptr;
}

bool CWindowRegistry::Deliver(HWND hWnd, ELane eLane, UINT uiMsg, WPARAM wParam, LPARAM lParam,
                              TPayloadPtr& pPayload)
{
    std::shared_lock lock(m_mutex);
    const TSlot* pSlot = FindLocked(hWnd);
    if (pSlot == nullptr)
        return false;
    if (eLane == ELane::Sent && pSlot->pQueue == CMessageQueue::Current()) {
        // Copied out because the slot may move or be freed once the lock is gone. The lock has to
        // go first, since the procedure may create or destroy windows, which takes it exclusively.
        IWindowProc* pProc = pSlot->pProc;
        lock.unlock();
        pProc->WindowProc(hWnd, uiMsg, wParam, lParam, pPayload);
        return true;
    }
    // The payload is taken only once the window is known to be live; on refusal it stays with the
    // caller. The shared lock is held through the push, so a Destroy comes either before the
    // lookup or after the message is queued, where TakeMessages can collect it.
    CMessageQueue::TMessage message {hWnd, uiMsg, wParam, lParam, std::move(pPayload)};
    if (eLane == ELane::Sent)
        pSlot->pQueue->PushSent(std::move(message));
    else
        pSlot->pQueue->PushPosted(std::move(message));
    return true;
}

bool CWindowRegistry::SetTimer(HWND hWnd, uintptr_t uiIdEvent, uint32_t uiElapseMs)
{
    std::shared_lock lock(m_mutex);
    const TSlot* pSlot = FindLocked(hWnd);
    CMessageQueue* pOwn = CMessageQueue::Current();
    if (pSlot == nullptr || pSlot->pQueue != pOwn)
        return false;
    pOwn->SetTimer(hWnd, uiIdEvent, uiElapseMs);
    return true;
}

bool CWindowRegistry::KillTimer(HWND hWnd, uintptr_t uiIdEvent)
{
    std::shared_lock lock(m_mutex);
    const TSlot* pSlot = FindLocked(hWnd);
    CMessageQueue* pOwn = CMessageQueue::Current();
    if (pSlot == nullptr || pSlot->pQueue != pOwn)
        return false;
    return pOwn->KillTimer(hWnd, uiIdEvent);
}

} // namespace Zeq::Platform
