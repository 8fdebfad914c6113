#pragma once
// What the resamplers need of a sound device's format: channels, rate,
// bytes per frame and the sample width, negative for IEEE float (-32).
// Integer samples are taken by their container width: the valid bits of an
// extensible format lie at the top of the container, so its upper 16 bits
// are the sample either way.
#include "voice/engine/base/WaveFormat.h"

namespace VoiceEngine {

struct TDeviceFormat
{
    int iChannels = 0;
    int iRate = 0;
    int iBlockAlign = 0;
    int iBits = 0;
};

// False for tags other than PCM, float and extensible PCM or float, for an
// extensible record shorter than its 22 extra bytes, for no channels and for
// a block align below channels x sample bytes.
bool ReadDeviceFormat(const TWaveFormat& format, TDeviceFormat& device);

// Bytes of one channel's sample.
inline int SampleBytes(const TDeviceFormat& device)
{
    return (device.iBits < 0 ? -device.iBits : device.iBits) / 8;
}

} // namespace VoiceEngine
