#pragma once
// What the contacts import dialog does, free of any toolkit: the mode a run
// was started in, which of the three pages shows, the buttons, the caption,
// the rows of the list page and what each tick and click makes of them, the
// invitation text and its rules, and which kernel answers belong to the
// run. The dialog's widgets show this state and pass the user's acts in;
// what must happen outside goes to the host. UI thread.
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <ctime>
#include <functional>

#include "client/stores/Contact.h"
#include "platform/winmsg/WindowMessages.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/import/FoundContacts.h"
#include "ui/import/ImportMode.h"
#include "ui/import/ImportRecords.h"
#include "ui/import/TextList.h"

namespace Zeq::Ng {

// The invitation mail as the kernel sends it (MailRequestV1, in order).
struct TMailRequest
{
    std::string sUserName;
    std::string sEmail;
    std::string sTemplate;
    std::string sParameters;
    int16_t iValue = 0;
    uint16_t uiProductNumber = 0;

    bool operator==(const TMailRequest&) const = default;
};

CVoipSignalingMessageV2::IEMailRequestV1 ToMailRequestElement(const TMailRequest& request);

// The kernel's half of the run's host: requests and stores.
class IImportKernel
{
public:
    virtual ~IImportKernel() = default;
    virtual bool IsRequestPending(uint16_t uiQueryId) = 0;
    virtual void CancelRequest(uint16_t uiQueryId) = 0;
    // The kernel's requests; their answers come to the dialog (WM_APP+0
    // searches, +1 adds, +2 mails) and go to the run's On…Result. False when
    // nothing was sent (not logged on).
    virtual bool IsLoggedOn() = 0;
    virtual bool SearchUsers(uint16_t& uiQueryId, const CVoipSignalingMessageV2::IESearchInfoV2& search) = 0;
    virtual bool SearchUsersV3(uint16_t& uiQueryId, const CVoipSignalingMessageV2::IESearchInfoV3& search) = 0;
    virtual bool AddContact(uint16_t& uiQueryId, const TContact& contact) = 0;
    virtual void SendMailRequest(const TMailRequest& request) = 0;
    virtual void CancelMailRequest() = 0;
    // Whether the contact store holds the user name (as that kind).
    virtual bool IsContact(const std::string& sUserName, uint32_t uiKind) = 0;
    // The stored contacts in key order.
    virtual std::vector<TContact> GetContacts() = 0;
    // The picked numbers, as one text the receiver takes over.
    virtual void SendPicks(Platform::HWND hWnd, Platform::UINT uiMsg, const std::string& sText) = 0;
    // The list separator of the user's locale.
    virtual std::string GetListSeparator() = 0;
};

// The whole host: the kernel's half and the dialog's.
class IImportRunHost : public virtual IImportKernel
{
public:
    // Posted: the dialog closes after the handler that asked for it.
    virtual void PostClose() = 0;
    virtual void CloseContactProfile() = 0;
    virtual void ShowContactProfile(const TContact& contact) = 0;
    // The second source's run, cancelled.
    virtual void CancelSkypeImporter() = 0;
    // The web configuration's invitation text; false when it has none.
    virtual bool GetTellAFriendText(std::string& sText) = 0;
    // The dialog's one-shot timers; an expiry comes back as OnTimer.
    virtual void SetTimer(EImportContactsTimer eTimer, uint32_t uiMs) = 0;
    virtual void KillTimer(EImportContactsTimer eTimer) = 0;
    // The modal busy dialog; the run has finished its step when it asks for
    // it, so a host may run it as a nested loop.
    virtual void ShowBusy(const std::string& sText) = 0;
    virtual void EndBusy() = 0;
    virtual void ShowMessage(const std::string& sText) = 0;
    // The main window and its pane to the front.
    virtual void BringToFront() = 0;
    // A received contact was added: the call panes show its name.
    virtual void OnContactAdded() = 0;
};

// Who is signed in, for the invitation's tags and the download address.
struct TImportOwner
{
    std::string sUserName;
    std::string sDisplayName;
    std::string sEmail;
};

// Images of the list rows.
enum class EImportImage : int
{
    FoundUser = 0,
    KnownContact = 1,
    SkypeOut = 3,
    PhoneEntry = 5,
    Mobile = 7
};

struct TImportRow
{
    std::string sText;
    EImportImage eImage = EImportImage::FoundUser;
    bool bTicked = false;
    // The found contact the row stands for (incoming contacts); empty when none.
    std::string sEntryKey;
};

// An add run takes rows near the top one by one: a deque gives them up
// without moving every row below.
using TImportRows = std::deque<TImportRow>;

// What "Next >" asks the dialog to do.
enum class EImportNext
{
    Nothing,
    Close,
    AddRun,
    SkypeAddRun,
    ApproveIncoming,
    ReturnPicks,
    MailRun,
    SendIncomingAdds,
    StartSkypeImporter,
    StartOutlookImporter
};

class CImportRun
{
public:
    // The dialog's string lists, by their use.
    enum EList
    {
        kSkypeRecords,
        kToAdd,
        kPhoneEntries,
        kInvitations,
        kKnownNonUsers,
        kSmsPicks,
        kDirectCallPicks,
        kListCount
    };

    struct TPages
    {
        bool bInfo = false;
        bool bList = false;
        bool bMessage = false;
    };

    struct TInfoPage
    {
        std::string sText;
        // 0 when none was set.
        uint32_t uiPicture = 0;
        bool bProgressShown = false;
        int iProgressRange = 0;
        int iProgress = 0;
    };

    // A legend text; bCleared: set to "" and disabled.
    struct TLegendText
    {
        std::string sText;
        bool bEnabled = true;
    };

    struct TListPage
    {
        std::string sTitle;
        // Texts 1396, 1397, 1395, 1398, 1401, 1403.
        std::map<uint32_t, TLegendText> texts;
        // Icon control → icon resource.
        std::map<uint32_t, uint32_t> icons;
        bool bInfoRowsShown = false;
        bool bSeparatorEnabled = true;
        bool bSeparatorShown = true;
        bool bSelectAllEnabled = true;
        bool bDeselectAllEnabled = false;
        bool bSelectButtonsShown = true;
        bool bPauseShown = false;
        bool bAddPhoneShown = false;
        bool bPaused = false;
        bool bFilling = false;
        bool bListEnabled = true;
        std::string sPauseText;
        // The search run's progress bar, "Matching contacts..." with it.
        bool bProgressShown = false;
        int iProgress = 0;
        int iProgressRange = 0;
        // Text 1454, "%d Contact(s) listed".
        std::string sCount;
    };

    struct TMessagePage
    {
        std::string sText;
        bool bSend = false;
        std::string sHeading;
        bool bHeadingBold = false;
        std::string sExplanation;
        bool bExplanationShown = true;
        std::string sCheckText;
        bool bCheckShown = true;
        bool bWritable = false;
        int iLimit = 0;
        bool bCounterShown = false;
        std::string sCounter;
    };

    explicit CImportRun(IImportRunHost& host);

    // Hidden modes (4, 9, 11) send addresses without asking: they run only
    // when the user has allowed them.
    void SetHiddenModesAllowed(bool bAllowed) { m_bHiddenModesAllowed = bAllowed; }
    void SetInviteAddress(const std::string& sAddress) { m_sInviteAddress = sAddress; }

    void StartImport(EImportContactsMode eMode, const TImportOwner& owner);
    void ShowDialog() { m_bVisible = true; }
    // The add runs' last step: the page of the invitation text.
    void ShowMessagePage() { ShowOnly(false, false, true); }
    EImportNext OnNext();
    // "Next >": OnNext, then the run it asks for.
    EImportNext Next();
    void OnBack();
    void OnCancel();

    // The pending requests of the run; 0 for none.
    void SetSearchQuery(uint16_t uiQueryId) { m_uiSearchQueryId = uiQueryId; }
    void SetAddQuery(uint16_t uiQueryId) { m_uiAddQueryId = uiQueryId; }
    uint16_t GetSearchQuery() const { return m_uiSearchQueryId; }
    void CancelSearch();
    // Whether an answer (wParam: query id high, status low) belongs to the
    // run; answers of other queries are dropped unread.
    bool TakesSearchResult(uint64_t wParam) const;
    bool TakesAddResult(uint64_t wParam) const;

    // The found-contact table, in key order; a second contact under the same
    // user name is refused.
    bool InsertFound(const TContact& contact);
    size_t GetContactCount() const { return m_found.GetCount(); }
    const TContact* GetContactAt(size_t uiIndex) const;
    void ClearFound()
    {
        m_found.Clear();
        m_recordOf.clear();
        m_keysOfRecord.clear();
    }

    // List rows, filled by the run's steps (tests fill them directly).
    void SetFilling(bool bFilling) { m_list.bFilling = bFilling; }
    void AddRow(TImportRow row);
    void ClearRows()
    {
        m_rows.clear();
        RowsChanged();
    }
    const TImportRows& GetRows() const { return m_rows; }
    // How the rows changed: an edition that every change but a removal
    // moves on, and where rows were removed since it began, in order; the
    // list follows an add run's removals without comparing every row.
    uint64_t GetRowsEdition() const { return m_uiRowsEdition; }
    const std::vector<size_t>& GetRowsRemoved() const { return m_rowsRemoved; }
    // A tick the list's owner changed (the check box); the run's lists follow.
    void SetTick(size_t uiRow, bool bTicked);
    // A click x pixels into a row; a click left of 20 is on the check box,
    // which it turns over (for a list whose boxes do not turn by themselves).
    void OnRowClick(int iRow, int iX);
    // The user turned a row's box (the list shows bTicked now); the list
    // is to show the rows' ticks afterwards.
    void OnBoxToggled(size_t uiRow, bool bTicked);
    void SelectAll(bool bTick);
    // Pause / Resume of a shown run; true when a paused search is to go on.
    bool OnPause();

    // The invitation edit got focus or changed to sText.
    void OnMessageEdited(const std::string& sText);
    // Return at character iCaret: true when a line break went in (the key
    // is taken; the caret moves behind it), false for the dialog's own.
    bool OnMessageReturn(int iCaret, int& iNewCaret);

    // The address-book reader's progress: begin with a count, then steps.
    void OnReaderProgress(uint64_t wParam, int64_t lParam);
    // The reader found nothing to take: the dialog shows the information
    // page again without its wait, and "Next >" tries once more.
    void OnReaderFailed();

    EImportContactsMode GetMode() const { return m_eMode; }
    bool IsActive() const { return m_bActive; }
    bool IsVisible() const { return m_bVisible; }
    const TPages& GetPages() const { return m_pages; }
    bool IsNextEnabled() const { return m_bNextEnabled; }
    bool IsBackEnabled() const { return m_bBackEnabled; }
    bool IsBackShown() const { return m_bBackShown; }
    const std::string& GetCaption() const { return m_sCaption; }
    const TInfoPage& GetInfoPage() const { return m_info; }
    const TListPage& GetListPage() const { return m_list; }
    const TMessagePage& GetMessagePage() const { return m_message; }
    const CTextList& GetList(EList eList) const { return m_lists[eList]; }
    CTextList& GetList(EList eList) { return m_lists[eList]; }

    // Characters, not bytes, of a UTF-8 text (the edit's limit counts them).
    static int CountCharacters(const std::string& sText);

    // --- The search run: records to search entries, one search at a time.
    // The readers' records (modes 1, 2, 9, 10); names to search (mode 11).
    void AddImportedRecords(const std::vector<TImportRecord>& records);
    void AddSearchNames(const std::vector<std::string>& names);
    void SearchNext();
    // wParam: query id high, status low (1: no answer in time); pAnswer the
    // answer, null without one.
    void OnSearchResult(uint64_t wParam, const CVoipSignalingMessageV2* pAnswer);
    void OnTimer(EImportContactsTimer eTimer);
    const CTextList& GetSearchList() const { return m_searchList; }
    // Found rows with one person's numbers are one record's rows.
    static constexpr size_t kMaxSameName = 10;

    // --- The add runs.
    // A copy goes into the table under its user name or, when taken, the
    // name with 1 … 9 after it (written back to the contact); false when all
    // are taken. bShow lists it.
    bool InsertContact(TContact& contact, bool bShow);
    bool RemoveContact(const std::string& sKey);
    void SetRecordOf(const std::string& sKey, size_t uiRecord);
    void StartAddRun();
    void StartSkypeAddRun();
    void AddSkypeContacts(const std::vector<std::string>& records);
    void SetIncomingSender(const TContact& sender);
    void ApproveIncoming();
    void SendIncomingAdds();
    void OnAddContactResult(uint64_t wParam, const CVoipSignalingMessageV2* pAnswer);
    bool IsAddRunStarted() const { return m_bAddRunStarted; }

    // --- Invitation mails.
    void StartMailRun();
    // Mail answers carry no query id; pAnswer null is dropped.
    void OnMailResult(const CVoipSignalingMessageV2* pAnswer);
    void SetTellAFriendAddress(const std::string& sAddress);
    const std::string& GetTellAFriendAddress() const { return m_sTellAFriendAddress; }
    void SetMessageText(const std::string& sText) { m_message.sText = sText; }
    void SetSendMail(bool bSend) { m_message.bSend = bSend; }
    // "from=%s;to=%s;body=%s" with each value escaped; false when the
    // address is not one to mail.
    static bool MakeMailParameters(
        const std::string& sFrom, const std::string& sTo, const std::string& sBody, std::string& sParameters);

    // --- The import history (registry) and the profile values.
    void LoadImportHistory();
    void RecordNonVoipAddress(int iKind, const std::string& sAddress);
    void ForgetNonVoipAddress(int iKind, const std::string& sAddress);
    // The registry key's path below HKEY_CURRENT_USER for the mode.
    std::string GetHistoryPath() const;
    // Slots read at most; the registry is writable by other programs.
    static constexpr size_t kMaxHistoryEntries = 1024;
    size_t GetHistoryCount() const { return m_uiHistoryCount; }
    // Now, for the history's age; the clock by default.
    void SetClock(std::function<std::time_t()> now) { m_now = std::move(now); }

    // --- The number pickers.
    void SetSmsTarget(Platform::HWND hWnd, Platform::UINT uiMsg);
    void SetDirectCallTarget(Platform::HWND hWnd, Platform::UINT uiMsg);
    void FillSmsNumbers(const std::string& sName, const std::string& sNumber, bool bAll);
    void FillDirectCallNumbers();
    // The answer to a contact the user added while the SMS picker shows
    // (wParam as the add request's): a contact added joins the list with
    // its mobile numbers, ticked. Other answers and modes change nothing.
    void TakeAddedContact(uint64_t wParam, const CVoipSignalingMessageV2* pAnswer);
    void ReturnPicks();

private:
    // Search steps.
    void ParseRecord(const TImportRecord& record);
    void ClearRunLists();
    void StartSearchRun(size_t uiEntries);
    bool GetCurrentSearchAddress(std::string& sAddress) const;
    // False when nothing went out.
    bool SendSearch(const std::string& sAddress);
    void AdvanceSearch();
    void OnUserFound(TContact contact);
    void FinishSearch();
    void AbortNotLoggedOn();
    static void UserInfoToContactOf(const CVoipSignalingMessageV2& answer, bool bList, TContact& contact);
    void SortRows(bool bByNumber);
    void UpdateCount();
    // Add steps.
    bool SendAdd(TContact& contact);
    void ShowBusyOnce(uint32_t uiText);
    void FinishBusy();
    void AddNextRow();
    void EndAddRun();
    void StartAutomaticAdd();
    void AutomaticAddNext();
    void SkypeAddNext();
    void OnAddTimer();
    void RowsChanged()
    {
        ++m_uiRowsEdition;
        m_rowsRemoved.clear();
    }
    void EraseRow(TImportRows::iterator it);
    void RemoveRowWithText(const std::string& sText);
    bool RemoveRowWithAddress(const std::string& sAddress);
    // Mail steps.
    bool SendNextMail();
    void OnMailTimer();
    // History and profile.
    bool IsMsnMode() const;
    std::string ProfileName(const char* pszName) const;
    int32_t ReadProfileInt(const std::string& sName) const;
    void WriteProfileInt(const std::string& sName, int32_t iValue) const;
    // True when the run ends here (the offer was made before).
    bool ReadAndSetDoNotImport();
    // Pickers: false when the number is too short or listed.
    bool ListPickNumber(const std::string& sName, const std::string& sNumber, EImportImage eImage);

    void ShowOnly(bool bInfo, bool bList, bool bMessage);
    void PrepareInfoPage();
    void PrepareListPage();
    void PrepareMessagePage();
    std::string FillTags(std::string sText) const;
    std::string InvitationText() const;
    void UpdateCounter();
    void ApplyTick(const TImportRow& row, bool bTicked);
    bool HasTickRules() const;

    IImportRunHost& m_host;
    EImportContactsMode m_eMode = EImportContactsMode::Undefined;
    bool m_bActive = false;
    bool m_bAddRunStarted = false;
    bool m_bHiddenModesAllowed = false;
    bool m_bVisible = false;
    TPages m_pages;
    bool m_bNextEnabled = true;
    bool m_bBackEnabled = true;
    bool m_bBackShown = true;
    std::string m_sCaption;
    TImportOwner m_owner;
    std::string m_sInviteAddress;
    uint16_t m_uiSearchQueryId = 0;
    uint16_t m_uiAddQueryId = 0;
    CTextList m_lists[kListCount];
    CFoundContacts m_found;
    // Found phone rows → the record they came from (one person's numbers).
    std::map<std::string, size_t> m_recordOf;
    // And each record's rows, in key order.
    std::map<size_t, std::set<std::string>> m_keysOfRecord;
    TImportRows m_rows;
    uint64_t m_uiRowsEdition = 1;
    std::vector<size_t> m_rowsRemoved;
    CTextList m_searchList;
    size_t m_uiSearchIndex = 0;
    size_t m_uiVCardIndex = 0;
    int m_iSearchRetries = 0;
    uint16_t m_uiLastTakenQueryId = 0;
    size_t m_uiAddIndex = 0;
    bool m_bBusyShown = false;
    size_t m_uiParsedRecord = 0;
    size_t m_uiMailCursor = 0;
    bool m_bMailPending = false;
    // The invitation list only grows: what was mailed is not mailed again.
    std::set<std::string> m_mailed;
    size_t m_uiHistoryCount = 0;
    std::string m_sTellAFriendAddress;
    TContact m_incomingSender;
    Platform::HWND m_hSmsTarget = Platform::HWND();
    Platform::UINT m_uiSmsTargetMsg = 0;
    Platform::HWND m_hDirectCallTarget = Platform::HWND();
    Platform::UINT m_uiDirectCallTargetMsg = 0;
    std::function<std::time_t()> m_now;
    TInfoPage m_info;
    TListPage m_list;
    TMessagePage m_message;
};

} // namespace Zeq::Ng
