// The output test's sound from any bytes: a sound is taken only when the
// engine can play it as it is (16-bit mono at 8 to 48 kHz, within the cap),
// never holds more than the image carried, and one refused leaves nothing.
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "ui/dialogs/AudioTestSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    Zeq::Ng::Sounds::CWaveSound sound;
    if (Zeq::Ng::ReadTestSoundImage(pData, uiSize, sound))
        FuzzCheck(Zeq::Ng::IsPlayableTestSound(sound) && sound.GetSize() <= uiSize);
    else
        FuzzCheck(sound.GetSize() == 0);
    return 0;
}
