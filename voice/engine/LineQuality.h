#pragma once
// The line rating of a jitter buffer (CJitterBuffer::CLineQuality), 0 (bad)
// to 4 (good), -1 while undetermined: the smaller of a rating of the losses
// per 2-second window and a rating of the delay estimate. OnPacket comes from
// the receive path, AddLosses and SetDelay from the playout thread, Rate and
// Reset from the owner; a small lock keeps them apart. Times come from the
// process tick source.
#include <cstdint>
#include <mutex>

namespace VoiceEngine {

class CLineQuality
{
public:
    static constexpr uint64_t kSilenceMs = 2500;
    static constexpr uint64_t kWindowMs = 2000;

    CLineQuality() { Reset(); }

    void Reset();
    void OnPacket();
    void AddLosses(int iCount);
    void SetDelay(uint32_t uiMs);
    int Rate();
    int GetLastRating();
    int GetLosses();

private:
    std::mutex m_mutex;
    uint64_t m_uiPacketMark = 0;
    uint64_t m_uiWindowMark = 0;
    int m_iLossRating = -1;
    uint32_t m_uiDelayMs = 0;
    int m_iLastRating = -1;
    int m_iLosses = 0;
};

} // namespace VoiceEngine
