// The main window's calls and its active-calls pane: the pane shows the
// control's rows, and its selection is what the control ends or answers.
#include <set>

#include "ui/app/MainWindowCalls.h"
#include "ui/app/base/DesktopFunctions.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/ChildDlgActiveCalls.h"

namespace Zeq::Ng {

namespace {

// The cast is unchecked: kActiveCallsPaneIndex must name a pane of exactly this type, and the pane
// must exist already when the constructor connects it.
CChildDlgActiveCalls& ActiveCallsPane(CZeriDarevoDlg& window)
{
    return static_cast<CChildDlgActiveCalls&>(*window.GetPane(CZeriDarevoDlg::kActiveCallsPaneIndex));
}

} // namespace

void CMainWindowCalls::ConnectActiveCallsPane()
{
    CChildDlgActiveCalls& pane = ActiveCallsPane(m_window);
    pane.SetHost(this);
    // Runs on a change of selection and hands the control the full set of selected ids, not the
    // difference. It holds this object and the pane by reference, so both must still exist
    // whenever it runs.
    pane.SetSelectionHandler([this, &pane] {
        const std::vector<int32_t> ids = pane.GetSelectedCallIds();
        m_control.SetSelectedRows(std::set<int32_t>(ids.begin(), ids.end()));
    });
}

void CMainWindowCalls::RefreshCallRow(int32_t iRowId)
{
    CChildDlgActiveCalls& pane = ActiveCallsPane(m_window);
    if (pane.GetSafeHwnd() == Platform::kNoWindow)
        return;
    // The rows go in first, so that a call that was just added is known to the pane before its row
    // is updated.
    pane.SetCalls(m_control.GetRows());
    pane.UpdateCall(iRowId);
}

void CMainWindowCalls::AnswerIncomingCall(int32_t iCallId)
{
    m_control.AnswerIncomingCall(iCallId);
}

void CMainWindowCalls::ApplyVolumeSlider(int iPosition)
{
    m_window.ApplyVolumeSlider(iPosition);
}

bool CMainWindowCalls::TranslateShortcutKey(Platform::MSG* pMsg)
{
    return m_window.TranslateShortcutKey(pMsg);
}

bool CMainWindowCalls::IsOtherWindowInForeground()
{
    return m_window.IsOtherWindowInForeground();
}

void CMainWindowCalls::OpenUrl(const std::string& sUrl)
{
    // Without the Ng qualifier the name would find this method itself and recurse without end.
    Ng::OpenUrl(sUrl);
}

void CMainWindowCalls::UpdateCallerNames()
{
    CChildDlgActiveCalls& pane = ActiveCallsPane(m_window);
    // A pane without a window is skipped, as in RefreshCallRow.
    if (pane.GetSafeHwnd() != Platform::kNoWindow)
        pane.UpdateCallerNames(m_window.GetOwnContact().country);
}

} // namespace Zeq::Ng
