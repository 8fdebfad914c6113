/*
 * Turns arrival gaps into a delay estimate with a three-state machine. In Normal each gap feeds
 * the percentile window and the estimate follows it. In the other two states the window is left
 * untouched and the estimate is held until a gap meets an exit condition.
 */
#include "voice/engine/DelayEstimator.h"

#include "voice/engine/base/VoiceTrace.h"

namespace VoiceEngine {
namespace {

constexpr int kWindowLength = 35;
constexpr float kTail = 0.05f;

} // namespace

bool CDelayEstimator::Init()
{
    m_window.Release();
    m_eState = EState::Normal;
    m_iSinceLargeGap = -1;
    const bool bCreated = m_window.Init(kWindowLength, kTail);
    m_uiEstimate = static_cast<uint32_t>(m_window.Estimate());
    return bCreated;
}

void CDelayEstimator::Reset()
{
    m_eState = EState::Normal;
    m_iSinceLargeGap = -1;
    m_window.Reset();
    m_uiEstimate = static_cast<uint32_t>(m_window.Estimate());
}

void CDelayEstimator::Release()
{
    m_window.Release();
    m_uiEstimate = kInitialEstimateUs;
}

void CDelayEstimator::AddGap(uint32_t uiGapUs)
{
    switch (m_eState) {
    case EState::Normal:
        // The count advances before the gap is judged: a large gap that is the 50th after the
        // first still counts as a repeat, the 51st starts a new count.
        if (m_iSinceLargeGap >= 0 && ++m_iSinceLargeGap > kRepeatWithinGaps)
            m_iSinceLargeGap = -1;
        if (uiGapUs <= m_uiEstimate + kRapidMarginUs) {
            m_window.Push(uiGapUs);
            m_uiEstimate = static_cast<uint32_t>(m_window.Estimate());
        } else if (m_iSinceLargeGap < 0) {
            m_iSinceLargeGap = 0;
            m_window.Push(m_uiEstimate + kRapidMarginUs);
            m_uiEstimate = static_cast<uint32_t>(m_window.Estimate());
        } else {
            m_iSinceLargeGap = -1;
            m_eState = EState::RapidAdaption;
            m_uiSavedEstimate = m_uiEstimate;
            m_uiEstimate = uiGapUs;
            Trace::Message("Rapid adaption mode activated (Delay = %u ms)", (uiGapUs + 500) / 1000);
        }
        break;
    case EState::RapidAdaption:
        // Gaps from 5000 to 10000, and those above the saved estimate, change nothing here.
        if (uiGapUs < 5000) {
            m_eState = EState::WaitingForLargeGap;
        } else if (uiGapUs > 10000 && uiGapUs <= m_uiSavedEstimate) {
            m_eState = EState::Normal;
            m_uiEstimate = m_uiSavedEstimate;
            Trace::Message("Back to normal (Delay = %u ms)", (m_uiSavedEstimate + 500) / 1000);
        }
        break;
    case EState::WaitingForLargeGap:
        if (uiGapUs > 20000) {
            m_eState = EState::Normal;
            // This gap is not pushed into the window, so the next one in Normal replaces the
            // estimate with the window's value.
            m_uiEstimate = uiGapUs;
            Trace::Message("Back to normal (Delay = %u ms)", (uiGapUs + 500) / 1000);
        }
        break;
    }
}

} // namespace VoiceEngine
