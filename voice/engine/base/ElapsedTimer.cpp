/*
 * Measures time as the difference between the clock's present reading and a stored mark, which
 * construction and each restart set anew.
 */
#include "voice/engine/base/ElapsedTimer.h"

namespace VoiceEngine {

CElapsedTimer::CElapsedTimer()
    : m_iMark(0)
{
    m_iMark = static_cast<int64_t>(m_clock.Now());
}

CElapsedTimer::CElapsedTimer(const CElapsedTimer& other)
    : m_iMark(other.m_iMark)
{
}

CElapsedTimer& CElapsedTimer::operator=(const CElapsedTimer& other)
{
    m_iMark = other.m_iMark;
    return *this;
}

void CElapsedTimer::Restart()
{
    m_iMark = static_cast<int64_t>(m_clock.Now());
}

uint64_t CElapsedTimer::ElapsedMs()
{
    return m_clock.Now() - static_cast<uint64_t>(m_iMark);
}

uint64_t CElapsedTimer::RestartMs()
{
    // One reading serves as both the end of this interval and the start of the next, so successive
    // results add up without gaps.
    const uint64_t uiNow = m_clock.Now();
    const uint64_t uiElapsed = uiNow - static_cast<uint64_t>(m_iMark);
    m_iMark = static_cast<int64_t>(uiNow);
    return uiElapsed;
}

} // namespace VoiceEngine
