/*
 * Turns packet arrivals, loss counts and a delay into one rating, worked out when Rate is called.
 * A packet lifts the loss rating from -1 to 0, and a later Rate replaces that 0 once more than
 * 2000 ms have passed since the window mark. More than 2500 ms without a packet put it back to -1,
 * which then wins the minimum over any delay rating.
 */
#include "voice/engine/LineQuality.h"

#include "platform/TickSource.h"

#include <algorithm>

namespace VoiceEngine {
namespace {

uint64_t LineQualityNowMs()
{
    return Zeq::Platform::GetMonotonicMilliseconds();
}

int RateLosses(float fPerWindow)
{
    if (fPerWindow < 1.0f)
        return 4;
    if (fPerWindow < 2.0f)
        return 3;
    if (fPerWindow < 3.0f)
        return 2;
    if (fPerWindow < 7.0f)
        return 1;
    return 0;
}

int RateDelay(uint32_t uiMs)
{
    if (uiMs < 100)
        return 4;
    if (uiMs < 200)
        return 3;
    if (uiMs < 350)
        return 2;
    if (uiMs < 500)
        return 1;
    return 0;
}

} // namespace

void CLineQuality::Reset()
{
    std::lock_guard lock(m_mutex);
    m_iLossRating = -1;
    m_iLastRating = -1;
    m_uiDelayMs = 0;
    m_iLosses = 0;
    m_uiPacketMark = m_uiWindowMark = LineQualityNowMs();
}

void CLineQuality::OnPacket()
{
    std::lock_guard lock(m_mutex);
    m_uiPacketMark = LineQualityNowMs();
    if (m_iLossRating == -1)
        m_iLossRating = 0;
}

void CLineQuality::AddLosses(int iCount)
{
    std::lock_guard lock(m_mutex);
    m_iLosses += iCount;
}

void CLineQuality::SetDelay(uint32_t uiMs)
{
    std::lock_guard lock(m_mutex);
    m_uiDelayMs = uiMs;
}

int CLineQuality::Rate()
{
    std::lock_guard lock(m_mutex);
    const uint64_t uiNow = LineQualityNowMs();
    if (m_iLossRating != -1 && uiNow - m_uiPacketMark > kSilenceMs)
        m_iLossRating = -1;
    const uint64_t uiWindow = uiNow - m_uiWindowMark;
    if (m_iLossRating >= 0 && uiWindow > kWindowMs) {
        // Scales the losses to 2000 ms, since the window runs on until Rate is next called: 6
        // losses in 4000 ms make 3 per window and a rating of 1.
        const float fPerWindow = static_cast<float>(m_iLosses) * 2000.0f / static_cast<float>(uiWindow);
        m_iLossRating = RateLosses(fPerWindow);
        m_uiWindowMark = uiNow;
        m_iLosses = 0;
    }
    m_iLastRating = std::min(m_iLossRating, RateDelay(m_uiDelayMs));
    return m_iLastRating;
}

int CLineQuality::GetLastRating()
{
    std::lock_guard lock(m_mutex);
    return m_iLastRating;
}

int CLineQuality::GetLosses()
{
    std::lock_guard lock(m_mutex);
    return m_iLosses;
}

} // namespace VoiceEngine
