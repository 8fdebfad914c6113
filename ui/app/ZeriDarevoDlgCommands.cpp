/*
 * Starts and stops the main window's command service and handles the window messages it causes.
 * The service is given the bridge for both of its roles, and the handlers pass call control to the
 * commands object and other runs to the bridge. The handlers test the pointers because both
 * objects are absent until a start.
 */
#include "ui/app/CommandServiceBridge.h"
#include "ui/app/MainWindowCommands.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"

namespace Zeq::Ng {

using namespace Platform;

void CZeriDarevoDlg::StartCommandService(bool bAlternativeNames)
{
    m_pCommands = std::make_unique<CMainWindowCommands>(*this);
    m_pCommandBridge = std::make_unique<CCommandServiceBridge>(GetSafeHwnd(), *m_pCommands);
    m_bCommandServiceStarted = m_links.StartCommandService(bAlternativeNames, *m_pCommandBridge, *m_pCommandBridge);
    if (!m_bCommandServiceStarted) {
        // The bridge goes first because it was built on a reference to the commands.
        m_pCommandBridge.reset();
        m_pCommands.reset();
    }
}

void CZeriDarevoDlg::StopCommandService()
{
    if (!m_bCommandServiceStarted)
        return;
    // The service's thread may wait on this window: it is answered first.
    m_pCommandBridge->Close();
    m_links.StopCommandService();
    // Both objects stay alive, so a message still queued finds them.
    m_bCommandServiceStarted = false;
}

LRESULT CZeriDarevoDlg::OnCommandServiceRequest(WPARAM wParam, LPARAM lParam)
{
    if (m_pCommands != nullptr)
        m_pCommands->OnCallControl(wParam, lParam);
    return 0;
}

LRESULT CZeriDarevoDlg::OnCommandServiceRun(WPARAM, LPARAM)
{
    // Held to the end: a confirmation inside pumps further messages.
    TPayloadPtr pPayload = std::move(GetPayload());
    if (m_pCommandBridge != nullptr)
        m_pCommandBridge->Run(pPayload);
    return 0;
}

} // namespace Zeq::Ng
