// The found-contact table and the add runs of the import dialog: one
// add-contact request at a time, each watched by the add timer.
#include <string_view>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactMessage.h"
#include "framework/core/ZeqBase.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/import/ImportRun.h"
#include "ui/import/ImportRunText.h"
#include "ui/import/ImportTextIds.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace ImportText;

namespace {

using EMode = EImportContactsMode;

constexpr uint32_t IDS_SENT_YOU_CONTACTS = 551;
constexpr uint32_t IDS_ADDING_CONTACTS = 555;
constexpr uint32_t IDS_SERVER_ERROR = 557;
constexpr uint32_t IDS_UNKNOWN_REASON = 559;
constexpr uint32_t IDS_INVALID_USERNAME = 571;
constexpr uint32_t IDS_ALREADY_CONTACT = 572;
constexpr uint32_t IDS_NOT_FOUND = 573;
constexpr uint32_t IDS_UNABLE_TO_ADD = 574;
constexpr uint32_t IDS_ADD_AND_AUTHORIZE = 577;

// The status in the low half of wParam that marks a result without an answer, even if a message is
// passed along.
constexpr uint16_t kStatusNoAnswer = 1;
constexpr const char* kSkypeOutTag = "<#SKYPEOUT#>";

// Gives text such as "Ann<12345>", with no blank before the bracket. AddNextRow looks for exactly
// this text in the list of phone entries and among the rows, so all of them must be spelled alike.
std::string KeyTextOf(const TContact& contact)
{
    return contact.userName + "<" + contact.numbers[0] + ">";
}

} // namespace

// With bList set, the first entry of the answer's list is used, so the list must not be empty;
// otherwise a null pointer is passed in its place.
void CImportRun::UserInfoToContactOf(const CVoipSignalingMessageV2& answer, bool bList, TContact& contact)
{
    UserInfoToContact(answer, contact, bList ? &answer.UserInfoV2List.front() : nullptr);
}

// Finds a free key by adding a number to the user name: with "Ann" and "Ann1" taken, the contact
// goes in as "Ann2". On success the contact keeps that key as its user name; on failure it has its
// old name again. The suffixes tried stay below kMaxSameName.
bool CImportRun::InsertContact(TContact& contact, bool bShow)
{
    std::string sKey = contact.userName;
    for (size_t i = 1; m_found.Contains(sKey); ++i) {
        if (i >= kMaxSameName)
            return false;
        sKey = contact.userName + std::to_string(i);
    }
    const std::string sName = contact.userName;
    // The table takes its key from the user name, so the contact must carry the new one before the
    // insert.
    contact.userName = sKey;
    if (!m_found.Insert(contact)) {
        contact.userName = sName;
        return false;
    }
    if (!bShow)
        return true;
    TImportRow row;
    row.sText = contact.displayName.empty() ? sKey : contact.displayName + " (" + sKey + ")";
    if (contact.kind == TContact::kAccount) {
        // An account that is a contact already is shown unticked, so it is not chosen by default.
        const bool bKnown = m_host.IsContact(sKey, TContact::kAccount);
        row.eImage = bKnown ? EImportImage::KnownContact : EImportImage::FoundUser;
        row.bTicked = !bKnown;
    } else {
        row.eImage = EImportImage::PhoneEntry;
        row.bTicked = true;
    }
    // Ties the row to its entry whatever text is shown; ApproveIncoming looks the entry up by it.
    row.sEntryKey = sKey;
    AddRow(std::move(row));
    UpdateCount();
    return true;
}

// Takes the key out of both record maps as well as the table, so that no record still lists a
// contact that is gone.
bool CImportRun::RemoveContact(const std::string& sKey)
{
    if (const auto it = m_recordOf.find(sKey); it != m_recordOf.end()) {
        m_keysOfRecord[it->second].erase(sKey);
        m_recordOf.erase(it);
    }
    return m_found.Remove(sKey);
}

// A key belongs to one record at a time: it leaves the old record's set before it joins the new
// one.
void CImportRun::SetRecordOf(const std::string& sKey, size_t uiRecord)
{
    if (const auto it = m_recordOf.find(sKey); it != m_recordOf.end())
        m_keysOfRecord[it->second].erase(sKey);
    m_recordOf[sKey] = uiRecord;
    m_keysOfRecord[uiRecord].insert(sKey);
}

void CImportRun::EraseRow(TImportRows::iterator it)
{
    // The position counts in the rows as they are just before this removal. Removing row 2 and
    // then the row that was 3 notes 2 twice, so the positions hold only when applied in order.
    m_rowsRemoved.push_back(size_t(it - m_rows.begin()));
    m_rows.erase(it);
}

void CImportRun::RemoveRowWithText(const std::string& sText)
{
    if (auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const TImportRow& row) { return row.sText == sText; });
        it != m_rows.end())
        EraseRow(it);
}

bool CImportRun::RemoveRowWithAddress(const std::string& sAddress)
{
    // The bracketed part compared in place: no copy of every row's address.
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const TImportRow& row) {
        const size_t uiOpen = row.sText.find('<');
        if (uiOpen == std::string::npos)
            return false;
        const size_t uiClose = row.sText.find('>', uiOpen + 1);
        // "Ann <12345>" is compared as "12345". An opening bracket that is never closed counts as
        // an empty address, and a row with no bracket does not match at all.
        const std::string_view bracketed = uiClose == std::string::npos
            ? std::string_view()
            : std::string_view(row.sText).substr(uiOpen + 1, uiClose - uiOpen - 1);
        return bracketed == sAddress;
    });
    if (it == m_rows.end())
        return false;
    EraseRow(it);
    return true;
}

// Sends one add and starts its timer. The runs return right after this call and go on from
// OnAddContactResult or OnAddTimer, which is why they can pass over the returned value.
bool CImportRun::SendAdd(TContact& contact)
{
    // A search retry still waiting would put a search beside the add.
    m_host.KillTimer(EImportContactsTimer::SearchContactTimer);
    m_host.SetTimer(
        EImportContactsTimer::AddContactTimer, GetTimerIntervalMs(EImportContactsTimer::AddContactTimer));
    // Not sent (logged off): the add timer moves the run on.
    return m_host.AddContact(m_uiAddQueryId, contact);
}

void CImportRun::FinishBusy()
{
    if (m_bBusyShown) {
        // Cleared before the host is called, so that a nested call finds nothing left to end.
        m_bBusyShown = false;
        m_host.EndBusy();
    }
}

// However many rows a run sends, the busy display is shown once, until FinishBusy ends it.
void CImportRun::ShowBusyOnce(uint32_t uiText)
{
    if (!m_bBusyShown) {
        m_bBusyShown = true;
        m_host.ShowBusy(LoadTranslatedString(uiText));
    }
}

void CImportRun::StartAddRun()
{
    m_host.CloseContactProfile();
    // "Next >" during the search ends it: one request at a time.
    if (m_uiSearchIndex < m_searchList.size()) {
        m_host.KillTimer(EImportContactsTimer::SearchContactTimer);
        CancelSearch();
        // Putting the index at the end marks the search as done, by the same test that is made
        // above.
        m_uiSearchIndex = m_searchList.size();
        m_list.bFilling = false;
        m_list.bProgressShown = false;
        m_list.bPauseShown = false;
    }
    m_uiAddIndex = 0;
    if (m_bAddRunStarted) {
        m_host.PostClose();
        return;
    }
    m_bAddRunStarted = true;
    AddNextRow();
}

// Sends the next chosen contact and returns with the index still on its row; OnAddContactResult
// and OnAddTimer step past it before they call again. The found table is not changed here, so the
// positions stay valid through the run.
void CImportRun::AddNextRow()
{
    for (; m_uiAddIndex < m_found.GetCount(); ++m_uiAddIndex) {
        const TContact& row = *GetContactAt(m_uiAddIndex);
        // A phone entry is chosen by its key text, another row by its e-mail address. The phone
        // entry has precedence, and an empty address never counts as chosen.
        const bool bPhone = Contains(m_lists[kPhoneEntries], KeyTextOf(row));
        const bool bEmail = !bPhone && !row.email.empty() && Contains(m_lists[kToAdd], row.email);
        if (!bPhone && !bEmail)
            continue;
        // A copy: the numbers collected below must not change the row in the table.
        TContact chosen = row;
        bool bDeleted = false;
        if (bPhone) {
            // One person's numbers, ticked, go as one phone contact: the
            // chosen row and the later rows (key order) of its record.
            chosen.numbers = {};
            chosen.numberTypes = {1, 2, 3, 4, 5};
            std::vector<std::string> keys {row.userName};
            if (const auto itRecord = m_recordOf.find(row.userName); itRecord != m_recordOf.end()) {
                const std::set<std::string>& ofRecord = m_keysOfRecord[itRecord->second];
                // Keys before this row were passed earlier in the walk. For a record with "Ann",
                // "Ann1" and "Ann2", the row "Ann1" collects itself and "Ann2".
                keys.insert(keys.end(), ofRecord.upper_bound(row.userName), ofRecord.end());
            }
            size_t uiSlot = 0;
            for (const std::string& sKey : keys) {
                // Numbers that find no slot stay in the list, so the walk sends them as a further
                // contact when it reaches their row.
                if (uiSlot == kMaxRecordNumbers)
                    break;
                const TContact* pOther = m_found.Find(sKey);
                const std::string sKeyText = pOther != nullptr ? KeyTextOf(*pOther) : std::string();
                // An entry that is gone or not chosen takes no slot: if the second of three is
                // missing, the others fill slots 0 and 1.
                if (pOther == nullptr || !Contains(m_lists[kPhoneEntries], sKeyText))
                    continue;
                chosen.numberTypes[uiSlot] = pOther->numberTypes[0];
                chosen.numbers[uiSlot] = pOther->numbers[0];
                ++uiSlot;
                // Without this, the walk would take the same number again at its own row.
                RemoveFirst(m_lists[kPhoneEntries], sKeyText);
                RemoveRowWithText(sKeyText);
                bDeleted = true;
            }
        } else {
            RemoveFirst(m_lists[kToAdd], row.email);
            bDeleted = RemoveRowWithAddress(row.email);
        }
        // A contact whose row is no longer shown, or who is known already, is passed over without
        // a request.
        if (bDeleted && !m_host.IsContact(chosen.userName, chosen.kind)) {
            SendAdd(chosen);
            ShowBusyOnce(IDS_ADDING_CONTACTS);
            return;
        }
    }
    EndAddRun();
}

void CImportRun::EndAddRun()
{
    FinishBusy();
    m_host.PostClose();
}

void CImportRun::StartAutomaticAdd()
{
    m_uiAddIndex = 0;
    // With nothing found, or on a second start, the dialog is only asked to close.
    if (m_found.IsEmpty() || m_bAddRunStarted) {
        m_host.PostClose();
        return;
    }
    m_bAddRunStarted = true;
    AutomaticAddNext();
}

void CImportRun::AutomaticAddNext()
{
    // Unlike AddNextRow, this takes nothing out of the list, so only the index moves the run on.
    // The callers must step it first, or the same row could be sent again.
    for (; m_uiAddIndex < m_found.GetCount(); ++m_uiAddIndex) {
        TContact row = *GetContactAt(m_uiAddIndex);
        if (Contains(m_lists[kToAdd], row.email) && !m_host.IsContact(row.userName, TContact::kAccount)) {
            SendAdd(row);
            return;
        }
    }
    m_host.PostClose();
}

void CImportRun::AddSkypeContacts(const std::vector<std::string>& records)
{
    if (m_eMode != EMode::ImportSkypeTool)
        return;
    m_list.bFilling = true;
    ClearRows();
    // Emptied first, so that a second call replaces the earlier records instead of adding to them.
    for (EList eList : {kSkypeRecords, kToAdd, kInvitations})
        m_lists[eList].clear();
    m_searchList.clear();
    ClearFound();
    m_list.sTitle = FormatTranslatedString(IDS_SKYPE_LIST_TITLE, GetProductName(), "Skype");
    m_list.bListEnabled = false;
    m_list.bSelectAllEnabled = false;
    m_list.bDeselectAllEnabled = false;
    m_bNextEnabled = false;
    m_bBackEnabled = false;
    m_bVisible = true;
    ShowOnly(false, true, false);
    for (const std::string& sRecord : records) {
        const size_t uiTag = sRecord.find(kSkypeOutTag);
        // Duplicates are found by the whole record, tag included, which is why the unchanged
        // record is stored below and not the shortened text.
        if (uiTag == std::string::npos || Contains(m_lists[kSkypeRecords], sRecord))
            continue;
        std::string sText = sRecord;
        // "Ann <12345><#SKYPEOUT#>" becomes "Ann <12345>".
        sText.erase(uiTag, std::char_traits<char>::length(kSkypeOutTag));
        m_searchList.push_back(sText);
        // The row gets the very same text, by which SkypeAddNext later finds it.
        m_lists[kToAdd].push_back(sText);
        TImportRow row;
        row.sText = sText;
        row.eImage = EImportImage::SkypeOut;
        row.bTicked = true;
        AddRow(std::move(row));
        m_lists[kSkypeRecords].push_back(sRecord);
        UpdateCount();
    }
    SortRows(true);
    m_list.bListEnabled = true;
    m_list.bSelectAllEnabled = true;
    m_list.bDeselectAllEnabled = true;
    m_bNextEnabled = true;
    m_list.bFilling = false;
    if (!m_rows.empty())
        UpdateCount();
    m_host.BringToFront();
}

void CImportRun::StartSkypeAddRun()
{
    if (m_bAddRunStarted) {
        m_host.PostClose();
        return;
    }
    m_bAddRunStarted = true;
    SkypeAddNext();
}

// Works through the list by taking its front entry out, so there is no index to step: calling it
// again after a result goes on with the next text.
void CImportRun::SkypeAddNext()
{
    CTextList& toAdd = m_lists[kToAdd];
    while (!toAdd.empty()) {
        // A copy, because the entry itself is removed on the next line.
        const std::string sText = toAdd.front();
        toAdd.RemoveFirst(sText);
        auto it = std::find_if(
            m_rows.begin(), m_rows.end(), [&](const TImportRow& row) { return row.sText == sText; });
        if (it == m_rows.end())
            continue;
        EraseRow(it);
        // In "Ann <12345>" the bracket is at 4, so three characters make the user name "Ann". With
        // no bracket, or one at the very start, the user name is empty.
        const size_t uiOpen = sText.find('<');
        TContact contact;
        contact.kind = TContact::kPhone;
        // "Name <number>": the name ends before the blank.
        contact.userName = uiOpen == std::string::npos || uiOpen == 0 ? std::string() : sText.substr(0, uiOpen - 1);
        contact.numberTypes[0] = 0;
        contact.numbers[0] = BracketedValue(sText);
        // For a known contact the loop goes on with the next text, although the row is gone from
        // the list by now.
        if (!m_host.IsContact(contact.userName, TContact::kPhone)) {
            SendAdd(contact);
            ShowBusyOnce(IDS_ADDING_CONTACTS);
            return;
        }
    }
    EndAddRun();
}

void CImportRun::SetIncomingSender(const TContact& sender)
{
    m_incomingSender = sender;
    // Reads "Ann (ann7)", or just "ann7" when there is no display name.
    const std::string sName
        = sender.displayName.empty() ? sender.userName : sender.displayName + " (" + sender.userName + ")";
    // The heading draws markup; the names are the sender's own.
    m_list.sTitle = FormatTranslatedString(IDS_SENT_YOU_CONTACTS, CHtmlDraw::Escape(sName));
}

// Settles the ticks: unticked entries are dropped, and ticked phone entries are sent at once and
// dropped as well. What remains are the other ticked entries, which SendIncomingAdds sends with
// the approval text.
void CImportRun::ApproveIncoming()
{
    ShowOnly(false, false, true);
    for (const TImportRow& row : m_rows) {
        const TContact* pEntry = m_found.Find(row.sEntryKey);
        // The rows stay when their entries are removed, so a second pass meets rows without an
        // entry.
        if (pEntry == nullptr)
            continue;
        if (!row.bTicked) {
            RemoveContact(row.sEntryKey);
        } else if (pEntry->kind == TContact::kPhone) {
            // Sent before the removal, since pEntry points to the entry that is removed.
            m_host.AddContact(m_uiAddQueryId, *pEntry);
            RemoveContact(row.sEntryKey);
        }
    }
    if (m_found.IsEmpty()) {
        m_host.PostClose();
        return;
    }
    // Counted after the loop, so the heading names only the contacts still to be approved.
    m_message.sHeading = FormatTranslatedString(IDS_ADD_AND_AUTHORIZE, int(m_found.GetCount()));
    m_bNextEnabled = true;
    m_bBackEnabled = true;
}

// Sends all remaining contacts in one go, without waiting for an answer between them and without
// the add timer, then asks for the close. Each gets the same approval text.
void CImportRun::SendIncomingAdds()
{
    std::string sKey;
    for (TContact* pContact = m_found.First(sKey); pContact != nullptr; pContact = m_found.Next(sKey)) {
        pContact->approvalText = m_message.sText;
        m_host.AddContact(m_uiAddQueryId, *pContact);
    }
    m_host.PostClose();
}

void CImportRun::OnAddContactResult(uint64_t wParam, const CVoipSignalingMessageV2* pAnswer)
{
    m_host.KillTimer(EImportContactsTimer::AddContactTimer);
    if (!TakesAddResult(wParam))
        return;
    // Only the low 16 bits are the status: 0x20001 gives 1, which is no answer.
    const auto uiStatus = uint16_t(wParam & 0xFFFF);
    const bool bAnswer = uiStatus != kStatusNoAnswer && pAnswer != nullptr;
    // 0 stands for no result code. It ends a run through AddNextRow, and for incoming contacts an
    // answer without a code gets the unknown-reason text.
    const uint32_t uiResult = bAnswer && pAnswer->HasResultV1 ? pAnswer->ResultV1.uiResultCode : 0;
    if (m_eMode != EMode::IncomingContacts)
        m_uiAddQueryId = 0; // a repeated answer is not taken twice
    switch (m_eMode) {
    case EMode::ImportMsnSemiAutomatic:
    case EMode::ImportMsnManual:
    case EMode::ImportOutlook:
        // Results 1 to 3 (by the texts below: added, a contact already, not found) concern this
        // contact alone, so the next row follows. With another code, such as 4 for a server error,
        // or with no answer, the run ends and the remaining rows are not sent.
        if (bAnswer && uiResult >= 1 && uiResult <= 3) {
            ++m_uiAddIndex;
            AddNextRow();
        } else {
            EndAddRun();
        }
        break;
    case EMode::ImportMsnAutomatic:
        // The automatic run goes on whatever the result was.
        ++m_uiAddIndex;
        AutomaticAddNext();
        break;
    case EMode::ImportSkypeTool: SkypeAddNext(); break;
    // In this mode an add is one step of the search, which now continues.
    case EMode::VCardHidden: SearchNext(); break;
    case EMode::IncomingContacts: {
        FinishBusy();
        if (!bAnswer) {
            m_host.ShowMessage(LoadTranslatedString(IDS_UNABLE_TO_ADD));
            break;
        }
        switch (uiResult) {
        case 1: m_host.OnContactAdded(); break;
        case 2: m_host.ShowMessage(LoadTranslatedString(IDS_ALREADY_CONTACT)); break;
        case 3: m_host.ShowMessage(LoadTranslatedString(IDS_NOT_FOUND)); break;
        case 4: m_host.ShowMessage(LoadTranslatedString(IDS_SERVER_ERROR)); break;
        case 7: m_host.ShowMessage(LoadTranslatedString(IDS_NOT_LOGGED_ON_IMPORT)); break;
        case 8: m_host.ShowMessage(LoadTranslatedString(IDS_INVALID_USERNAME)); break;
        default: m_host.ShowMessage(FormatTranslatedString(IDS_UNKNOWN_REASON, int(uiResult))); break;
        }
        break;
    }
    default: break;
    }
}

// Runs when an add got no result in time: a request still pending is cancelled, then the mode
// decides how to go on. The modes that use AddNextRow step to the next row here, whereas a result
// without an answer ends them. ImportSkypeTool is the reverse: it ends here but goes on after any
// result.
void CImportRun::OnAddTimer()
{
    if (m_uiAddQueryId != 0 && m_host.IsRequestPending(m_uiAddQueryId))
        m_host.CancelRequest(m_uiAddQueryId);
    m_uiAddQueryId = 0;
    switch (m_eMode) {
    case EMode::ImportMsnAutomatic:
        ++m_uiAddIndex;
        AutomaticAddNext();
        return;
    case EMode::VCardHidden: SearchNext(); return;
    case EMode::TellAFriendHidden: return;
    case EMode::ImportSkypeTool: EndAddRun(); return;
    default: break;
    }
    ++m_uiAddIndex;
    AddNextRow();
}

} // namespace Zeq::Ng
