// The version check's results: the checker's thread forgets the request and
// posts the result; the window checks again later or offers the update.
#include "framework/core/FrameworkLock.h"
#include "ui/app/TimerKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/KernelUi.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

// Runs one version check at a time, with the timer and m_uiVersionRequest as its state. A tick
// stops the timer only if the check started, so a refused start is tried again on the next tick.
// Failure or an up-to-date answer starts the timer again after a random interval, while a new
// version leaves it stopped.
void CZeriDarevoDlg::OnVersionCheckTimer()
{
    Synchronization::CFrameworkLock lock;
    if (m_pTimerKernel->StartVersionCheck(GetKernelUi().GetLoggedOnUserName(), this, m_uiVersionRequest))
        StopTimer(kVersionCheckTimer);
}

void CZeriDarevoDlg::OnVersionCheckFailed(void*, uint32_t, const std::string&)
{
    // Cleared before the message goes out, so a finished request is no longer cancelled when the
    // window closes.
    m_uiVersionRequest = 0;
    Platform::SendNotifyMessage(m_hWnd, kVersionCheckFailedMsg, 0, 0);
}

void CZeriDarevoDlg::OnNewVersionAvailable(void*, uint32_t)
{
    m_uiVersionRequest = 0;
    Platform::SendNotifyMessage(m_hWnd, kNewVersionMsg, 0, 0);
}

void CZeriDarevoDlg::OnVersionUpToDate(void*, uint32_t)
{
    m_uiVersionRequest = 0;
    Platform::SendNotifyMessage(m_hWnd, kVersionUpToDateMsg, 0, 0);
}

LRESULT CZeriDarevoDlg::OnVersionCheckDone(WPARAM, LPARAM)
{
    Synchronization::CFrameworkLock lock;
    StartTimer(kVersionCheckTimer, GetRandomCheckInterval());
    return 0;
}

LRESULT CZeriDarevoDlg::OnNewVersion(WPARAM, LPARAM)
{
    Synchronization::CFrameworkLock lock;
    SendMessage(kLiveUpdateNoticeMsg);
    return 0;
}

void CZeriDarevoDlg::CancelVersionCheck()
{
    Synchronization::CFrameworkLock lock;
    // 0 means that no check is in progress, so a repeated call does nothing.
    if (m_uiVersionRequest != 0)
        m_pTimerKernel->CancelVersionCheck(m_uiVersionRequest);
    m_uiVersionRequest = 0;
}

} // namespace Zeq::Ng
