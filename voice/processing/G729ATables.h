#pragma once
// The constant tables of ITU-T G.729 with Annexes A and B, in the standard's
// Q-formats (LSF Q13, MA predictor Q15, gains Q14/Q13, cosines Q15).
#include <cstdint>

namespace VoiceEngine::G729 {

inline constexpr int kOrder = 10;   // LP order
inline constexpr int kMaOrder = 4;  // MA predictor order of the LSP quantiser
inline constexpr int kSubframe = 40;
inline constexpr int kFrame = 80;
inline constexpr int kPitchMax = 143;
inline constexpr int kInterpolationLength = 11;  // 10 taps each side of the delay, +1

extern const int16_t kLspCodebook1[128][kOrder];    // first stage, Q13
extern const int16_t kLspCodebook2[32][kOrder];     // second stage (two halves), Q13
extern const int16_t kMaPredictor[2][kMaOrder][kOrder];
extern const int16_t kMaPredictorSum[2][kOrder];    // 1 - sum of the predictor
extern const int16_t kNoiseMaPredictor1[kMaOrder][kOrder];  // SID predictor 1 (0 is kMaPredictor[0])
extern const int16_t kNoiseMaPredictorSum1[kOrder];
extern const uint8_t kSidLsp1Subset[32];            // SID first stage -> kLspCodebook1 row
extern const uint8_t kSidLsp2Subset[2][16];         // SID second stage, lower and upper half
extern const int16_t kSidGain[32];
extern const int16_t kInterpolation3[31];           // 1/3-resolution interpolation filter
extern const int16_t kGainCodebook1[8][2];          // pitch gain Q14, code gain factor Q13
extern const int16_t kGainCodebook2[16][2];
extern const int16_t kGainInverseMap1[8];
extern const int16_t kGainInverseMap2[16];
extern const int16_t kGainPredictor[4];             // MA prediction of the code energy, Q13
extern const int16_t kCosine[64];                   // cos(i·pi/64), Q15
extern const int16_t kCosineSlope[64];              // its slopes, Q12
extern const int16_t kLog2[33];
extern const int16_t kPow2[33];
extern const int16_t kInverseSqrt[49];

// Encoder only.
extern const int16_t kHammingWindow[240];           // LP analysis window, Q15
extern const int16_t kLagWindowHigh[kOrder];        // lag window in double precision
extern const int16_t kLagWindowLow[kOrder];
extern const int16_t kGrid[51];                     // cosine grid of the LSP root search, Q15
extern const int16_t kAcosSlope[64];                // slopes of arccos over kCosine
extern const int16_t kMaPredictorSumInverse[2][kOrder];  // 1 / (1 - sum of the predictor), Q12
extern const int16_t kGainMap1[8];
extern const int16_t kGainMap2[16];
extern const int16_t kGainPreselection[2][2];
extern const int32_t kGainPreselectionLong[2][2];
extern const int16_t kGainThreshold1[4];
extern const int16_t kGainThreshold2[8];

} // namespace VoiceEngine::G729
