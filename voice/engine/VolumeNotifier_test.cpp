/*
 * Runs the notifier against in-memory speakers and checks which changes reach its callback. TCalls
 * collects the callbacks under a mutex, and the tests read them through Get, which first flushes
 * pending notifications. Changes made elsewhere are imitated by writing to the audio session
 * directly.
 */
#include "voice/engine/VolumeNotifier.h"

#include <gtest/gtest.h>
#include <mutex>

#include "testing/audio/MemoryAudioBackend.h"

namespace VoiceEngine {
namespace {

using namespace Zeq::Testing::Audio;

struct TCalls
{
    std::mutex mutex;
    // Volume and mute as reported together by each callback, in order of arrival.
    std::vector<std::pair<float, bool>> changes;

    static void Record(void* pUser, float fVolume, bool bMuted)
    {
        auto* p = static_cast<TCalls*>(pUser);
        const std::lock_guard lock(p->mutex);
        p->changes.emplace_back(fVolume, bMuted);
    }

    std::vector<std::pair<float, bool>> Get()
    {
        // Flushed before the mutex is taken: Record needs the same mutex, so waiting for
        // deliveries while holding it would block them.
        FlushAudioSessionNotifications();
        const std::lock_guard lock(mutex);
        return changes;
    }
};

class VolumeNotifierTest : public ::testing::Test
{
protected:
    CMemoryAudioBackend m_backend;
    // Declared after the backend it installs, and so taken down before it.
    CScopedAudioBackend m_scope { m_backend };
    CMemoryAudioDevice& m_speakers = m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    CMemoryAudioDevice& m_headset = m_backend.AddDevice(EDataFlow::Render, "Headset", "Headset");
    const TGuid m_guid = NewGuid();
    TCalls m_calls;
    // Declared last and destroyed first, so its callback ends while m_calls and the devices still
    // exist.
    CVolumeNotifier m_notifier;
};

TEST_F(VolumeNotifierTest, AnUnknownSpeakerLeavesNothing)
{
    EXPECT_FALSE(m_notifier.Start(&m_guid, "Monitor", &m_calls, &TCalls::Record));
    EXPECT_FALSE(m_notifier.SetVolume(0.5f));
    float fVolume = 0;
    EXPECT_FALSE(m_notifier.GetVolume(&fVolume));
    bool bMuted = false;
    EXPECT_FALSE(m_notifier.GetMute(&bMuted));
    EXPECT_EQ(0, m_speakers.OpenClients());
    // A speaker whose stream cannot be set up is closed again.
    m_speakers.FailStep(EMemoryStep::Initialize, -16);
    EXPECT_FALSE(m_notifier.Start(&m_guid, "Speakers", &m_calls, &TCalls::Record));
    EXPECT_EQ(0, m_speakers.OpenClients());
}

TEST_F(VolumeNotifierTest, AChangeMadeElsewhereReachesTheCallbackOwnVolumeDoesNot)
{
    ASSERT_TRUE(m_notifier.Start(&m_guid, "Speakers", &m_calls, &TCalls::Record));
    ASSERT_TRUE(m_notifier.SetVolume(0.75f));
    float fVolume = 0;
    ASSERT_TRUE(m_notifier.GetVolume(&fVolume));
    EXPECT_FLOAT_EQ(0.75f, fVolume);
    EXPECT_TRUE(m_calls.Get().empty());

    const auto pSession = GetAudioSession(m_speakers.Info().sId, m_guid);
    pSession->SetMute(true, nullptr);
    pSession->SetVolume(0.3f, nullptr);
    // Each change reports both values: the mute arrives with the old volume 0.75, then the volume
    // 0.3 with the mute still on.
    EXPECT_EQ((std::vector<std::pair<float, bool>> { { 0.75f, true }, { 0.3f, true } }), m_calls.Get());

    ASSERT_TRUE(m_notifier.SetMute(false));
    bool bMuted = true;
    ASSERT_TRUE(m_notifier.GetMute(&bMuted));
    EXPECT_FALSE(bMuted);
    // The notifier's own SetMute adds a third entry, though its SetVolume added none.
    ASSERT_EQ(3u, m_calls.Get().size());
    EXPECT_FALSE(m_calls.Get()[2].second);
}

TEST_F(VolumeNotifierTest, ASecondStartReplacesTheFirst)
{
    ASSERT_TRUE(m_notifier.Start(&m_guid, "Speakers", &m_calls, &TCalls::Record));
    ASSERT_TRUE(m_notifier.Start(&m_guid, "Headset", &m_calls, &TCalls::Record));
    EXPECT_EQ(0, m_speakers.OpenClients());
    EXPECT_EQ(1, m_headset.OpenClients());
    // The same session GUID on the old speaker names a different session, which nobody listens to
    // any more.
    GetAudioSession(m_speakers.Info().sId, m_guid)->SetVolume(0.1f, nullptr);
    EXPECT_TRUE(m_calls.Get().empty());
    GetAudioSession(m_headset.Info().sId, m_guid)->SetVolume(0.2f, nullptr);
    ASSERT_EQ(1u, m_calls.Get().size());
    EXPECT_FLOAT_EQ(0.2f, m_calls.Get()[0].first);
    m_notifier.Stop();
    EXPECT_EQ(0, m_headset.OpenClients());
    EXPECT_FALSE(m_notifier.SetVolume(0.5f));
}

} // namespace
} // namespace VoiceEngine
