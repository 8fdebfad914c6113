#include "platform/audio/AudioSession.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/InheritingMutex.h"
#include "platform/Thread.h"

namespace Zeq::Platform::Audio {

namespace {

struct TNotification
{
    std::shared_ptr<CAudioSession> pSession;
    bool bDisconnect = false;
    float fVolume = 0;
    bool bMute = false;
    std::optional<TGuid> context;
    int iReason = 0;
};

// One process-wide thread delivers every session's notifications in the
// order they were posted. It starts with the first listener and ends as soon
// as the last one leaves, so that a post never starts or joins a thread: a
// call's gain control posts from the real-time capture thread, and a thread
// ending there (its stack's unmapping holds the address space) held capture
// and playout back on a loaded machine. A post that nobody listens to is
// dropped: there is no one to tell.
class CNotifier
{
public:
    ~CNotifier()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_bClosing = true;
        }
        m_work.notify_all();
        const std::lock_guard threadLock(m_threadMutex);
        m_thread.Join();
    }

    void Register(const CAudioSession* pSession, IAudioSessionEvents* pListener)
    {
        std::unique_lock lock(m_mutex);
        m_listeners[pSession].push_back(pListener);
        ++m_uiListeners;
        // One leaving as the last need not wait for the thread's end any more.
        m_idle.notify_all();
        if (m_bRunning)
            return;
        m_bRunning = true;
        lock.unlock();
        const std::lock_guard threadLock(m_threadMutex);
        // The previous thread has left its loop; joining it is immediate.
        m_thread.Join();
        std::string sError;
        if (!m_thread.Start("AudioSessions", [this] { Run(); }, sError)) {
            // Without a thread nobody is told: drop what was posted meanwhile.
            lock.lock();
            m_queue.clear();
            m_bRunning = false;
            m_idle.notify_all();
        }
    }

    void Unregister(const CAudioSession* pSession, IAudioSessionEvents* pListener)
    {
        std::unique_lock lock(m_mutex);
        auto& v = m_listeners[pSession];
        const auto removed = std::remove(v.begin(), v.end(), pListener);
        m_uiListeners -= static_cast<size_t>(v.end() - removed);
        v.erase(removed, v.end());
        if (std::this_thread::get_id() == m_deliveringThread)
            return;
        m_idle.wait(lock, [&] { return m_pCurrent != pListener; });
        if (m_uiListeners > 0)
            return;
        // Nobody listens any more: the thread ends now, not at some later post.
        // A callback still running, of a listener that left from within it,
        // is not waited for: the caller may hold a lock that callback wants.
        // The thread then ends by itself, and its next start or the end of
        // the process joins it.
        m_work.notify_all();
        m_idle.wait(lock, [this] { return !m_bRunning || m_uiListeners > 0 || m_pCurrent != nullptr; });
        if (m_bRunning)
            return;
        lock.unlock();
        const std::lock_guard threadLock(m_threadMutex);
        lock.lock();
        // A listener in the meantime started the next thread; that one is not ours to wait for.
        if (m_bRunning)
            return;
        lock.unlock();
        m_thread.Join();
    }

    void Post(TNotification notification)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_bRunning)
                return;
            m_queue.push_back(std::move(notification));
        }
        m_work.notify_all();
    }

    void Flush()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && m_pCurrent == nullptr; });
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        m_deliveringThread = std::this_thread::get_id();
        for (;;) {
            m_work.wait(lock, [this] { return !m_queue.empty() || m_bClosing || m_uiListeners == 0; });
            if (m_queue.empty())
                break;
            TNotification n = std::move(m_queue.front());
            m_queue.pop_front();
            const std::vector<IAudioSessionEvents*> listeners = m_listeners[n.pSession.get()];
            for (IAudioSessionEvents* pListener : listeners) {
                // One unregistered by an earlier callback is not called.
                const auto& current = m_listeners[n.pSession.get()];
                if (std::find(current.begin(), current.end(), pListener) == current.end())
                    continue;
                m_pCurrent = pListener;
                lock.unlock();
                if (n.bDisconnect)
                    pListener->OnSessionDisconnected(n.iReason);
                else
                    pListener->OnSimpleVolumeChanged(n.fVolume, n.bMute, n.context ? &*n.context : nullptr);
                lock.lock();
                m_pCurrent = nullptr;
                m_idle.notify_all();
            }
            // A flush waits for the queue, whether or not anyone was called.
            m_idle.notify_all();
        }
        m_deliveringThread = {};
        m_bRunning = false;
        m_idle.notify_all();
    }

    // Posts come from the real-time capture thread: the delivering thread,
    // a normal one, is lifted while it holds the lock.
    CInheritingMutex m_mutex;
    std::condition_variable_any m_idle;
    std::condition_variable_any m_work;
    std::deque<TNotification> m_queue;
    std::map<const CAudioSession*, std::vector<IAudioSessionEvents*>> m_listeners;
    size_t m_uiListeners = 0;
    IAudioSessionEvents* m_pCurrent = nullptr;
    std::thread::id m_deliveringThread;
    bool m_bRunning = false;
    bool m_bClosing = false;
    // Start and Join of the thread, by whichever caller gets there.
    std::mutex m_threadMutex;
    CThread m_thread;
};

CNotifier& GetNotifier()
{
    static CNotifier notifier;
    return notifier;
}

} // namespace

void CAudioSession::SetVolume(float fVolume, const TGuid* pContext)
{
    m_fVolume.store(std::clamp(fVolume, 0.0f, 1.0f));
    PostVolume(pContext);
}

void CAudioSession::SetMute(bool bMute, const TGuid* pContext)
{
    m_bMute.store(bMute);
    PostVolume(pContext);
}

void CAudioSession::PostVolume(const TGuid* pContext)
{
    TNotification n;
    n.pSession = shared_from_this();
    n.fVolume = m_fVolume.load();
    n.bMute = m_bMute.load();
    if (pContext)
        n.context = *pContext;
    GetNotifier().Post(std::move(n));
}

void CAudioSession::NotifyDisconnected(int iReason)
{
    TNotification n;
    n.pSession = shared_from_this();
    n.bDisconnect = true;
    n.iReason = iReason;
    GetNotifier().Post(std::move(n));
}

void CAudioSession::Register(IAudioSessionEvents* pListener)
{
    GetNotifier().Register(this, pListener);
}

void CAudioSession::Unregister(IAudioSessionEvents* pListener)
{
    GetNotifier().Unregister(this, pListener);
}

std::shared_ptr<CAudioSession> GetAudioSession(const std::string& sEndpointId, const TGuid& guid)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, TGuid>, std::shared_ptr<CAudioSession>> sessions;
    const std::lock_guard lock(mutex);
    auto& pSession = sessions[{ sEndpointId, guid }];
    if (!pSession)
        pSession = std::make_shared<CAudioSession>();
    return pSession;
}

void FlushAudioSessionNotifications()
{
    GetNotifier().Flush();
}

} // namespace Zeq::Platform::Audio
