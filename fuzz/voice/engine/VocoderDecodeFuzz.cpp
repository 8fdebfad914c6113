// Received payloads into an initialised vocoder: the first byte is the codec
// id, the second the output room in 8-byte steps, the rest one payload after
// another of at most 200 bytes. The output buffer is exactly the room long,
// so any write past it is caught, and the count must stay within it.
#include "voice/engine/Vocoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 2)
        return 0;
    const int iCodec = pData[0];
    const int iRate = VoiceEngine::CVocoder::GetSampleRate(iCodec);
    auto pVocoder = VoiceEngine::CVocoder::Create();
    if (!pVocoder || !pVocoder->Init(iCodec, iRate * 2 * 20 / 1000))
        return 0;
    const int iRoom = pData[1] * 8;
    std::vector<int16_t> pcm(static_cast<size_t>(iRoom / 2));
    size_t uiAt = 2;
    while (uiAt < uiSize) {
        const size_t uiLength = std::min<size_t>(uiSize - uiAt, 200);
        int iOut = 0;
        pVocoder->Decode(pData + uiAt, static_cast<int>(uiLength), pcm.data(), iRoom, iOut);
        if (iOut < 0 || iOut > iRoom)
            std::abort();
        uiAt += uiLength;
    }
    return 0;
}
