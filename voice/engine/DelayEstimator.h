#pragma once
// The jitter delay estimate of a jitter buffer (CJitterBuffer::
// CDelayEstimator): the upper percentile of the last 35 arrival gaps of
// consecutive packets, with a rapid adaption to a sudden large gap. AddGap
// runs on the playout thread; GetDelayMs may be read from any thread.
#include "voice/processing/dsp/PercentileWindow.h"

#include <atomic>
#include <cstdint>

namespace VoiceEngine {

class CDelayEstimator
{
public:
    static constexpr uint32_t kInitialEstimateUs = 20000;

    enum class EState { Normal = 0, RapidAdaption = 1, WaitingForLargeGap = 2 };

    bool Init();
    void Reset();
    void Release();
    void AddGap(uint32_t uiGapUs);
    uint32_t GetDelayMs() const { return (m_uiEstimate.load() + 500) / 1000; }
    uint32_t GetEstimateUs() const { return m_uiEstimate.load(); }
    EState GetState() const { return m_eState; }

private:
    EState m_eState = EState::Normal;
    std::atomic<uint32_t> m_uiEstimate {kInitialEstimateUs};
    uint32_t m_uiSavedEstimate = 0;
    CPercentileWindow m_window;
};

} // namespace VoiceEngine
