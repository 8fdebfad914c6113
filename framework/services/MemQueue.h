#pragma once
// A first-in-first-out queue of items with its own worker thread. Producers
// append items; a consumer takes the next item at once (TryGet) or registers
// a one-shot read (BeginRead) that the worker completes with the next item
// through IReader::OnRead. After Stop the items left are still handed out;
// once the queue is empty the worker tells every waiting reader OnClosed,
// also those that register later. The queue does not own its items.
//
// Every operation is called with the framework lock held, the only guard of
// the lists; the worker calls IReader with it held, and a reader may call the
// queue again. Destroying the queue from another thread waits for the worker
// to end with the framework lock released; it may also be destroyed inside a
// reader call on the worker itself.
#include "framework/core/FrameworkLock.h"
#include "framework/core/ThreadPool.h"
#include "platform/Event.h"

#include <atomic>
#include <deque>
#include <memory>
#include <thread>

namespace Zeq::Ng::MemQueue {

namespace _Private {
class TAsyncReaderBase;
}

template<typename TItem>
class IReader
{
public:
    // One item for this read; the record is deleted when the call returns.
    virtual void OnRead(_Private::TAsyncReaderBase* pReader, void* pCookie, TItem item) = 0;
    // The queue stopped and is empty: no item comes for this read.
    virtual void OnClosed(_Private::TAsyncReaderBase* pReader, void* pCookie) = 0;

protected:
    ~IReader() = default;
};

namespace _Private {

class CMemQueueInstanceBase;

class TAsyncReaderBase
{
public:
    TAsyncReaderBase(void* pCookieIn, CMemQueueInstanceBase* pQueueIn)
        : pCookie(pCookieIn)
        , pQueue(pQueueIn)
    {
    }
    virtual ~TAsyncReaderBase() = default;

    void* pCookie;
    CMemQueueInstanceBase* pQueue;
};

template<typename TItem>
class TAsyncReader final : public TAsyncReaderBase
{
public:
    TAsyncReader(IReader<TItem>& target, void* pCookieIn, CMemQueueInstanceBase* pQueueIn)
        : TAsyncReaderBase(pCookieIn, pQueueIn)
        , pTarget(&target)
    {
    }

    IReader<TItem>* pTarget;
};

class CMemQueueInstanceBase
{
public:
    virtual ~CMemQueueInstanceBase() = default;
    virtual size_t GetCount() const = 0;

protected:
    // What the worker shares with the queue; it outlives the queue when the
    // queue is destroyed on the worker.
    struct TWorkerState
    {
        Platform::CEvent work {Platform::EEventReset::Auto};
        Platform::CEvent ended {Platform::EEventReset::Manual};
        std::atomic<std::thread::id> workerId {};
        bool bDestroyed = false; // under the framework lock
    };

    uint32_t m_uiStopped = 0;
    std::shared_ptr<TWorkerState> m_state = std::make_shared<TWorkerState>();
    std::deque<std::unique_ptr<TAsyncReaderBase>> m_readers;
};

template<typename TItem>
class CMemQueueInstance final : public CMemQueueInstanceBase
{
public:
    static constexpr const char* kWorkerName = "CMemQueueInstance::WorkerThread";

    // Starts the worker on the pool; when the pool refuses, reads are never
    // completed and only TryGet hands out items.
    explicit CMemQueueInstance(CThreadPool& pool = CThreadPool::GetInstance())
    {
        auto* pStart = new TStart {m_state, this};
        m_bWorkerStarted = pool.StartThread(&WorkerThread, pStart, "%s", kWorkerName);
        if (!m_bWorkerStarted) {
            delete pStart;
        }
    }

    ~CMemQueueInstance() override
    {
        m_state->bDestroyed = true;
        m_state->work.Set();
        if (m_bWorkerStarted && m_state->workerId.load() != std::this_thread::get_id()) {
            Synchronization::CFrameworkLockRelease release;
            m_state->ended.Wait();
        }
    }

    CMemQueueInstance(const CMemQueueInstance&) = delete;
    CMemQueueInstance& operator=(const CMemQueueInstance&) = delete;

    void Put(TItem item)
    {
        m_items.push_back(item);
        if (!m_readers.empty()) {
            m_state->work.Set();
        }
    }

    // 0: the head item taken; 1: empty and running; 2: stopped and empty.
    uint32_t TryGet(TItem& item)
    {
        if (!m_items.empty()) {
            item = m_items.front();
            m_items.pop_front();
            return 0;
        }
        if (m_uiStopped == 0) {
            return 1;
        }
        m_state->work.Set();
        return 2;
    }

    TAsyncReaderBase* BeginRead(IReader<TItem>& target, void* pCookie)
    {
        m_readers.push_back(std::make_unique<TAsyncReader<TItem>>(target, pCookie, this));
        if (!m_items.empty() || m_uiStopped != 0) {
            m_state->work.Set();
        }
        return m_readers.back().get();
    }

    void Stop()
    {
        m_uiStopped = 1;
        m_state->work.Set();
    }

    size_t GetCount() const override { return m_items.size(); }

private:
    struct TStart
    {
        std::shared_ptr<TWorkerState> state;
        CMemQueueInstance* pQueue;
    };

    static void WorkerThread(void* pArgument)
    {
        const std::unique_ptr<TStart> pStart(static_cast<TStart*>(pArgument));
        const std::shared_ptr<TWorkerState> state = pStart->state;
        state->workerId.store(std::this_thread::get_id());
        for (bool bRunning = true; bRunning;) {
            if (!state->work.Wait()) {
                break;
            }
            Synchronization::CFrameworkLock lock;
            bRunning = !state->bDestroyed && pStart->pQueue->Work(*state);
        }
        state->ended.Set();
    }

    // One turn of the worker under the framework lock; false when it ends.
    bool Work(TWorkerState& state)
    {
        while (!m_items.empty() && !m_readers.empty()) {
            std::unique_ptr<TAsyncReaderBase> pReader = std::move(m_readers.front());
            m_readers.pop_front();
            TItem item = m_items.front();
            m_items.pop_front();
            auto& reader = static_cast<TAsyncReader<TItem>&>(*pReader);
            reader.pTarget->OnRead(pReader.get(), reader.pCookie, item);
            if (state.bDestroyed) {
                return false;
            }
        }
        if (!m_items.empty() || m_uiStopped == 0) {
            return true;
        }
        // The queue may be destroyed in any of these calls: only the local
        // list is touched from here on.
        std::deque<std::unique_ptr<TAsyncReaderBase>> closing = std::move(m_readers);
        m_readers.clear();
        for (std::unique_ptr<TAsyncReaderBase>& pReader : closing) {
            auto& reader = static_cast<TAsyncReader<TItem>&>(*pReader);
            reader.pTarget->OnClosed(pReader.get(), reader.pCookie);
        }
        // The worker stays until the queue goes, so that a read registered
        // after the close is closed too.
        return !state.bDestroyed;
    }

    std::deque<TItem> m_items;
    bool m_bWorkerStarted = false;
};

} // namespace _Private
} // namespace Zeq::Ng::MemQueue
