/*
 * Runs the log-on window with its three pages and carries a registration from the form to the
 * stored account. OK leads either to LogOnWithExistingAccount, which stores the credentials and
 * starts the log-on, or to RegisterNewAccount, which puts m_candidate in place of the process's
 * account store, sends the request and waits in m_busy. The kernel's answers come back as window
 * messages, and HandleAnswer then stores the candidate or deals with the refusal. DropCandidate
 * undoes the swap and has to run on every way out, since the kernel would otherwise go on reading
 * the candidate.
 */
#include "ui/dialogs/LogonDlgV2.h"

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/WipeString.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "ui/app/base/AppTexts.h"
#include "ui/dialogs/AccountInput.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/dialogs/LogonKernel.h"
#include "ui/dialogs/LogonTextIds.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kTabsId = 1248;
constexpr UINT_PTR kFocusPageTimer = 1;
constexpr UINT_PTR kFocusPasswordTimer = 2;
constexpr uint32_t kFocusDelayMs = 200;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
// The tab row and the frame around the display area, in pixels.
constexpr int kTabRowHeight = 24;
constexpr int kTabFrame = 4;

constexpr uint32_t IDS_LOGON_CAPTION = 442;
constexpr uint32_t IDS_EXISTING_USER = 212;
constexpr uint32_t IDS_NEW_USER = 213;
constexpr uint32_t IDS_SUGGESTIONS = 637;
constexpr uint32_t IDS_EMAIL_MANDATORY = 223;
constexpr uint32_t IDS_EMAIL_INVALID = 224;
constexpr uint32_t IDS_BOTH_MANDATORY = 439;
constexpr uint32_t IDS_USERNAME_MANDATORY = 440;
constexpr uint32_t IDS_PASSWORD_MANDATORY = 441;
constexpr uint32_t IDS_TOO_MANY_ATTEMPTS = 340;

// Cuts the blanks off both ends: in "  anna " the first letter is at 2 and the last at 5, so 5 - 2
// + 1 = 4 characters stay. Text of blanks only gives an empty string; tabs are kept.
std::string TrimBlanks(const std::string& sText)
{
    const size_t uiFirst = sText.find_first_not_of(' ');
    if (uiFirst == std::string::npos)
        return {};
    return sText.substr(uiFirst, sText.find_last_not_of(' ') - uiFirst + 1);
}

// 439, 440 or 441 for what is missing; 0 when both are given.
uint32_t MissingCredentials(const std::string& sUserName, const std::string& sPassword)
{
    if (sUserName.empty())
        return sPassword.empty() ? IDS_BOTH_MANDATORY : IDS_USERNAME_MANDATORY;
    return sPassword.empty() ? IDS_PASSWORD_MANDATORY : 0;
}

// Null when the payload is missing or of another kind, since dynamic_cast of a null pointer gives
// null too. The message still belongs to the payload, which the caller must keep alive while it
// uses the pointer.
const CVoipSignalingMessageV2* MessageOf(const TPayload* pPayload)
{
    const auto* pRecord = dynamic_cast<const TKernelMessagePayload*>(pPayload);
    return pRecord != nullptr ? pRecord->pMessage.get() : nullptr;
}

} // namespace

BEGIN_MESSAGE_MAP(CLogonDlgV2, CCaptionDialog)
ON_NOTIFY(TCN_SELCHANGE, kTabsId, OnTabChanged)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(CLogonDlgV2::kRegistrationMsg, OnRegistrationResult)
ON_MESSAGE(CLogonDlgV2::kAbortMsg, OnRegistrationAbort)
ON_MESSAGE(CLogonDlgV2::kNewsletterMsg, OnNewsletterResult)
END_MESSAGE_MAP()

void CLogonDlgV2::CCandidateAccount::Set(const std::string& sUserName, const std::string& sPassword)
{
    std::lock_guard lock(m_mutex);
    m_sUserName = sUserName;
    // Wiped before the assignment, which could otherwise free or only partly overwrite the old
    // buffer and leave password characters in memory.
    WipeString(m_sPassword);
    m_sPassword = sPassword;
}

void CLogonDlgV2::CCandidateAccount::Clear()
{
    std::lock_guard lock(m_mutex);
    m_sUserName.clear();
    WipeString(m_sPassword);
    m_sPassword.clear();
}

std::string CLogonDlgV2::CCandidateAccount::GetUserName() const
{
    // The copy is made under the lock, so a reader on another thread is not affected by a later
    // Set or Clear.
    std::lock_guard lock(m_mutex);
    return m_sUserName;
}

std::string CLogonDlgV2::CCandidateAccount::GetPassword() const
{
    std::lock_guard lock(m_mutex);
    return m_sPassword;
}

CLogonDlgV2& CLogonDlgV2::GetInstance()
{
    static CLogonDlgV2 dialog(AccountStore::GetInstance(), GetLogonKernel());
    return dialog;
}

// m_new is handed m_refusals, which is declared before it and therefore constructed already; keep
// that order in the class.
CLogonDlgV2::CLogonDlgV2(AccountStore& account, ILogonKernel& kernel)
    : CCaptionDialog(IDD, nullptr)
    , m_account(account)
    , m_kernel(kernel)
    , m_existing(account)
    , m_new(m_refusals)
    , m_busy(this)
{
}

CLogonDlgV2::~CLogonDlgV2()
{
    // The process's account store may still be m_candidate, which is about to be destroyed.
    DropCandidate();
}

CWnd* CLogonDlgV2::GetTabControl()
{
    // m_tabs gets its window in DoDataExchange, so callers have to expect null before that.
    return m_tabs.GetSafeHwnd() != kNoWindow ? &m_tabs : nullptr;
}

INT_PTR CLogonDlgV2::RunModal(bool bTaskbar)
{
    if (m_bOpen)
        return kAlreadyOpen;
    m_bOpen = true;
    m_bTaskbar = bTaskbar;
    INT_PTR iResult = IDCANCEL;
    {
        // m_bOpen is set before the lock is released, so a call from elsewhere in the meantime
        // gets kAlreadyOpen instead of a second window. The cleanup below runs with the lock held
        // again and clears m_bOpen last.
        Synchronization::CFrameworkLockRelease unlocked;
        iResult = DoModal();
    }
    if (m_bMailRequestPending) {
        // The answer would find no window.
        m_kernel.CancelMailRequest();
        m_bMailRequestPending = false;
    }
    DropCandidate();
    WipeString(m_refusals.sSentPassword);
    m_bOpen = false;
    return iResult;
}

void CLogonDlgV2::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, kTabsId, m_tabs);
}

bool CLogonDlgV2::OnInitDialog()
{
    CCaptionDialog::OnInitDialog();
    SetWindowText(FormatTranslatedString(IDS_LOGON_CAPTION, GetProductName()));
    // The page windows have to exist before the fields are filled below, as ShowFields does
    // nothing without one.
    m_existing.CreatePage(CLogonDlgV2Existing::IDD, this);
    m_new.CreatePage(CLogonDlgV2New::IDD, this);
    m_suggestions.CreatePage(CLogonDlgV2Suggestions::IDD, this);

    m_tabs.InsertItem(kExistingPage, LoadTranslatedString(IDS_EXISTING_USER));
    // Tab positions equal the page constants. With registration closed only tab 0 exists, and a
    // remembered page 1 or 2 becomes 0. Otherwise a remembered suggestions page becomes 1, because
    // its tab is added only after a refusal.
    if (!IsRegistrationLimitReached())
        m_tabs.InsertItem(kNewPage, LoadTranslatedString(IDS_NEW_USER));
    else
        m_iPage = kExistingPage;
    if (m_iPage == kSuggestionsPage)
        m_iPage = kNewPage;

    const std::string sStoredName = m_account.GetUserName();
    if (m_iPage == kExistingPage && !sStoredName.empty()) {
        m_existing.m_sUserName = sStoredName;
        if (m_account.IsAutoLogon())
            m_existing.m_sPassword = m_account.GetPassword();
        m_existing.ShowFields();
        // ShowPage below focuses the page's first field; 200 ms later this timer moves the focus
        // on to the password, as the name is filled in already.
        SetTimer(kFocusPasswordTimer, kFocusDelayMs);
    } else {
        SetTimer(kFocusPageTimer, kFocusDelayMs);
    }
    if (m_bTaskbar)
        ModifyStyleEx(0, WS_EX_APPWINDOW);
    ShowPage(m_iPage);
    // False tells the dialog manager that the focus is set here, so that it does not move it to
    // the default control.
    return false;
}

CLogonPage& CLogonDlgV2::Page(int iPage)
{
    if (iPage == kNewPage)
        return m_new;
    if (iPage == kSuggestionsPage)
        return m_suggestions;
    return m_existing;
}

void CLogonDlgV2::ShowPage(int iPage)
{
    m_iPage = iPage;
    // Before the window exists only the page number is kept; OnInitDialog shows that page later.
    if (GetSafeHwnd() == kNoWindow)
        return;
    // A page can lack a tab, such as page 1 when only tab 0 was made; the selection then stays as
    // it is. Selecting a tab from code sends no TCN_SELCHANGE, so this does not come back through
    // OnTabChanged.
    if (iPage < m_tabs.GetItemCount())
        m_tabs.SetCurSel(iPage);
    for (int i = kExistingPage; i <= kSuggestionsPage; ++i)
        Page(i).ShowWindow(SW_HIDE);
    RECT area;
    // Works out the page's place in client coordinates: a tab control from 10,10 to 410,310 leaves
    // 14,34 to 406,306.
    m_tabs.GetWindowRect(&area);
    ScreenToClient(&area);
    area.left += kTabFrame;
    area.right -= kTabFrame;
    area.top += kTabRowHeight;
    area.bottom -= kTabFrame;
    CLogonPage& page = Page(iPage);
    page.MoveWindow(area, false);
    page.ShowWindow(SW_SHOW);
    if (CWnd* pFirst = page.FirstTabStop())
        pFirst->SetFocus();
    if (iPage == kExistingPage) {
        m_existing.SetAutoLogonBox(m_account.IsAutoLogon());
        m_existing.UpdateOkState();
    } else if (iPage == kNewPage) {
        m_new.RefreshAutoLogonBox();
        m_new.UpdateOkState();
    } else {
        m_suggestions.UpdateOkState();
    }
}

void CLogonDlgV2::OnTabChanged(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    ShowPage(IsRegistrationLimitReached() ? kExistingPage : m_tabs.GetCurSel());
}

void CLogonDlgV2::OnTimer(UINT_PTR uiId)
{
    // Windows timers repeat until they are killed; this makes each focus move happen once.
    KillTimer(uiId);
    if (uiId == kFocusPasswordTimer) {
        m_existing.FocusPassword();
    } else if (uiId == kFocusPageTimer) {
        if (CWnd* pFirst = Page(m_iPage).FirstTabStop())
            pFirst->SetFocus();
    }
}

void CLogonDlgV2::OnDestroy()
{
    KillTimer(kFocusPageTimer);
    KillTimer(kFocusPasswordTimer);
    CCaptionDialog::OnDestroy();
}

int CLogonDlgV2::Message(const std::string& sText, const char* pszCaption, UINT uiType)
{
    return AppMessageBox(this, sText, pszCaption, uiType);
}

void CLogonDlgV2::OnOK()
{
    if (m_iPage == kExistingPage)
        LogOnWithExistingAccount();
    else
        RegisterNewAccount();
}

void CLogonDlgV2::LogOnWithExistingAccount()
{
    m_existing.ReadFields();
    const std::string sUserName = m_existing.m_sUserName;
    // The name enters the history even when the password turns out to be missing.
    if (!sUserName.empty())
        m_existing.AddToHistory(sUserName);
    if (const uint32_t uiMissing = MissingCredentials(sUserName, m_existing.m_sPassword); uiMissing != 0) {
        Message(LoadTranslatedString(uiMissing), nullptr, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Stored before Logon, which is given no credentials of its own. Its outcome is not looked at:
    // the dialog ends with IDOK in any case.
    m_account.SetPassword(sUserName, m_existing.m_sPassword, m_existing.m_bAutoLogon);
    WipeString(m_existing.m_sPassword);
    m_kernel.Logon();
    EndDialog(IDOK);
}

// Stops at the first check that fails, so one attempt shows at most one message. The passwords and
// the address come from m_new's members, so ReadFields must have run before. The name is passed in
// because it can come from the suggestions page instead.
bool CLogonDlgV2::CheckNewAccount(const std::string& sUserName)
{
    std::string sMessage;
    if (CheckUserNameLength(sUserName, sMessage) != 0) {
        Message(sMessage, nullptr, MB_OK);
        return false;
    }
    if (!m_new.CheckImageText()) {
        // The chosen suggestion is copied to the new-account page before the switch, because the
        // next OK takes the name from there.
        if (m_iPage == kSuggestionsPage) {
            m_new.SetUserName(sUserName);
            ShowPage(kNewPage);
        }
        Message(LoadTranslatedString(IDS_WRONG_IMAGE_TEXT), nullptr, MB_OK);
        m_new.NewImage();
        return false;
    }
    if (const uint32_t uiId = CheckUserNameCharacters(sUserName, sMessage); uiId != 0) {
        if (uiId == IDS_USERNAME_NO_LETTER)
            m_new.FocusField(CLogonDlgV2New::kUserNameId);
        Message(sMessage, nullptr, MB_OK);
        return false;
    }
    if (!ValidateNewPassword(m_new.m_sPassword, m_new.m_sRetyped, sMessage)) {
        Message(sMessage, nullptr, MB_OK | MB_ICONERROR);
        return false;
    }
    if (m_new.m_sEmail.empty() || !IsValidEmailAddress(m_new.m_sEmail)) {
        m_new.FocusField(CLogonDlgV2New::kEmailId);
        Message(LoadTranslatedString(m_new.m_sEmail.empty() ? IDS_EMAIL_MANDATORY : IDS_EMAIL_INVALID), nullptr, MB_OK);
        return false;
    }
    if (const uint32_t uiMissing = MissingCredentials(sUserName, m_new.m_sPassword); uiMissing != 0) {
        Message(LoadTranslatedString(uiMissing), nullptr, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return true;
}

// Gathers the form, checks it, swaps the candidate in and waits in the busy dialog. The
// registration data is a member because SendNewsletterRequest reads the address after the answer
// has come.
void CLogonDlgV2::RegisterNewAccount()
{
    m_refusals.bUserName = m_refusals.bPassword = m_refusals.bEmail = false;
    m_new.ReadFields();
    const std::string sUserName
        = TrimBlanks(m_iPage == kSuggestionsPage ? m_suggestions.GetChosenName() : m_new.m_sUserName);

    m_registration = {};
    m_registration.sEmail = m_new.m_sEmail;
    m_registration.sFirstName = m_new.m_sFirstName;
    m_registration.sMiddleName = m_new.m_sMiddleName;
    m_registration.sLastName = m_new.m_sLastName;
    m_registration.sFirstPhone = m_new.m_sHomePhone;
    m_registration.sSecondPhone = m_new.m_sMobilePhone;
    m_registration.sCity = m_new.m_sCity;
    m_registration.tBirthDate = {m_new.m_date.year, m_new.m_date.month, m_new.m_date.day};
    m_registration.iCountry = m_new.GetCountry();
    m_registration.uiGender = static_cast<uint8_t>(m_new.GetGender());

    if (!CheckNewAccount(sUserName)) {
        // The next OK calls ReadFields again, so these copies need not survive a failed check.
        WipeString(m_new.m_sPassword);
        WipeString(m_new.m_sRetyped);
        return;
    }
    m_registration.sFirstPhone = TrimBlanks(m_registration.sFirstPhone);
    m_registration.sSecondPhone = TrimBlanks(m_registration.sSecondPhone);

    // The kernel takes the name and password from the account it reads;
    // the stored one stays as it is until the service accepts the new one.
    m_refusals.sSentUserName = sUserName;
    // What was sent is kept beyond the request: HandleAnswer builds name suggestions from
    // sSentUserName, and RunModal wipes the password when the dialog ends.
    m_refusals.sSentPassword = m_new.m_sPassword;
    m_refusals.sSentEmail = m_registration.sEmail;
    m_candidate.Set(sUserName, m_new.m_sPassword);
    m_bCandidateAutoLogon = m_new.m_bAutoLogon;
    WipeString(m_new.m_sPassword);
    WipeString(m_new.m_sRetyped);
    // Only the first swap saves the old store. With the candidate installed already, saving again
    // would make m_pStoredAccount point to the candidate, and the real store could not be
    // restored.
    if (m_pStoredAccount == nullptr) {
        m_pStoredAccount = &GetAccountStore();
        SetAccountStore(&m_candidate);
    }
    RemoveSuggestionsTab();

    // An answer that comes after this run ended must not end a later one.
    m_uiBusyRun = m_busy.GetRun();
    m_kernel.RegisterAccount(m_hWnd, kRegistrationMsg, m_registration);
    m_busy.SetAbortNotification(m_hWnd, kAbortMsg);
    // Any other result leaves this window open for a new try, unless HandleAnswer has ended it.
    if (m_busy.DoModal("Registering...") == IDOK) {
        m_existing.AddToHistory(sUserName);
        EndDialog(IDOK);
    }
}

void CLogonDlgV2::RemoveSuggestionsTab()
{
    // The count exceeds 2 only while the suggestions tab is there. Removing it before each request
    // lets a later refusal insert it again without doubling it.
    if (m_tabs.GetItemCount() > kSuggestionsPage)
        m_tabs.DeleteItem(kSuggestionsPage);
}

LRESULT CLogonDlgV2::OnRegistrationResult(WPARAM, LPARAM)
{
    const TPayloadPtr pPayload = std::move(GetPayload());
    const TRegistrationAnswer answer
        = MakeRegistrationAnswer(MessageOf(pPayload.get()), m_refusals.sSentUserName, GetProductName());
    m_busy.Close(IDCANCEL, m_uiBusyRun);
    HandleAnswer(answer);
    return 0;
}

// A success stores the account before the message is shown, so the message box does not delay it.
// A refusal first gives the kernel its real store back; then name suggestions, cancelling and a
// plain message each return early, and only a follow-up answer leads on to the rejected field.
void CLogonDlgV2::HandleAnswer(const TRegistrationAnswer& answer)
{
    if (answer.bSuccess) {
        m_busy.Close(IDOK, m_uiBusyRun);
        AcceptNewAccount();
        Message(answer.sMessage, nullptr, answer.uiType);
        if (CLogonDlgV2New::IsNewsletterRequested())
            SendNewsletterRequest();
        return;
    }
    DropCandidate();
    if (answer.bCounted)
        ++m_iFailures;
    // At most one flag becomes true, as eRejected names a single field; None clears all three.
    m_refusals.bUserName = answer.eRejected == ELogonField::UserName;
    m_refusals.bPassword = answer.eRejected == ELogonField::Password;
    m_refusals.bEmail = answer.eRejected == ELogonField::Email;
    if (answer.bSuggestNames) {
        // The tab has to exist before ShowPage can select it, and the base name has to be set
        // before the suggestions are made.
        m_tabs.InsertItem(kSuggestionsPage, LoadTranslatedString(IDS_SUGGESTIONS));
        m_suggestions.m_sBaseName = m_refusals.sSentUserName;
        m_suggestions.MakeSuggestions();
        ShowPage(kSuggestionsPage);
        return;
    }
    if (answer.bCancel) {
        EndDialog(IDCANCEL);
        return;
    }
    if (!answer.bFollowUp) {
        Message(answer.sMessage, nullptr, answer.uiType);
        return;
    }
    m_new.UpdateOkState();
    Message(answer.sMessage, answer.sCaption.c_str(), answer.uiType);
    if (m_iPage == kSuggestionsPage)
        ShowPage(kNewPage);
    switch (answer.eRejected) {
    case ELogonField::UserName:
        m_new.FocusField(CLogonDlgV2New::kUserNameId);
        break;
    case ELogonField::Password:
        m_new.FocusField(CLogonDlgV2New::kPasswordId);
        break;
    case ELogonField::Email:
        m_new.FocusField(CLogonDlgV2New::kEmailId);
        break;
    case ELogonField::None:
        break;
    }
    // Reached only for follow-up answers. With a limit of 3, say, three counted failures pass and
    // the fourth ends the dialog.
    if (m_iFailures > kMaxRegistrationFailures) {
        EndDialog(IDCANCEL);
        Message(LoadTranslatedString(IDS_TOO_MANY_ATTEMPTS), nullptr, MB_OK | MB_ICONERROR);
    }
}

void CLogonDlgV2::AcceptNewAccount()
{
    if (++m_iRegisteredAccounts >= kMaxRegisteredAccounts)
        CloseRegistration();
    // Read before DropCandidate empties the candidate. The result goes to m_account directly,
    // since the process's store is still the candidate here.
    const std::string sPassword = m_candidate.GetPassword();
    m_account.SetPassword(m_candidate.GetUserName(), sPassword, m_bCandidateAutoLogon);
    DropCandidate();
}

// Puts the real store back before emptying the candidate, so that the kernel does not read an
// empty name and password in between. A null m_pStoredAccount means that no swap is in force, so
// repeated calls do no harm: after a refusal or an abort RunModal calls this once more.
void CLogonDlgV2::DropCandidate()
{
    if (m_pStoredAccount != nullptr) {
        SetAccountStore(m_pStoredAccount);
        m_pStoredAccount = nullptr;
    }
    m_candidate.Clear();
}

void CLogonDlgV2::SendNewsletterRequest()
{
    CVoipSignalingMessageV2::IEMailRequestV1 mail;
    if (!MakeNewsletterBody(m_registration.sEmail, GetQevProductNumber(), GetBrandNumber(), GetProductDomain(),
            mail.sFourthText)) {
        CZeqBase::GetInstance().Log("The newsletter request is not sent: the address holds ';' or '='");
        return;
    }
    // AcceptNewAccount has run by now, so this is the name just registered.
    mail.sFirstText = m_account.GetUserName();
    mail.sSecondText = m_kernel.GetNewsletterEmail();
    mail.sThirdText = kNewsletterSubject;
    mail.iValue = 0;
    mail.uiValue = static_cast<uint16_t>(GetQevProductNumber());
    m_bMailRequestPending = true;
    m_kernel.SendMailRequest(m_hWnd, kNewsletterMsg, mail);
}

LRESULT CLogonDlgV2::OnRegistrationAbort(WPARAM, LPARAM)
{
    // The kernel is logged off while the candidate is still in place. The store goes back before
    // the busy dialog closes, so RegisterNewAccount resumes with the real one.
    m_kernel.Logoff(kAbortReason, "Registration aborted by user");
    DropCandidate();
    m_busy.Close(IDABORT, m_uiBusyRun);
    return 0;
}

LRESULT CLogonDlgV2::OnNewsletterResult(WPARAM, LPARAM)
{
    // The content is not looked at; the success was shown already.
    const TPayloadPtr pPayload = std::move(GetPayload());
    // Without a message the flag stays set, and RunModal still cancels the request at the end.
    if (MessageOf(pPayload.get()) != nullptr)
        m_bMailRequestPending = false;
    return 0;
}

INT_PTR RunLogonDialog(bool bRegister, bool bTaskbar)
{
    CLogonDlgV2& dialog = CLogonDlgV2::GetInstance();
    // While the dialog is closed this only chooses the page for the opening below. While it is
    // open the page changes at once and RunModal returns kAlreadyOpen.
    dialog.ShowPage(bRegister ? CLogonDlgV2::kNewPage : CLogonDlgV2::kExistingPage);
    return dialog.RunModal(bTaskbar);
}

} // namespace Zeq::Ng
