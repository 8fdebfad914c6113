#pragma once
// "Change password": the old password and the new one twice. The new one is
// checked here, then the service is asked to change it through the kernel;
// its answer (WM_APP, the kernel's copy of the V2 answer) says how it went.
// Ends with IDOK once the service changed the password; after that the
// caller reads m_sNewPassword. UI thread.
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "ui/controls/CaptionDialog.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

// What the dialog asks of the kernel; the program's is over GetKernel().
class IPasswordKernel
{
public:
    virtual ~IPasswordKernel() = default;
    // False when not logged on; wipes both texts either way.
    virtual bool ChangePassword(
        Platform::HWND hWnd, Platform::UINT uiMsg, std::string& sNewPassword, std::string& sOldPassword) = 0;
};

IPasswordKernel& GetPasswordKernel();

class CChangePasswordDlg : public CCaptionDialog
{
public:
    static constexpr Platform::UINT IDD = 725;
    static constexpr Platform::UINT kOldPasswordId = 1254;
    static constexpr Platform::UINT kNewPasswordId = 1255;
    static constexpr Platform::UINT kConfirmPasswordId = 1256;
    static constexpr Platform::UINT kAnswerMsg = Platform::WM_APP;
    static constexpr int kMaxNewPasswordLength = 39;
    // The kernel hands over no answer later than this; the user may then
    // try again instead of waiting for ever.
    static constexpr Platform::UINT kAnswerWaitMs = 30000;

    explicit CChangePasswordDlg(Platform::CWnd* pParent, IPasswordKernel& kernel = GetPasswordKernel());
    ~CChangePasswordDlg() override;

    bool IsWaitingForAnswer() const { return m_bWaiting; }

    std::string m_sOldPassword;
    std::string m_sNewPassword;
    std::string m_sConfirmPassword;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override;
    // Also Escape and the window's close: not while the service is asked.
    void OnCancel() override;
    Platform::LRESULT OnAnswer(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnTimer(Platform::UINT_PTR uiId);
    DECLARE_MESSAGE_MAP()

private:
    void EnableInput(bool bEnable);
    // The fields emptied and usable again, the focus on the old password.
    void StartOver();
    void ShowError(const std::string& sText);
    void Answered(const CVoipSignalingMessageV2* pAnswer);

    IPasswordKernel& m_kernel;
    Platform::CEdit m_newPassword;
    bool m_bWaiting = false;
    // The new password of the request the service answers.
    std::string m_sSentPassword;
};

} // namespace Zeq::Ng
