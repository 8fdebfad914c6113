#pragma once
// The five pages of the verify-number wizard: the choice of method (after
// asking which numbers are verified already), the SMS, call and have-code
// pages that get a code and validate it, and the closing page. The pages
// live on the user interface's thread; task results and timer ticks come on
// other threads with the framework lock held and reach the view only through
// the page's window messages.
#include "client/kernel/verification/VerificationTasks.h"
#include "client/kernel/verification/WizardPage.h"
#include "framework/core/TimersV2.h"

namespace Zeq::Ng {

namespace VerifyWizardControls {
// Method page.
inline constexpr int kChoiceSms = 1764, kChoiceCall = 1765, kChoiceHaveCode = 1767;
inline constexpr int kImageSms = 1766, kImageCall = 1288, kImageHaveCode = 1289;
inline constexpr int kErrorText = 1794, kErrorImage = 1793;
// SMS page.
inline constexpr int kSmsCode = 1768, kWithin = 1789, kSeconds = 1788, kSecondsText = 1790, kBePatient = 1791;
inline constexpr int kResendHint = 1792, kResend = 1673, kSmsStatusText = 1777, kSmsStatusImage = 1786;
// Narrator page.
inline constexpr int kCallCode = 1769, kRedial = 1541, kCallStatusText = 1778, kCallStatusImage = 1785;
// Have-code page.
inline constexpr int kHaveCode = 1770, kHaveCodeStatusText = 1779, kHaveCodeStatusImage = 1784;
// Ready page.
inline constexpr int kReadyText = 1780, kReadyImage = 1787;
// Images.
inline constexpr int kImageOk = 1125, kImageError = 1127;
inline constexpr int kImageChoiceSms = 1091, kImageChoiceCall = 1087, kImageChoiceHaveCode = 1092;
} // namespace VerifyWizardControls

// Window messages of the pages.
inline constexpr Platform::UINT WM_VERIFY_SMS_STATUS = Platform::WM_APP + 2;
inline constexpr Platform::UINT WM_VERIFY_SMS_COUNTDOWN = Platform::WM_APP + 3;
inline constexpr Platform::UINT WM_VERIFY_CALL_STATUS = Platform::WM_APP + 4;
inline constexpr Platform::UINT WM_VERIFY_CALL_REDIAL = Platform::WM_APP + 5;
inline constexpr Platform::UINT WM_VERIFY_HAVECODE_STATUS = Platform::WM_APP + 6;

class CVerifyWizardPageVerificationMethod : public CWizardPage, private Task::Verification::IGetVerifiedNumbers
{
public:
    explicit CVerifyWizardPageVerificationMethod(IWizardPageView& view);
    ~CVerifyWizardPageVerificationMethod() override;

    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnCancel() override;

private:
    void OnVerifiedNumbers(const std::vector<std::string>& numbers) override;
    void OnNoVerifiedNumbers() override;
    void OnGetVerifiedNumbersFailed(const std::string& sText) override;
    void CancelTask();

    ICancelable* m_pTask = nullptr;
};

// What the three code pages share: the code edit, the status line and the
// validation of the code.
class CVerifyWizardCodePage : public CWizardPage, private Task::Verification::IVerificationValidate
{
public:
    ~CVerifyWizardCodePage() override;

    // The code edit changed.
    void OnCodeChanged();
    // Starts the validation and keeps the user on the page.
    int OnWizardNext() override;
    bool OnKillActive() override;

    // The status line with the ok or error image; from any thread.
    void ShowStatus(bool bOk, const std::string& sText);

protected:
    CVerifyWizardCodePage(int iDialogId, IWizardPageView& view, int iCodeEdit, int iStatusText, int iStatusImage,
        Platform::UINT uiStatusMessage);

    void ClearCode();
    void HideStatus();
    void CancelValidation();
    void WindowProc(Platform::HWND hWnd, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        Platform::TPayloadPtr& pPayload) override;

private:
    void OnCodeValidated() override;
    void OnValidateFailed(const std::string& sText) override;
    void ApplyStatus(bool bOk, const std::string& sText);

    const int m_iCodeEdit;
    const int m_iStatusText;
    const int m_iStatusImage;
    const Platform::UINT m_uiStatusMessage;
    ICancelable* m_pValidateTask = nullptr;
};

class CVerifyWizardPageVerificationSms : public CVerifyWizardCodePage,
                                         private Task::Verification::IVerificationSms,
                                         private TimersV2::ITimers
{
public:
    CVerifyWizardPageVerificationSms(IWizardPageView& view, TimersV2::Timers& timers);
    ~CVerifyWizardPageVerificationSms() override;

    bool OnSetActive() override;
    bool OnKillActive() override;
    // The Resend button.
    void OnResend();

    static constexpr int kCountdownSeconds = 20;

private:
    void Send();
    void StopCountdown();
    void CancelSms();
    void OnSmsSent() override;
    void OnSmsFailed(const std::string& sText) override;
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override;
    void WindowProc(Platform::HWND hWnd, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        Platform::TPayloadPtr& pPayload) override;
    void ShowCountdown(int iSeconds, bool bEnded);

    TimersV2::Timers& m_timers;
    TimersV2::TimerHandle m_hTimer = 0;
    int m_iCountdown = 0;
    ICancelable* m_pSmsTask = nullptr;
};

class CVerifyWizardPageVerificationNarrator : public CVerifyWizardCodePage,
                                              private Task::Verification::IVerificationNarrator,
                                              private TimersV2::ITimers
{
public:
    CVerifyWizardPageVerificationNarrator(IWizardPageView& view, TimersV2::Timers& timers);
    ~CVerifyWizardPageVerificationNarrator() override;

    bool OnSetActive() override;
    bool OnKillActive() override;
    // The Redial button.
    void OnRedial();

    static constexpr int kCountdownSeconds = 20;

private:
    void Call();
    void StopCountdown();
    void CancelCall();
    // Enables Redial; from any thread.
    void EnableRedial();
    void OnNarratorCallEnded() override;
    void OnNarratorFailed(const std::string& sText) override;
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override;
    void WindowProc(Platform::HWND hWnd, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        Platform::TPayloadPtr& pPayload) override;

    TimersV2::Timers& m_timers;
    TimersV2::TimerHandle m_hTimer = 0;
    int m_iCountdown = 0;
    ICancelable* m_pCallTask = nullptr;
};

class CVerifyWizardPageVerificationHaveCode : public CVerifyWizardCodePage
{
public:
    explicit CVerifyWizardPageVerificationHaveCode(IWizardPageView& view);

    bool OnSetActive() override;
};

class CVerifyWizardPageVerificationReady : public CWizardPage
{
public:
    explicit CVerifyWizardPageVerificationReady(IWizardPageView& view);

    bool OnSetActive() override;
};

} // namespace Zeq::Ng
