// Payloads into a running conference leg: the first byte picks the leg's
// codec (from the ids the engine knows), the second the conference rate;
// then records of a sequence number (2 bytes, little endian), a length byte (in
// pairs of bytes) and that many payload bytes, each handed to WriteLegFrame.
// At most kFrames records count: a few more than the leg's jitter queue
// holds, so its overflow runs, while a run stays short.
#include "voice/engine/Conferencer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static constexpr int kCodecs[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 16, 18, 22};
    if (uiSize < 2)
        return 0;
    const int iCodec = kCodecs[pData[0] % (sizeof(kCodecs) / sizeof(kCodecs[0]))];
    const int iRate = pData[1] & 1 ? 16000 : 8000;
    VoiceEngine::CConferencer conferencer;
    if (!conferencer.Init(nullptr, nullptr, nullptr, 3000, iRate, iRate / 50, 12))
        __builtin_trap();
    int iMain = 0;
    int iLeg = 0;
    bool bMain = false;
    conferencer.Add(iCodec, nullptr, iMain, bMain);
    if (!conferencer.Add(iCodec, nullptr, iLeg, bMain))
        return 0;
    constexpr int kFrames = 220;
    int iFrames = 0;
    for (size_t uiAt = 2; uiAt + 3 <= uiSize && iFrames++ < kFrames;) {
        const uint16_t usSeq = static_cast<uint16_t>(pData[uiAt] | pData[uiAt + 1] << 8);
        const size_t uiLength = pData[uiAt + 2] * 2u;
        uiAt += 3;
        const size_t uiTake = uiLength < uiSize - uiAt ? uiLength : uiSize - uiAt;
        conferencer.WriteLegFrame(iLeg, pData + uiAt, static_cast<int>(uiTake), usSeq);
        uiAt += uiTake;
    }
    conferencer.Clear();
    return 0;
}
