// Device formats and captured blocks: the first 40 bytes are a format block
// (the 18-byte record and 22 extra bytes), the next byte picks the target
// rate, the rest is one block after another of at most 4096 bytes.
#include "fuzz/voice/FuzzWaveFormat.h"
#include "voice/engine/base/MicResample.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 41)
        return 0;
    const VoiceEngine::TWaveFormat format = VoiceEngine::Fuzz::ReadFormatBlock(pData);
    VoiceEngine::CMicResample mic;
    if (!mic.Init(format, pData[40] & 1 ? 16000 : 8000))
        return 0;
    size_t uiAt = 41;
    while (uiAt < uiSize) {
        const size_t uiBlock = std::min<size_t>(uiSize - uiAt, 4096);
        const int16_t* pSamples = nullptr;
        int iCount = 0;
        mic.Process(pData + uiAt, static_cast<int>(uiBlock), pSamples, iCount);
        int iSum = 0;
        for (int i = 0; i < iCount; ++i)
            iSum += pSamples[i];
        if (iCount < 0 || iCount > static_cast<int>(2 * uiBlock + 2))
            __builtin_trap();
        (void)iSum;
        uiAt += uiBlock;
    }
    return 0;
}
