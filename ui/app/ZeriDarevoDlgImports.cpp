// The web configuration's changes: the contacts-import offers and menu
// items, the verification item and the online contacts' timer; the import
// commands, the readers' answers and the tell-a-friend check.
#include <algorithm>
#include <climits>

#include "client/kernel/CommandLine.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "desktop/translation/Translator.h"
#include "framework/core/ZeqBase.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/ContactImports.h"
#include "ui/app/ImportOffers.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/KernelUi.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// Zero-based places in the menu bar. RestoreMenuItem uses the same index for the live bar and for
// the menu resource, so both must keep their popups in this order.
constexpr int kContactsPopup = 1;
constexpr int kHelpPopup = 4;
constexpr const char* kSection = "Contacts";
// The Help items that stand before the verification item when present.
constexpr UINT kItemsBeforeVerification[] = {32891, 32892, 32893, 33195, 32965};

constexpr uint32_t IDS_SKYPE_NOT_RUNNING = 194;
constexpr uint32_t IDS_MSN_NOT_RUNNING = 554;
constexpr uint32_t IDS_MSN_NOT_INSTALLED = 586;
constexpr uint32_t IDS_SKYPE_IMPORT_UNAVAILABLE = 594;
constexpr uint32_t IDS_SKYPE_NOT_INSTALLED = 595;
constexpr uint32_t IDS_SKYPE_OTHER_USER = 596;
constexpr uint32_t IDS_OUTLOOK_NOT_RUNNING = 600;
constexpr uint32_t IDS_ASK_SKYPE = 601;
constexpr uint32_t IDS_SKYPE_ERROR = 603;
constexpr uint32_t IDS_ASK_OUTLOOK = 766;

// The pause before the next Skype step; the timer is stopped at its tick and started again by the
// next answer that is not a finished read.
constexpr UINT kSkypeStepMs = 100;
// Answers that only mean "go on": OnSkypeImportResult starts the step timer and shows nothing for
// them.
constexpr WPARAM kSkypeWaiting = 11;
constexpr WPARAM kSkypeWaitingMore = 12;

// A missing item gives UINT(-1). Zero is the state of a plain enabled item, so the result must not
// be tested as a truth value.
bool HasItem(const CMenu& menu, UINT uiId)
{
    return menu.GetMenuState(uiId, MF_BYCOMMAND) != UINT(-1);
}

// Seconds of the web configuration as a timer's milliseconds, within the
// timer's range.
UINT TimeoutMs(int iSeconds)
{
    // Multiplied in 64 bits because an int overflows above 2147483 seconds: 3000000 becomes
    // 3000000000 and is cut to 2147483647. Callers pass only positive values; a negative one would
    // turn into a huge UINT.
    return UINT(std::min<int64_t>(int64_t(iSeconds) * 1000, INT_MAX));
}

// Where the import items start: after the popup's last separator.
UINT FirstImportPosition(const CMenu& popup)
{
    // Later separators overwrite earlier ones. With the only separator at index 2 the result is 3,
    // which is also a valid place to append when nothing follows it; without a separator the
    // result is 0.
    UINT uiFirst = 0;
    for (int i = 0; i < popup.GetMenuItemCount(); ++i) {
        if (popup.GetMenuState(UINT(i), MF_BYPOSITION) & MF_SEPARATOR)
            uiFirst = UINT(i) + 1;
    }
    return uiFirst;
}

// The item as the menu resource names it, back into the bar's popup;
// nothing when the resource lacks it.
void RestoreMenuItem(CMenu& bar, CWnd& owner, int iPopup, UINT uiId, UINT uiPosition)
{
    // An item already there is left alone, so this can run at every configuration change without
    // adding it twice.
    CMenu* pPopup = bar.GetSubMenu(iPopup);
    if (pPopup == nullptr || HasItem(*pPopup, uiId))
        return;
    // A fresh copy of the menu supplies the text, as the live popup no longer has it. The copy
    // owns pSource, so it has to last until the text is read.
    CMenu resource;
    std::string sText;
    CMenu* pSource = resource.LoadMenu(CZeriDarevoDlg::kMenuId) ? resource.GetSubMenu(iPopup) : nullptr;
    if (pSource == nullptr || pSource->GetMenuString(uiId, sText, MF_BYCOMMAND) <= 0)
        return;
    // The text comes in the resource's own language, so the bar is translated after the insertion
    // and redrawn last.
    pPopup->InsertMenu(uiPosition, MF_BYPOSITION | MF_STRING, uiId, sText);
    GetTranslator().TranslateMenu(&bar, &owner, false);
    owner.DrawMenuBar();
}

} // namespace

// The window owns the imports from here on and the previous object is destroyed, so pointers to it
// end here. The handlers use m_pImports without a check; pass an object, not null.
void CZeriDarevoDlg::UseContactImports(std::unique_ptr<IContactImports> pImports)
{
    m_pImports = std::move(pImports);
}

// Runs at each change of the configuration. A fired flag ends the Skype and Outlook checks for
// good, while CheckMsnImportOffer clears its own flag and so waits again at the next change.
LRESULT CZeriDarevoDlg::OnWebConfigChanged(WPARAM, LPARAM)
{
    EnsureVerificationMenuItem();
    if (!m_bMsnOfferFired)
        CheckMsnImportOffer();
    if (!m_bSkypeOfferFired)
        CheckSkypeImportOffer();
    if (!m_bOutlookOfferFired)
        CheckOutlookImportOffer();
    // The interval is filled in by the call on its left, so the order of the two conditions
    // matters. An interval below the minimum stops the timer just as a switched-off display does.
    if (int iIntervalMs = 0; GetKernelUi().GetShowOnlineContacts(iIntervalMs) && iIntervalMs >= kMinOnlineContactsMs)
        StartTimer(kOnlineContactsTimer, UINT(iIntervalMs));
    else
        StopTimer(kOnlineContactsTimer);
    return 0;
}

void CZeriDarevoDlg::EnsureVerificationMenuItem()
{
    const CMenu* pHelp = m_menu.GetSubMenu(kHelpPopup);
    if (pHelp == nullptr)
        return;
    // The number of these items present is the position to insert at: with 32891 and 32893 in the
    // popup the item goes to position 2, with none of them to the top.
    const UINT uiPosition = UINT(std::count_if(std::begin(kItemsBeforeVerification),
        std::end(kItemsBeforeVerification), [pHelp](UINT uiId) { return HasItem(*pHelp, uiId); }));
    RestoreMenuItem(m_menu, *this, kHelpPopup, kVerificationCodeCommand, uiPosition);
}

void CZeriDarevoDlg::CheckMsnImportOffer()
{
    // The Messenger's reader finds nothing here: its item stays out of the
    // menu whatever the mode, and the offers reach a reader that answers
    // that the Messenger is not usable, which an offer does not show.
    if (CMenu* pContacts = m_menu.GetSubMenu(kContactsPopup))
        pContacts->DeleteMenu(kImportMsnCommand, MF_BYCOMMAND);
    const IKernelUi::TImportOffer offer = GetKernelUi().GetImportOffers().msn;
    // Modes 1 to 3 are known; any other value ends the check.
    if (offer.iMode < 1 || offer.iMode > 3)
        return;
    // Logged once per window, as the configuration can change many times.
    if (!m_bMsnModeLogged) {
        m_bMsnModeLogged = true;
        CZeqBase::GetInstance().Log("Messenger contacts import mode %d: no Messenger here, the menu item stays hidden",
            offer.iMode);
    }
    // Mode 1 starts no reader by itself; only the command does.
    if (offer.iMode == 1)
        return;
    // The first pass with a time-out only starts the timer, 5 seconds giving 5000 ms. The tick
    // sets the flag and calls this method again, which then gets past this point.
    if (offer.iTimeout > 0 && !m_bMsnOfferFired) {
        StartTimer(kMsnOfferTimer, TimeoutMs(offer.iTimeout));
        return;
    }
    // Cleared once the wait is over, so the next configuration change starts a new one.
    m_bMsnOfferFired = false;
    std::tm today {};
    // A replaceable date, so that tests can fix the day; otherwise it is the local date.
    if (m_today) {
        today = m_today();
    } else {
        const std::time_t tNow = std::time(nullptr);
        localtime_r(&tNow, &today);
    }
    if (IsMsnOfferDue(m_profile, m_links.GetStoredUserName(), offer.iDelay, offer.iInterval, today))
        m_pImports->StartMsnReader(GetSafeHwnd());
}

// The second and third sources' offers: a question when the mode asks for
// one, else never again; then the source's menu item.
void CZeriDarevoDlg::CheckAskedImportOffer(const TAskedImport& source)
{
    // A copy, because offer refers into it and is still used after the message box has been
    // answered.
    const IKernelUi::TImportOffers offers = GetKernelUi().GetImportOffers();
    const IKernelUi::TImportOffer& offer = source.eSource == EImportSource::Skype ? offers.skype : offers.outlook;
    // The answer is kept per user, for example as DoNotAskSkypeContactsAgain_alice.
    const std::string sDoNotAsk = ContactsValueName(source.pszDoNotAsk, m_links.GetStoredUserName());
    // Three ways on: wait for the timer, ask, or store that no question is wanted. The last also
    // takes in mode 1 and a missing Skype, so a later change to mode 2 brings no question either.
    if (offer.iTimeout > 0 && !*source.pbFired) {
        StartTimer(source.uiTimer, TimeoutMs(offer.iTimeout));
    } else if (offer.iMode == 2 && (source.eSource != EImportSource::Skype || m_pImports->IsSkypeInstalled())
        && m_profile.GetProfileInt(kSection, sDoNotAsk, 0) == 0) {
        // It comes by itself, while the user may be typing into the window.
        const int iAnswer = m_links.ShowMessageBox(this, LoadTranslatedString(source.uiQuestion),
            GetProductName(), MB_YESNO | MB_ICONINFORMATION | MB_NOFOCUS);
        // No stores nothing, so a later check can ask again. On Yes the started flag is set before
        // the import begins, because the reader's answer would otherwise start the import a second
        // time.
        if (iAnswer == IDYES) {
            *source.pbStarted = true;
            if (!m_pImports->IsDialogShown(source.eSource)) {
                m_profile.WriteProfileInt(kSection, sDoNotAsk, 1);
                m_pImports->StartImport(source.eSource, source.eMode, GetSafeHwnd());
            }
        }
    } else {
        m_profile.WriteProfileInt(kSection, sDoNotAsk, 1);
    }
    // The menu follows the mode in all three cases, even while the timer still runs.
    CMenu* pContacts = m_menu.GetSubMenu(kContactsPopup);
    if (pContacts == nullptr)
        return;
    if (offer.iMode == 1 || offer.iMode == 2) {
        // The order is Messenger, Skype, Outlook. With the last separator at index 5 and only
        // Skype present, Outlook gets 6 for the first import item plus 1 for Skype, so 7.
        UINT uiPosition = FirstImportPosition(*pContacts) + (HasItem(*pContacts, kImportMsnCommand) ? 1 : 0);
        if (source.uiCommand == kImportOutlookCommand && HasItem(*pContacts, kImportSkypeCommand))
            ++uiPosition;
        // DeleteMenu in the other branch fails when the item is not there, so the bar is redrawn
        // only after a real change.
        RestoreMenuItem(m_menu, *this, kContactsPopup, source.uiCommand, uiPosition);
    } else if (pContacts->DeleteMenu(source.uiCommand, MF_BYCOMMAND)) {
        DrawMenuBar();
    }
}

void CZeriDarevoDlg::CheckSkypeImportOffer()
{
    // The two pointers let the shared check set this source's own flags; they are used only during
    // the call.
    CheckAskedImportOffer({EImportSource::Skype, kSkypeOfferTimer, "DoNotAskSkypeContactsAgain", IDS_ASK_SKYPE,
        EImportContactsMode::ImportSkypeTool, kImportSkypeCommand, &m_bSkypeOfferFired, &m_bSkypeImportStarted});
}

void CZeriDarevoDlg::CheckOutlookImportOffer()
{
    CheckAskedImportOffer({EImportSource::Outlook, kOutlookOfferTimer, "DoNotAskOutlookContactsAgain",
        IDS_ASK_OUTLOOK, EImportContactsMode::ImportOutlook, kImportOutlookCommand, &m_bOutlookOfferFired,
        &m_bOutlookImportStarted});
}

void CZeriDarevoDlg::OnImportOfferTimer(UINT_PTR uiId)
{
    // Stopped first, which makes a repeating timer fire once: the checks below can open a message
    // box, and its message loop would deliver further ticks.
    StopTimer(uiId);
    if (uiId == kMsnOfferTimer) {
        // Set before the check, which would otherwise start the timer again instead of making the
        // offer. The same holds for the other two sources.
        m_bMsnOfferFired = true;
        CheckMsnImportOffer();
    } else if (uiId == kSkypeOfferTimer) {
        m_bSkypeOfferFired = true;
        CheckSkypeImportOffer();
    } else if (uiId == kOutlookOfferTimer) {
        m_bOutlookOfferFired = true;
        CheckOutlookImportOffer();
    } else if (uiId == kSkypeStepTimer) {
        m_pImports->RunSkypeStep();
    }
}

void CZeriDarevoDlg::OnImportMsnContacts()
{
    // Tells OnMsnImportResult that the user asked, so a failure is shown; a failure after an offer
    // stays silent.
    m_bMsnImportStarted = true;
    m_pImports->StartMsnReader(GetSafeHwnd());
}

void CZeriDarevoDlg::OnImportSkypeContacts()
{
    uint32_t uiText = 0;
    // Tested before the installation, so this text wins even where Skype is installed. Both the
    // started service and the switch are needed.
    if (m_bCommandServiceStarted && HasCommandLineSwitch("VoipApi")) {
        uiText = IDS_SKYPE_IMPORT_UNAVAILABLE;
    } else if (m_pImports->IsSkypeInstalled()) {
        // Set even when the dialog already shows, so the next read contacts go to that dialog
        // without a new import.
        m_bSkypeImportStarted = true;
        if (!m_pImports->IsDialogShown(EImportSource::Skype))
            m_pImports->StartImport(EImportSource::Skype, EImportContactsMode::ImportSkypeTool, GetSafeHwnd());
        return;
    } else {
        uiText = m_pImports->IsSkypeInstalledForOtherUser() ? IDS_SKYPE_OTHER_USER : IDS_SKYPE_NOT_INSTALLED;
    }
    m_links.ShowMessageBox(this, LoadTranslatedString(uiText), GetProductName(), MB_ICONINFORMATION);
}

// There is no test for an installed Outlook here; a failed read comes back through
// OnOutlookImportResult, which shows the message.
void CZeriDarevoDlg::OnImportOutlookContacts()
{
    m_bOutlookImportStarted = true;
    if (!m_pImports->IsDialogShown(EImportSource::Outlook))
        m_pImports->StartImport(EImportSource::Outlook, EImportContactsMode::ImportOutlook, GetSafeHwnd());
}

LRESULT CZeriDarevoDlg::OnMsnImportResult(WPARAM wParam, LPARAM)
{
    // Moved out at once, so contacts that no dialog takes are released when the handler returns.
    TPayloadPtr pContacts = std::move(GetPayload());
    if (wParam == kImportContactsRead) {
        // Undefined means the contacts are dropped.
        EImportContactsMode eMode = EImportContactsMode::Undefined;
        if (m_bMsnImportStarted) {
            // Used up by one read: the next contacts that arrive without the command count as an
            // offer's.
            m_bMsnImportStarted = false;
            eMode = EImportContactsMode::ImportMsnManual;
        } else if (m_profile.GetProfileInt(kSection,
                       ContactsValueName("DoNotImportMsnContactsAgain", m_links.GetStoredUserName()), 0)
            != 1) {
            // The mode is read when the answer arrives, not when the reader started. 2 gives the
            // semi-automatic import, 3 the automatic one, and any other value drops the contacts.
            const int iMode = GetKernelUi().GetImportOffers().msn.iMode;
            eMode = iMode == 2 ? EImportContactsMode::ImportMsnSemiAutomatic
                : iMode == 3   ? EImportContactsMode::ImportMsnAutomatic
                               : EImportContactsMode::Undefined;
        }
        if (eMode != EImportContactsMode::Undefined && !m_pImports->IsDialogWindowVisible(EImportSource::Msn)) {
            // The import is started before the contacts are handed over, here and for the other
            // sources.
            m_pImports->StartImport(EImportSource::Msn, eMode, GetSafeHwnd());
            m_pImports->TakeContacts(EImportSource::Msn, std::move(pContacts), {});
        }
    } else if (m_bMsnImportStarted && wParam == kMsnNotUsable) {
        m_bMsnImportStarted = false;
        m_links.ShowMessageBox(this, LoadTranslatedString(IDS_MSN_NOT_INSTALLED), GetProductName(), MB_ICONINFORMATION);
    } else if (m_bMsnImportStarted) {
        // OK keeps the started flag, so the next answer is again treated as the user's and can
        // bring this box back; Cancel clears it and ends the round.
        const int iAnswer = m_links.ShowMessageBox(
            this, LoadTranslatedString(IDS_MSN_NOT_RUNNING), GetProductName(), MB_OKCANCEL | MB_ICONINFORMATION);
        if (iAnswer == IDOK)
            m_pImports->StartMsnReader(GetSafeHwnd());
        else
            m_bMsnImportStarted = false;
    }
    return 0;
}

LRESULT CZeriDarevoDlg::OnSkypeImportResult(WPARAM wParam, LPARAM)
{
    TPayloadPtr pContacts = std::move(GetPayload());
    if (wParam == kImportContactsRead) {
        // A busy dialog keeps what it has, and the new contacts are dropped.
        if (m_pImports->IsDialogBusy(EImportSource::Skype))
            return 0;
        // Without the command or a Yes to the offer nothing has been started yet. The flag is not
        // cleared here, so later reads skip this step.
        if (!m_bSkypeImportStarted)
            m_pImports->StartImport(EImportSource::Skype, EImportContactsMode::ImportSkypeTool, GetSafeHwnd());
        m_pImports->TakeContacts(EImportSource::Skype, std::move(pContacts), {});
        return 0;
    }
    // Every answer other than read contacts starts the next step, also one that shows an error, so
    // the reader goes on trying.
    StartTimer(kSkypeStepTimer, kSkypeStepMs);
    if (wParam == kSkypeWaiting || wParam == kSkypeWaitingMore)
        return 0;
    m_pImports->ShowDialog(EImportSource::Skype);
    // The code itself goes into the general text: 7 gives "Error 7: ...".
    const std::string sText = wParam == kSkypeNotRunning ? LoadTranslatedString(IDS_SKYPE_NOT_RUNNING)
                                                         : FormatTranslatedString(IDS_SKYPE_ERROR, int(wParam));
    m_links.ShowMessageBox(this, sText, GetProductName(), MB_ICONINFORMATION);
    return 0;
}

LRESULT CZeriDarevoDlg::OnOutlookImportResult(WPARAM wParam, LPARAM)
{
    TPayloadPtr pContacts = std::move(GetPayload());
    if (wParam == kImportContactsRead) {
        // Unlike the Skype handler, this one drops the contacts as soon as the dialog shows, busy
        // or not.
        if (m_pImports->IsDialogShown(EImportSource::Outlook))
            return 0;
        if (!m_bOutlookImportStarted)
            m_pImports->StartImport(EImportSource::Outlook, EImportContactsMode::ImportOutlook, GetSafeHwnd());
        m_pImports->TakeContacts(EImportSource::Outlook, std::move(pContacts), m_pImports->GetOutlookText());
        return 0;
    }
    CWnd* pDialog = m_pImports->ShowFailedRead(EImportSource::Outlook);
    std::string sText;
    std::string sCaption;
    // The reader may bring its own text and caption; every other failure is shown as Outlook not
    // running.
    if (wParam == kImportErrorWithText) {
        m_pImports->GetOutlookError(sText, sCaption);
    } else {
        sText = LoadTranslatedString(IDS_OUTLOOK_NOT_RUNNING);
        sCaption = GetProductName();
    }
    // Over the dialog, which keeps the front once the message is answered.
    m_links.ShowMessageBox(pDialog != nullptr ? pDialog : this, sText, sCaption, MB_ICONINFORMATION);
    return 0;
}

void CZeriDarevoDlg::CheckTellAFriend()
{
    // An empty name means there is nobody to add.
    const std::string sFriend = m_profile.GetProfileString("TellAFriend", "Username", "");
    if (sFriend.empty())
        return;
    // The import is started in its hidden mode first and then told the name.
    m_pImports->StartImport(EImportSource::TellAFriend, EImportContactsMode::TellAFriendHidden, GetSafeHwnd());
    m_pImports->SetTellAFriendUser(sFriend);
}

} // namespace Zeq::Ng
