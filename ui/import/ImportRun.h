#pragma once
// What the contacts import dialog does, free of any toolkit: the mode a run
// was started in, which of the three pages shows, the buttons, the caption,
// the rows of the list page and what each tick and click makes of them, the
// invitation text and its rules, and which kernel answers belong to the
// run. The dialog's widgets show this state and pass the user's acts in;
// what must happen outside goes to the host. UI thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/stores/Contact.h"
#include "ui/import/ImportMode.h"

namespace Zeq::Ng {

class IImportRunHost
{
public:
    virtual ~IImportRunHost() = default;
    // Posted: the dialog closes after the handler that asked for it.
    virtual void PostClose() = 0;
    virtual void CloseContactProfile() = 0;
    virtual void ShowContactProfile(const TContact& contact) = 0;
    virtual bool IsRequestPending(uint16_t uiQueryId) = 0;
    virtual void CancelRequest(uint16_t uiQueryId) = 0;
    // The second source's run, cancelled.
    virtual void CancelSkypeImporter() = 0;
    // The web configuration's invitation text; false when it has none.
    virtual bool GetTellAFriendText(std::string& sText) = 0;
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
    };

    struct TMessagePage
    {
        std::string sText;
        bool bSend = true;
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
    size_t GetContactCount() const { return m_found.size(); }
    const TContact* GetContactAt(size_t uiIndex) const;
    void ClearFound() { m_found.clear(); }

    // List rows, filled by the run's steps (tests fill them directly).
    void SetFilling(bool bFilling) { m_list.bFilling = bFilling; }
    void AddRow(TImportRow row);
    void ClearRows() { m_rows.clear(); }
    const std::vector<TImportRow>& GetRows() const { return m_rows; }
    // A tick the list's owner changed (the check box); the run's lists follow.
    void SetTick(size_t uiRow, bool bTicked);
    // A click x pixels into a row; a click left of 20 is on the check box.
    void OnRowClick(int iRow, int iX);
    void SelectAll(bool bTick);
    // Pause / Resume; true when a paused search is to go on.
    bool OnPause();

    // The invitation edit got focus or changed to sText.
    void OnMessageEdited(const std::string& sText);
    // Return at character iCaret: true when a line break went in (the key
    // is taken; the caret moves behind it), false for the dialog's own.
    bool OnMessageReturn(int iCaret, int& iNewCaret);

    // The address-book reader's progress: begin with a count, then steps.
    void OnReaderProgress(uint64_t wParam, int64_t lParam);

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
    const std::vector<std::string>& GetList(EList eList) const { return m_lists[eList]; }
    std::vector<std::string>& GetList(EList eList) { return m_lists[eList]; }

    // Characters, not bytes, of a UTF-8 text (the edit's limit counts them).
    static int CountCharacters(const std::string& sText);

private:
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
    std::vector<std::string> m_lists[kListCount];
    std::map<std::string, TContact> m_found;
    std::vector<TImportRow> m_rows;
    TInfoPage m_info;
    TListPage m_list;
    TMessagePage m_message;
};

} // namespace Zeq::Ng
