/*
 * Runs a thread that waits in two steps and then ends the process, unless the stop event cuts one
 * of the waits short; Stop sets that event before it joins the thread.
 */
#include "ui/app/ExitWatchdog.h"

#include <unistd.h>

namespace Zeq::Ng {

namespace {

class CSystemHooks final : public IExitWatchdogHooks
{
public:
    bool Wait(Platform::CEvent& stop, uint32_t uiMs) override { return stop.Wait(uiMs); }
    void EndProcess(int iCode) override { ::_exit(iCode); }
};

IExitWatchdogHooks& SystemHooks()
{
    static CSystemHooks hooks;
    return hooks;
}

} // namespace

CExitWatchdog::CExitWatchdog(IExitWatchdogHooks* pHooks)
    : m_hooks(pHooks != nullptr ? *pHooks : SystemHooks())
{
}

CExitWatchdog::~CExitWatchdog()
{
    Stop();
}

bool CExitWatchdog::Start(uint32_t uiMs, std::string& sError)
{
    if (m_thread.IsJoinable()) {
        sError = "the exit watchdog runs already";
        return false;
    }
    // The event is manual-reset and stays set after Stop, so without this a restarted watchdog
    // would return at once.
    m_stop.Reset();
    // The comparison keeps the unsigned subtraction from wrapping: 15000 gives 10000, while 3000
    // gives 0 and still waits the last five seconds.
    const uint32_t uiFirstMs = uiMs > kLastWaitMs ? uiMs - kLastWaitMs : 0;
    return m_thread.Start("ExitWatchdog", [this, uiFirstMs] {
        if (m_hooks.Wait(m_stop, uiFirstMs) || m_hooks.Wait(m_stop, kLastWaitMs))
            return;
        m_hooks.EndProcess(kExitCode);
    }, sError);
}

void CExitWatchdog::Stop()
{
    m_stop.Set();
    m_thread.Join();
}

} // namespace Zeq::Ng
