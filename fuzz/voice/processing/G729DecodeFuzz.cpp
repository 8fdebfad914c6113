// Payloads into one G.729A decoder: the first byte sets the output capacity
// (0-255 samples, times 4), the rest is one payload after another of at most
// 64 bytes. The output buffer is exactly the capacity long, so a write past
// it is caught.
#include "voice/processing/G729ADecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 1)
        return 0;
    const uint16_t usCapacity = static_cast<uint16_t>(pData[0] * 4);
    VoiceEngine::G729ADecoder decoder;
    if (!decoder.Init())
        return 0;
    std::vector<int16_t> out(usCapacity);
    size_t uiAt = 1;
    do {
        const size_t uiLength = std::min<size_t>(uiSize - uiAt, 64);
        uint16_t usCount = 0;
        decoder.Decode(pData + uiAt, static_cast<uint16_t>(uiLength), out.data(), usCapacity, usCount);
        if (usCount > usCapacity)
            std::abort();
        uiAt += uiLength;
    } while (uiAt < uiSize);
    return 0;
}
