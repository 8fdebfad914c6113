#pragma once
// The sounds of the audio test's output test (a WAVE file, the last
// recording or a built-in WAVE resource), read with caps before they are
// played: the engine mixes 16-bit mono PCM at 8 to 48 kHz into its capture
// stream, and a test sound is seconds long, so anything else is refused
// before the engine sees it. Any thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "desktop/sounds/WaveSound.h"

namespace Zeq::Ng {

// Sample bytes of a test sound: 43 s at 48 kHz, over 4 minutes at 8 kHz.
inline constexpr uint32_t kMaxTestSoundBytes = 4u << 20;
// A file may carry other chunks beside its samples, never this much.
inline constexpr uint64_t kMaxTestSoundFileBytes = kMaxTestSoundBytes + (64u << 10);

// Whether a loaded sound is one the engine plays as it is.
bool IsPlayableTestSound(const Sounds::CWaveSound& sound);
// A WAVE image in memory; false, the sound emptied, when it is refused.
bool ReadTestSoundImage(const void* pImage, size_t uiLength, Sounds::CWaveSound& sound);
// A WAVE file, its size checked before it is read.
bool ReadTestSoundFile(const std::string& sPath, Sounds::CWaveSound& sound);
// A built-in "WAVE" resource.
bool ReadTestSoundResource(int iId, Sounds::CWaveSound& sound);

} // namespace Zeq::Ng
