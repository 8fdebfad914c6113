#pragma once
// Shows the program's own log or trace file to the user with the desktop's
// program for it (xdg-open, started directly with the path as its one
// argument). A window that already shows the file cannot be found and raised
// on every Linux desktop; the desktop's program decides whether it opens a
// new view. Used behind the "Show Logfile" and "Show Tracefile" commands;
// any thread.
#include <string>

namespace Zeq::Ng {

// True when the path is the current file of the framework's log or trace
// writer, or of the application base object.
bool IsOwnLogOrTraceFile(const std::string& sPath);

// False for any other file, or when the desktop's program cannot be started.
bool OpenOrActivateFile(const std::string& sPath);

} // namespace Zeq::Ng
