#pragma once
// The main window's pane of the calls in progress (the skin's view
// "ActiveCalls"): the active-calls list with one row per call, call group or
// click-to-call, filled from the kernel's call access; the microphone and
// speaker meters of the connected call; the volume slider; the menu that
// answers, ends, holds and joins calls. The main window adds, removes and
// refreshes rows as call events arrive and asks which rows are there and
// selected. GUI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/panes/ActiveCallListCtrl.h"
#include "ui/panes/ActiveCallRows.h"
#include "ui/skin/SkinDialog.h"

namespace Zeq::Ng {

class CSkinProgressCtrl;
class CSkinSliderCtrl;

// What the pane leaves to the main window.
class IActiveCallsHost
{
public:
    virtual void AnswerIncomingCall(int32_t iCallId) = 0;
    // The pane's volume slider moved to this position.
    virtual void ApplyVolumeSlider(int iPosition) = 0;
    // A key pressed in the pane, offered to the main window first; true
    // when the main window took it.
    virtual bool TranslateShortcutKey(Platform::MSG* pMsg) = 0;
    // True unless one of the program's own other windows is active.
    virtual bool IsOtherWindowInForeground() = 0;
    // A checked address of the service, to open in the desktop's browser.
    virtual void OpenUrl(const std::string& sUrl) = 0;

protected:
    ~IActiveCallsHost() = default;
};

class CChildDlgActiveCalls : public CSkinDialog
{
public:
    static constexpr Platform::UINT kTemplateId = 724;
    static constexpr Platform::UINT kListId = 1477;
    static constexpr Platform::UINT kSpeakerMeterId = 1268;
    static constexpr Platform::UINT kMicMeterId = 1269;
    static constexpr Platform::UINT kVolumeId = 1293;
    static constexpr Platform::UINT_PTR kLevelTimer = 1;
    static constexpr Platform::UINT kLevelIntervalMs = 100;
    // The meters' range in dB and the bound where their colour turns.
    static constexpr int kLevelFloor = -70;
    static constexpr int kLevelThreshold = -20;
    // The pane's menu: a pop-up of the pop-up menus, and its commands.
    static constexpr Platform::UINT kPopupMenus = 138;
    static constexpr int kMenuPosition = 6;
    static constexpr Platform::UINT kAnswerCommand = 32895;
    static constexpr Platform::UINT kEndCommand = 32829;
    static constexpr Platform::UINT kHoldCommand = 32873;
    static constexpr Platform::UINT kAddToConferenceCommand = 33149;
    static constexpr Platform::UINT kRemoveFromConferenceCommand = 33165;
    static constexpr const char* kEndText = "Call ended through popup in activecalls window";
    static constexpr uint32_t kEndReason = 1;
    static constexpr uint32_t kEndCleanupMs = 8000;

    // kernel outlives the pane.
    CChildDlgActiveCalls(IActiveCallKernel& kernel, Platform::CWnd* pParent);
    ~CChildDlgActiveCalls() override;

    CActiveCallListCtrl& GetList() { return m_list; }
    // The host outlives the pane; nullptr: answers and volume go nowhere.
    void SetHost(IActiveCallsHost* pHost) { m_pHost = pHost; }
    // Called after the user changed the selection.
    void SetSelectionHandler(std::function<void()> handler) { m_onSelection = std::move(handler); }

    void AddCall(int32_t iCallId);
    void RemoveCall(int32_t iCallId);
    // Reads the row's call again; nothing without a row.
    void UpdateCall(int32_t iCallId);
    // Rows in the given order: missing ones are added and filled, others
    // removed.
    void SetCalls(const std::vector<int32_t>& callIds);
    // Unnamed phone calls take the name of the phone contact with their
    // number (in the user's country).
    void UpdateCallerNames(int32_t iCountry);

    int GetCallCount() const { return m_list.GetItemCount(); }
    // -1 outside the list.
    int32_t GetCallIdAt(int iIndex) const { return m_list.GetItemData(iIndex); }
    bool ContainsCall(int32_t iCallId) const { return m_list.FindItemByData(iCallId) >= 0; }
    int GetSelectedCallCount() const { return m_list.GetSelectedCount(); }
    int32_t GetFirstSelectedCallId() const { return m_list.GetItemData(m_list.GetFirstSelectedItem()); }
    bool IsCallSelectedAt(int iIndex) const { return m_list.IsItemSelected(iIndex); }
    std::vector<int32_t> GetSelectedCallIds() const;
    std::string GetCallDisplayNameAt(int iIndex);
    bool IsCallActiveAt(int iIndex);
    int CountActiveCalls();
    bool IsAnyCallActive() { return CountActiveCalls() > 0; }
    bool IsAnySelectedCallActive();
    // The one selected row's call when it rings in, else the first listed
    // call that rings in; -1 when none does.
    int32_t FindRingingCall();
    void AnswerRingingCall();
    // Holds a call, or resumes it and holds every other listed call; a
    // call still being set up is neither held nor lets another resume.
    void ToggleHold(int32_t iCallId);

    CSkinProgressCtrl* GetSpeakerMeter() const { return m_pSpeakerMeter; }
    CSkinProgressCtrl* GetMicMeter() const { return m_pMicMeter; }
    CSkinSliderCtrl* GetVolumeSlider() const { return m_pVolume; }

protected:
    bool OnInitDialog() override;
    bool OnNotify(Platform::WPARAM wParam, Platform::LPARAM lParam, Platform::LRESULT* pResult) override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnClose() { }
    void OnTimer(Platform::UINT_PTR uiId);
    Platform::LRESULT OnContextMenu(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnScroll(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnAnswerCommand();
    void OnEndCommand();
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    Platform::LRESULT OnShowWindow(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnHoldCommand() { ToggleHold(GetFirstSelectedCallId()); }
    void OnAddToConferenceCommand();
    void OnRemoveFromConferenceCommand();
    DECLARE_MESSAGE_MAP()

private:
    std::vector<int32_t> ListedCallIds() const;
    bool IsRingingIn(int32_t iCallId);
    void UpdateLevelMeters();
    // The row shows the account's stored picture once it loads.
    void ShowPicture(int iRow, int32_t iCallId, const std::string& sUserName);
    // A click on a row's link.
    void OnLink(const std::string& sUrl, bool bAccountLink);
    void ShowContextMenu(int32_t iCallId, Platform::POINT at);

    IActiveCallKernel& m_kernel;
    IActiveCallsHost* m_pHost = nullptr;
    CActiveCallListCtrl m_list;
    CSkinProgressCtrl* m_pSpeakerMeter = nullptr;
    CSkinProgressCtrl* m_pMicMeter = nullptr;
    CSkinSliderCtrl* m_pVolume = nullptr;
    std::function<void()> m_onSelection;
    // The account whose picture each call's row shows.
    std::map<int32_t, std::string> m_pictureUsers;
};

} // namespace Zeq::Ng
