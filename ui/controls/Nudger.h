#pragma once
// Shakes a window for a moment: 25 jumps to random places around where it
// stood, 50 ms apart, then back exactly to that place on the 26th tick. The
// timing comes from a hidden window on the owner's thread.
#include <cstdint>
#include <memory>
#include <random>

#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CNudger
{
public:
    // The window must outlive the nudger. GUI thread only.
    explicit CNudger(Platform::CWnd* pWnd);
    ~CNudger();
    CNudger(const CNudger&) = delete;
    CNudger& operator=(const CNudger&) = delete;

    // Each jump lies within iAmplitude pixels left or up and iAmplitude - 1
    // right or down. A minimised or maximised window, or an amplitude below
    // 1, stays where it is. A new shake during one returns to where the
    // window stands at that moment.
    void Shake(int32_t iAmplitude);

private:
    class CTimerWnd;

    void OnTick();
    int32_t Offset();

    std::unique_ptr<CTimerWnd> m_pTimerWnd;
    Platform::CWnd* m_pWnd;
    Platform::RECT m_rcStart;
    int32_t m_iTickCount = 0;
    int32_t m_iAmplitude = 0;
    // Our own generator: nothing else draws from it, so no other code shifts
    // the jumps, and no process-wide seed is needed.
    std::minstd_rand m_random;
};

} // namespace Zeq::Ng
