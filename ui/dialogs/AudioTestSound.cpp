/*
 * Turns a WAVE image, file or resource into a CWaveSound that passes IsPlayableTestSound, or
 * returns false with the sound empty. ReadTestSoundFile checks the size, reads the whole file and
 * hands it to ReadTestSoundImage, which checks the format, rebuilds the samples and leaves the
 * rate to IsPlayableTestSound.
 */
#include "ui/dialogs/AudioTestSound.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "voice/engine/base/WaveFile.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t kMinRate = 8000;
constexpr uint32_t kMaxRate = 48000;

} // namespace

bool IsPlayableTestSound(const Sounds::CWaveSound& sound)
{
    return !sound.IsStereo() && sound.GetBitsPerSample() == 16 && sound.GetSampleRate() >= kMinRate
        && sound.GetSampleRate() <= kMaxRate && sound.GetSize() >= 2 && sound.GetSize() <= kMaxTestSoundBytes
        && sound.GetSize() % 2 == 0;
}

bool ReadTestSoundImage(const void* pImage, size_t uiLength, Sounds::CWaveSound& sound)
{
    VoiceEngine::TWaveFormat format;
    std::vector<uint8_t> data;
    // Emptied first, so that each early return below leaves no earlier sound behind.
    sound = Sounds::CWaveSound();
    if (pImage == nullptr || uiLength > kMaxTestSoundFileBytes
        || !VoiceEngine::ReadWaveMemory(pImage, uiLength, format, data))
        return false;
    if (format.usFormatTag != VoiceEngine::kWaveFormatPcm || format.usChannels != 1 || format.usBitsPerSample != 16
        || data.size() > kMaxTestSoundBytes)
        return false;
    // Whole samples only: a torn last sample is dropped.
    const size_t uiSamples = data.size() / 2;
    if (uiSamples == 0)
        return false;
    std::vector<int16_t> samples(uiSamples);
    // Low byte first: 0x34 0x12 becomes 0x1234, whatever the byte order of the machine.
    for (size_t n = 0; n < uiSamples; ++n)
        samples[n] = static_cast<int16_t>(data[2 * n] | (data[2 * n + 1] << 8));
    sound.LoadFromSamples(samples.data(), samples.size(), format.uiSamplesPerSec);
    if (IsPlayableTestSound(sound))
        return true;
    sound = Sounds::CWaveSound();
    return false;
}

bool ReadTestSoundFile(const std::string& sPath, Sounds::CWaveSound& sound)
{
    sound = Sounds::CWaveSound();
    std::error_code error;
    const uintmax_t uiSize = std::filesystem::file_size(sPath, error);
    // The cap bounds the buffer allocated below to 4259840 bytes, and a directory or device is
    // refused before it is opened.
    if (error || uiSize > kMaxTestSoundFileBytes || !std::filesystem::is_regular_file(sPath, error))
        return false;
    std::ifstream file(sPath, std::ios::binary);
    std::vector<char> image(static_cast<size_t>(uiSize));
    // A file that shrank since its size was taken gives a short read and is refused.
    if (!file.read(image.data(), static_cast<std::streamsize>(image.size())))
        return false;
    return ReadTestSoundImage(image.data(), image.size(), sound);
}

bool ReadTestSoundResource(int iId, Sounds::CWaveSound& sound)
{
    if (sound.LoadFromResource(iId) && IsPlayableTestSound(sound))
        return true;
    sound = Sounds::CWaveSound();
    return false;
}

} // namespace Zeq::Ng
