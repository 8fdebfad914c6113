#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "client/kernel/KernelTesting.h"
#include "client/kernel/LiveUpdateNotices.h"
#include "client/kernel/SoundPlayer.h"
#include "client/kernel/WaveSound.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {
namespace {

int16_t SampleAt(const CWaveSound& sound, uint32_t i)
{
    return static_cast<int16_t>(sound.GetData()[2 * i] | (sound.GetData()[2 * i + 1] << 8));
}

// Zero crossings over the whole sound: tells one pitch from another.
int CountRisingCrossings(const CWaveSound& sound)
{
    int iCount = 0;
    for (uint32_t i = 1; i < sound.GetSize() / 2; ++i)
        iCount += SampleAt(sound, i - 1) < 0 && SampleAt(sound, i) >= 0 ? 1 : 0;
    return iCount;
}

TEST(WaveSoundTest, EveryBuiltInIdGivesAnAudibleToneOfItsOwnPitch)
{
    std::set<int> pitches;
    for (uint32_t uiId : {185u, 836u, 180u, 718u, 183u, 181u, 184u, 182u, 832u, 835u, 834u, 874u, 875u})
    {
        CWaveSound sound;
        ASSERT_TRUE(sound.LoadFromResource(uiId)) << uiId;
        EXPECT_EQ(sound.GetFormat().uiChannels, 1) << uiId;
        EXPECT_EQ(sound.GetFormat().uiSamplesPerSecond, 8000u) << uiId;
        EXPECT_EQ(sound.GetFormat().uiBitsPerSample, 16) << uiId;
        ASSERT_EQ(sound.GetSize(), 6400u) << uiId; // 400 ms
        int16_t iPeak = 0;
        for (uint32_t i = 0; i < sound.GetSize() / 2; ++i)
            iPeak = std::max<int16_t>(iPeak, static_cast<int16_t>(std::abs(SampleAt(sound, i))));
        EXPECT_GT(iPeak, 4000) << uiId;
        pitches.insert(CountRisingCrossings(sound));
    }
    EXPECT_EQ(pitches.size(), 13u);
}

TEST(WaveSoundTest, UnknownIdLeavesTheSoundEmpty)
{
    CWaveSound sound;
    ASSERT_TRUE(sound.LoadFromResource(185));
    EXPECT_FALSE(sound.LoadFromResource(186));
    EXPECT_EQ(sound.GetSize(), 0u);
}

TEST(KernelSoundsTest, MembersOneToThirteenHoldTheSoundsInTheirOrder)
{
    std::vector<std::string> calls;
    CKernel kernel(std::make_unique<CFakeKernelServices>(CFakeKernelServices::TScript {}, calls));
    const uint32_t ids[] = {185, 836, 180, 718, 183, 181, 184, 182, 832, 835, 834, 874, 875};
    for (uint32_t uiMember = 1; uiMember <= 13; ++uiMember)
    {
        CWaveSound expected;
        ASSERT_TRUE(expected.LoadFromResource(ids[uiMember - 1]));
        const CWaveSound* pSound = kernel.GetSound(uiMember);
        ASSERT_NE(pSound, nullptr) << uiMember;
        ASSERT_EQ(pSound->GetSize(), expected.GetSize()) << uiMember;
        EXPECT_EQ(CountRisingCrossings(*pSound), CountRisingCrossings(expected)) << uiMember;
    }
    EXPECT_EQ(kernel.GetSound(0), nullptr);
    EXPECT_EQ(kernel.GetSound(14), nullptr);
    EXPECT_EQ(&kernel.GetMostUsedStore().GetMutex(), &Synchronization::CSynchronization::GetMutex());
}

class CRecordingOutputFactory : public ISoundOutputFactory
{
public:
    CRecordingOutputFactory() { SetSoundOutputFactory(this); }
    ~CRecordingOutputFactory() override { SetSoundOutputFactory(nullptr); }

    std::unique_ptr<ISoundOutput> CreateOutput() override { return std::make_unique<COutput>(m_calls); }
    std::vector<std::string> m_calls;
    bool m_bOpenFails = false;

private:
    class COutput : public ISoundOutput
    {
    public:
        explicit COutput(std::vector<std::string>& calls) : m_calls(calls) {}
        bool Open(uint32_t uiId, const std::string& sName, const TWaveFormat& f) override
        {
            m_calls.push_back("Open " + std::to_string(uiId) + " " + sName + " " + std::to_string(f.uiChannels) +
                              " " + std::to_string(f.uiSamplesPerSecond) + " " +
                              std::to_string(f.uiBitsPerSample));
            return sName != "gone";
        }
        bool Play(const uint8_t*, uint32_t uiLength, uint32_t uiLoops) override
        {
            m_calls.push_back("Play " + std::to_string(uiLength) + " " + std::to_string(uiLoops));
            return true;
        }
        void Stop() override { m_calls.push_back("Stop"); }

    private:
        std::vector<std::string>& m_calls;
    };
};

TEST(SoundPlayerTest, OpensTheDeviceInTheSoundsFormatAndPlaysOnlyWhenOpen)
{
    CRecordingOutputFactory factory;
    CWaveSound sound;
    ASSERT_TRUE(sound.LoadFromResource(185));
    {
        CSoundPlayer player;
        EXPECT_FALSE(player.Play(sound.GetData(), sound.GetSize(), 1));
        EXPECT_TRUE(player.Open(2, "Speakers", true, 44100, 16));
        EXPECT_TRUE(player.Play(sound.GetData(), sound.GetSize(), 1));
        player.Stop();
    }
    {
        CSoundPlayer player;
        EXPECT_FALSE(player.Open(3, "gone", false, 8000, 16));
        EXPECT_FALSE(player.Play(sound.GetData(), sound.GetSize(), 1));
    }
    const std::vector<std::string> expected = {"Open 2 Speakers 2 44100 16", "Play 6400 1", "Stop", "Stop",
                                               "Open 3 gone 1 8000 16"};
    EXPECT_EQ(factory.m_calls, expected);
}

TEST(SoundPlayerTest, WithoutAnOutputThePlayerIsSilentButWorks)
{
    CSoundPlayer player;
    CWaveSound sound;
    ASSERT_TRUE(sound.LoadFromResource(875));
    EXPECT_TRUE(player.Open(0, "", false, 8000, 16));
    EXPECT_TRUE(player.Play(sound.GetData(), sound.GetSize(), 1));
}

class CRecordingLiveUpdate : public ILiveUpdateNotices
{
public:
    CRecordingLiveUpdate() { SetLiveUpdateNotices(this); }
    ~CRecordingLiveUpdate() override { SetLiveUpdateNotices(nullptr); }
    void OnTransportUp() override { m_notices.push_back("up"); }
    void OnTransportDown(const std::string& sReason) override { m_notices.push_back("down " + sReason); }
    std::vector<std::string> m_notices;
};

TEST(KernelLiveUpdateTest, TransportUpAndDownReachTheInstalledDialog)
{
    std::vector<std::string> calls;
    CKernel kernel(std::make_unique<CFakeKernelServices>(CFakeKernelServices::TScript {}, calls));
    kernel.VtpUp(20); // nothing installed: goes nowhere
    CRecordingLiveUpdate notices;
    kernel.VtpUp(35);
    kernel.VtpDown("proxy closed");
    const std::vector<std::string> expected = {"up", "down proxy closed"};
    EXPECT_EQ(notices.m_notices, expected);
}

} // namespace
} // namespace Zeq::Ng
