// The main window's timers: one handler for every id the window starts.
#include "ui/app/CallControl.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/ZeriDarevoDlg.h"

namespace Zeq::Ng {

using namespace Platform;

void CZeriDarevoDlg::OnTimer(UINT_PTR uiId)
{
    switch (uiId) {
    case kBlinkTimer:
        UpdateCallButtons();
        break;
    case CCallControl::kTrayBlinkTimer:
        m_pCalls->Control().OnTrayBlinkTimer();
        break;
    case CCallSounds::kCallWaitingTimer:
        m_pCalls->Sounds().OnCallWaitingTimer();
        break;
    case CMainWindowTray::kClickTimer:
    case CMainWindowTray::kAddRetryTimer:
    case CMainWindowTray::kComposeRetryTimer:
        m_pTray->OnTimer(uiId);
        break;
    case kPluginWaitTimer:
    case kLogoffWaitTimer:
        OnExitWaitTimer(uiId);
        break;
    default:
        break;
    }
}

} // namespace Zeq::Ng
