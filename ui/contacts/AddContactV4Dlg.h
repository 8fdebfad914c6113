#pragma once
// The add-contact dialog (template 953): two pages under two radio buttons,
// a phone contact (CAddContactPagePSTN) or a user of the service found by a
// search (CAddContactPageP2P) whose results fill the embedded results list
// (CSearchResultsDlg). Modeless; the main window keeps one for its life,
// makes the window at the first ShowDialog and hides it on close.
//
// The search and the add request each have their own query id, and an
// answer counts only for the request it belongs to: the search watchdog
// never cancels an add, and an answer that arrives after the dialog was
// closed (its request cancelled) is dropped. GUI thread.
#include <cstdint>
#include <memory>
#include <string>

#include "countries/VoipCommonTypes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/contacts/AddContactOwner.h"
#include "ui/contacts/SearchKernel.h"
#include "ui/contacts/SearchResultsDlg.h"
#include "ui/controls/DialogResizer.h"
#include "ui/controls/KCBusyProgressCtrl.h"
#include "ui/controls/MyStatic.h"

namespace Zeq::Ng {

class CAddContactPagePSTN;
class CAddContactPageP2P;
struct TContact;

class CAddContactV4Dlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 953;
    static constexpr Platform::UINT kPhoneRadio = 1097;
    static constexpr Platform::UINT kAccountRadio = 1098;
    static constexpr Platform::UINT kRadioGroupId = 1522;
    static constexpr Platform::UINT kResultsFrameId = 1539;
    static constexpr Platform::UINT kSearchingId = 1564;
    static constexpr Platform::UINT kBusyId = 1563;
    static constexpr Platform::UINT kResultsId = 1353;
    // The kernel's search answers and add answers; the page is told that a
    // search ended (wParam 1 = failed).
    static constexpr Platform::UINT kSearchAnswerMsg = Platform::WM_APP;
    static constexpr Platform::UINT kAddAnswerMsg = Platform::WM_APP + 1;
    static constexpr Platform::UINT kSearchFinishedMsg = Platform::WM_APP + 3;
    // The search watchdog: no answer for this long ends the search.
    static constexpr Platform::UINT kWatchdogTimer = 1;
    static constexpr Platform::UINT kWatchdogMs = 20000;
    static constexpr int kBottomMargin = 15;

    // pOwnerWindow (the main window) is the window's parent once made.
    CAddContactV4Dlg(ISearchKernel& kernel, IAddContactOwner& owner, Platform::CWnd* pOwnerWindow);
    ~CAddContactV4Dlg() override;

    // Makes the window on first use, resets it for the opening's context,
    // pre-fills both pages and shows it.
    void ShowDialog(const std::string& sNumber, const std::string& sName, uint64_t uiGroupMask);
    // Whether it was visible; closes it as WM_CLOSE does.
    bool CloseIfVisible();
    // Where add results go when the opening's context asks for it.
    void SetResultTarget(Platform::HWND hWnd, Platform::UINT uiMsg);
    void Retranslate();

    // Checks the phone contact's fields and numbers and sends it; false
    // when nothing went out (the reason is shown).
    bool AddPhoneContact(const TContact& contact);
    // Starts a user search; false when none was started.
    bool SearchUsers(const CVoipSignalingMessageV2::IESearchInfoV2& criteria);
    void StopSearch();
    // 0 the phone page, 1 the account page.
    void SetMode(int iMode);

    int GetMode() const { return m_iMode; }
    uint16_t GetSearchQueryId() const { return m_uiSearchQueryId; }
    uint16_t GetAddQueryId() const { return m_uiAddQueryId; }
    bool IsSearching() const { return m_busy.IsRunning(); }
    bool HasResultsArea() const { return m_bResultsArea; }
    // The phone page's field the last add refused; 0 when none.
    Platform::UINT GetRefusedField() const { return m_uiRefusedField; }
    CAddContactPagePSTN& GetPhonePage() { return *m_pPhonePage; }
    CAddContactPageP2P& GetAccountPage() { return *m_pAccountPage; }
    CSearchResultsDlg& GetResults() { return m_results; }
    // The client height the dialog is given for what it shows now.
    int WantedClientHeight() const;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    // Enter in the frame does nothing; Escape closes.
    void OnOK() override { }
    void OnCancel() override { OnClose(); }
    void OnClose();
    void OnDestroy();
    void OnPaint();
    void OnSize(Platform::UINT uiType, int cx, int cy);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnTimer(Platform::UINT_PTR uiIdEvent);
    void OnPhoneRadio();
    void OnAccountRadio();
    Platform::LRESULT OnGetMinMaxInfo(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnSearchAnswer(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnAddContactResult(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void StartBusy();
    void StopBusy();
    void EnableRadios(bool bEnable);
    void CancelSearch();
    void CancelAdd();
    // Fits the window's height to the shown page, with or without the
    // results area.
    void FitHeight(bool bResultsArea);
    int BottomOf(Platform::CWnd& page, Platform::UINT uiGroupBoxId) const;
    void AddUser(const CVoipSignalingMessageV2& answer, const CVoipSignalingMessageV2::IEUserInfoV2* pValue);
    void EndOfSearch(const CVoipSignalingMessageV2& answer);
    void SearchFinished(bool bFailed);
    void ApplyProductName();
    // A phone contact's key that no stored phone contact has yet.
    std::string DistinctPhoneKey(const std::string& sKey);

    ISearchKernel& m_kernel;
    IAddContactOwner& m_owner;
    Platform::CWnd* m_pOwnerWindow;
    std::unique_ptr<CAddContactPagePSTN> m_pPhonePage;
    std::unique_ptr<CAddContactPageP2P> m_pAccountPage;
    CMyStatic m_searching;
    CKCBusyProgressCtrl m_busy {10, 0};
    CDialogResizer m_resizer;
    Platform::RECT m_initialClient {};
    std::string m_sSearchText;
    int m_iMode = 0;
    uint16_t m_uiSearchQueryId = 0;
    uint16_t m_uiAddQueryId = 0;
    bool m_bToTarget = false;
    Platform::HWND m_hTarget = Platform::kNoWindow;
    Platform::UINT m_uiTargetMsg = 0;
    // The window rectangle when last laid out with the results area.
    Platform::RECT m_resultsLayout {};
    bool m_bResultsArea = false;
    CSearchResultsDlg m_results;
    int m_iRadio = 0;
    Platform::UINT m_uiRefusedField = 0;
};

} // namespace Zeq::Ng
