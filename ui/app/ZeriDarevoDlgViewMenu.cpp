// The View menu's switches, the commands greyed while logged off, the
// "Size" button and the verification code's menu item.
#include "client/kernel/SettingsZeriDarevo.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/OptionsKernel.h"
#include "ui/app/SessionKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/skin/SkinButton2.h"

namespace Zeq::Ng {

using namespace Platform;

// Change Password, Add a Contact, Send Contacts, Search, the three
// imports, Backup and Restore, Change Display Picture, Clear History and
// the bandwidth test.
const std::array<UINT, 12> CZeriDarevoDlg::kLoggedOnCommands
    = {32813, 32931, 32930, 32785, 32951, 32955, 32959, 33108, 33106, 33153, 32945, 33185};

// Works on whichever menu it is given and sets every state anew, so it can be called again after a
// log-on, a log-off or a changed setting.
void CZeriDarevoDlg::MarkViewCommands(CMenu& menu)
{
    const bool bLoggedOn = m_pSessionKernel->IsLoggedOn();
    for (const UINT uiCommand : kLoggedOnCommands)
        menu.EnableMenuItem(uiCommand, MF_BYCOMMAND | (bLoggedOn ? MF_ENABLED : MF_GRAYED));
    bool bMostUsed = false;
    bool bOutlook = false;
    {
        // The lock covers only the reading of the settings; the two copied values are used after
        // it is released.
        Synchronization::CFrameworkLock lock;
        const CSettingsZeriDarevo& settings = m_pOptionsKernel->GetAccountSettings();
        bMostUsed = settings.GetShowMostUsedContactList();
        bOutlook = settings.GetShowYourOutlookContacts();
    }
    for (const auto& [uiCommand, bOn] : {std::pair {kMostUsedCommand, bMostUsed}, {kOutlookContactsCommand, bOutlook}}) {
        menu.EnableMenuItem(uiCommand, MF_BYCOMMAND | (bLoggedOn ? MF_ENABLED : MF_GRAYED));
        // While logged off the check mark is removed too, even if the setting is on.
        menu.CheckMenuItem(uiCommand, MF_BYCOMMAND | (bLoggedOn && bOn ? MF_CHECKED : MF_UNCHECKED));
    }
}

void CZeriDarevoDlg::OnMostUsedCommand()
{
    Synchronization::CFrameworkLock lock;
    CSettingsZeriDarevo& settings = m_pOptionsKernel->GetAccountSettings();
    const bool bShow = !settings.GetShowMostUsedContactList();
    settings.SetShowMostUsedContactList(bShow);
    const int iLimit = settings.GetMaxMostUsedContactListItems();
    // A limit of zero or less is passed as 0; without the test, -1 would turn into 4294967295 in
    // the unsigned conversion.
    ContactsPane().ShowMostUsed(bShow, iLimit > 0 ? static_cast<uint32_t>(iLimit) : 0);
    m_pOptionsKernel->SaveAccountSettings();
}

void CZeriDarevoDlg::OnSizeButton()
{
    auto* pButton = dynamic_cast<CSkinButton2*>(GetSkinControl("button.size"));
    if (pButton == nullptr)
        return;
    RECT window {};
    GetWindowRect(&window);
    int iWidth = m_buttonLayout.iLargeWidth;
    int iHeight = m_buttonLayout.iLargeHeight;
    // A checked button means the window is large: this press goes back to the small size and
    // unlatches. Otherwise the window becomes large, and the button latches unless the skin hides
    // it automatically.
    if (pButton->IsChecked()) {
        iWidth = m_buttonLayout.iSmallWidth;
        iHeight = m_buttonLayout.iSmallHeight;
        pButton->SetChecked(false);
    } else if (!m_buttonLayout.bSizeAutoHide) {
        pButton->SetChecked(true);
    }
    // -1 means the skin gives no such size, so the current one stays. With only a large size of
    // 700 by 800, the second press unlatches the button and keeps 700 by 800.
    if (iWidth == -1)
        iWidth = window.right - window.left;
    if (iHeight == -1)
        iHeight = window.bottom - window.top;
    SetWindowPos(nullptr, 0, 0, iWidth, iHeight, SWP_NOZORDER | SWP_NOMOVE);
    RecalcLayout();
}

void CZeriDarevoDlg::OnVerificationCodeCommand()
{
    // Posted, not sent, so the menu command returns before the offer is handled; 4 is the offer's
    // reason.
    PostMessage(kVerificationOfferMsg, 4, 3);
}

} // namespace Zeq::Ng
