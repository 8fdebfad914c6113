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
// order they were posted. It runs only while there is something to deliver.
class CNotifier
{
public:
    ~CNotifier()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_bRunning; });
        lock.unlock();
        m_thread.Join();
    }

    void Register(const CAudioSession* pSession, IAudioSessionEvents* pListener)
    {
        const std::lock_guard lock(m_mutex);
        m_listeners[pSession].push_back(pListener);
    }

    void Unregister(const CAudioSession* pSession, IAudioSessionEvents* pListener)
    {
        std::unique_lock lock(m_mutex);
        auto& v = m_listeners[pSession];
        v.erase(std::remove(v.begin(), v.end(), pListener), v.end());
        if (std::this_thread::get_id() != m_deliveringThread)
            m_idle.wait(lock, [&] { return m_pCurrent != pListener; });
    }

    void Post(TNotification notification)
    {
        std::unique_lock lock(m_mutex);
        m_queue.push_back(std::move(notification));
        if (m_bRunning)
            return;
        m_bRunning = true;
        lock.unlock();
        // The previous thread has left its loop; joining it is immediate.
        m_thread.Join();
        std::string sError;
        if (!m_thread.Start("AudioSessions", [this] { Run(); }, sError)) {
            // Without a thread nobody is told: drop what waits.
            lock.lock();
            m_queue.clear();
            m_bRunning = false;
            m_idle.notify_all();
        }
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
        while (!m_queue.empty()) {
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
        }
        m_deliveringThread = {};
        m_bRunning = false;
        m_idle.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<TNotification> m_queue;
    std::map<const CAudioSession*, std::vector<IAudioSessionEvents*>> m_listeners;
    IAudioSessionEvents* m_pCurrent = nullptr;
    std::thread::id m_deliveringThread;
    bool m_bRunning = false;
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
