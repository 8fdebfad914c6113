/*
 * Estimates how far a wave-out device has played between the moments it is asked. Start sets the
 * rate, TakeAPosition widens the device's 32-bit byte counter to 64 bits and moves the anchor, and
 * Predict works from that anchor without asking the device. Sample times and prediction times must
 * come from the same clock, Now100ns.
 */
#include "voice/engine/WavePosPrediction.h"

#include <algorithm>

#include "platform/TickSource.h"
#include "voice/engine/base/VoiceTrace.h"

namespace VoiceEngine {

uint64_t CWavePosPrediction::Now100ns()
{
    return Zeq::Platform::GetMonotonicMilliseconds() * 10000;
}

void CWavePosPrediction::Start(int iRate)
{
    m_uiLastChangedPosition = 0;
    m_uiWraps = 0;
    m_uiLastRaw = 0;
    m_uiAnchorTime = 0;
    m_uiAnchorPosition = 0;
    m_iRate = iRate;
    m_rateEstimator.Release();
    m_rateEstimator.Init(iRate);
}

void CWavePosPrediction::TakeAPosition(Zeq::Platform::Audio::IWaveOut* pDevice)
{
    if (!pDevice)
        return;
    const uint64_t uiNow = Now100ns();
    uint32_t uiRaw = 0;
    if (pDevice->GetPosition(uiRaw) != 0)
        return;
    // Only a drop from the upper half of the 32-bit range to the lower counts as a wrap:
    // 0xFFFFFF00 followed by 0x100 adds 2^32, while a small step back does not.
    if (uiRaw < m_uiLastRaw && uiRaw < 0x80000000u && m_uiLastRaw > 0x80000000u) {
        Trace::Message("CWavePosPrediction::TakeAPosition - Play pos has wrapped Sample=%u LastPos=%u", uiRaw, m_uiLastRaw);
        m_uiWraps += 0x100000000ull;
    }
    m_uiLastRaw = uiRaw;
    const uint64_t uiPosition = m_uiWraps + uiRaw;
    m_rateEstimator.AddSample(uiNow, uiPosition, nullptr, nullptr);
    if (uiPosition != m_uiLastChangedPosition && m_uiLastSampleTime != 0 && uiPosition != 0) {
        // It moved somewhere between the previous sample and this one.
        m_uiAnchorTime = m_uiLastSampleTime + (uiNow - m_uiLastSampleTime) / 2;
        m_uiAnchorPosition = m_uiLastChangedPosition + (uiPosition - m_uiLastChangedPosition) / 2;
        m_uiLastChangedPosition = uiPosition;
    }
    // Moves on with each successful sample, changed or not, so the next anchor's time lies between
    // the two samples next to the change.
    m_uiLastSampleTime = uiNow;
}

uint64_t CWavePosPrediction::Predict(uint64_t uiWrittenBytes, uint64_t uiTime) const
{
    if (uiTime == 0)
        uiTime = Now100ns();
    const uint64_t uiAnchorPosition = m_uiAnchorPosition;
    if (uiAnchorPosition == 0)
        return 0;
    // Signed, as uiTime may lie before the anchor. At 48,000 Hz, 10 ms are 100,000 units and give
    // 960 bytes; the result is halved into samples below.
    const double dAdvance = (static_cast<double>(uiTime) - static_cast<double>(m_uiAnchorTime.load())) * m_iRate / 5000000.0;
    const int64_t iPosition = static_cast<int64_t>(uiAnchorPosition) + static_cast<int64_t>(dAdvance);
    if (iPosition < 0)
        return 0;
    return std::min(static_cast<uint64_t>(iPosition), uiWrittenBytes) / 2;
}

} // namespace VoiceEngine
