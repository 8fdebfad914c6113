// Session notifications: delivered in order on one thread while anyone
// listens, and no thread of the layer left once the last listener is gone.
#include "platform/audio/AudioSession.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Zeq::Platform::Audio {
namespace {

// The ids of this process's threads named "AudioSessions".
std::set<pid_t> NotifierThreads()
{
    std::set<pid_t> threads;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (const dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] == '.')
                continue;
            std::string sName;
            std::getline(std::ifstream(std::string("/proc/self/task/") + pEntry->d_name + "/comm"), sName);
            if (sName == "AudioSessions")
                threads.insert(static_cast<pid_t>(std::stoi(pEntry->d_name)));
        }
        closedir(pDir);
    }
    return threads;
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
        m_threads.insert(::gettid());
    }
    void OnSessionDisconnected(int iReason) override
    {
        const std::lock_guard lock(m_mutex);
        m_reasons.push_back(iReason);
        m_threads.insert(::gettid());
    }

    std::mutex m_mutex;
    std::vector<float> m_volumes;
    std::vector<bool> m_mutes;
    std::vector<int> m_reasons;
    std::set<pid_t> m_threads;
    std::vector<bool> m_contexts;
};

TEST(AudioSessionTest, StepsReachTheListenerInOrderOnOneThreadThatEndsWithTheLastListener)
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
        // Back to back or after a pause: one thread carries them all.
        EXPECT_EQ(1u, pListener->m_threads.size());
    }
    EXPECT_EQ(first.m_threads, NotifierThreads());

    pSession->Unregister(&first);
    pSession->SetVolume(0.5f, nullptr);
    FlushAudioSessionNotifications();
    EXPECT_EQ(4u + 1u, first.m_volumes.size());
    EXPECT_EQ(0.5f, second.m_volumes.back());
    pSession->Unregister(&second);
    EXPECT_TRUE(NotifierThreads().empty());
}

} // namespace
} // namespace Zeq::Platform::Audio
