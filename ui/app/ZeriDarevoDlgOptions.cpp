// The main window's options: read at start, written after every change,
// edited on the options sheet and the audio wizard; the language menu and
// the WAN test's result.
#include <filesystem>

#include "client/kernel/SettingsZeriDarevo.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/Folders.h"
#include "ui/app/ChatWindowList.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/OptionsKernel.h"
#include "ui/app/OptionsPages.h"
#include "ui/app/SessionKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/dialogs/AudioDeviceList.h"
#include "ui/panes/ChildDlgSms.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// This is a zero-based position in the menu bar, so moving a top-level menu changes which submenu
// RebuildLanguageMenu searches.
constexpr int kToolsMenuPosition = 3;
constexpr int32_t kPortChangeLogoffCode = 2;
constexpr const char* kPortChangeLogoffText = "Port settings changed in the options screen";
constexpr UINT kMostUsedRebuildMs = 100;
constexpr const char* kInstalledLanguageFolder = "/usr/share/zeridarevo/lang";

// Own port on: that port; off: -1.
int32_t OwnUdpPort(const TAppOptions& options)
{
    return options.iUsePortSetting != 0 ? options.iUseOwnerPort : -1;
}

} // namespace

// The names keep the order of the enumeration, and LoadSettings passes them on to fill in missing
// device choices. The method is virtual so that a derived window can supply a fixed list.
std::vector<std::string> CZeriDarevoDlg::ListAudioDevices(bool bCapture)
{
    AudioDeviceList list;
    list.Enumerate(bCapture ? kAudioCapture : kAudioPlayback);
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.push_back(list.GetName(i));
    return names;
}

// The first candidate that is an existing directory wins: the user's data folder, then the
// installed one, then the build's. The result carries no trailing slash.
std::string CZeriDarevoDlg::FindLanguageFolder()
{
    std::string sData;
    std::string sError;
    std::vector<std::string> folders;
    // If the data folder can't be determined, that candidate is left out and the search goes on
    // with the other two.
    if (GetFolder(EFolder::Data, sData, sError))
        folders.push_back(sData);
    folders.push_back(kInstalledLanguageFolder);
    folders.push_back(ZD_BUILD_LANGUAGE_FOLDER);
    for (const std::string& sFolder : folders) {
        // With an error_code, is_directory returns false for a path it can't examine instead of
        // throwing, so the loop moves on to the next folder.
        std::error_code error;
        if (std::filesystem::is_directory(sFolder, error))
            return sFolder;
    }
    // With no directory found, the first candidate is returned. The list can't be empty, because
    // two folders are added unconditionally.
    return folders.front();
}

// The two null cases differ: a null kernel keeps the current one, while null dialogs bring back
// the window's own. The window doesn't take ownership, so a passed object must outlive its use
// here.
void CZeriDarevoDlg::UseOptionsSeams(IOptionsKernel* pKernel, IOptionsDialogs* pDialogs)
{
    if (pKernel != nullptr)
        m_pOptionsKernel = pKernel;
    m_pOptionsDialogs = pDialogs != nullptr ? pDialogs : m_pOwnOptionsDialogs.get();
}

// Fills the options in memory, then hands the chat history and the kernel the values they hold
// themselves. Chosen devices reach the profile only with the next SaveSettings.
void CZeriDarevoDlg::LoadSettings()
{
    Synchronization::CFrameworkLock lock;
    m_options.Load(m_profile);
    m_options.ChooseMissingDevices(ListAudioDevices(true), ListAudioDevices(false));
    const TAppOptions& options = m_options.Values();
    GetChatWindows().GetChatHistory().SetKeepHistory(options.bKeepChatHistory);
    m_pOptionsKernel->SetCodecMode(options.iSpeed);
    m_pOptionsKernel->SetAutoPhonebookEnabled(options.iAutoPhonebook != 0);
    // The slash is added because FindLanguageFolder returns none. For example, an old LanguageType
    // of 2 becomes the path of german.lang in that folder.
    m_options.TakeLegacyLanguage(m_profile, FindLanguageFolder() + "/");
}

// The chat history holds the current keep flag, so it is copied back into the options before they
// are written. The int argument is ignored.
void CZeriDarevoDlg::SaveSettings(int)
{
    m_options.Values().bKeepChatHistory = GetChatWindows().GetChatHistory().GetKeepHistory();
    // A failed write is only logged; the options in memory keep their new values and the method
    // carries on.
    if (!m_options.Save(m_profile))
        CZeqBase::GetInstance().Log("Unable to save the options");
    BindVolumeControl();
}

void CZeriDarevoDlg::OnOptionsCommand()
{
    ShowOptions(-1);
}

// The sheet edits a copy gathered from the options, the account settings, the kernel and the
// desktop. Cancelling therefore needs no undo: the copy is dropped and ApplyOptions doesn't run.
void CZeriDarevoDlg::ShowOptions(int iStartPage)
{
    TOptionsPages pages;
    pages.options = m_options.Values();
    pages.options.bKeepChatHistory = GetChatWindows().GetChatHistory().GetKeepHistory();
    pages.sChatStyleText = m_sChatStyleText;
    // The page shows what the desktop does now, not the stored wish.
    pages.bCalltoRegistered = m_desktopRegistration.IsCalltoRegistered();
    const CSettingsZeriDarevo& settings = m_pOptionsKernel->GetAccountSettings();
    pages.bProxyAuthentication = settings.GetProxyAuthentication();
    pages.sProxyUsername = settings.GetProxyUsername();
    pages.sProxyPassword = settings.GetProxyPassword();
    pages.sManualGateway = m_pOptionsKernel->GetConnectionServerAddressText();
    pages.bShowMostUsedContactList = settings.GetShowMostUsedContactList();
    pages.iMaxMostUsedContactListItems = settings.GetMaxMostUsedContactListItems();
    pages.ownContact = m_ownContact;
    // This second copy stays as the baseline by which ApplyOptions tells whether the user edited
    // the record.
    pages.ownContactCopy = m_ownContact;
    pages.bVoiceMailEnabled = settings.GetVoiceMailEnabled();
    pages.iVoiceMailDelay = settings.GetVoiceMailDelay();
    pages.bNotifyBySms = settings.GetNotifyBySms();
    pages.sNotifyNumbers = settings.GetNotifyNumbers();
    pages.bRemotePlayback = settings.GetRemotePlayback();
    pages.sRemotePlaybackNumbers = settings.GetRemotePlaybackNumbers();
    pages.bUseCustomWelcomeMessage = settings.GetUseCustomWelcomeMessage();
    if (m_pOptionsDialogs->RunOptionsSheet(*this, iStartPage, pages))
        ApplyOptions(pages);
}

// Values are taken over one by one because several steps compare the old value with the page's
// before overwriting it. Both stores, account and options, are written at the end, after all
// changes are in place.
void CZeriDarevoDlg::ApplyOptions(const TOptionsPages& pages)
{
    TAppOptions& options = m_options.Values();
    const TAppOptions& page = pages.options;
    CSettingsZeriDarevo& settings = m_pOptionsKernel->GetAccountSettings();

    options.iAwayMinutes = page.iAwayMinutes;
    options.iNotAvailableMinutes = page.iNotAvailableMinutes;
    options.iAllowCalls = page.iAllowCalls;
    options.iAllowChats = page.iAllowChats;
    // The flag goes to the history alone; SaveSettings reads it back from there.
    GetChatWindows().GetChatHistory().SetKeepHistory(page.bKeepChatHistory);
    options.iAuthorizesMe = page.iAuthorizesMe;
    options.iCallMe = page.iCallMe;
    options.iComesOnline = page.iComesOnline;
    options.bShowOnIncomingCall = page.bShowOnIncomingCall;
    options.bShowOnOutgoingCall = page.bShowOnOutgoingCall;
    options.bHideOnConnection = page.bHideOnConnection;
    options.bShowOnError = page.bShowOnError;
    options.bOnTopWhenConnected = page.bOnTopWhenConnected;
    if (!options.bOnTopWhenConnected)
        m_pCalls->SetTopmost(false);

    options.sInput = page.sInput;
    options.sOutput = page.sOutput;
    options.sInputSP = page.sInputSP;
    options.sOutputSP = page.sOutputSP;
    options.sRing = page.sRing;
    options.iAutoVolumeControl = page.iAutoVolumeControl;
    options.iPcSpeaker = page.iPcSpeaker;

    options.hotkeys = page.hotkeys;
    // A refused combination still stays in the options. With Ctrl+Alt+K on rows 1 and 2, both are
    // stored but only row 1 gets the key.
    RegisterHotkeys(options.hotkeys);

    options.iAlternatives = page.iAlternatives;
    options.iDetection = page.iDetection;
    options.iPort = page.iPort;
    options.iSpeed = page.iSpeed;
    settings.SetProxyAuthentication(pages.bProxyAuthentication);
    settings.SetProxyUsername(pages.sProxyUsername);
    settings.SetProxyPassword(pages.sProxyPassword);
    m_pOptionsKernel->SetCodecMode(options.iSpeed);

    // Only the media port needs a new log-on.
    const bool bPortChanged = options.iUsePortSetting != page.iUsePortSetting
        || (options.iUsePortSetting != 0 && page.iUsePortSetting != 0 && options.iUseOwnerPort != page.iUseOwnerPort);
    // The port is compared only while the setting is on before and after. Stored off with 3830 and
    // a page off with 4000 is no change, and 3830 stays stored.
    if (bPortChanged) {
        options.iUsePortSetting = page.iUsePortSetting;
        options.iUseOwnerPort = page.iUseOwnerPort;
        // OwnUdpPort reads the two values just copied, and the engine must have the port before
        // the new log-on. Switching on with 3830 passes 3830, switching off passes -1.
        m_pOptionsKernel->SetUdpPort(OwnUdpPort(options));
        m_links.Logoff(kPortChangeLogoffCode, kPortChangeLogoffText);
        GetSmsPane().SetTrialSmsMode(true);
        m_links.Logon();
    }
    if (m_pOptionsKernel->IsVtpDroppedWhileConnecting())
        m_pOptionsKernel->SetConnectionServerAddressText(pages.sManualGateway);

    options.iChatPopup = page.iChatPopup;
    options.iChatShowTime = page.iChatShowTime;
    // This is only the wish for now; OnDesktopEntriesDoneMsg replaces it with what the desktop
    // really does.
    options.iOtherAssociate = pages.bCalltoRegistered ? 1 : 0;
    CDesktopRegistration::TRequest desktop;
    // Follow works both ways: a ticked box registers our handler and a cleared one removes it.
    // Another program's handler stays.
    desktop.eCallto = CDesktopRegistration::ECallto::Follow;
    desktop.bCalltoWanted = pages.bCalltoRegistered;
    options.iOtherWinamp = page.iOtherWinamp;
    if (options.iStartupOnWindows != page.iStartupOnWindows) {
        options.iStartupOnWindows = page.iStartupOnWindows;
        desktop.bApplyAutorun = true;
        desktop.bAutorun = page.iStartupOnWindows != 0;
    }
    RequestDesktopEntries(desktop);
    options.iStartupUpdates = page.iStartupUpdates;
    options.iChatStyle = page.iChatStyle;
    m_sChatStyleText = pages.sChatStyleText;
    // Compared as on or off, so going from 1 to 2 doesn't call the kernel. The check must precede
    // the assignment below, which would make both sides equal.
    if ((options.iAutoPhonebook != 0) != (page.iAutoPhonebook != 0))
        m_pOptionsKernel->SetAutoPhonebookEnabled(page.iAutoPhonebook != 0);
    options.iAutoPhonebook = page.iAutoPhonebook;

    settings.SetShowMostUsedContactList(pages.bShowMostUsedContactList);
    settings.SetMaxMostUsedContactListItems(pages.iMaxMostUsedContactListItems);
    // The contacts pane's most-used group is rebuilt when this timer fires, from the two settings
    // stored just above.
    StartTimer(kMostUsedTimer, kMostUsedRebuildMs);

    const TContact ownBefore = m_ownContact;
    // An unedited page makes this refer to m_ownContact itself, so the comparison below finds no
    // difference and no profile is sent. An edited first name differs from the baseline and is
    // sent once.
    const TContact& ownAfter = pages.ownContact == pages.ownContactCopy ? m_ownContact : pages.ownContact;
    options.bAllowMultiCalls = page.bAllowMultiCalls;

    // These read the options already updated above, so running calls get the newly confirmed pair
    // for the current mode.
    const std::string& sInput = m_bSpeakerPhone ? options.sInputSP : options.sInput;
    const std::string& sOutput = m_bSpeakerPhone ? options.sOutputSP : options.sOutput;
    m_links.NotifyCommandServiceAudioDevices(sInput, sOutput, m_bSpeakerPhone);
    m_pSessionKernel->NotifyCallsOfDeviceChange(sInput, sOutput);

    settings.SetVoiceMailEnabled(pages.bVoiceMailEnabled);
    settings.SetVoiceMailDelay(pages.iVoiceMailDelay);
    settings.SetNotifyBySms(pages.bNotifyBySms);
    settings.SetNotifyNumbers(pages.sNotifyNumbers);
    settings.SetRemotePlayback(pages.bRemotePlayback);
    settings.SetRemotePlaybackNumbers(pages.sRemotePlaybackNumbers);
    settings.SetUseCustomWelcomeMessage(pages.bUseCustomWelcomeMessage);
    UpdateWindowTitle();
    if (!(ownAfter == ownBefore)) {
        m_ownContact = ownAfter;
        m_pOptionsKernel->UpdateProfile(m_ownContact);
    }
    m_pOptionsKernel->SaveAccountSettings();
    SaveSettings(0);
}

// The registration runs beside the window and reports back by message. Only accepted requests are
// counted, and each report takes one off again.
void CZeriDarevoDlg::RequestDesktopEntries(const CDesktopRegistration::TRequest& request)
{
    if (m_desktopRegistration.Request(request, GetSafeHwnd(), kDesktopEntriesDoneMsg))
        ++m_iDesktopRequests;
}

LRESULT CZeriDarevoDlg::OnDesktopEntriesMsg(WPARAM, LPARAM)
{
    // The callto: handler when it is wanted and not ours yet, the autostart
    // entry either way.
    const TAppOptions& options = m_options.Values();
    // The callto mode keeps its default here, unlike in ApplyOptions, so an unwanted handler that
    // already exists isn't removed.
    CDesktopRegistration::TRequest request;
    request.bCalltoWanted = options.iOtherAssociate != 0;
    request.bApplyAutorun = true;
    request.bAutorun = options.iStartupOnWindows != 0;
    RequestDesktopEntries(request);
    return 0;
}

LRESULT CZeriDarevoDlg::OnDesktopEntriesDoneMsg(WPARAM wParam, LPARAM)
{
    // "OtherAssociate" keeps what the desktop does after the change.
    if (m_iDesktopRequests > 0)
        --m_iDesktopRequests;
    int& iOtherAssociate = m_options.Values().iOtherAssociate;
    // Saving is needed only when the outcome differs from the wish. If 1 was stored but another
    // program holds the handler, wParam is 0 and 0 is saved.
    if (iOtherAssociate == int(wParam))
        return 0;
    iOtherAssociate = int(wParam);
    SaveSettings(0);
    return 0;
}

void CZeriDarevoDlg::RunAudioWizard()
{
    const TAppOptions& options = m_options.Values();
    // One missing device is enough to reload all the options. The reference above then shows the
    // reloaded values.
    if (options.sInput.empty() || options.sOutput.empty() || options.sRing.empty())
        LoadSettings();
    // The wizard works on copies, so cancelling leaves the options untouched.
    std::string sInput = options.sInput;
    std::string sOutput = options.sOutput;
    std::string sRing = options.sRing;
    BringToFront();
    if (!m_pOptionsDialogs->RunAudioWizard(*this, sInput, sOutput, sRing))
        return;
    m_options.Values().sInput = sInput;
    m_options.Values().sOutput = sOutput;
    m_options.Values().sRing = sRing;
    SaveSettings(0);
    m_pSessionKernel->NotifyCallsOfDeviceChange(sInput, sOutput);
}

void CZeriDarevoDlg::RebuildLanguageMenu()
{
    CMenu* pTools = m_menu.GetSubMenu(kToolsMenuPosition);
    if (pTools == nullptr)
        return;
    CMenu* pLanguages = nullptr;
    for (int i = 0; i < pTools->GetMenuItemCount() && pLanguages == nullptr; ++i) {
        CMenu* pSub = pTools->GetSubMenu(i);
        // The language submenu is recognised by its first item, the English command, so it may sit
        // anywhere within the tools menu.
        if (pSub != nullptr && pSub->GetMenuItemID(0) == kEnglishCommand)
            pLanguages = pSub;
    }
    if (pLanguages == nullptr)
        return;
    pLanguages->SetDefaultItem(kEnglishCommand);
    // Old entries have consecutive ids, so the first failed delete marks their end. With three
    // languages, the fourth delete fails and stops the loop.
    for (UINT uiCommand = kEnglishCommand + 1; uiCommand <= kLastLanguageCommand; ++uiCommand)
        if (!pLanguages->DeleteMenu(uiCommand, MF_BYCOMMAND))
            break;
    // This is how many ids are left after English; languages beyond that number get no entry.
    const int iLast = int(kLastLanguageCommand - kEnglishCommand);
    for (int k = 0; k < m_languages.GetCount() && k < iLast; ++k) {
        std::string sName;
        m_languages.GetName(k, sName);
        // English keeps position 0, so language 0 goes to position 1 with the id after English.
        // The command id thus gives back the index in m_languages.
        pLanguages->InsertMenu(UINT(k + 1), MF_BYPOSITION | MF_STRING, kEnglishCommand + 1 + UINT(k), sName);
    }
}

// A failed test leaves the previously stored best number as it was.
void CZeriDarevoDlg::OnError(uint32_t, const std::string&)
{
    m_pWanTest = nullptr;
}

void CZeriDarevoDlg::OnFinished(uint32_t, int32_t iBestWan)
{
    m_pWanTest = nullptr;
    m_pOptionsKernel->GetAccountSettings().SetCashedBestWanNumber(iBestWan);
}

} // namespace Zeq::Ng
