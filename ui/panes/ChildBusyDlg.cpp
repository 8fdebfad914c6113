/*
 * Activation clears the last outcome, sets the poll timer again and starts a log-on or a
 * registration from the public account fields. A registration is checked here first, and only data
 * that passes goes to the host. Its reply returns as kAnswerMsg with a payload, which HandleAnswer
 * turns into m_iResult and the rejected flags. The wizard learns the outcome by polling: 1 is
 * success, 2 is diverted, and a value in kFailedResults or a set m_bFinished is failure. Other
 * threads report through the atomics that Complete sets and the timer handler polls.
 */
#include "ui/panes/ChildBusyDlg.h"

#include <algorithm>

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "platform/TextCodec.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/RegistrationAnswer.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr size_t kMinUserName = 4;
constexpr size_t kMaxUserName = 39;
constexpr uint32_t IDS_USERNAME_TOO_LONG = 215;
constexpr uint32_t IDS_USERNAME_TOO_SHORT = 216;
constexpr uint32_t IDS_USERNAME_CHARACTER = 220;
constexpr uint32_t IDS_USERNAME_NO_LETTER = 221;
constexpr uint32_t IDS_EMAIL_MANDATORY = 223;
constexpr uint32_t IDS_EMAIL_INVALID = 224;
constexpr uint32_t IDS_UNKNOWN_DENIAL = 297;
constexpr uint32_t IDS_TOO_MANY_ATTEMPTS = 340;
constexpr uint32_t IDS_BOTH_MANDATORY = 439;
constexpr uint32_t IDS_USERNAME_MANDATORY = 440;
constexpr uint32_t IDS_PASSWORD_MANDATORY = 441;
constexpr int kLogonRequestedEvent = 3;
// HandleAnswer compares with >=, so the page gives up once the count is one above
// kMaxRegistrationFailures.
constexpr int kMaxFailedAttempts = kMaxRegistrationFailures + 1;
constexpr const char* kAbortText = "Registration aborted by user";
// The answers that are a refusal of the service's own; any other refusal
// is stored as kResultUnknownRefusal.
constexpr int kKnownRefusals[] = {8, 9, 14, 15, 18, 19, 20, 21, 39};
// The known refusals plus 22 and 45, the two results HandleAnswer sets itself. A code added to
// kKnownRefusals belongs here too, or IsPageFailed would not report it. 0, 1 and 2 stay out:
// waiting, success and diversion are no failures.
constexpr int kFailedResults[] = {8, 9, 14, 15, 18, 19, 20, 21, 22, 39, 45};

// Plain range checks keep the locale out of it, and a byte of a multi-byte UTF-8 character fails
// them.
bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsUserNameCharacter(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || std::string_view("-_.()").find(c) != std::string_view::npos;
}

std::string TrimWhiteSpace(const std::string& sText)
{
    constexpr const char* kWhite = " \t\r\n\v\f";
    const size_t uiFirst = sText.find_first_not_of(kWhite);
    if (uiFirst == std::string::npos)
        return {};
    // Both positions are inclusive, hence the + 1: "  ab " has first 2 and last 3, which gives
    // length 2.
    return sText.substr(uiFirst, sText.find_last_not_of(kWhite) - uiFirst + 1);
}

// 439, 440 or 441 for what is missing; 0 when both are given.
uint32_t MissingCredentials(const std::string& sUserName, const std::string& sPassword)
{
    if (sUserName.empty())
        return sPassword.empty() ? IDS_BOTH_MANDATORY : IDS_USERNAME_MANDATORY;
    return sPassword.empty() ? IDS_PASSWORD_MANDATORY : 0;
}

template<size_t N> bool Holds(const int (&values)[N], int iValue)
{
    return std::find(std::begin(values), std::end(values), iValue) != std::end(values);
}

} // namespace

// The first broken rule decides: length, then characters, then the letter. sMessage is left
// untouched when the name passes.
uint32_t CheckNewUserName(std::string_view sName, std::string& sMessage)
{
    // Counts characters, not bytes: "Zoë1" has five bytes but counts as 4, so it is not too short.
    size_t uiLength = 0;
    for (size_t uiPos = 0; uiPos < sName.size(); ++uiLength)
        NextUtf8CodePoint(sName, uiPos);
    if (uiLength > kMaxUserName) {
        sMessage = FormatTranslatedString(IDS_USERNAME_TOO_LONG, static_cast<int>(kMaxUserName));
        return IDS_USERNAME_TOO_LONG;
    }
    if (uiLength < kMinUserName) {
        sMessage = FormatTranslatedString(IDS_USERNAME_TOO_SHORT, static_cast<int>(kMinUserName));
        return IDS_USERNAME_TOO_SHORT;
    }
    for (size_t uiPos = 0; uiPos < sName.size();) {
        const size_t uiStart = uiPos;
        NextUtf8CodePoint(sName, uiPos);
        // A step of more than one byte is a non-ASCII character and is refused without a look at
        // its bytes.
        if (uiPos - uiStart != 1 || !IsUserNameCharacter(sName[uiStart])) {
            // The whole character, also one of several bytes.
            sMessage = FormatTranslatedString(IDS_USERNAME_CHARACTER, std::string(sName.substr(uiStart, uiPos - uiStart)));
            return IDS_USERNAME_CHARACTER;
        }
    }
    // Only single-byte characters are left by now, so a search by byte is enough. "12345" passes
    // both earlier checks and ends here.
    if (std::none_of(sName.begin(), sName.end(), IsAsciiLetter)) {
        sMessage = LoadTranslatedString(IDS_USERNAME_NO_LETTER);
        return IDS_USERNAME_NO_LETTER;
    }
    return 0;
}

BEGIN_MESSAGE_MAP(CChildBusyDlg, CChildDialog)
ON_WM_TIMER()
ON_MESSAGE(CChildBusyDlg::kAnswerMsg, OnAnswer)
ON_MESSAGE(CChildBusyDlg::kFinishMsg, OnFinish)
END_MESSAGE_MAP()

CChildBusyDlg::CChildBusyDlg(CWnd* pParent)
    : CChildDialog(IDD, pParent)
{
}

void CChildBusyDlg::Complete(int iValue)
{
    // The value goes in before the flag, so a thread that sees the flag also sees the value. The
    // UI thread notices at its next timer tick.
    m_iCompletion.store(iValue);
    m_bCompleted.store(true);
}

bool CChildBusyDlg::OnInitDialog()
{
    CChildDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    SetTimer(kPollTimer, kPollMs);
    return true;
}

void CChildBusyDlg::DoDataExchange(CDataExchange* pDX)
{
    CChildDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kTextId, m_sBusyText);
}

void CChildBusyDlg::ShowBusyText(std::string sText)
{
    m_sBusyText = std::move(sText);
    // Without a window the text waits in m_sBusyText, from which DoDataExchange fills the control.
    if (GetSafeHwnd() != kNoWindow)
        SetDlgItemText(kTextId, m_sBusyText);
}

void CChildBusyDlg::OnTimer(UINT_PTR uiId)
{
    if (uiId != kPollTimer) {
        Default();
        return;
    }
    // The event resets itself once seen.
    if (m_bCompleted.exchange(false)) {
        // One completion ends the polling. OnPageActivated sets the timer again, without which a
        // later Complete would go unseen.
        KillTimer(kPollTimer);
        m_bFinished = true;
    }
}

LRESULT CChildBusyDlg::OnFinish(WPARAM, LPARAM)
{
    m_bFinished = true;
    return 0;
}

bool CChildBusyDlg::IsPageFailed()
{
    // A finished page counts as failed whatever its result; the host asks IsPageSucceeded first,
    // so a result of 1 still wins.
    return Holds(kFailedResults, m_iResult) || m_bFinished;
}

void CChildBusyDlg::OnPageActivated()
{
    // A new attempt: what the last one ended with no longer counts.
    m_bFinished = false;
    // m_iFailedAttempts is deliberately not reset here: the limit counts over all attempts made on
    // this page.
    m_iResult = 0;
    if (GetSafeHwnd() != kNoWindow)
        SetTimer(kPollTimer, kPollMs);
    UpdateData(true);
    if (m_bLogonMode)
        StartLogon();
    else
        StartRegistration();
}

void CChildBusyDlg::OnPageAbort()
{
    if (m_pHost != nullptr)
        m_pHost->Logoff(kAbortReason, kAbortText);
    // Gives the host's poll an outcome at once, even without a host to log off.
    m_bFinished = true;
}

int CChildBusyDlg::Message(const std::string& sText, const char* pszCaption, UINT uiType)
{
    return AppMessageBox(this, sText, pszCaption, uiType);
}

void CChildBusyDlg::StartLogon()
{
    if (const uint32_t uiMissing = MissingCredentials(m_sUserName, m_sPassword); uiMissing != 0) {
        Message(LoadTranslatedString(uiMissing), nullptr, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (m_pHost == nullptr)
        return;
    // Logon takes no arguments, so the event, the request and the account must all be in place
    // before it is called.
    m_pHost->SetLastConnectionEvent(kLogonRequestedEvent);
    m_pHost->SetLogonRequested();
    m_pHost->StoreAccount(m_sUserName, m_sPassword, m_bAutoLogon);
    m_pHost->Logon();
}

// Stops at the first failed check, after its box. The result is 8 for the name or email and 9 for
// the password; both are in kFailedResults, so the wizard's next poll sees a failed page.
bool CChildBusyDlg::CheckAccountData()
{
    std::string sMessage;
    if (CheckNewUserName(m_sUserName, sMessage) != 0) {
        m_iResult = 8;
        Message(sMessage, nullptr, MB_OK);
        return false;
    }
    if (!ValidateNewPassword(m_sPassword, m_sPasswordConfirmation, sMessage)) {
        m_iResult = 9;
        Message(sMessage, nullptr, MB_OK | MB_ICONERROR);
        return false;
    }
    if (m_sEmail.empty() || !IsValidEmailAddress(m_sEmail)) {
        m_iResult = 8;
        Message(LoadTranslatedString(m_sEmail.empty() ? IDS_EMAIL_MANDATORY : IDS_EMAIL_INVALID), nullptr, MB_OK);
        return false;
    }
    // The name has at least four characters by now, so only a missing password can still be found.
    if (const uint32_t uiMissing = MissingCredentials(m_sUserName, m_sPassword); uiMissing != 0) {
        m_iResult = 8;
        Message(LoadTranslatedString(uiMissing), nullptr, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return true;
}

void CChildBusyDlg::StartRegistration()
{
    m_bUserNameRejected = m_bPasswordRejected = m_bEmailRejected = false;
    // Trimmed before the check, which would refuse the spaces of "  carol2 ". The trimmed name is
    // kept in the member and used again for the answer's message.
    m_sUserName = TrimWhiteSpace(m_sUserName);
    if (!CheckAccountData())
        return;
    m_sHomePhone = TrimWhiteSpace(m_sHomePhone);
    m_sMobilePhone = TrimWhiteSpace(m_sMobilePhone);
    // 0 means waiting: neither success, failure by result nor diversion holds until the answer
    // comes.
    m_iResult = 0;
    if (m_pHost == nullptr)
        return;
    // The kernel reads the name and password of the registration from the
    // stored account.
    m_pHost->StoreAccount(m_sUserName, m_sPassword, m_bAutoLogon);
    TRegistrationData data;
    data.sEmail = m_sEmail;
    data.sFirstName = m_sFirstName;
    data.sMiddleName = m_sMiddleName;
    data.sLastName = m_sLastName;
    data.sFirstPhone = m_sHomePhone;
    data.sSecondPhone = m_sMobilePhone;
    data.sCity = m_sCity;
    data.tBirthDate = m_birthDate;
    // Clamping before the cast keeps a negative value from wrapping: -1 becomes 0, and 5 becomes
    // 2.
    data.uiGender = static_cast<uint8_t>(std::clamp(m_iGender, 0, 2));
    data.iCountry = m_iCountry;
    m_pHost->RegisterAccount(GetSafeHwnd(), kAnswerMsg, data);
}

LRESULT CChildBusyDlg::OnAnswer(WPARAM, LPARAM)
{
    // The answer goes with this message on every path.
    const TPayloadPtr pPayload = std::move(GetPayload());
    // The cast of a null pointer is null, so a missing payload, one of another type and an empty
    // record share one branch. It leaves the result and the count alone.
    const auto* pRecord = dynamic_cast<const TKernelMessagePayload*>(pPayload.get());
    if (pRecord == nullptr || pRecord->pMessage == nullptr) {
        Message(LoadTranslatedString(IDS_UNKNOWN_DENIAL), "Registration error - (-1)", MB_OK | MB_ICONERROR);
        return 0;
    }
    HandleAnswer(MakeRegistrationAnswer(pRecord->pMessage.get(), m_sUserName, GetProductName()));
    return 0;
}

// Result, flags and count are set before the box appears, because a modal box keeps messages
// running and the wizard may poll meanwhile. Code 19 is kept as 19, an unlisted 7 becomes 22, and
// a negative code becomes 45.
void CChildBusyDlg::HandleAnswer(const TRegistrationAnswer& answer)
{
    const int iCode = answer.iCode;
    if (iCode == 1 || iCode == 2)
        m_iResult = iCode;
    else if (iCode < 0)
        m_iResult = kResultNoResult;
    else
        m_iResult = Holds(kKnownRefusals, iCode) ? iCode : kResultUnknownRefusal;
    m_bUserNameRejected = answer.eRejected == ELogonField::UserName;
    m_bPasswordRejected = answer.eRejected == ELogonField::Password;
    m_bEmailRejected = answer.eRejected == ELogonField::Email;
    if (answer.bCounted)
        ++m_iFailedAttempts;
    if (answer.bSuccess && m_pHost != nullptr)
        m_pHost->OnAccountRegistered();
    if (!answer.sMessage.empty())
        Message(answer.sMessage, answer.sCaption.empty() ? nullptr : answer.sCaption.c_str(), answer.uiType);
    // Success, a taken name and an invalid client end there.
    if (iCode == 1 || iCode == 2 || iCode == 15)
        return;
    // Tested after an uncounted refusal too: with five already counted, a code 8 that adds nothing
    // still ends the page.
    if (m_iFailedAttempts >= kMaxFailedAttempts) {
        EndDialog(IDCANCEL);
        Message(LoadTranslatedString(IDS_TOO_MANY_ATTEMPTS), nullptr, MB_OK | MB_ICONERROR);
    }
}

} // namespace Zeq::Ng
