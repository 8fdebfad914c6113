#pragma once
// The main window's calls: the call control over the window, its profile
// and the kernel's contacts, with the window's side of its seams. The
// program's seams are the kernel's calls and call host; tests give their
// own. The call sounds play on the real devices. Parts of the window that
// come with the panes (the start pane's notices) are reached from here once
// they exist. UI thread.
#include <map>
#include <memory>

#include "platform/ui/Gdi.h"

#include "ui/app/CallControl.h"
#include "ui/app/CallSounds.h"
#include "ui/panes/ChildDlgActiveCalls.h"

namespace Zeq::Ng {

class CAddContactV4Dlg;
class CMainWindowSearch;
class CSearchDlg;
class CZeriDarevoDlg;

class CMainWindowCalls final : public ICallWindow, public IActiveCallsHost
{
public:
    // pKernel and pFactory (nullptr: the program's) outlive this.
    CMainWindowCalls(CZeriDarevoDlg& window, IProfileStore& profile, CContactStore& contacts,
        ICallKernel* pKernel = nullptr, ICallFactory* pFactory = nullptr);
    ~CMainWindowCalls() override;

    CCallControl& Control() { return m_control; }
    CCallSounds& Sounds() { return *m_pSounds; }

    TOptions GetOptions() override;
    bool IsCommandServiceStarted() override;
    TContact GetOwnContact() override;
    void ShowPane(Platform::UINT uiPaneButton) override;
    Platform::UINT GetCurrentPane() override;
    void ShowActiveCallsButton(bool bShow) override;
    void RefreshCallRow(int32_t iRowId) override;
    void SetHighPriority(bool) override { }
    void StartTimer(Platform::UINT_PTR uiId, Platform::UINT uiElapseMs) override;
    void StopTimer(Platform::UINT_PTR uiId) override;
    void SetTopmost(bool) override { }
    void StopWanTest() override;
    void StartWanTest() override;
    void HideWindow() override;
    void BringToFront() override;
    void SetTrayStatus() override;
    void SetTrayOverlay(bool bOverlay) override;
    void Ring(bool bOn) override;
    void Ringback(bool bOn) override;
    void CallWaitingTone(bool bOn) override;
    void PlayCallStartSound() override;
    int ShowMessageBox(const std::string& sText, const std::string& sCaption, Platform::UINT uiStyle) override;
    int ShowRememberingBox(const std::string& sKey, const std::string& sText, Platform::UINT uiStyle) override;
    void ShowInvalidNumberBox() override;
    void OpenAccountPage(const std::string& sText, int32_t iCode) override;
    void ShowErrorPopup(const std::string& sText) override;
    bool ShowMissedCallPopup(const std::string& sTitle, const std::string& sText) override;
    void ShowIncomingCallPopup(int32_t iCallId, const std::string& sText, bool bDirectCall) override;
    void CloseIncomingCallPopup(int32_t iCallId) override;
    void ShowAccountNotice(const std::string& sText, int32_t iKind) override;
    void OfferVerification(uint32_t uiKind) override;
    void ShowSearchDialog(const std::string& sUserName) override;
    void ShowAddContactDialog(const std::string& sNumber) override;
    void ReloadCallerNumber() override;
    bool AskClick2CallNumber(std::string& sNumber) override;
    void NotifyCallStatus(int32_t, uint32_t) override { }
    void NotifyCallInfo(int32_t, uint32_t) override { }
    void AddCallToHistory(std::unique_ptr<CCall> pCall) override;
    void AddClick2CallToHistory(std::unique_ptr<IHistoryRecord> pRecord) override;
    bool IsShiftDown() override;
    void AddToDialHistory(const std::string& sText) override;
    void CountCallUse(const std::string& sDestination, bool bUserName) override;
    bool FindSpeedDialContact(const std::string& sText, TContact& contact) override;
    bool CallContact(const TContact& contact) override;
    std::string GetDialNumber() override;
    bool CanCallSelectedContact() override;
    uint32_t GetTickCount() override;
    uint32_t GetLastCallButtonTick() override;
    // IActiveCallsHost (MainWindowCallRows.cpp)
    void AnswerIncomingCall(int32_t iCallId) override;
    void ApplyVolumeSlider(int iPosition) override;
    bool TranslateShortcutKey(Platform::MSG* pMsg) override;
    bool IsOtherWindowInForeground() override;
    void OpenUrl(const std::string& sUrl) override;
    // The active-calls pane names its unnamed calls after the contacts.
    void UpdateCallerNames();
    // The user search (MainWindowSearch.h), made at its first use; null
    // before.
    CSearchDlg* GetSearchDialog();
    // The search and add-contact dialogs' owner, made at its first use.
    CMainWindowSearch& GetSearch();
    // Null before its first opening.
    CAddContactV4Dlg* GetAddContactDialog();
    void RetranslateSearch();

private:
    // The active-calls pane's selection is the control's (MainWindowCallRows.cpp).
    void ConnectActiveCallsPane();

    CZeriDarevoDlg& m_window;
    IProfileStore& m_profile;
    std::unique_ptr<CMainWindowSearch> m_pSearch;
    std::unique_ptr<ICallKernel> m_pOwnKernel;
    std::unique_ptr<ICallFactory> m_pOwnFactory;
    CCallControl m_control;
    std::unique_ptr<ICallSoundHost> m_pSoundDevices;
    std::unique_ptr<CCallSounds> m_pSounds;
    // The incoming-call pop-up's button images, loaded from the skin once.
    Platform::HBITMAP m_hAnswerImage = nullptr;
    Platform::HBITMAP m_hHangupImage = nullptr;
    bool m_bImagesLoaded = false;
    // The incoming calls' pop-ups by call id; they delete themselves, so
    // only their handles are kept.
    std::map<int32_t, Platform::HWND> m_incomingPopups;
};

} // namespace Zeq::Ng
