/*
 * Checks the kernel's built-in sounds, the player that puts them out, and the notices about the
 * transport. The sound tests load WAVE resources through CWaveSound and compare the samples with
 * the data chunk read straight from the .wav files in ZD_SOUNDS_DIR. The player and notice tests
 * install a recording object in a process-wide slot, drive the code under test, and compare the
 * recorded texts in order. Client resources must be installed before a sound is loaded, and the
 * recorders take themselves out of their slots when destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "client/kernel/KernelTesting.h"
#include "client/kernel/LiveUpdateNotices.h"
#include "client/kernel/SoundPlayer.h"
#include "client/kernel/WaveSound.h"
#include "framework/core/FrameworkLock.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

// The samples of a WAVE file as written: the bytes of its "data" chunk.
std::vector<uint8_t> DataChunkOf(uint32_t uiId)
{
    // A file that cannot be opened leaves bytes empty, so the loop below never runs and the result
    // is empty; callers have to tell that from a match.
    std::ifstream file(std::string(ZD_SOUNDS_DIR) + "/" + std::to_string(uiId) + ".wav", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Chunk sizes are little-endian: bytes 10 01 00 00 (hex) give 0x110, which is 272. Each byte
    // is widened before the shift so that the top one cannot land in a sign bit.
    const auto Word = [&](size_t i) {
        return uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16
            | uint32_t(bytes[i + 3]) << 24;
    };
    // Chunks start after the 12-byte RIFF header. Each has 8 bytes of name and size, then its
    // data, padded to an even length: a chunk of size 5 moves i on by 8 + 5 + 1 = 14. The pad byte
    // is not part of the returned samples.
    for (size_t i = 12; i + 8 <= bytes.size(); i += 8 + Word(i + 4) + (Word(i + 4) & 1))
        if (std::memcmp(&bytes[i], "data", 4) == 0)
            return {bytes.begin() + std::ptrdiff_t(i + 8), bytes.begin() + std::ptrdiff_t(i + 8 + Word(i + 4))};
    return {};
}

class WaveSoundTest : public ::testing::Test
{
protected:
    void SetUp() override { Resources::InstallClientResources(); }
};

// The files are 16-bit mono, at rates from 8000 to 44100 Hz.
TEST_F(WaveSoundTest, EveryBuiltInIdGivesItsWaveResource)
{
    for (const uint32_t uiId : {185u, 836u, 180u, 718u, 183u, 181u, 184u, 182u, 832u, 835u, 834u, 874u, 875u}) {
        SCOPED_TRACE(uiId);
        CWaveSound sound;
        ASSERT_TRUE(sound.LoadFromResource(uiId));
        EXPECT_EQ(sound.GetFormat().uiChannels, 1);
        EXPECT_EQ(sound.GetFormat().uiBitsPerSample, 16);
        EXPECT_GE(sound.GetFormat().uiSamplesPerSecond, 8000u);
        const std::vector<uint8_t> expected = DataChunkOf(uiId);
        // Without this, a missing file would show up only as a confusing difference in the
        // comparison below.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(std::vector<uint8_t>(sound.GetData(), sound.GetData() + sound.GetSize()), expected);
    }
}

TEST_F(WaveSoundTest, UnknownIdLeavesTheSoundEmpty)
{
    CWaveSound sound;
    // A sound is loaded first so that the first failing load has something to clear.
    ASSERT_TRUE(sound.LoadFromResource(185));
    // 945 is a WAVE resource, but not one of the kernel's sounds.
    for (const uint32_t uiId : {186u, 945u, 0u, 70000u}) {
        EXPECT_FALSE(sound.LoadFromResource(uiId)) << uiId;
        EXPECT_EQ(sound.GetSize(), 0u) << uiId;
    }
}

TEST_F(WaveSoundTest, MembersOneToThirteenHoldTheSoundsInTheirOrder)
{
    std::vector<std::string> calls;
    // The sounds are there without Init. The list is declared before the kernel because the fake
    // services keep a reference to it.
    CKernel kernel(std::make_unique<CFakeKernelServices>(CFakeKernelServices::TScript {}, calls));
    const uint32_t ids[] = {185, 836, 180, 718, 183, 181, 184, 182, 832, 835, 834, 874, 875};
    for (uint32_t uiMember = 1; uiMember <= 13; ++uiMember) {
        const CWaveSound* pSound = kernel.GetSound(uiMember);
        ASSERT_NE(pSound, nullptr) << uiMember;
        EXPECT_EQ(std::vector<uint8_t>(pSound->GetData(), pSound->GetData() + pSound->GetSize()),
            DataChunkOf(ids[uiMember - 1]))
            << uiMember;
    }
    // Members count from 1, so 0 and 14 are the first values outside the range on either side.
    EXPECT_EQ(kernel.GetSound(0), nullptr);
    EXPECT_EQ(kernel.GetSound(14), nullptr);
    // Compares addresses: the store has to use the process-wide mutex itself, not one of its own.
    EXPECT_EQ(&kernel.GetMostUsedStore().GetMutex(), &Synchronization::CSynchronization::GetMutex());
}

// Outputs write into the factory's list by reference, so a player must be gone before the factory
// is; the tests keep players in inner blocks for that.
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
            // The device name scripts the outcome: "gone" fails, after the attempt has been
            // recorded.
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
    Resources::InstallClientResources();
    CRecordingOutputFactory factory;
    CWaveSound sound;
    ASSERT_TRUE(sound.LoadFromResource(185));
    {
        CSoundPlayer player;
        // Play before Open must fail without reaching an output, so the expected list has no entry
        // for it.
        EXPECT_FALSE(player.Play(sound.GetData(), sound.GetSize(), 1));
        EXPECT_TRUE(player.Open(2, "Speakers", true, 44100, 16));
        EXPECT_TRUE(player.Play(sound.GetData(), sound.GetSize(), 1));
        player.Stop();
    }
    {
        // After a failed Open neither Play nor the end of the player reaches the output: "Open 3"
        // is the last entry.
        CSoundPlayer player;
        EXPECT_FALSE(player.Open(3, "gone", false, 8000, 16));
        EXPECT_FALSE(player.Play(sound.GetData(), sound.GetSize(), 1));
    }
    // The stereo flag becomes the channel count, true giving 2 and false 1. Two Stops are recorded
    // by the end of the first block, although the test calls Stop once.
    const std::vector<std::string> expected = {"Open 2 Speakers 2 44100 16", "Play " + std::to_string(sound.GetSize()) + " 1", "Stop", "Stop",
                                               "Open 3 gone 1 8000 16"};
    EXPECT_EQ(factory.m_calls, expected);
}

TEST(SoundPlayerTest, WithoutAnOutputThePlayerIsSilentButWorks)
{
    Resources::InstallClientResources();
    // No factory is installed here, yet Open and Play must still report success.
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
    // Installed only after the first VtpUp, so just one "up" is expected although the kernel
    // reports two.
    CRecordingLiveUpdate notices;
    kernel.VtpUp(35);
    kernel.VtpDown("proxy closed");
    const std::vector<std::string> expected = {"up", "down proxy closed"};
    EXPECT_EQ(notices.m_notices, expected);
}

} // namespace
} // namespace Zeq::Ng
