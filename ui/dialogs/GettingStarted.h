#pragma once
// The first-run wizard "Getting Started": log on or sign up, test the
// bandwidth, set up the audio devices and make a test call. It hosts the
// pages that the log-on dialog, the bandwidth-test dialog, the audio wizard
// and the test call also use, one at a time over its tab control, and
// moves between them by its flow's table. It copies values between the
// pages, polls a page that runs a task, and hands the chosen audio devices
// to the main window when the audio step is done. Closing waits for a
// running page to stop. Shown modally; UI thread.
#include <string>

#include "framework/net/ZeqAsyncSocket.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "ui/controls/GdiImage.h"
#include "ui/dialogs/AudioWizardMicrophoneSetupDlg.h"
#include "ui/dialogs/AudioWizardSimplePages.h"
#include "ui/dialogs/AudioWizardSpeakerSetupDlg.h"
#include "ui/dialogs/AudioWizardVerifySetupDlg.h"
#include "ui/dialogs/BandwidthTestDlg.h"
#include "ui/dialogs/GettingStartedFlow.h"
#include "ui/dialogs/GettingStartedPages.h"
#include "ui/dialogs/LogonDlgV2Existing.h"
#include "ui/dialogs/LogonDlgV2New.h"
#include "ui/dialogs/LogonDlgV2Suggestions.h"
#include "ui/dialogs/TestCallDlg.h"
#include "ui/panes/ChildBusyDlg.h"

namespace Zeq::Ng {

class AccountStore;
class IMainWindow;

// A log-on failure the main window kept for the wizard instead of showing.
struct TWizardLogonFailure
{
    std::string sText;
    std::string sCaption;
    Platform::UINT uiStyle = 0;
};

// What the wizard asks of the main window; the main window implements it,
// tests record.
class IGettingStartedHost
{
public:
    virtual ~IGettingStartedHost() = default;
    virtual bool IsLoggedOn() = 0;
    // An account was registered during this run of the program.
    virtual bool IsNewAccountRegistered() = 0;
    // The window's microphone, speaker and ring names; when one is empty
    // the window reloads its settings first, which chooses defaults.
    virtual void GetDevices(std::string& sMicrophone, std::string& sSpeaker, std::string& sRing) = 0;
    // The audio step's choice: the window's names, saved to the profile
    // and passed to every call.
    virtual void UseDevices(const std::string& sMicrophone, const std::string& sSpeaker, const std::string& sRing)
        = 0;
    virtual CZeqAsyncSocket* GetSocketEngine() = 0;
    virtual ISignUpHost& GetSignUpHost() = 0;
    virtual IMainWindow* GetMainWindow() = 0;
    // The kernel event the window recorded last while the wizard runs.
    virtual int GetLastConnectionEvent() = 0;
    virtual TWizardLogonFailure GetLogonFailure() = 0;
};

class CGettingStarted : public Platform::CDialog, private IGettingStartedPages
{
public:
    static constexpr Platform::UINT IDD = 1038;
    static constexpr Platform::UINT kPreviousButton = 1684;
    static constexpr Platform::UINT kNextButton = CLogonPage::kWizardButton;
    static constexpr Platform::UINT kSkipButton = 1685;
    static constexpr Platform::UINT kAbortButton = 1693;
    static constexpr Platform::UINT kTabControl = 1676;
    static constexpr Platform::UINT kPanelPicture = 1074;
    static constexpr Platform::UINT_PTR kPollTimer = 1;
    static constexpr Platform::UINT_PTR kCloseTimer = 2;
    static constexpr Platform::UINT kPollMs = 250;
    static constexpr int32_t kRecordSeconds = 10;
    static constexpr uint32_t kTaskbarCaption = 873;
    static constexpr uint32_t kAudioFinishHint = 826;
    static constexpr uint32_t kLogonBusyText = 256;
    static constexpr uint32_t kRegisterBusyText = 158;

    CGettingStarted(Platform::CWnd* pOwner, IGettingStartedHost& host, AccountStore& account);

    // Shows the wizard modally; with bTaskbar it has its own taskbar button
    // and the product in its caption.
    Platform::INT_PTR Run(bool bTaskbar);
    void SetTaskbar(bool bTaskbar) { m_bTaskbar = bTaskbar; }

    CGettingStartedFlow& GetFlow() { return m_flow; }
    int GetCurrentEntry() const { return m_flow.GetCurrentIndex(); }
    CGettingStartedIntroductionDlg& GetIntroductionPage() { return m_introduction; }
    CLogonDlgV2Existing& GetLogonPage() { return m_logon; }
    CLogonDlgV2New& GetCreateAccountPage() { return m_createAccount; }
    CLogonDlgV2Suggestions& GetSuggestionsPage() { return m_suggestions; }
    CChildBusyDlg& GetBusyPage() { return m_busy; }
    CBandwidthTestDlg& GetBandwidthPage() { return m_bandwidth; }
    CAudioWizardSpeakerSetupDlg& GetSpeakerPage() { return m_speaker; }
    CAudioWizardMicrophoneSetupDlg& GetMicrophonePage() { return m_microphone; }
    CAudioWizardVerifySetupDlg& GetVerifyPage() { return m_verify; }
    CTestCallDlg& GetTestCallPage() { return m_testCall; }
    // For the audio pages' tests; before the window is created.
    void SetAudioTestFactory(const CAudioWizardPage::TTestFactory& factory);
    const std::string& GetMicrophone() const { return m_sMicrophone; }
    const std::string& GetSpeaker() const { return m_sSpeaker; }
    const std::string& GetRing() const { return m_sRing; }
    Platform::CFont& GetTitleFont() { return m_titleFont; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnNext();
    void OnPrevious();
    void OnSkip();
    void OnAbort();
    void OnTimer(Platform::UINT_PTR uiId);
    void OnPaint();
    bool OnEraseBkgnd(Platform::CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    // IGettingStartedPages
    bool IsLoggedOn() override { return m_host.IsLoggedOn(); }
    bool IsNewAccountRegistered() override { return m_host.IsNewAccountRegistered(); }
    CChildDialog& Page(EWizardPage ePage) override;
    bool IsExistingUserChosen() override;
    bool HasLogonCredentials() override;
    void PreparePage(EWizardPage ePage, EWizardPage eFrom, bool bForward, bool bLogonMode) override;
    void HideIntroductionChoice() override { m_introduction.HideChoice(); }
    void MakeSuggestions() override;
    int GetLastConnectionEvent() override { return m_host.GetLastConnectionEvent(); }
    void ShowLogonFailure() override;
    void Display(const TWizardEntry& entry, EWizardPage eOld) override;
    void End(int iResult) override { EndDialog(iResult); }

    void CreatePages();
    void PlacePage(CChildDialog& page);
    // The title font, made smaller while the title is wider than iWidth.
    void FitTitleFont(const std::string& sTitle, int32_t iWidth);
    void FillBusyRequest(EWizardPage eFrom, bool bLogonMode);
    void Close();

    IGettingStartedHost& m_host;
    AccountStore& m_account;
    TRegistrationRefusals m_refusals;
    CGettingStartedIntroductionDlg m_introduction;
    CLogonDlgV2Existing m_logon;
    CLogonDlgV2New m_createAccount;
    CLogonDlgV2Suggestions m_suggestions;
    CChildBusyDlg m_busy;
    CBandwidthTestDlg m_bandwidth;
    CAudioWizardWelcomeDlg m_audioWelcome;
    CAudioWizardSpeakerSetupDlg m_speaker;
    CAudioWizardMicrophoneSetupDlg m_microphone;
    CAudioWizardVerifySetupDlg m_verify;
    CAudioWizardFinishDlg m_audioFinish;
    CTestCallDlg m_testCall;
    CGettingStartedFinished m_finished;
    CGettingStartedFlow m_flow {*this};
    bool m_bTaskbar = false;
    bool m_bClosing = false;
    std::string m_sMicrophone;
    std::string m_sSpeaker;
    std::string m_sRing;
    Platform::CBitmap m_panel;
    Platform::CFont m_titleFont;
};

} // namespace Zeq::Ng
