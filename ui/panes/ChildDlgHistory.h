#pragma once
// The main window's call history pane (the skin's view "CallList"): one row
// per entry of the history store, newest first — calls, offline chat
// messages, SMS and click-to-calls — with their texts, icons and links. The
// rows are rebuilt when the day changes so that "Today" stays true, missing
// names are filled in from the contacts a row at a time, and the context
// menu views, calls back, plays recordings, deletes, adds to the contacts
// and clears. GUI thread only.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/stores/historylist/HistoryListCtrl.h"
#include "ui/controls/MessageViewer.h"
#include "ui/panes/HistoryRows.h"
#include "ui/skin/SkinDialog.h"

namespace Zeq::Ng {

class CContactStore;
class CHistoryStore;

// What the pane asks of the main window.
class IHistoryPaneHost
{
public:
    virtual ~IHistoryPaneHost() = default;
    // iKind 1 a user name, 2 a number; psClick2CallASide set for a
    // click-to-call from that number.
    virtual void StartCall(int32_t iKind, const std::string& sDestination, const std::string* psClick2CallASide) = 0;
    // The contacts pane calls the contact; false when there is none.
    virtual bool CallContact(const std::string& sUserName) = 0;
    virtual void ShowAddContactDialog(const std::string& sNumber, const std::string& sName) = 0;
    // Asks the user, then clears through the pane.
    virtual void ClearHistory() = 0;
    // Closes the offline-message pop-up when it shows this entry; whether it
    // did.
    virtual bool CloseOfflineMessagePopup(uint32_t uiEntryId) = 0;
    virtual void ShowNextQueuedMessage() = 0;
    virtual bool IsOtherWindowInForeground() = 0;
    // The main window's shortcut keys come first; true when it took the key.
    virtual bool TranslateShortcutKey(Platform::MSG* pMsg) = 0;
    // The user's own country, for numbers without one.
    virtual int32_t GetOwnCountry() = 0;
    // The desktop opens the file; false when it could not.
    virtual bool OpenRecording(const std::string& sPath) = 0;
};

// Whether a recording may be handed to the desktop: a ".wav" file whose
// real path lies inside the recordings folder.
bool IsPlayableRecording(const std::string& sPath, const std::string& sFolder);

class CChildDlgHistory : public CSkinDialog, private IHistoryRowContext
{
public:
    static constexpr Platform::UINT kTemplateId = 165;
    static constexpr Platform::UINT kListId = 1479;
    static constexpr Platform::UINT_PTR kDayTimer = 1;
    static constexpr Platform::UINT kDayIntervalMs = 5000;
    static constexpr Platform::UINT_PTR kNameTimer = 2;
    static constexpr Platform::UINT kNameStartMs = 20000;
    static constexpr Platform::UINT kNameStepMs = 500;
    static constexpr Platform::UINT kPopupMenus = 138;
    static constexpr int kMenuPosition = 3;
    static constexpr Platform::UINT kViewCommand = 33112;
    static constexpr Platform::UINT kCallCommand = 32781;
    static constexpr Platform::UINT kPlaybackCommand = 33125;
    static constexpr Platform::UINT kDeleteCommand = 32782;
    static constexpr Platform::UINT kClearCommand = 32948;
    static constexpr Platform::UINT kAddContactCommand = 32783;
    static constexpr Platform::UINT kCancelSmsCommand = 33163;
    // The load goes on in steps of this many entries, one posted message
    // each, so that the window answers between them: a step takes a few
    // milliseconds, far from the 50 ms a window may keep the user waiting
    // on a busy machine.
    static constexpr Platform::UINT kFillMsg = Platform::WM_APP + 1;
    static constexpr size_t kFillStep = 500;
    // The rows are built again for a new day in steps of as many, one
    // posted message each.
    static constexpr Platform::UINT kDayRebuildMsg = Platform::WM_APP + 2;
    // The rows and records of a cleared history are freed in steps of as
    // many, one posted message each.
    static constexpr Platform::UINT kFreeMsg = Platform::WM_APP + 3;

    // The stores and the host outlive the pane.
    CChildDlgHistory(CHistoryStore& store, CContactStore& contacts, IHistoryPaneHost& host, Platform::CWnd* pParent);
    ~CChildDlgHistory() override;

    // Tests give their own clock (seconds since 1970).
    void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

    // Loads the store and builds every row, in steps after it returns; the
    // name walk starts when the last row is in.
    void LoadAll();
    bool IsFilling() const { return m_bFilling; }
    bool IsRebuildingForTheDay() const { return !m_dayRebuild.empty(); }
    bool IsFreeing() const { return m_bFreeing; }
    // Empties the store (saved when asked) and removes every row.
    void Clear(bool bSave);
    // Rows of entries the caller has just added to the store, or whose
    // record changed: added when missing, built again and sorted.
    void ShowEntry(uint32_t uiEntryId);
    // Builds the entry's row again; nothing without a row.
    void RefreshEntry(uint32_t uiEntryId);
    // The row of the SMS with this GUID (letter case ignored).
    void RefreshSms(const std::string& sGuid);
    // Looks up the rows' missing names again, from the first row.
    void ScheduleRefresh();

    CHistoryListCtrl& GetList() { return m_list; }
    CMessageViewer& GetMessageViewer() { return m_viewer; }
    int GetNameWalkPosition() const { return m_iNamePosition; }

    // The commands, for the first (or every) selected row.
    void View();
    void Call();
    void Playback();
    void Delete();
    void AddToContacts();

    bool PreTranslateMessage(Platform::MSG* pMsg) override;

protected:
    bool OnInitDialog() override;
    bool OnNotify(Platform::WPARAM wParam, Platform::LPARAM lParam, Platform::LRESULT* pResult) override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnClose() { }
    void OnTimer(Platform::UINT_PTR uiId);
    Platform::LRESULT OnShowWindow(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnContextMenu(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnClearCommand() { m_host.ClearHistory(); }
    Platform::LRESULT OnFill(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnDayRebuild(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnFree(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // IHistoryRowContext.
    std::string GetContactDisplayName(const std::string& sUserName) override;
    std::string GetUserName() override;
    uint32_t GetLanguageId() override;
    std::string GetErrorPageUrl() override;
    bool IsServiceUrl(const std::string& sUrl) override;
    std::time_t Now() override { return m_clock(); }

    static std::vector<std::string> ServiceHosts();
    void BuildRow(CHistoryListCtrl::TItem* pItem, bool bLoading);
    void StartDayRebuild();
    void StopDayRebuild();
    void DayRebuildStep();
    void FillStep();
    // Every row goes at once; they and the store's cleared records are
    // freed in steps, from now on.
    void DropRows();
    // Whether anything is left to free.
    bool FreeStep();
    void Sort();
    void WalkNames();
    // The entry of the first selected row; false without a selection.
    bool GetFirstSelectedEntry(uint32_t& uiEntryId);
    void ShowContextMenu(Platform::POINT at);

    CHistoryStore& m_store;
    CContactStore& m_contacts;
    IHistoryPaneHost& m_host;
    std::function<std::time_t()> m_clock;
    CHistoryListCtrl m_list;
    CMessageViewer m_viewer;
    int m_iNamePosition = 0;
    bool m_bFilling = false;
    bool m_bFreeing = false;
    // Rows of a cleared list, to free.
    std::vector<std::unique_ptr<CHistoryListCtrl::TItem>> m_oldRows;
    // Which LoadAll the posted steps belong to.
    Platform::WPARAM m_uiFill = 0;
    // The next entry id the fill builds a row for.
    uint32_t m_uiFillNext = 0;
    // The day of the month the rows were last built for.
    int m_iLastDay = 0;
    // The rows there were at the day's change, the next one to build again,
    // and which change the posted steps belong to. A row gone since is
    // passed over; one added since was built for the new day.
    std::vector<CHistoryListCtrl::TItem*> m_dayRebuild;
    // The service's hosts while a step builds its rows, made once for them
    // rather than at every link; empty outside a step.
    std::vector<std::string> m_stepServiceHosts;
    size_t m_uiDayRebuildNext = 0;
    Platform::WPARAM m_uiDayRebuild = 0;
};

} // namespace Zeq::Ng
