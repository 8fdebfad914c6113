/*
 * Fills a PCM format record from the sample layout and turns a record into the bytes of a fmt
 * chunk.
 */
#include "voice/engine/base/WaveFormat.h"

#include "voice/engine/base/RiffBytes.h"

namespace VoiceEngine {

uint32_t MakeWaveFormat(bool bStereo, uint32_t uiSamplesPerSec, uint16_t usBitsPerSample, TWaveFormat& format)
{
    format = TWaveFormat {};
    format.usFormatTag = kWaveFormatPcm;
    format.usChannels = bStereo ? 2 : 1;
    format.uiSamplesPerSec = uiSamplesPerSec;
    format.usBitsPerSample = usBitsPerSample;
    // Bytes for one sample of every channel: 16-bit stereo gives 2 * 16 / 8 = 4, so 8000 Hz makes
    // 32000 bytes per second.
    format.usBlockAlign = static_cast<uint16_t>(format.usChannels * usBitsPerSample / 8);
    format.uiAvgBytesPerSec = format.usBlockAlign * uiSamplesPerSec;
    format.usSize = kWaveFormatRecordSize;
    return kWaveFormatRecordSize;
}

bool EncodeFmtChunk(const TWaveFormat& format, std::string& sBytes)
{
    sBytes.clear();
    AppendLe16(sBytes, format.usFormatTag);
    AppendLe16(sBytes, format.usChannels);
    AppendLe32(sBytes, format.uiSamplesPerSec);
    AppendLe32(sBytes, format.uiAvgBytesPerSec);
    AppendLe16(sBytes, format.usBlockAlign);
    AppendLe16(sBytes, format.usBitsPerSample);
    if (format.usFormatTag == kWaveFormatPcm)
        return true;
    // The 16 common bytes are already in sBytes on this failure, so the caller has to discard them
    // rather than write them.
    if (format.vExtra.size() < format.usSize)
        return false;
    AppendLe16(sBytes, format.usSize);
    sBytes.append(reinterpret_cast<const char*>(format.vExtra.data()), format.usSize);
    return true;
}

} // namespace VoiceEngine
