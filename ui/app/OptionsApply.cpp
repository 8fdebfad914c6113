/*
 * Carries the options between the main window and the pages of the options sheet, and runs the
 * sheet and the audio wizard as modal dialogs. RunOptionsSheet connects the pages to their hosts,
 * FillPages copies the values in, the sheet runs, and ReadPages copies them back after IDOK. The
 * two copy functions mirror each other, so a value the user can edit needs a line in both. A
 * cancelled dialog leaves the caller's values as they were.
 */
#include "ui/app/OptionsApply.h"

#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/dialogs/AudioWizard.h"
#include "ui/dialogs/OptionsSheetV2.h"
#include "ui/panes/ChildDlgDirectCall.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Answers the call settings page from the main window and the process-wide kernel. It keeps only a
// reference, so the window has to outlive it.
class CCallSettingsHost final : public ICallSettingsHost
{
public:
    explicit CCallSettingsHost(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }
    const TContact& GetOwnProfile() override { return m_window.GetOwnContact(); }
    bool IsLoggedOn() override { return m_window.GetKernelUi().IsLoggedOn(); }
    void RegisterStateListener(bool bAdd, HWND hWnd, UINT uiMsg) override
    {
        GetKernel().RegisterStateListener(bAdd, hWnd, uiMsg);
    }
    std::string GetCallbackNumber() override { return m_window.GetClick2CallValue(); }
    void StoreCallbackNumber(const std::string& sNumber) override { m_window.SetClick2CallValue(sNumber); }
    // The login state is asked anew on each call, so the pane's input follows the state at that
    // moment and not the one when the sheet opened.
    void RefreshDirectCallPane() override { m_window.GetDirectCallPane().EnableInput(IsLoggedOn()); }

private:
    CZeriDarevoDlg& m_window;
};

// The pages' members from the window's values.
void FillPages(const TOptionsPages& pages, COptionsSheetV2& sheet)
{
    // Most values sit in the nested options; those read from pages directly, such as the proxy
    // login and voicemail, are not part of TAppOptions.
    const TAppOptions& options = pages.options;

    COptionsPageGeneral& general = sheet.m_pageGeneral;
    general.m_iAwayMinutes = options.iAwayMinutes;
    general.m_iNotAvailableMinutes = options.iNotAvailableMinutes;

    COptionsPageNotfications& notifications = sheet.m_pageNotifications;
    notifications.m_iComesOnline = options.iComesOnline;
    notifications.m_iCallMe = options.iCallMe;
    notifications.m_iAuthorizesMe = options.iAuthorizesMe;
    // The page keeps its switches as integers: true goes in as 1, false as 0, and ReadPages turns
    // them back with a test against zero.
    notifications.m_iShowOnIncomingCall = options.bShowOnIncomingCall;
    notifications.m_iShowOnOutgoingCall = options.bShowOnOutgoingCall;
    notifications.m_iShowOnError = options.bShowOnError;
    notifications.m_iHideOnConnection = options.bHideOnConnection;
    notifications.m_iOnTopWhenConnected = options.bOnTopWhenConnected;

    COptionsPagePrivacy& privacy = sheet.m_pagePrivacy;
    privacy.m_iAllowCalls = options.iAllowCalls;
    privacy.m_iAllowChats = options.iAllowChats;
    privacy.m_iKeepChatHistory = options.bKeepChatHistory;
    privacy.m_iSendErrorReports = options.bSendErrorReports;

    COptionsPageSoundDevices& sound = sheet.m_pageSoundDevices;
    sound.m_sInput = options.sInput;
    sound.m_sOutput = options.sOutput;
    sound.m_sRing = options.sRing;
    sound.m_sInputSP = options.sInputSP;
    sound.m_sOutputSP = options.sOutputSP;
    sound.m_iPcSpeaker = options.iPcSpeaker;
    sound.m_iAutoVolumeControl = options.iAutoVolumeControl;

    COptionsPageConnection& connection = sheet.m_pageConnection;
    connection.m_iAlternatives = options.iAlternatives;
    connection.m_iProxyAuthentication = pages.bProxyAuthentication;
    connection.m_iUsePort = options.iUsePortSetting;
    connection.m_sProxyUser = pages.sProxyUsername;
    connection.m_sProxyPassword = pages.sProxyPassword;
    // From here the two sides use different names for the same value: iDetection is m_iProxyType,
    // iUseOwnerPort is m_iOwnPort, iPort is m_iProxyPort and iSpeed is m_iConnectionType.
    // ReadPages has to use the same pairs, or a value would come back in another field.
    connection.m_iProxyType = options.iDetection;
    connection.m_iOwnPort = options.iUseOwnerPort;
    connection.m_iProxyPort = options.iPort;
    connection.m_iConnectionType = options.iSpeed;
    connection.m_sManualGateway = pages.sManualGateway;
    COptionsPageHotKeys& hotKeys = sheet.m_pageHotKeys;
    hotKeys.m_iEnableHotkeys = options.hotkeys.bEnabled ? 1 : 0;
    // Entry i of the page's three arrays describes one hotkey. The loop runs to the size of the
    // options' list, so the page's arrays must be at least that long.
    for (size_t i = 0; i < options.hotkeys.keys.size(); ++i) {
        const THotkey& key = options.hotkeys.keys[i];
        hotKeys.m_aiEnabled[i] = key.bEnabled ? 1 : 0;
        // The page holds 16 bits for key and modifiers; the cast keeps the low half, so 0x10041
        // would arrive as 0x0041.
        hotKeys.m_auiVirtualKeys[i] = static_cast<uint16_t>(key.uiKey);
        hotKeys.m_auiModifiers[i] = static_cast<uint16_t>(key.uiModifiers);
    }

    // Call waiting is the one value set on this page here; the own record is offered to it through
    // the host's GetOwnProfile.
    sheet.m_pageCallSettings.m_iCallWaiting = options.bAllowMultiCalls ? 1 : 0;

    COptionsPageVoicemail& voicemail = sheet.m_pageVoicemail;
    voicemail.m_iEnabled = pages.bVoiceMailEnabled;
    voicemail.m_iDelaySeconds = pages.iVoiceMailDelay;
    voicemail.m_iNotifyBySms = pages.bNotifyBySms;
    voicemail.m_sNotifyNumbers = pages.sNotifyNumbers;
    voicemail.m_iRemotePlayback = pages.bRemotePlayback;
    voicemail.m_sRemotePlaybackNumbers = pages.sRemotePlaybackNumbers;
    voicemail.m_iOwnWelcome = pages.bUseCustomWelcomeMessage;

    COptionsPageAdvanced& advanced = sheet.m_pageAdvanced;
    advanced.m_iStartupOnWindows = options.iStartupOnWindows;
    advanced.m_iStartupUpdates = options.iStartupUpdates;
    advanced.m_iChatShowTime = options.iChatShowTime;
    advanced.m_iChatPopup = options.iChatPopup;
    advanced.m_iCalltoAssociated = pages.bCalltoRegistered;
    advanced.m_iOtherWinamp = options.iOtherWinamp;
    advanced.m_iBrowserPlugin = 0;
    advanced.m_iChatStyle = options.iChatStyle;
    advanced.m_sChatStyleText = pages.sChatStyleText;
    advanced.m_iAutoPhonebook = options.iAutoPhonebook;
    advanced.m_iShowMostUsed = pages.bShowMostUsedContactList;
    advanced.m_iMaxMostUsed = pages.iMaxMostUsedContactListItems;
}

// What the user accepted.
void ReadPages(const COptionsSheetV2& sheet, TOptionsPages& pages)
{
    // Written in place: a field that no line below assigns keeps the value the caller passed in.
    TAppOptions& options = pages.options;

    const COptionsPageGeneral& general = sheet.m_pageGeneral;
    options.iAwayMinutes = general.m_iAwayMinutes;
    options.iNotAvailableMinutes = general.m_iNotAvailableMinutes;

    const COptionsPageNotfications& notifications = sheet.m_pageNotifications;
    options.iComesOnline = notifications.m_iComesOnline;
    options.iCallMe = notifications.m_iCallMe;
    options.iAuthorizesMe = notifications.m_iAuthorizesMe;
    // Anything but zero counts as on, so a page value of 1 or 2 gives true alike.
    options.bShowOnIncomingCall = notifications.m_iShowOnIncomingCall != 0;
    options.bShowOnOutgoingCall = notifications.m_iShowOnOutgoingCall != 0;
    options.bShowOnError = notifications.m_iShowOnError != 0;
    options.bHideOnConnection = notifications.m_iHideOnConnection != 0;
    options.bOnTopWhenConnected = notifications.m_iOnTopWhenConnected != 0;

    const COptionsPagePrivacy& privacy = sheet.m_pagePrivacy;
    options.iAllowCalls = privacy.m_iAllowCalls;
    options.iAllowChats = privacy.m_iAllowChats;
    options.bKeepChatHistory = privacy.m_iKeepChatHistory != 0;
    options.bSendErrorReports = privacy.m_iSendErrorReports != 0;

    const COptionsPageSoundDevices& sound = sheet.m_pageSoundDevices;
    options.sInput = sound.m_sInput;
    options.sOutput = sound.m_sOutput;
    options.sRing = sound.m_sRing;
    options.sInputSP = sound.m_sInputSP;
    options.sOutputSP = sound.m_sOutputSP;
    options.iPcSpeaker = sound.m_iPcSpeaker;
    options.iAutoVolumeControl = sound.m_iAutoVolumeControl;

    const COptionsPageConnection& connection = sheet.m_pageConnection;
    options.iAlternatives = connection.m_iAlternatives;
    pages.bProxyAuthentication = connection.m_iProxyAuthentication != 0;
    options.iUsePortSetting = connection.m_iUsePort;
    pages.sProxyUsername = connection.m_sProxyUser;
    pages.sProxyPassword = connection.m_sProxyPassword;
    options.iDetection = connection.m_iProxyType;
    options.iUseOwnerPort = connection.m_iOwnPort;
    options.iPort = connection.m_iProxyPort;
    options.iSpeed = connection.m_iConnectionType;
    pages.sManualGateway = connection.m_sManualGateway;
    const COptionsPageHotKeys& hotKeys = sheet.m_pageHotKeys;
    options.hotkeys.bEnabled = hotKeys.m_iEnableHotkeys != 0;
    // Reverses the loop in FillPages; the 16-bit values widen without loss, so a hotkey that
    // fitted on the way in and was not edited comes back the same.
    for (size_t i = 0; i < options.hotkeys.keys.size(); ++i) {
        THotkey& key = options.hotkeys.keys[i];
        key.bEnabled = hotKeys.m_aiEnabled[i] != 0;
        key.uiKey = hotKeys.m_auiVirtualKeys[i];
        key.uiModifiers = hotKeys.m_auiModifiers[i];
    }

    const COptionsPageCallSettings& callSettings = sheet.m_pageCallSettings;
    // Only exactly 1 means on here, unlike the switches tested against zero: a 2 or a -1 reads as
    // off.
    options.bAllowMultiCalls = callSettings.m_iCallWaiting == 1;
    // Both records go back, so the caller can tell an edit by comparing them. When they are equal
    // the forwarding flag below is left alone; when they differ it is set in the edited record,
    // not in the reference.
    pages.ownContact = callSettings.m_editedProfile;
    pages.ownContactCopy = callSettings.m_referenceProfile;
    // A changed record goes out with forwarding on, as the kernel sends it.
    if (pages.ownContact != pages.ownContactCopy)
        pages.ownContact.forwardEnabled[0] = true;

    const COptionsPageVoicemail& voicemail = sheet.m_pageVoicemail;
    pages.bVoiceMailEnabled = voicemail.m_iEnabled != 0;
    pages.iVoiceMailDelay = voicemail.m_iDelaySeconds;
    pages.bNotifyBySms = voicemail.m_iNotifyBySms != 0;
    pages.sNotifyNumbers = voicemail.m_sNotifyNumbers;
    pages.bRemotePlayback = voicemail.m_iRemotePlayback != 0;
    pages.sRemotePlaybackNumbers = voicemail.m_sRemotePlaybackNumbers;
    pages.bUseCustomWelcomeMessage = voicemail.m_iOwnWelcome != 0;

    const COptionsPageAdvanced& advanced = sheet.m_pageAdvanced;
    options.iStartupOnWindows = advanced.m_iStartupOnWindows;
    options.iStartupUpdates = advanced.m_iStartupUpdates;
    options.iChatShowTime = advanced.m_iChatShowTime;
    options.iChatPopup = advanced.m_iChatPopup;
    pages.bCalltoRegistered = advanced.m_iCalltoAssociated != 0;
    options.iOtherWinamp = advanced.m_iOtherWinamp;
    options.iChatStyle = advanced.m_iChatStyle;
    pages.sChatStyleText = advanced.m_sChatStyleText;
    options.iAutoPhonebook = advanced.m_iAutoPhonebook;
    pages.bShowMostUsedContactList = advanced.m_iShowMostUsed != 0;
    pages.iMaxMostUsedContactListItems = advanced.m_iMaxMostUsed;
}

} // namespace

// The host is made once with this object and serves every run of the sheet.
COptionsApply::COptionsApply(CZeriDarevoDlg& window)
    : m_window(window)
    , m_pCallSettingsHost(std::make_unique<CCallSettingsHost>(window))
{
}

// Defined here and not in the header, where ICallSettingsHost is only declared: deleting through
// the unique_ptr needs the complete type.
COptionsApply::~COptionsApply() = default;

// The sheet lives for this one call. What it points to, the window, the call settings host and the
// connection state, belongs to this object or outlives it, so the raw pointers hold while the
// dialog is up.
bool COptionsApply::RunOptionsSheet(CWnd& owner, int iStartPage, TOptionsPages& pages)
{
    COptionsSheetV2 sheet(&owner);
    sheet.m_pMainWindow = &m_window;
    sheet.m_pageCallSettings.m_pHost = m_pCallSettingsHost.get();
    sheet.m_iStartPage = iStartPage;
    sheet.m_pageConnection.SetKernel(&m_connectionState);
    // Has to come before DoModal, as the pages show what their members hold.
    FillPages(pages, sheet);
    // The user name comes from the account store, not from pages, and ReadPages does not take it
    // back.
    sheet.m_pagePrivacy.m_sUserName = GetAccountStore().GetUserName();
    // Any result other than IDOK leaves here before ReadPages, so pages keeps the caller's values.
    if (sheet.DoModal() != IDOK)
        return false;
    ReadPages(sheet, pages);
    return true;
}

// The three names are input and output at once: the wizard starts from them, and they are
// overwritten only after IDOK. On false the caller still has its old devices.
bool COptionsApply::RunAudioWizard(CWnd& owner, std::string& sInput, std::string& sOutput, std::string& sRing)
{
    CAudioWizard wizard(&owner);
    wizard.SetSettings(sInput, sOutput, sRing, kAudioWizardSeconds, false);
    if (wizard.DoModal() != IDOK)
        return false;
    // The wizard is a local, so the choices are copied out before it goes away at the return.
    sInput = wizard.GetMicrophone();
    sOutput = wizard.GetSpeaker();
    sRing = wizard.GetRing();
    return true;
}

} // namespace Zeq::Ng
