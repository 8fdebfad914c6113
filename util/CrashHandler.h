#pragma once
// The crash handler: when the program faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP, SIGSYS), a signal handler writes a crash record (see
// CrashRecord.h) created 0600 in the record folder, starts the crash
// reporter as a separate process with the record's path and the client's
// own arguments, and lets the process end by the signal. Everything the
// handler needs is prepared at installation, so the handler itself only
// makes async-signal-safe calls. The reporter asks the user, reports,
// uploads and restarts (CrashReporter.h).
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

struct TCrashHandlerSettings
{
    std::string sRecordFolder;
    std::string sReporterPath;
    // The client's command line, program first; the reporter restarts it.
    std::vector<std::string> clientArguments;
    std::string sProductName;
    std::string sProductVersion;
    int iMajor = 0;
    int iMinor = 0;
    int iBuild = 0;
};

// The settings of this program: records in the state folder, the reporter
// "zdcrashreporter" beside the executable, names and version numbers from
// the version block. False, with the reason, when a folder is missing.
bool GetDefaultCrashHandlerSettings(
    const std::vector<std::string>& clientArguments, TCrashHandlerSettings& settings, std::string& sError);

// Installs the handler for the whole life of the process (and an alternate
// signal stack for the calling thread, so a stack overflow there is caught
// too). Call once, early, on the main thread; false, with the reason, when
// a folder or the reporter is missing.
bool InstallCrashHandler(const TCrashHandlerSettings& settings, std::string& sError);

// The account with which the client last began to connect; the record
// carries it for the report's names. Any thread.
void SetCrashConnectUserName(std::string_view sUserName);
// The name a record written now would carry.
std::string GetCrashConnectUserName();

// The file name of the record that a crash of process iPid writes.
std::string GetCrashRecordName(long iPid);

} // namespace Zeq::Ng
