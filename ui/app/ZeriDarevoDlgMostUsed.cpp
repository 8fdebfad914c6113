// The main window's most-used destinations and speed-dial numbers: they
// follow the signed-in user, every started call and sent SMS is counted,
// and the contacts pane's most-used group is filled from the store.
#include "client/kernel/MostUsedStore.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/stores/Contact.h"
#include "client/stores/ContactStore.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/OptionsKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/SpeedDialStore.h"
#include "ui/panes/KernelUi.h"
#include "ui/panes/SmsRecipients.h"

namespace Zeq::Ng {

void CZeriDarevoDlg::LoadUserStores()
{
    const std::string sUserName = GetKernelUi().GetLoggedOnUserName();
    m_pSpeedDial->Load(sUserName);
    {
        Synchronization::CFrameworkLock lock;
        CMostUsedStore& store = GetKernelUi().GetMostUsedStore();
        store.RemoveAll();
        store.SetUserName(sUserName);
        store.Load();
    }
    RefillMostUsed();
}

void CZeriDarevoDlg::ClearUserStores()
{
    {
        Synchronization::CFrameworkLock lock;
        CMostUsedStore& store = GetKernelUi().GetMostUsedStore();
        store.SetUserName("");
        store.RemoveAll();
    }
    m_pSpeedDial->Clear();
}

void CZeriDarevoDlg::RefillMostUsed()
{
    Synchronization::CFrameworkLock lock;
    const CSettingsZeriDarevo& settings = m_pOptionsKernel->GetAccountSettings();
    const int iLimit = settings.GetMaxMostUsedContactListItems();
    CChildDlgContacts& pane = ContactsPane();
    pane.ShowMostUsed(settings.GetShowMostUsedContactList(), iLimit > 0 ? static_cast<uint32_t>(iLimit) : 0);
    CMostUsedStore& store = GetKernelUi().GetMostUsedStore();
    CMostUsedStore::TRankPosition position;
    TMostUsedEntry entry;
    for (bool bMore = store.GetFirstRanked(position, entry); bMore; bMore = store.GetNextRanked(position, entry))
        pane.AddToMostUsed(entry.sDestination, entry.uiDestinationType, nullptr);
    // A header made by the walk shows as the settings say, too.
    pane.ShowMostUsed(settings.GetShowMostUsedContactList(), iLimit > 0 ? static_cast<uint32_t>(iLimit) : 0);
}

void CZeriDarevoDlg::CountMostUsed(const std::string& sDestination, bool bUserName, bool bSms)
{
    if (sDestination.empty())
        return;
    Synchronization::CFrameworkLock lock;
    CContactStore& contacts = GetKernelUi().GetContactStore();
    const auto country = static_cast<CVoipCommonTypes::ECountry>(m_ownContact.country);
    std::string sCounted = sDestination;
    uint32_t uiType = 0;
    if (bUserName) {
        // A name that is no contact: a user of the service for a call, a
        // phone contact's name for an SMS.
        TContact contact;
        uint32_t uiKind = TContact::kNone;
        uiType = contacts.Find(sDestination, uiKind, contact) ? contact.kind : bSms ? TContact::kPhone : TContact::kAccount;
    } else {
        std::string sName;
        uint32_t uiKind = 0;
        bool bAmbiguous = false;
        if (contacts.FindByNumber(sDestination, country, sName, uiKind, bAmbiguous, true) && !bAmbiguous
            && !sName.empty()) {
            sCounted = sName;
            uiType = uiKind;
        }
    }
    CMostUsedStore& store = GetKernelUi().GetMostUsedStore();
    if (bSms)
        store.AddSmsUse(sCounted, country, uiType);
    else
        store.AddCallUse(sCounted, country, uiType);
    ContactsPane().AddToMostUsed(sCounted, uiType, nullptr);
}

void CZeriDarevoDlg::CountSmsRecipients(const std::vector<TSmsRecipient>& recipients)
{
    Synchronization::CFrameworkLock lock;
    CMostUsedStore& store = GetKernelUi().GetMostUsedStore();
    // One rewrite of the whole file for the send, not one per recipient.
    store.BeginUses();
    for (const TSmsRecipient& recipient : recipients) {
        if (recipient.IsValid())
            CountMostUsed(
                recipient.sName.empty() ? recipient.sNumber : recipient.sName, !recipient.sName.empty(), true);
    }
    store.EndUses();
}

} // namespace Zeq::Ng
