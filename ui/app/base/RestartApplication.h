#pragma once
// Starting the program again with the present command line's switches and
// options forwarded: the new instance gets "-pid:<this process>" and waits
// for this one to end (or ends it) before it runs. This instance goes on
// running; its main window ends it through the normal shut-down.
// Called on the user-interface thread.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

struct TRestartCommand
{
    // The parameters as one text, every item after a space.
    std::string sParameters;
    // The same items as arguments; a value keeps its spaces.
    std::vector<std::string> arguments;
};

// In order: "-" and sExtraSwitch when it is not empty; the forwarded
// switches present on the command line ("minimized" only without
// bShowWindow); the forwarded options present, as "-name:value";
// "-pid:<uiPid>"; "-donotlogon" with bNoLogon. Nothing else of the command
// line goes along, the log-on account included.
TRestartCommand BuildRestartCommand(bool bShowWindow, const std::string& sExtraSwitch, bool bNoLogon, uint32_t uiPid);

// True when the new process started. The shell-style result code (above 32
// when started) goes to *piShellResult when given. bElevate asks for more
// rights, which are not granted here: false with a code of 32 or less.
bool RestartApplication(bool bShowWindow, bool bElevate, const std::string& sExtraSwitch, int* piShellResult,
    bool bNoLogon);

} // namespace Zeq::Ng
