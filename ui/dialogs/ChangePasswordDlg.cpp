/*
 * Sends a password change and keeps the dialog open until the outcome is known. OnOK checks the
 * fields, locks the inputs and gives the kernel copies of the passwords; after that either
 * OnAnswer or the timer ends the wait by clearing m_bWaiting. A refusal or a timeout empties the
 * fields for another try, while success or any other answer closes the dialog. m_sSentPassword
 * survives that emptying, so a late success can still give the caller the right password.
 */
#include "ui/dialogs/ChangePasswordDlg.h"

#include "client/kernel/Kernel.h"
#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/WipeString.h"
#include "desktop/ApplicationServices.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/app/base/AppTexts.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_OLD_PASSWORD_WRONG = 153;
constexpr uint32_t IDS_PASSWORD_CHANGED = 254;
constexpr uint32_t IDS_PASSWORD_NOT_CHANGED = 255;
constexpr uint32_t IDS_PASSWORD_TOO_WEAK = 678;

// The service's result codes and the refusal's reasons.
constexpr uint16_t kChanged = 1;
constexpr uint16_t kRefused = 9;
constexpr uint32_t kReasonTooWeak = 0;
constexpr uint32_t kReasonOldPasswordWrong = 1;

constexpr UINT_PTR kAnswerTimer = 1;
// OK is among them, so no second change can be started from the button while one is under way.
constexpr UINT kInputs[] = {IDOK, IDCANCEL, CChangePasswordDlg::kOldPasswordId, CChangePasswordDlg::kNewPasswordId,
    CChangePasswordDlg::kConfirmPasswordId};

class CKernelPasswords final : public IPasswordKernel
{
public:
    bool ChangePassword(HWND hWnd, UINT uiMsg, std::string& sNewPassword, std::string& sOldPassword) override
    {
        return GetKernel().ChangePassword(hWnd, uiMsg, sNewPassword, sOldPassword);
    }
};

} // namespace

// The object is built on the first call and lasts until the program exits, so a dialog may keep
// the reference in m_kernel.
IPasswordKernel& GetPasswordKernel()
{
    static CKernelPasswords kernel;
    return kernel;
}

BEGIN_MESSAGE_MAP(CChangePasswordDlg, CCaptionDialog)
ON_MESSAGE(CChangePasswordDlg::kAnswerMsg, OnAnswer)
ON_WM_TIMER()
END_MESSAGE_MAP()

CChangePasswordDlg::CChangePasswordDlg(CWnd* pParent, IPasswordKernel& kernel)
    : CCaptionDialog(IDD, pParent)
    , m_kernel(kernel)
{
}

// Some ways out leave passwords in the members, such as success, which keeps the new one for the
// caller, so all four are wiped here.
CChangePasswordDlg::~CChangePasswordDlg()
{
    WipeString(m_sOldPassword);
    WipeString(m_sNewPassword);
    WipeString(m_sConfirmPassword);
    WipeString(m_sSentPassword);
}

bool CChangePasswordDlg::OnInitDialog()
{
    CCaptionDialog::OnInitDialog();
    if (IApplicationServices* pApp = GetApplicationServices())
        pApp->SetDialogIcons(*this);
    // Has to follow the base call: m_newPassword has no control behind it until DoDataExchange has
    // run.
    m_newPassword.LimitText(kMaxNewPasswordLength);
    return true;
}

void CChangePasswordDlg::DoDataExchange(CDataExchange* pDX)
{
    CCaptionDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kNewPasswordId, m_newPassword);
    DDX_Text(pDX, kOldPasswordId, m_sOldPassword);
    DDX_Text(pDX, kNewPasswordId, m_sNewPassword);
    DDX_Text(pDX, kConfirmPasswordId, m_sConfirmPassword);
}

void CChangePasswordDlg::OnOK()
{
    if (m_bWaiting || !UpdateData(true))
        return;
    std::string sMessage;
    if (!ValidateNewPassword(m_sNewPassword, m_sConfirmPassword, sMessage)) {
        ShowError(sMessage);
        return;
    }
    // The kernel wipes what it is given; the new password stays for the caller.
    std::string sNew = m_sNewPassword;
    std::string sOld = m_sOldPassword;
    // Wiped before the assignment, which could otherwise leave characters of an earlier attempt in
    // the buffer.
    WipeString(m_sSentPassword);
    m_sSentPassword = m_sNewPassword;
    WipeString(m_sOldPassword);
    WipeString(m_sConfirmPassword);
    // Set before the kernel is called, because the answer may arrive during that call. Setting it
    // afterwards would undo the clearing in Answered and leave the dialog waiting for an answer
    // already handled.
    m_bWaiting = true;
    EnableInput(false);
    if (!m_kernel.ChangePassword(m_hWnd, kAnswerMsg, sNew, sOld)) {
        m_bWaiting = false;
        // Only the member strings were wiped; the controls keep their text, and the next OnOK
        // reads it again through UpdateData.
        EnableInput(true);
        ShowError(LoadTranslatedString(IDS_PASSWORD_NOT_CHANGED));
        return;
    }
    // Unless the answer came already.
    if (m_bWaiting)
        SetTimer(kAnswerTimer, kAnswerWaitMs);
}

void CChangePasswordDlg::OnCancel()
{
    // Ignored during the wait so that the window stays to receive the answer; the timeout clears
    // the flag, and Cancel works again.
    if (!m_bWaiting)
        CCaptionDialog::OnCancel();
}

LRESULT CChangePasswordDlg::OnAnswer(WPARAM, LPARAM)
{
    // Handled also after the wait ran out: the kernel hands over only the
    // answer to this change, and it tells what the service did.
    const TPayloadPtr pPayload = std::move(GetPayload());
    const auto* pKernelPayload = dynamic_cast<const TKernelMessagePayload*>(pPayload.get());
    // The raw pointer is valid only while pPayload lives, which is until this method returns. A
    // missing payload or one of another type arrives as null.
    Answered(pKernelPayload != nullptr ? pKernelPayload->pMessage.get() : nullptr);
    return 0;
}

void CChangePasswordDlg::OnTimer(UINT_PTR uiId)
{
    if (uiId != kAnswerTimer)
        return;
    // A window timer repeats until killed, so it is stopped before the message box opens.
    KillTimer(kAnswerTimer);
    m_bWaiting = false;
    ShowError(LoadTranslatedString(IDS_PASSWORD_NOT_CHANGED));
    StartOver();
}

void CChangePasswordDlg::Answered(const CVoipSignalingMessageV2* pAnswer)
{
    KillTimer(kAnswerTimer);
    m_bWaiting = false;
    // A missing answer, or one without a result, becomes 0. That is neither kChanged nor kRefused,
    // so it ends in the general failure below.
    const uint16_t uiCode = pAnswer != nullptr && pAnswer->HasResultV1 ? pAnswer->ResultV1.uiResultCode : 0;
    if (uiCode == kChanged) {
        // The fields may have been emptied since, when the wait ran out.
        m_sNewPassword = m_sSentPassword;
        AppMessageBox(this, LoadTranslatedString(IDS_PASSWORD_CHANGED), nullptr, MB_ICONINFORMATION);
        EndDialog(IDOK);
        return;
    }
    if (uiCode != kRefused) {
        ShowError(LoadTranslatedString(IDS_PASSWORD_NOT_CHANGED));
        EndDialog(IDCANCEL);
        return;
    }
    // pAnswer cannot be null here, since only an answer with a result yields kRefused.
    const uint32_t uiReason = pAnswer->ResultV1.uiResultDetail;
    const std::string& sText = pAnswer->ResultV1.sResultText;
    // The two known reasons win over the service's own text. Reason 7 with a text shows that text;
    // reason 7 without one shows the general message.
    ShowError(uiReason == kReasonOldPasswordWrong ? LoadTranslatedString(IDS_OLD_PASSWORD_WRONG)
            : uiReason == kReasonTooWeak          ? LoadTranslatedString(IDS_PASSWORD_TOO_WEAK)
            : !sText.empty()                      ? sText
                                                  : LoadTranslatedString(IDS_PASSWORD_NOT_CHANGED));
    StartOver();
}

void CChangePasswordDlg::EnableInput(bool bEnable)
{
    for (const UINT uiId : kInputs) {
        if (CWnd* pItem = GetDlgItem(uiId))
            pItem->EnableWindow(bEnable);
    }
}

void CChangePasswordDlg::StartOver()
{
    // Wiping comes first because clear only resets the length and can leave the characters in
    // memory. m_sSentPassword is left alone, since a late answer may still need it.
    WipeString(m_sOldPassword);
    WipeString(m_sNewPassword);
    WipeString(m_sConfirmPassword);
    m_sOldPassword.clear();
    m_sNewPassword.clear();
    m_sConfirmPassword.clear();
    UpdateData(false);
    EnableInput(true);
    // Focus comes after EnableInput, as a disabled control cannot take it.
    if (CWnd* pOld = GetDlgItem(kOldPasswordId))
        pOld->SetFocus();
}

void CChangePasswordDlg::ShowError(const std::string& sText)
{
    AppMessageBox(this, sText, nullptr, MB_ICONERROR);
}

} // namespace Zeq::Ng
