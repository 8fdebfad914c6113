/*
 * Holds the state of the contact import dialog: which page shows, which buttons are enabled, what
 * the texts say and which rows are ticked. StartImport takes the mode, fills the pages and chooses
 * the one to show. Rows come in through AddRow, and their ticks sort addresses and numbers into
 * the lists of m_lists. Next asks OnNext which step fits the page and the mode, then starts the
 * matching run. Work outside the dialog, such as cancelling requests, showing profiles or closing,
 * goes through the host. Many methods branch on m_eMode, so it has to be set before the pages are
 * prepared.
 */
#include "ui/import/ImportRun.h"

#include <algorithm>

#include "client/kernel/TranslatedStrings.h"
#include "ui/import/ImportRunText.h"
#include "ui/import/ImportTextIds.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace ImportText;

namespace {

using EMode = EImportContactsMode;

// These ids go to LoadTranslatedString or FormatTranslatedString; for the latter the arguments at
// the call have to fit the placeholders of the text.
constexpr uint32_t IDS_YOU_RECEIVED_CONTACTS = 492;
constexpr uint32_t IDS_ALLOW_ONLINE = 548;
constexpr uint32_t IDS_ADDRESS_NOT_FOUND = 549;
constexpr uint32_t IDS_CAN_SEND = 550;
constexpr uint32_t IDS_IMPORT_CAPTION = 552;
constexpr uint32_t IDS_TELL_A_FRIEND = 553;
constexpr uint32_t IDS_NOT_USING_INFORM = 561;
constexpr uint32_t IDS_ALREADY_USING = 562;
constexpr uint32_t IDS_NOT_USING = 563;
constexpr uint32_t IDS_INFORM_NOW = 564;
constexpr uint32_t IDS_CHARACTERS_USED = 569;
constexpr uint32_t IDS_SKYPEOUT_CONTACTS = 582;
constexpr uint32_t IDS_SKYPE_INVITATION = 583;
constexpr uint32_t IDS_RECEIVING_TITLE = 584;
constexpr uint32_t IDS_SEND_TO_UNKNOWN = 587;
constexpr uint32_t IDS_CAN_SEND_SKYPE = 588;
constexpr uint32_t IDS_RESUME = 592;
constexpr uint32_t IDS_SKYPE_INFO = 598;
// The desktop's address book is read, not Outlook, and asks nothing: the
// steps of Outlook's access question would never come.
constexpr const char* kAddressBookInfo
    = "After you click 'Next', the contacts of your desktop's address book are read.";
constexpr uint32_t IDS_DEFAULT_INVITATION = 363;
constexpr uint32_t IDS_SMS_TITLE = 688;
constexpr uint32_t IDS_SMS_LEGEND = 689;
constexpr uint32_t IDS_SMS_CAPTION = 690;
constexpr uint32_t IDS_DIRECT_CALL_CAPTION = 762;
constexpr uint32_t IDS_DIRECT_CALL_MOBILE = 763;
constexpr uint32_t IDS_DIRECT_CALL_LEGEND = 764;
constexpr uint32_t IDS_DIRECT_CALL_TITLE = 765;

constexpr uint32_t kSkypePicture = 997;
constexpr uint32_t kOutlookPicture = 995;
constexpr uint32_t kIconFoundUser = 777;
constexpr uint32_t kIconKnown = 793;
constexpr uint32_t kIconSkypeOut = 800;
constexpr uint32_t kIconPhone = 841;
constexpr uint32_t kIconMobile = 940;

// Both limits are in characters as CountCharacters counts them, not in bytes.
constexpr int kMessageLimit = 450;
constexpr int kAuthorizationLimit = 255;
// The info icon of a row lies between these x positions.
constexpr int kCheckBoxRight = 20;
// Both bounds are exclusive, so x from 21 to 39 hits the icon.
constexpr int kInfoIconRight = 40;

// ApplyTick tries these in order and stops at the first one it finds in a record.
constexpr const char* kPresenceTags[] = {"<#NA#>", "<#ONLINE#>", "<#OFFLINE#>", "<#AWAY#>"};
constexpr const char* kSkypeOutTag = "<#SKYPEOUT#>";

bool IsOneOf(EMode eMode, std::initializer_list<EMode> modes)
{
    return std::find(modes.begin(), modes.end(), eMode) != modes.end();
}

// The byte offset of character iChar (clamped to the end).
size_t ByteOffset(const std::string& sText, int iChar)
{
    // Steps over whole UTF-8 characters, a first byte and then its continuation bytes (10xxxxxx).
    // In "aéb" character 2 lies at byte 3, because é takes two bytes. A negative iChar gives 0.
    size_t uiAt = 0;
    for (int i = 0; i < iChar && uiAt < sText.size(); ++i) {
        ++uiAt;
        while (uiAt < sText.size() && (static_cast<unsigned char>(sText[uiAt]) & 0xC0) == 0x80)
            ++uiAt;
    }
    return uiAt;
}

} // namespace

CImportRun::CImportRun(IImportRunHost& host) : m_host(host) {}

int CImportRun::CountCharacters(const std::string& sText)
{
    // Continuation bytes are left out, so a character counts once whatever its length: "aé" has
    // three bytes and counts as 2. A "\r\n" counts as 2, which OnMessageReturn relies on.
    return int(std::count_if(
        sText.begin(), sText.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void CImportRun::ShowOnly(bool bInfo, bool bList, bool bMessage)
{
    // The order is info, list, message. The three flags are replaced together, so a page left open
    // before is closed.
    m_pages = {bInfo, bList, bMessage};
}

// Starts a run in the given mode. Several modes look at m_bVisible to tell a dialog that has yet
// to open, which gets its first page, from one already open, which may keep or change its page. A
// mode without a case leaves the run inactive.
void CImportRun::StartImport(EImportContactsMode eMode, const TImportOwner& owner)
{
    m_bAddRunStarted = false;
    m_eMode = eMode;
    m_owner = owner;
    // Both methods read m_eMode, and the message texts also need m_owner, so the assignments come
    // first. The switch below then adds captions and the page to show.
    PrepareListPage();
    PrepareMessagePage();
    m_bActive = true;
    switch (eMode) {
    case EMode::ImportMsnSemiAutomatic:
        CancelSearch();
        // The info flag is not touched, so an info page that is open stays open.
        m_pages.bList = false;
        m_pages.bMessage = false;
        m_bBackEnabled = false;
        m_sCaption = FormatTranslatedString(IDS_IMPORT_CAPTION, "Msn messenger");
        break;
    case EMode::ImportMsnManual:
        CancelSearch();
        // An open message page is kept, so starting this mode again does not send the user back to
        // the list. A hidden dialog still opens on the list, through the next check.
        if (!m_pages.bMessage) {
            ShowOnly(false, true, false);
            m_bNextEnabled = false;
            m_bBackEnabled = false;
        }
        if (!m_bVisible) {
            m_bVisible = true;
            ShowOnly(false, true, false);
        }
        m_sCaption = FormatTranslatedString(IDS_IMPORT_CAPTION, "Msn messenger");
        break;
    case EMode::TellAFriend:
    case EMode::EmailCall:
        CancelSearch();
        if (!m_bVisible) {
            m_bVisible = true;
            ShowOnly(false, false, true);
        }
        m_bBackShown = false;
        m_sCaption = LoadTranslatedString(IDS_TELL_A_FRIEND);
        m_message.sHeading = eMode == EMode::TellAFriend
            ? FormatTranslatedString(IDS_ADDRESS_NOT_FOUND, m_sInviteAddress)
            : LoadTranslatedString(IDS_NOT_USING_INFORM);
        // These modes open on the message page without a list to tick, so the address goes into
        // the invitations here instead of through ApplyTick.
        m_lists[kInvitations].push_back(m_sInviteAddress);
        break;
    case EMode::TellAFriendHidden:
    case EMode::ImportMsnAutomatic:
    case EMode::VCardHidden:
        CancelSearch();
        // The dialog is hidden whether or not hidden modes are allowed; if they are, the run stays
        // active behind it.
        m_bVisible = false;
        if (!m_bHiddenModesAllowed) {
            // Nothing leaves the machine unasked: the run ends here.
            m_bActive = false;
            m_host.PostClose();
        }
        break;
    case EMode::IncomingContacts:
        ShowOnly(false, true, false);
        m_bBackShown = false;
        m_sCaption = LoadTranslatedString(IDS_YOU_RECEIVED_CONTACTS);
        break;
    case EMode::ImportSkypeTool:
    case EMode::ImportOutlook:
        ClearFound();
        PrepareInfoPage();
        // The same call serves both ends of the reading. With the dialog hidden it opens the info
        // page, where Next asks for the reader; with the dialog open it moves on to the list.
        if (m_bVisible) {
            ShowOnly(false, true, false);
        } else {
            m_bVisible = true;
            ShowOnly(true, false, false);
            m_bNextEnabled = true;
            m_bBackEnabled = false;
        }
        m_sCaption = FormatTranslatedString(IDS_IMPORT_CAPTION, eMode == EMode::ImportSkypeTool ? "Skype" : "Outlook");
        break;
    case EMode::SmsContacts:
    case EMode::DirectCallContacts:
        if (!m_bVisible) {
            m_bVisible = true;
            ShowOnly(false, true, false);
        }
        m_bBackShown = false;
        m_sCaption = LoadTranslatedString(eMode == EMode::SmsContacts ? IDS_SMS_CAPTION : IDS_DIRECT_CALL_CAPTION);
        break;
    default:
        m_bActive = false;
        break;
    }
}

// Picks the step for the page shown and the mode. It starts no run itself, but it does have
// effects: it may close the contact profile, post the close or disable Next. The pages are tested
// in the order list, message, info, so if two were marked the earlier one would decide.
EImportNext CImportRun::OnNext()
{
    if (m_pages.bList) {
        switch (m_eMode) {
        case EMode::ImportMsnSemiAutomatic:
        case EMode::ImportMsnManual:
        case EMode::ImportOutlook:
            m_host.CloseContactProfile();
            return EImportNext::AddRun;
        case EMode::IncomingContacts: return EImportNext::ApproveIncoming;
        case EMode::ImportSkypeTool: return EImportNext::SkypeAddRun;
        case EMode::SmsContacts:
        case EMode::DirectCallContacts: return EImportNext::ReturnPicks;
        default: return EImportNext::Nothing;
        }
    }
    if (m_pages.bMessage) {
        switch (m_eMode) {
        case EMode::TellAFriend:
        case EMode::EmailCall:
            if (m_message.bSend)
                return EImportNext::MailRun;
            m_host.PostClose();
            return EImportNext::Close;
        case EMode::IncomingContacts: return EImportNext::SendIncomingAdds;
        default: m_host.PostClose(); return EImportNext::Close;
        }
    }
    if (m_pages.bInfo && (m_eMode == EMode::ImportSkypeTool || m_eMode == EMode::ImportOutlook)) {
        // Disabled so that a second click cannot ask for the reader again while it works;
        // OnReaderFailed enables it for another try.
        m_bNextEnabled = false;
        return m_eMode == EMode::ImportSkypeTool ? EImportNext::StartSkypeImporter : EImportNext::StartOutlookImporter;
    }
    return EImportNext::Nothing;
}

// Carries out the step that OnNext picked. The two importer starts are not handled in this switch
// but just returned, so the caller has to act on them.
EImportNext CImportRun::Next()
{
    const EImportNext eNext = OnNext();
    switch (eNext) {
    case EImportNext::AddRun: StartAddRun(); break;
    case EImportNext::SkypeAddRun: StartSkypeAddRun(); break;
    case EImportNext::ApproveIncoming: ApproveIncoming(); break;
    case EImportNext::ReturnPicks: ReturnPicks(); break;
    case EImportNext::MailRun: StartMailRun(); break;
    case EImportNext::SendIncomingAdds: SendIncomingAdds(); break;
    default: break;
    }
    return eNext;
}

// Leaving the list backwards closes the dialog. From the message page the way leads back to the
// list, but only in the four import modes named here; in the other modes the click does nothing.
void CImportRun::OnBack()
{
    if (m_pages.bList) {
        m_host.PostClose();
    } else if (m_pages.bMessage
        && IsOneOf(m_eMode,
            {EMode::ImportMsnSemiAutomatic, EMode::ImportMsnManual, EMode::ImportSkypeTool, EMode::ImportOutlook})) {
        // Cleared as in StartImport, because the user is back at the step before the add run.
        m_bAddRunStarted = false;
        ShowOnly(false, true, false);
        m_bNextEnabled = true;
        m_bBackEnabled = false;
    }
}

// What is dropped depends on the mode: the search modes cancel their search, the Skype tool mode
// stops its importer, and the incoming mode clears its rows as well. The dialog is hidden in every
// case.
void CImportRun::OnCancel()
{
    m_host.CloseContactProfile();
    switch (m_eMode) {
    case EMode::ImportMsnSemiAutomatic:
    case EMode::ImportMsnManual:
    case EMode::ImportOutlook:
        CancelSearch();
        ClearFound();
        break;
    case EMode::IncomingContacts:
        ClearFound();
        ClearRows();
        break;
    case EMode::ImportSkypeTool:
        m_host.CancelSkypeImporter();
        ClearFound();
        break;
    default: break;
    }
    m_bVisible = false;
}

void CImportRun::CancelSearch()
{
    // An id of 0 stands for no search. The host is asked first, so a request that has already
    // ended is not cancelled.
    if (m_uiSearchQueryId != 0 && m_host.IsRequestPending(m_uiSearchQueryId))
        m_host.CancelRequest(m_uiSearchQueryId);
    // A late answer to the cancelled search no longer matches.
    m_uiSearchQueryId = 0;
}

bool CImportRun::TakesSearchResult(uint64_t wParam) const
{
    // The query id sits in bits 16 to 31 of wParam, and the cast drops what lies above them:
    // 0x00120003 gives 0x12. Without the test against 0, an answer with id 0 would match while no
    // search runs.
    const auto uiQueryId = uint16_t(wParam >> 16);
    return m_uiSearchQueryId != 0 && uiQueryId == m_uiSearchQueryId;
}

bool CImportRun::TakesAddResult(uint64_t wParam) const
{
    // The incoming mode takes an add result whatever its id; the other modes compare ids as the
    // search does.
    if (m_eMode == EMode::IncomingContacts)
        return true;
    const auto uiQueryId = uint16_t(wParam >> 16);
    return m_uiAddQueryId != 0 && uiQueryId == m_uiAddQueryId;
}

bool CImportRun::InsertFound(const TContact& contact)
{
    return m_found.Insert(contact);
}

const TContact* CImportRun::GetContactAt(size_t uiIndex) const
{
    return m_found.GetAt(uiIndex);
}

void CImportRun::AddRow(TImportRow row)
{
    m_rows.push_back(std::move(row));
    RowsChanged();
    // The row was moved into m_rows, so the stored one is used from here on. While the list is
    // filling, ApplyTick returns at once, and a row added ticked does not reach the pick lists
    // this way.
    if (m_rows.back().bTicked)
        ApplyTick(m_rows.back(), true);
}

// Modes in which a tick also changes the lists of m_lists. In the others, such as
// IncomingContacts, it is no more than a flag on the row.
bool CImportRun::HasTickRules() const
{
    return IsOneOf(m_eMode,
        {EMode::ImportMsnSemiAutomatic, EMode::ImportMsnManual, EMode::ImportSkypeTool, EMode::ImportMsnAutomatic,
            EMode::ImportOutlook, EMode::SmsContacts, EMode::DirectCallContacts});
}

// An unchanged tick returns early, which keeps ApplyTick from entering the same address twice.
// SelectAll depends on this, since it also calls here for rows that are already ticked.
void CImportRun::SetTick(size_t uiRow, bool bTicked)
{
    if (uiRow >= m_rows.size() || m_rows[uiRow].bTicked == bTicked)
        return;
    m_rows[uiRow].bTicked = bTicked;
    RowsChanged();
    if (!HasTickRules())
        return;
    m_host.CloseContactProfile();
    if (!m_list.bFilling)
        ApplyTick(m_rows[uiRow], bTicked);
}

// Enters a ticked row into the list that fits the mode and takes an unticked one out again. Both
// halves must use the same form of the text, or unticking leaves the entry behind. Outside the
// Skype tool mode that is the BracketedValue for invitations, adds and phone-to-phone picks, and
// the whole row text for phone entries and SMS picks.
void CImportRun::ApplyTick(const TImportRow& row, bool bTicked)
{
    if (!HasTickRules() || m_list.bFilling)
        return;
    const bool bSkype = m_eMode == EMode::ImportSkypeTool;
    if (!bTicked) {
        const std::string sKey = bSkype ? row.sText : BracketedValue(row.sText);
        const std::string sSecond = bSkype ? std::string() : row.sText;
        // The row does not remember which list its tick chose, so the removal tries the five lists
        // that a tick can fill.
        RemoveFirst(m_lists[kInvitations], sKey);
        RemoveFirst(m_lists[kToAdd], sKey);
        RemoveFirst(m_lists[kDirectCallPicks], sKey);
        RemoveFirst(m_lists[kPhoneEntries], sSecond);
        RemoveFirst(m_lists[kSmsPicks], sSecond);
        return;
    }
    if (bSkype) {
        // A record still carries its tag while the row holds the text without it, so the tag is
        // cut out before comparing. "<#AWAY#>Ann" matches the row "Ann" and goes into the
        // invitations; "<#SKYPEOUT#>Ann" matches it too and goes into the list to add.
        for (const std::string& sRecord : m_lists[kSkypeRecords]) {
            for (const char* pszTag : kPresenceTags) {
                if (const size_t uiAt = sRecord.find(pszTag); uiAt != std::string::npos) {
                    // The erase changes sRest in place and returns it, so the text compared is
                    // also the text pushed.
                    if (std::string sRest = sRecord; sRest.erase(uiAt, std::char_traits<char>::length(pszTag)) == row.sText)
                        m_lists[kInvitations].push_back(sRest);
                    // Stops at the first tag found, whether the text matched or not, so one record
                    // gives at most one invitation.
                    break;
                }
            }
            if (const size_t uiAt = sRecord.find(kSkypeOutTag); uiAt != std::string::npos) {
                if (std::string sRest = sRecord; sRest.erase(uiAt, std::char_traits<char>::length(kSkypeOutTag)) == row.sText)
                    m_lists[kToAdd].push_back(sRest);
            }
        }
    } else if (m_eMode == EMode::SmsContacts) {
        m_lists[kSmsPicks].push_back(row.sText);
    } else if (m_eMode == EMode::DirectCallContacts) {
        m_lists[kDirectCallPicks].push_back(BracketedValue(row.sText));
    } else {
        const std::string sAddress = BracketedValue(row.sText);
        // No entry for the address means an invitation, and an entry whose e-mail equals it means
        // an add. An entry found in some other way goes in as a phone entry, with the whole row
        // text.
        const TContact* pEntry = m_found.FindByAddress(sAddress);
        if (pEntry == nullptr)
            m_lists[kInvitations].push_back(sAddress);
        else if (pEntry->email == sAddress)
            m_lists[kToAdd].push_back(sAddress);
        else
            m_lists[kPhoneEntries].push_back(row.sText);
    }
}

// Splits a click by its x position: below 20 is the box, 21 to 39 the info icon, and further right
// the text. At exactly 20 no tick changes, as the comparisons are strict. In the modes handled
// here a click outside the rows still closes the open profile.
void CImportRun::OnRowClick(int iRow, int iX)
{
    const bool bRow = iRow >= 0 && size_t(iRow) < m_rows.size();
    if (m_eMode == EMode::IncomingContacts) {
        m_host.CloseContactProfile();
        if (bRow && iX > kCheckBoxRight && iX < kInfoIconRight) {
            // Incoming rows find their contact by the key stored in the row, and clicks in this
            // mode do not change ticks here.
            if (const TContact* pEntry = m_found.Find(m_rows[size_t(iRow)].sEntryKey))
                m_host.ShowContactProfile(*pEntry);
        }
        return;
    }
    if (!HasTickRules())
        return;
    m_host.CloseContactProfile();
    if (!bRow)
        return;
    const size_t uiRow = size_t(iRow);
    // The index only tells whether there is an entry at this place; the profile to show is looked
    // up by e-mail address. Without an entry at the index, a click at x = 30 falls through and
    // counts as one on the text.
    if (GetContactAt(uiRow) != nullptr && iX > kCheckBoxRight && iX < kInfoIconRight) {
        const std::string sAddress = BracketedValue(m_rows[uiRow].sText);
        if (const TContact* pEntry = m_found.FindIf([&](const TContact& contact) { return contact.email == sAddress; }))
            m_host.ShowContactProfile(*pEntry);
        return;
    }
    const bool bSingle = m_eMode == EMode::DirectCallContacts && m_rows.size() > 1;
    if (iX > kCheckBoxRight) {
        // With several phone-to-phone rows a click on the text selects instead of toggling. The
        // clicked row is unticked with the rest and then ticked again, so clicking it twice leaves
        // it ticked.
        if (bSingle) {
            for (size_t i = 0; i < m_rows.size(); ++i)
                SetTick(i, false);
            SetTick(uiRow, true);
        } else {
            SetTick(uiRow, !m_rows[uiRow].bTicked);
        }
    } else if (iX < kCheckBoxRight) {
        OnBoxToggled(uiRow, !m_rows[uiRow].bTicked);
    }
}

// bTicked is ignored when one number has to be chosen from several rows, so a click on the box
// cannot leave that list without a pick. With a single row the box can be ticked and unticked.
void CImportRun::OnBoxToggled(size_t uiRow, bool bTicked)
{
    if (uiRow >= m_rows.size())
        return;
    // Phone-to-phone takes one number: the box clicked ends ticked alone.
    if (m_eMode == EMode::DirectCallContacts && m_rows.size() > 1) {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (i != uiRow)
                SetTick(i, false);
        }
        SetTick(uiRow, true);
        return;
    }
    SetTick(uiRow, bTicked);
}

// Goes through SetTick row by row, so the pick lists follow the ticks.
void CImportRun::SelectAll(bool bTick)
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        SetTick(i, bTick);
}

// Returns true just when the filling is to go on: the first click pauses and gives false, the next
// one resumes and gives true.
bool CImportRun::OnPause()
{
    // Pause is a button of the list page, which a hidden run never shows.
    if (!m_bVisible)
        return false;
    if (!m_list.bPaused) {
        m_list.bPaused = true;
        m_list.sPauseText = LoadTranslatedString(IDS_RESUME);
        return false;
    }
    m_list.bPaused = false;
    m_list.sPauseText = LoadTranslatedString(IDS_PAUSE);
    // Filling starts again, so the list and its buttons are locked. bFilling also holds back
    // ApplyTick, so a tick set meanwhile does not change the pick lists.
    m_list.bListEnabled = false;
    m_list.bFilling = true;
    m_list.bSelectAllEnabled = false;
    m_list.bDeselectAllEnabled = false;
    m_bNextEnabled = false;
    m_bBackEnabled = false;
    return true;
}

// A wParam of 0 opens the bar with lParam as its range; other values move it on by one. The range
// is clamped, so 70000 becomes 65535 and -1 becomes 0, and steps beyond the range are ignored.
void CImportRun::OnReaderProgress(uint64_t wParam, int64_t lParam)
{
    if (wParam == 0) {
        m_info.bProgressShown = true;
        m_info.iProgressRange = int(std::clamp<int64_t>(lParam, 0, 65535));
        m_info.iProgress = 0;
    } else if (m_info.iProgress < m_info.iProgressRange) {
        ++m_info.iProgress;
    }
}

// Brings the dialog back and, on the info page, hides the bar and enables Next again after OnNext
// disabled it. If another page is open, its state is left alone.
void CImportRun::OnReaderFailed()
{
    m_bVisible = true;
    if (!m_pages.bInfo)
        return;
    m_info.bProgressShown = false;
    m_info.iProgress = 0;
    m_bNextEnabled = true;
}

void CImportRun::PrepareInfoPage()
{
    if (m_eMode == EMode::ImportSkypeTool) {
        m_info.sText = LoadTranslatedString(IDS_SKYPE_INFO);
        m_info.uiPicture = kSkypePicture;
    } else if (m_eMode == EMode::ImportOutlook) {
        m_info.sText = kAddressBookInfo;
        m_info.uiPicture = kOutlookPicture;
    }
    m_info.bProgressShown = false;
    m_info.iProgress = 0;
}

// Sets texts, icons and buttons of the list page for the mode. The page is kept between runs and a
// branch writes just some of its fields, so what a branch does not name stays as it was. A new
// mode has to set or clear each field it depends on.
void CImportRun::PrepareListPage()
{
    TListPage& page = m_list;
    const std::string sProduct = GetProductName();
    // The clear helper stores an empty text with its flag off, the set helper a text with its flag
    // on.
    auto clear = [&page](std::initializer_list<uint32_t> ids) {
        for (uint32_t uiId : ids)
            page.texts[uiId] = {std::string(), false};
    };
    auto set = [&page](uint32_t uiId, std::string sText) { page.texts[uiId] = {std::move(sText), true}; };
    if (m_eMode != EMode::DirectCallContacts)
        page.bInfoRowsShown = false;
    switch (m_eMode) {
    case EMode::ImportMsnSemiAutomatic:
    case EMode::ImportMsnManual:
    case EMode::ImportMsnAutomatic:
        page.sTitle = FormatTranslatedString(IDS_RECEIVING_TITLE, sProduct, "MSN-messenger");
        clear({1401});
        set(1396, FormatTranslatedString(IDS_ALREADY_USING, sProduct));
        clear({1395, 1398, 1403});
        page.icons[1392] = kIconFoundUser;
        page.icons[1393] = kIconKnown;
        break;
    case EMode::ImportOutlook: {
        page.sTitle = FormatTranslatedString(IDS_RECEIVING_TITLE, sProduct, "Outlook");
        clear({1401});
        set(1396, FormatTranslatedString(IDS_ALREADY_USING, sProduct));
        // The text of 1398 moves to 1395 before the clear below empties 1398. When this mode is
        // prepared a second time 1398 is already empty, and the check keeps that from overwriting
        // 1395.
        if (const TLegendText& text = page.texts[1398]; !text.sText.empty())
            page.texts[1395] = text;
        clear({1398, 1403});
        page.icons[1392] = kIconFoundUser;
        page.icons[1393] = kIconKnown;
        page.icons[1394] = kIconPhone;
        break;
    }
    case EMode::ImportSkypeTool:
        page.sTitle = FormatTranslatedString(IDS_SKYPE_LIST_TITLE, sProduct, "Skype");
        clear({1401});
        set(1396, LoadTranslatedString(IDS_SKYPEOUT_CONTACTS));
        clear({1397, 1395, 1398, 1403});
        page.icons[1392] = kIconSkypeOut;
        break;
    case EMode::SmsContacts:
        page.sTitle = LoadTranslatedString(IDS_SMS_TITLE);
        clear({1401});
        set(1396, LoadTranslatedString(IDS_SMS_LEGEND));
        clear({1397, 1395, 1398, 1403});
        page.icons[1392] = kIconMobile;
        page.bSeparatorEnabled = true;
        page.bSelectAllEnabled = true;
        page.bDeselectAllEnabled = true;
        page.bAddPhoneShown = true;
        break;
    case EMode::DirectCallContacts:
        page.sTitle = LoadTranslatedString(IDS_DIRECT_CALL_TITLE);
        page.bInfoRowsShown = true;
        set(1401, LoadTranslatedString(IDS_DIRECT_CALL_LEGEND));
        set(1403, LoadTranslatedString(IDS_DIRECT_CALL_MOBILE));
        clear({1396, 1397, 1395, 1398});
        page.icons[1400] = kIconPhone;
        page.icons[1402] = kIconMobile;
        page.bSeparatorEnabled = false;
        page.bSeparatorShown = false;
        // SelectAll would tick several rows, while the click handlers allow one pick among several
        // in this mode, so its buttons are hidden.
        page.bSelectButtonsShown = false;
        page.bPauseShown = false;
        page.bAddPhoneShown = false;
        break;
    case EMode::IncomingContacts:
        clear({1401});
        set(1396, FormatTranslatedString(IDS_ALREADY_USING, sProduct));
        set(1397, FormatTranslatedString(IDS_NOT_USING, sProduct));
        clear({1395, 1398, 1403});
        page.icons[1392] = kIconFoundUser;
        page.icons[1393] = kIconPhone;
        page.bSelectAllEnabled = true;
        page.bDeselectAllEnabled = true;
        break;
    default: page.sTitle.clear(); break;
    }
}

// The tags are replaced one after another, so a value put in early is searched by the later
// passes. The display name goes in last, and tag-like text inside it stays as it is.
std::string CImportRun::FillTags(std::string sText) const
{
    ReplaceAll(sText, "[website]", GetWwwUrl());
    ReplaceAll(sText, "[label]", GetProductName());
    ReplaceAll(sText, "[username]", m_owner.sUserName);
    ReplaceAll(sText, "[displayname]", m_owner.sDisplayName);
    return sText;
}

// The host's text is preferred; the translated default steps in when the host reports none or
// gives an empty one. The tags are filled in either way.
std::string CImportRun::InvitationText() const
{
    std::string sText;
    if (!m_host.GetTellAFriendText(sText) || sText.empty())
        sText = LoadTranslatedString(IDS_DEFAULT_INVITATION);
    return FillTags(std::move(sText));
}

void CImportRun::PrepareMessagePage()
{
    TMessagePage& page = m_message;
    const std::string sProduct = GetProductName();
    switch (m_eMode) {
    case EMode::ImportMsnSemiAutomatic:
    case EMode::ImportMsnManual:
    case EMode::ImportOutlook:
        page.sText = InvitationText();
        page.bSend = false;
        page.sHeading = FormatTranslatedString(IDS_INFORM_NOW, sProduct);
        page.bHeadingBold = true;
        page.sExplanation = FormatTranslatedString(IDS_CAN_SEND, sProduct, "an email", sProduct);
        page.iLimit = kMessageLimit;
        break;
    case EMode::TellAFriend:
    case EMode::EmailCall:
        page.sText = InvitationText();
        // Nothing is mailed unless the user ticks the box.
        page.bSend = false;
        // No heading is set in this branch: StartImport writes it afterwards, as it differs
        // between the two modes and may name the invited address.
        page.bHeadingBold = true;
        page.sExplanation = LoadTranslatedString(IDS_NOT_USING_INFORM);
        page.iLimit = kMessageLimit;
        break;
    case EMode::IncomingContacts:
        page.bWritable = true;
        page.sText = LoadTranslatedString(IDS_ALLOW_ONLINE);
        page.bCheckShown = false;
        // UpdateCounter and OnMessageReturn read the limit from the page, so they follow the
        // shorter one here without knowing the mode.
        page.iLimit = kAuthorizationLimit;
        page.bExplanationShown = false;
        break;
    case EMode::ImportSkypeTool: {
        std::string sDownload = GetClientUrl();
        // The download address is the client address with that word swapped; an address without
        // "client" stays unchanged.
        ReplaceAll(sDownload, "client", "download");
        page.sText = FormatTranslatedString(IDS_SKYPE_INVITATION, sProduct, sProduct, sDownload, "en",
            m_owner.sUserName, sProduct, m_owner.sUserName);
        page.bSend = false;
        page.sHeading = FormatTranslatedString(IDS_INFORM_NOW, sProduct);
        page.bHeadingBold = true;
        page.sExplanation = FormatTranslatedString(IDS_CAN_SEND_SKYPE, sProduct, "a message", sProduct);
        page.sCheckText = FormatTranslatedString(IDS_SEND_TO_UNKNOWN, "message");
        page.iLimit = kMessageLimit;
        break;
    }
    // Keeps the page as it was, unlike the default, which empties the heading and the explanation.
    case EMode::ImportMsnAutomatic: break;
    default:
        page.sHeading.clear();
        page.sExplanation.clear();
        break;
    }
}

void CImportRun::OnMessageEdited(const std::string& sText)
{
    m_message.sText = sText;
    // Only a writable edit holding the default text starts empty: a
    // read-only one keeps what is to be sent.
    if (m_message.bWritable) {
        // The default as shown, with its tags filled in.
        const std::string sDefault = FillTags(LoadTranslatedString(IDS_DEFAULT_INVITATION));
        const std::string sAllow = LoadTranslatedString(IDS_ALLOW_ONLINE);
        // The search is for a part, not for equality, so the text is emptied even when more words
        // stand around the default. The empty checks are needed because an empty string is found
        // in any text and would clear every edit.
        if ((!sDefault.empty() && sText.find(sDefault) != std::string::npos)
            || (!sAllow.empty() && sText.find(sAllow) != std::string::npos))
            m_message.sText.clear();
    }
    // Comes after the clearing, so the counter matches the text that is kept.
    UpdateCounter();
}

void CImportRun::UpdateCounter()
{
    m_message.bCounterShown = true;
    m_message.sCounter =
        FormatTranslatedString(IDS_CHARACTERS_USED, CountCharacters(m_message.sText), m_message.iLimit);
}

// Inserts a line break at the caret, with both positions counted in characters. On false neither
// the text nor iNewCaret is written.
bool CImportRun::OnMessageReturn(int iCaret, int& iNewCaret)
{
    // The break adds two characters and has to leave the text below the limit. With a limit of
    // 450, a text of 447 grows to 449, while one of 448 is refused.
    if (CountCharacters(m_message.sText) >= m_message.iLimit - 2)
        return false;
    // insert works in bytes, so the caret is converted first; otherwise the break could split a
    // character of several bytes.
    m_message.sText.insert(ByteOffset(m_message.sText, iCaret), "\r\n");
    iNewCaret = iCaret + 2;
    UpdateCounter();
    return true;
}

} // namespace Zeq::Ng
