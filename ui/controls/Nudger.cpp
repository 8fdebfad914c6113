/*
 * Shakes a window by moving it on timer ticks. Shake notes the window's place and starts a timer
 * on a hidden window, which passes each tick to OnTick. OnTick jumps around the noted place until
 * the count passes kJumps, then stops the timer and puts the window back.
 */
#include "ui/controls/Nudger.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT_PTR kShakeTimer = 1;
constexpr UINT kShakeIntervalMs = 50;
constexpr int32_t kJumps = 25;

} // namespace

// Hidden; receives the shake timer.
class CNudger::CTimerWnd : public CWnd
{
public:
    explicit CTimerWnd(CNudger& nudger)
        : m_nudger(nudger)
    {
    }
    // The timer goes with its window, so no tick can reach a nudger that is gone.
    ~CTimerWnd() override { DestroyWindow(); }

protected:
    bool OnWndMsg(UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (uiMsg == WM_TIMER && wParam == kShakeTimer)
            m_nudger.OnTick();
        return CWnd::OnWndMsg(uiMsg, wParam, lParam, pResult);
    }

private:
    CNudger& m_nudger;
};

CNudger::CNudger(CWnd* pWnd)
    : m_pTimerWnd(std::make_unique<CTimerWnd>(*this))
    , m_pWnd(pWnd)
    , m_random(std::random_device {}())
{
    m_pTimerWnd->CreateEx(0, "STATIC", "", 0, RECT {10, 10, 100, 100}, nullptr, 0);
}

CNudger::~CNudger() = default;

void CNudger::Shake(int32_t iAmplitude)
{
    // The jumps are drawn modulo twice the amplitude.
    if (m_pWnd == nullptr || iAmplitude < 1 || m_pWnd->IsIconic() || m_pWnd->IsZoomed())
        return;
    // Setting the same timer id again replaces a running timer, so a shake during another counts
    // from zero.
    m_iTickCount = 0;
    m_iAmplitude = iAmplitude;
    m_pWnd->GetWindowRect(&m_rcStart);
    m_pTimerWnd->SetTimer(kShakeTimer, kShakeIntervalMs);
}

int32_t CNudger::Offset()
{
    // Both ends are included: amplitude 7 gives -7 to 6, amplitude 1 gives -1 or 0.
    std::uniform_int_distribution<int32_t> offset(-m_iAmplitude, m_iAmplitude - 1);
    return offset(m_random);
}

void CNudger::OnTick()
{
    ++m_iTickCount;
    if (m_iTickCount > kJumps) {
        m_pTimerWnd->KillTimer(kShakeTimer);
        m_pWnd->SetWindowPos(nullptr, m_rcStart.left, m_rcStart.top, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
        return;
    }
    const int32_t x = m_rcStart.left + Offset();
    const int32_t y = m_rcStart.top + Offset();
    m_pWnd->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}

} // namespace Zeq::Ng
