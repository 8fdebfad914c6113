/*
 * Drives the pages that look up whether a number is already verified, have a code sent by SMS or
 * spoken in a call, validate the typed code and show the result. The method page stores the choice
 * in the shared data, and a code page that does not match it declines activation, so the sheet
 * passes on to the right one. Requests are tasks that call back into their page, possibly on
 * another thread; what they show then travels to the page's thread as a message. Success sets
 * vmVerified, which leads past the code pages to the ready page.
 */
#include "client/kernel/verification/VerifyWizardPages.h"

#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/verification/VerifyWizardData.h"
#include "client/kernel/verification/WizardSheet.h"
#include "countries/PhoneNumber.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

using Synchronization::CFrameworkLock;
using namespace VerifyWizardControls;

namespace {

constexpr uint32_t kTextUnknownError = 1156;
constexpr uint32_t kTextValidating = 1157;
constexpr uint32_t kTextCalling = 1158;
constexpr uint32_t kTextCannotCall = 1159;
constexpr uint32_t kTextSendingSms = 1160;
constexpr uint32_t kTextSmsSent = 1162;
constexpr uint32_t kTextCallEnded = 1163;
constexpr uint32_t kTextVerified = 1138;

VerifyWizardData& Data()
{
    return VerifyWizardData::GetInstance();
}

// Clears the caller's own pointer, so cancelling twice does nothing the second time. The task
// callbacks null the same pointers when a task ends, which keeps a finished task from being
// cancelled.
void CancelAndForget(ICancelable*& pTask)
{
    if (pTask != nullptr)
        pTask->Cancel();
    pTask = nullptr;
}

// Characters, not bytes, of a UTF-8 text.
size_t CharacterCount(const std::string& sText)
{
    // UTF-8 continuation bytes have 10 as their top bits and are not counted. For the bytes 31 32
    // C3 A4 the last is skipped, which gives 3 characters.
    size_t uiCount = 0;
    for (unsigned char c : sText)
        uiCount += (c & 0xC0) != 0x80 ? 1 : 0;
    return uiCount;
}

// Callers set iMethod to vmVerified first; otherwise a code page could still accept activation on
// the way to the ready page.
void NextPageOfTheSheet()
{
    if (Data().pSheet != nullptr)
        Data().pSheet->NextPage();
}

} // namespace

// ---- method page

CVerifyWizardPageVerificationMethod::CVerifyWizardPageVerificationMethod(IWizardPageView& view)
    : CWizardPage(First, 106, view)
{
}

// The task holds this page as its listener, so it must be cancelled under the lock before the page
// goes away.
CVerifyWizardPageVerificationMethod::~CVerifyWizardPageVerificationMethod()
{
    CFrameworkLock lock;
    CancelTask();
}

void CVerifyWizardPageVerificationMethod::CancelTask()
{
    CancelAndForget(m_pTask);
}

// Asks for the verified numbers anew at each activation, so returning with Back repeats the
// request. No button is enabled here; Next comes with the answer.
bool CVerifyWizardPageVerificationMethod::OnSetActive()
{
    CFrameworkLock lock;
    CWizardPage::OnSetActive();
    m_view.ShowControl(kErrorText, false);
    m_view.ShowControl(kErrorImage, false);
    for (const auto& [iControl, iImage] :
        {std::pair {kImageSms, kImageChoiceSms}, {kImageCall, kImageChoiceCall}, {kImageHaveCode, kImageChoiceHaveCode}}) {
        m_view.SetImage(iControl, iImage);
        m_view.ShowControl(iControl, true);
    }
    // The start below overwrites m_pTask, so a task still running has to be cancelled first.
    CancelTask();
    if (!Task::Verification::StartGetVerifiedNumbers(Data().sUserName, Data().iQevProductNumber, this, m_pTask)) {
        m_pTask = nullptr;
        m_view.SetImage(kErrorImage, kImageError);
        m_view.ShowControl(kErrorImage, true);
        m_view.SetText(kErrorText, LoadTranslatedString(kTextUnknownError));
        m_view.ShowControl(kErrorText, true);
    }
    return true;
}

bool CVerifyWizardPageVerificationMethod::OnKillActive()
{
    CFrameworkLock lock;
    CancelTask();
    // A number found to be verified must not be turned back into a choice: with iMethod at 3 the
    // test fails and the value stays. Otherwise the selected choice is stored, and one outside 0
    // to 2, such as -1 for no selection, becomes SMS.
    if (Data().iMethod < vmVerified) {
        const int iChoice = m_view.GetSelectedChoice();
        Data().iMethod = iChoice >= vmSms && iChoice <= vmHaveCode ? iChoice : vmSms;
    }
    return true;
}

void CVerifyWizardPageVerificationMethod::OnCancel()
{
    CFrameworkLock lock;
    CancelTask();
}

// Called with the framework lock held by whoever delivers the answer, as are the other task
// callbacks here, so it takes no lock itself.
void CVerifyWizardPageVerificationMethod::OnVerifiedNumbers(const std::vector<std::string>& numbers)
{
    m_pTask = nullptr;
    std::string sNumber = Data().sNumber;
    // Only the wizard's number is normalized, on a local copy; listed numbers are compared as they
    // come. For a German user +4930123456 becomes 4930123456, and a listed +4930123456 would not
    // match.
    NormalizePhoneNumber(sNumber, Data().eUserCountry, false);
    for (const std::string& sListed : numbers) {
        if (!sListed.empty() && sListed == sNumber) {
            Data().iMethod = vmVerified;
            NextPageOfTheSheet();
            return;
        }
    }
    Data().PostWizardButtons(2);
}

// An answer without numbers is no failure: the user goes on to choose a method.
void CVerifyWizardPageVerificationMethod::OnNoVerifiedNumbers()
{
    m_pTask = nullptr;
    Data().PostWizardButtons(2);
}

void CVerifyWizardPageVerificationMethod::OnGetVerifiedNumbersFailed(const std::string&)
{
    // Next stays disabled: the user can only go back or cancel.
    m_pTask = nullptr;
}

// ---- what the code pages share

CVerifyWizardCodePage::CVerifyWizardCodePage(int iDialogId, IWizardPageView& view, int iCodeEdit, int iStatusText,
    int iStatusImage, Platform::UINT uiStatusMessage)
    : CWizardPage(Middle, iDialogId, view)
    , m_iCodeEdit(iCodeEdit)
    , m_iStatusText(iStatusText)
    , m_iStatusImage(iStatusImage)
    , m_uiStatusMessage(uiStatusMessage)
{
}

// Runs after the derived destructor, which has by then stopped its own countdown and request.
CVerifyWizardCodePage::~CVerifyWizardCodePage()
{
    CFrameworkLock lock;
    CancelValidation();
}

void CVerifyWizardCodePage::CancelValidation()
{
    CancelAndForget(m_pValidateTask);
}

// Empties the stored code along with the edit, so that a code typed on another page or for an
// earlier request is not sent.
void CVerifyWizardCodePage::ClearCode()
{
    Data().sCode.clear();
    m_view.SetText(m_iCodeEdit, "");
}

void CVerifyWizardCodePage::HideStatus()
{
    m_view.ShowControl(m_iStatusText, false);
    m_view.ShowControl(m_iStatusImage, false);
}

void CVerifyWizardCodePage::OnCodeChanged()
{
    CFrameworkLock lock;
    const std::string sCode = m_view.GetText(m_iCodeEdit);
    // Exactly four characters enable Next. At another length the stored code is left as it was,
    // and switching Next off keeps it from being sent.
    if (CharacterCount(sCode) == 4) {
        Data().sCode = sCode;
        Data().PostWizardButtons(3);
    } else {
        Data().PostWizardButtons(1);
    }
}

// Starts the validation and holds the sheet where it is; OnCodeValidated moves it later. A request
// that cannot be started shows an error at once.
int CVerifyWizardCodePage::OnWizardNext()
{
    CFrameworkLock lock;
    // A second Next replaces a validation still under way.
    CancelValidation();
    if (Task::Verification::StartValidateRequest(
            Data().sUserName, Data().sNumber, Data().sCode, Data().iQevProductNumber, this, m_pValidateTask)) {
        ShowStatus(true, LoadTranslatedString(kTextValidating));
    } else {
        m_pValidateTask = nullptr;
        ShowStatus(false, LoadTranslatedString(kTextUnknownError));
    }
    // Keeps the sheet on this page while the answer is awaited.
    return -1;
}

// Derived pages stop their own work and then call this, so a late validation result cannot move
// the sheet after the page was left.
bool CVerifyWizardCodePage::OnKillActive()
{
    CFrameworkLock lock;
    CancelValidation();
    return true;
}

void CVerifyWizardCodePage::OnCodeValidated()
{
    m_pValidateTask = nullptr;
    // Has to be set before the sheet moves, since the pages that follow check it on activation.
    Data().iMethod = vmVerified;
    NextPageOfTheSheet();
}

void CVerifyWizardCodePage::OnValidateFailed(const std::string& sText)
{
    m_pValidateTask = nullptr;
    ShowStatus(false, sText);
}

// Draws at once on the page's thread. From another thread the text goes along in a payload owned
// by the message, because sText may be gone by the time the message is handled.
void CVerifyWizardCodePage::ShowStatus(bool bOk, const std::string& sText)
{
    if (IsOwnThread())
        ApplyStatus(bOk, sText);
    else
        Platform::SendNotifyMessage(m_hWnd, m_uiStatusMessage, bOk ? 1 : 0, 0, std::make_unique<TWizardText>(sText));
}

void CVerifyWizardCodePage::ApplyStatus(bool bOk, const std::string& sText)
{
    m_view.SetImage(m_iStatusImage, bOk ? kImageOk : kImageError);
    m_view.ShowControl(m_iStatusImage, true);
    m_view.SetText(m_iStatusText, sText);
    m_view.ShowControl(m_iStatusText, true);
}

void CVerifyWizardCodePage::WindowProc(
    Platform::HWND, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM, Platform::TPayloadPtr& pPayload)
{
    // The cast gives null for a missing payload as well as for one of another type, and such a
    // message is ignored.
    const auto* pText = dynamic_cast<const TWizardText*>(pPayload.get());
    if (uiMsg == m_uiStatusMessage && pText != nullptr)
        ApplyStatus(wParam != 0, pText->sText);
}

// ---- SMS page

CVerifyWizardPageVerificationSms::CVerifyWizardPageVerificationSms(IWizardPageView& view, TimersV2::Timers& timers)
    : CVerifyWizardCodePage(1139, view, kSmsCode, kSmsStatusText, kSmsStatusImage, WM_VERIFY_SMS_STATUS)
    , m_timers(timers)
{
}

CVerifyWizardPageVerificationSms::~CVerifyWizardPageVerificationSms()
{
    CFrameworkLock lock;
    StopCountdown();
    CancelSms();
}

bool CVerifyWizardPageVerificationSms::OnSetActive()
{
    CFrameworkLock lock;
    // Checked before anything else, so a page that is passed over sends no SMS and starts no
    // timer.
    if (Data().iMethod != vmSms)
        return false;
    CWizardPage::OnSetActive();
    Send();
    return true;
}

bool CVerifyWizardPageVerificationSms::OnKillActive()
{
    CFrameworkLock lock;
    StopCountdown();
    CancelSms();
    return CVerifyWizardCodePage::OnKillActive();
}

// Cancels the old request before Send replaces m_pSmsTask, so its late answer cannot overwrite the
// new status.
void CVerifyWizardPageVerificationSms::OnResend()
{
    CFrameworkLock lock;
    CancelSms();
    Send();
}

void CVerifyWizardPageVerificationSms::StopCountdown()
{
    if (m_hTimer != 0)
        m_timers.KillTimer(m_hTimer);
    // Zero means no timer. It also makes OnTimer drop a tick of the old timer that was already
    // waiting for the lock.
    m_hTimer = 0;
}

void CVerifyWizardPageVerificationSms::CancelSms()
{
    CancelAndForget(m_pSmsTask);
}

// Resets the page to a full countdown with Resend disabled, then starts the request. The old timer
// is stopped first because SetTimer overwrites its handle, after which it could no longer be
// killed.
void CVerifyWizardPageVerificationSms::Send()
{
    ClearCode();
    StopCountdown();
    m_iCountdown = kCountdownSeconds;
    HideStatus();
    ShowCountdown(m_iCountdown, false);
    if (Task::Verification::StartSmsRequest(
            Data().sUserName, Data().sNumber, Data().iQevProductNumber, this, m_pSmsTask)) {
        // One call covers the whole countdown, as OnTimer does not arm the timer again. The lock
        // is held until the handle is stored, so the first tick can recognise it.
        m_timers.SetTimer(1000, true, *this, 0, m_hTimer);
        ShowStatus(true, FormatTranslatedString(kTextSendingSms, Data().sNumber));
    } else {
        m_pSmsTask = nullptr;
        ShowStatus(false, LoadTranslatedString(kTextUnknownError));
    }
}

// The waiting texts and the resend hint exclude each other: bEnded hides the former, shows the
// latter and enables Resend.
void CVerifyWizardPageVerificationSms::ShowCountdown(int iSeconds, bool bEnded)
{
    m_view.SetText(kSeconds, std::to_string(iSeconds));
    for (int iControl : {kWithin, kSeconds, kSecondsText, kBePatient})
        m_view.ShowControl(iControl, !bEnded);
    m_view.ShowControl(kResendHint, bEnded);
    m_view.EnableControl(kResend, bEnded);
}

// The countdown runs on after success and after failure, so Resend becomes available when it ends,
// in either case.
void CVerifyWizardPageVerificationSms::OnSmsSent()
{
    m_pSmsTask = nullptr;
    ShowStatus(true, LoadTranslatedString(kTextSmsSent));
}

void CVerifyWizardPageVerificationSms::OnSmsFailed(const std::string& sText)
{
    m_pSmsTask = nullptr;
    ShowStatus(false, sText);
}

void CVerifyWizardPageVerificationSms::OnTimer(TimersV2::TimerHandle handle, uintptr_t)
{
    if (handle != m_hTimer)
        return;
    // Tested before the decrement: from 20, the first tick posts 19, and the twentieth finds 1,
    // stops the timer and posts 0 as ended.
    const bool bEnded = m_iCountdown <= 1;
    if (bEnded)
        StopCountdown();
    --m_iCountdown;
    // The seconds travel with the message: the page's thread reads no state.
    Platform::SendNotifyMessage(m_hWnd, WM_VERIFY_SMS_COUNTDOWN, bEnded ? 1 : 0, m_iCountdown);
}

void CVerifyWizardPageVerificationSms::WindowProc(Platform::HWND hWnd, Platform::UINT uiMsg, Platform::WPARAM wParam,
    Platform::LPARAM lParam, Platform::TPayloadPtr& pPayload)
{
    if (uiMsg == WM_VERIFY_SMS_COUNTDOWN)
        ShowCountdown(static_cast<int>(lParam), wParam != 0);
    else
        CVerifyWizardCodePage::WindowProc(hWnd, uiMsg, wParam, lParam, pPayload);
}

// ---- narrator page

CVerifyWizardPageVerificationNarrator::CVerifyWizardPageVerificationNarrator(
    IWizardPageView& view, TimersV2::Timers& timers)
    : CVerifyWizardCodePage(1140, view, kCallCode, kCallStatusText, kCallStatusImage, WM_VERIFY_CALL_STATUS)
    , m_timers(timers)
{
}

CVerifyWizardPageVerificationNarrator::~CVerifyWizardPageVerificationNarrator()
{
    CFrameworkLock lock;
    StopCountdown();
    CancelCall();
}

bool CVerifyWizardPageVerificationNarrator::OnSetActive()
{
    CFrameworkLock lock;
    if (Data().iMethod != vmCall)
        return false;
    CWizardPage::OnSetActive();
    Call();
    return true;
}

bool CVerifyWizardPageVerificationNarrator::OnKillActive()
{
    CFrameworkLock lock;
    // The countdown and the call request are ended here; the base then cancels a validation.
    StopCountdown();
    CancelCall();
    return CVerifyWizardCodePage::OnKillActive();
}

void CVerifyWizardPageVerificationNarrator::OnRedial()
{
    CFrameworkLock lock;
    CancelCall();
    Call();
}

void CVerifyWizardPageVerificationNarrator::StopCountdown()
{
    if (m_hTimer != 0)
        m_timers.KillTimer(m_hTimer);
    m_hTimer = 0;
}

void CVerifyWizardPageVerificationNarrator::CancelCall()
{
    CancelAndForget(m_pCallTask);
}

// Works like Send on the SMS page but shows no seconds: Redial is disabled here and comes back
// when the countdown ends or the call fails.
void CVerifyWizardPageVerificationNarrator::Call()
{
    ClearCode();
    HideStatus();
    StopCountdown();
    m_iCountdown = kCountdownSeconds;
    m_view.EnableControl(kRedial, false);
    if (Task::Verification::StartNarratorRequest(
            Data().sUserName, Data().sNumber, Data().iQevProductNumber, this, m_pCallTask)) {
        m_timers.SetTimer(1000, true, *this, 0, m_hTimer);
        ShowStatus(true, FormatTranslatedString(kTextCalling, Data().sNumber));
    } else {
        m_pCallTask = nullptr;
        ShowStatus(false, FormatTranslatedString(kTextCannotCall, Data().sNumber));
    }
}

// Reached from timer ticks and task callbacks, which may run on another thread; the control is
// then enabled through a message.
void CVerifyWizardPageVerificationNarrator::EnableRedial()
{
    if (IsOwnThread())
        m_view.EnableControl(kRedial, true);
    else
        Platform::SendNotifyMessage(m_hWnd, WM_VERIFY_CALL_REDIAL, 0, 0);
}

// Leaves the countdown running, so Redial still waits for the rest of its twenty seconds.
void CVerifyWizardPageVerificationNarrator::OnNarratorCallEnded()
{
    m_pCallTask = nullptr;
    ShowStatus(true, LoadTranslatedString(kTextCallEnded));
}

void CVerifyWizardPageVerificationNarrator::OnNarratorFailed(const std::string& sText)
{
    m_pCallTask = nullptr;
    ShowStatus(false, sText);
    // Redial is offered at once, so the remaining ticks have no purpose. Without the stop the
    // timer would stay armed beside an enabled button.
    StopCountdown();
    EnableRedial();
}

void CVerifyWizardPageVerificationNarrator::OnTimer(TimersV2::TimerHandle handle, uintptr_t)
{
    if (handle != m_hTimer)
        return;
    // As on the SMS page the count is tested before it drops, so nineteen ticks change nothing
    // visible and the twentieth enables Redial.
    const bool bEnded = m_iCountdown <= 1;
    --m_iCountdown;
    if (bEnded) {
        StopCountdown();
        EnableRedial();
    }
}

void CVerifyWizardPageVerificationNarrator::WindowProc(Platform::HWND hWnd, Platform::UINT uiMsg,
    Platform::WPARAM wParam, Platform::LPARAM lParam, Platform::TPayloadPtr& pPayload)
{
    if (uiMsg == WM_VERIFY_CALL_REDIAL)
        m_view.EnableControl(kRedial, true);
    else
        CVerifyWizardCodePage::WindowProc(hWnd, uiMsg, wParam, lParam, pPayload);
}

// ---- have-code page

CVerifyWizardPageVerificationHaveCode::CVerifyWizardPageVerificationHaveCode(IWizardPageView& view)
    : CVerifyWizardCodePage(1141, view, kHaveCode, kHaveCodeStatusText, kHaveCodeStatusImage, WM_VERIFY_HAVECODE_STATUS)
{
}

// Sends no request, since the user already has a code; the page just starts with an empty edit and
// no status left from an earlier visit.
bool CVerifyWizardPageVerificationHaveCode::OnSetActive()
{
    CFrameworkLock lock;
    if (Data().iMethod != vmHaveCode)
        return false;
    CWizardPage::OnSetActive();
    ClearCode();
    HideStatus();
    return true;
}

// ---- ready page

CVerifyWizardPageVerificationReady::CVerifyWizardPageVerificationReady(IWizardPageView& view)
    : CWizardPage(Last, 1142, view)
{
}

// Has no condition on iMethod, so the sheet comes to rest here when the code pages decline. The
// text shows the number as it was passed to the wizard, not its normalized form.
bool CVerifyWizardPageVerificationReady::OnSetActive()
{
    CFrameworkLock lock;
    CWizardPage::OnSetActive();
    m_view.SetText(kReadyText, FormatTranslatedString(kTextVerified, Data().sNumber));
    m_view.SetImage(kReadyImage, kImageOk);
    m_view.ShowControl(kReadyImage, true);
    return true;
}

} // namespace Zeq::Ng
