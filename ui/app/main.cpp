// The ZeriDarevo client program.
#include <QApplication>

#include "client/kernel/CommandLine.h"
#include "client/stores/controls/AppProfileStore.h"
#include "desktop/shell/MainDlg.h"
#include "framework/core/FrameworkContext.h"
#include "framework/core/LogTraceBase.h"
#include "framework/core/Zeq.h"
#include "framework/core/ZeqBase.h"
#include "ui/app/base/ApplicationServices.h"
#include "platform/ui/UiLoop.h"
#include "resources/ClientResources.h"
#include "ui/app/CallEngines.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/ClientFramework.h"
#include "ui/skin/SkinDocument.h"
#include "util/CrashHandler.h"
#include "util/CrashReportLines.h"
#include "util/FileVersion.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = R"(usage: zeridarevo [--help | --version] [-SWITCH | -OPTION:VALUE]...
The ZeriDarevo soft-phone: its main window over the kernel. Logs go under
~/.local/state/ZeriDarevo.
  --help        this text
  --version     the client's version
  -minimized    starts without showing the window
  -novoipapi    starts no command service
  -Username:N   opens the log-on for that user
)";

// Makes the main window when the hidden owner dialog starts.
class CMainWindowFactory final : public Zeq::Ng::IMainWindowFactory
{
public:
    CMainWindowFactory(Zeq::Ng::IMainWindowLinks& links, Zeq::Ng::IProfileStore& profile)
        : m_links(links)
        , m_profile(profile)
    {
    }
    bool CreateMainWindow(Zeq::Platform::CWnd*) override
    {
        m_pWindow = std::make_unique<Zeq::Ng::CZeriDarevoDlg>(m_links, m_profile);
        return m_pWindow->Create(Zeq::Ng::CZeriDarevoDlg::kTemplateId, nullptr);
    }
    // Non-zero when the window could not start.
    int GetFatalExitCode() const
    {
        if (m_pWindow == nullptr)
            return 1;
        return m_pWindow->GetFatalExitCode() != 0 ? m_pWindow->GetFatalExitCode()
            : m_pWindow->GetSafeHwnd() == 0   ? 1
                                               : 0;
    }
    void DestroyWindow() { m_pWindow.reset(); }

private:
    Zeq::Ng::IMainWindowLinks& m_links;
    Zeq::Ng::IProfileStore& m_profile;
    std::unique_ptr<Zeq::Ng::CZeriDarevoDlg> m_pWindow;
};

} // namespace

int main(int argc, char** argv)
{
    using namespace Zeq::Ng;
    SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            // The program's own version block, as the crash report names it.
            CFileVersion version;
            const std::string sVersion = version.GetStringValue("ProductVersion");
            std::printf("ZeriDarevo %s\n", sVersion.empty() ? "(no version block)" : sVersion.c_str());
            return 0;
        }
    }
    // A crash is recorded and reported from here on; without the handler the
    // client still runs, only a crash goes unreported.
    std::string sCrashError;
    TCrashHandlerSettings crashSettings;
    if (!GetDefaultCrashHandlerSettings(
            std::vector<std::string>(argv, argv + argc), crashSettings, sCrashError)
        || !InstallCrashHandler(crashSettings, sCrashError)) {
        std::fprintf(stderr, "Crashes will not be reported: %s\n", sCrashError.c_str());
    }
    // The crash report carries the most recent log and trace lines.
    LogTrace::CLogTraceBase::SetLineObserver(&KeepLineForCrashReport);
    // The windows reach the application's shared functions through these
    // until main returns.
    CApplicationServices applicationServices;
    const CInstalledApplicationServices installedServices(applicationServices);
    CFrameworkContext& context = CFrameworkContext::GetInstance();
    CZeq& root = CZeq::GetInstance();
    std::string sError;
    if (!StartClientFramework(sError)) {
        std::fprintf(stderr, "The framework did not start: %s\n", sError.c_str());
        root.Exit();
        return 1;
    }
    CZeqBase::GetInstance().Log(
        "%s %s started", context.GetApplicationName().c_str(), context.GetVersionText().c_str());
    int iExitCode = 0;
    {
        QApplication application(argc, argv);
        Zeq::Platform::ApplyFixedLook();
        Zeq::Resources::InstallClientResources();
        SkinDocument::GetInstance().Load();
        CAppProfileStore profile;
        const CInstalledCallEngines engines;
        CMainWindowLinks links;
        CMainWindowFactory factory(links, profile);
        CMainDlg owner(&factory);
        if (!Zeq::Platform::AttachUiLoop() || !owner.CreateHidden()) {
            std::fprintf(stderr, "The windows could not be made\n");
            iExitCode = 1;
        } else if ((iExitCode = factory.GetFatalExitCode()) != 0) {
            std::fprintf(stderr, "The main window did not start\n");
        } else {
            iExitCode = Zeq::Platform::RunUiLoop();
        }
        factory.DestroyWindow();
        owner.DestroyWindow();
        links.Shutdown();
    }
    CZeqBase::Shutdown();
    root.Exit();
    if (const size_t uiThreads = CountProcessThreads(); uiThreads != 1) {
        std::fprintf(stderr, "%zu threads are still running after the framework's exit\n", uiThreads - 1);
        return 1;
    }
    return iExitCode;
}
