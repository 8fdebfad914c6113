#pragma once
// Whole WAVE files: writing one from a memory block, reading the format and
// samples of one from disk or from a memory image. A bare file name lies in
// the state folder. Any thread may call.
#include "voice/engine/base/WaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VoiceEngine {

inline constexpr uint32_t kMaxWaveDataChunk = 0x0FFFFFFF;
// Sample data larger than this is refused when reading.
inline constexpr size_t kMaxWaveReadData = size_t {256} << 20;

// The RIFF header, the fmt chunk and the data in "data" chunks of at most
// uiChunkLimit bytes each (tests lower the limit). The file is replaced
// atomically; false, with the old file untouched, when anything fails or
// the RIFF length would pass 2^32 - 1.
bool WriteWaveFile(const std::string& sPath, const TWaveFormat& format, const void* pData, size_t uiLength,
    uint32_t uiChunkLimit = kMaxWaveDataChunk);

// On success the format (usSize is the fmt chunk's length) and the first
// data chunk's samples; on failure both are empty. Refused: formats other
// than 8, 16, 24 or 32-bit PCM or float (plain or extensible) of 1 to 8
// channels at 8000 to 192000 Hz with a matching block align, a missing or
// empty data chunk, and chunks that reach past their file.
bool ReadWaveFile(const std::string& sPath, TWaveFormat& format, std::vector<uint8_t>& data);
bool ReadWaveMemory(const void* pImage, size_t uiImageLength, TWaveFormat& format, std::vector<uint8_t>& data);

} // namespace VoiceEngine
