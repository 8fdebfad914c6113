/*
 * Reduces a wave format record to the few numbers the resamplers work with. An extensible record
 * is first resolved to its PCM or float code, so both spellings of a format end in the same
 * result.
 */
#include "voice/engine/base/DeviceFormat.h"

#include <cstring>

namespace VoiceEngine {
namespace {

// {0000000X-0000-0010-8000-00AA00389B71} at offset 6 of the extra bytes.
int SubFormatCode(const std::vector<uint8_t>& vExtra)
{
    static const uint8_t kTail[14]
        = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // The code takes bytes 6 and 7 and the tail the 14 after them, hence 8 + 14 = 22.
    if (vExtra.size() < 22 || std::memcmp(vExtra.data() + 8, kTail, sizeof kTail) != 0)
        return -1;
    return vExtra[6] | (vExtra[7] << 8);
}

} // namespace

bool ReadDeviceFormat(const TWaveFormat& format, TDeviceFormat& device)
{
    device = TDeviceFormat {};
    const int iContainer = format.usBitsPerSample;
    bool bFloat = false;
    switch (format.usFormatTag) {
    case kWaveFormatPcm:
        break;
    case kWaveFormatFloat:
        bFloat = true;
        break;
    case kWaveFormatExtensible: {
        const int iCode = SubFormatCode(format.vExtra);
        if (iCode != kWaveFormatPcm && iCode != kWaveFormatFloat)
            return false;
        bFloat = iCode == kWaveFormatFloat;
        break;
    }
    default:
        return false;
    }
    device.iChannels = format.usChannels;
    device.iRate = static_cast<int>(format.uiSamplesPerSec);
    device.iBlockAlign = format.usBlockAlign;
    device.iBits = bFloat ? -iContainer : iContainer;
    // Whole-number division: 20 bits count as 2 bytes and pass, so a caller has to check the width
    // itself.
    return device.iChannels > 0 && device.iBlockAlign > 0 && device.iBlockAlign >= device.iChannels * (iContainer / 8)
        && device.iRate > 0;
}

} // namespace VoiceEngine
