/*
 * Runs the first-run wizard over the main window and holds the state that others read meanwhile.
 * RunGettingStarted stores the window and the taskbar choice and calls the links, whose
 * RunFirstRunWizard comes back to ShowGettingStarted, where the wizard is built and run. The
 * file's variables carry the arguments across that detour, because the links' method takes none.
 * The wizard reaches the window, its devices and a kept log-on failure through CWindowHost.
 */
#include "ui/app/MainWindowGettingStarted.h"

#include "client/kernel/Kernel.h"
#include "client/stores/controls/AppProfileStore.h"
#include "framework/core/FrameworkLock.h"
#include "framework/net/ZeqAsyncSocket.h"
#include "ui/app/MainWindowBandwidth.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/RegistrationAnswer.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/dialogs/GettingStarted.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// One main window per process; UI thread only.
bool g_bRunning = false;
// Set only while RunGettingStarted is at work; null makes ShowGettingStarted return at once.
CZeriDarevoDlg* g_pWindow = nullptr;
bool g_bTaskbar = false;
// Points to a local of ShowGettingStarted, so it must not be kept beyond the wizard's run.
CGettingStarted* g_pOpenWizard = nullptr;
TWizardLogonFailure g_failure;

// What the wizard asks of the program's main window.
class CWindowHost final : public IGettingStartedHost
{
public:
    explicit CWindowHost(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }
    bool IsLoggedOn() override { return m_window.GetKernelUi().IsLoggedOn(); }
    // Either condition is enough: with a count of 0 the answer is still true once registration is
    // closed.
    bool IsNewAccountRegistered() override { return m_window.GetAccountsRegistered() > 0 || IsRegistrationClosed(); }
    void GetDevices(std::string& sMicrophone, std::string& sSpeaker, std::string& sRing) override
    {
        const TAppOptions& options = m_window.GetOptions();
        // One empty name of the three is enough to load the settings again.
        if (options.sInput.empty() || options.sOutput.empty() || options.sRing.empty())
            m_window.LoadSettings();
        sMicrophone = options.sInput;
        sSpeaker = options.sOutput;
        sRing = options.sRing;
    }
    void UseDevices(const std::string& sMicrophone, const std::string& sSpeaker, const std::string& sRing) override
    {
        // The window takes its devices from the profile.
        CAppProfileStore profile;
        profile.WriteProfileString("AudioDevices", "Input", sMicrophone);
        profile.WriteProfileString("AudioDevices", "Output", sSpeaker);
        profile.WriteProfileString("AudioDevices", "Ring", sRing);
        // The order matters: the profile is written first because LoadSettings takes the devices
        // from it, and the kernel's calls hear of the change last. They get no ring device, only
        // the microphone and the speaker.
        m_window.LoadSettings();
        m_window.SaveSettings(0);
        GetKernel().NotifyCallsOfDeviceChange(sMicrophone, sSpeaker);
    }
    CZeqAsyncSocket* GetSocketEngine() override { return &CZeqAsyncSocket::GetInstance(); }
    ISignUpHost& GetSignUpHost() override { return m_window.GetSignUpHost(); }
    IMainWindow* GetMainWindow() override { return &m_window; }
    int GetLastConnectionEvent() override { return m_window.GetLastConnectionEvent(); }
    TWizardLogonFailure GetLogonFailure() override { return g_failure; }

private:
    CZeriDarevoDlg& m_window;
};

} // namespace

// The mark is a plain flag, not a count, so marks must not nest: the end of an inner one would
// clear it while the outer one still runs.
CGettingStartedMark::CGettingStartedMark()
{
    g_bRunning = true;
}

CGettingStartedMark::~CGettingStartedMark()
{
    g_bRunning = false;
}

bool IsGettingStartedRunning()
{
    return g_bRunning;
}

void KeepGettingStartedLogonFailure(const std::string& sText, const std::string& sCaption, UINT uiStyle)
{
    g_failure = {sText, sCaption, uiStyle};
}

void GetGettingStartedLogonFailure(std::string& sText, std::string& sCaption, UINT& uiStyle)
{
    sText = g_failure.sText;
    sCaption = g_failure.sCaption;
    uiStyle = g_failure.uiStyle;
}

void RunGettingStarted(CZeriDarevoDlg& window, IMainWindowLinks& links, bool bTaskbar)
{
    // The wizard is modal and messages go on arriving, so a second request can come in. Nested, it
    // would replace the window and clear it for the run still open.
    if (g_bRunning)
        return;
    // A local object, so the mark goes on every way out of this function.
    const CGettingStartedMark mark;
    g_pWindow = &window;
    g_bTaskbar = bTaskbar;
    {
        // The kernel's threads report the log-on meanwhile.
        Synchronization::CFrameworkLockRelease release;
        links.RunFirstRunWizard();
    }
    g_pWindow = nullptr;
}

void ShowGettingStarted()
{
    if (g_pWindow == nullptr)
        return;
    CZeriDarevoDlg& window = *g_pWindow;
    // Declared before the wizard and therefore destroyed after it, as the bandwidth page keeps a
    // pointer to these links.
    CBandwidthTestDlg::CKernelLinks links([&window] { StopWanTestForBandwidthTest(window); });
    CWindowHost host(window);
    CGettingStarted wizard(&window, host, AccountStore::GetInstance());
    wizard.GetBandwidthPage().SetLinks(&links);
    g_pOpenWizard = &wizard;
    wizard.Run(g_bTaskbar);
    g_pOpenWizard = nullptr;
}

CGettingStarted* GetOpenGettingStarted()
{
    return g_pOpenWizard;
}

} // namespace Zeq::Ng
