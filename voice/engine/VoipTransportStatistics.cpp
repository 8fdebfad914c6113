// The call leg's statistics records and signal levels.
#include <algorithm>

#include "client/calls/CallVoiceEngine.h"
#include "voice/engine/VoipTransport.h"

namespace VoiceEngine {

namespace {

// part x 100 / whole, in 64 bits so that no count can overflow.
double Percent(int64_t iPart, int64_t iWhole)
{
    // The product is formed before the division: 2147483647 x 100 needs more than 32 bits. Callers
    // must pass a part that is not negative, as the unsigned cast would make it huge, and a whole
    // above zero.
    return static_cast<double>(static_cast<uint64_t>(iPart) * 100) / static_cast<double>(static_cast<uint64_t>(iWhole));
}

} // namespace

int CVoipTransport::ToPlayoutMs(int iBytes) const
{
    return m_jitterBuffer.BytesToMs(iBytes);
}

void CVoipTransport::GetStatistics(Zeq::Ng::CCallStatistics& statistics)
{
    statistics = {};
    TJitterStatistics jitter;
    m_jitterBuffer.GetStatistics(jitter);
    CopyJitterStatistics(jitter, statistics);
    statistics.iPlayoutFill = ToPlayoutMs(GetPlayoutBufferedBytes());
    statistics.dEffectiveSampleRate = m_audio.GetEffectiveSampleRate();
}

void CVoipTransport::CopyJitterStatistics(const TJitterStatistics& jitter, Zeq::Ng::CCallStatistics& statistics)
{
    statistics.iJitterDelay = jitter.iJitterDelay;
    statistics.iJitterDelaySecond = jitter.iJitterDelay2;
    statistics.iLatePackets = jitter.iLatePackets;
    statistics.iPacketsReceived = jitter.iPacketsReceived;
    statistics.iBytesReceived = jitter.iBytesReceived;
    statistics.iPacketsLost = jitter.iPacketsLost;
    statistics.iReceivedRate = jitter.iReceivedRate;
    statistics.iRebufferEvents = jitter.iRebufferEvents;
    statistics.iLineQuality = jitter.iLineQuality;
    const int64_t iLost = std::max(jitter.iPacketsLost, 0);
    // The 64-bit iLost widens the sum as well. 90 received and 10 lost give 10 / 100 = 10 percent.
    // Counting at least one received packet keeps the divisor above zero.
    statistics.dLossPercent = Percent(iLost, std::max(jitter.iPacketsReceived, 1) + iLost);
    // Without stretch decisions both percentages keep the values the caller's record came with, 0
    // when it was just cleared.
    if (jitter.iStretchDecisions > 0) {
        statistics.dCompressionPercent = Percent(std::max(jitter.iCompressions, 0), jitter.iStretchDecisions);
        statistics.dExpansionPercent = Percent(std::max(jitter.iExpansions, 0), jitter.iStretchDecisions);
    }
}

void CVoipTransport::GetConferenceStatistics(int iLegId, CConferenceLegStatistics& statistics)
{
    bool bIsMain = false;
    // True means the conferencer filled in the record. On false, bIsMain tells the main leg,
    // served from this transport's own buffers, from an unknown id, which gets an empty record.
    if (m_conferencer.GetLegStatistics(iLegId, statistics, bIsMain))
        return;
    statistics = {};
    if (!bIsMain)
        return;
    statistics.iPlayoutFill = ToPlayoutMs(GetPlayoutBufferedBytes());
    m_jitterBuffer.GetStatistics(statistics.jitter);
}

void CVoipTransport::GetSignalLevels(float afLevels[4])
{
    m_audio.GetSignalLevels(afLevels[0], afLevels[1], afLevels[2], afLevels[3]);
}

} // namespace VoiceEngine
