/*
 * Checks which sounds the readers accept, and that a refused one is left empty. WaveImage builds
 * the input in memory: the first test hands it straight to ReadTestSoundImage, the second writes
 * it to a folder for ReadTestSoundFile and then tries built-in resources.
 */
#include "ui/dialogs/AudioTestSound.h"

#include <fstream>
#include <gtest/gtest.h>

#include "platform/TestFolder.h"
#include "platform/ui/Resources.h"
#include "resources/ClientResources.h"
#include "util/ResourceEnumeration.h"
#include "voice/engine/base/WaveFile.h"

namespace Zeq::Ng {
namespace {

// A WAVE image written by hand: RIFF header, a 16-byte fmt chunk, data.
std::string WaveImage(uint16_t usTag, uint16_t usChannels, uint32_t uiRate, uint16_t usBits, uint32_t uiDataBytes)
{
    auto u32 = [](uint32_t v) { return std::string {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string {char(v), char(v >> 8)}; };
    const uint16_t usAlign = static_cast<uint16_t>(usChannels * usBits / 8);
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of fmt chunk and 8 of data header
    // make 36, plus the data. An odd data length gets no pad byte.
    return "RIFF" + u32(36 + uiDataBytes) + "WAVEfmt " + u32(16) + u16(usTag) + u16(usChannels) + u32(uiRate)
        + u32(uiRate * usAlign) + u16(usAlign) + u16(usBits) + "data" + u32(uiDataBytes)
        + std::string(uiDataBytes, '\x01');
}

TEST(AudioTestSoundTest, OnlyShortSixteenBitMonoSoundsArePlayed)
{
    // A torn sample is dropped, not refused: 1601 bytes leave 800 samples, while 1 byte leaves
    // none and fails. The case past the cap adds a whole sample, and its image stays below the
    // file cap, so it is the sample cap that refuses it.
    const struct
    {
        const char* pszCase;
        std::string sImage;
        bool bPlayable;
    } cases[] = {
        {"8 kHz", WaveImage(1, 1, 8000, 16, 1600), true},
        {"48 kHz", WaveImage(1, 1, 48000, 16, 9600), true},
        {"a torn last sample", WaveImage(1, 1, 8000, 16, 1601), true},
        {"at the cap", WaveImage(1, 1, 16000, 16, kMaxTestSoundBytes), true},
        {"past the cap", WaveImage(1, 1, 16000, 16, kMaxTestSoundBytes + 2), false},
        {"stereo", WaveImage(1, 2, 8000, 16, 1600), false},
        {"8-bit", WaveImage(1, 1, 8000, 8, 1600), false},
        {"float", WaveImage(3, 1, 8000, 32, 1600), false},
        {"96 kHz", WaveImage(1, 1, 96000, 16, 1600), false},
        {"one byte of data", WaveImage(1, 1, 8000, 16, 1), false},
        {"no WAVE at all", std::string(64, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        Sounds::CWaveSound sound;
        EXPECT_EQ(c.bPlayable, ReadTestSoundImage(c.sImage.data(), c.sImage.size(), sound));
        EXPECT_EQ(c.bPlayable, IsPlayableTestSound(sound));
        if (!c.bPlayable) {
            EXPECT_EQ(0u, sound.GetSize());
        }
    }
    Sounds::CWaveSound sound;
    const std::string sImage = WaveImage(1, 1, 8000, 16, 4);
    ASSERT_TRUE(ReadTestSoundImage(sImage.data(), sImage.size(), sound));
    EXPECT_EQ(8000u, sound.GetSampleRate());
    EXPECT_EQ(std::vector<uint8_t>(4, 1), std::vector<uint8_t>(sound.GetData(), sound.GetData() + 4));
}

TEST(AudioTestSoundTest, AFileLargerThanTheCapIsRefusedBeforeItIsRead)
{
    const Platform::CTestFolder folder;
    const std::string sSmall = folder / "small.wav";
    const std::string sLarge = folder / "large.wav";
    std::ofstream(sSmall, std::ios::binary) << WaveImage(1, 1, 8000, 16, 800);
    // Claims a short data chunk, then carries a long tail.
    std::ofstream(sLarge, std::ios::binary)
        << WaveImage(1, 1, 8000, 16, 800) << std::string(kMaxTestSoundFileBytes, '\0');
    Sounds::CWaveSound sound;
    EXPECT_TRUE(ReadTestSoundFile(sSmall, sound));
    // The sound still holds the small file's samples here, so the size check after it shows that a
    // refusal empties it.
    EXPECT_FALSE(ReadTestSoundFile(sLarge, sound));
    EXPECT_EQ(0u, sound.GetSize());
    EXPECT_FALSE(ReadTestSoundFile(folder / "missing.wav", sound));
    // A directory exists but is not a regular file.
    EXPECT_FALSE(ReadTestSoundFile(folder.Path(), sound));
    Resources::InstallClientResources();
    EXPECT_TRUE(ReadTestSoundResource(1035, sound));
    EXPECT_FALSE(ReadTestSoundResource(4, sound));
    // The resource tables are global, so they are cleared for the tests that follow.
    Platform::SetResourceTables(nullptr);
    SetBuiltInResources(nullptr, 0);
}

} // namespace
} // namespace Zeq::Ng
