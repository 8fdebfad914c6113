/*
 * Runs the program's main window from construction to teardown. The constructor builds the seven
 * panes, the popups and the helper objects without windows; OnInitDialog then gives them windows
 * in a fixed order: menu, skin controls, panes, skin, kernel, settings, log-on, popups, timers and
 * tray icon. After that, work arrives through the message map, which also receives the kernel's
 * events under the message numbers handed over in StartKernel. Skin state is shared through
 * m_skinChoice and the single SkinDocument, so a skin can be loaded again later by LoadSkin alone.
 * The popup classes hold static pointers to this window, which the destructor has to clear.
 */
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ApproveContactInDlg.h"
#include "ui/contacts/ProfileDlg.h"
#include "ui/app/CommandServiceBridge.h"
#include "ui/app/MainWindowCommands.h"
#include "ui/app/MainWindowConfirmations.h"
#include "ui/panes/ChildDlgHistory.h"

#include <cstdio>

#include "client/kernel/CommandLine.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/ui/KeyState.h"
#include "platform/audio/DeviceWatcher.h"
#include "platform/ui/session/GlobalHotkeys.h"
#include "ui/app/AccountRequests.h"
#include "ui/app/FirewallException.h"
#include "ui/app/ChatWindowList.h"
#include "ui/app/ContactImportDialogs.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowContactDialogs.h"
#include "ui/app/MainWindowBandwidth.h"
#include "ui/app/MainWindowGettingStarted.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/MainWindowSession.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/SessionKernel.h"
#include "ui/app/MainWindowVolume.h"
#include "ui/app/OptionsApply.h"
#include "ui/app/OptionsKernel.h"
#include "desktop/translation/LanguageFileReader.h"
#include "ui/app/TimerKernel.h"
#include "ui/contacts/SpeedDialStore.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/dialogs/ChangePasswordDlg.h"
#include "ui/import/ContactsFile.h"
#include "ui/panes/ChildBusyDlg.h"
#include "ui/panes/ChildDlgActiveCalls.h"
#include "ui/panes/ChildDlgDirectCall.h"
#include "ui/panes/ChildDlgLogon.h"
#include "ui/panes/ChildDlgNumpad.h"
#include "ui/panes/ChildDlgSms.h"
#include "ui/panes/ChildDlgStart.h"
#include "ui/panes/ChildDlgStarting.h"
#include "ui/panes/Dashboard.h"
#include "ui/panes/KernelUi.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/SkinHyperlink.h"
#include "util/FileVersion.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// The window's own skin elements, in the order they are registered.
struct TOwnControl
{
    // Handed to CreateSkinControl to choose the sort of control; RegisterSkinControls also tests
    // it, because hyperlinks are not limited to being shown on line.
    int32_t iKind;
    const char* pszId;
    UINT uiControl;
};

constexpr TOwnControl kOwnControls[] = {
    {1, "close", 1021}, {1, "minimize", 1022}, {1, "maximize", 1023}, {1, "Profile", 1001},
    {1, "AddContact", 1002}, {1, "Chat", 1003}, {1, "SpeakerPhone", 1004}, {1, "Search", 1047},
    {4, "infocombo", 1096}, {1, "buycredit", 1048}, {1, "offhook.directcall", 1099}, {1, "offhook", 1029},
    {1, "onhook", 1030}, {1, "button.size", 1057}, {1, "options", 1042}, {1, "liveupdate", 1043},
    {1, "show.start", 1050}, {1, "show.contacts", 1051}, {1, "show.dialpad", 1052},
    {1, "show.directcall", 1053}, {1, "show.sms", 1054}, {1, "show.calllist", 1055},
    {1, "show.activecalls", 1056}, {11, "link.addcredits", 1079}, {11, "link.todo", 1080},
    {11, "link.changes", 1081}, {14, "volume", 1293}, {14, "recording", 1294},
};
constexpr int32_t kHyperlinkKind = 11;
// Used for the credits and free-days texts, whose objects are members of the window and are
// attached to the skin rather than created by it.
constexpr int32_t kSkinTextKind = 20;

// Commands of the window's own buttons and menu.
constexpr UINT kCloseButton = 1021;
constexpr UINT kProfileButton = 1001;
constexpr UINT kMinimizeButton = 1022;
constexpr UINT kSizeButton = 1057;
constexpr UINT kActiveCallsButton = 1056;
constexpr UINT kReactivateSkin = 32773;
constexpr UINT kSearchCommand = 32785;
constexpr UINT kAddContactCommand = 32931;
constexpr UINT kSendContactsCommand = 32930;
// First number of the range 32819 to 32827 in the message map, so a click on the offline window
// that sends it ends up in OnStatusCommand.
constexpr UINT kOnlineCommand = 32819;
constexpr UINT kAddContactButton = 1002;
// The popup for testers, by position, and the items taken out of the menu.
constexpr int kTestPopupPosition = 5;
// No address-book plug-in exists for this system: its switch would only
// fail at every log-on.
constexpr UINT kRemovedCommands[] = {33181, 32928, 32929, 32965, 33210, 33211, 33197, 33194, 32951, 32955, 32959, 33175};

constexpr const char* kButtonPath = "skin/view/button";
constexpr const char* kOfflineText = "The client is not logged on\r\nClick this screen to logon";
constexpr const char* kStartFailedText =
    "Unable to start the core engine, the application cannot continue.\r\nDo you want to restart the application?";
constexpr const char* kNoSkinText =
    "Sorry, the userinterface could not be initialized.\r\nThe application will now be terminated.";

// The longest result is 22 characters of text, 10 digits, a comma and 11 characters for a negative
// number, 44 in all, so 64 bytes cannot truncate it. Codes 3 and -1 give "Critical socket error
// 3,-1".
std::string SocketErrorCaption(uint32_t uiCode, int32_t iSystemCode)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Critical socket error %u,%d", uiCode, iSystemCode);
    return buffer;
}

// At most 15 + 11 + 1 + 11 = 38 characters plus the terminator, which fits the buffer. StartKernel
// uses the result as the caption of the restart question, and FailStart logs it too.
std::string KernelErrorCaption(int32_t iStage, int32_t iCode)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Critical error %d,%d", iStage, iCode);
    return buffer;
}

} // namespace

// Each row holds the dialog template, the name of the skin view and the command of the button that
// shows the pane. The row number is also the index into m_panes, so the order must agree with the
// k...PaneIndex constants used in the constructor. The commands run from 1050 to 1056 without a
// gap, which lets one ON_COMMAND_RANGE entry serve all the panes.
const std::array<CZeriDarevoDlg::TPaneInfo, 7> CZeriDarevoDlg::kPanes = {{
    {723, "Start", 1050},
    {164, "contacts", 1051},
    {163, "numpad", 1052},
    {853, "DirectCall", 1053},
    {854, "Sms", 1054},
    {165, "CallList", 1055},
    {724, "ActiveCalls", 1056},
}};

// Entries written out in braces are for handlers that need arguments or are not plain members,
// such as the contact dialog opened with empty fields. Several commands share a handler on
// purpose: a menu item and its button do the same thing, for example 32792 and 1043 for the update
// check.
BEGIN_MESSAGE_MAP(CZeriDarevoDlg, CSkinDialog)
ON_COMMAND(kCloseButton, OnCloseButton)
ON_COMMAND(kMinimizeButton, OnMinimizeButton)
ON_COMMAND(kReactivateSkin, OnReactivateSkin)
ON_CONTROL(kSkinBrowserShownChanged, kSkinBrowserPaneId, UpdateBannerBand)
ON_WM_LBUTTONDOWN()
ON_MESSAGE(kKernelMsg, OnKernelEvent)
ON_MESSAGE(kLoggedInElsewhereMsg, OnLoggedInElsewhereClicked)
ON_MESSAGE(kAddContactAnswerMsg, OnAddContactResult)
ON_MESSAGE(kCallMsg, OnCallEvent)
ON_MESSAGE(kSessionMsg, OnSessionEvent)
ON_MESSAGE(kPictureArrivedMsg, OnDisplayPictureArrived)
ON_COMMAND(kChatButton, OnChatButton)
ON_MESSAGE(kClick2CallMsg, OnClick2CallEvent)
ON_MESSAGE(kTaskbarButtonMsg, OnTaskbarButton)
ON_MESSAGE(CCallSounds::kSoundDoneMsg, OnSoundDone)
ON_MESSAGE(kVerificationOfferMsg, OnVerificationOffer)
ON_WM_TIMER()
ON_MESSAGE(kVersionCheckFailedMsg, OnVersionCheckDone)
ON_MESSAGE(kVersionUpToDateMsg, OnVersionCheckDone)
ON_MESSAGE(kNewVersionMsg, OnNewVersion)
ON_MESSAGE(kLiveUpdateNoticeMsg, OnLiveUpdateNotice)
ON_MESSAGE(kBalloonClickMsg, OnBalloonClick)
ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
ON_COMMAND(1029, OnCallButton)
ON_COMMAND(1099, OnDirectCallButton)
ON_COMMAND(1030, OnHangupButton)
ON_COMMAND_RANGE(1050, 1056, OnPaneButton)
ON_COMMAND(1023, OnMaximizeButton)
ON_COMMAND(1004, OnSpeakerPhoneButton)
ON_COMMAND(32775, BringToFront)
ON_COMMAND(kExitCommand, OnExitCommand)
ON_MESSAGE(kBringToFrontMsg, OnBringToFrontMsg)
ON_COMMAND(kRestartCommand, OnRestartCommand)
ON_WM_DESTROY()
ON_MESSAGE(kRenameCallMsg, OnRenameCall)
ON_MESSAGE(kDesktopEntriesMsg, OnDesktopEntriesMsg)
ON_MESSAGE(kDesktopEntriesDoneMsg, OnDesktopEntriesDoneMsg)
ON_CBN_EDITCHANGE(1096, OnDialFieldEdited)
ON_CBN_SELCHANGE(1096, OnDialFieldEdited)
// Closing from the frame only hides the window, as its close button does.
ZD_VOID_ENTRY(WM_CLOSE, OnCloseButton)
ON_MESSAGE(CMainWindowTray::kNotifyMsg, OnTrayNotify)
ON_COMMAND_RANGE(CMainWindowTray::kFirstEndCallCommand, CMainWindowTray::kEndAllCallsCommand, OnEndCallCommand)
ON_MESSAGE(WM_POWERBROADCAST, OnPowerBroadcast)
ON_MESSAGE(WM_ACTIVATEAPP, OnActivateApp)
ON_MESSAGE(WM_HSCROLL, OnVolumeScroll)
ON_MESSAGE(WM_VSCROLL, OnVolumeScroll)
ON_MESSAGE(WM_ENDSESSION, OnEndSession)
ON_MESSAGE(WM_POWER, OnPowerRequest)
ON_COMMAND_RANGE(32819, 32827, OnStatusCommand)
ON_MESSAGE(WM_HOTKEY, OnHotKey)
ON_MESSAGE(kRemoteKeyMsg, OnRemoteKey)
ON_MESSAGE(CCommandServiceBridge::kCallControlMsg, OnCommandServiceRequest)
ON_MESSAGE(CCommandServiceBridge::kRunMsg, OnCommandServiceRun)
ON_MESSAGE(GetProtocolMessage(), OnProtocolMessage)
ON_MESSAGE(GetProtocolMessageV2(), OnProtocolMessageV2)
ON_MESSAGE(GetStopForSetupMessage(), OnStopForSetup)
ON_MESSAGE(GetDeviceChangeMessage(), OnAudioDevicesChanged)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
{WM_NOTIFY, TTN_NEEDTEXT, 0, 0xFFFFFFFFu, ZD_MAP_CALL(return self.OnToolTipText(reinterpret_cast<NMHDR*>(lParam)))},
ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopup)
ON_COMMAND(32790, OnSignIn)
ON_COMMAND(kChangeDisplayPictureCommand, OnChangeDisplayPicture)
ON_COMMAND(kPersonalProfileCommand, OnPersonalProfileCommand)
ON_COMMAND(kProfileButton, OnPersonalProfileCommand)
ON_COMMAND(32789, OnSignOut)
ON_COMMAND(33226, OnSignOut)
ON_COMMAND(33225, OnSignOutAndForgetPassword)
ON_COMMAND(kAccountSignInCommand, OnAccountSignIn)
ON_COMMAND(kRegisterCommand, OnRegisterNewUser)
ON_COMMAND_RANGE(kEnglishCommand, kLastLanguageCommand, OnSelectLanguage)
ON_COMMAND(kLoadCustomLanguageCommand, OnLoadCustomLanguage)
ON_COMMAND(kDashboardCommand, OnDashboard)
ON_MESSAGE(kWebConfigChangedMsg, OnWebConfigChanged)
ON_MESSAGE(kChargeAnswerMsg, OnChargeAnswer)
ON_MESSAGE(kAccountPageMsg, OnAccountPageAnswer)
ON_COMMAND(kAccountPageCommand, OnAccountPageCommand)
ON_BN_CLICKED(kBuyButton, OnBuyButton)
ON_MESSAGE(kMsnImportMsg, OnMsnImportResult)
ON_MESSAGE(kSkypeImportMsg, OnSkypeImportResult)
ON_MESSAGE(kOutlookImportMsg, OnOutlookImportResult)
ON_COMMAND(kImportMsnCommand, OnImportMsnContacts)
ON_COMMAND(kImportSkypeCommand, OnImportSkypeContacts)
ON_COMMAND(kImportOutlookCommand, OnImportOutlookContacts)
ON_COMMAND(kBackupContactsCommand, OnBackupContacts)
ON_COMMAND(kRestoreContactsCommand, OnRestoreContacts)
ON_MESSAGE(kContactsFileMsg, OnContactsFileResult)
ON_COMMAND(32945, OnClearHistory)
// "Add a Contact..." and the "AddContact" button: the dialog, empty, for
// the first group.
{WM_COMMAND, 0, kAddContactCommand, kAddContactCommand, ZD_MAP_CALL(self.ShowAddContactDialog({}, {}, 1); return 0)},
{WM_COMMAND, 0, kSendContactsCommand, kSendContactsCommand, ZD_MAP_CALL(self.ShowSendContactsDialog({}); return 0)},
{WM_COMMAND, 0, kAddContactButton, kAddContactButton, ZD_MAP_CALL(self.ShowAddContactDialog({}, {}, 1); return 0)},
// "Search for a Contact...": the user search, empty.
{WM_COMMAND, 0, kSearchCommand, kSearchCommand, ZD_MAP_CALL(self.GetCalls().ShowSearchDialog({}); return 0)},
ON_COMMAND(kOptionsCommand, OnOptionsCommand)
ON_COMMAND(kOptionsCommand2, OnOptionsCommand)
ON_COMMAND(kSettingsButton, OnOptionsCommand)
ON_COMMAND(kAudioWizardCommand, RunAudioWizard)
ON_COMMAND(kAboutCommand, OnAboutCommand)
ON_COMMAND(32792, OnCheckForUpdate)
ON_COMMAND(1043, OnCheckForUpdate)
{WM_COMMAND, 0, kBandwidthTestCommand, kBandwidthTestCommand, ZD_MAP_CALL(RunBandwidthTest(self); return 0)},
{WM_COMMAND, 0, kGettingStartedCommand, kGettingStartedCommand,
    ZD_MAP_CALL(RunGettingStarted(self, self.m_links, false); return 0)},
ON_COMMAND(kChangePasswordCommand, OnChangePassword)
ON_COMMAND(kSizeButton, OnSizeButton)
ON_COMMAND(kMostUsedCommand, OnMostUsedCommand)
ON_COMMAND(kOutlookContactsCommand, OnOutlookContactsCommand)
ON_COMMAND(kVerificationCodeCommand, OnVerificationCodeCommand)
ON_MESSAGE(kOutlookContactMsg, OnOutlookContactRecord)
END_MESSAGE_MAP()

// The history is the logged-on user's, as the kernel knows them.
class CZeriDarevoDlg::CHistoryAccount final : public IHistoryAccount
{
public:
    explicit CHistoryAccount(IMainWindowLinks& links)
        : m_links(links)
    {
    }
    // The kernel is asked on every call and nothing is cached, so the history follows a change of
    // user without being told of it.
    bool IsLoggedOn() const override { return m_links.GetKernelUi().IsLoggedOn(); }
    std::string GetUserName() const override { return m_links.GetKernelUi().GetLoggedOnUserName(); }

private:
    // Not owned; the links object has to outlive the history that asks through it.
    IMainWindowLinks& m_links;
};

// m_history is given a reference to *m_pHistoryAccount, and members are initialised in the order
// the class declares them, whatever this list says. The declaration must therefore keep
// m_pHistoryAccount, and m_links before it, ahead of m_history.
CZeriDarevoDlg::CZeriDarevoDlg(IMainWindowLinks& links, IProfileStore& profile)
    : CSkinDialog(kTemplateId, true)
    , m_links(links)
    , m_profile(profile)
    , m_pSpeedDial(std::make_unique<CSpeedDialStore>())
    , m_languages(FindLanguageFolder(), MakeLanguageHeaderReaderFactory())
    , m_pHistoryAccount(std::make_unique<CHistoryAccount>(links))
    , m_history(m_historyFactory, *m_pHistoryAccount)
{
    // Every slot first gets a plain dialog, so no index is empty; the assignments that follow
    // replace these with specialised panes. No window exists yet: OnInitDialog creates them from
    // the same templates.
    for (size_t p = 0; p < kPanes.size(); ++p)
        m_panes[p] = std::make_unique<CSkinDialog>(kPanes[p].uiTemplate, false, this);
    m_panes[kStartPaneIndex] = MakeStartPane();
    m_panes[kContactsPaneIndex] = MakeContactsPane();
    // The kernel is not started until OnInitDialog runs StartKernel, so the constructor may only
    // pick up its interfaces here and must not expect it to be running.
    m_panes[kActiveCallsPaneIndex] = std::make_unique<CChildDlgActiveCalls>(GetKernelUi().GetActiveCallKernel(), this);
    m_panes[kSmsPaneIndex] = MakeSmsPane();
    m_panes[kHistoryPaneIndex] = MakeHistoryPane();
    m_panes[kNumpadPaneIndex] = MakeNumpadPane();
    m_panes[kDirectCallPaneIndex] = MakeDirectCallPane();
    for (auto& pPopup : m_popups)
        pPopup = std::make_unique<CTaskbarWnd>();
    m_pCalls = std::make_unique<CMainWindowCalls>(*this, m_profile, GetKernelUi().GetContactStore());
    m_pTray = std::make_unique<CMainWindowTray>(*this);
    m_pOwnTimerKernel = std::make_unique<CKernelTimers>();
    // The plain pointer is what gets used, while the m_pOwn... member beside it keeps the object
    // alive. The session, options and options-dialog pairs work the same way, so resetting an
    // owner leaves its partner dangling.
    m_pTimerKernel = m_pOwnTimerKernel.get();
    m_pOwnSessionKernel = std::make_unique<CKernelSession>();
    m_pSessionKernel = m_pOwnSessionKernel.get();
    // Unlike its neighbours this pointer has no owner in the window: it is the address of an
    // object that GetPasswordKernel hands out by reference.
    m_pPasswordKernel = &GetPasswordKernel();
    m_pOwnOptionsKernel = std::make_unique<CKernelOptions>();
    m_pOptionsKernel = m_pOwnOptionsKernel.get();
    m_pOwnOptionsDialogs = std::make_unique<COptionsApply>(*this);
    m_pOptionsDialogs = m_pOwnOptionsDialogs.get();
    m_pVolume = std::make_unique<CMainWindowVolume>(CMainWindowVolume::MakeSessionNotifier());
    m_pDashboard = std::make_unique<CDashboard>(GetKernelUi().GetDashboardKernel(), this);
    m_pImports = MakeContactImportDialogs(*this);
    m_pContactsFileKernel = std::make_unique<CContactsFileKernel>(m_ownContact);
    // Built on the kernel object from the line before, so the two must be created in this order.
    m_pContactsFile = std::make_unique<CContactsFile>(*m_pContactsFileKernel);
    m_pAccountRequests = MakeKernelAccountRequests();
    m_pConfirmations = std::make_unique<CMainWindowConfirmations>(*this);
}

// The order matters: background work stops first, then waiting questions are answered, then the
// objects that use the window go, and the windows themselves come last while all remaining members
// still exist.
CZeriDarevoDlg::~CZeriDarevoDlg()
{
    CancelVersionCheck();
    StopCommandService();
    // Calls still waiting for the user are answered now.
    m_pConfirmations.reset();
    m_pSession.reset();
    m_pDeviceWatcher.reset();
    if (m_pWanTest != nullptr) {
        // A window that ends without the exit's stages (a test's) leaves no test running.
        Synchronization::CFrameworkLock lock;
        // The member is emptied before the test is destroyed, so it never holds a pointer to a
        // test that is already gone.
        DestroyWanTest(std::exchange(m_pWanTest, nullptr));
    }
    UnregisterHotkeys();
    m_tips.DestroyWindow();
    // CreatePopups stored this window in static members of the popup class three times over. They
    // outlive the window, so they are cleared before it goes.
    CTaskbarWnd::SetServices(nullptr, nullptr, nullptr);
    // The backgrounds hold the raw handle of m_taskbarImage, which is deleted along with this
    // object; both popup classes must let go of it first.
    CTaskbarWnd::SetBackground({});
    CTaskbarWndV2::SetBackground({});
    DestroyWindows();
}

// Works from the outside in: popups and separate dialogs, then the panes, then the main window.
void CZeriDarevoDlg::DestroyWindows()
{
    for (auto& pPopup : m_popups)
        pPopup->DestroyWindow();
    m_loggedInElsewhere.DestroyWindow();
    m_pDashboard->DestroyWindow();
    // The profile dialog is not built in the constructor, and OnInitDialog can return before it
    // reaches CreateProfileDialog, so there may be none to destroy.
    if (m_pProfileDlg != nullptr)
        m_pProfileDlg->DestroyWindow();
    m_pContactDialogs.reset();
    // Panes first: the window's records point at them.
    for (auto& pPane : m_panes)
        pPane->DestroyWindow();
    DestroyWindow();
}

// Ties the two text members to their dialog items. RegisterSkinControls attaches the same objects
// to the skin as "credits" and "freedays", and ApplyButtonLayout loads their look.
void CZeriDarevoDlg::DoDataExchange(CDataExchange* pDX)
{
    CSkinDialog::DoDataExchange(pDX);
    DDX_Control(pDX, 1618, m_credits);
    DDX_Control(pDX, 1619, m_freeDays);
}

// Returns false when the menu, the skin or the kernel cannot be had, and then none of the later
// steps run. A skin or kernel failure also leaves 1 in m_iFatalExitCode.
bool CZeriDarevoDlg::OnInitDialog()
{
    // Held until the method returns, so the whole start, log-on included, runs under the framework
    // lock.
    Synchronization::CFrameworkLock lock;
    CSkinDialog::OnInitDialog();
    CFileVersion version;
    SetWindowText(GetProductName() + " " + version.GetStringValue("ProductVersion"));
    if (!LoadMenuBar()) {
        CZeqBase::GetInstance().Log("Unable to load menu");
        return false;
    }
    // Has to precede LoadSkin, which places the controls registered here. The pane objects can be
    // attached already although their windows are created further down.
    RegisterSkinControls();
    // No user is known yet, so the link starts out as the general account page.
    UpdateAccountLink("");
    // Fills m_skinChoice for LoadSkin. It also raises the stored skin version from 0 to 1 on a
    // first run, before LoadSkin compares that version with 2.
    ReadSkinSource();
    // The "novoipapi" switch keeps the command service from starting at all; "skypeapi" only
    // changes the argument it is started with.
    if (!HasCommandLineSwitch("novoipapi"))
        StartCommandService(HasCommandLineSwitch("skypeapi"));
    // The panes need their windows before LoadSkin, which passes the new skin on to the contact
    // list and the start pane.
    for (size_t p = 0; p < kPanes.size(); ++p)
        m_panes[p]->Create(kPanes[p].uiTemplate, this);
    if (!LoadSkin()) {
        CZeqBase::GetInstance().Log("Unable to load skin: Skin could not be loaded from the resource.");
        m_links.ShowFatalMessage(this, kNoSkinText);
        m_iFatalExitCode = 1;
        return false;
    }
    // Needs the window handle, because the kernel reports back by message. FailStart has already
    // told the user and set the exit code when this returns false.
    if (!StartKernel())
        return false;
    LoadSettings();
    // What the window reads from the profile is what it loaded. Saving also
    // binds the volume sliders to the output device: opened once at the start.
    SaveSettings(0);
    // Posted rather than sent, so it is handled only once messages are being processed, after the
    // start has gone on.
    PostMessage(kDesktopEntriesMsg, 0, 0);
    // Uses the options that LoadSettings has just read, and must come before the language menu is
    // rebuilt from the refreshed list.
    m_languages.Refresh(m_options.Values().sCustomLanguageFile);
    RebuildLanguageMenu();
    LoadSelectedLanguage();
    // The status text goes into the third part.
    const int aiStatusParts[] = {44, 79, -1};
    // The numbers are right edges, not widths: the parts are 44 and 79 - 44 = 35 pixels wide, and
    // -1 lets the third run to the end of the bar.
    GetStatusBar().SetParts(3, aiStatusParts);
    SetStatusIcon(m_iOwnStatus);
    // The timer first fires after 60 seconds, which keeps the version check out of the start
    // itself.
    if (!HasCommandLineSwitch("noversioncheck"))
        StartTimer(kVersionCheckTimer, 60000);
    RestoreWindowPlacement();
    AddFirewallException();
    SetOfflineText(kOfflineText);
    // The window begins in its offline state, with the text set just before, so that this is what
    // shows until a log-on succeeds.
    GoOffline();
    LogonAtStart();
    StartTimer(kIdleTimer, 1000);
    CreatePopups();
    CreateProfileDialog();
    // The call buttons show their state now, not only from the first tick.
    UpdateCallButtons();
    StartTimer(kBlinkTimer, 500);
    StartTimer(kPowerTimer, 30000);
    // 60 x 60 x 1000 milliseconds, one hour.
    StartTimer(kHourTimer, 3600000);
    // This timer, the idle timer and the second timer all tick once a second but have ids of their
    // own, so each can be stopped without touching the others.
    StartTimer(kStatusTimer, 1000);
    StartTimer(kSecondTimer, 1000);
    m_pTray->Add(false);
    WatchDisplayChanges();
    // Takes the key combinations from the options, so it has to follow LoadSettings.
    RegisterHotkeys(m_options.Values().hotkeys);
    CreateTips();
    // With "minimized" the window is never shown here; the tray icon added above is then the way
    // to reach it.
    if (!HasCommandLineSwitch("minimized")) {
        ShowWindow(SW_SHOW);
    }
    return true;
}

bool CZeriDarevoDlg::LoadMenuBar()
{
    if (!m_menu.LoadMenu(kMenuId))
        return false;
    // Positions count from 0, so this is the sixth popup of the bar. The removals by command also
    // search inside submenus, so the order of kRemovedCommands does not matter.
    m_menu.DeleteMenu(kTestPopupPosition, MF_BYPOSITION);
    for (UINT uiCommand : kRemovedCommands)
        m_menu.DeleteMenu(uiCommand, MF_BYCOMMAND);
    // The window shows m_menu itself and not a copy; ShowMenuBar takes the same object off and
    // puts it back.
    SetMenu(&m_menu);
    return true;
}

void CZeriDarevoDlg::RegisterSkinControls()
{
    SetViewId("MainView");
    for (size_t p = 0; p < kPanes.size(); ++p)
        AttachView(kPanes[p].pszViewId, m_panes[p].get());
    for (const TOwnControl& control : kOwnControls) {
        TSkinControl* pRecord = CreateSkinControl(control.iKind, control.pszId, control.uiControl);
        // A control that could not be created is skipped. Hyperlinks keep their default
        // visibility; everything else is limited to the online view.
        if (pRecord != nullptr && control.iKind != kHyperlinkKind)
            pRecord->bShownOnlyOnline = true;
    }
    for (auto [pszId, pText] : {std::pair {"credits", &m_credits}, {"freedays", &m_freeDays}}) {
        if (TSkinControl* pRecord = AttachSkinControl(kSkinTextKind, pszId, pText); pRecord != nullptr)
            pRecord->bShownOnlyOnline = true;
    }
}

// A profile without a skin version counts as 0: it gets source 2 and is marked as version 1, so
// this branch runs once. Whatever was read is then overridden with 0 and 0 unless "editskin" or
// "skinedit" is given, so an ordinary start goes to the built-in resource.
void CZeriDarevoDlg::ReadSkinSource()
{
    if (m_profile.GetProfileInt("Skins", "Version", 0) < 1) {
        m_skinChoice.iSource = 2;
        m_profile.WriteProfileInt("Skins", "Version", 1);
    } else {
        m_skinChoice.sPath = m_profile.GetProfileString("ActiveSkin", "sSkinSource", "");
        m_skinChoice.iSource = m_profile.GetProfileInt("ActiveSkin", "iSkinSource", 0);
        m_skinChoice.iInternalSkin = m_profile.GetProfileInt("ActiveSkin", "iInternalSkin", kDefaultInternalSkin);
    }
    // Only a skin editor runs on a skin of its own.
    if (!HasCommandLineSwitch("editskin") && !HasCommandLineSwitch("skinedit")) {
        m_skinChoice.iSource = 0;
        m_skinChoice.iInternalSkin = 0;
    }
}

// Loads the skin that m_skinChoice names and hands it to everything that draws with it. It also
// serves OnReactivateSkin, so each step must stand being run more than once.
bool CZeriDarevoDlg::LoadSkin()
{
    // Older profiles numbered the internal skins from 1: a stored 3 becomes 2, while 0 meant none
    // and becomes the default. Version 2 is written first, so a later reload does not subtract
    // again.
    if (m_profile.GetProfileInt("Skins", "Version", 0) < 2) {
        m_profile.WriteProfileInt("Skins", "Version", 2);
        m_skinChoice.iInternalSkin = m_skinChoice.iInternalSkin != 0 ? m_skinChoice.iInternalSkin - 1 : kDefaultInternalSkin;
    }
    // Anything outside 0 to kMaxInternalSkin falls back to the default instead of being used as it
    // is.
    if (m_skinChoice.iInternalSkin < 0 || m_skinChoice.iInternalSkin > kMaxInternalSkin)
        m_skinChoice.iInternalSkin = kDefaultInternalSkin;
    bool bLoaded = false;
    if (m_skinChoice.iSource == 1)
        bLoaded = LoadSkinFromZip(m_skinChoice.sPath);
    else if (m_skinChoice.iSource == 2)
        bLoaded = LoadSkinFromFolder(m_skinChoice.sPath);
    // Reached for source 0 and also when a zip file or folder fails to load, so a broken custom
    // skin falls back to the built-in one. Only the failure of that one makes LoadSkin return
    // false.
    if (!bLoaded)
        bLoaded = LoadSkinFromResource(kBuiltInSkinResource);
    if (!bLoaded)
        return false;
    PlaceSkinControls();
    UpdateBannerBand();
    ApplyTaskbarLook();
    ContactsPane().GetList().LoadSkin(SkinDocument::GetInstance());
    GetStartPane().ReloadSkinImages(SkinDocument::GetInstance());
    // Comes after PlaceSkinControls because it hides controls that the layout has just placed.
    ApplyButtonLayout();
    Invalidate();
    return true;
}

void CZeriDarevoDlg::ApplyTaskbarLook()
{
    const SkinDocument& skin = SkinDocument::GetInstance();
    // Both popup classes still hold the old handle at this point, so the method must always go on
    // to the two SetBackground calls below.
    m_taskbarImage.DeleteObject();
    HBITMAP hImage = nullptr;
    if (SkinDocument::GetInstance().LoadCtrlImage("TaskBarWnd", &hImage))
        m_taskbarImage.Attach(hImage);
    // The structure only borrows the bitmap, which m_taskbarImage owns. Without an image in the
    // skin the handle stays null and only the colour is passed on.
    CTaskbarPopup::TBackground background;
    background.hBitmap = hImage;
    skin.GetColor("skin/view/ctrl", "TaskBarWnd", "bkColor", background.colour);
    CTaskbarWnd::SetBackground(background);
    CTaskbarWndV2::SetBackground(background);
}

void CZeriDarevoDlg::ApplyButtonLayout()
{
    const SkinDocument& skin = SkinDocument::GetInstance();
    // Starts from defaults, so sizes and flags of the previous skin do not linger when the new one
    // leaves them out.
    m_buttonLayout = TButtonLayout {};
    // The single & is deliberate: it always evaluates both sides, so the height is read even if
    // the width is missing. With && a skin that lacks "smallx" would leave "smally" unread.
    const bool bSmall = skin.GetInt(kButtonPath, "button.size", "smallx", m_buttonLayout.iSmallWidth)
        & skin.GetInt(kButtonPath, "button.size", "smally", m_buttonLayout.iSmallHeight);
    const bool bLarge = skin.GetInt(kButtonPath, "button.size", "largex", m_buttonLayout.iLargeWidth)
        & skin.GetInt(kButtonPath, "button.size", "largey", m_buttonLayout.iLargeHeight);
    CWnd* pSize = GetDlgItem(kSizeButton);
    // A size counts only if both its numbers are present. A skin with just "smallx" and no large
    // size gives false for both, and the button is hidden because there is nothing to switch
    // between.
    if (!bSmall && !bLarge && pSize != nullptr)
        pSize->ShowWindow(SW_HIDE);
    skin.GetBool(kButtonPath, "button.size", "autohide", m_buttonLayout.bSizeAutoHide);
    if (m_buttonLayout.bSizeAutoHide && pSize != nullptr)
        pSize->Invalidate();
    skin.GetBool(kButtonPath, "show.activecalls", "autohide", m_buttonLayout.bActiveCallsAutoHide);
    if (TSkinControl* pRecord = nullptr; FindSkinControl("show.activecalls", pRecord)) {
        // Copies the skin's flag in both directions, so a new skin without "autohide" releases a
        // button that the last one kept hidden.
        pRecord->bKeptHidden = m_buttonLayout.bActiveCallsAutoHide;
        if (m_buttonLayout.bActiveCallsAutoHide && pRecord->pControl != nullptr)
            pRecord->pControl->ShowWindow(SW_HIDE);
    }
    // These two stay hidden whatever the skin lays out.
    for (const char* pszId : {"link.todo", "link.changes"}) {
        // bKeptHidden keeps the link hidden from now on, while the ShowWindow call deals with a
        // control that is already visible.
        if (TSkinControl* pRecord = nullptr; FindSkinControl(pszId, pRecord)) {
            pRecord->bKeptHidden = true;
            if (pRecord->pControl != nullptr)
                pRecord->pControl->ShowWindow(SW_HIDE);
        }
    }
    m_credits.LoadFromSkin("skin/view/text", "credits");
    m_freeDays.LoadFromSkin("skin/view/text", "freedays");
    // Starting a timer whose id is already running replaces it, so repeated skin loads do not pile
    // up timers.
    StartTimer(kButtonSizeTimer, 150);
}

void CZeriDarevoDlg::UpdateAccountLink(const std::string& sUserName)
{
    // The cast gives null both when the control is absent and when it is of another type; the link
    // is then simply left alone.
    auto* pLink = dynamic_cast<CSkinHyperlink*>(GetSkinControl("link.addcredits"));
    if (pLink == nullptr)
        return;
    // A user name of "user1" gives "myaccount/?username=user1"; an empty one gives the page
    // without a query.
    pLink->SetURL(sUserName.empty() ? FormatWwwUrl("myaccount/")
                                    : FormatWwwUrl("myaccount/?username=%s", sUserName.c_str()));
}

void CZeriDarevoDlg::SetResizable(bool bResizable)
{
    if (bResizable)
        ModifyStyle(0, WS_THICKFRAME);
    else
        ModifyStyle(WS_THICKFRAME, 0);
}

void CZeriDarevoDlg::ShowMenuBar(bool bShow)
{
    SetMenu(bShow ? &m_menu : nullptr);
}

void CZeriDarevoDlg::ShowMainView(bool bShow)
{
    if (bShow)
        GoOnline();
    else
        GoOffline();
}

// The frame is whatever the window has beyond its client area, menu bar included. With a window of
// 410 x 330 and a client area of 400 x 300 it is 10 x 30, so asking for 500 x 400 sets the window
// to 510 x 430. The position and the null window are ignored because of the two flags.
void CZeriDarevoDlg::SetClientAreaSize(int iWidth, int iHeight)
{
    RECT window {};
    RECT client {};
    GetWindowRect(&window);
    GetClientRect(&client);
    const int iFrameWidth = (window.right - window.left) - (client.right - client.left);
    const int iFrameHeight = (window.bottom - window.top) - (client.bottom - client.top);
    SetWindowPos(nullptr, 0, 0, iWidth + iFrameWidth, iHeight + iFrameHeight, SWP_NOMOVE | SWP_NOZORDER);
}

void CZeriDarevoDlg::GetDesignClientSize(int& iWidth, int& iHeight) const
{
    iWidth = m_rcDesign.right - m_rcDesign.left;
    iHeight = m_rcDesign.bottom - m_rcDesign.top;
}

// Shows one unread message at a time and does nothing when there is none.
void CZeriDarevoDlg::ShowMissedCallPopup()
{
    uint32_t uiId = 0;
    const TQueuedMessage* pMessage = m_history.FindUnreadQueuedMessage(uiId);
    if (pMessage == nullptr)
        return;
    // Kept so that it stays known which message the popup is showing.
    m_uiShownOfflineMessage = uiId;
    // Sender and text are passed as arguments to "%s", never as the format, so a percent sign in a
    // message is printed and not interpreted.
    ShowPopup(kOfflineMessagePopup, FormatPopupText("%s", pMessage->sender), FormatPopupText("%s", pMessage->text));
}

void CZeriDarevoDlg::OpenChatWindow(const std::string& sContact)
{
    GetChatWindows().OpenChatWindow(sContact);
}

void CZeriDarevoDlg::RefreshHistoryEntry(uint32_t uiId)
{
    GetHistoryPane().ShowEntry(uiId);
}

// The kernel lists signed ids and this interface unsigned ones. The conversion loses nothing: -1
// becomes 4294967295 and turns back into -1 when it reaches GetCall as int32_t.
std::vector<uint32_t> CZeriDarevoDlg::GetActiveCallIds()
{
    std::vector<int32_t> ids;
    GetKernelUi().GetActiveCallIds(&ids);
    return {ids.begin(), ids.end()};
}

bool CZeriDarevoDlg::GetCall(int32_t iCallId, std::string& sDisplayName)
{
    return GetKernelUi().GetCallDisplayName(iCallId, sDisplayName);
}

// Saves straight away, so the mark does not depend on some later change to the history being
// saved.
void CZeriDarevoDlg::MarkQueuedMessageRead(uint32_t uiId)
{
    m_history.MarkQueuedMessageRead(uiId);
    m_history.Save();
}

TSmsRecord* CZeriDarevoDlg::FindSmsByGuid(const std::string& sGuid)
{
    return m_history.FindSmsByGuid(sGuid);
}

ISmsContext& CZeriDarevoDlg::GetSmsContext()
{
    return GetKernelUi().GetSmsContext();
}

IKernelUi& CZeriDarevoDlg::GetKernelUi()
{
    return m_links.GetKernelUi();
}

void CZeriDarevoDlg::CreatePopups()
{
    for (size_t p = 0; p < m_popups.size(); ++p) {
        // A popup that fails to be created is passed over and the rest are still set up.
        if (!m_popups[p]->Create(this))
            continue;
        // All but pop-up 3 stay until they are closed.
        if (int(p) + 1 != 3)
            m_popups[p]->DisableAutoClose();
    }
    // Clicks come back as kLoggedInElsewhereMsg, which the message map routes to
    // OnLoggedInElsewhereClicked.
    m_loggedInElsewhere.Create(this, GetSafeHwnd(), kLoggedInElsewhereMsg);
    m_loggedInElsewhere.DisableAutoClose();
    // Set on the class, not on one popup, so it applies to all of them; the destructor has to undo
    // it.
    CTaskbarWnd::SetServices(this, this, this);
}

LRESULT CZeriDarevoDlg::OnLoggedInElsewhereClicked(WPARAM wParam, LPARAM)
{
    // A click on the notice logs on here again; its close box only closes it.
    if (wParam == CTaskbarWndV2::kBodyClicked) {
        m_loggedInElsewhere.Close();
        m_links.Logon();
    }
    return 0;
}

// Popup numbers start at 1 and map to index number - 1, so popup 3 is m_popups[2]. Apart from
// kLoggedInElsewherePopup, the number must lie between 1 and the size of m_popups: 0 would turn
// into a huge index. IsPopupVisible and ClosePopup follow the same rule.
void CZeriDarevoDlg::ShowPopup(int iPopup, const std::string& sTitle, const std::string& sText)
{
    if (iPopup == kLoggedInElsewherePopup) {
        // This notice is a window of its own kind and takes only the text; sTitle is not used for
        // it.
        m_loggedInElsewhere.Show(sText);
        return;
    }
    // An offline message's text is the sender's, not markup of ours.
    m_popups[size_t(iPopup - 1)]->Show(sTitle, sText, iPopup != kOfflineMessagePopup);
}

bool CZeriDarevoDlg::IsPopupVisible(int iPopup)
{
    if (iPopup == kLoggedInElsewherePopup)
        return m_loggedInElsewhere.IsWindowVisible();
    return m_popups[size_t(iPopup - 1)]->IsWindowVisible();
}

void CZeriDarevoDlg::ClosePopup(int iPopup)
{
    if (iPopup == kLoggedInElsewherePopup) {
        m_loggedInElsewhere.Close();
        return;
    }
    m_popups[size_t(iPopup - 1)]->Close();
}

// Shows at most one button; a null pButton means a count of 0. A press comes back as
// kTaskbarButtonMsg and goes to OnTaskbarButton.
void CZeriDarevoDlg::ShowNotice(const std::string& sText, const TTaskbarButton* pButton)
{
    CTaskbarWnd::ShowButtonPopup(GetSafeHwnd(), kTaskbarButtonMsg, pButton != nullptr ? 1 : 0, pButton, sText, true);
}

// Loads the image on first use and keeps it. After a failure the member is still empty, so null is
// returned and the next call tries again. The handle stays owned by m_callBackImage, and callers
// must not delete it.
HBITMAP CZeriDarevoDlg::GetCallBackImage()
{
    if (m_callBackImage.GetSafeHandle() == nullptr) {
        HBITMAP hImage = nullptr;
        if (SkinDocument::GetInstance().LoadCtrlImage("TaskBarWnd.Call", &hImage))
            m_callBackImage.Attach(hImage);
    }
    return static_cast<HBITMAP>(m_callBackImage.GetSafeHandle());
}

// The socket engine comes first, and the kernel is initialised only if it started. AfterKernelInit
// runs only on success. Each failure goes through FailStart before false is returned.
bool CZeriDarevoDlg::StartKernel()
{
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    if (!m_links.StartSocketEngine(uiCode, uiSystemCode)) {
        FailStart(kStartFailedText, SocketErrorCaption(uiCode, static_cast<int32_t>(uiSystemCode)));
        return false;
    }
    m_links.BeforeKernelInit();
    int32_t iStage = 0;
    int32_t iCode = 0;
    // These four message numbers must match the map entries for OnKernelEvent, OnCallEvent,
    // OnSessionEvent and OnClick2CallEvent.
    if (!m_links.InitKernel(
            this, GetSafeHwnd(), kKernelMsg, kCallMsg, kSessionMsg, kClick2CallMsg, iStage, iCode)) {
        FailStart(kStartFailedText, KernelErrorCaption(iStage, iCode));
        return false;
    }
    m_links.AfterKernelInit();
    return true;
}

// Logs the failure and offers a restart. The exit code becomes 1 whatever the answer, since this
// run ends either way.
void CZeriDarevoDlg::FailStart(const std::string& sText, const std::string& sCaption)
{
    CZeqBase::GetInstance().Log("%s: %s", sCaption.c_str(), sText.c_str());
    if (uint32_t uiError = 0; m_links.AskYesNo(this, sText, sCaption) == IDYES)
        m_links.Restart(uiError);
    m_iFatalExitCode = 1;
}

// Picks one of four ways: the getting-started steps without a stored user, the log-on dialog
// without a password, a silent log-on with both, or nothing.
void CZeriDarevoDlg::LogonAtStart()
{
    // Leaves before any account is read or changed.
    if (HasCommandLineSwitch("DoLiveUpdate"))
        return;
    // A password on the command line is not taken: a user name alone
    // opens the log-on dialog for it.
    if (std::string sUser; GetCommandLineOption("Username", sUser) && !sUser.empty())
        m_links.SetStoredAccount(sUser, "");
    // Checked after the command line has been applied. A name given there was stored with an empty
    // password, so it falls through to the dialog branch below.
    if (m_links.GetStoredUserName().empty()) {
        RunGettingStarted(*this, m_links, true);
    } else if (m_links.GetStoredPassword().empty() || IsKeyDown(VK_SHIFT)) {
        // Holding Shift during the start forces the dialog even if a password is stored, which
        // allows a change of account. "donotlogon" is tested only after this, so it stops the
        // silent log-on but not the dialog.
        m_links.ShowLogonDialog(false);
    } else if (!HasCommandLineSwitch("donotlogon")) {
        // Set before the call, so that anything Logon sets off already finds it true.
        m_bLogonRequested = true;
        m_links.Logon();
    }
}

void CZeriDarevoDlg::StartTimer(UINT_PTR uiId, UINT uiElapseMs)
{
    SetTimer(uiId, uiElapseMs);
}

// Also handles WM_CLOSE, so closing never ends the program; that goes through kExitCommand. The
// window is minimised first and is therefore in that state while hidden.
void CZeriDarevoDlg::OnCloseButton()
{
    ShowWindow(SW_MINIMIZE);
    ShowWindow(SW_HIDE);
}

void CZeriDarevoDlg::OnMinimizeButton()
{
    ShowWindow(SW_MINIMIZE);
}

// Loads again from the unchanged m_skinChoice, under the lock because SkinDocument is shared. The
// window is shown whether or not the load succeeded.
void CZeriDarevoDlg::OnReactivateSkin()
{
    Synchronization::CFrameworkLock lock;
    LoadSkin();
    ShowWindow(SW_SHOW);
}

// On line, Windows takes the posted message for a press on a title bar and starts moving the
// window. Off line, the command is sent, so OnStatusCommand has finished by the time this returns.
void CZeriDarevoDlg::OnLButtonDown(UINT uiFlags, POINT point)
{
    CSkinDialog::OnLButtonDown(uiFlags, point);
    // The window has no caption of its own: its body drags it. While the
    // log-on text covers it a click goes on line as the status menus do,
    // which asks for the account when none is stored.
    if (IsOnline())
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
    else
        SendMessage(WM_COMMAND, kOnlineCommand, 0);
}

} // namespace Zeq::Ng
