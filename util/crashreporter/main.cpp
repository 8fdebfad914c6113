// The crash reporter program, started by the crash handler of a crashed
// client as: zdcrashreporter --record <path> -- <client command line>.
// Its settings live under the application's registry key, in "CrashReport".
#include "platform/registry/RegKey.h"
#include "platform/registry/RegistryTypes.h"
#include "util/CrashReporter.h"
#include "util/LabelSettings.h"
#include "util/StringHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Zeq::Ng;
namespace Registry = Zeq::Platform::Registry;

namespace {

// Until the problem-report dialog answers, the user cannot agree, so
// nothing leaves the machine; the client still restarts.
class CNoDialogConsent : public ICrashReportConsent
{
public:
    TCrashConsent AskForConsent(const std::string&) override { return TCrashConsent {}; }
};

bool ReadText(const Registry::CRegKey& key, const char* pszName, std::string& sValue)
{
    uint32_t uiType = 0;
    std::string sData;
    if (key.QueryValue(pszName, &uiType, &sData) != 0 || uiType != Registry::REG_SZ)
        return false;
    sValue = sData.substr(0, sData.find('\0'));
    return true;
}

// Values that are present replace the defaults; the secrets are never printed.
void ReadSettings(TCrashReporterSettings& settings)
{
    Registry::CRegKey key;
    const std::string sPath = "Software\\" + GetCompanyName() + "\\" + GetProductName() + "\\CrashReport";
    if (Registry::CRegKey::Hive(Registry::EHive::eCurrentUser).Open(sPath, key) != 0)
        return;
    std::string sHosts;
    if (ReadText(key, "UploadHosts", sHosts)) {
        settings.uploadHosts.clear();
        SplitString(sHosts, ",", settings.uploadHosts);
    }
    ReadText(key, "ReportHostUrl", settings.sReportHostUrl);
    ReadText(key, "SftpUser", settings.upload.sUser);
    ReadText(key, "SftpPassword", settings.upload.sPassword);
    ReadText(key, "SftpPrivateKey", settings.upload.sPrivateKey);
    ReadText(key, "SftpKeyPassphrase", settings.upload.sKeyPassphrase);
    ReadText(key, "SftpHostKey", settings.upload.sHostKey);
    std::string sPort;
    if (ReadText(key, "SftpPort", sPort))
        settings.upload.iPort = std::atoi(sPort.c_str());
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

    CNoDialogConsent consent;
    CCrashReporter reporter(settings, consent);
    TCrashReportResult result;
    if (!reporter.Run(sRecordPath, clientArguments, result, sError)) {
        std::fprintf(stderr, "zdcrashreporter: %s\n", sError.c_str());
        return 1;
    }
    if (!result.sRestartError.empty())
        std::fprintf(stderr, "%s\n", result.sRestartError.c_str());
    return 0;
}
