#pragma once
// The noise suppressor's spectral gains: 91 rows of a posteriori SNR by 91
// columns of a priori SNR, both in whole dB from -40 to 50, row after row.
// Written by make-noise-gain-table.py.
#include <cstddef>

namespace VoiceEngine {

inline constexpr int kNoiseGainTableDim = 91;
inline constexpr int kNoiseGainTableMinDb = -40;
inline constexpr int kNoiseGainTableMaxDb = 50;
inline constexpr size_t kNoiseGainTableSize = kNoiseGainTableDim * kNoiseGainTableDim;

extern const double kNoiseGainTable[kNoiseGainTableSize];

} // namespace VoiceEngine
