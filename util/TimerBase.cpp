/*
 * Turns the address of an interval field into the service's key and forwards each request. Only
 * arming dereferences the handle here, so the field must be valid and hold its interval by then.
 */
#include "util/TimerBase.h"

namespace Zeq::Ng {

void CTimerBase::SetTimer(TTimerHandle pInterval, bool bRepeat)
{
    m_service.SetTimer(*this, KeyOf(pInterval), *pInterval, bRepeat);
}

void CTimerBase::KillTimer(TTimerHandle pInterval)
{
    m_service.KillTimer(KeyOf(pInterval));
}

void CTimerBase::PauseTimer(TTimerHandle pInterval)
{
    m_service.SuspendTimer(KeyOf(pInterval));
}

void CTimerBase::ResumeTimer(TTimerHandle pInterval)
{
    m_service.ResumeTimer(KeyOf(pInterval));
}

void CTimerBase::RestartTimer(TTimerHandle pInterval)
{
    m_service.ResetTimer(KeyOf(pInterval));
}

bool CTimerBase::IsTimerSet(TTimerHandle pInterval) const
{
    return m_service.IsTimerSet(KeyOf(pInterval));
}

} // namespace Zeq::Ng
