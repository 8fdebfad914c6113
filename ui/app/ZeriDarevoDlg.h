#pragma once
// The client's one main window: a skinned dialog that owns the panes, joins
// the kernel at start-up (its Init with the window's four notification
// messages), loads the skin and lays out its own controls. The kernel's,
// the calls' and the panes' events arrive here as window messages. Made by
// the hidden owner dialog through CMainWindowFactory; UI thread only.
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/calls/HistoryRecordFactory.h"
#include "client/kernel/wantest/WanTest.h"
#include "client/stores/controls/AccountPageToken.h"
#include "client/kernel/web/VersionChecker.h"
#include "client/stores/Contact.h"
#include "client/stores/HistoryStore.h"
#include "desktop/MainWindow.h"
#include "desktop/shell/ShellServices.h"
#include "desktop/shell/TaskbarWnd.h"
#include "desktop/shell/TaskbarWndV2.h"
#include "platform/desktopentries/DesktopEntries.h"
#include "ui/app/DesktopRegistration.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "ui/app/AccountFigures.h"
#include "ui/app/ContactImports.h"
#include "ui/app/SubscriptionNotices.h"
#include "ui/contacts/AddContactOwner.h"
#include "ui/panes/ContactsView.h"
#include "ui/app/AppOptions.h"
#include "ui/panes/PaneHost.h"
#include "ui/panes/StartPaneFigures.h"
#include "ui/skin/SkinDialog.h"
#include "ui/skin/SkinText.h"
#include "util/LanguageList.h"

namespace Zeq::Platform {
class IPowerSession;
}
namespace Zeq::Platform::Audio {
class CDeviceWatcher;
class ISoundCardList;
}

namespace Zeq::Ng {

namespace Sounds {
class IVolumeNotifier;
}
class CChatWindowList;
class CChildDlgHistory;
class IHistoryPaneHost;
class CChildDlgStart;
class CChildDlgLogon;
class CChildDlgStarting;
class ILogonPaneHost;
class IStartPaneHost;
class CChildDlgSms;
class CChildDlgDirectCall;
class IDirectCallPaneHost;
class INumpadHost;
class ISmsPaneHost;
class IContactsPaneHost;
class IChatKernel;
class IKernelUi;
class CContactsFile;
class IContactsFileKernel;
class IMainWindowLinks;
struct TSmsRecipient;
class IProfileStore;
struct TKernelStatusPayload;
struct TSessionRequest;
class CCallControl;
class CCommandServiceBridge;
class CMainWindowCommands;
class CMainWindowConfirmations;
struct TDirectCallRequest;
class CMainWindowCalls;
class ICallFactory;
class ICallKernel;
class CMainWindowTray;
class CChildDlgContacts;
class CSpeedDialStore;
class CRelogonDlg;
class CMainWindowVolume;
class CDashboard;
class ITrayShell;
class CMainWindowSession;
class CMainWindowContactDialogs;
class ITimerKernel;
class ISessionKernel;
class IOptionsKernel;
class IOptionsDialogs;
struct TOptionsPages;
class IAccountRequests;
class IPasswordKernel;
class ISignUpHost;
class CTranslator;
class CProfileDlg;
class IProfileOwner;
class CApproveContactInDlg;
class CApproveContactOutDlg;

class CZeriDarevoDlg : public CSkinDialog,
                       public IMainWindow,
                       public IKernelAccess,
                       public IHistoryAccess,
                       public IPaneHost,
                       public VersionChecker::IVersionCheckerCheck,
                       public WanTest::IWanTest
{
public:
    static constexpr Platform::UINT kTemplateId = 137;
    static constexpr Platform::UINT kMenuId = 214;
    // The kernel's, the calls', the data sessions' and the click-to-calls'
    // notifications.
    static constexpr Platform::UINT kKernelMsg = Platform::WM_APP + 5;
    static constexpr Platform::UINT kCallMsg = Platform::WM_APP + 6;
    static constexpr Platform::UINT kSessionMsg = Platform::WM_APP + 7;
    static constexpr Platform::UINT kClick2CallMsg = Platform::WM_APP + 18;
    // The own presence values the kernel reports and the status commands set.
    static constexpr int kStatusOffline = 2;
    static constexpr int kStatusOnline = 3;
    static constexpr int kStatusAway = 4;
    static constexpr int kStatusNotAvailable = 5;
    static constexpr int kStatusBusy = 6;
    static constexpr int kStatusAppearOffline = 7;
    // The built-in skin the index names when nothing valid is stored.
    static constexpr int kDefaultInternalSkin = 2;
    static constexpr int kMaxInternalSkin = 37;
    // Timers started at initialisation and by the button layout.
    static constexpr Platform::UINT_PTR kIdleTimer = 6;
    // The command service's direct-call number and caller number go to
    // the direct-call pane.
    static constexpr Platform::UINT_PTR kDirectCallNumberTimer = 34;
    static constexpr Platform::UINT_PTR kDirectCallCallerTimer = 35;
    static constexpr Platform::UINT_PTR kBlinkTimer = 7;
    static constexpr Platform::UINT_PTR kPowerTimer = 12;
    static constexpr Platform::UINT_PTR kHourTimer = 13;
    static constexpr Platform::UINT_PTR kButtonSizeTimer = 36;
    // Starts the WAN quality test 30 s after the log-on.
    static constexpr Platform::UINT_PTR kWanTestTimer = 42;
    void OnWanTestTimer();
    // A WAN test with the window as listener, unless one runs or the web
    // configuration turned WAN testing off.
    void StartWanTest();
    static constexpr Platform::UINT_PTR kStatusTimer = 38;
    static constexpr Platform::UINT_PTR kSecondTimer = 44;
    static constexpr Platform::UINT_PTR kVersionCheckTimer = 55;
    // The most-used group's rebuild and the missed-call text.
    static constexpr Platform::UINT_PTR kMostUsedTimer = 39;
    static constexpr Platform::UINT_PTR kMissedCallTimer = 49;
    // Status-icon animations while connecting and logging off, the online
    // contacts' request (never more often than every 10 s) and the
    // start-up command line.
    static constexpr Platform::UINT_PTR kConnectingTimer = 4;
    static constexpr Platform::UINT_PTR kLoggingOffTimer = 5;
    static constexpr Platform::UINT_PTR kOnlineContactsTimer = 40;
    static constexpr int kMinOnlineContactsMs = 10000;
    static constexpr Platform::UINT_PTR kCommandLineTimer = 50;
    // A pop-up's button pressed, and the verification offer a bonus answer
    // may ask for.
    static constexpr Platform::UINT kTaskbarButtonMsg = Platform::WM_APP + 8;
    static constexpr Platform::UINT kVerificationOfferMsg = Platform::WM_APP + 28;
    // The window's fixed pop-ups, by number.
    static constexpr int kMissedCallsPopup = 1;
    static constexpr int kOfflineMessagePopup = 2;
    static constexpr int kVoiceMailPopup = 4;
    // The notice of a log-in elsewhere, which tells of its clicks.
    static constexpr int kLoggedInElsewherePopup = 5;
    static constexpr Platform::UINT kLoggedInElsewhereMsg = Platform::WM_APP + 22;
    // The add-contact request for a user name and the service's answer
    // (ZeriDarevoDlgAddContact.cpp); a new request replaces the waited-for one.
    static constexpr Platform::UINT kAddContactAnswerMsg = Platform::WM_APP + 15;
    // The request dialog for the contact, then the request with the
    // personal message (ZeriDarevoDlgContactRequests.cpp); false when the
    // user cancelled or nothing was sent.
    bool AskAddContact(const TContact& contact);
    // The request as it is, without asking.
    bool SendContactRequest(const TContact& contact);
    Platform::LRESULT OnAddContactResult(Platform::WPARAM wParam, Platform::LPARAM lParam);
    // The add result's box by the answer (ZeriDarevoDlgAddContact.cpp); the
    // add-contact dialog shows its own answers with it.
    void ShowAddContactOutcome(Platform::WPARAM wParam, const CVoipSignalingMessageV2* pAnswer);
    // The add-contact dialog, pre-filled, for why it is opened; not while
    // logged off (the box says so).
    void ShowAddContactDialog(const std::string& sNumber, const std::string& sName, uint64_t uiGroupMask,
        IAddContactOwner::EContext context = IAddContactOwner::EContext::None);
    // "Modify Contact...": the stored contact in the modify-contact dialog;
    // not while logged off (the box says so), nothing when it is not stored.
    void ShowModifyContactDialog(const std::string& sUserName, uint32_t uiKind);
    // "Send Contacts...": the send-contacts window with the recipients text;
    // not while logged off (the box says so).
    void ShowSendContactsDialog(const std::string& sRecipients);
    CMainWindowContactDialogs& GetContactDialogs();
    // The one profile dialog: filled and shown, or ended with cancel.
    void ShowContactProfile(const TContact& contact, bool bOfferAdd);
    void CloseContactProfileDialog();
    CProfileDlg* GetProfileDialog() const { return m_pProfileDlg.get(); }
    // The open approval dialog of an incoming request; null when none.
    CApproveContactInDlg* GetApprovalDialog() const { return m_pApprovalDlg; }
    // The open dialog of an outgoing request; null when none.
    CApproveContactOutDlg* GetRequestDialog() const { return m_pRequestDlg; }

    // A pane: its template, the skin view that describes it and its button.
    struct TPaneInfo
    {
        Platform::UINT uiTemplate;
        const char* pszViewId;
        Platform::UINT uiButton;
    };
    static const std::array<TPaneInfo, 7> kPanes;
    static constexpr size_t kStartPaneIndex = 0;
    static constexpr size_t kContactsPaneIndex = 1;
    static constexpr size_t kNumpadPaneIndex = 2;
    static constexpr size_t kDirectCallPaneIndex = 3;
    static constexpr size_t kSmsPaneIndex = 4;
    static constexpr size_t kHistoryPaneIndex = 5;
    static constexpr size_t kActiveCallsPaneIndex = 6;

    // The compact and large sizes of the "button.size" element; -1 unset.
    struct TButtonLayout
    {
        int iSmallWidth = -1;
        int iSmallHeight = -1;
        int iLargeWidth = -1;
        int iLargeHeight = -1;
        bool bSizeAutoHide = false;
        bool bActiveCallsAutoHide = false;

        bool operator==(const TButtonLayout&) const = default;
    };
    // "Size" (1057): the large size, latched, then the compact one again;
    // a size the skin leaves out (-1) keeps the window's.
    void OnSizeButton();

    // The View menu's switches (ZeriDarevoDlgViewMenu.cpp): the contact
    // list's most-used group and the address-book contacts, each a setting
    // of the account, saved at once.
    static constexpr Platform::UINT kMostUsedCommand = 33169;
    static constexpr Platform::UINT kOutlookContactsCommand = 33175;
    // The commands that need the service, enabled only while logged on.
    static const std::array<Platform::UINT, 12> kLoggedOnCommands;
    void OnMostUsedCommand();
    // Both switches are enabled, and checked by their settings, only while
    // logged on.
    void MarkViewCommands(Platform::CMenu& menu);
    // "Received Verification Code...": the verification offer, reason 4.
    void OnVerificationCodeCommand();
    // The address-book plug-in (ZeriDarevoDlgAddressBook.cpp). Its reports
    // come as kOutlookContactMsg with a TOutlookContactEvent.
    static constexpr Platform::UINT kOutlookContactMsg = Platform::WM_APP + 23;
    void OnOutlookContactsCommand();
    // The account's "ShowYourOutlookContacts".
    bool ShowsOutlookContacts();
    // Loads and starts the plug-in; a failure is told once and switches the
    // view off, so later log-ons do not try again.
    void StartOutlookContacts();
    // The plug-in's callback, on the plug-in's thread: it touches nothing
    // of the window but its handle.
    static void OnOutlookContactEvent(Platform::HWND hWnd, int32_t iKind, const char* pszName,
        const char* const* ppszNumbers, const uint32_t* puiTypes, int32_t iCount, int32_t iError);
    Platform::LRESULT OnOutlookContactRecord(Platform::WPARAM, Platform::LPARAM);


    // Builds the panes (no windows yet); the links and the profile outlive
    // the window.
    CZeriDarevoDlg(IMainWindowLinks& links, IProfileStore& profile);
    ~CZeriDarevoDlg() override;

    // Loads the skin choice anew and lays out the window and its panes;
    // false when no skin loads, not even the built-in one.
    bool LoadSkin();
    void ApplyButtonLayout();
    // The taskbar pop-ups' background picture and colour from the skin.
    void ApplyTaskbarLook();
    // The account page's address on the "link.addcredits" hyperlink.
    void UpdateAccountLink(const std::string& sUserName);

    // IMainWindow. Panes are named by their buttons (1050 to 1056).
    void SetResizable(bool bResizable) override;
    void ShowMenuBar(bool bShow) override;
    void ShowMainView(bool bShow) override;
    void HideBanner() override;
    void ShowPane(int iPaneButton) override;
    void SetClientAreaSize(int iWidth, int iHeight) override;
    void GetDesignClientSize(int& iWidth, int& iHeight) const override;
    void ShowMissedCallPopup() override;
    uint32_t GetCurrentOfflineMessage() const override { return m_uiShownOfflineMessage; }
    void OpenChatWindow(const std::string& sContact) override;
    void RefreshHistoryEntry(uint32_t uiId) override;
    TSkinChoice GetSkinChoice() const override { return m_skinChoice; }
    void SetSkinChoice(const TSkinChoice& choice) override { m_skinChoice = choice; }
    void ApplySkin() override { LoadSkin(); }
    void RetranslateOpenWindows() override;
    void SetLanguageFile(const std::string& sPath) override;
    const CLanguageList& GetLanguageList() const override { return m_languages; }
    // "Your Personal Profile...".
    static constexpr Platform::UINT kPersonalProfileCommand = 32791;
    void OnPersonalProfile() override { SendMessage(Platform::WM_COMMAND, kPersonalProfileCommand, 0); }
    std::vector<int32_t> GetListedCallIds() const override;
    void PlayCallSetupSound() override;
    void SetRingback(bool bOn) override;
    void StopWanTest() override;
    void GetSelectedDevices(std::string& sPlayback, std::string& sRecording) const override;
    int32_t GetOwnCountry() const override { return m_ownContact.country; }

    // IKernelAccess
    std::vector<uint32_t> GetActiveCallIds() override;
    bool GetCall(int32_t iCallId, std::string& sDisplayName) override;
    // IHistoryAccess: the signed-in user's history.
    void MarkQueuedMessageRead(uint32_t uiId) override;
    TSmsRecord* FindSmsByGuid(const std::string& sGuid) override;
    ISmsContext& GetSmsContext() override;
    // IPaneHost
    IKernelUi& GetKernelUi() override;
    CHistoryStore& GetHistoryStore() override { return m_history; }
    const TContact& GetOwnContact() const override { return m_ownContact; }
    IProfileStore& GetProfile() override { return m_profile; }

    // What the contact events fill; the window keeps rows until a contacts
    // pane takes their place.
    IContactsView& GetContactsView() { return *m_pContactsView; }
    // The signed-in user's speed-dial numbers, loaded at log-on.
    CSpeedDialStore& GetSpeedDialStore() { return *m_pSpeedDial; }
    // Counts a call or SMS to a user name or number in the most-used store,
    // under the contact that it names when there is one, and shows it in
    // the contacts pane (ZeriDarevoDlgMostUsed.cpp).
    void CountMostUsed(const std::string& sDestination, bool bUserName, bool bSms);
    // Counts each valid recipient of a sent SMS so, the file written once.
    void CountSmsRecipients(const std::vector<TSmsRecipient>& recipients);
    void SetContactsView(std::unique_ptr<IContactsView> pView) { m_pContactsView = std::move(pView); }
    const TButtonLayout& GetButtonLayout() const { return m_buttonLayout; }
    CSkinDialog* GetPane(size_t uiIndex) { return m_panes[uiIndex].get(); }
    Platform::CMenu& GetMenuBar() { return m_menu; }
    // Non-zero when a start-up step failed for good: the code the process
    // ends with.
    int GetFatalExitCode() const { return m_iFatalExitCode; }
    bool IsCommandServiceStarted() const { return m_bCommandServiceStarted; }

    // The kernel's notification (kKernelMsg): wParam the code, the message's
    // payload its record. Kernel events are in their own source file.
    Platform::LRESULT OnKernelEvent(Platform::WPARAM wParam, Platform::LPARAM lParam);
    // Product, own user name and caller id.
    void UpdateWindowTitle();
    int GetOwnStatus() const { return m_iOwnStatus; }
    const std::string& GetStatusText() const { return m_sStatusText; }
    // The last missed call's number and the text timer 49 shows.
    const std::string& GetMissedCaller() const { return m_sMissedCaller; }
    const std::string& GetMissedCallText() const { return m_sMissedCallText; }
    bool HasUserServerStats() const { return m_bUserServerStats; }
    // The amount of the last balance the service sent; -1 while none is known.
    int64_t GetBalanceAmount() const { return m_i64Balance; }
    // The open reconnect count-down; nullptr when none.
    CRelogonDlg* GetRelogonDialog() const { return m_pRelogonDlg; }

    // SMS (ZeriDarevoDlgSms.cpp): a record per recipient with a number, sent
    // and added to the history; false when none was sent or any failed. The
    // lists are joined by the locale's list separator; a name the names lack
    // is empty. With a card the SMS carries it instead of the text.
    bool SendSms(const std::string& sNumbers, const std::string& sNames, const std::string& sCallerId,
        const std::u16string& sText, const TDateTime* pWhen, const CVoipSignalingMessageV2::IESmsVcardV1* pCard);
    bool SendSms(const std::vector<TSmsRecipient>& recipients, const std::string& sCallerId,
        const std::u16string& sText, const TDateTime* pWhen, const CVoipSignalingMessageV2::IESmsVcardV1* pCard);
    // 8-bit text to the SMS's text; an empty result leaves sUnicode as it was.
    static void ConvertToUnicode(const std::string& sText, std::u16string& sUnicode);
    // The SMS pane with these recipients (lists joined by ";"; name i goes
    // with number i) and an empty text, shown; nothing while its button is
    // hidden.
    void SetSmsRecipients(const std::string& sNumbers, const std::string& sNames);
    CChildDlgSms& GetSmsPane();
    // The start pane (ZeriDarevoDlgStart.cpp), its contact count and the
    // account figures it shows: those of the update, or none.
    CChildDlgStart& GetStartPane();
    // The log-on pane over the window (ZeriDarevoDlgLogonPanes.cpp), built
    // on first use, with the error text when there is one; null before.
    void ShowLogonPane(const std::string& sError);
    CChildDlgLogon* GetLogonPane() { return m_pLogonPane.get(); }
    // The own display picture (ZeriDarevoDlgDisplayPicture.cpp): the
    // picture of that name in the own pictures' folder becomes the
    // account's when it is below the size limit, and its checksum goes to
    // the service; otherwise the user is told why not.
    static constexpr Platform::UINT kChangeDisplayPictureCommand = 33153;
    void ApplyDisplayPicture(const std::string& sName);
    // The own profile editor (ZeriDarevoDlgProfile.cpp), while logged on;
    // true when a changed profile went to the service.
    bool ShowEditProfileDialog();
    // A contact's picture is fetched from its client when it changed, the
    // contact is online and in view; kPictureArrivedMsg tells it came.
    static constexpr Platform::UINT kPictureArrivedMsg = Platform::WM_APP + 26;
    void RequestDisplayPicture(const std::string& sUserName);
    CChildDlgStarting* GetProgressPane() { return m_pProgressPane.get(); }
    void UpdateStartPaneContactCount();
    void UpdateStartPaneFigures(const CVoipSignalingMessageV2* pMessage);
    const TStartPaneFigures& GetStartPaneFigures() const { return m_startPaneFigures; }
    // The call history pane (ZeriDarevoDlgHistory.cpp).
    CChildDlgHistory& GetHistoryPane();
    // Asks the user, then empties the history and saves it.
    void OnClearHistory();
    // Builds every row again in the interface's language; logged off there
    // are none.
    void RetranslateHistoryPane();
    // The stored user's click-to-call A-side number; empty when none.
    std::string GetClick2CallValue();
    void SetClick2CallValue(const std::string& sNumber);
    // The phone-to-phone pane (ZeriDarevoDlgDirectCall.cpp).
    CChildDlgDirectCall& GetDirectCallPane();

    // The calls' (kCallMsg) and click-to-calls' (kClick2CallMsg) reports and
    // the pop-up's buttons and the end of the call-start sound; in their own
    // source file.
    Platform::LRESULT OnCallEvent(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnClick2CallEvent(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnTaskbarButton(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnSoundDone(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnVerificationOffer(Platform::WPARAM wParam, Platform::LPARAM lParam);
    // Starting, answering and ending calls, the call buttons' state.
    CCallControl& GetCallControl();
    // Enables the call (1029, 1099) and end-call (1030) buttons.
    void UpdateCallButtons();
    // Every timer of the window (ZeriDarevoDlgTimers.cpp).
    void OnTimer(Platform::UINT_PTR uiId);
    // The version check's results (ZeriDarevoDlgVersionCheck.cpp): on the
    // checker's thread under the framework lock; each forgets the request
    // and tells the window by its message. A failed or finished check
    // checks again 1 to 24 hours later; a newer version shows the
    // live-update notice (kLiveUpdateNoticeMsg) and stops the checks.
    static constexpr Platform::UINT kVersionCheckFailedMsg = Platform::WM_APP + 30;
    static constexpr Platform::UINT kNewVersionMsg = Platform::WM_APP + 31;
    static constexpr Platform::UINT kVersionUpToDateMsg = Platform::WM_APP + 32;
    static constexpr Platform::UINT kLiveUpdateNoticeMsg = Platform::WM_APP + 2;
    // The notice is a balloon at the tray icon (ZeriDarevoDlgBalloon.cpp);
    // its click comes back as kBalloonClickMsg. A changed display closes
    // it, and kBalloonTimer shows it again at the new place.
    static constexpr Platform::UINT kBalloonClickMsg = Platform::WM_APP + 1;
    static constexpr Platform::UINT_PTR kBalloonTimer = 10;
    static constexpr Platform::UINT kBalloonOptions = 0x83;
    static constexpr Platform::UINT kBalloonLifetimeMs = 86400000;
    Platform::HWND GetBalloon() const { return m_hBalloon; }
    bool IsBalloonShown() const;
    void OnVersionCheckFailed(void* pContext, uint32_t uiHandle, const std::string& sError) override;
    void OnNewVersionAvailable(void* pContext, uint32_t uiHandle) override;
    void OnVersionUpToDate(void* pContext, uint32_t uiHandle) override;
    // Tests give the timers' kernel requests a seam of their own.
    void UseTimerKernel(ITimerKernel& kernel) { m_pTimerKernel = &kernel; }
    CMainWindowCalls& GetCalls() { return *m_pCalls; }
    // Tests make calls on their own seams.
    void UseCallSeams(ICallKernel& kernel, ICallFactory& factory);
    // The data sessions' reports (kSessionMsg) and the open chat windows;
    // in their own source file.
    Platform::LRESULT OnSessionEvent(Platform::WPARAM wParam, Platform::LPARAM lParam);
    // A peer asks for the own display picture: answered by a reply object.
    void AnswerPictureSession(int32_t iCallId, const TSessionRequest& policy);
    CChatWindowList& GetChatWindows();
    // A warning box with the product name as caption.
    void ShowWarning(const std::string& sText);
    // Chat with the contact selected in the contacts pane.
    static constexpr Platform::UINT kChatButton = 1003;
    void OnChatButton();

    // The window's buttons and commands (ZeriDarevoDlgButtons.cpp).
    static constexpr Platform::UINT kBringToFrontMsg = Platform::WM_APP + 33;
    // Restored, raised above every window and its list focused; from
    // another thread it only posts itself.
    void BringToFront();
    // wParam a call id, the payload (TKernelTextPayload) its new name.
    static constexpr Platform::UINT kRenameCallMsg = Platform::WM_APP + 3;
    static constexpr Platform::UINT kRestartCommand = 32776;
    // The user typed in the dial field or picked from its list since the
    // number's rate was last asked for.
    bool IsDialFieldChanged() const { return m_bDialFieldChanged; }
    void ClearDialFieldChanged() { m_bDialFieldChanged = false; }
    Platform::UINT GetCurrentPane() const { return m_uiCurrentPane; }
    std::string GetDialNumber() const;
    void ClearDialNumber();
    // Tick of the last accepted call or direct-call press; 0 before any.
    uint32_t GetLastCallButtonTick() const { return m_uiLastCallButtonTick; }
    CMainWindowTray& GetTray() { return *m_pTray; }
    // The playout volume of the sliders "volume" and "ActiveCalls.Volume"
    // (MainWindowVolume.cpp): bound to the configured playback device, set
    // from a slider's position (0 to 100).
    void BindVolumeControl();
    void ApplyVolumeSlider(int iPosition);
    // Tests use their own notifier.
    void UseVolumeNotifier(std::unique_ptr<Sounds::IVolumeNotifier> pNotifier);
    // The own status's icon in the status bar's second part, and the tray
    // icon's picture (ZeriDarevoDlgTray.cpp).
    static constexpr int kStatusIconPart = 1;
    void SetStatusIcon(int iStatus);
    // The speaker-phone device pair is in use instead of the normal one;
    // the "SpeakerPhone" button switches (ZeriDarevoDlgButtons.cpp).
    bool IsSpeakerPhone() const { return m_bSpeakerPhone; }
    // The contacts pane's selected contact while that pane shows.
    bool GetSelectedContact(TContact& contact);
    // A button pressed on the status bar's icon opens the own-status menu.
    void OnStatusBarButtonDown(Platform::HWND hWnd);
    // The window's normal place and size in the profile (ZeriDarevoDlgPlacement.cpp):
    // restored once at start, on the work area and never below the skin's
    // size; centred when none was kept.
    void SaveWindowPlacement();
    void RestoreWindowPlacement();
    // The call dashboard, opened by the command "Dashboard..."
    // (ZeriDarevoDlgDashboard.cpp).
    static constexpr Platform::UINT kDashboardCommand = 32816;
    CDashboard& GetDashboard() { return *m_pDashboard; }
    // Tests see the tray icon on their own shell.
    void UseTrayShell(ITrayShell& shell);

    // The exit (ZeriDarevoDlgExit.cpp), every way out of the client: asks
    // when bAskUser (a remembered answer asks nothing), starts the watchdog
    // and runs the exit stages; the last ends the message loop. A call while
    // an exit runs is ignored.
    static constexpr Platform::UINT kExitCommand = 32772;
    static constexpr int32_t kUserExitCode = 8;
    static constexpr uint32_t kExitWatchdogMs = 15000;
    static constexpr int kLastExitStage = 14;
    static constexpr Platform::UINT_PTR kLogoffWaitTimer = 100;
    static constexpr Platform::UINT_PTR kPluginWaitTimer = 102;
    void ExitApplication(int32_t iExitCode, const std::string& sReason, bool bAskUser);
    // -1 while running, 0 while the exit prepares, then the stage last begun.
    int GetExitStage() const { return m_iExitStage; }
    const std::string& GetExitLog() const { return m_sExitLog; }
    // Power, activation and the session (ZeriDarevoDlgPower.cpp). The
    // program joins the desktop's sleep, shutdown and activation and the
    // second-start detector of the label once the window exists; pPower may
    // be null.
    void StartDesktopSession(std::unique_ptr<Platform::IPowerSession> pPower, const std::string& sLabelName);
    // Tests log on and off on their own seam.
    void UseSessionKernel(ISessionKernel& kernel) { m_pSessionKernel = &kernel; }
    // False while a chat window or one of the window's contact dialogs is
    // active; true otherwise, also while another program's window is.
    bool IsOtherWindowInForeground();
    // Keeps the system awake while calls exist.
    void UpdateSessionCalls();

    // The Account menu (ZeriDarevoDlgAccount.cpp): "Register New User..."
    // and its "Sign in".
    static constexpr Platform::UINT kRegisterCommand = 32810;
    static constexpr Platform::UINT kAccountSignInCommand = 33199;
    // What the first-run wizard's sign-up page asks of the window.
    ISignUpHost& GetSignUpHost();
    // The kernel event last seen while the wizard runs; 4 until then.
    int GetLastConnectionEvent() const { return m_iLastConnectionEvent; }
    int GetAccountsRegistered() const { return m_iAccountsRegistered; }
    // Greys the Account menu's items that do not apply.
    void MarkAccountCommands(Platform::CMenu& menu);
    // "Change Password..." (ZeriDarevoDlgPassword.cpp): while logged on, the
    // dialog until the service changed the password, which is then stored.
    static constexpr Platform::UINT kChangePasswordCommand = 32813;
    void OnChangePassword();
    // Tests answer the dialog's requests themselves.
    void UsePasswordKernel(IPasswordKernel& kernel) { m_pPasswordKernel = &kernel; }

    // The own-status commands (ZeriDarevoDlgStatus.cpp): a status, or the
    // account command they hand over to; when they are enabled.
    enum class EStatusEnable { Always, LoggedOn, LoggedOff, Connecting };
    struct TStatusCommand
    {
        Platform::UINT uiId;
        int iStatus;
        EStatusEnable eEnable;
        Platform::UINT uiAccountCommand;
    };
    static const std::array<TStatusCommand, 9> kStatusCommands;
    // Greys and marks the status items of a menu about to open.
    void MarkStatusCommands(Platform::CMenu& menu);

    // The global hot keys (ZeriDarevoDlgKeys.cpp): 0 dials the selection,
    // 1 the dial field, 2 ends the calls, 3 answers, 4 brings up the dial
    // field. Read from the profile, with a master switch.
    using THotkey = Zeq::Ng::THotkey;
    using THotkeyTable = Zeq::Ng::THotkeyTable;
    static constexpr int kHotkeyCount = THotkeyTable::kCount;
    static THotkeyTable ReadHotkeys(IProfileStore& profile);
    // What the table switches on is registered, every other id
    // unregistered; without a table, the profile's.
    void RegisterHotkeys();
    void RegisterHotkeys(const THotkeyTable& table);
    // A selection's text as a number: its first line within 128
    // characters, without blanks.
    static std::string CutSelectedNumber(const std::string& sText);
    void SetDialNumber(const std::string& sNumber);
    // Dial pad (ZeriDarevoDlgDialPad.cpp): a key into the connected call
    // with its tone; its text at the end of the dial field.
    void PressDialKey(char cKey);
    void AppendToDialNumber(const std::string& sText);

    // The keyboard (ZeriDarevoDlgKeys.cpp): dial characters typed anywhere
    // but in a typing control go to the dial field; Enter calls or answers,
    // Escape ends the call, Ctrl+Tab changes the pane. Windows that need
    // their keys themselves are left alone.
    bool TranslateShortcutKey(Platform::MSG* pMsg);
    void AddKeyExclusion(Platform::HWND hWnd);
    // The context menu (ZeriDarevoDlgContextMenu.cpp), made as it opens:
    // the popup within menu, nullptr when it does not load.
    Platform::CMenu* BuildContextMenu(Platform::CMenu& menu);
    Platform::LRESULT OnContextMenu(Platform::WPARAM, Platform::LPARAM lParam);

    // The controls' tips (ZeriDarevoDlgTips.cpp): a translated string by
    // control, 0 for an empty tip; any other control has none.
    struct TTipText
    {
        Platform::UINT uiControl;
        uint32_t uiString;
    };
    static const std::array<TTipText, 21> kTipTexts;
    static std::string GetTipText(Platform::UINT uiControl);
    Platform::LRESULT OnToolTipText(Platform::NMHDR* pHeader);

    // Sound devices came or went (ZeriDarevoDlgDevices.cpp): a configured
    // device that is gone is replaced by the first one whose name contains
    // its name or is contained in it; true when one was replaced.
    static bool ReplaceMissingDevices(IProfileStore& profile, const std::vector<std::string>& captureDevices,
        const std::vector<std::string>& playoutDevices);
    Platform::LRESULT OnAudioDevicesChanged(Platform::WPARAM, Platform::LPARAM);
    static Platform::UINT GetDeviceChangeMessage();
    // The web configuration, the account figures, the subscription
    // notices, the banner and the dial field's charge text
    // (ZeriDarevoDlgAccountFigures.cpp).
    static constexpr Platform::UINT kWebConfigChangedMsg = Platform::WM_APP + 12;
    static constexpr Platform::UINT kChargeAnswerMsg = Platform::WM_APP + 25;
    static constexpr Platform::UINT_PTR kSubscriptionTimer = 54;
    static constexpr Platform::UINT kSubscriptionPurgeMs = 10000;
    // With a balance update or none: the start pane's figures, and with a
    // balance the account's currency, the credit line, the trial-SMS mode,
    // the low-balance notice and the banner.
    void UpdateAccountFigures(const CVoipSignalingMessageV2* pMessage);
    void UpdateSubscriptionNotices(const CVoipSignalingMessageV2* pMessage);
    void PurgeSubscriptionNotices();
    const CSubscriptionNotices& GetSubscriptionNotices() const { return m_subscriptions; }
    // Every "banner" browser of the skin, silent and hidden, loads the
    // banner for these values; it shows itself once loaded.
    void RefreshBanner(const TBannerValues& values);
    // While no banner shows, the band the skin keeps for it at the bottom
    // (the banner element's distance from the bottom edge) is folded away.
    void UpdateBannerBand();
    // The charge of a call to the dial field's number, asked of the
    // service (ZeriDarevoDlgCharge.cpp); its answer (kChargeAnswerMsg)
    // sets the OffHook button's tip text. Asked again as the tip is about to
    // show when the web configuration wants it and the number changed.
    static constexpr Platform::UINT kOffhookButton = 1029;
    void RequestChargeInfo();
    // The charge text of a charge answer; empty when it names none.
    static std::string ChargeTextOfAnswer(const CVoipSignalingMessageV2& answer);
    void UpdateChargeTip();
    Platform::LRESULT OnChargeAnswer(Platform::WPARAM wParam, Platform::LPARAM);
    const std::string& GetChargeText() const { return m_sChargeText; }
    uint16_t GetChargeQueryId() const { return m_uiChargeQueryId; }
    void UseAccountRequests(std::unique_ptr<IAccountRequests> pKernel);
    // "Go to My accountpage": the page that logs the user on by a one-time
    // GUID the service accepted first (kAccountPageMsg answers); the give-up
    // timer kAccountPageTimer.
    static constexpr Platform::UINT kAccountPageCommand = 33198;
    static constexpr Platform::UINT kAccountPageMsg = Platform::WM_APP + 29;
    static constexpr Platform::UINT_PTR kAccountPageTimer = 48;
    void OnAccountPageCommand();
    // The "Buy" button opens the start pane's buy-credit link.
    static constexpr Platform::UINT kBuyButton = 1048;
    void OnBuyButton();
    Platform::LRESULT OnAccountPageAnswer(Platform::WPARAM wParam, Platform::LPARAM);
    // Tests read the subscriptions' seconds from their own clock.
    void UseClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    // The contacts-import offers, commands and answers
    // (ZeriDarevoDlgImports.cpp). The offers' timers set their fired flag.
    static constexpr Platform::UINT_PTR kMsnOfferTimer = 15;
    static constexpr Platform::UINT_PTR kSkypeStepTimer = 16;
    static constexpr Platform::UINT_PTR kSkypeOfferTimer = 17;
    static constexpr Platform::UINT_PTR kOutlookOfferTimer = 18;
    static constexpr Platform::UINT kImportMsnCommand = 32951;
    static constexpr Platform::UINT kImportSkypeCommand = 32955;
    static constexpr Platform::UINT kImportOutlookCommand = 32959;
    static constexpr Platform::UINT kVerificationCodeCommand = 33197;
    Platform::LRESULT OnWebConfigChanged(Platform::WPARAM, Platform::LPARAM);
    void EnsureVerificationMenuItem();
    void CheckMsnImportOffer();
    void CheckSkypeImportOffer();
    void CheckOutlookImportOffer();
    void OnImportMsnContacts();
    void OnImportSkypeContacts();
    void OnImportOutlookContacts();
    Platform::LRESULT OnMsnImportResult(Platform::WPARAM wParam, Platform::LPARAM);
    Platform::LRESULT OnSkypeImportResult(Platform::WPARAM wParam, Platform::LPARAM);
    Platform::LRESULT OnOutlookImportResult(Platform::WPARAM wParam, Platform::LPARAM);
    void CheckTellAFriend();
    // Tests give the readers and dialogs, and today's date, of their own.
    void UseContactImports(std::unique_ptr<IContactImports> pImports);
    // Backup and restore of the contact list (ZeriDarevoDlgContactsFile.cpp):
    // the file dialogs start the contacts file, whose runs answer with
    // kContactsFileMsg; a restore asks the user before it adds.
    static constexpr Platform::UINT kBackupContactsCommand = 33108;
    static constexpr Platform::UINT kRestoreContactsCommand = 33106;
    static constexpr Platform::UINT kContactsFileMsg = Platform::WM_APP + 17;
    void OnBackupContacts();
    void OnRestoreContacts();
    Platform::LRESULT OnContactsFileResult(Platform::WPARAM wParam, Platform::LPARAM lParam);
    // Tests give a kernel of their own; it must outlive the window.
    void UseContactsFileKernel(IContactsFileKernel& kernel);
    void UseToday(std::function<std::tm()> today) { m_today = std::move(today); }
    // A key the command service forwards: wParam the key, '*' (0x2A) as
    // itself.
    static constexpr Platform::UINT kRemoteKeyMsg = Platform::WM_APP + 14;
    // The registered messages of hand-overs: "zeridarevo protocol", "zeridarevo
    // protocol v2" and the setup program's stop.
    static Platform::UINT GetProtocolMessage();
    static Platform::UINT GetProtocolMessageV2();
    static Platform::UINT GetStopForSetupMessage();
    static constexpr char32_t kRemoteStarKey = 0x2A;

    // The options (ZeriDarevoDlgOptions.cpp). The loader reads the profile
    // with the device defaults and the old language choice and applies
    // what takes effect at once; the saver writes them all and binds the
    // volume control to the playout device (its argument has no effect).
    void LoadSettings();
    void SaveSettings(int iUnused);
    const TAppOptions& GetOptions() const { return m_options.Values(); }
    // "Options...": the sheet on iStartPage (-1 the page shown last); on
    // OK the values are applied and saved.
    static constexpr Platform::UINT kOptionsCommand = 32774;
    static constexpr Platform::UINT kOptionsCommand2 = 32809;
    static constexpr Platform::UINT kSettingsButton = 1042;
    void ShowOptions(int iStartPage);
    // What the user accepted on the sheet, in the order the window needs.
    void ApplyOptions(const TOptionsPages& pages);
    // Posted by the start: once the window is up the desktop follows the
    // stored wishes. The registration runs desktop tools that may take
    // seconds, so it runs on a thread of its own and reports back with
    // kDesktopEntriesDoneMsg (wParam the new "OtherAssociate").
    static constexpr Platform::UINT kDesktopEntriesMsg = Platform::WM_APP + 37;
    static constexpr Platform::UINT kDesktopEntriesDoneMsg = Platform::WM_APP + 38;
    Platform::LRESULT OnDesktopEntriesMsg(Platform::WPARAM, Platform::LPARAM);
    Platform::LRESULT OnDesktopEntriesDoneMsg(Platform::WPARAM, Platform::LPARAM);
    void RequestDesktopEntries(const CDesktopRegistration::TRequest& request);
    // Desktop registrations asked for whose outcome has not come back.
    bool IsDesktopRegistrationPending() const { return m_iDesktopRequests > 0; }
    // "Start Audiowizard...": the wizard's devices become "Input", "Output"
    // and "Ring".
    static constexpr Platform::UINT kAudioWizardCommand = 33187;
    void RunAudioWizard();
    // The "Select Language" submenu of "Tools": "English" (33000) first,
    // then each language of the list as 33001 and on.
    static constexpr Platform::UINT kEnglishCommand = 33000;
    static constexpr Platform::UINT kLastLanguageCommand = 33099;
    void RebuildLanguageMenu();
    // The language menu's choices (ZeriDarevoDlgLanguage.cpp): English, an
    // entry of the language list, a file of the user's own; the mark goes
    // on the language in use.
    static constexpr Platform::UINT kLoadCustomLanguageCommand = 32837;
    void OnSelectLanguage(Platform::UINT uiId);
    void OnLoadCustomLanguage();
    void MarkLanguageCommands(Platform::CMenu& menu);
    // False with the reason when the file does not read or holds a
    // translation that may not stand in for its original.
    static bool ReadLanguageFile(const std::string& sPath, CTranslator& translator, std::string& sWhy);
    // The folder whose "*.lang" files the language list offers: the user's
    // data folder, the installed languages or the build tree's, the first
    // that exists.
    static std::string FindLanguageFolder();
    // For tests: the sheet and the wizard (null: the window's own), and
    // the kernel's seam (null keeps the kernel).
    void UseOptionsSeams(IOptionsKernel* pKernel, IOptionsDialogs* pDialogs);
    // The WAN test's ends: on its thread with the framework lock held.
    void OnError(uint32_t uiContext, const std::string& sText) override;
    void OnFinished(uint32_t uiContext, int32_t iBestWan) override;
    WanTest::_Private::CWanTest* GetWanTest() const { return m_pWanTest; }

protected:
    // The start pane's account notice (kind 1: low balance); a test sees it
    // here.
    virtual void ShowAccountNotice(const std::string& sText, int iKind);
    bool OnInitDialog() override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    // Where the window's own timers start; a test sees them here.
    virtual void StartTimer(Platform::UINT_PTR uiId, Platform::UINT uiElapseMs);
    // The WAN test through the web configuration and the kernel's factory;
    // under the framework lock.
    virtual bool IsWanTestingEnabled();
    virtual void CreateWanTest(WanTest::_Private::CWanTest*& pTest);
    virtual void DestroyWanTest(WanTest::_Private::CWanTest* pTest);
    virtual void StopTimer(Platform::UINT_PTR uiId);
    // The fixed pop-ups (1 to 4, 5 the log-in elsewhere) and the
    // self-closing notices; a test sees them here.
    virtual void ShowPopup(int iPopup, const std::string& sTitle, const std::string& sText);
    virtual bool IsPopupVisible(int iPopup);
    virtual void ClosePopup(int iPopup);
    virtual void ShowNotice(const std::string& sText, const TTaskbarButton* pButton);
    // The skin's "TaskBarWnd.Call" picture, loaded once; null without one.
    Platform::HBITMAP GetCallBackImage();

    void OnOK() override { }
    void OnCancel() override { }
    void OnCloseButton();
    void OnMinimizeButton();
    void OnReactivateSkin();
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnCallButton();
    void OnDirectCallButton();
    void OnHangupButton();
    void OnPaneButton(Platform::UINT uiId);
    void OnMaximizeButton();
    void OnSpeakerPhoneButton();
    Platform::LRESULT OnBringToFrontMsg(Platform::WPARAM, Platform::LPARAM);
    void OnRestartCommand();
    void OnDestroy();
    Platform::LRESULT OnRenameCall(Platform::WPARAM wParam, Platform::LPARAM);
    void OnDialFieldEdited();
    Platform::LRESULT OnTrayNotify(Platform::WPARAM, Platform::LPARAM lParam);
    void OnEndCallCommand(Platform::UINT uiCommand);
    Platform::LRESULT OnPowerBroadcast(Platform::WPARAM wParam, Platform::LPARAM);
    Platform::LRESULT OnActivateApp(Platform::WPARAM wParam, Platform::LPARAM);
    // The desktop session ends (wParam non-zero): the client exits.
    Platform::LRESULT OnEndSession(Platform::WPARAM wParam, Platform::LPARAM);
    // The legacy suspend request, refused while calls are listed.
    Platform::LRESULT OnPowerRequest(Platform::WPARAM wParam, Platform::LPARAM);
    void OnStatusCommand(Platform::UINT uiCommand);
    Platform::LRESULT OnHotKey(Platform::WPARAM wParam, Platform::LPARAM);
    Platform::LRESULT OnRemoteKey(Platform::WPARAM wParam, Platform::LPARAM);
    Platform::LRESULT OnInitMenuPopup(Platform::WPARAM wParam, Platform::LPARAM);
    // The Account menu's sign-in and sign-out (ZeriDarevoDlgAccount.cpp).
    void OnSignIn();
    void OnChangeDisplayPicture();
    // The chosen picture as a square PNG in the folder; its name.
    bool ChooseDisplayPicture(std::string& sName);
    // A contact's row, chat window, call or shown profile.
    bool IsContactInView(const std::string& sUserName);
    Platform::LRESULT OnDisplayPictureArrived(Platform::WPARAM wParam, Platform::LPARAM lParam);
    // Whether the log-on pane or its progress pane is up.
    bool IsLogonPaneEngaged() const;
    void ForwardPowerEventToLogonPane(Platform::WPARAM wParam);
    void OnSignOut();
    void OnSignOutAndForgetPassword();
    void OnAccountSignIn();
    void OnRegisterNewUser();
    void OnOptionsCommand();
    // Help's "About..." (ZeriDarevoDlgAbout.cpp): the about box, modal.
    static constexpr Platform::UINT kAboutCommand = 32784;
    void OnAboutCommand();
    // The devices present now, for the device defaults; a test lists its own.
    virtual std::vector<std::string> ListAudioDevices(bool bCapture);
    // The count-down of a suspend query while calls exist; its result.
    virtual int RunSuspendRequest();
    Platform::LRESULT OnVolumeScroll(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnDashboard();
    // Marks "Dashboard..." while the dashboard is open.
    void MarkDashboardCommand(Platform::CMenu& menu);
    DECLARE_MESSAGE_MAP()

private:
    friend class CMainWindowCalls;
    friend class CMainWindowTray;
    friend class CMainWindowCommands;
    friend class CMainWindowConfirmations;
    // The command service with its bridge to this window (ZeriDarevoDlgCommands.cpp).
    void StartCommandService(bool bAlternativeNames);
    void StopCommandService();
    Platform::LRESULT OnCommandServiceRequest(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnCommandServiceRun(Platform::WPARAM, Platform::LPARAM);
    // Numbers and SMS that other starts and programs hand over
    // (ZeriDarevoDlgHandOver.cpp); nothing is dialled or sent before the
    // user says Yes.
    Platform::LRESULT OnProtocolMessage(Platform::WPARAM, Platform::LPARAM);
    // Only fills the dial field and asks for the charge: no call, no raise.
    Platform::LRESULT OnProtocolMessageV2(Platform::WPARAM, Platform::LPARAM);
    Platform::LRESULT OnStopForSetup(Platform::WPARAM, Platform::LPARAM);
    // Calls and SMS from outside, asked one at a time (MainWindowConfirmations.h).
    CMainWindowConfirmations& GetConfirmations() { return *m_pConfirmations; }
    // The charge of a call to sNumber, answered as kChargeAnswerMsg; false
    // when none was asked (logged off, not a phone number, not sent).
    bool RequestChargeOf(const std::string& sNumber, uint16_t& uiQueryId);
    TDirectCallRequest MakeChargeRequest(const std::string& sNumber);
    // One hand-over: the values its broadcast carried, else the stored ones.
    struct THandOver
    {
        bool bCarried = false;
        std::string sNumber;
        std::string sSmsNumber;
        std::string sSmsText;
    };
    void HandOver(const THandOver& handOver);
    // False for a press of a call button within the pause after the last
    // one; otherwise the press counts and the buttons are refreshed.
    bool TakeCallButtonPress();
    CChildDlgContacts& ContactsPane();
    // The contacts pane's most-used group from the most-used store, most
    // used first, as the account's settings show it.
    void RefillMostUsed();
    // The most-used and speed-dial stores follow the signed-in user.
    void LoadUserStores();
    void ClearUserStores();
    // The rectangle the window has when neither maximised nor minimised.
    Platform::RECT GetNormalWindowRect() const;
    bool LoadMenuBar();
    void RegisterSkinControls();
    void ReadSkinSource();
    bool StartKernel();
    void LogonAtStart();
    // The Yes/No question of a start-up step that failed, the restart on
    // Yes, and the process's end.
    void FailStart(const std::string& sText, const std::string& sCaption);
    static const TStatusCommand* FindStatusCommand(Platform::UINT uiCommand);
    void UnregisterHotkeys();
    void CreateTips();
    // The dial field or a window inside it.
    bool IsDialFieldWindow(Platform::HWND hWnd) const;
    // A number call of the dial field's text.
    void CallDialNumber();
    // The log-on dialog until it stores both a user name and a password
    // (true), or until the user leaves it.
    bool AskForAccount();
    // The sign-up page registered an account: counted, and at the limit of
    // one per run "Register New User..." is greyed for good.
    void OnAccountRegistered();
    class CSignUpHost;
    // The chosen language at start; the English texts stay when its file
    // is no longer usable.
    void LoadSelectedLanguage();
    // The translator takes the language, the string table follows and the
    // open windows are translated again.
    void UseLanguage(const CTranslator& translator);
    // False when the user keeps the calls that a log-off would end.
    bool ConfirmLogoffDuringCalls();
    void SetStatusText(const std::string& sText);
    void SetStatusAndFallbackText(uint32_t uiStringId);
    // The second and third sources' offers.
    struct TAskedImport
    {
        EImportSource eSource;
        Platform::UINT_PTR uiTimer;
        const char* pszDoNotAsk;
        uint32_t uiQuestion;
        EImportContactsMode eMode;
        Platform::UINT uiCommand;
        bool* pbFired;
        bool* pbStarted;
    };
    void CheckAskedImportOffer(const TAskedImport& source);
    // Timers 15 to 18.
    void OnImportOfferTimer(Platform::UINT_PTR uiId);
    // A balance's credit line, trial mode, low-balance notice and banner.
    void TakeBalance(const CVoipSignalingMessageV2& message);
    void OnLoggedOn(const CVoipSignalingMessageV2* pAnswer);
    // The credit row's controls the web configuration allows, once online.
    void ShowCreditControls();
    void OnLoggedOff(Platform::LPARAM lReason);
    void ShowLoggedOffTexts(const std::string& sStatus);
    void OnLogonFailed(const CVoipSignalingMessageV2* pAnswer);
    void ShowRelogonDialog(uint32_t uiDelayMs);
    void CloseRelogonDialog();
    // The V2 message a kernel notification carries; nullptr when none.
    static const CVoipSignalingMessageV2* KernelMessageOf(const Platform::TPayload* pPayload);
    // Contacts, presence and profile (ZeriDarevoDlgContactEvents.cpp).
    Platform::LRESULT OnContactEvent(Platform::WPARAM wParam, Platform::LPARAM lParam, const Platform::TPayload* pPayload);
    void OnContactReceived(const std::string& sUserName, uint32_t uiKind);
    // The approval dialog of an incoming request and its answer to the
    // kernel; true when the request needs nothing more (refused, or left
    // open by a log-off).
    bool AnswerContactRequest(const TContact& contact);
    // Ends an open approval dialog, as the log-off broadcast does.
    void BroadcastLoggedOff();
    void CreateProfileDialog();
    class CProfileOwner;
    class CEditProfileHost;
    void OnPersonalProfileCommand();
    void OnContactStatusChange(const TKernelStatusPayload& change);
    void OnProfileChange(const CVoipSignalingMessageV2* pMessage);
    // Calls, messages and account notices (ZeriDarevoDlgMessageEvents.cpp).
    Platform::LRESULT OnMessageEvent(Platform::WPARAM wParam, const Platform::TPayload* pPayload);
    void OnInboundCall(const CVoipSignalingMessageV2* pSetup);
    void OnPopupMessage(const std::string& sText);
    void OnQueuedMessage(const CVoipSignalingMessageV2* pMessage);
    void OnSmsResponse(const CVoipSignalingMessageV2* pMessage);
    void OnUserServerStats(const CVoipSignalingMessageV2* pMessage);
    void OnBonusResponse(const CVoipSignalingMessageV2* pMessage);
    // The profile's missed-call count of the user, one more; the new count.
    int CountMissedCall();
    // The missed-calls pop-up, unless an offline message shows.
    void ShowMissedCalls(int iMissed);
    void CreatePopups();
    Platform::LRESULT OnLoggedInElsewhereClicked(Platform::WPARAM wParam, Platform::LPARAM lParam);
    class CHistoryAccount;
    class CHistoryPaneHost;
    class CStartPaneHost;
    class CLogonPaneHost;
    std::unique_ptr<CSkinDialog> MakeStartPane();
    std::unique_ptr<CSkinDialog> MakeSmsPane();
    std::unique_ptr<CSkinDialog> MakeNumpadPane();
    std::unique_ptr<CSkinDialog> MakeDirectCallPane();
    std::unique_ptr<CSkinDialog> MakeContactsPane();
    std::unique_ptr<CSkinDialog> MakeHistoryPane();
    void OnExitCommand();
    // The pop-ups, the panes and the window itself.
    void DestroyWindows();
    // Runs stages from iStage on until one waits for its timer or the last
    // has run.
    void RunExitStage(int iStage);
    // True when the next stage follows at once.
    bool RunExitStageWork(int iStage);
    void OnExitWaitTimer(Platform::UINT_PTR uiId);
    // The ticks of the timers (ZeriDarevoDlgTimers.cpp).
    void OnBlinkTimer();
    void OnIdleTimer();
    void OnStatisticsTimer();
    void OnButtonSizeTimer();
    void OnQualityTimer();
    void OnOnlineContactsTimer();
    void OnMissedCallTimer();
    void OnCommandLineTimer();
    void OnVersionCheckTimer();
    Platform::LRESULT OnVersionCheckDone(Platform::WPARAM, Platform::LPARAM);
    Platform::LRESULT OnNewVersion(Platform::WPARAM, Platform::LPARAM);
    Platform::LRESULT OnLiveUpdateNotice(Platform::WPARAM, Platform::LPARAM);
    Platform::LRESULT OnBalloonClick(Platform::WPARAM wParam, Platform::LPARAM);
    void OnCheckForUpdate();
    void RunLiveUpdate(bool bStartNow, uint32_t uiReason);
    Platform::LRESULT OnDisplayChange(Platform::WPARAM, Platform::LPARAM);
    void OnBalloonTimer();
    void WatchDisplayChanges();
    // Cancels the check in progress, so that no result reaches a window
    // that is going.
    void CancelVersionCheck();

    IMainWindowLinks& m_links;
    IProfileStore& m_profile;
    // Before the panes, which use it.
    std::unique_ptr<ISmsPaneHost> m_pSmsHost;
    std::unique_ptr<INumpadHost> m_pNumpadHost;
    std::unique_ptr<IDirectCallPaneHost> m_pDirectCallHost;
    std::unique_ptr<CSpeedDialStore> m_pSpeedDial;
    std::unique_ptr<IContactsPaneHost> m_pContactsHost;
    std::unique_ptr<IHistoryPaneHost> m_pHistoryHost;
    std::unique_ptr<IStartPaneHost> m_pStartHost;
    std::unique_ptr<ILogonPaneHost> m_pLogonHost;
    std::unique_ptr<CChildDlgStarting> m_pProgressPane;
    std::unique_ptr<CChildDlgLogon> m_pLogonPane;
    // While the picture chooser is open.
    bool m_bChangingPicture = false;
    TStartPaneFigures m_startPaneFigures;
    std::array<std::unique_ptr<CSkinDialog>, 7> m_panes;
    Platform::CMenu m_menu;
    CSkinText m_credits;
    CSkinText m_freeDays;
    // The profile's "ActiveSkin": path, source and built-in index.
    TSkinChoice m_skinChoice;
    TButtonLayout m_buttonLayout;
    bool m_bCommandServiceStarted = false;
    bool m_bLogonRequested = true;
    int m_iFatalExitCode = 0;
    // The signed-in user's presence and own record.
    int m_iOwnStatus = kStatusOffline;
    TContact m_ownContact;
    std::string m_sStatusText;
    std::unique_ptr<IContactsView> m_pContactsView;
    CLanguageList m_languages;
    // The signed-in user's history, loaded at log-on.
    CHistoryRecordFactory m_historyFactory;
    std::unique_ptr<CHistoryAccount> m_pHistoryAccount;
    CHistoryStore m_history;
    uint32_t m_uiShownOfflineMessage = 0;
    std::optional<uint16_t> m_addContactQuery;
    std::unique_ptr<IProfileOwner> m_pProfileOwner;
    std::unique_ptr<CProfileDlg> m_pProfileDlg;
    std::unique_ptr<CMainWindowContactDialogs> m_pContactDialogs;
    // Lives in the frame of the kernel event that runs it.
    CApproveContactInDlg* m_pApprovalDlg = nullptr;
    CApproveContactOutDlg* m_pRequestDlg = nullptr;
    std::array<std::unique_ptr<CTaskbarWnd>, 4> m_popups;
    CTaskbarWndV2 m_loggedInElsewhere;
    std::string m_sMissedCaller;
    std::string m_sMissedCallText;
    bool m_bUserServerStats = false;
    std::array<int32_t, 8> m_userServerStats {};
    int64_t m_i64Balance = -1;
    std::unique_ptr<CMainWindowCalls> m_pCalls;
    Platform::UINT m_uiCurrentPane = 0;
    uint32_t m_uiLastCallButtonTick = 0;
    bool m_bCallButtonPressed = false;
    bool m_bSpeakerPhone = false;
    bool m_bDialFieldChanged = false;
    std::thread::id m_uiThread = std::this_thread::get_id();
    std::unique_ptr<CMainWindowTray> m_pTray;
    // Lives in the frame of the event that runs it.
    CRelogonDlg* m_pRelogonDlg = nullptr;
    std::unique_ptr<CMainWindowVolume> m_pVolume;
    std::unique_ptr<CDashboard> m_pDashboard;
    // The chat windows go before the kernel they use.
    std::unique_ptr<IChatKernel> m_pChatKernel;
    std::unique_ptr<CChatWindowList> m_pChatWindows;
    // The exit's state: its stage, code and reason, the log of its stages
    // and the waits of stages 3 and 4.
    int m_iExitStage = -1;
    bool m_bExitAsking = false;
    int32_t m_iExitCode = 0;
    std::string m_sExitReason;
    std::string m_sExitLog;
    int m_iPluginWaits = 0;
    int m_iLogoffWaits = 0;
    std::unique_ptr<ITimerKernel> m_pOwnTimerKernel;
    ITimerKernel* m_pTimerKernel;
    // Ticks of the blinking timers, which continue one another's phase.
    uint32_t m_uiBlinkTicks = 0;
    // The status idle detection asked for, until the kernel reports one.
    int m_iIdleStatusAsked = 0;
    // The call-back button of the missed-call and comes-online notices.
    Platform::CBitmap m_callBackImage;
    // The skin's "TaskBarWnd" picture, the pop-ups' background.
    Platform::CBitmap m_taskbarImage;
    // The version check in progress, 0 when none; under the framework lock.
    uint32_t m_uiVersionRequest = 0;
    // The last new-version balloon; it deletes itself when it closes.
    Platform::HWND m_hBalloon = Platform::kNoWindow;
    std::unique_ptr<Platform::CDisplayChangeMessages> m_pDisplayChanges;
    std::unique_ptr<ISessionKernel> m_pOwnSessionKernel;
    ISessionKernel* m_pSessionKernel;
    IPasswordKernel* m_pPasswordKernel;
    // A suspend logged off a user who was logged on or on the way.
    bool m_bLogonAfterResume = false;
    std::unique_ptr<CMainWindowSession> m_pSession;
    std::unique_ptr<CMainWindowCommands> m_pCommands;
    std::unique_ptr<CCommandServiceBridge> m_pCommandBridge;
    std::vector<Platform::HWND> m_keyExclusions;
    Platform::CToolTipCtrl m_tips;
    std::string m_sTipText;
    std::unique_ptr<Platform::Audio::ISoundCardList> m_pSoundCards;
    std::unique_ptr<Platform::Audio::CDeviceWatcher> m_pDeviceWatcher;
    CAppOptions m_options;
    // Exchanged with the Advanced page, not stored.
    std::string m_sChatStyleText;
    std::unique_ptr<IOptionsKernel> m_pOwnOptionsKernel;
    IOptionsKernel* m_pOptionsKernel;
    std::unique_ptr<IOptionsDialogs> m_pOwnOptionsDialogs;
    IOptionsDialogs* m_pOptionsDialogs;
    // The autostart entry and the callto: handler of this executable.
    CDesktopRegistration m_desktopRegistration {Platform::CDesktopEntries()};
    int m_iDesktopRequests = 0;
    // The running WAN test; under the framework lock.
    WanTest::_Private::CWanTest* m_pWanTest = nullptr;
    // Subscription notices and the dial field's charge.
    CSubscriptionNotices m_subscriptions;
    std::function<int64_t()> m_clock;
    std::string m_sChargeText;
    std::unique_ptr<CMainWindowConfirmations> m_pConfirmations;
    // The number last asked about.
    std::string m_sChargeNumber;
    uint16_t m_uiChargeQueryId = 0;
    std::unique_ptr<IAccountRequests> m_pAccountRequests;
    CAccountPageToken m_accountToken;
    uint16_t m_uiAccountPageQuery = 0;
    bool m_bAccountPageBusy = false;
    // Contacts-import offers: the timers fired, the imports started by a
    // command or an offer; the first source's mode logged.
    std::unique_ptr<IContactImports> m_pImports;
    // The contacts file over the kernel and the own profile.
    void StartContactsFile(int iOperation);
    std::unique_ptr<IContactsFileKernel> m_pContactsFileKernel;
    std::unique_ptr<CContactsFile> m_pContactsFile;
    std::function<std::tm()> m_today;
    bool m_bMsnOfferFired = false;
    bool m_bSkypeOfferFired = false;
    bool m_bOutlookOfferFired = false;
    bool m_bMsnImportStarted = false;
    bool m_bSkypeImportStarted = false;
    bool m_bOutlookImportStarted = false;
    bool m_bMsnModeLogged = false;
    std::unique_ptr<ISignUpHost> m_pSignUpHost;
    int m_iLastConnectionEvent = 4;
    int m_iAccountsRegistered = 0;
};

} // namespace Zeq::Ng
