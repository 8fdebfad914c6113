/*
 * Composes the command line for a new copy of the program from the present one and starts that
 * copy. Forwarding works by list: a name that is in neither table is dropped, and the order of the
 * tables is the order of the result. Each item goes into a text and into an argument vector, which
 * have to stay in step; only the vector is used for the start.
 */
#include "ui/app/base/RestartApplication.h"

#include "client/kernel/CommandLine.h"
#include "platform/instance/InstanceProcess.h"

#include <algorithm>
#include <unistd.h>

namespace Zeq::Ng {

namespace {

constexpr const char* kForwardedSwitches[] = {"https", "tcp", "multistart", "nosplash", "editskin", "skinedit",
    "novoipapi", "skypeapi", "minimized", "wavetrace", "rd", "voipapitrace", "forcechat", "delaystart"};
// Then the loopback service's, so that a restart stays on the same service.
constexpr const char* kForwardedOptions[] = {"Server", "Server0", "Server1", "port", "gateway", "node", "wan", "rv",
    "bind", "dns", "web", "proxy", "ca", "servicename", "updatekey"};

// The vector keeps an item whole, whereas in the text "-Server0:a b" looks like two items.
void AddItem(TRestartCommand& command, const std::string& sItem)
{
    command.sParameters += " " + sItem;
    command.arguments.push_back(sItem);
}

} // namespace

TRestartCommand BuildRestartCommand(bool bShowWindow, const std::string& sExtraSwitch, bool bNoLogon, uint32_t uiPid)
{
    TRestartCommand command;
    if (!sExtraSwitch.empty()) {
        // The extra text may hold more than one switch ("DoLiveUpdate=5 -elevated").
        command.sParameters += " -" + sExtraSwitch;
        // Only the first switch gets its "-" here; later ones bring their own. "DoLiveUpdate=5
        // -elevated" becomes "-DoLiveUpdate=5" and "-elevated".
        const std::string sItems = "-" + sExtraSwitch;
        for (size_t uiStart = 0; uiStart < sItems.size();) {
            // The last item has no space after it; npos is cut to the size, so the next start lies
            // past the end and the loop stops.
            const size_t uiEnd = std::min(sItems.find(' ', uiStart), sItems.size());
            if (uiEnd > uiStart)
                command.arguments.push_back(sItems.substr(uiStart, uiEnd - uiStart));
            // Steps over one space; a doubled space yields an empty piece, which the test above
            // leaves out.
            uiStart = uiEnd + 1;
        }
    }
    for (const char* pszSwitch : kForwardedSwitches) {
        if (HasCommandLineSwitch(pszSwitch) && (!bShowWindow || std::string(pszSwitch) != "minimized"))
            AddItem(command, std::string("-") + pszSwitch);
    }
    for (const char* pszOption : kForwardedOptions) {
        std::string sValue;
        // Values are joined with ":" whatever separator was given, so "-gateway=1" goes on as
        // "-gateway:1".
        if (GetCommandLineOption(pszOption, sValue))
            AddItem(command, std::string("-") + pszOption + ":" + sValue);
    }
    AddItem(command, "-pid:" + std::to_string(uiPid));
    if (bNoLogon)
        AddItem(command, "-donotlogon");
    return command;
}

bool RestartApplication(bool bShowWindow, bool bElevate, const std::string& sExtraSwitch, int* piShellResult,
    bool bNoLogon)
{
    const TRestartCommand command
        = BuildRestartCommand(bShowWindow, sExtraSwitch, bNoLogon, static_cast<uint32_t>(getpid()));
    int iShellResult = 0;
    std::string sError;
    const bool bStarted = Platform::StartOwnProgram(command.arguments, bElevate, iShellResult, sError);
    // Written on failure as well, so the caller can read the code when the result is false.
    if (piShellResult != nullptr)
        *piShellResult = iShellResult;
    return bStarted;
}

} // namespace Zeq::Ng
