#pragma once
// The jitter delay estimate of a jitter buffer (CJitterBuffer::
// CDelayEstimator): the upper percentile of the last 35 arrival gaps of
// consecutive packets, with a rapid adaption once large gaps repeat. A lone
// large gap (one late packet) only enters the window, cut to the margin, so
// that one packet held up does not lift the playout delay at once. AddGap
// runs on the playout thread; GetDelayMs may be read from any thread.
#include "voice/processing/dsp/PercentileWindow.h"

#include <atomic>
#include <cstdint>

namespace VoiceEngine {

class CDelayEstimator
{
public:
    static constexpr uint32_t kInitialEstimateUs = 20000;
    // A gap this far above the estimate is a large one.
    static constexpr uint32_t kRapidMarginUs = 60000;
    // A second large gap within this many gaps of the first starts the
    // rapid adaption (a second of 20 ms packets).
    static constexpr int kRepeatWithinGaps = 50;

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
    // Gaps since the last lone large gap; none when negative.
    int m_iSinceLargeGap = -1;
    CPercentileWindow m_window;
};

} // namespace VoiceEngine
