#pragma once
// The timer client base of calls, click-to-call and peer-to-peer sessions.
// A timer handle is the address of a 32-bit interval field (milliseconds)
// that the derived object owns for each timer and sets before arming; the
// application timer service knows the timer by that address and reads the
// interval from it. Constructing and destroying registers nothing: the owner
// kills its timers before it ends.
// Called under the framework lock, like the service; OnTimer runs on the
// service's thread.
#include "framework/core/TimerService.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng {

class CTimerBase : public ITimerItf
{
public:
    using TTimerHandle = uint32_t*;

    // The service used; the application's one unless another is given.
    explicit CTimerBase(CTimerService& service = CTimerService::GetInstance())
        : m_service(service)
    {
    }
    CTimerBase(const CTimerBase&) = delete;
    CTimerBase& operator=(const CTimerBase&) = delete;

    void OnTimer(uintptr_t uiKey) override = 0;
    // The name of a timer for traces.
    virtual std::string GetTimerName(uintptr_t uiKey) const = 0;

    // Arms the timer (or re-arms it) due one interval from now.
    void SetTimer(TTimerHandle pInterval, bool bRepeat);
    void KillTimer(TTimerHandle pInterval);
    // A paused timer keeps its remaining time until ResumeTimer.
    void PauseTimer(TTimerHandle pInterval);
    void ResumeTimer(TTimerHandle pInterval);
    // Due one full interval from now.
    void RestartTimer(TTimerHandle pInterval);
    // True while the service knows the timer, running or paused.
    bool IsTimerSet(TTimerHandle pInterval) const;

    static uintptr_t KeyOf(const uint32_t* pInterval) { return reinterpret_cast<uintptr_t>(pInterval); }

protected:
    ~CTimerBase() = default;

private:
    CTimerService& m_service;
};

} // namespace Zeq::Ng
