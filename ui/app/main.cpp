// The ZeriDarevo client program.
#include <QApplication>

#include "client/kernel/CommandLine.h"
#include "client/stores/controls/AppProfileStore.h"
#include "framework/core/LogTraceBase.h"
#include "platform/ui/UiLoop.h"
#include "ui/app/AppLinks.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoApp.h"
#include "ui/app/base/ClientFramework.h"
#include "ui/controls/DesktopLayeredWindows.h"
#include "util/CrashHandler.h"
#include "util/CrashReportLines.h"
#include "util/FileVersion.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = R"(usage: zeridarevo [--help | --version] [-SWITCH | -OPTION:VALUE]...
       zeridarevo --url callto:NUMBER
The ZeriDarevo soft-phone: its main window over the kernel. One instance runs
at a time: a later start hands its number over to it. Logs go under
~/.local/state/ZeriDarevo.
  --help          this text
  --version       the client's version
  --url callto:N  calls N in the running client (or starts it)
  -minimized      starts without showing the window
  -nosplash       starts without the splash
  -multistart     runs a copy beside a running instance
  -novoipapi      starts no command service
  -donotlogon     does not log on at start
  -rd             shows the count-down to the next log-on attempt while
                  reconnecting
  -Username:N     opens the log-on for that user
  -callto:N       hands N to the running instance to call
  -sms:N -smstext:TEXT  hands an SMS to the running instance
The loopback service (fake_service) in place of the service; every address
in 127.0.0.0/8:
  -bind:ADDRESS          the client's own address [127.0.0.20]
  -server:ADDRESS -port:N  the connection server
  -dns:ADDRESS[:PORT]    the service's DNS responder [127.0.0.14:53]
  -web:ADDRESS[:PORT]    the service's web host [127.0.0.13:80]
  -proxy:ADDRESS[:PORT]  the transport's proxy [127.0.0.2:443]
  -ca:FILE               the service's test CA (its "ca" line)
)";

} // namespace

// Returns 0 after printing the help or the version, 1 when threads outlive the framework, and
// otherwise the exit code of the UI loop or of the failed start.
int main(int argc, char** argv)
{
    using namespace Zeq::Ng;
    // Copied before QApplication exists, because Qt may remove the arguments it recognises from
    // argc and argv. The program's own name is left out here, while the crash handler's copy below
    // keeps it.
    SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Looks through all arguments, so these two work after other switches too, and the first one
    // found decides. Both return before the crash handler and QApplication are set up, so they
    // need no display.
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
    // The handler is installed only if the settings could be had. Both calls share sCrashError, so
    // the message gives the reason of whichever failed.
    if (!GetDefaultCrashHandlerSettings(
            std::vector<std::string>(argv, argv + argc), crashSettings, sCrashError)
        || !InstallCrashHandler(crashSettings, sCrashError)) {
        std::fprintf(stderr, "Crashes will not be reported: %s\n", sCrashError.c_str());
    }
    // The crash report carries the most recent log and trace lines.
    LogTrace::CLogTraceBase::SetLineObserver(&KeepLineForCrashReport);
    int iExitCode = 0;
    {
        // Created first in this block and so destroyed last, after the objects below that depend
        // on it. The block closes before the threads are counted, so what these destructors end is
        // not reported as left running.
        QApplication application(argc, argv);
        Zeq::Platform::ApplyFixedLook();
        Zeq::Platform::LetIdlePoolWorkersEnd();
        // Closing the main window leaves the program in the tray.
        QApplication::setQuitOnLastWindowClosed(false);
        // Pop-ups fade while a compositing manager runs.
        CDesktopLayeredWindows layeredWindows({});
        // Registers the address of a local object; it is taken back with nullptr below, before the
        // object goes out of scope.
        SetLayeredWindows(&layeredWindows);
        CAppProfileStore profile;
        CMainWindowLinks windowLinks;
        // The callback holds windowLinks by reference, which works because windowLinks is declared
        // earlier and outlives links.
        CAppLinks links(windowLinks, profile, [&windowLinks] { windowLinks.Shutdown(); });
        CZeriDarevoApp app(links);
        Zeq::Platform::QuitUiLoopOnSignals([&app] { return app.EndOnSignal(); });
        if (app.InitInstance()) {
            iExitCode = Zeq::Platform::RunUiLoop();
        } else {
            // The loop is not entered when the start fails. A start that ends without a failure
            // text prints nothing and just passes its code on.
            iExitCode = app.GetExitCode();
            if (!app.GetFailure().empty())
                std::fprintf(stderr, "%s\n", app.GetFailure().c_str());
        }
        // Runs after a failed InitInstance too, not only after the loop.
        app.ExitInstance();
        SetLayeredWindows(nullptr);
    }
    // A thread just joined can still be listed for a moment while the kernel
    // finishes its exit: only one that stays listed is left running.
    std::vector<std::string> threads = OtherThreadNames();
    // Waits at most 40 times 50 ms, 2 seconds in all, and not at all when the first look finds no
    // other thread.
    for (int i = 0; i < 40 && !threads.empty(); ++i) {
        ::usleep(50'000);
        threads = OtherThreadNames();
    }
    if (!threads.empty()) {
        std::string sNames;
        for (const std::string& sName : threads)
            sNames += (sNames.empty() ? "" : ", ") + sName;
        std::fprintf(stderr, "%zu threads are still running after the framework's exit: %s\n", threads.size(),
            sNames.c_str());
        // Replaces iExitCode, so threads left running turn even a successful run into a failed
        // one.
        return 1;
    }
    return iExitCode;
}
