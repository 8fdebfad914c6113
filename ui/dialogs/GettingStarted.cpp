/*
 * Runs the wizard's window while m_flow decides which page comes next. Clicks and poll-timer ticks
 * go to m_flow, which calls back PreparePage() to carry values over from the page being left and
 * then Display() to swap the pages and set the buttons. The page windows are created once, in
 * OnInitDialog(), and afterwards only hidden and shown. Device names stay in m_sMicrophone,
 * m_sSpeaker and m_sRing until the audio step ends, and account data goes from the form pages into
 * m_busy. Closing may have to wait for a page, so it has a timer of its own.
 */
#include "ui/dialogs/GettingStarted.h"

#include <cstring>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/controls/AppProfileStore.h"
#include "desktop/ApplicationServices.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "ui/app/base/AppTexts.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/dialogs/DialogItemPlace.h"
#include "ui/skin/SkinDocument.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
// 17.5 points at 96 DPI.
constexpr LONG kTitleHeight = -23;
// The smallest the title font gets to fit a long title.
constexpr LONG kSmallestTitleHeight = -12;
constexpr LONG kTitleWeight = 700;

// Cuts white space from both ends and keeps what is inside. For "  anna " the first other
// character is at 2 and the last at 5, so substr(2, 4) gives "anna".
std::string Trimmed(const std::string& sText)
{
    constexpr const char* kWhite = " \t\r\n\v\f";
    const size_t uiFirst = sText.find_first_not_of(kWhite);
    // Text that is empty or all white space stops here, as substr() would throw for a start of
    // npos.
    if (uiFirst == std::string::npos)
        return {};
    return sText.substr(uiFirst, sText.find_last_not_of(kWhite) - uiFirst + 1);
}

} // namespace

BEGIN_MESSAGE_MAP(CGettingStarted, CDialog)
ON_BN_CLICKED(kNextButton, OnNext)
ON_BN_CLICKED(kPreviousButton, OnPrevious)
ON_BN_CLICKED(kSkipButton, OnSkip)
ON_BN_CLICKED(kAbortButton, OnAbort)
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CGettingStarted::CGettingStarted(CWnd* pOwner, IGettingStartedHost& host, AccountStore& account)
    : CDialog(IDD, pOwner)
    , m_host(host)
    , m_account(account)
    , m_logon(account, ELogonPageHost::Wizard)
    , m_createAccount(m_refusals, ELogonPageHost::Wizard)
    , m_suggestions(ELogonPageHost::Wizard)
    , m_busy(nullptr)
{
}

// The flag has to be set before DoModal(), since OnInitDialog() reads it. The result is IDCANCEL
// after Next on the last page and IDOK after Close(), so IDCANCEL does not mean that the user gave
// up.
INT_PTR CGettingStarted::Run(bool bTaskbar)
{
    m_bTaskbar = bTaskbar;
    return DoModal();
}

void CGettingStarted::SetAudioTestFactory(const CAudioWizardPage::TTestFactory& factory)
{
    m_speaker.SetTestFactory(factory);
    m_microphone.SetTestFactory(factory);
    m_verify.SetTestFactory(factory);
}

// Maps a page, not a table entry, to its dialog: the three bandwidth entries share one. Finished
// is served after the switch so that every path returns a page.
CChildDialog& CGettingStarted::Page(EWizardPage ePage)
{
    switch (ePage) {
    case EWizardPage::Introduction:
        return m_introduction;
    case EWizardPage::Logon:
        return m_logon;
    case EWizardPage::CreateAccount:
        return m_createAccount;
    case EWizardPage::Suggestions:
        return m_suggestions;
    case EWizardPage::Busy:
        return m_busy;
    case EWizardPage::Bandwidth:
        return m_bandwidth;
    case EWizardPage::AudioWelcome:
        return m_audioWelcome;
    case EWizardPage::Speaker:
        return m_speaker;
    case EWizardPage::Microphone:
        return m_microphone;
    case EWizardPage::Verify:
        return m_verify;
    case EWizardPage::AudioFinish:
        return m_audioFinish;
    case EWizardPage::TestCall:
        return m_testCall;
    case EWizardPage::Finished:
        break;
    }
    return m_finished;
}

void CGettingStarted::PlacePage(CChildDialog& page)
{
    CentreOverItem(*this, page, kTabControl);
    page.ShowWindow(SW_HIDE);
}

// The order matters: the device names are fetched before any page can ask for them, and the pages
// are created before Start(), which shows the Introduction at once.
bool CGettingStarted::OnInitDialog()
{
    m_host.GetDevices(m_sMicrophone, m_sSpeaker, m_sRing);
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    if (m_bTaskbar) {
        ModifyStyleEx(0, WS_EX_APPWINDOW);
        SetWindowText(FormatTranslatedString(kTaskbarCaption, GetProductName()));
    }
    if (IApplicationServices* pApp = GetApplicationServices())
        pApp->SetDialogIcons(*this);
    // The tab control only marks the pages' area; the pages lie over it as
    // the wizard's own children so that its background shows through.
    if (CWnd* pTab = GetDlgItem(kTabControl))
        pTab->ShowWindow(SW_HIDE);
    HBITMAP hPanel = nullptr;
    if (SkinDocument::GetInstance().LoadSkinImage("GettingStarted.png", &hPanel))
        m_panel.Attach(hPanel);
    else if (CGdiImage picture; picture.LoadFromResource(kPanelPicture, "PNG"))
        m_panel.Attach(picture.GetHBITMAP());
    CreatePages();
    m_flow.Start();
    // False tells the dialog manager to leave the focus alone, as Display() has already given it
    // to the first page.
    return false;
}

void CGettingStarted::CreatePages()
{
    m_introduction.Create(CGettingStartedIntroductionDlg::IDD, this);
    m_logon.CreatePage(CLogonDlgV2Existing::IDD, this);
    m_logon.m_sUserName = m_account.GetUserName();
    // The stored user name is offered in any case, the password only if the profile's AutoLogon
    // value is exactly 1; a missing value reads as 0.
    if (CAppProfileStore().GetProfileInt(AccountStore::GetSectionName(), "AutoLogon", 0) == 1)
        m_logon.m_sPassword = m_account.GetPassword();
    m_logon.ShowFields();
    if (!m_logon.m_sPassword.empty())
        m_logon.SelectPassword();
    m_createAccount.CreatePage(CLogonDlgV2New::IDD, this);
    m_suggestions.CreatePage(CLogonDlgV2Suggestions::IDD, this);
    m_busy.SetHost(&m_host.GetSignUpHost());
    m_busy.Create(CChildBusyDlg::IDD, this);
    m_bandwidth.SetSocketEngine(m_host.GetSocketEngine());
    m_bandwidth.Create(CBandwidthTestDlg::IDD, this);
    m_audioWelcome.Create(CAudioWizardWelcomeDlg::IDD, this);
    m_speaker.Create(CAudioWizardSpeakerSetupDlg::IDD, this);
    m_speaker.CreateTest();
    m_microphone.Create(CAudioWizardMicrophoneSetupDlg::IDD, this);
    m_microphone.CreateTest();
    m_verify.Create(CAudioWizardVerifySetupDlg::IDD, this);
    m_verify.SetRecordSeconds(kRecordSeconds);
    m_audioFinish.Create(CAudioWizardFinishDlg::IDD, this);
    m_audioFinish.SetHtmlText(LoadTranslatedString(kAudioFinishHint));
    m_testCall.SetMainWindow(m_host.GetMainWindow());
    m_testCall.Create(CTestCallDlg::IDD, this);
    m_finished.Create(CGettingStartedFinished::IDD, this);
    // Walks the enumeration by value, so its members must stay consecutive, with Introduction
    // first and Finished last; a page outside that range would not be placed here.
    for (EWizardPage ePage = EWizardPage::Introduction; ePage <= EWizardPage::Finished;
         ePage = static_cast<EWizardPage>(static_cast<int>(ePage) + 1))
        PlacePage(Page(ePage));
}

bool CGettingStarted::IsExistingUserChosen()
{
    return m_introduction.GetChoice() == CGettingStartedIntroductionDlg::kExistingUser;
}

// Reads the controls first, so the answer reflects what is in them now. GoToEntry() uses it to
// offer Next on the log-on entry, which the table builds without it.
bool CGettingStarted::HasLogonCredentials()
{
    m_logon.ReadFields();
    return !m_logon.m_sUserName.empty() && !m_logon.m_sPassword.empty();
}

// Builds on the name sent last, not on the form's: if a chosen suggestion is refused too, the next
// ones start from that suggestion.
void CGettingStarted::MakeSuggestions()
{
    m_suggestions.m_sBaseName = m_busy.m_sUserName;
    m_suggestions.MakeSuggestions();
}

void CGettingStarted::ShowLogonFailure()
{
    const TWizardLogonFailure report = m_host.GetLogonFailure();
    AppMessageBox(this, report.sText, report.sCaption.empty() ? nullptr : report.sCaption.c_str(), report.uiStyle);
}

// Runs after the flow has picked the new entry but before Display(), so the page being left can
// still be read. Going from Speaker to Microphone, the first part stores the speaker and the
// second passes it to the microphone page in the same call.
void CGettingStarted::PreparePage(EWizardPage ePage, EWizardPage eFrom, bool bForward, bool bLogonMode)
{
    // A page's choice counts once the user goes on from it.
    if (bForward && eFrom == EWizardPage::Speaker) {
        m_sSpeaker = m_speaker.GetSpeaker();
        m_sRing = m_speaker.GetRing();
    } else if (bForward && eFrom == EWizardPage::Microphone) {
        m_sMicrophone = m_microphone.GetMicrophone();
    }
    switch (ePage) {
    case EWizardPage::Speaker:
        m_speaker.SetDevices(m_sMicrophone, m_sSpeaker, m_sRing);
        break;
    case EWizardPage::Microphone:
        m_microphone.SetDevices(m_sMicrophone, m_sSpeaker);
        break;
    case EWizardPage::Verify:
        m_verify.SetDevices(m_sMicrophone, m_sSpeaker);
        break;
    case EWizardPage::TestCall:
        // Only finishing the audio step applies the devices. Skipping from AudioWelcome also lands
        // on TestCall, but with another eFrom, and leaves the main window's devices as they are.
        if (eFrom == EWizardPage::AudioFinish && bForward)
            m_host.UseDevices(m_sMicrophone, m_sSpeaker, m_sRing);
        break;
    case EWizardPage::Logon:
        m_logon.SetAutoLogonBox(m_account.IsAutoLogon());
        m_busy.SetBusyText(LoadTranslatedString(kLogonBusyText));
        m_busy.SetLogonMode(true);
        break;
    case EWizardPage::CreateAccount:
        m_busy.SetBusyText(LoadTranslatedString(kRegisterBusyText));
        m_busy.SetLogonMode(false);
        m_createAccount.RefreshAutoLogonBox();
        m_refusals.bUserName = m_busy.m_bUserNameRejected;
        m_refusals.bPassword = m_busy.m_bPasswordRejected;
        m_refusals.bEmail = m_busy.m_bEmailRejected;
        // What the service refused is what the busy page sent last.
        m_refusals.sSentUserName = m_busy.m_sUserName;
        m_refusals.sSentPassword = m_busy.m_sPassword;
        m_refusals.sSentEmail = m_busy.m_sEmail;
        break;
    case EWizardPage::Busy:
        FillBusyRequest(eFrom, bLogonMode);
        break;
    default:
        break;
    }
}

// The name comes from the page being left, but a sign-up takes everything else from the
// create-account form. Suggestions is reached only after that form was read and sent, so its
// members still hold the data and are not read again.
void CGettingStarted::FillBusyRequest(EWizardPage eFrom, bool bLogonMode)
{
    if (bLogonMode) {
        m_logon.ReadFields();
        m_busy.m_sUserName = m_logon.m_sUserName;
        m_busy.m_sPassword = m_logon.m_sPassword;
        m_busy.m_bAutoLogon = m_logon.m_bAutoLogon;
        return;
    }
    if (eFrom == EWizardPage::CreateAccount) {
        m_createAccount.ReadFields();
        m_createAccount.m_sUserName = Trimmed(m_createAccount.m_sUserName);
        m_busy.m_sUserName = m_createAccount.m_sUserName;
    } else if (eFrom == EWizardPage::Suggestions) {
        m_busy.m_sUserName = Trimmed(m_suggestions.GetChosenName());
    } else {
        return;
    }
    const CLogonDlgV2New& form = m_createAccount;
    m_busy.m_sFirstName = form.m_sFirstName;
    m_busy.m_sMiddleName = form.m_sMiddleName;
    m_busy.m_sLastName = form.m_sLastName;
    m_busy.m_sPassword = form.m_sPassword;
    m_busy.m_sPasswordConfirmation = form.m_sRetyped;
    m_busy.m_sEmail = form.m_sEmail;
    m_busy.m_sHomePhone = form.m_sHomePhone;
    m_busy.m_sMobilePhone = form.m_sMobilePhone;
    m_busy.m_sCity = form.m_sCity;
    m_busy.m_birthDate = TDate {form.m_date.year, form.m_date.month, form.m_date.day};
    m_busy.m_iGender = m_createAccount.GetGender();
    m_busy.m_iCountry = static_cast<int32_t>(m_createAccount.GetCountry());
    m_busy.m_bAutoLogon = form.m_bAutoLogon;
}

void CGettingStarted::Display(const TWizardEntry& entry, EWizardPage eOld)
{
    KillTimer(kPollTimer);
    Page(eOld).ShowWindow(SW_HIDE);
    CChildDialog& page = Page(entry.ePage);
    PlacePage(page);
    page.ShowWindow(SW_SHOW);
    page.SetFocus();
    const std::pair<UINT, bool> buttons[] = {{kPreviousButton, entry.bPrevious}, {kNextButton, entry.bNext},
        {kSkipButton, entry.bSkip}, {kAbortButton, entry.bAbort}};
    // Enabling the buttons has to come before UpdateOkState() below, which would otherwise have
    // its decision about Next overwritten.
    for (const auto& [uiId, bShow] : buttons) {
        if (CWnd* pButton = GetDlgItem(uiId)) {
            pButton->EnableWindow(true);
            pButton->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
        }
    }
    SetDlgItemText(kNextButton, entry.sNextText);
    // The log-on pages offer Next themselves once their fields allow it.
    if (entry.ePage == EWizardPage::Logon || entry.ePage == EWizardPage::CreateAccount
        || entry.ePage == EWizardPage::Suggestions)
        static_cast<CLogonPage&>(page).UpdateOkState();
    if (entry.IsPolled())
        SetTimer(kPollTimer, kPollMs);
    // The title strip is the space above the tab control. With the control at left 120, top 40 and
    // right 480 it is 360 wide and runs from 0 to 40; bottom must be taken from top before top is
    // cleared.
    RECT title = ItemClientRect(*this, kTabControl);
    FitTitleFont(entry.sTitle, title.right - title.left);
    title.bottom = title.top;
    title.top = 0;
    InvalidateRect(&title, false);
}

// Raises the negative height by one until the title fits, from -23 towards -12, which makes the
// font smaller each time. If the title is 380 wide at -23, 365 at -22 and 350 at -21, a width of
// 360 ends with -21. At -12 it stops even if the title is still too wide.
void CGettingStarted::FitTitleFont(const std::string& sTitle, int32_t iWidth)
{
    LOGFONT title {};
    title.lfWeight = kTitleWeight;
    std::strncpy(title.lfFaceName, "Arial", LF_FACESIZE - 1);
    CClientDC dc(this);
    for (LONG lHeight = kTitleHeight;; ++lHeight) {
        title.lfHeight = lHeight;
        m_titleFont.DeleteObject();
        m_titleFont.CreateFontIndirect(&title);
        CFont* pOldFont = dc.SelectObject(&m_titleFont);
        const SIZE extent = dc.GetTextExtent(sTitle);
        // Selected out again before the next round's DeleteObject(), since GDI does not delete a
        // font that a DC still holds.
        dc.SelectObject(pOldFont);
        if (extent.cx <= iWidth || lHeight >= kSmallestTitleHeight)
            return;
    }
}

void CGettingStarted::OnNext()
{
    m_flow.Next();
}

void CGettingStarted::OnPrevious()
{
    m_flow.Previous();
}

void CGettingStarted::OnSkip()
{
    m_flow.Skip();
}

void CGettingStarted::OnAbort()
{
    m_flow.Abort();
}

void CGettingStarted::OnOK()
{
    Close();
}

void CGettingStarted::OnCancel()
{
    Close();
}

void CGettingStarted::Close()
{
    if (m_flow.MayClose()) {
        EndDialog(IDOK);
        return;
    }
    if (m_bClosing)
        return;
    // A running page stops first; the wizard ends once it has.
    m_bClosing = true;
    m_flow.RequestClose();
    SetTimer(kCloseTimer, kPollMs);
}

void CGettingStarted::OnTimer(UINT_PTR uiId)
{
    if (uiId == kPollTimer) {
        m_flow.Poll();
    } else if (uiId == kCloseTimer) {
        // The poll timer may still run while closing and move the flow to another entry;
        // MayClose() then asks that entry's page.
        if (m_flow.MayClose()) {
            KillTimer(kCloseTimer);
            EndDialog(IDOK);
        }
    } else {
        Default();
    }
}

// Reports the background as erased without drawing, which avoids a flash before OnPaint() copies
// its buffer.
bool CGettingStarted::OnEraseBkgnd(CDC*)
{
    return true;
}

void CGettingStarted::OnPaint()
{
    CPaintDC paint(this);
    // Declared after paint and so destroyed before it: the buffer is copied to the window while
    // the paint DC is still valid.
    CMemDC buffer(paint, this);
    CDC& dc = buffer.GetDC();
    PaintSidePanel(dc, *this, m_panel, kTabControl);
    const RECT tab = ItemClientRect(*this, kTabControl);
    RECT title {tab.left, 0, tab.right, tab.top};
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_BTNSHADOW));
    CFont* pOldFont = dc.SelectObject(&m_titleFont);
    dc.DrawText(m_flow.GetShownEntry().sTitle, &title, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    dc.SelectObject(pOldFont);
}

} // namespace Zeq::Ng
