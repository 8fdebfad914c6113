// The search run of the import dialog: the readers' records become search
// entries and phone rows, the addresses are searched one at a time, and the
// users found are listed.
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "framework/core/ZeqBase.h"
#include "ui/app/base/AppTexts.h"
#include "ui/import/ImportRun.h"
#include "ui/import/ImportRunText.h"
#include "ui/import/ImportTextIds.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace ImportText;

namespace {

using EMode = EImportContactsMode;

constexpr uint32_t IDS_CONTACTS_LISTED = 653;

constexpr uint16_t kStatusNoAnswer = 1;
constexpr uint16_t kResultFound = 1;
// Counts repeats, not attempts: the first and second temporary failure of an address each arm the
// timer for another try, and the third moves on, so an address in a list run is sent at most three
// times.
constexpr int kMaxSearchRetries = 2;

// Only these four codes let OnSearchResult wait and try again. Any other code except kResultFound
// sends the list and vCard runs on to the next entry at once.
bool IsTemporaryFailure(uint32_t uiResult)
{
    return uiResult == 4 || uiResult == 5 || uiResult == 14 || uiResult == 29;
}

// A null answer, or one without a V1 result, gives 0. That is neither kResultFound nor a temporary
// failure, so such an answer can neither list a user nor start a retry.
uint32_t ResultOf(const CVoipSignalingMessageV2* pAnswer)
{
    return pAnswer != nullptr && pAnswer->HasResultV1 ? pAnswer->ResultV1.uiResultCode : 0;
}

std::string DisplayNameOf(const TImportRecord& record)
{
    TContact names;
    names.firstName = record.sFirstName;
    names.middleName = record.sMiddleName;
    names.lastName = record.sLastName;
    names.company = record.sCompany;
    // The full name goes in as the user name, beside the separate name parts. ParseRecord compares
    // the formatted result with sFullName to choose the form of the search entry.
    names.userName = record.sFullName;
    std::string sName;
    FormatContactDescription(sName, names, "FMLC");
    return sName;
}

} // namespace

// Empties what one run builds up before the next set of records is taken in. The list of known
// non-users is not among the lists cleared here. The list page stays disabled until FinishSearch
// enables it again.
void CImportRun::ClearRunLists()
{
    m_list.bListEnabled = false;
    ClearRows();
    m_searchList.clear();
    for (EList eList : {kSkypeRecords, kToAdd, kPhoneEntries, kInvitations})
        m_lists[eList].clear();
    ClearFound();
    m_info.bProgressShown = false;
    m_info.iProgress = 0;
}

// The cases fall through on purpose: the semi-automatic mode asks ReadAndSetDoNotImport first,
// then shares the page set-up with Outlook, and both go on into the manual mode's parsing and
// search. The automatic mode has its own branch, as it shows no page and makes no phone rows.
void CImportRun::AddImportedRecords(const std::vector<TImportRecord>& records)
{
    switch (m_eMode) {
    case EMode::ImportMsnSemiAutomatic:
        if (ReadAndSetDoNotImport())
            return;
        [[fallthrough]];
    case EMode::ImportOutlook:
        m_bVisible = true;
        ShowOnly(false, true, false);
        m_list.bSelectAllEnabled = true;
        m_list.bDeselectAllEnabled = true;
        m_bNextEnabled = true;
        m_bBackEnabled = false;
        m_host.BringToFront();
        [[fallthrough]];
    case EMode::ImportMsnManual:
        if (!m_bActive) {
            m_host.PostClose();
            return;
        }
        // Clearing comes before the check for empty records, so a read that found nothing leaves
        // an empty list and not the rows of an earlier read. An empty read neither closes the
        // dialog nor starts a search.
        ClearRunLists();
        if (records.empty())
            return;
        if (!m_host.IsLoggedOn()) {
            AbortNotLoggedOn();
            return;
        }
        m_list.bFilling = true;
        for (size_t i = 0; i < records.size(); ++i) {
            // ParseRecord hands this index to SetRecordOf with each phone contact it lists, which
            // ties the contact's final name to the record it came from. It must be set before each
            // call.
            m_uiParsedRecord = i;
            ParseRecord(records[i]);
        }
        m_list.bPauseShown = true;
        m_list.bPaused = false;
        m_list.sPauseText = LoadTranslatedString(IDS_PAUSE);
        StartSearchRun(m_searchList.size());
        break;
    case EMode::ImportMsnAutomatic:
        if (!m_bActive) {
            m_host.PostClose();
            return;
        }
        if (ReadAndSetDoNotImport())
            return;
        ClearRunLists();
        if (records.empty())
            return;
        if (!m_host.IsLoggedOn()) {
            AbortNotLoggedOn();
            return;
        }
        // Each record becomes one entry here, without ParseRecord: numbers give no phone rows and
        // equal entries are not merged. The list therefore has exactly records.size() entries, the
        // count given to StartSearchRun.
        for (const TImportRecord& record : records)
            m_searchList.push_back(ToTaggedText(record));
        m_list.bFilling = true;
        StartSearchRun(records.size());
        break;
    default: break;
    }
}

// Serves only the hidden vCard mode. The names are kept as they are, without brackets, and
// SearchNext walks them with m_uiVCardIndex instead of m_uiSearchIndex. With no names it returns
// without a close; with names, the close comes when SearchNext runs out of them.
void CImportRun::AddSearchNames(const std::vector<std::string>& names)
{
    if (m_eMode != EMode::VCardHidden)
        return;
    if (!m_bActive) {
        m_host.PostClose();
        return;
    }
    m_searchList.clear();
    if (names.empty())
        return;
    if (!m_host.IsLoggedOn()) {
        AbortNotLoggedOn();
        return;
    }
    m_searchList = names;
    m_uiVCardIndex = 0;
    m_uiLastTakenQueryId = 0;
    SearchNext();
}

void CImportRun::StartSearchRun(size_t uiEntries)
{
    m_uiSearchIndex = 0;
    m_iSearchRetries = 0;
    m_list.bProgressShown = true;
    m_list.iProgress = 0;
    // The range is one more than the number of entries: three entries give a range of 4, and the
    // bar stands at 3 when the last one is done. The cap keeps the range within 16 bits, and the
    // steps in SearchNext and AdvanceSearch stop at it.
    m_list.iProgressRange = int(std::min<size_t>(uiEntries + 1, 65535));
    UpdateCount();
    // The history has to be loaded before the first search, because GetCurrentSearchAddress checks
    // each entry against the known non-users.
    LoadImportHistory();
    m_uiLastTakenQueryId = 0;
    // An empty search list is allowed: SearchNext finds no address, steps past the end and calls
    // FinishSearch, so the run still ends properly.
    SearchNext();
}

void CImportRun::ParseRecord(const TImportRecord& record)
{
    std::string sName = DisplayNameOf(record);
    if (record.numbers.empty()) {
        if (record.sEmail.empty())
            return;
        const std::string sEntry = !record.sFullName.empty() && sName == record.sFullName
            ? ToTaggedText(record)
            : sName + "<" + record.sEmail + ">";
        if (!Contains(m_searchList, sEntry))
            m_searchList.push_back(sEntry);
        return;
    }
    // A contact needs a name to be listed under, so the address stands in for it, or else the
    // first number. That number exists, because records without numbers have returned above.
    if (sName.empty())
        sName = !record.sEmail.empty() ? record.sEmail : record.numbers.front().sNumber;
    if (!record.sEmail.empty())
        m_searchList.push_back(sName + "<" + record.sEmail + ">");
    for (const TImportNumber& number : record.numbers) {
        TContact contact;
        contact.kind = TContact::kPhone;
        contact.userName = sName;
        contact.firstName = record.sFirstName;
        contact.middleName = record.sMiddleName;
        contact.lastName = record.sLastName;
        contact.company = record.sCompany;
        contact.numbers[0] = number.sNumber;
        contact.numberTypes[0] = GetNumberTagType(number.eTag);
        // InsertContact can change contact.userName to keep names apart: the second number of "Ann
        // Lee" is listed as "Ann Lee1". So everything below must use contact.userName and not
        // sName. A number that is refused gets no row and no entry, and the loop goes on with the
        // next one.
        if (!InsertContact(contact, false)) {
            CZeqBase::GetInstance().Trace(
                "Contacts import: a number not listed: more than %zu under one name, or a name too long",
                kMaxSameName);
            continue;
        }
        SetRecordOf(contact.userName, m_uiParsedRecord);
        // The entry names the row it stands for, so that the add run finds
        // the row again even when another record had the same name.
        const std::string sEntry = contact.userName + "<" + number.sNumber + ">";
        TImportRow row;
        row.sText = sEntry;
        row.eImage = EImportImage::PhoneEntry;
        row.bTicked = true;
        AddRow(std::move(row));
        UpdateCount();
        m_lists[kPhoneEntries].push_back(sEntry);
        // Phone entries go into the search list as well, though a number is not a valid mail
        // address. SearchNext passes over them without a request, but each still counts as one
        // step of the progress bar.
        m_searchList.push_back(sEntry);
    }
}

// False means that the entry is not to be searched: the index is past the end, or the entry is a
// known non-user. In the second case sAddress has been filled all the same, so callers must go by
// the return value.
bool CImportRun::GetCurrentSearchAddress(std::string& sAddress) const
{
    if (m_uiSearchIndex >= m_searchList.size())
        return false;
    const std::string& sEntry = m_searchList[m_uiSearchIndex];
    sAddress = BracketedValue(sEntry);
    const CTextList& known = m_lists[kKnownNonUsers];
    // The history holds addresses: an entry is passed over by its address.
    return !Contains(known, sEntry) && !Contains(known, sAddress);
}

bool CImportRun::SendSearch(const std::string& sAddress)
{
    // Answers of an earlier search never come in between.
    CancelSearch();
    CVoipSignalingMessageV2::IESearchInfoV3 search;
    search.iValue = 4;
    search.sText1 = sAddress;
    search.uiValue1 = 0;
    search.uiValue2 = 0;
    search.uiByte = 0;
    search.iValue1 = 0;
    search.iValue2 = -1;
    search.bFlag = true;
    return m_host.SearchUsersV3(m_uiSearchQueryId, search);
}

// Sends the next search that can be sent, or ends the run. It returns with one request under way,
// and OnSearchResult or the retry timer brings control back here. Entries that are passed over are
// handled in the loop, so a long row of them does not deepen the call stack.
void CImportRun::SearchNext()
{
    if (m_eMode == EMode::VCardHidden) {
        while (m_uiVCardIndex < m_searchList.size()) {
            // The index moves on before the request goes out, so a later call to SearchNext takes
            // the following name. No separate advance is needed in the vCard mode, which is why
            // OnSearchResult calls SearchNext there and AdvanceSearch in the list modes.
            const std::string sEntry = m_searchList[m_uiVCardIndex++];
            if (!sEntry.empty() && IsValidEmailAddress(sEntry)) {
                if (!SendSearch(sEntry))
                    AbortNotLoggedOn();
                return;
            }
        }
        m_host.PostClose();
        return;
    }
    for (;;) {
        // The pause is checked before the entry is taken. m_uiSearchIndex stays on the entry not
        // yet searched, and FinishSearch shows what has been found so far.
        if (m_list.bPaused) {
            FinishSearch();
            return;
        }
        std::string sAddress;
        if (GetCurrentSearchAddress(sAddress) && !sAddress.empty() && IsValidEmailAddress(sAddress)) {
            if (SendSearch(sAddress))
                return;
            // A request that could not be sent ends the run only when the user is logged off.
            // Otherwise just this entry is passed over.
            if (!m_host.IsLoggedOn()) {
                AbortNotLoggedOn();
                return;
            }
        }
        // Passed over: the next entry, without a request.
        if (m_list.iProgress < m_list.iProgressRange)
            ++m_list.iProgress;
        m_iSearchRetries = 0;
        if (++m_uiSearchIndex >= m_searchList.size()) {
            FinishSearch();
            return;
        }
        if (!m_host.IsLoggedOn()) {
            AbortNotLoggedOn();
            return;
        }
    }
}

// Leaves the current entry for good in a list run. The retry count belongs to one address and
// starts again at 0 for the next. A retry must call SearchNext instead, which keeps the index.
void CImportRun::AdvanceSearch()
{
    if (m_list.iProgress < m_list.iProgressRange)
        ++m_list.iProgress;
    m_iSearchRetries = 0;
    if (++m_uiSearchIndex >= m_searchList.size())
        FinishSearch();
    else if (m_host.IsLoggedOn())
        SearchNext();
    else
        AbortNotLoggedOn();
}

void CImportRun::OnSearchResult(uint64_t wParam, const CVoipSignalingMessageV2* pAnswer)
{
    if (!TakesSearchResult(wParam))
        return;
    // The upper 16 bits carry the query id and the lower 16 the status: 0x00070001 is query 7 with
    // status 1, which counts as no answer.
    const auto uiQueryId = uint16_t(wParam >> 16);
    const auto uiStatus = uint16_t(wParam & 0xFFFF);
    const uint32_t uiResult = ResultOf(pAnswer);
    const bool bAnswer = uiStatus != kStatusNoAnswer && pAnswer != nullptr;
    const bool bList = bAnswer && pAnswer->HasUserInfoV2List && !pAnswer->UserInfoV2List.empty();
    const bool bSingle = bAnswer && !bList && pAnswer->HasUserInfoV2;
    switch (m_eMode) {
    case EMode::ImportMsnSemiAutomatic:
    case EMode::ImportMsnManual:
    case EMode::ImportMsnAutomatic:
    case EMode::ImportOutlook:
    case EMode::VCardHidden: {
        const bool bVCard = m_eMode == EMode::VCardHidden;
        if (!bAnswer) {
            CancelSearch();
            bVCard ? SearchNext() : AdvanceSearch();
            return;
        }
        if (uiResult == kResultFound) {
            m_iSearchRetries = 0;
            if (m_uiLastTakenQueryId != 0) {
                if (m_uiLastTakenQueryId == uiQueryId) {
                    // The same search answered again: its user is listed.
                    bVCard ? SearchNext() : AdvanceSearch();
                    return;
                }
                m_uiLastTakenQueryId = 0;
            }
            if (!bList && !bSingle) {
                bVCard ? SearchNext() : AdvanceSearch();
                return;
            }
            // After a list answer the run stays on its entry and remembers the query. When the
            // same query answers again, the branch above moves on without listing the user twice.
            // The id 0 means that no such answer is remembered.
            m_uiLastTakenQueryId = bList ? uiQueryId : 0;
            TContact contact;
            UserInfoToContactOf(*pAnswer, bList, contact);
            if (!bVCard) {
                OnUserFound(std::move(contact));
            } else if (!m_host.IsContact(contact.userName, TContact::kAccount)) {
                // Its search is done: only the add stays in flight.
                CancelSearch();
                SendAdd(contact);
            } else {
                SearchNext();
            }
            return;
        }
        if (IsTemporaryFailure(uiResult)) {
            if (++m_iSearchRetries > kMaxSearchRetries)
                bVCard ? SearchNext() : AdvanceSearch();
            else
                m_host.SetTimer(EImportContactsTimer::SearchContactTimer,
                    GetTimerIntervalMs(EImportContactsTimer::SearchContactTimer));
            return;
        }
        bVCard ? SearchNext() : AdvanceSearch();
        return;
    }
    case EMode::TellAFriendHidden:
        if (!bAnswer) {
            CancelSearch();
        } else if (uiResult == kResultFound && (bList || bSingle)) {
            TContact contact;
            UserInfoToContactOf(*pAnswer, bList, contact);
            // Only the account whose name equals the address asked for is added. The address is
            // cleared once the add has been sent, so a repeated answer for that name does not send
            // a second one.
            if (!m_host.IsContact(contact.userName, TContact::kAccount) && contact.userName == m_sTellAFriendAddress) {
                CancelSearch();
                SendAdd(contact);
                m_sTellAFriendAddress.clear();
            }
        }
        return;
    default: return;
    }
}

void CImportRun::OnUserFound(TContact contact)
{
    if (m_uiSearchIndex >= m_searchList.size())
        return;
    const std::string sEntry = m_searchList[m_uiSearchIndex];
    const std::string sAddress = BracketedValue(sEntry);
    if (!IsValidEmailAddress(sAddress))
        return;
    contact.email = sAddress;
    InsertContact(contact, false);
    if (Contains(m_lists[kInvitations], sEntry))
        return;
    TImportRow row;
    row.sText = sEntry;
    if (m_host.IsContact(contact.userName, TContact::kAccount)) {
        row.eImage = EImportImage::KnownContact;
        row.bTicked = false;
    } else {
        m_lists[kToAdd].push_back(sAddress);
        row.eImage = EImportImage::FoundUser;
        row.bTicked = true;
    }
    AddRow(std::move(row));
    UpdateCount();
}

void CImportRun::FinishSearch()
{
    // The kernel keeps a search until it is cancelled: the last one too.
    CancelSearch();
    m_list.bFilling = false;
    SortRows(true);
    m_list.bListEnabled = true;
    m_list.bProgressShown = false;
    // After a pause, entries are still left, so the button stays for the resume. It goes only when
    // the whole list has been walked.
    if (m_uiSearchIndex >= m_searchList.size())
        m_list.bPauseShown = false;
    m_list.sTitle = FormatTranslatedString(
        IDS_SKYPE_LIST_TITLE, GetProductName(), m_eMode == EMode::ImportOutlook ? "Outlook" : "MSN-Messenger");
    // The automatic run goes straight to adding and leaves before the code below that would show
    // the list page and bring the dialog to the front.
    if (m_eMode == EMode::ImportMsnAutomatic) {
        StartAutomaticAdd();
        return;
    }
    if (!m_bVisible) {
        m_bVisible = true;
        ShowOnly(false, true, false);
    }
    m_list.bSelectAllEnabled = true;
    m_list.bDeselectAllEnabled = true;
    m_bNextEnabled = true;
    m_bBackEnabled = false;
    m_host.BringToFront();
}

void CImportRun::AbortNotLoggedOn()
{
    // Only an automatic Messenger run counted an attempt.
    if (IsMsnMode()) {
        const std::string sName = ProfileName("MsnMessengerCounter");
        // Takes back one from a count above zero: 2 becomes 1, while 0 or less is left alone and
        // nothing is written.
        if (const int32_t iCount = ReadProfileInt(sName); iCount > 0)
            WriteProfileInt(sName, iCount - 1);
    }
    m_host.ShowMessage(LoadTranslatedString(IDS_NOT_LOGGED_ON_IMPORT));
    m_host.PostClose();
}

void CImportRun::UpdateCount()
{
    m_list.sCount = FormatTranslatedString(IDS_CONTACTS_LISTED, int(m_rows.size()));
}

// Sorts by text without regard to case, then optionally by leading number and image. The second
// sort is stable, so rows equal in both keep their text order. By text "12 x" precedes "9 y"; by
// number 9 comes first. Rows that do not start with a digit, "+49" included, count as 0.
void CImportRun::SortRows(bool bByNumber)
{
    // Each row's keys are made once, not at every comparison.
    struct TKeyed
    {
        std::string sFolded;
        long long llLeading = 0;
        size_t uiRow = 0;
    };
    std::vector<TKeyed> keyed(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const std::string& sText = m_rows[i].sText;
        TKeyed& key = keyed[i];
        key.uiRow = i;
        key.sFolded = sText;
        std::transform(key.sFolded.begin(), key.sFolded.end(), key.sFolded.begin(),
            [](unsigned char c) { return char(std::tolower(c)); });
        // Eighteen digits always fit into a long long; without the limit a long number at the
        // start of a text could overflow it.
        for (size_t j = 0; j < sText.size() && j < 18 && std::isdigit(static_cast<unsigned char>(sText[j])); ++j)
            key.llLeading = key.llLeading * 10 + (sText[j] - '0');
    }
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const TKeyed& a, const TKeyed& b) { return a.sFolded < b.sFolded; });
    if (bByNumber) {
        std::stable_sort(keyed.begin(), keyed.end(), [&](const TKeyed& a, const TKeyed& b) {
            return a.llLeading != b.llLeading ? a.llLeading < b.llLeading
                                              : int(m_rows[a.uiRow].eImage) < int(m_rows[b.uiRow].eImage);
        });
    }
    TImportRows sorted;
    // The rows may be moved only after both sorts, because the second comparison still reads the
    // images through uiRow.
    for (const TKeyed& key : keyed)
        sorted.push_back(std::move(m_rows[key.uiRow]));
    m_rows = std::move(sorted);
    RowsChanged();
}

void CImportRun::OnTimer(EImportContactsTimer eTimer)
{
    // The timer is stopped before its handler runs, so it fires once per arming. Stopping it
    // afterwards would also remove a timer that the handler had just armed again.
    m_host.KillTimer(eTimer);
    switch (eTimer) {
    case EImportContactsTimer::SearchContactTimer: SearchNext(); break;
    case EImportContactsTimer::AddContactTimer: OnAddTimer(); break;
    case EImportContactsTimer::MailRequestTimer: OnMailTimer(); break;
    default: break;
    }
}

} // namespace Zeq::Ng
