/*
 * Carries events of the desktop session to the main window. The constructor starts the power
 * session and the second-start detector with this object as their listener. Their callbacks become
 * window messages or a call on the window, and SetCallsActive passes the calls' state the other
 * way. A null m_pPower stands for "no power session" throughout.
 */
#include "ui/app/MainWindowSession.h"

#include "framework/core/ZeqBase.h"
#include "ui/app/ZeriDarevoDlg.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

CMainWindowSession::CMainWindowSession(
    CZeriDarevoDlg& window, std::unique_ptr<IPowerSession> pPower, const std::string& sLabelName)
    : m_window(window)
    , m_pPower(std::move(pPower))
    , m_activation(window.GetSafeHwnd())
{
    if (m_pPower != nullptr && !m_pPower->Start(*this)) {
        CZeqBase::GetInstance().Log("The system's sleep and shutdown are not reported: logind cannot be reached");
        // Dropped after a failed start, so the later null checks cover this case too.
        m_pPower.reset();
    }
    if (!sLabelName.empty() && !SecondApplicationStartDetector::Start(this, 0, m_pDetector, sLabelName))
        CZeqBase::GetInstance().Log("A second start of the program is not detected");
}

CMainWindowSession::~CMainWindowSession()
{
    SecondApplicationStartDetector::Stop(m_pDetector);
    // The program's exit is done: the system may shut down now.
    if (m_pPower != nullptr && m_bShutdown)
        m_pPower->ReleaseShutdownDelay();
}

void CMainWindowSession::SetCallsActive(bool bActive)
{
    if (m_pPower != nullptr && bActive != m_bCallsActive)
        m_pPower->SetCallsActive(bActive);
    // Kept even without a power session; the comparison above forwards changes alone.
    m_bCallsActive = bActive;
}

void CMainWindowSession::OnPrepareForSleep(bool bSleeping)
{
    // Sent, so the log-off is under way before the sleep goes on.
    SendNotifyMessage(m_window.GetSafeHwnd(), WM_POWERBROADCAST, bSleeping ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC,
        0);
}

void CMainWindowSession::OnPrepareForShutdown()
{
    m_bShutdown = true;
    const HWND hWnd = m_window.GetSafeHwnd();
    SendNotifyMessage(hWnd, WM_QUERYENDSESSION, 0, 0);
    // The reply to WM_QUERYENDSESSION is not read: wParam 1 says the session ends whatever the
    // window answered.
    SendNotifyMessage(hWnd, WM_ENDSESSION, 1, 0);
}

void CMainWindowSession::OnSecondApplicationStart(SecondApplicationStartDetector::CDetector*, intptr_t)
{
    m_window.BringToFront();
}

} // namespace Zeq::Ng
