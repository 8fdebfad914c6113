// The address-book plug-in in the main window: its View switch, its start
// at log-on, and its reports turned into contact-list rows and stored
// contacts. No such plug-in ships: the loader only takes the one installed
// library, and its failure switches the view off after one message.
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "client/stores/ContactStore.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/OptionsKernel.h"
#include "ui/app/OutlookContactEvent.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/OutlookContactsPlugin.h"
#include "ui/panes/KernelUi.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr uint32_t IDS_OUTLOOK_CONTACTS_FAILED = 772;
constexpr uint32_t IDS_OUTLOOK_INTERFACE_WRONG = 808;
constexpr const char* kFailureCaption = "Outlook contacts error";
// How long an unload waits for the plug-in to say it stopped.
constexpr uint32_t kUnloadWaitMs = 250;
constexpr int32_t kOtherNumberType = 6;

// The change and the save share one lock, so no other holder of the framework lock can alter the
// settings between them.
void SwitchOutlookContactsOff(IOptionsKernel& kernel)
{
    Synchronization::CFrameworkLock lock;
    kernel.GetAccountSettings().SetShowYourOutlookContacts(false);
    kernel.SaveAccountSettings();
}

// Numbers 0 to 9 of the row: those of the report with their list types,
// the rest empty.
void SetOutlookNumbers(CContactListModel& model, CContactListModel::TItem* pItem, const TOutlookContactEvent& event)
{
    // Runs over all the row's cells, not just the reported ones, so that old numbers disappear: a
    // contact that goes from three numbers to one gets cells 1 and 2 emptied. Numbers beyond
    // kNumbers are not shown in the row. types is read with the index of numbers and must be at
    // least as long.
    for (int i = 0; i < CContactListModel::kNumbers; ++i) {
        const auto uiIndex = static_cast<size_t>(i);
        if (uiIndex < event.numbers.size())
            model.SetNumber(pItem, i, event.numbers[uiIndex], MapOutlookNumberType(event.types[uiIndex]));
        else
            model.SetNumber(pItem, i, "", kOtherNumberType);
    }
}

} // namespace

// Flips the stored setting and then brings the plug-in into line with it. If the start fails,
// StartOutlookContacts sets the setting back to off.
void CZeriDarevoDlg::OnOutlookContactsCommand()
{
    bool bShow = false;
    {
        // The lock ends with this block, and bShow carries the decision out of it. Loading the
        // plug-in and showing its failure box thus happen without this lock held.
        Synchronization::CFrameworkLock lock;
        CSettingsZeriDarevo& settings = m_pOptionsKernel->GetAccountSettings();
        bShow = !settings.GetShowYourOutlookContacts();
        settings.SetShowYourOutlookContacts(bShow);
        m_pOptionsKernel->SaveAccountSettings();
    }
    if (bShow)
        StartOutlookContacts();
    else
        m_links.GetContactsPlugin().Stop();
}

bool CZeriDarevoDlg::ShowsOutlookContacts()
{
    Synchronization::CFrameworkLock lock;
    return m_pOptionsKernel->GetAccountSettings().GetShowYourOutlookContacts();
}

// Start is tried only after a successful Load, and both report through iResult, so the box names
// the result of the step that failed. Success shows nothing.
void CZeriDarevoDlg::StartOutlookContacts()
{
    COutlookContactsPlugin& plugin = m_links.GetContactsPlugin();
    int32_t iResult = OPR_NO_ERROR;
    if (plugin.Load(iResult, COutlookContactsPlugin::kLibraryPath)
        && plugin.Start(GetSafeHwnd(), &CZeriDarevoDlg::OnOutlookContactEvent, iResult))
        return;
    // Off before the box: a log-on while it is open must not ask again.
    SwitchOutlookContactsOff(*m_pOptionsKernel);
    m_links.ShowMessageBox(this,
        FormatTranslatedString(IDS_OUTLOOK_CONTACTS_FAILED, GetOutlookPluginResultName(iResult), uint32_t(iResult)),
        kFailureCaption, MB_ICONERROR);
}

// The callback handed to the plug-in's Start, which is why it is given the window as a handle. It
// just packs the report into a payload and sends it on; the list and the store are changed later,
// in OnOutlookContactRecord.
void CZeriDarevoDlg::OnOutlookContactEvent(HWND hWnd, int32_t iKind, const char* pszName,
    const char* const* ppszNumbers, const uint32_t* puiTypes, int32_t iCount, int32_t iError)
{
    // A report can come after the window has been destroyed; it is then dropped.
    if (!IsWindow(hWnd))
        return;
    Platform::SendNotifyMessage(
        hWnd, kOutlookContactMsg, 0, 0, MakeOutlookContactEvent(iKind, pszName, ppszNumbers, puiTypes, iCount, iError));
}

LRESULT CZeriDarevoDlg::OnOutlookContactRecord(WPARAM, LPARAM)
{
    const TPayloadPtr pPayload = std::move(GetPayload());
    // The cast gives null both for a missing payload and for one of another type, so a single
    // check covers both.
    const auto* pEvent = dynamic_cast<const TOutlookContactEvent*>(pPayload.get());
    if (pEvent == nullptr)
        return 0;
    COutlookContactsPlugin& plugin = m_links.GetContactsPlugin();
    CContactListModel& model = ContactsPane().GetList().Model();
    const auto iOutlookKind = static_cast<int32_t>(TContact::kOutlook);
    switch (pEvent->iKind) {
    // The plug-in is stopped and the setting saved as off before the box opens, so neither waits
    // for the user to close it.
    case kOutlookEventError: {
        plugin.Stop();
        SwitchOutlookContactsOff(*m_pOptionsKernel);
        const int32_t iError = pEvent->iError;
        const char* pszError = GetOutlookPluginResultName(iError);
        const std::string sProduct = GetProductName();
        // Codes in this range, both ends included, get the text about the wrong interface, which
        // also takes the product name. Other codes get the general failure text.
        const std::string sText = iError >= OPR_GET_VERSION_FUNCTION_NOT_FOUND && iError <= OPR_STOP_FUNCTION_NOT_FOUND
            ? FormatTranslatedString(IDS_OUTLOOK_INTERFACE_WRONG, sProduct, pszError, uint32_t(iError))
            : FormatTranslatedString(IDS_OUTLOOK_CONTACTS_FAILED, pszError, uint32_t(iError));
        m_links.ShowMessageBox(this, sText, sProduct, MB_ICONERROR);
        break;
    }
    // One lock spans the row and the stored contact, so the two change together. The name is the
    // key: a second report of the same name finds the existing row and rewrites its numbers
    // instead of adding a duplicate.
    case kOutlookEventContactAdded: {
        Synchronization::CFrameworkLock lock;
        CContactListModel::TItem* pItem = model.FindContact(pEvent->sName, iOutlookKind);
        if (pItem == nullptr)
            pItem = model.AddContact({pEvent->sName, iOutlookKind, pEvent->sName, "", "", "", ""});
        SetOutlookNumbers(model, pItem, *pEvent);
        ContactsPane().GetList().Refresh();
        GetKernelUi().GetContactStore().PutOutlookContact(pEvent->sName, pEvent->numbers, pEvent->types);
        break;
    }
    // Takes the contact out of the pane and the store under one lock, by the same name that added
    // it.
    case kOutlookEventContactRemoved: {
        Synchronization::CFrameworkLock lock;
        ContactsPane().RemoveContact(pEvent->sName, TContact::kOutlook);
        GetKernelUi().GetContactStore().RemoveOutlookContact(pEvent->sName);
        break;
    }
    // A change for a name that has no row is ignored; it does not create one.
    case kOutlookEventContactChanged:
        if (CContactListModel::TItem* pItem = model.FindContact(pEvent->sName, iOutlookKind)) {
            SetOutlookNumbers(model, pItem, *pEvent);
            ContactsPane().GetList().Refresh();
        }
        break;
    case kOutlookEventContactsCounted:
        UpdateStartPaneContactCount();
        plugin.Unload(nullptr, false, kUnloadWaitMs);
        break;
    // Added contacts are not sorted as they arrive; the list is sorted here once, when the plug-in
    // reports the load finished.
    case kOutlookEventContactsLoaded:
        ContactsPane().SortContacts();
        UpdateStartPaneContactCount();
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Zeq::Ng
