#pragma once
// Carries fixed-size items from any number of writer threads to one reader
// thread, first in, first out. Items are copied into slots allocated once by
// Init, so the steady state allocates nothing; when every slot is filled,
// further items wait on an overflow list and move into slots as the reader
// frees them. A writer never blocks. The reader takes an item at once, with a
// time-out or without limit, and is woken by the first item that reaches an
// empty queue or by Stop.
//
// The queue's lock is never held while waiting and runs no outside code, so
// it may be taken under any other lock. A queue initialised with bNoLock
// takes no lock: its owner serialises every call.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

#include "platform/Event.h"

namespace Zeq::Ng {

enum EBufferQueueResult : uint32_t {
    eBQ_DONE = 0,
    eBQ_EMPTY = 1, // Get only: nothing queued and no wait asked for, or the wait timed out
    eBQ_STOPPING = 2, // Put refused the item, or Get found none after Stop
    eBQ_FAILED = 3, // the item could not be stored, or a woken reader found nothing
    eBQ_NOT_INITIALISED = 4,
};

const char* GetBufferQueueResultName(uint32_t uiResult);

template<typename T> class CBufferQueue
{
    // Slots are reused storage: an item must be copyable as plain bytes.
    static_assert(std::is_trivially_copyable_v<T>, "CBufferQueue holds trivially copyable items only");
    static_assert(std::is_default_constructible_v<T>, "CBufferQueue items need a default constructor");

public:
    CBufferQueue() = default;
    CBufferQueue(const CBufferQueue&) = delete;
    CBufferQueue& operator=(const CBufferQueue&) = delete;

    // At least one slot. On an initialised queue only clears stopping; the
    // capacity and the queued items stay.
    bool Init(uint32_t uiCapacity, bool bNoLock = false)
    {
        if (m_bInitialised) {
            m_bStopping = false;
            return true;
        }
        if (uiCapacity == 0)
            return false;
        // Left uninitialised: a slot is read only after a Put wrote it, and
        // large records would cost a fill of every slot at each start.
        m_pSlots.reset(new (std::nothrow) T[uiCapacity]);
        if (!m_pSlots)
            return false;
        m_uiCapacity = uiCapacity;
        m_bLockMode = !bNoLock;
        m_bInitialised = true;
        Reset();
        return true;
    }

    uint32_t Put(const T& item)
    {
        if (!m_bInitialised)
            return eBQ_NOT_INITIALISED;
        CGuard guard(*this);
        if (m_bStopping)
            return eBQ_STOPPING;
        if (m_uiFilled < m_uiCapacity) {
            m_pSlots[(m_uiFirst + m_uiFilled) % m_uiCapacity] = item;
            ++m_uiFilled;
        } else {
            try {
                m_overflow.push_back(item);
            } catch (const std::bad_alloc&) {
                return eBQ_FAILED; // not queued, and said so
            }
        }
        if (++m_uiCount == 1 && m_bReaderWaiting)
            m_wake.Set();
        return eBQ_DONE;
    }

    // uiTimeoutMs 0 does not wait, Platform::kInfinite waits without limit.
    // out is written only when the result is eBQ_DONE.
    uint32_t Get(T& out, uint32_t uiTimeoutMs)
    {
        if (!m_bInitialised)
            return eBQ_NOT_INITIALISED;
        {
            CGuard guard(*this);
            if (Take(out))
                return eBQ_DONE;
            if (m_bStopping)
                return eBQ_STOPPING;
            if (uiTimeoutMs == 0)
                return eBQ_EMPTY;
            m_bReaderWaiting = true;
            m_wake.Reset();
        }
        const bool bSignalled = m_wake.Wait(uiTimeoutMs);
        CGuard guard(*this);
        m_bReaderWaiting = false;
        if (!bSignalled)
            return eBQ_EMPTY;
        if (Take(out))
            return eBQ_DONE;
        return m_bStopping ? eBQ_STOPPING : eBQ_FAILED;
    }

    // Refuses further items and wakes the reader; queued items can still be taken.
    uint32_t Stop()
    {
        if (!m_bInitialised)
            return eBQ_NOT_INITIALISED;
        CGuard guard(*this);
        m_bStopping = true;
        m_wake.Set();
        return eBQ_DONE;
    }

    // Empties the queue and opens it again. A waiting reader keeps waiting.
    uint32_t Reset()
    {
        if (!m_bInitialised)
            return eBQ_NOT_INITIALISED;
        m_bStopping = false;
        CGuard guard(*this);
        m_uiFirst = 0;
        m_uiFilled = 0;
        m_overflow.clear();
        m_uiCount = 0;
        return eBQ_DONE;
    }

    // Items queued, slots and overflow together.
    uint32_t GetCount()
    {
        if (!m_bInitialised)
            return 0;
        CGuard guard(*this);
        return m_uiCount;
    }

private:
    class CGuard
    {
    public:
        explicit CGuard(CBufferQueue& queue)
            : m_queue(queue)
        {
            if (m_queue.m_bLockMode)
                m_queue.m_lock.lock();
        }
        ~CGuard()
        {
            if (m_queue.m_bLockMode)
                m_queue.m_lock.unlock();
        }

    private:
        CBufferQueue& m_queue;
    };

    // The oldest item; the oldest overflow item moves into the freed slot.
    bool Take(T& out)
    {
        if (m_uiFilled == 0)
            return false;
        out = m_pSlots[m_uiFirst];
        m_uiFirst = (m_uiFirst + 1) % m_uiCapacity;
        --m_uiFilled;
        if (!m_overflow.empty()) {
            m_pSlots[(m_uiFirst + m_uiFilled) % m_uiCapacity] = m_overflow.front();
            ++m_uiFilled;
            m_overflow.pop_front();
        }
        --m_uiCount;
        return true;
    }

    std::mutex m_lock;
    Platform::CEvent m_wake {Platform::EEventReset::Auto};
    // Atomic because Reset and Init clear it before taking the lock.
    std::atomic<bool> m_bStopping {false};
    bool m_bLockMode = false;
    bool m_bReaderWaiting = false;
    std::atomic<bool> m_bInitialised {false};
    std::unique_ptr<T[]> m_pSlots;
    uint32_t m_uiCapacity = 0;
    uint32_t m_uiFirst = 0;
    uint32_t m_uiFilled = 0;
    std::deque<T> m_overflow;
    uint32_t m_uiCount = 0;
};

} // namespace Zeq::Ng
