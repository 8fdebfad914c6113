#pragma once
// The statistics record of one conference leg: the playout fill, then the
// jitter buffer's twelve statistics outputs in their order.
#include "voice/engine/JitterStatistics.h"

#include <cstdint>

namespace VoiceEngine {

struct CConferenceLegStatistics {
    int32_t iPlayoutFill = 0; // ms
    TJitterStatistics jitter;
};

} // namespace VoiceEngine
