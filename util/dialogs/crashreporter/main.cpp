// The crash reporter program, started by the crash handler of a crashed
// client as: zdcrashreporter --record <path> -- <client command line>.
// Its settings live in the section "CrashReport" of the application's
// registry key. With a display it asks the user through the problem
// report; without one nobody can agree, so nothing leaves the machine.
#include <QApplication>

#include "platform/ui/UiLoop.h"
#include "resources/ClientResources.h"
#include "util/CrashReporter.h"
#include "util/dialogs/ProblemReportDlg.h"
#include "util/Registry.h"
#include "util/StringHelpers.h"
#include "util/UsageStatistics.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Zeq::Ng;

namespace {

// Without a display the user cannot agree, so nothing leaves the machine;
// the client still restarts.
class CNoDialogConsent : public ICrashReportConsent
{
public:
    TCrashConsent AskForConsent(const TCrashConsentRequest&) override { return TCrashConsent {}; }
};

constexpr const char* kSection = "CrashReport";

// Values that are present replace the defaults; the secrets are never printed.
void ReadSettings(TCrashReporterSettings& settings)
{
    std::string sHosts;
    if (AppRegReadString(kSection, "UploadHosts", sHosts)) {
        settings.uploadHosts.clear();
        SplitString(sHosts, ",", settings.uploadHosts);
    }
    AppRegReadString(kSection, "ReportHostUrl", settings.sReportHostUrl);
    AppRegReadString(kSection, "SftpUser", settings.upload.sUser);
    AppRegReadString(kSection, "SftpPassword", settings.upload.sPassword);
    AppRegReadString(kSection, "SftpPrivateKey", settings.upload.sPrivateKey);
    AppRegReadString(kSection, "SftpKeyPassphrase", settings.upload.sKeyPassphrase);
    AppRegReadString(kSection, "SftpHostKey", settings.upload.sHostKey);
    int32_t iPort = 0;
    if (AppRegReadInt(kSection, "SftpPort", iPort) && iPort > 0 && iPort < 65536)
        settings.upload.iPort = iPort;
}

} // namespace

int main(int argc, char** argv)
{
    std::string sRecordPath;
    std::vector<std::string> clientArguments;
    for (int i = 1; i < argc; ++i) {
        const std::string sArgument = argv[i];
        if (sArgument == "--record" && i + 1 < argc) {
            sRecordPath = argv[++i];
        } else if (sArgument == "--") {
            clientArguments.assign(argv + i + 1, argv + argc);
            break;
        }
    }
    if (sRecordPath.empty()) {
        std::fprintf(stderr, "usage: zdcrashreporter --record <path> -- <client command line>\n");
        return 2;
    }

    std::string sError;
    TCrashReporterSettings settings;
    if (!GetDefaultCrashReporterSettings(settings, sError)) {
        std::fprintf(stderr, "zdcrashreporter: %s\n", sError.c_str());
        return 1;
    }
    ReadSettings(settings);

    CUsageStatistics statistics;
    statistics.Load();
    statistics.Increment(eUsageCrashes);

    const bool bDisplay = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    std::unique_ptr<QApplication> pApplication;
    std::unique_ptr<ICrashReportConsent> pConsent;
    if (bDisplay) {
        pApplication = std::make_unique<QApplication>(argc, argv);
        Zeq::Platform::ApplyFixedLook();
        Zeq::Resources::InstallClientResources();
        pConsent = std::make_unique<CProblemReportDlg>();
    } else {
        pConsent = std::make_unique<CNoDialogConsent>();
    }
    CCrashReporter reporter(settings, *pConsent);
    TCrashReportResult result;
    if (!reporter.Run(sRecordPath, clientArguments, result, sError)) {
        std::fprintf(stderr, "zdcrashreporter: %s\n", sError.c_str());
        return 1;
    }
    if (!result.sRestartError.empty())
        std::fprintf(stderr, "%s\n", result.sRestartError.c_str());
    return 0;
}
