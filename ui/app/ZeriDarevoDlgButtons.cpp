// The main window's call, hang-up, pane and frame buttons, the dial field,
// bringing the window to the front, the restart and a call's new name.
#include <QWidget>

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TextFormat.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/Win32ErrorName.h"
#include "platform/TickSource.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/session/WindowAttention.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/ChatWindowList.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/MainWindowSession.h"
#include "ui/app/SessionKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/panes/ChildDlgHistory.h"
#include "ui/skin/SkinButton2.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr UINT kDialField = 1096;
constexpr UINT kSpeakerPhoneButton = 1004;
constexpr UINT kFirstPane = 1050;
constexpr UINT kDialPadPane = 1052;
constexpr UINT kLastPane = 1056;
// Presses of the call buttons closer together than this are one press.
constexpr uint32_t kCallButtonPauseMs = 2000;
constexpr int32_t kRestartExitCode = 6;

bool IsShownInWindow(CWnd* pControl)
{
    // Its own flag: the window itself may be hidden in the tray.
    const QWidget* pWidget = pControl != nullptr && pControl->GetSafeHwnd() != kNoWindow
        ? WidgetAs<QWidget>(*pControl)
        : nullptr;
    return pWidget != nullptr && !pWidget->isHidden();
}

} // namespace

void CZeriDarevoDlg::ShowPane(int iPaneButton)
{
    if (iPaneButton == -1)
        return;
    if (iPaneButton == 0) {
        for (const auto& pPane : m_panes)
            if (pPane->GetSafeHwnd() != kNoWindow)
                pPane->ShowWindow(SW_HIDE);
        return;
    }
    if (iPaneButton == int(kFirstPane) && !IsShownInWindow(GetSkinControl("show.start")))
        iPaneButton = int(kFirstPane) + 1;
    if (iPaneButton > int(kLastPane))
        iPaneButton = int(kFirstPane);
    else if (iPaneButton < int(kFirstPane))
        iPaneButton = int(kLastPane);
    for (size_t p = 0; p < m_panes.size(); ++p) {
        const bool bShown = int(kPanes[p].uiButton) == iPaneButton;
        if (auto* pButton = dynamic_cast<CSkinButton2*>(GetDlgItem(kPanes[p].uiButton)))
            pButton->SetChecked(bShown);
        if (m_panes[p]->GetSafeHwnd() == kNoWindow)
            continue;
        if (bShown && iPaneButton == int(kDialPadPane))
            ClearDialNumber();
        m_panes[p]->ShowWindow(bShown ? SW_SHOW : SW_HIDE);
        if (bShown)
            m_uiCurrentPane = kPanes[p].uiButton;
    }
}

std::string CZeriDarevoDlg::GetDialNumber() const
{
    const CWnd* pField = GetDlgItem(kDialField);
    return pField != nullptr ? pField->GetWindowText() : std::string();
}

void CZeriDarevoDlg::ClearDialNumber()
{
    if (CWnd* pField = GetDlgItem(kDialField); pField != nullptr && !pField->GetWindowText().empty()) {
        pField->SetWindowText("");
        UpdateData(true);
    }
}

bool CZeriDarevoDlg::TakeCallButtonPress()
{
    const uint32_t uiNow = GetTickCount();
    if (m_bCallButtonPressed && uiNow - m_uiLastCallButtonTick < kCallButtonPauseMs)
        return false;
    m_bCallButtonPressed = true;
    m_uiLastCallButtonTick = uiNow;
    UpdateCallButtons();
    return true;
}

void CZeriDarevoDlg::OnCallButton()
{
    CCallControl& control = m_pCalls->Control();
    if (const int32_t iRinging = control.FindRingingIncomingRow(); iRinging != -1) {
        control.AnswerIncomingCall(iRinging);
        return;
    }
    if (!TakeCallButtonPress())
        return;
    CCallControl::TCallRequest request;
    request.sDestination = GetDialNumber();
    if (!request.sDestination.empty())
        control.StartCall(request);
    else if (TContact contact; GetSelectedContact(contact))
        ContactsPane().CallContact(contact, nullptr, false);
}

void CZeriDarevoDlg::OnDirectCallButton()
{
    // Shares the call button's pause; never answers a ringing call.
    if (!TakeCallButtonPress())
        return;
    CCallControl::TCallRequest request;
    request.sDestination = GetDialNumber();
    // The selected contact only while the dial field names it.
    if (TContact contact; GetSelectedContact(contact) && contact.userName == request.sDestination) {
        ContactsPane().CallContact(contact, nullptr, true);
        return;
    }
    request.bClick2Call = true;
    m_pCalls->Control().StartCall(request);
}

bool CZeriDarevoDlg::GetSelectedContact(TContact& contact)
{
    return m_uiCurrentPane == kPanes[kContactsPaneIndex].uiButton && ContactsPane().GetSafeHwnd() != kNoWindow
        && ContactsPane().GetSelectedContact(contact);
}

void CZeriDarevoDlg::OnHangupButton()
{
    Synchronization::CFrameworkLock lock;
    m_pCalls->Control().EndSelectedCalls("Onhook button pressed", 1);
}

void CZeriDarevoDlg::OnPaneButton(UINT uiId)
{
    m_pCalls->Control().ForgetReturnPane();
    ShowPane(int(uiId));
}

void CZeriDarevoDlg::OnMaximizeButton()
{
    ShowWindow(IsZoomed() && !IsIconic() ? SW_RESTORE : SW_SHOWMAXIMIZED);
}

void CZeriDarevoDlg::OnSpeakerPhoneButton()
{
    m_bSpeakerPhone = !m_bSpeakerPhone;
    const ICallWindow::TOptions options = m_pCalls->GetOptions();
    m_pSessionKernel->NotifyCallsOfDeviceChange(options.ActiveInput(), options.ActiveOutput());
    BindVolumeControl();
    if (auto* pButton = dynamic_cast<CSkinButton2*>(GetDlgItem(kSpeakerPhoneButton)))
        pButton->SetChecked(m_bSpeakerPhone);
}

void CZeriDarevoDlg::OnDialFieldEdited()
{
    m_bDialFieldChanged = true;
}

void CZeriDarevoDlg::BringToFront()
{
    if (std::this_thread::get_id() != m_uiThread) {
        SendNotifyMessage(kBringToFrontMsg);
        return;
    }
    // Raised above every other window without staying on top; where the
    // window manager keeps the focus elsewhere, the window asks for
    // attention instead.
    GetWindowAttention().BringToAttention(*this);
    Invalidate();
    if (ContactsPane().GetSafeHwnd() != kNoWindow && ContactsPane().IsWindowVisible())
        ContactsPane().GetList().SetFocus();
    if (CChildDlgHistory& history = GetHistoryPane(); history.GetSafeHwnd() != kNoWindow && history.IsWindowVisible())
        history.GetList().SetFocus();
}

LRESULT CZeriDarevoDlg::OnBringToFrontMsg(WPARAM, LPARAM)
{
    Synchronization::CFrameworkLock lock;
    BringToFront();
    return 0;
}

void CZeriDarevoDlg::OnDestroy()
{
    {
        Synchronization::CFrameworkLock lock;
        // What watches for the window goes with it: the second-start
        // detector, the desktop session, the display; and the chat windows.
        m_pSession.reset();
        m_pDisplayChanges.reset();
        m_pChatWindows.reset();
    }
    // The balloon is a window of its own above the desktop: left showing
    // at an exit, it would outlive the window it points from.
    if (CWnd* pBalloon = CWnd::FromHandle(m_hBalloon); pBalloon != nullptr)
        pBalloon->DestroyWindow();
    Default();
    CancelVersionCheck();
}

void CZeriDarevoDlg::OnRestartCommand()
{
    if (uint32_t uiError = 0; !m_links.Restart(uiError)) {
        m_links.ShowMessageBox(this,
            FormatTextWith("Unable to restart the client due to error %s (%u)", GetWin32ErrorName(uiError), uiError),
            GetProductName(), 0);
        return;
    }
    // The new instance waits for this one to end.
    ExitApplication(kRestartExitCode, "Client restart request by user", false);
}

LRESULT CZeriDarevoDlg::OnRenameCall(WPARAM wParam, LPARAM)
{
    const TPayloadPtr pPayload = std::move(GetPayload());
    const auto* pName = dynamic_cast<const TKernelTextPayload*>(pPayload.get());
    m_pCalls->Control().RenameCall(static_cast<int32_t>(wParam), pName != nullptr ? pName->sText : std::string());
    return 0;
}

} // namespace Zeq::Ng
