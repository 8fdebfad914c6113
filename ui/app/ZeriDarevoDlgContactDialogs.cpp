// The contact dialogs the contacts pane and the menus open: modifying a
// contact and sending contacts to other users.
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactStore.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/MainWindowContactDialogs.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t IDS_CLIENT_NOT_LOGGED_ON = 211;
constexpr const char* kBoxCaption = "ZeriDarevo";

} // namespace

// Built on first use and kept, so both dialogs below share one object.
CMainWindowContactDialogs& CZeriDarevoDlg::GetContactDialogs()
{
    if (!m_pContactDialogs)
        m_pContactDialogs = std::make_unique<CMainWindowContactDialogs>(*this);
    return *m_pContactDialogs;
}

// Opens nothing when the user isn't logged on, which a message box tells, or when the store has no
// such contact, which passes silently.
void CZeriDarevoDlg::ShowModifyContactDialog(const std::string& sUserName, uint32_t uiKind)
{
    if (!GetKernelUi().IsLoggedOn()) {
        m_links.ShowMessageBox(this, LoadTranslatedString(IDS_CLIENT_NOT_LOGGED_ON), kBoxCaption, Platform::MB_OK);
        return;
    }
    TContact contact;
    {
        // The lock covers the lookup alone. The dialog works on the local contact after the lock
        // is released, so a user who leaves it open doesn't hold up other threads.
        Synchronization::CFrameworkLock lock;
        // A copy, because Find takes the kind by reference.
        uint32_t uiFound = uiKind;
        if (!GetKernelUi().GetContactStore().Find(sUserName, uiFound, contact))
            return;
    }
    GetContactDialogs().ShowModifyContact(contact);
}

// The recipients are passed on unchecked, an empty string included.
void CZeriDarevoDlg::ShowSendContactsDialog(const std::string& sRecipients)
{
    if (!GetKernelUi().IsLoggedOn()) {
        m_links.ShowMessageBox(this, LoadTranslatedString(IDS_CLIENT_NOT_LOGGED_ON), kBoxCaption, Platform::MB_OK);
        return;
    }
    GetContactDialogs().ShowSendContacts(sRecipients);
}

} // namespace Zeq::Ng
