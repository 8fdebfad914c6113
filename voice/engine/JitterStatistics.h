/*
 * A plain set of counters and gauges that all start at zero, so a fresh one reads as no traffic;
 * the byte count alone has 64 bits.
 */
#pragma once
#include <cstdint>

namespace VoiceEngine {

// The outputs of CJitterBuffer::GetStatistics, in their order.
struct TJitterStatistics {
    int32_t iJitterDelay = 0;
    int32_t iJitterDelay2 = 0;
    int32_t iLatePackets = 0;
    int32_t iExpansions = 0;
    int32_t iCompressions = 0;
    int32_t iStretchDecisions = 0;
    int32_t iPacketsReceived = 0;
    int64_t iBytesReceived = 0;
    int32_t iPacketsLost = 0;
    int32_t iReceivedRate = 0;
    int32_t iRebufferEvents = 0;
    int32_t iLineQuality = 0;
};

} // namespace VoiceEngine
