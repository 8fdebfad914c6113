// The new-version balloon at the tray icon: shown once per notice, shown
// again at the new place after the display changed, and its click.
#include "client/kernel/CommandLine.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/web/VersionChecker.h"
#include "desktop/shell/TrayIconPosition.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SysColors.h"
#include "ui/app/CallControl.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/controls/BalloonHelp.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr uint32_t IDS_NEW_VERSION_TITLE = 787;
constexpr uint32_t IDS_NEW_VERSION_TEXT = 788;
constexpr uint32_t IDS_CALLS_IN_PROGRESS = 293;
constexpr UINT kBalloonRedisplayMs = 5000;

} // namespace

bool CZeriDarevoDlg::IsBalloonShown() const
{
    // A balloon that closed itself left a handle of no window.
    const CWnd* pBalloon = CWnd::FromHandle(m_hBalloon);
    return pBalloon != nullptr && pBalloon->IsWindowVisible();
}

LRESULT CZeriDarevoDlg::OnLiveUpdateNotice(WPARAM, LPARAM)
{
    if (HasCommandLineSwitch("noballoon"))
        return 0;
    CTrayIconPosition position;
    position.SetIcon(GetSafeHwnd(), int32_t(CMainWindowTray::kIconId));
    POINT anchor {};
    if (position.GetPosition(anchor) != 1 || IsBalloonShown())
        return 0;
    const COLORREF link = GetSysColor(COLOR_HOTLIGHT);
    const std::string sText = FormatTranslatedString(IDS_NEW_VERSION_TEXT, GetProductName(), GetRValue(link),
        GetGValue(link), GetBValue(link), GetUpdateHostUrl());
    m_hBalloon = CBalloonHelp::LaunchBalloon(LoadTranslatedString(IDS_NEW_VERSION_TITLE), sText, anchor, 0,
        kBalloonOptions, this, "", kBalloonLifetimeMs, kBalloonClickMsg);
    return 0;
}

LRESULT CZeriDarevoDlg::OnBalloonClick(WPARAM wParam, LPARAM)
{
    if (wParam != WM_LBUTTONUP)
        return 0;
    {
        Synchronization::CFrameworkLock lock;
        BringToFront();
    }
    // An update ends the program, and with it the calls.
    if (!m_pCalls->Control().GetRows().empty())
        m_links.ShowMessageBox(this, LoadTranslatedString(IDS_CALLS_IN_PROGRESS), "", MB_OK);
    else
        RunLiveUpdate(true, VersionChecker::vcirBaloonClicked);
    return 0;
}

void CZeriDarevoDlg::OnCheckForUpdate()
{
    RunLiveUpdate(false, VersionChecker::vcirManualCalled);
}

void CZeriDarevoDlg::RunLiveUpdate(bool bStartNow, uint32_t uiReason)
{
    m_links.RunLiveUpdate(bStartNow, uiReason,
        [this](int32_t iExitCode, const std::string& sReason) { ExitApplication(iExitCode, sReason, false); });
}

LRESULT CZeriDarevoDlg::OnDisplayChange(WPARAM, LPARAM)
{
    // The balloon would point at the old place of the tray icon.
    if (IsBalloonShown()) {
        CWnd::FromHandle(m_hBalloon)->SendMessage(WM_CLOSE);
        StartTimer(kBalloonTimer, kBalloonRedisplayMs);
    }
    return 1;
}

void CZeriDarevoDlg::OnBalloonTimer()
{
    Synchronization::CFrameworkLock lock;
    StopTimer(kBalloonTimer);
    SendMessage(kLiveUpdateNoticeMsg);
}

void CZeriDarevoDlg::WatchDisplayChanges()
{
    m_pDisplayChanges = std::make_unique<CDisplayChangeMessages>(GetSafeHwnd());
}

} // namespace Zeq::Ng
