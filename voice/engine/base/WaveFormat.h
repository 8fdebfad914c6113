#pragma once
// The wave-format record of WAVE files (the Windows layout: 18 bytes,
// little-endian) and the bytes of a format block that follow it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VoiceEngine {

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatFloat = 3;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
inline constexpr size_t kWaveFormatRecordSize = 18;

struct TWaveFormat
{
    uint16_t usFormatTag = 0;
    uint16_t usChannels = 0;
    uint32_t uiSamplesPerSec = 0;
    uint32_t uiAvgBytesPerSec = 0;
    uint16_t usBlockAlign = 0;
    uint16_t usBitsPerSample = 0;
    // The length of the format block: 18 from MakeWaveFormat, the fmt
    // chunk's length from the readers. For formats other than PCM the
    // writers write this many bytes of vExtra after the record.
    uint16_t usSize = 0;
    // The bytes of the format block after the 18-byte record.
    std::vector<uint8_t> vExtra;
};

// A PCM format, mono or stereo; returns 18, the length of the record.
uint32_t MakeWaveFormat(bool bStereo, uint32_t uiSamplesPerSec, uint16_t usBitsPerSample, TWaveFormat& format);

// The content of a fmt chunk: the first 16 bytes of the record for PCM,
// otherwise the record and usSize bytes of vExtra. False when vExtra holds
// fewer bytes than usSize.
bool EncodeFmtChunk(const TWaveFormat& format, std::string& sBytes);

} // namespace VoiceEngine
