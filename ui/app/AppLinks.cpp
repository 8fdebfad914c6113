/*
 * Connects the application object's start-up and shut-down steps to the process-wide framework,
 * log, skin, windows and broadcasts. CPrivate owns what has to live between the steps: the window
 * factory, the hidden owner, the services and the splash. InstallServices has to come before
 * CreateOwner, since the main window made there starts the kernel and needs the call engines in
 * place. On the way down DestroyOwner removes the windows and then shuts the kernel down,
 * RemoveServices withdraws the process-wide pointers, and StopFramework ends the log that the
 * other steps write to.
 */
#include "ui/app/AppLinks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <cstdlib>
#include <thread>

#include "client/kernel/AccountStore.h"
#include "client/kernel/ErrorReport.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "desktop/shell/MainDlg.h"
#include "desktop/shell/SplashController.h"
#include "desktop/translation/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "framework/core/FrameworkContext.h"
#include "framework/core/LogTrace.h"
#include "framework/core/Zeq.h"
#include "framework/core/ZeqBase.h"
#include "platform/Folders.h"
#include "platform/StaleTemporaries.h"
#include "platform/TickSource.h"
#include "platform/instance/Broadcast.h"
#include "platform/instance/InstanceProcess.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiLoop.h"
#include "platform/ui/session/PowerSession.h"
#include "platform/winmsg/WindowMessages.h"
#include "resources/ClientResources.h"
#include "ui/app/AppOptions.h"
#include "ui/app/CallEngines.h"
#include "ui/app/ErrorReportFacts.h"
#include "ui/app/ErrorReportMail.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/ApplicationServices.h"
#include "ui/app/base/ClientFramework.h"
#include "ui/app/base/LoopbackService.h"
#include "ui/app/base/StartupCommandLine.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/skin/SkinDocument.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"
#include "util/SecondStart.h"
#include "util/UsageStatistics.h"

namespace Zeq::Ng {

namespace {

// The program's own address on the loopback service, beside the demo
// contacts' .21 and .22.
constexpr const char* kLoopbackBind = "127.0.0.20";
constexpr uint16_t kBuiltInSplash = 812;

// Makes the main window when the hidden owner dialog starts.
class CMainWindowFactory final : public IMainWindowFactory
{
public:
    // Keeps references only; both objects must outlive the factory.
    CMainWindowFactory(IMainWindowLinks& links, IProfileStore& profile)
        : m_links(links)
        , m_profile(profile)
    {
    }
    bool CreateMainWindow(Platform::CWnd*) override
    {
        m_pWindow = std::make_unique<CZeriDarevoDlg>(m_links, m_profile);
        // On failure the window object is kept, so that GetFatalExitCode can still ask it for its
        // own exit code.
        if (!m_pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr))
            return false;
        m_pWindow->StartDesktopSession(Platform::CreateLogindPowerSession({}, {}), GetLabelName());
        return true;
    }
    // Non-zero when the window could not start.
    int GetFatalExitCode() const
    {
        // No window object means that CreateMainWindow was never reached.
        if (m_pWindow == nullptr)
            return 1;
        // The window's own code goes first; without one, a missing window handle still counts as
        // failure 1, and 0 means the window is up.
        return m_pWindow->GetFatalExitCode() != 0 ? m_pWindow->GetFatalExitCode()
            : m_pWindow->GetSafeHwnd() == 0   ? 1
                                               : 0;
    }
    Platform::HWND GetWindow() const { return m_pWindow ? m_pWindow->GetSafeHwnd() : Platform::kNoWindow; }
    void DestroyWindow() { m_pWindow.reset(); }

private:
    IMainWindowLinks& m_links;
    IProfileStore& m_profile;
    std::unique_ptr<CZeriDarevoDlg> m_pWindow;
};

} // namespace

// The warning is meant for headers: in a batch of sources (zd_batches)
// this file's own types count as a header's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
class CAppLinks::CPrivate
{
public:
    CPrivate(IMainWindowLinks& links, IProfileStore& profile, std::function<void()> shutdownKernel)
        : factory(links, profile)
        , profile(profile)
        , owner(&factory)
        , services(&owner)
        , shutdownKernel(std::move(shutdownKernel))
    {
    }

    // The order matters: owner takes the factory's address and services the owner's, so each is
    // built after what it points to and destroyed before it.
    CMainWindowFactory factory;
    IProfileStore& profile;
    CMainDlg owner;
    CApplicationServices services;
    std::function<void()> shutdownKernel;
    CSplashController splash;
    CUsageStatistics statistics;
    // Empty until InstallServices fills them, so that RemoveServices can end them at a chosen
    // moment rather than in the destructor.
    std::optional<CInstalledCallEngines> callEngines;
    std::optional<CErrorReportMail> errorReports;
    // The handle given to the broadcast receiver, kept so that DestroyOwner takes out the same
    // one.
    Platform::HWND hReceiving = Platform::kNoWindow;
};
#pragma GCC diagnostic pop

CAppLinks::CAppLinks(IMainWindowLinks& mainWindowLinks, IProfileStore& profile, std::function<void()> shutdownKernel)
    : m_p(std::make_unique<CPrivate>(mainWindowLinks, profile, std::move(shutdownKernel)))
{
}

// Defined here because the unique_ptr needs the complete CPrivate to delete it.
CAppLinks::~CAppLinks() = default;

void CAppLinks::PrepareBaseLog()
{
    // Bare names: beside the framework's log and trace in the state folder.
    CZeqBase& base = CZeqBase::GetInstance();
    base.SetTraceFileName(GetProductName() + ".trc");
    base.SetLogFileName(GetProductName() + ".log");
    base.SetContinuationMode(CZeqBase::eContinuationIndented);
    base.SetTraceThreadIds(true);
    base.SetTraceEnabled(false, false, false);
}

bool CAppLinks::ChooseService(std::string& sError)
{
    // Without loopback options the left side decides: the result is true and sError stays
    // untouched.
    return !HasLoopbackServiceOptions() || PointAtLoopbackService(kLoopbackBind, sError);
}

bool CAppLinks::StartFramework(std::string& sError)
{
    if (!StartClientFramework(sError))
        return false;
    const CFrameworkContext& context = CFrameworkContext::GetInstance();
    CZeqBase::GetInstance().Log(
        "%s %s started", context.GetApplicationName().c_str(), context.GetVersionText().c_str());
    return true;
}

void CAppLinks::SwitchTracesOff()
{
    // Two separate writers: the base object's tracing and the framework's.
    CZeqBase::GetInstance().SetTraceEnabled(false, false, false);
    LogTrace::CLogTrace::GetInstance().GetTrace().SetEnabled(false, false);
}

void CAppLinks::EnterExecutableFolder()
{
    std::string sPath;
    std::string sError;
    // Keeps the trailing slash, so "/opt/zeq/client" gives "/opt/zeq/" and a program in the root
    // folder gives "/" instead of an empty path. A failure is only logged and the start goes on.
    if (!Platform::GetOwnExecutablePath(sPath, sError) || ::chdir(sPath.substr(0, sPath.rfind('/') + 1).c_str()) != 0)
        CZeqBase::GetInstance().Log("The program's folder is not the current folder: %s", sError.c_str());
}

void CAppLinks::SeedRandom()
{
    // The process id makes two instances started in the same tick differ.
    std::srand(Platform::GetTickCount() ^ static_cast<unsigned>(::getpid()));
}

Platform::CNamedMutex::EWait CAppLinks::WaitForMutex(Platform::CNamedMutex& mutex, uint32_t uiTimeoutMs)
{
    return mutex.Wait(uiTimeoutMs);
}

void CAppLinks::Sleep(uint32_t uiMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(uiMs));
}

void CAppLinks::ReportError(const std::string& sSubject, const std::string& sText)
{
    // The text goes in as an argument of "%s", so percent signs inside it are not read as format
    // directives.
    SendErrorReport(true, false, "", sSubject, "%s", sText);
}

void CAppLinks::WriteHandOverValue(const std::string& sName, const std::string& sValue)
{
    // The qualifier is needed: the bare name would find this method and call itself without end.
    Ng::WriteHandOverValue(sName, sValue);
}

void CAppLinks::BroadcastMessage(const std::string& sName, const std::string& sValue)
{
    // A failed broadcast is logged and not reported to the caller.
    if (std::string sError; !Platform::BroadcastRegisteredMessage(sName, 0, 0, sValue, sError))
        CZeqBase::GetInstance().Log("\"%s\" reached no other instance: %s", sName.c_str(), sError.c_str());
}

void CAppLinks::SignalSecondStart()
{
    SecondApplicationStartDetector::Signal(GetLabelName());
}

bool CAppLinks::EndOldInstance(uint32_t uiPid, std::string& sError)
{
    return Platform::TerminateInstanceProcess(uiPid, sError);
}

int CAppLinks::GetColorDepth()
{
    return Platform::GetScreenColorDepth();
}

void CAppLinks::ShowMessageBox(const std::string& sText, const std::string& sCaption, Platform::UINT uiStyle)
{
    AppMessageBox(nullptr, sText, sCaption.c_str(), uiStyle);
}

void CAppLinks::LimitTraceFile(uint64_t uiMaxBytes)
{
    const std::string sPath = LogTrace::CLogTrace::GetInstance().GetTrace().GetFilePath();
    struct stat status {};
    // A missing file fails stat and is left at that; a file of exactly the limit stays.
    if (::stat(sPath.c_str(), &status) == 0 && static_cast<uint64_t>(status.st_size) > uiMaxBytes)
        ::unlink(sPath.c_str());
}

void CAppLinks::ClearStaleTemporaries()
{
    // The data folder holds the users' folders, the config folder the keys.
    for (const auto& [eFolder, iDepth] : {std::pair {Platform::EFolder::Data, 1}, {Platform::EFolder::Config, 0}}) {
        std::string sFolder;
        std::string sError;
        std::vector<std::string> removed;
        // A folder that cannot be found is skipped, and the other one is still cleared.
        if (Platform::GetFolderPath(eFolder, sFolder, sError))
            Platform::RemoveStaleTemporaries(sFolder, iDepth, removed);
        for (const std::string& sPath : removed)
            CZeqBase::GetInstance().Log("Removed %s, left by a save that did not end", sPath.c_str());
    }
}

void CAppLinks::InstallServices()
{
    Resources::InstallClientResources();
    SkinDocument::GetInstance().Load();
    InstallTranslatedStrings(GetTranslator());
    SetAccountStore(&AccountStore::GetInstance());
    // The pointer leads into m_p, so RemoveServices has to withdraw it before this object goes.
    SetApplicationServices(&m_p->services);
    // Before the main window starts the kernel, after its last step.
    m_p->callEngines.emplace();
    TErrorReportMailSettings mailSettings;
    mailSettings.sHostUrl = GetSecureReportHostUrl();
    m_p->errorReports.emplace(
        mailSettings,
        [&profile = m_p->profile] { return profile.GetProfileInt(kPrivacySection, kSendErrorReports, 0) == 1; },
        GatherErrorReportFacts);
    // Set only after the object exists. It points into the optional, so emplacing or resetting
    // that while the sink is installed would leave the pointer dangling.
    SetErrorReportSink(&*m_p->errorReports);
}

void CAppLinks::RemoveServices()
{
    // Reports under way end before what they read goes.
    SetErrorReportSink(nullptr);
    m_p->errorReports.reset();
    m_p->callEngines.reset();
    SetApplicationServices(nullptr);
    SetAccountStore(nullptr);
    // Replaces the translator's strings, so that texts needed after this point come from the
    // English table.
    InstallStringTable(GetEnglishStringTable());
}

bool CAppLinks::StartBroadcastReceiver(std::string& sError)
{
    // The messages later starts send this instance's main window.
    CZeriDarevoDlg::GetProtocolMessage();
    // The results are dropped here and in the neighbouring calls; they run for their effect,
    // before the receiver starts.
    CZeriDarevoDlg::GetProtocolMessageV2();
    CZeriDarevoDlg::GetStopForSetupMessage();
    Platform::RegisterWindowMessage(GetProductName() + "SecondApplicationStart");
    return Platform::CBroadcastReceiver::GetInstance().Start(sError);
}

void CAppLinks::StopBroadcastReceiver()
{
    Platform::CBroadcastReceiver::GetInstance().Stop();
}

void CAppLinks::ShowSplash(const std::string& sVersionLine, uint32_t uiDisplayMs)
{
    CSplashController& splash = m_p->splash;
    splash.AddText(10, 10, sVersionLine);
    Platform::HBITMAP hBitmap = nullptr;
    // Both the result and the handle are checked, so a skin without a usable picture falls back to
    // the built-in one.
    if (SkinDocument::GetInstance().LoadSkinImage("Splash.bmp", &hBitmap) && hBitmap != nullptr)
        splash.ShowBitmap(hBitmap, static_cast<int32_t>(uiDisplayMs), false);
    else
        splash.ShowResource(kBuiltInSplash, static_cast<int32_t>(uiDisplayMs), false);
    splash.Show();
}

bool CAppLinks::CreateOwner(int& iExitCode)
{
    if (!Platform::AttachUiLoop() || !m_p->owner.CreateHidden()) {
        iExitCode = 1;
        return false;
    }
    // The hidden owner can start although its main window did not, so the factory is asked
    // separately. On failure the window is not added to the receiver.
    iExitCode = m_p->factory.GetFatalExitCode();
    if (iExitCode != 0)
        return false;
    m_p->hReceiving = m_p->factory.GetWindow();
    Platform::CBroadcastReceiver::GetInstance().AddWindow(m_p->hReceiving);
    return true;
}

void CAppLinks::DestroyOwner()
{
    // Taken out while the window still exists, so that no broadcast is sent on to a destroyed one.
    Platform::CBroadcastReceiver::GetInstance().RemoveWindow(m_p->hReceiving);
    m_p->hReceiving = Platform::kNoWindow;
    m_p->splash.Hide();
    m_p->factory.DestroyWindow();
    m_p->owner.DestroyWindow();
    // Runs after both windows are gone, because they use the kernel until then; an empty function
    // is allowed and skipped.
    if (m_p->shutdownKernel)
        m_p->shutdownKernel();
}

bool CAppLinks::EndSession()
{
    // Posted, not sent: the call returns before the window has handled the message. The 1 in
    // wParam says that the session is really ending.
    return Platform::PostMessage(m_p->factory.GetWindow(), Platform::WM_ENDSESSION, 1, 0);
}

std::string CAppLinks::GetSettingsNotice()
{
    return SettingsReplacedNotice(Platform::Registry::CRegistryStore::GetUserStore());
}

void CAppLinks::CountStart()
{
    // Loaded first, so that the increment adds to the stored count.
    m_p->statistics.Load();
    m_p->statistics.Increment(eUsageStarts);
}

void CAppLinks::StopFramework()
{
    // Nothing in this class that logs through CZeqBase may be called after this.
    CZeqBase::Shutdown();
    CZeq::GetInstance().Exit();
}

} // namespace Zeq::Ng
