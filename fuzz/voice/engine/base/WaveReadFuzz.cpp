// WAVE images as sounds are read from disk or memory.
#include "voice/engine/base/WaveFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    VoiceEngine::TWaveFormat format;
    std::vector<uint8_t> data;
    if (VoiceEngine::ReadWaveMemory(pData, uiSize, format, data)) {
        // The block is what the file holds, never more.
        if (data.empty() || data.size() > uiSize || format.vExtra.size() > uiSize)
            __builtin_trap();
    }
    return 0;
}
