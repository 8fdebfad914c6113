#pragma once
// For tests: the recorded speech fixtures of testing/speech as 16-bit
// samples, cut to a whole number of frames. The test target defines
// ZD_SPEECH_DIR.
#include "voice/engine/base/WaveFile.h"

#include <cstring>
#include <string>
#include <vector>

namespace VoiceEngine {

inline std::vector<int16_t> LoadSpeechFixture(const std::string& sPath, size_t uiFrameSamples)
{
    TWaveFormat format;
    std::vector<uint8_t> data;
    if (!ReadWaveFile(sPath, format, data))
        return {};
    std::vector<int16_t> samples(data.size() / 2);
    std::memcpy(samples.data(), data.data(), samples.size() * 2);
    samples.resize(samples.size() / uiFrameSamples * uiFrameSamples);
    return samples;
}

} // namespace VoiceEngine
