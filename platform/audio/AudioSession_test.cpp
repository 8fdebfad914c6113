// Session notifications: delivered in order on the layer's thread, which
// runs while anyone listens and is gone as soon as the last listener leaves.
#include "platform/audio/AudioSession.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/types.h>

#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/TestThreads.h"

namespace Zeq::Platform::Audio {
namespace {

// The ids of this process's notification threads.
std::set<pid_t> NotifierThreads()
{
    return ThreadsNamed("AudioSessions");
}

class TListener final : public IAudioSessionEvents
{
public:
    void OnSimpleVolumeChanged(float fVolume, bool bMute, const TGuid* pContext) override
    {
        const std::lock_guard lock(m_mutex);
        m_volumes.push_back(fVolume);
        m_mutes.push_back(bMute);
        m_contexts.push_back(pContext != nullptr);
        NoteThread();
    }
    void OnSessionDisconnected(int iReason) override
    {
        const std::lock_guard lock(m_mutex);
        m_reasons.push_back(iReason);
        NoteThread();
    }
    void NoteThread()
    {
        char szName[16] = {};
        pthread_getname_np(pthread_self(), szName, sizeof szName);
        m_threadNames.insert(szName);
    }

    std::mutex m_mutex;
    std::vector<float> m_volumes;
    std::vector<bool> m_mutes;
    std::vector<int> m_reasons;
    std::set<std::string> m_threadNames;
    std::vector<bool> m_contexts;
};

constexpr auto kPatience = std::chrono::seconds(20);
// Time for a thread joined with the last listener to leave /proc.
constexpr auto kGoneWithTheJoin = std::chrono::seconds(2);

// A joined thread may still show in /proc for a moment after its join.
bool WaitForNoNotifierThread(std::chrono::milliseconds patience = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!NotifierThreads().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return NotifierThreads().empty();
}

// Leaves from within its first callback and stays in it until released, as
// a listener does that waits there for a lock the unregistering thread holds.
class TLeavingListener final : public IAudioSessionEvents
{
public:
    explicit TLeavingListener(CAudioSession& session)
        : m_session(session)
    {
    }
    void OnSimpleVolumeChanged(float, bool, const TGuid*) override
    {
        m_session.Unregister(this);
        m_entered.set_value();
        m_released.wait();
    }
    void OnSessionDisconnected(int) override { }

    CAudioSession& m_session;
    std::promise<void> m_entered;
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
};

TEST(AudioSessionTest, StepsReachTheListenersInOrderOnTheLayersThreadThatEndsWithTheLastListener)
{
    const TGuid guid = NewGuid();
    const auto pSession = GetAudioSession("session-test", guid);
    TListener first;
    TListener second;
    pSession->Register(&first);
    pSession->Register(&second);
    const TGuid context = NewGuid();
    for (float fVolume : {0.1f, 0.2f, 0.3f, 0.4f})
        pSession->SetVolume(fVolume, &context);
    FlushAudioSessionNotifications();
    pSession->SetMute(true, nullptr);
    pSession->NotifyDisconnected(3);
    FlushAudioSessionNotifications();

    for (TListener* pListener : {&first, &second}) {
        const std::lock_guard lock(pListener->m_mutex);
        EXPECT_EQ((std::vector<float> {0.1f, 0.2f, 0.3f, 0.4f, 0.4f}), pListener->m_volumes);
        EXPECT_EQ((std::vector<bool> {false, false, false, false, true}), pListener->m_mutes);
        EXPECT_EQ((std::vector<bool> {true, true, true, true, false}), pListener->m_contexts);
        EXPECT_EQ(std::vector<int> {3}, pListener->m_reasons);
        EXPECT_EQ(std::set<std::string> {"AudioSessions"}, pListener->m_threadNames);
    }

    pSession->Unregister(&first);
    pSession->SetVolume(0.5f, nullptr);
    FlushAudioSessionNotifications();
    EXPECT_EQ(4u + 1u, first.m_volumes.size());
    EXPECT_EQ(0.5f, second.m_volumes.back());
    pSession->Unregister(&second);
    EXPECT_TRUE(WaitForNoNotifierThread(kGoneWithTheJoin));
}

TEST(AudioSessionTest, TheLastListenerLeavesWithoutWaitingForAnotherListenersCallback)
{
    const auto pSession = GetAudioSession("session-test", NewGuid());
    TLeavingListener leaving(*pSession);
    TListener last;
    pSession->Register(&leaving);
    pSession->Register(&last);
    pSession->SetVolume(0.7f, nullptr);
    ASSERT_EQ(std::future_status::ready, leaving.m_entered.get_future().wait_for(kPatience));

    auto unregistered = std::async(std::launch::async, [&] { pSession->Unregister(&last); });
    const bool bReturned = unregistered.wait_for(kPatience) == std::future_status::ready;
    leaving.m_release.set_value();
    unregistered.wait();
    FlushAudioSessionNotifications();
    EXPECT_TRUE(bReturned);
    {
        const std::lock_guard lock(last.m_mutex);
        EXPECT_TRUE(last.m_volumes.empty());
    }
    // With nobody left the thread ends by itself once the callback is over.
    EXPECT_TRUE(WaitForNoNotifierThread());
}

bool WaitForOneNotifierThread()
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (NotifierThreads().size() != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return NotifierThreads().size() == 1;
}

// A call's gain control posts its steps from the real-time capture thread:
// the thread comes with the first listener and stays while anyone listens,
// so no post starts or joins one, however far apart the steps are; a post
// nobody listens to starts nothing.
TEST(AudioSessionTest, TheThreadComesWithTheFirstListenerSoNoPostStartsOrJoinsOne)
{
    const auto pSession = GetAudioSession("session-test", NewGuid());
    ASSERT_TRUE(WaitForNoNotifierThread());
    pSession->SetVolume(0.1f, nullptr);
    FlushAudioSessionNotifications();
    EXPECT_TRUE(NotifierThreads().empty());

    TListener listener;
    pSession->Register(&listener);
    ASSERT_TRUE(WaitForOneNotifierThread());
    const std::set<pid_t> registered = NotifierThreads();
    for (float fVolume : {0.2f, 0.4f, 0.6f}) {
        pSession->SetVolume(fVolume, nullptr);
        FlushAudioSessionNotifications();
        EXPECT_EQ(registered, NotifierThreads());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    pSession->Unregister(&listener);
    EXPECT_TRUE(WaitForNoNotifierThread(kGoneWithTheJoin));
    const std::lock_guard lock(listener.m_mutex);
    EXPECT_EQ((std::vector<float> {0.2f, 0.4f, 0.6f}), listener.m_volumes);
    EXPECT_EQ(std::set<std::string> {"AudioSessions"}, listener.m_threadNames);
}

// One listener registers just as the only other one leaves: the one leaving
// returns, and the one coming is told of later changes.
TEST(AudioSessionTest, AListenerComingAsTheLastOneLeavesKeepsTheNotificationsGoing)
{
    const auto pSession = GetAudioSession("session-test", NewGuid());
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        TListener leaving;
        TListener coming;
        pSession->Register(&leaving);
        pSession->SetVolume(0.25f, nullptr);
        FlushAudioSessionNotifications();
        std::promise<void> go;
        const std::shared_future<void> started = go.get_future().share();
        auto registered = std::async(std::launch::async, [&] {
            started.wait();
            pSession->Register(&coming);
        });
        auto unregistered = std::async(std::launch::async, [&] {
            started.wait();
            pSession->Unregister(&leaving);
        });
        go.set_value();
        registered.wait();
        const bool bReturned = unregistered.wait_for(kPatience) == std::future_status::ready;
        if (bReturned) {
            pSession->SetVolume(0.5f, nullptr);
            FlushAudioSessionNotifications();
        }
        // Also lets a leaver that waits for the thread's end go.
        pSession->Unregister(&coming);
        unregistered.wait();
        ASSERT_TRUE(bReturned);
        const std::lock_guard lock(coming.m_mutex);
        EXPECT_EQ(std::vector<float> {0.5f}, coming.m_volumes);
    }
}

} // namespace
} // namespace Zeq::Platform::Audio
