#pragma once
// The wave-format block the voice fuzz targets begin with: the 18-byte
// record and 22 extra bytes, 40 bytes in all.
#include "voice/engine/base/RiffBytes.h"
#include "voice/engine/base/WaveFormat.h"

#include <cstddef>
#include <cstdint>

namespace VoiceEngine::Fuzz {

constexpr size_t kFormatBlockSize = 40;

inline TWaveFormat ReadFormatBlock(const uint8_t* pData)
{
    TWaveFormat format;
    format.usFormatTag = ReadLe16(pData);
    format.usChannels = ReadLe16(pData + 2);
    format.uiSamplesPerSec = ReadLe32(pData + 4);
    format.uiAvgBytesPerSec = ReadLe32(pData + 8);
    format.usBlockAlign = ReadLe16(pData + 12);
    format.usBitsPerSample = ReadLe16(pData + 14);
    format.usSize = ReadLe16(pData + 16);
    format.vExtra.assign(pData + 18, pData + kFormatBlockSize);
    return format;
}

} // namespace VoiceEngine::Fuzz
