/*
 * Shows the entries of a history store as list rows and acts on the selected ones. Loading, the
 * rebuild for a new day and the freeing of old rows each run as a chain of steps: a handler does
 * one step, then posts the message for the next, and finishes on the spot if the post fails. Rows
 * are tied to the store by entry id, and BuildRow and the commands look the record up again
 * through it. The row builders call back into the pane for names, the clock and service links.
 * After a load, a timer fills in missing names row by row.
 */
#include "ui/panes/ChildDlgHistory.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "client/calls/Call.h"
#include "client/calls/ClickToCall.h"
#include "client/kernel/AccountStore.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactStore.h"
#include "client/stores/HistoryStore.h"
#include "desktop/translation/Translator.h"
#include "framework/core/ZeqBase.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SysColors.h"
#include "ui/app/base/AppTexts.h"
#include "ui/panes/CallStatusText.h"
#include "ui/skin/SkinControlKinds.h"
#include "util/LabelSettings.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_DELETE_CALLS = 189;
constexpr uint32_t IDS_DELETE_CALL = 190;
// These two are the iKind values that IHistoryPaneHost::StartCall takes.
constexpr int32_t kUserNameCall = 1;
constexpr int32_t kNumberCall = 2;
// The position of "Clear History..." in the menu.
constexpr UINT kClearPosition = 5;

// The computer-to-computer call types: called back by user name.
bool IsComputerCall(int32_t iCallType)
{
    return iCallType == 3 || iCallType == 4 || iCallType == 7 || iCallType == 12;
}

int DayOfMonth(std::time_t when)
{
    // Local time makes the day change at the user's own midnight; localtime_r writes to our
    // buffer, not to one shared by the whole process.
    std::tm local {};
    localtime_r(&when, &local);
    return local.tm_mday;
}

} // namespace

// Tests the name as given first, then the resolved path, so that "..", and links in either path,
// are followed before the folder is compared. A file or folder that does not exist fails in
// realpath and gives false.
bool IsPlayableRecording(const std::string& sPath, const std::string& sFolder)
{
    constexpr std::string_view kWave = ".wav";
    // The "<=" also refuses a path that is nothing but ".wav", and keeps the subtraction from
    // going below zero.
    if (sPath.size() <= kWave.size()
        || !EqualsIgnoringAsciiCase(sPath.substr(sPath.size() - kWave.size()), std::string(kWave)))
        return false;
    char szReal[PATH_MAX];
    char szFolder[PATH_MAX];
    if (::realpath(sPath.c_str(), szReal) == nullptr || ::realpath(sFolder.c_str(), szFolder) == nullptr)
        return false;
    const std::string sReal = szReal;
    // The closing slash makes the prefix end at a folder's name: with "/home/u/rec/" the file
    // "/home/u/rec2/a.wav" does not match, though it would with "/home/u/rec". The root already
    // ends in a slash and gets no second one.
    const std::string sRealFolder = std::string(szFolder) + (std::string_view(szFolder) == "/" ? "" : "/");
    // The link's target must end in ".wav" too.
    return sReal.size() > sRealFolder.size() && sReal.compare(0, sRealFolder.size(), sRealFolder) == 0
        && EqualsIgnoringAsciiCase(sReal.substr(sReal.size() - kWave.size()), std::string(kWave));
}

// Besides the window messages and menu commands, three private messages carry the step chains. The
// fill and the day rebuild send a run number in wParam, by which a handler knows a message left
// over from an earlier run.
BEGIN_MESSAGE_MAP(CChildDlgHistory, CSkinDialog)
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_MESSAGE(WM_SHOWWINDOW, OnShowWindow)
    ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
    ON_COMMAND(kViewCommand, View)
    ON_COMMAND(kCallCommand, Call)
    ON_COMMAND(kPlaybackCommand, Playback)
    ON_COMMAND(kDeleteCommand, Delete)
    ON_COMMAND(kClearCommand, OnClearCommand)
    ON_COMMAND(kAddContactCommand, AddToContacts)
    ON_MESSAGE(kFillMsg, OnFill)
    ON_MESSAGE(kDayRebuildMsg, OnDayRebuild)
    ON_MESSAGE(kFreeMsg, OnFree)
END_MESSAGE_MAP()

CChildDlgHistory::CChildDlgHistory(
    CHistoryStore& store, CContactStore& contacts, IHistoryPaneHost& host, CWnd* pParent)
    : CSkinDialog(kTemplateId, false, pParent)
    , m_store(store)
    , m_contacts(contacts)
    , m_host(host)
    , m_clock([] { return std::time(nullptr); })
{
}

CChildDlgHistory::~CChildDlgHistory()
{
    // The viewer is created on the pane's parent, not on the pane, so it would not go as one of
    // the pane's own children.
    m_viewer.DestroyWindow();
    m_list.DestroyWindow();
}

bool CChildDlgHistory::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, 0);
    RECT client;
    GetClientRect(&client);
    m_list.Create(client, this, kListId, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    AttachSkinControl(kSkinKindHistoryList, "calllist1", &m_list);
    // Set before the timer starts: the initial 0 is no day of the month, and the first tick would
    // take it for a change of day.
    m_iLastDay = DayOfMonth(m_clock());
    SetTimer(kDayTimer, kDayIntervalMs);
    return true;
}

// Starts a new run from entry id 0 and may be called while an earlier one is under way: raising
// m_uiFill makes OnFill ignore the older run's messages. The walk for names is stopped here and
// started again by the last FillStep.
void CChildDlgHistory::LoadAll()
{
    StopDayRebuild();
    // Comes before DropRows, which starts the freeing: what the store puts aside here is then
    // freed in the same steps as the rows.
    m_store.BeginLoad();
    DropRows();
    KillTimer(kNameTimer);
    m_bFilling = true;
    m_uiFillNext = 0;
    if (PostMessage(kFillMsg, ++m_uiFill))
        return;
    // Without a posted message nothing would carry the fill on, so it is finished before
    // returning.
    while (m_bFilling)
        FillStep();
}

LRESULT CChildDlgHistory::OnFill(WPARAM wParam, LPARAM)
{
    // A message may still arrive after Clear has ended the fill, or after a newer LoadAll has
    // begun another; both kinds are dropped here.
    if (!m_bFilling || wParam != m_uiFill)
        return 0;
    FillStep();
    if (m_bFilling && !PostMessage(kFillMsg, m_uiFill)) {
        while (m_bFilling)
            FillStep();
    }
    return 0;
}

// Does two things at its own pace: has the store load a further portion, then builds rows for ids
// already loaded. The last step clears m_bFilling, which ends the loops and the posting in LoadAll
// and OnFill.
void CChildDlgHistory::FillStep()
{
    // Rows go in in entry order and are sorted stably after each step: the
    // order comes out as that of one sort after the last.
    const bool bMore = m_store.LoadSome(kFillStep);
    const uint32_t uiEnd = m_store.GetLoadedEnd();
    m_stepServiceHosts = ServiceHosts();
    // Only built rows count towards the step. With 800 ids loaded, all with entries, a step
    // starting at 0 stops with m_uiFillNext at 500, and the next goes on from there.
    for (size_t uiBuilt = 0; m_uiFillNext < uiEnd && uiBuilt < kFillStep; ++m_uiFillNext) {
        // A negative kind means that there is no entry under this id; such ids are passed over
        // without using up the step.
        if (m_store.GetEntryKind(m_uiFillNext) < 0)
            continue;
        BuildRow(m_list.AddItem(m_uiFillNext), true);
        ++uiBuilt;
    }
    m_stepServiceHosts.clear();
    // Work can be left in two places: records the store has yet to load, and loaded ids that have
    // no row yet.
    if (bMore || m_uiFillNext < uiEnd) {
        Sort();
        return;
    }
    m_bFilling = false;
    m_host.ShowNextQueuedMessage();
    Sort();
    m_iLastDay = DayOfMonth(m_clock());
    m_iNamePosition = 0;
    SetTimer(kNameTimer, kNameStartMs);
}

void CChildDlgHistory::Clear(bool bSave)
{
    // This alone stops a running fill, since OnFill ignores its message once the flag is down.
    m_bFilling = false;
    StopDayRebuild();
    // Recordings stay on disk: the user cleared the list, not the files.
    m_store.Clear(false);
    if (bSave)
        m_store.Save();
    DropRows();
}

// Takes the rows out of the list at once but only queues them for freeing, so the list can be
// filled again while the old rows are still being destroyed.
void CChildDlgHistory::DropRows()
{
    std::vector<std::unique_ptr<CHistoryListCtrl::TItem>> rows = m_list.TakeAllItems();
    if (m_oldRows.empty())
        m_oldRows = std::move(rows);
    else
        std::move(rows.begin(), rows.end(), std::back_inserter(m_oldRows));
    // A chain is already running and will reach the rows just added; a second one would only post
    // twice as many messages.
    if (m_bFreeing)
        return;
    m_bFreeing = true;
    // OnFree does a step itself and tries to post again; if that fails too, it loops until nothing
    // is left.
    if (!PostMessage(kFreeMsg, 0))
        OnFree(0, 0);
}

LRESULT CChildDlgHistory::OnFree(WPARAM, LPARAM)
{
    m_bFreeing = FreeStep();
    if (m_bFreeing && !PostMessage(kFreeMsg, 0)) {
        while (FreeStep()) { }
        m_bFreeing = false;
    }
    return 0;
}

bool CChildDlgHistory::FreeStep()
{
    // Cuts rows off the end, where nothing has to be moved up: 1200 rows go to 700, then 200, then
    // 0. The min keeps the size from going below zero.
    m_oldRows.resize(m_oldRows.size() - std::min(m_oldRows.size(), kFillStep));
    // Shrinking a vector keeps its memory; swapping with an empty one gives it back.
    if (m_oldRows.empty())
        std::vector<std::unique_ptr<CHistoryListCtrl::TItem>>().swap(m_oldRows);
    // The store's call stands first so that it runs in each step; the other way round, it would
    // wait until all the rows were gone.
    return m_store.FreeSome(kFillStep) || !m_oldRows.empty();
}

// Adds a row if there is none, and sorts because the entry's time may put it elsewhere in the
// list.
void CChildDlgHistory::ShowEntry(uint32_t uiEntryId)
{
    if (m_store.GetEntryKind(uiEntryId) < 0)
        return;
    // The fill has yet to come to it.
    if (m_bFilling && uiEntryId >= m_uiFillNext && uiEntryId < m_store.GetLoadedEnd())
        return;
    CHistoryListCtrl::TItem* pItem = m_list.FindItemByData(uiEntryId);
    if (pItem == nullptr)
        pItem = m_list.AddItem(uiEntryId);
    BuildRow(pItem, false);
    Sort();
}

// Does not sort: the row is built again where it stands.
void CChildDlgHistory::RefreshEntry(uint32_t uiEntryId)
{
    if (CHistoryListCtrl::TItem* pItem = m_list.FindItemByData(uiEntryId))
        BuildRow(pItem, false);
}

void CChildDlgHistory::RefreshSms(const std::string& sGuid)
{
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        CHistoryListCtrl::TItem* pItem = m_list.GetItem(i);
        const TSmsRecord* pSms = m_store.GetSms(CHistoryListCtrl::GetItemData(pItem));
        if (pSms != nullptr && EqualsIgnoringAsciiCase(pSms->guid, sGuid)) {
            BuildRow(pItem, false);
            return;
        }
    }
}

// With a delay of 1 ms the first row is looked at almost at once, unlike after a load, where the
// walk waits 20 seconds.
void CChildDlgHistory::ScheduleRefresh()
{
    KillTimer(kNameTimer);
    m_iNamePosition = 0;
    SetTimer(kNameTimer, 1);
}

void CChildDlgHistory::Sort()
{
    m_list.SortItems(false, CHistoryListModel::kSortByTime);
}

// Looks up the record, has the builder for its kind make the texts, then copies them into the list
// item. If the entry is gone or its record is not of the expected class, the row keeps what it
// showed. Sorting is left to the caller.
void CChildDlgHistory::BuildRow(CHistoryListCtrl::TItem* pItem, bool bLoading)
{
    if (pItem == nullptr)
        return;
    // One look-up of the entry: a rebuild for the day does this for every row.
    THistoryEntry entry;
    if (!m_store.GetEntry(CHistoryListCtrl::GetItemData(pItem), entry) || entry.record == nullptr)
        return;
    THistoryRow row;
    switch (entry.kind) {
    case THistoryEntry::kCall: {
        auto* pCall = dynamic_cast<CCall*>(entry.record);
        if (pCall == nullptr)
            return;
        row = BuildCallRow(*pCall, *this);
        break;
    }
    case THistoryEntry::kQueuedMessage:
        row = BuildQueuedMessageRow(*static_cast<const TQueuedMessage*>(entry.record), entry.time, *this);
        break;
    case THistoryEntry::kSms:
        // Only the SMS builder is told whether the row is being made by the fill.
        row = BuildSmsRow(*static_cast<const TSmsRecord*>(entry.record), entry.time, bLoading, *this);
        break;
    case THistoryEntry::kClick2Call: {
        auto* pClick2Call = dynamic_cast<CClick2Call*>(entry.record);
        if (pClick2Call == nullptr)
            return;
        row = BuildClick2CallRow(*pClick2Call, *this);
        break;
    }
    default:
        return;
    }
    m_list.SetItemTitle(pItem, row.sTitle);
    // The sort time goes in with the visible time line; Sort orders the rows by time.
    m_list.SetItemSubtitle(pItem, row.sTimeLine, row.iSortTime);
    m_list.SetItemLine3(pItem, row.sStatus);
    // A builder that leaves bSetsDetail false keeps the fourth line as it is, rather than blanking
    // it.
    if (row.bSetsDetail)
        m_list.SetItemLine4(pItem, row.sDetail);
    m_list.SetItemIcon(pItem, row.iIcon);
    if (row.bMarked)
        CHistoryListCtrl::SetItemAccountLink(pItem, true);
}

// Notes the present rows by pointer, not by position, because rows may be added, deleted or sorted
// between steps. With 1200 rows, the first 500 are built here and two posted steps do rows 500 to
// 999 and 1000 to 1199.
void CChildDlgHistory::StartDayRebuild()
{
    m_dayRebuild.clear();
    m_dayRebuild.reserve(static_cast<size_t>(m_list.GetItemCount()));
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        m_dayRebuild.push_back(m_list.GetItem(i));
    m_uiDayRebuildNext = 0;
    ++m_uiDayRebuild;
    // The first step at once: a list of one step is built without a post.
    if (!m_dayRebuild.empty())
        DayRebuildStep();
    if (m_dayRebuild.empty() || PostMessage(kDayRebuildMsg, m_uiDayRebuild))
        return;
    while (!m_dayRebuild.empty())
        DayRebuildStep();
}

void CChildDlgHistory::StopDayRebuild()
{
    // An empty list marks the rebuild as over; the raised number also keeps its posted messages
    // from driving a later one.
    m_dayRebuild.clear();
    ++m_uiDayRebuild;
}

LRESULT CChildDlgHistory::OnDayRebuild(WPARAM wParam, LPARAM)
{
    if (m_dayRebuild.empty() || wParam != m_uiDayRebuild)
        return 0;
    DayRebuildStep();
    if (!m_dayRebuild.empty() && !PostMessage(kDayRebuildMsg, m_uiDayRebuild)) {
        while (!m_dayRebuild.empty())
            DayRebuildStep();
    }
    return 0;
}

void CChildDlgHistory::DayRebuildStep()
{
    const size_t uiEnd = std::min(m_dayRebuild.size(), m_uiDayRebuildNext + kFillStep);
    m_stepServiceHosts = ServiceHosts();
    for (; m_uiDayRebuildNext < uiEnd; ++m_uiDayRebuildNext) {
        CHistoryListCtrl::TItem* pItem = m_dayRebuild[m_uiDayRebuildNext];
        // The row may have been deleted since the list was noted, so the pointer must be found in
        // the list before BuildRow uses it.
        if (m_list.HasItem(pItem))
            BuildRow(pItem, false);
    }
    m_stepServiceHosts.clear();
    // Emptying the list is what tells OnDayRebuild, and IsRebuildingForTheDay, that the work is
    // done.
    if (m_uiDayRebuildNext == m_dayRebuild.size())
        std::vector<CHistoryListCtrl::TItem*>().swap(m_dayRebuild);
}

void CChildDlgHistory::OnTimer(UINT_PTR uiId)
{
    if (uiId == kDayTimer) {
        const std::time_t now = m_clock();
        if (DayOfMonth(now) != m_iLastDay) {
            // Noted before the rebuild starts, so that the next tick, five seconds later, does not
            // start it over.
            m_iLastDay = DayOfMonth(now);
            StartDayRebuild();
        }
    } else if (uiId == kNameTimer) {
        WalkNames();
    }
    Default();
}

// Handles one row per tick and sets its own timer again. With three rows, ticks look at positions
// 0, 1 and 2; the fourth finds 3 >= 3 and leaves the timer off. Rows that have a name, or are
// neither call nor SMS, just use up a tick.
void CChildDlgHistory::WalkNames()
{
    KillTimer(kNameTimer);
    if (m_iNamePosition >= m_list.GetItemCount())
        return;
    CHistoryListCtrl::TItem* pItem = m_list.GetItem(m_iNamePosition);
    const uint32_t uiId = CHistoryListCtrl::GetItemData(pItem);
    // A number two contacts share comes back without a name.
    auto findName = [this](const std::string& sNumber, std::string& sName) {
        uint32_t uiKind = 0;
        bool bAmbiguous = false;
        // A contact found with an empty name counts as not found; otherwise a blank name would be
        // stored and the history saved for nothing.
        return !sNumber.empty()
            && m_contacts.FindByNumber(sNumber, m_host.GetOwnCountry(), sName, uiKind, bAmbiguous, false)
            && !sName.empty();
    };
    std::string sName;
    if (auto* pCall = dynamic_cast<CCall*>(m_store.GetCall(uiId))) {
        if (pCall->GetName().empty() && findName(pCall->GetNumber(), sName)) {
            pCall->SetName(sName);
            BuildRow(pItem, false);
            m_store.Save();
        }
    } else if (TSmsRecord* pSms = m_store.GetSms(uiId)) {
        if (pSms->otherPartyName.empty() && findName(pSms->otherPartyNumber, sName)) {
            pSms->SetOtherPartyName(sName);
            BuildRow(pItem, false);
            m_store.Save();
        }
    }
    ++m_iNamePosition;
    SetTimer(kNameTimer, kNameStepMs);
}

bool CChildDlgHistory::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (wParam == kListId && lParam != 0) {
        const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
        // The code is checked first because only then is lParam read as the larger NMHISTORYLIST.
        if (pHeader->code == NM_DBLCLK) {
            const auto* pNotice = reinterpret_cast<const NMHISTORYLIST*>(lParam);
            if (pNotice->pItem != nullptr) {
                const int32_t iKind = m_store.GetEntryKind(CHistoryListCtrl::GetItemData(pNotice->pItem));
                if (iKind == THistoryEntry::kCall || iKind == THistoryEntry::kClick2Call)
                    Call();
                else if (iKind == THistoryEntry::kSms || iKind == THistoryEntry::kQueuedMessage)
                    View();
            }
            *pResult = 0;
            return true;
        }
        // Marked as handled here, so the base class does not get to see changes of selection or
        // item state.
        if (pHeader->code == LVN_ITEMCHANGED) {
            *pResult = 0;
            return true;
        }
    }
    return CSkinDialog::OnNotify(wParam, lParam, pResult);
}

bool CChildDlgHistory::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && m_host.TranslateShortcutKey(pMsg))
        return true;
    // The viewer never takes the focus, so Escape reaches it through the pane.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE && m_viewer.GetSafeHwnd() != kNoWindow
        && m_viewer.IsWindowVisible()) {
        m_viewer.Close();
        return true;
    }
    return CSkinDialog::PreTranslateMessage(pMsg);
}

LRESULT CChildDlgHistory::OnShowWindow(WPARAM wParam, LPARAM)
{
    const LRESULT result = Default();
    if (wParam != 0 && m_host.IsOtherWindowInForeground())
        m_list.SetFocus();
    // A text shown from a row goes with the rows: the top-most viewer would
    // otherwise stay over whatever pane or program comes next.
    if (wParam == 0 && m_viewer.GetSafeHwnd() != kNoWindow)
        m_viewer.Close();
    return result;
}

LRESULT CChildDlgHistory::OnContextMenu(WPARAM, LPARAM lParam)
{
    // These macros read each half as a signed number, as is needed on a screen left of or above
    // the main one: a low word of 0xFFF6 is -10, not 65526.
    ShowContextMenu(POINT {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
}

// Loads the full menu each time and takes out what does not fit the selection, so removals do not
// carry over to the next showing. The chosen command comes back to this window through the message
// map.
void CChildDlgHistory::ShowContextMenu(POINT at)
{
    const int iSelected = m_list.GetSelectedCount();
    if (iSelected == 0)
        return;
    CMenu menu;
    if (!menu.LoadMenu(kPopupMenus))
        return;
    CMenu* pPopup = menu.GetSubMenu(kMenuPosition);
    if (pPopup == nullptr)
        return;
    GetTranslator().TranslateMenu(pPopup, this, false);
    pPopup->SetDefaultItem(kCallCommand);
    // Offered nowhere yet: cancelling is not wired to the service's answer.
    pPopup->DeleteMenu(kCancelSmsCommand, MF_BYCOMMAND);
    auto remove = [pPopup](std::initializer_list<UINT> commands) {
        for (UINT uiCommand : commands)
            pPopup->DeleteMenu(uiCommand, MF_BYCOMMAND);
    };
    if (iSelected > 1) {
        // These commands act on the first selected row alone, so they are not offered for several.
        remove({kAddContactCommand, kCallCommand, kPlaybackCommand});
    } else {
        const uint32_t uiId = CHistoryListCtrl::GetItemData(m_list.GetFirstSelectedItem());
        switch (m_store.GetEntryKind(uiId)) {
        case THistoryEntry::kCall: {
            remove({kViewCommand});
            const ICallRecord* pCall = m_store.GetCall(uiId);
            // Passing null asks only whether there is a recording; Playback asks for the path.
            if (pCall == nullptr || !pCall->GetRecordingFile(nullptr))
                remove({kPlaybackCommand});
            break;
        }
        case THistoryEntry::kQueuedMessage:
            // Removed by position, so it must come before the removals on the next line, which
            // could shift the entries.
            pPopup->DeleteMenu(kClearPosition, MF_BYPOSITION);
            remove({kAddContactCommand, kCallCommand, kPlaybackCommand});
            pPopup->SetDefaultItem(kViewCommand);
            break;
        case THistoryEntry::kSms:
            remove({kPlaybackCommand});
            pPopup->SetDefaultItem(kViewCommand);
            break;
        case THistoryEntry::kClick2Call:
            remove({kPlaybackCommand, kViewCommand});
            break;
        default:
            return;
        }
    }
    pPopup->TrackPopupMenu(TPM_LEFTALIGN, at.x, at.y, this);
}

// Leaves uiEntryId untouched when it returns false.
bool CChildDlgHistory::GetFirstSelectedEntry(uint32_t& uiEntryId)
{
    const CHistoryListCtrl::TItem* pItem = m_list.GetFirstSelectedItem();
    if (pItem == nullptr)
        return false;
    uiEntryId = CHistoryListCtrl::GetItemData(pItem);
    return true;
}

void CChildDlgHistory::View()
{
    uint32_t uiId = 0;
    if (!GetFirstSelectedEntry(uiId))
        return;
    if (m_viewer.GetSafeHwnd() == kNoWindow)
        m_viewer.Create(GetParent());
    if (const TQueuedMessage* pMessage = m_store.GetQueuedMessage(uiId)) {
        m_viewer.SetBkColor(GetSysColor(COLOR_INFOBK));
        m_viewer.ShowMessage(pMessage->sender, pMessage->text);
        // The text is shown already, so the pop-up for the same message is closed. Its answer is
        // kept until the message is marked read and the row built again; only then is the host
        // asked for the next one.
        const bool bWasShown = m_host.CloseOfflineMessagePopup(uiId);
        m_store.MarkQueuedMessageRead(uiId);
        RefreshEntry(uiId);
        if (bWasShown)
            m_host.ShowNextQueuedMessage();
    } else if (const TSmsRecord* pSms = m_store.GetSms(uiId)) {
        m_viewer.SetBkColor(GetSysColor(COLOR_GRADIENTINACTIVECAPTION));
        const std::u16string sText = pSms->GetTextW(false);
        // The wide text is preferred; the plain one is used only when it is empty.
        if (!sText.empty())
            m_viewer.ShowMessageW(pSms->GetOtherPartyText(), sText);
        else
            m_viewer.ShowMessage(pSms->GetOtherPartyText(), pSms->GetText(false));
    }
}

// Tries the id as a call, a click-to-call and an SMS in turn. A queued message matches none of
// them, so nothing is dialled.
void CChildDlgHistory::Call()
{
    uint32_t uiId = 0;
    if (!GetFirstSelectedEntry(uiId))
        return;
    if (auto* pCall = dynamic_cast<CCall*>(m_store.GetCall(uiId))) {
        const std::string sNumber = pCall->GetNumber();
        const std::string sName = pCall->GetName();
        // A call without a number, or between computers, goes by user name: first through the
        // contacts pane, then directly if it has no such contact.
        if (sNumber.empty() || IsComputerCall(pCall->GetCallType())) {
            if (!m_host.CallContact(sName))
                m_host.StartCall(kUserNameCall, sName, nullptr);
        } else {
            m_host.StartCall(kNumberCall, sNumber, nullptr);
        }
    } else if (auto* pClick2Call = dynamic_cast<CClick2Call*>(m_store.GetClick2Call(uiId))) {
        std::string sASide;
        std::string sBSide;
        pClick2Call->GetNumbers(sASide, sBSide);
        // The B side is the number dialled and the A side goes along as the caller's; without a B
        // side there is nothing to call.
        if (!sBSide.empty())
            m_host.StartCall(kNumberCall, sBSide, &sASide);
    } else if (const TSmsRecord* pSms = m_store.GetSms(uiId)) {
        // The shown text holds the name too, whose digits would be dialled.
        m_host.StartCall(kNumberCall, pSms->GetOtherPartyDialText(), nullptr);
    }
}

void CChildDlgHistory::Playback()
{
    uint32_t uiId = 0;
    std::string sPath;
    std::string sFolder;
    if (!GetFirstSelectedEntry(uiId) || m_store.GetEntryKind(uiId) != THistoryEntry::kCall)
        return;
    const ICallRecord* pCall = m_store.GetCall(uiId);
    // The last test also fills sFolder, against which the path is checked below. A recording that
    // fails that check is not opened and leaves only a line in the log.
    if (pCall == nullptr || !pCall->GetRecordingFile(&sPath) || !m_store.GetRecordingsFolder(sFolder))
        return;
    if (IsPlayableRecording(sPath, sFolder))
        m_host.OpenRecording(sPath);
    else
        CZeqBase::GetInstance().Log("History: recording refused: %s", sPath.c_str());
}

void CChildDlgHistory::Delete()
{
    const int iSelected = m_list.GetSelectedCount();
    if (iSelected > 0) {
        const std::string sQuestion = LoadTranslatedString(iSelected > 1 ? IDS_DELETE_CALLS : IDS_DELETE_CALL);
        if (AppMessageBox(this, sQuestion, nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // Deleting a row takes it out of the selection, so asking for the first one again walks
        // through them all. The store's entry goes first because its id is read from the item,
        // which is gone after DeleteItem.
        while (CHistoryListCtrl::TItem* pItem = m_list.GetFirstSelectedItem()) {
            m_store.DeleteEntry(CHistoryListCtrl::GetItemData(pItem));
            m_list.DeleteItem(pItem);
        }
    }
    // Saved once after the loop, not for each row.
    m_store.Save();
}

void CChildDlgHistory::AddToContacts()
{
    uint32_t uiId = 0;
    if (!GetFirstSelectedEntry(uiId))
        return;
    if (auto* pCall = dynamic_cast<CCall*>(m_store.GetCall(uiId))) {
        m_host.ShowAddContactDialog(pCall->GetNumber(), pCall->GetName());
    } else if (auto* pClick2Call = dynamic_cast<CClick2Call*>(m_store.GetClick2Call(uiId))) {
        std::string sASide;
        std::string sBSide;
        pClick2Call->GetNumbers(sASide, sBSide);
        // A click-to-call supplies only numbers here, so the dialog opens without a name.
        m_host.ShowAddContactDialog(sBSide, "");
    } else if (const TSmsRecord* pSms = m_store.GetSms(uiId)) {
        m_host.ShowAddContactDialog(pSms->GetOtherPartyDialText(), pSms->otherPartyName);
    }
}

std::string CChildDlgHistory::GetContactDisplayName(const std::string& sUserName)
{
    uint32_t uiKind = 0;
    std::string sText;
    // An empty result tells the row builders that no contact was found.
    return m_contacts.FindOrEchoTest(sUserName, uiKind, sText) ? sText : std::string();
}

std::string CChildDlgHistory::GetUserName()
{
    return GetAccountStore().GetUserName();
}

uint32_t CChildDlgHistory::GetLanguageId()
{
    return GetTranslator().GetLanguageId();
}

std::string CChildDlgHistory::GetErrorPageUrl()
{
    return Ng::GetErrorPageUrl();
}

std::vector<std::string> CChildDlgHistory::ServiceHosts()
{
    return {UrlHost(Ng::GetErrorPageUrl()), UrlHost(GetWwwUrl()), UrlHost(GetClientUrl()),
        UrlHost(Ng::GetAutoLogonUrl())};
}

bool CChildDlgHistory::IsServiceUrl(const std::string& sUrl)
{
    // The list is filled while a fill or day step runs. A single row built by ShowEntry or
    // RefreshEntry finds it empty and has the hosts worked out for each link.
    if (!m_stepServiceHosts.empty())
        return IsServiceLink(sUrl, m_stepServiceHosts);
    return IsServiceLink(sUrl, ServiceHosts());
}

} // namespace Zeq::Ng
