// A sound with its format into the sound insertion, then frames through it:
// the first 40 bytes are a format block (the 18-byte record and 22 extra
// bytes), the next byte picks the capture rate (bit 0), repetition (bit 1)
// and a discard half-way (bit 2), the rest is the sound's data.
#include "fuzz/voice/FuzzWaveFormat.h"
#include "voice/processing/SoundInsertion.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void CountEvent(void* pContext, int, int)
{
    ++*static_cast<int*>(pContext);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 41 || uiSize > (1u << 20))
        return 0;
    const VoiceEngine::TWaveFormat format = VoiceEngine::Fuzz::ReadFormatBlock(pData);
    const uint8_t uiFlags = pData[40];
    const int nRate = uiFlags & 1 ? 16000 : 8000;
    int iEvents = 0;
    VoiceEngine::CSoundInsertion sound;
    sound.Init(nRate, &iEvents, &CountEvent);
    const bool bQueued = sound.InsertSound(pData + 41, static_cast<int>(uiSize - 41), format, uiFlags & 2, 1);
    std::vector<int16_t> frame(static_cast<size_t>(nRate / 50));
    // A repeating sound plays until discarded: bound the frames.
    for (int i = 0; i < 2000; ++i) {
        if (i == 20 && (uiFlags & 4))
            sound.DiscardSounds();
        if (!sound.SoundInsertion(frame.data(), static_cast<int>(frame.size() * 2)) && i > 0 && !(uiFlags & 2))
            break;
    }
    if (!bQueued && iEvents != 0)
        __builtin_trap();
    sound.Release();
    return 0;
}
