#pragma once
// ITU-T G.711 A-law and µ-law companding of 16-bit linear samples.
#include <cstdint>

namespace VoiceEngine {

uint8_t LinearToALaw(int16_t sSample);
int16_t ALawToLinear(uint8_t ucCode);
uint8_t LinearToULaw(int16_t sSample);
int16_t ULawToLinear(uint8_t ucCode);

} // namespace VoiceEngine
