// The first-run wizard offscreen over its real pages: the main window and
// the kernel are a recording host, the audio pages run on in-memory devices
// with an engine that only records what it is asked.
#include "ui/dialogs/GettingStarted.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "client/kernel/KernelNotifications.h"
#include "desktop/MainWindowTesting.h"
#include "framework/core/TimersV2.h"
#include "platform/TickSource.h"
#include "platform/audio/AudioBackend.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "testing/audio/MemoryAudioBackend.h"
#include "ui/app/base/RegistrationAnswer.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/dialogs/DialogItemPlace.h"
#include "util/RegistryKey.h"
#include "util/ResourceEnumeration.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using Platform::Audio::EDataFlow;
using TLog = std::vector<std::string>;

// Accepts every request and makes no sound. Only the started state is kept, so that the audio
// pages see a start and a stop take effect.
class CSilentEngine : public IAudioTestEngine
{
public:
    bool Init(const Platform::Audio::TGuid&, int32_t, int32_t, IAudioTestEngineOwner&) override { return true; }
    bool Start(int32_t) override { return m_bStarted = true; }
    bool IsStarted() const override { return m_bStarted; }
    void Stop() override { m_bStarted = false; }
    bool ChangeDevice(int32_t, int32_t) override { return true; }
    void MuteSpeaker(bool) override { }
    void MuteMicrophone(bool) override { }
    void EnableEchoCanceller(bool) override { }
    bool InsertSound(const uint8_t*, uint32_t, int32_t, bool, int32_t) override { return true; }
    void StopInsertedSound() override { }
    bool StartRecording(const std::string&) override { return true; }
    void StopRecording() override { }
    // Fills all four levels, so the caller's array must have room for four values.
    void GetSignalLevels(float afLevels[4]) override { std::fill(afLevels, afLevels + 4, -100.0f); }
    void WriteFrame(const uint8_t*, uint32_t, uint16_t) override { }

private:
    bool m_bStarted = false;
};

// Serves as both the wizard's host and the sign-up host, so what either is asked lands in one log
// in the order it happened.
class CRecordingHost : public IGettingStartedHost, public ISignUpHost
{
public:
    explicit CRecordingHost(TLog& log)
        : m_log(log)
    {
    }
    bool IsLoggedOn() override { return bLoggedOn; }
    // Taken from the program-wide registration state instead of a flag here, which is why the
    // fixture reopens registration before and after each test.
    bool IsNewAccountRegistered() override { return IsRegistrationClosed(); }
    void GetDevices(std::string& sMicrophone, std::string& sSpeaker, std::string& sRing) override
    {
        sMicrophone = "Microphone";
        sSpeaker = "Speakers";
        sRing = "Speakers";
    }
    void UseDevices(const std::string& sMicrophone, const std::string& sSpeaker, const std::string& sRing) override
    {
        m_log.push_back("use " + sMicrophone + " | " + sSpeaker + " | " + sRing);
    }
    CZeqAsyncSocket* GetSocketEngine() override { return nullptr; }
    ISignUpHost& GetSignUpHost() override { return *this; }
    IMainWindow* GetMainWindow() override { return &window; }
    int GetLastConnectionEvent() override { return iLastEvent; }
    TWizardLogonFailure GetLogonFailure() override { return {"The username/password is wrong", "Logon", MB_OK}; }

    void SetLastConnectionEvent(int iEvent) override { iLastEvent = iEvent; }
    void SetLogonRequested() override { m_log.push_back("logon requested"); }
    void StoreAccount(const std::string& sUserName, const std::string& sPassword, bool bAutoLogon) override
    {
        m_log.push_back("store " + sUserName + " " + sPassword + " " + std::to_string(bAutoLogon));
    }
    void Logon() override { m_log.push_back("logon"); }
    void Logoff(int32_t iCode, const std::string& sText) override
    {
        m_log.push_back("logoff " + std::to_string(iCode) + " " + sText);
    }
    void RegisterAccount(HWND hWnd, UINT uiMsg, const TRegistrationData& data) override
    {
        m_log.push_back("register " + data.sEmail + " " + data.sFirstName + " " + data.sCity + " "
            + std::to_string(data.uiGender));
        // Zero stands for a server that does not answer: the request is logged and nothing is
        // posted.
        if (uiAnswer == 0)
            return;
        // Builds the server's answer as a kernel message whose result code is the test's uiAnswer.
        auto pPayload = std::make_unique<TKernelMessagePayload>();
        pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pPayload->pMessage->HasHeader = true;
        pPayload->pMessage->Header.uiMessageType = 103;
        pPayload->pMessage->HasResultV1 = true;
        pPayload->pMessage->ResultV1.uiResultCode = uiAnswer;
        // Posted rather than sent, so the answer arrives only when messages are pumped, after the
        // busy page's own call has returned. The payload's ownership goes with the message.
        Platform::PostMessage(hWnd, uiMsg, 0, 0, std::move(pPayload));
    }
    void OnAccountRegistered() override { m_log.push_back("registered"); }

    bool bLoggedOn = false;
    // Neither the logged-on event (2) nor the failed one (18), so polling changes nothing until a
    // test sets another value.
    int iLastEvent = 4;
    uint16_t uiAnswer = 0;
    CRecordingMainWindow window;

private:
    // The fixture's log, which must outlive the host.
    TLog& m_log;
};

// Removes the stored account and the user name history, so that no test fills its pages from an
// earlier one. Does nothing when the key cannot be opened.
void ForgetAccount()
{
    CRegistryKey app;
    if (app.OpenAppKey()) {
        app.DeleteSubKey(AccountStore::GetSectionName());
        app.DeleteSubKey(AccountStore::kUserNameHistorySection);
    }
}

// The letters of the page's image (drawn once where they can be read).
std::string ImageText(CCaptchaCtrl& captcha)
{
    // The letters follow from the seed and the length, so drawing into a recording device context
    // tells what the real control will show.
    captcha.Seed(5);
    captcha.SetLength(CLogonDlgV2New::kImageLength);
    CFakeDc dc;
    captcha.Draw(dc, RECT {0, 0, 165, 45});
    std::string sLetters;
    for (const std::string& sLine : dc.Log()) {
        // Each recorded text line ends with one drawn letter; joined in drawing order they give
        // the whole text.
        if (sLine.rfind("[mem] Text ", 0) == 0)
            sLetters += sLine.back();
    }
    // Seeding again restarts the same sequence, and grabbing the widget makes the control paint
    // itself from it. Without this the control could expect other letters than those returned.
    captcha.Seed(5);
    captcha.SetLength(CLogonDlgV2New::kImageLength);
    WidgetOf(captcha)->grab();
    return sLetters;
}

// Sets up the program-wide services the wizard uses (resources, account store, message boxes,
// registration) and takes them down again, as they would otherwise reach into the next test.
class GettingStartedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before any dialog is created, since the dialogs are built from these resources.
        Resources::InstallClientResources();
        ForgetAccount();
        // A key file left by an earlier run would otherwise be found by the new account store.
        unlink(m_vault.GetKeyPath().c_str());
        m_pAccount = std::make_unique<AccountStore>(m_vault);
        // Only a pointer is handed over; the fixture keeps the store and withdraws the pointer
        // before it frees it.
        SetAccountStore(m_pAccount.get());
        SetMessageBoxes(&m_boxes);
        ReopenRegistration();
        // The first name of each kind matches what the recording host reports as the current
        // devices.
        for (const char* pszName : {"Speakers", "USB Headset"})
            m_backend.AddDevice(EDataFlow::Render, pszName, pszName);
        for (const char* pszName : {"Microphone", "USB Headset Microphone"})
            m_backend.AddDevice(EDataFlow::Capture, pszName, pszName);
    }
    void TearDown() override
    {
        // The window goes before its object, and the pump then handles what is still queued while
        // the services are in place.
        if (m_pWizard && m_pWizard->GetSafeHwnd() != kNoWindow)
            m_pWizard->DestroyWindow();
        m_pWizard.reset();
        PumpUntilIdle();
        // The program-wide pointers are cleared before the objects behind them end.
        SetMessageBoxes(nullptr);
        SetAccountStore(nullptr);
        m_pAccount.reset();
        SetResourceTables(nullptr);
        SetBuiltInResources(nullptr, 0);
        ForgetAccount();
        ReopenRegistration();
    }
    void Open()
    {
        m_pWizard = std::make_unique<CGettingStarted>(nullptr, m_host, *m_pAccount);
        // Given before the window is created, so that no page makes an audio test with a real
        // engine. The test takes the fixture's timers by reference.
        m_pWizard->SetAudioTestFactory(
            [this] { return std::make_unique<CAudioTest>(std::make_unique<CSilentEngine>(), m_timers); });
        ASSERT_TRUE(m_pWizard->Create(CGettingStarted::IDD));
        m_pWizard->ShowWindow(SW_SHOW);
        PumpUntilIdle();
    }
    void Click(UINT uiId)
    {
        CWnd* pButton = m_pWizard->GetDlgItem(uiId);
        // A hidden button could not be clicked by a user, so this fails instead of sending the
        // command. The assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(pButton->IsWindowVisible()) << uiId;
        // The same command a button sends its parent on a click.
        m_pWizard->SendMessage(WM_COMMAND, MAKEWPARAM(uiId, BN_CLICKED), 0);
        PumpUntilIdle();
    }
    bool Shown(UINT uiId) { return m_pWizard->GetDlgItem(uiId)->IsWindowVisible(); }
    std::string NextText() { return m_pWizard->GetDlgItem(CGettingStarted::kNextButton)->GetWindowText(); }
    // Moves the test clock by exactly one poll interval, so that one tick gives the flow one poll.
    void Tick() { AdvanceAndPump(m_clock, CGettingStarted::kPollMs); }
    TLog Since(size_t uiMark) const { return TLog(m_log.begin() + static_cast<long>(uiMark), m_log.end()); }
    QImage Grab() { return WidgetOf(*m_pWizard)->grab().toImage(); }

    // Members end in reverse order, so the wizard goes first and the clock, devices, timers and
    // log it uses are still there.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    Testing::Audio::CMemoryAudioBackend m_backend;
    Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    TimersV2::_Private::TimersImplementation m_timers;
    CKeyFileVault m_vault;
    std::unique_ptr<AccountStore> m_pAccount;
    TLog m_log;
    // Message boxes write to the same log as the host, which lets a test compare their order with
    // the host's calls.
    CLoggedMessageBoxes m_boxes {m_log, "Box"};
    CRecordingHost m_host {m_log};
    std::unique_ptr<CGettingStarted> m_pWizard;
};

TEST_F(GettingStartedTest, LooksOfTheFirstTheBandwidthAndTheFinishedPage)
{
    Open();
    // Shared by the three images, so one change loosens or tightens all of them.
    const TGoldenTolerance tolerance {16, 300};
    EXPECT_TRUE(MatchesGolden(Grab(), "getting_started_first", tolerance));
    // Jumps through the flow directly, without asking the page being left or clicking through the
    // steps between.
    m_pWizard->GetFlow().GoToEntry(5);
    PumpUntilIdle();
    EXPECT_EQ(NextText(), "Start >");
    EXPECT_TRUE(MatchesGolden(Grab(), "getting_started_bandwidth", tolerance));
    m_pWizard->GetFlow().GoToEntry(14);
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(Grab(), "getting_started_finished", tolerance));
}

// The title above the pages shows whole: the suggestions' long one in a
// smaller font, a short one in the full size.
TEST_F(GettingStartedTest, TheTitleFitsAboveThePages)
{
    Open();
    const RECT tab = ItemClientRect(*m_pWizard, CGettingStarted::kTabControl);
    // Zero means that the full height has not been taken yet.
    LONG lFullHeight = 0;
    // The short title of entry 14 comes first, as its height is the measure for the long one of
    // entry 3.
    for (const int iEntry : {14, 3}) {
        m_pWizard->GetFlow().GoToEntry(iEntry);
        PumpUntilIdle();
        const std::string& sTitle = m_pWizard->GetFlow().GetShownEntry().sTitle;
        CClientDC dc(m_pWizard.get());
        CFont* pOldFont = dc.SelectObject(&m_pWizard->GetTitleFont());
        // Measured with the title's own font selected; the context's default font would give
        // another width.
        EXPECT_LE(dc.GetTextExtent(sTitle).cx, tab.right - tab.left) << sTitle;
        dc.SelectObject(pOldFont);
        LOGFONT font {};
        ASSERT_TRUE(m_pWizard->GetTitleFont().GetLogFont(&font));
        // A font height given by character size is negative, so the greater value is the smaller
        // font: -12 is smaller than -16.
        if (lFullHeight == 0)
            lFullHeight = font.lfHeight;
        else
            EXPECT_GT(font.lfHeight, lFullHeight) << sTitle << ": a smaller font";
    }
}

// The log-on page offers "Logon >" once name and password are filled;
// Enter on it goes on, the busy page logs on and the kernel's answer moves
// the wizard to the bandwidth step.
TEST_F(GettingStartedTest, AnExistingUserLogsOnThroughTheWizardsLogOnPage)
{
    Open();
    m_pWizard->GetIntroductionPage().Choose(CGettingStartedIntroductionDlg::kExistingUser);
    Click(CGettingStarted::kNextButton);
    ASSERT_EQ(m_pWizard->GetCurrentEntry(), 1);
    // Both fields are empty, so only Skip offers a way forward.
    EXPECT_FALSE(Shown(CGettingStarted::kNextButton));
    EXPECT_TRUE(Shown(CGettingStarted::kSkipButton));
    CLogonDlgV2Existing& page = m_pWizard->GetLogonPage();
    page.SetDlgItemText(1095, "ann");
    // The name's change is announced to the page, yet with the password empty Next must stay
    // hidden.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1095, CBN_EDITCHANGE), 0);
    EXPECT_FALSE(Shown(CGettingStarted::kNextButton));
    page.SetDlgItemText(1027, "secret1");
    PumpUntilIdle();
    EXPECT_TRUE(Shown(CGettingStarted::kNextButton));
    EXPECT_EQ(NextText(), "Logon >");
    const size_t uiMark = m_log.size();
    // Enter in a dialog arrives as the IDOK command, here sent to the page and not to the wizard
    // around it.
    page.SendMessage(WM_COMMAND, IDOK, 0);
    PumpUntilIdle();
    ASSERT_EQ(m_pWizard->GetCurrentEntry(), 4);
    // The order matters: the log-on is marked as requested and the account stored before the
    // log-on itself begins. The final 0 is the automatic log-on, left off.
    EXPECT_EQ(Since(uiMark), (TLog {"logon requested", "store ann secret1 0", "logon"}));
    EXPECT_EQ(m_pWizard->GetBusyPage().GetBusyText(), "Logging on...");
    EXPECT_TRUE(Shown(CGettingStarted::kAbortButton));
    // The event is still 4, so this poll must leave the busy page standing.
    Tick();
    EXPECT_EQ(m_pWizard->GetCurrentEntry(), 4);
    m_host.iLastEvent = CGettingStartedFlow::kLoggedOnEvent;
    // The event alone changes nothing; the wizard sees it at its next poll and goes to 4 + 1 = 5.
    Tick();
    EXPECT_EQ(m_pWizard->GetCurrentEntry(), 5);
}

// The form goes to the busy page only with the image's text; a taken name
// leads to the suggestions, and back on the form Next stays hidden until
// the refused name changed.
TEST_F(GettingStartedTest, ANewUserSignsUpAndATakenNameMustChange)
{
    Open();
    // The Introduction starts with a new user chosen, so Next leads straight to the account form
    // at entry 2.
    Click(CGettingStarted::kNextButton);
    ASSERT_EQ(m_pWizard->GetCurrentEntry(), 2);
    EXPECT_EQ(NextText(), "Register >");
    CLogonDlgV2New& form = m_pWizard->GetCreateAccountPage();
    const auto type = [&](UINT uiId, const std::string& sText) { form.SetDlgItemText(uiId, sText); };
    // The blanks around the name are deliberate: the account is later stored as "hans" without
    // them.
    type(CLogonDlgV2New::kUserNameId, " hans ");
    type(CLogonDlgV2New::kPasswordId, "pass1234");
    type(CLogonDlgV2New::kRetypedId, "pass1234");
    type(CLogonDlgV2New::kEmailId, "h@example.org");
    type(1029, "Hans");
    type(1104, "Graz");
    // Everything but the image's text is filled, and that one gap keeps Next hidden.
    EXPECT_FALSE(Shown(CGettingStarted::kNextButton));
    // Any text brings Next back; whether it matches the image is checked only when the form is
    // left.
    type(CLogonDlgV2New::kImageTextId, "wrong!");
    PumpUntilIdle();
    ASSERT_TRUE(Shown(CGettingStarted::kNextButton));
    size_t uiMark = m_log.size();
    Click(CGettingStarted::kNextButton);
    EXPECT_EQ(m_pWizard->GetCurrentEntry(), 2);
    // One line only, the message box: nothing was stored or sent while the image's text was wrong.
    ASSERT_EQ(Since(uiMark).size(), 1u);
    EXPECT_NE(Since(uiMark)[0].find("You did not enter the correct text from the image"), std::string::npos);
    // Seeds the image anew and types the letters it then shows.
    type(CLogonDlgV2New::kImageTextId, ImageText(form.GetCaptcha()));
    // Set before the click, because the host reads it when the registration is made.
    m_host.uiAnswer = 2;
    uiMark = m_log.size();
    Click(CGettingStarted::kNextButton);
    ASSERT_EQ(m_pWizard->GetCurrentEntry(), 4);
    EXPECT_EQ(m_pWizard->GetBusyPage().GetBusyText(), "Registering at the server...");
    // The answer is a posted message, so the busy page must receive it first; the tick after this
    // lets the flow see the diversion and go to 4 - 1 = 3.
    PumpUntil([&] { return m_pWizard->GetBusyPage().IsPageDiverted(); });
    Tick();
    ASSERT_EQ(m_pWizard->GetCurrentEntry(), 3);
    const TLog sent = Since(uiMark);
    // Checks only the first two lines, and stops here if there are fewer, as both are read by
    // index.
    ASSERT_GE(sent.size(), 2u);
    // The account is stored before the request goes out, here with automatic log-on set.
    EXPECT_EQ(sent[0], "store hans pass1234 1");
    EXPECT_EQ(sent[1], "register h@example.org Hans Graz 0");
    EXPECT_EQ(m_pWizard->GetSuggestionsPage().m_sBaseName, "hans");
    Click(CGettingStarted::kPreviousButton);
    ASSERT_EQ(m_pWizard->GetCurrentEntry(), 2);
    // The refused name typed again, and below in capitals: the comparison ignores case, so neither
    // brings Next back.
    type(CLogonDlgV2New::kUserNameId, "hans");
    EXPECT_FALSE(Shown(CGettingStarted::kNextButton));
    type(CLogonDlgV2New::kUserNameId, "HANS");
    EXPECT_FALSE(Shown(CGettingStarted::kNextButton));
    type(CLogonDlgV2New::kUserNameId, "hans2");
    EXPECT_TRUE(Shown(CGettingStarted::kNextButton));
}

// The audio pages' choices go on with the user; on the way to the test call
// the main window takes them.
TEST_F(GettingStartedTest, TheAudioStepHandsTheChosenDevicesToTheMainWindow)
{
    Open();
    m_pWizard->GetFlow().GoToEntry(8);
    Click(CGettingStarted::kNextButton);
    ASSERT_EQ(m_pWizard->GetCurrentEntry(), 9);
    auto choose = [](CWnd& page, UINT uiList, const std::string& sName) {
        auto* pList = static_cast<CComboBox*>(page.GetDlgItem(uiList));
        // Searching from -1 covers the whole list from its first item.
        pList->SetCurSel(pList->FindStringExact(-1, sName));
        // Setting the selection in code sends no notification, so the page is told as if the user
        // had chosen.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(uiList, CBN_SELCHANGE), 0);
        PumpUntilIdle();
    };
    choose(m_pWizard->GetSpeakerPage(), 1615, "USB Headset");
    Click(CGettingStarted::kNextButton);
    choose(m_pWizard->GetMicrophonePage(), 1637, "USB Headset Microphone");
    // A page left backwards gives nothing: the microphone page shows the
    // wizard's microphone again, the speaker page kept its choice.
    Click(CGettingStarted::kPreviousButton);
    // Going back dropped the microphone page's choice only; the speaker had already been passed on
    // by a forward step.
    EXPECT_EQ(m_pWizard->GetSpeakerPage().GetSpeaker(), "USB Headset");
    Click(CGettingStarted::kNextButton);
    // Chosen once more below, as the page took the wizard's value when it was shown again.
    EXPECT_EQ(m_pWizard->GetMicrophonePage().GetMicrophone(), "Microphone");
    choose(m_pWizard->GetMicrophonePage(), 1637, "USB Headset Microphone");
    Click(CGettingStarted::kNextButton);
    ASSERT_EQ(m_pWizard->GetCurrentEntry(), 11);
    Click(CGettingStarted::kNextButton);
    // Taken at entry 12, so the log holds just the step from there to the test call.
    const size_t uiMark = m_log.size();
    Click(CGettingStarted::kNextButton);
    ASSERT_EQ(m_pWizard->GetCurrentEntry(), 13);
    // Microphone, speaker and ring device in that order. The ring device was not changed and stays
    // as the host gave it.
    EXPECT_EQ(Since(uiMark), (TLog {"use USB Headset Microphone | USB Headset | Speakers"}));
    // Skip past the audio step leaves the window's devices alone.
    m_pWizard->GetFlow().GoToEntry(8);
    const size_t uiSkip = m_log.size();
    Click(CGettingStarted::kSkipButton);
    // 8 + 5 = 13: the same entry as above, but reached without passing the last audio page.
    EXPECT_EQ(m_pWizard->GetCurrentEntry(), 13);
    EXPECT_EQ(Since(uiSkip), TLog {});
}

} // namespace
} // namespace Zeq::Ng
