// The ZeriDarevo client program.
#include "framework/core/FrameworkContext.h"
#include "framework/core/LogTraceBase.h"
#include "framework/core/Zeq.h"
#include "framework/core/ZeqBase.h"
#include "ui/app/base/ApplicationServices.h"
#include "ui/app/base/ClientFramework.h"
#include "util/CrashHandler.h"
#include "util/CrashReportLines.h"
#include "util/FileVersion.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = R"(usage: zeridarevo [--help | --version]
The ZeriDarevo soft-phone. For now it starts the framework and its idle
services with the client's settings, writes its log under
~/.local/state/ZeriDarevo and exits; it does not log on or show windows yet.
  --help     this text
  --version  the client's version
)";

} // namespace

int main(int argc, char** argv)
{
    using namespace Zeq::Ng;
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
    const bool bTimers = CheckFrameworkTimers(10, 10000);
    if (!bTimers) {
        CZeqBase::GetInstance().Log("The framework's timers did not fire");
    }
    CZeqBase::Shutdown();
    root.Exit();
    if (!bTimers) {
        std::fprintf(stderr, "The framework's timers did not fire\n");
        return 1;
    }
    if (const size_t uiThreads = CountProcessThreads(); uiThreads != 1) {
        std::fprintf(stderr, "%zu threads are still running after the framework's exit\n", uiThreads - 1);
        return 1;
    }
    return 0;
}
