/*
 * Connects the call control to the main window. The control decides what happens to a call and
 * asks this class for everything visible or audible: settings, timers, panes, boxes, pop-ups,
 * sounds and history. Most methods only pass the request on to the window or one of its parts.
 * What is kept here is the set of open incoming-call pop-ups with their two button images, and the
 * search, which is made at its first use.
 */
#include "ui/app/MainWindowCalls.h"

#include <QWidget>

#include "client/calls/Call.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/web/WebConfig.h"
#include "client/stores/HistoryStore.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "client/stores/widgets/HistoryCombo.h"
#include "desktop/shell/TaskbarWnd.h"
#include "framework/core/ZeqBase.h"
#include "platform/TickSource.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/WindowRecord.h"
#include "ui/app/CallSoundDevices.h"
#include "ui/app/KernelCalls.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/MainWindowSearch.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/app/MainWindowTray.h"
#include "ui/panes/ChildDlgStart.h"
#include "ui/panes/KernelUi.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/MessageBoxMemory.h"
#include "ui/contacts/SpeedDialStore.h"
#include "ui/controls/DlgSimpleMessageBox.h"
#include "ui/dialogs/AccountPageDlg.h"
#include "ui/dialogs/DirectCallNumberDlg.h"
#include "ui/panes/ChildDlgDirectCall.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr uint32_t IDS_INVALID_NUMBER = 366;
// Used when the web configuration turns automatic adding on but gives no positive time.
constexpr uint32_t kDefaultAutoAddContactMs = 30000;
// The incoming-call pop-up's menu: "Chat with caller...".
constexpr UINT kIncomingCallMenu = 138;
constexpr int32_t kIncomingCallSubMenu = 11;
// The pop-up of quiet errors.
constexpr int kErrorPopup = 3;

// The line is passed as an argument to a fixed format, so percent signs in call texts do no harm.
void Log(const std::string& sLine)
{
    CZeqBase::GetInstance().Log("%s", sLine.c_str());
}

} // namespace

// Passing null for the kernel or the factory makes this object create and own the real one; one
// that is passed in stays the caller's and must outlive this object. Members are initialised in
// the order of their declaration, so the owned kernel and factory must be declared before
// m_control, and the sound devices before m_pSounds, which take references to them.
CMainWindowCalls::CMainWindowCalls(CZeriDarevoDlg& window, IProfileStore& profile, CContactStore& contacts,
    ICallKernel* pKernel, ICallFactory* pFactory)
    : m_window(window)
    , m_profile(profile)
    , m_pOwnKernel(pKernel ? nullptr : std::make_unique<CKernelCalls>())
    , m_pOwnFactory(pFactory ? nullptr
                             : std::make_unique<CKernelCallFactory>(
                                 window, CZeriDarevoDlg::kCallMsg, CZeriDarevoDlg::kClick2CallMsg))
    , m_control(pKernel ? *pKernel : *m_pOwnKernel, pFactory ? *pFactory : *m_pOwnFactory, *this, contacts, profile)
    , m_pSoundDevices(std::make_unique<CCallSoundDevices>(window, *this, profile))
    , m_pSounds(std::make_unique<CCallSounds>(pKernel ? *pKernel : *m_pOwnKernel, *m_pSoundDevices))
{
    // Comes last because the pane's selection handler reaches into m_control.
    ConnectActiveCallsPane();
}

CMainWindowCalls::~CMainWindowCalls()
{
    // Both handles are still null when no incoming-call pop-up was ever shown.
    for (HBITMAP hImage : {m_hAnswerImage, m_hHangupImage})
        if (hImage != nullptr)
            DeleteObject(hImage);
}

ICallWindow::TOptions CMainWindowCalls::GetOptions()
{
    // Read anew at each call, so a changed setting counts from the next time the control asks,
    // with nothing to invalidate.
    TOptions options;
    // The last argument is the value for a setting that was never stored: showing the window on an
    // incoming call is on by default, hiding it on connection is off.
    options.bShowOnIncomingCall = m_profile.GetProfileInt("View", "ShowOnIncomingCall", 1) != 0;
    options.bHideOnConnection = m_profile.GetProfileInt("View", "HideOnConnection", 0) != 0;
    options.bOnTopWhenConnected = m_profile.GetProfileInt("View", "OnTopWhenConnected", 0) != 0;
    options.bIncomingPopup = m_profile.GetProfileInt("Notifications", "CallMe", 1) != 0;
    options.bAutoVolume = m_profile.GetProfileInt("SoundDevices", "AutoVolumeControl", 1) != 0;
    options.sInput = m_profile.GetProfileString("AudioDevices", "Input", {});
    options.sOutput = m_profile.GetProfileString("AudioDevices", "Output", {});
    options.sInputSP = m_profile.GetProfileString("AudioDevices", "InputSP", {});
    options.sOutputSP = m_profile.GetProfileString("AudioDevices", "OutputSP", {});
    options.bSpeakerPhone = m_window.IsSpeakerPhone();
    options.bActiveCallsAutoHide = m_window.GetButtonLayout().bActiveCallsAutoHide;
    options.eCountry = static_cast<CVoipCommonTypes::ECountry>(m_window.GetOwnContact().country);
    options.i64Balance = m_window.GetBalanceAmount();
    // Without a web configuration these options keep the defaults of TOptions.
    if (const CWebConfig* pConfig = GetWebConfig()) {
        options.bAllowCustomCallerId = pConfig->GetAllowCustomCallerId();
        options.bBonusEnabled = pConfig->GetBonusEnabled();
        options.bVerificationAfterConnect = pConfig->GetVerificationAfterConnect();
        bool bAutoAdd = false;
        int iTimeoutMs = 0;
        pConfig->GetAutoAddPstnContacts(bAutoAdd, iTimeoutMs);
        // With automatic adding off the interval is left alone. With it on, a timeout of 5000 is
        // taken as it is, while 0 or -1 becomes 30000.
        if (bAutoAdd)
            options.uiAutoAddContactMs = iTimeoutMs > 0 ? static_cast<uint32_t>(iTimeoutMs) : kDefaultAutoAddContactMs;
    }
    // Must follow the configuration block, which sets the permission tested here.
    if (options.bAllowCustomCallerId)
        options.sCallerId = m_window.GetKernelUi().GetCallerIdForCalls();
    return options;
}

bool CMainWindowCalls::CanCallSelectedContact()
{
    // Only the result matters here; the contact is needed to make the call.
    TContact contact;
    return m_window.GetSelectedContact(contact);
}

TContact CMainWindowCalls::GetOwnContact()
{
    return m_window.GetOwnContact();
}

bool CMainWindowCalls::IsCommandServiceStarted()
{
    return m_window.IsCommandServiceStarted();
}

void CMainWindowCalls::ShowPane(UINT uiPaneButton)
{
    m_window.ShowPane(uiPaneButton);
}

UINT CMainWindowCalls::GetCurrentPane()
{
    // The pane shown inside the window, also while the window itself is
    // hidden or minimised.
    for (size_t p = 0; p < CZeriDarevoDlg::kPanes.size(); ++p) {
        CSkinDialog* pPane = m_window.GetPane(p);
        // A pane may have no window yet, so the handle is tested before the widget is fetched.
        // Qt's isHidden tells whether the widget itself was hidden, whereas isVisible would also
        // be false when just the window around it is.
        const QWidget* pWidget = pPane->GetSafeHwnd() != kNoWindow ? WidgetAs<QWidget>(*pPane) : nullptr;
        if (pWidget != nullptr && !pWidget->isHidden())
            return CZeriDarevoDlg::kPanes[p].uiButton;
    }
    // No pane is shown. Callers must expect 0 as well as the button ids of kPanes.
    return 0;
}

void CMainWindowCalls::ShowActiveCallsButton(bool bShow)
{
    // The skin may lack the button, or have a record for it without a control; either way nothing
    // happens.
    if (TSkinControl* pRecord = nullptr; m_window.FindSkinControl("show.activecalls", pRecord)) {
        if (pRecord->pControl != nullptr)
            pRecord->pControl->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    }
}

void CMainWindowCalls::StartTimer(UINT_PTR uiId, UINT uiElapseMs)
{
    m_window.StartTimer(uiId, uiElapseMs);
}

void CMainWindowCalls::StopTimer(UINT_PTR uiId)
{
    m_window.StopTimer(uiId);
}

void CMainWindowCalls::StopWanTest()
{
    m_window.StopWanTest();
}

void CMainWindowCalls::StartWanTest()
{
    m_window.StartWanTest();
}

void CMainWindowCalls::HideWindow()
{
    m_window.ShowWindow(SW_HIDE);
}

void CMainWindowCalls::SetTrayStatus()
{
    m_window.GetTray().SetStatus(m_window.GetOwnStatus());
}

void CMainWindowCalls::SetTrayOverlay(bool bOverlay)
{
    m_window.GetTray().SetOverlay(bOverlay);
}

void CMainWindowCalls::BringToFront()
{
    m_window.BringToFront();
}

void CMainWindowCalls::Ring(bool bOn)
{
    m_pSounds->Ring(bOn);
}

void CMainWindowCalls::Ringback(bool bOn)
{
    m_pSounds->Ringback(bOn);
}

void CMainWindowCalls::CallWaitingTone(bool bOn)
{
    m_pSounds->CallWaitingTone(bOn);
}

void CMainWindowCalls::PlayCallStartSound()
{
    m_pSounds->PlayCallStartSound();
}

int CMainWindowCalls::ShowMessageBox(const std::string& sText, const std::string& sCaption, UINT uiStyle)
{
    return m_window.m_links.ShowMessageBox(&m_window, sText, sCaption, uiStyle);
}

int CMainWindowCalls::ShowRememberingBox(const std::string& sKey, const std::string& sText, UINT uiStyle)
{
    // The "do not ask again" choice is added whatever style the caller passes; sKey names the box
    // whose answer is remembered.
    return MemoryMessageBox(&m_window, sKey, sText, "ZeriDarevo", uiStyle | MB_DONOTASKAGAIN);
}

void CMainWindowCalls::ShowInvalidNumberBox()
{
    CDlgSimpleMessageBox box("Invalid phone number", LoadTranslatedString(IDS_INVALID_NUMBER));
    box.DoModal();
}

void CMainWindowCalls::ReloadCallerNumber()
{
    // The direct-call pane is the only thing touched here: its input is enabled again.
    m_window.GetDirectCallPane().EnableInput(true);
}

void CMainWindowCalls::OpenAccountPage(const std::string& sText, int32_t iCode)
{
    Log("Account page for code " + std::to_string(iCode) + ": " + sText);
    // The code is logged with its sign but handed on unsigned, so -1 arrives at the page as
    // 4294967295.
    CAccountPageDlg::GetInstance().SetNoticeForCallEvent(sText, static_cast<uint32_t>(iCode));
}

void CMainWindowCalls::ShowErrorPopup(const std::string& sText)
{
    // An error still on screen is closed first, so that the newest text gets a pop-up of its own.
    if (m_window.IsPopupVisible(kErrorPopup))
        m_window.ClosePopup(kErrorPopup);
    m_window.ShowPopup(kErrorPopup, "Error:", sText);
}

bool CMainWindowCalls::ShowMissedCallPopup(const std::string& sTitle, const std::string& sText)
{
    // The offline message's notice stays; the count waits for the next call.
    if (m_window.IsPopupVisible(CZeriDarevoDlg::kOfflineMessagePopup))
        return false;
    m_window.ShowPopup(CZeriDarevoDlg::kMissedCallsPopup, sTitle, sText);
    return true;
}

void CMainWindowCalls::ShowIncomingCallPopup(int32_t iCallId, const std::string& sText, bool bDirectCall)
{
    // The flag is set before loading, so an image the skin does not have is not looked for again
    // at each call. The handles are shared by all later pop-ups and freed in the destructor, so a
    // pop-up must not delete them.
    if (!m_bImagesLoaded) {
        m_bImagesLoaded = true;
        SkinDocument::GetInstance().LoadCtrlImage("TaskBarWnd.Answer", &m_hAnswerImage);
        SkinDocument::GetInstance().LoadCtrlImage("TaskBarWnd.Hangup", &m_hHangupImage);
    }
    TTaskbarButton buttons[2];
    buttons[0].iCommand = 0;
    buttons[0].sCaption = "A";
    // Both buttons carry the call's id, which tells several ringing calls apart; iCommand tells
    // answering (0) from hanging up (1).
    buttons[0].iValue = iCallId;
    buttons[1].iCommand = 1;
    buttons[1].sCaption = "H";
    buttons[1].iValue = iCallId;
    buttons[0].hBitmap = m_hAnswerImage;
    buttons[1].hBitmap = m_hHangupImage;
    CTaskbarWnd* pPopup = CTaskbarWnd::ShowButtonPopup(
        m_window.GetSafeHwnd(), CZeriDarevoDlg::kTaskbarButtonMsg, 2, buttons, sText, false);
    // With no pop-up there is nothing to track, and a later close for this call finds no entry.
    if (pPopup == nullptr)
        return;
    if (bDirectCall)
        pPopup->SetContextMenu(kIncomingCallMenu, kIncomingCallSubMenu);
    // The window handle is kept, not the object's pointer, because the pop-up can vanish on its
    // own. CloseIncomingCallPopup can test a handle with IsWindow, but could not test a stale
    // pointer.
    m_incomingPopups[iCallId] = pPopup->GetSafeHwnd();
}

void CMainWindowCalls::CloseIncomingCallPopup(int32_t iCallId)
{
    // An unknown id, or a second close of the same call, ends here without effect.
    const auto it = m_incomingPopups.find(iCallId);
    if (it == m_incomingPopups.end())
        return;
    const HWND hPopup = it->second;
    // The handle is copied out first because erasing invalidates the iterator. Erasing before the
    // close means that a nested request for the same call finds nothing left to do. The
    // dynamic_cast that follows also covers a handle that by now belongs to a window of another
    // type.
    m_incomingPopups.erase(it);
    // A pop-up closed by a click is gone already.
    if (auto* pPopup = IsWindow(hPopup) ? dynamic_cast<CTaskbarWnd*>(CWnd::FromHandle(hPopup)) : nullptr)
        pPopup->Close();
}

void CMainWindowCalls::ShowAccountNotice(const std::string& sText, int32_t iKind)
{
    m_window.GetStartPane().ShowAccountNotice(sText, iKind);
}

void CMainWindowCalls::OfferVerification(uint32_t uiKind)
{
    constexpr UINT kVerificationOfferMsg = WM_APP + 28;
    // Posted rather than sent, so the control's current step finishes before the window deals with
    // the offer. The window's handler must use the same message number.
    m_window.PostMessage(kVerificationOfferMsg, uiKind, 0);
}

CMainWindowSearch& CMainWindowCalls::GetSearch()
{
    // Created by the first search, not with the window. The callback holds this object, which owns
    // the search, and sends a call to a found contact through the contacts pane.
    if (!m_pSearch) {
        m_pSearch = std::make_unique<CMainWindowSearch>(
            m_window, [this](const TContact& contact) { m_window.ContactsPane().CallContact(contact, nullptr, false); });
    }
    return *m_pSearch;
}

void CMainWindowCalls::ShowSearchDialog(const std::string& sUserName)
{
    GetSearch().Show(sUserName);
}

CSearchDlg* CMainWindowCalls::GetSearchDialog()
{
    // Reads m_pSearch directly instead of through GetSearch, so that merely asking for the dialog
    // does not create the search. The result is null until then.
    return m_pSearch ? m_pSearch->GetDialog() : nullptr;
}

CAddContactV4Dlg* CMainWindowCalls::GetAddContactDialog()
{
    return m_pSearch ? m_pSearch->GetAddContactDialog() : nullptr;
}

void CMainWindowCalls::RetranslateSearch()
{
    // Before the first search there is nothing to retranslate.
    if (m_pSearch)
        m_pSearch->Retranslate();
}

void CMainWindowCalls::ShowAddContactDialog(const std::string& sNumber)
{
    m_window.ShowAddContactDialog(sNumber, "", 1, IAddContactOwner::EContext::CallParty);
}

bool CMainWindowCalls::AskClick2CallNumber(std::string& sNumber)
{
    CDirectCallNumberDlg dialog(&m_window);
    // On cancel sNumber keeps what the caller had in it; only OK overwrites it.
    if (dialog.DoModal() != IDOK)
        return false;
    sNumber = dialog.m_sNumber;
    return true;
}

void CMainWindowCalls::AddCallToHistory(std::unique_ptr<CCall> pCall)
{
    // The history store takes the call over, so pCall is empty afterwards; what AddCall returns
    // tells the window which entry to refresh.
    m_window.RefreshHistoryEntry(m_window.GetHistoryStore().AddCall(std::move(pCall)));
}

void CMainWindowCalls::AddClick2CallToHistory(std::unique_ptr<IHistoryRecord> pRecord)
{
    m_window.RefreshHistoryEntry(m_window.GetHistoryStore().AddClick2Call(std::move(pRecord)));
}

bool CMainWindowCalls::IsShiftDown()
{
    return IsKeyDown(VK_SHIFT);
}

void CMainWindowCalls::AddToDialHistory(const std::string& sText)
{
    // The field is found by its skin name. If the skin has none, or a control of another type
    // under that name, the text is simply not remembered.
    if (auto* pDialField = dynamic_cast<CHistoryCombo*>(m_window.GetSkinControl("infocombo")))
        pDialField->AddToHistory(sText);
}

void CMainWindowCalls::CountCallUse(const std::string& sDestination, bool bUserName)
{
    m_window.CountMostUsed(sDestination, bUserName, false);
}

bool CMainWindowCalls::FindSpeedDialContact(const std::string& sText, TContact& contact)
{
    // The speed dials are resolved against the contact store passed here, and the match comes back
    // in contact.
    return m_window.GetSpeedDialStore().FindContactByNumber(m_window.GetKernelUi().GetContactStore(), sText, contact);
}

bool CMainWindowCalls::CallContact(const TContact& contact)
{
    // An account contact is called by user name, a phone contact on its
    // first number.
    CCallControl::TCallRequest request;
    request.bIsContact = true;
    if (contact.kind == TContact::kAccount) {
        request.iKind = 1;
        request.sDestination = contact.userName;
    } else {
        request.iKind = 2;
        // Empty slots are skipped: with "" and "31201234567" the second is dialled. A contact
        // without any number leaves the destination empty, and the request still goes to
        // StartCall, whose result is what the caller gets.
        for (const auto& number : contact.numbers)
            if (!number.empty()) {
                request.sDestination = number;
                break;
            }
    }
    return m_control.StartCall(request);
}

std::string CMainWindowCalls::GetDialNumber()
{
    return m_window.GetDialNumber();
}

uint32_t CMainWindowCalls::GetTickCount()
{
    // The qualifier is needed: the bare name would find this method and call it again without end.
    return Platform::GetTickCount();
}

uint32_t CMainWindowCalls::GetLastCallButtonTick()
{
    return m_window.GetLastCallButtonTick();
}

} // namespace Zeq::Ng
