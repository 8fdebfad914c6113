#pragma once
// The pieces of a crash report: the dump file names, the crash request to
// the report host and its reply, the checks of the upload target the reply
// names, and the restart of the client. Stateless; any thread.
#include "platform/LocalTime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

// Keeps letters, digits and "._@-"; every other byte becomes '_', so a name
// from outside cannot change the folder or the form of a file name.
std::string ReduceToSafeNameCharacters(std::string_view sText);

// "_" and the account when one began to connect, else the system user's
// name, else "Unknown"; reduced to safe characters.
std::string GetCrashUserPart(const std::string& sConnectUserName);
// The host name, or "Unknown"; reduced to safe characters.
std::string GetCrashComputerName();
// The first IPv4 address of this computer's name as "%d.%d.%d.%d", or
// "Unresolved".
std::string GetLocalIpAddressText();

struct TCrashNameParts
{
    std::string sProductName;
    std::string sProductVersion;
    std::string sUser;
    std::string sComputer;
    std::string sAddress;
    Platform::TLocalTime time;
};

struct TCrashRecord;

// A record's name parts: its product, version and account, the machine's
// name and address as given, and its time, up to the end of the year 9999.
TCrashNameParts CrashNamePartsOf(const TCrashRecord& record, const std::string& sComputer, const std::string& sAddress);

// "%s(%s) %s@%s(%s) (%d-%.2d-%.2d %.2d.%.2d).dmp", each text part reduced
// to safe name characters and blanks.
std::string MakeCrashShortName(const TCrashNameParts& parts);

// Percent-encodes everything but letters, digits and "-._~", with
// lower-case hex digits.
std::string UrlEncode(std::string_view sText);

// The info text as the report shows it: line feeds become "%0a", then
// carriage returns "%0d".
std::string MarkInfoLineBreaks(std::string_view sInfo);

// The report host address followed by
// "/applicationcrash.aspx?v=2&error=%s&info=%s", "&dump=yes" or "&dump=no"
// and the program's version numbers; the values URL-encoded.
std::string BuildCrashRequestUrl(const std::string& sReportHostUrl, const std::string& sShortName,
    const std::string& sInfo, bool bDumpSaved, int iMajor, int iMinor, int iBuild);

// Reads the reply's "FTPSVR=" and "FTPDIR=" lines (keys without regard to
// case, a later line overrides an earlier one, the line break removed);
// leaves a value that no line names as it was.
void ReadCrashReply(std::string_view sReply, std::string& sServer, std::string& sDirectory);

// The upload goes only to a host of the configured list (without regard to
// case) and into a folder that is empty, "." or one plain name.
bool CheckUploadTarget(const std::string& sServer, const std::string& sDirectory,
    const std::vector<std::string>& allowedHosts, std::string& sError);

// A dump of this size or more is never uploaded.
inline constexpr int64_t kMaxCrashUploadSize = 500000;

// The report line that says why the dump is not uploaded: no server named,
// no dump saved, its file status unreadable, or its size kMaxCrashUploadSize
// or more. Empty when it may be uploaded.
std::string GetUploadRefusal(bool bDumpSaved, const std::string& sServer, const std::string& sDumpPath);

// The remote name alone for an empty folder, else "%s/%s".
std::string MakeRemotePath(const std::string& sDirectory, const std::string& sRemoteName);

// The restart's command line: the program, the switches of the crashed
// client that a restart forwards (its log-on account and password never),
// and "-pid:" with the crashed process id.
std::vector<std::string> BuildCrashRestartArguments(
    const std::vector<std::string>& clientArguments, int64_t iPid);

// A client that crashed within a minute of its start, which itself came from
// a crash restart of the last two minutes, is not started again.
inline constexpr int64_t kStartupCrashMs = 60000;
inline constexpr int64_t kRestartLoopWindowSeconds = 120;
bool IsCrashRestartLoop(int64_t iLastRestartTime, int64_t iCrashTime, int64_t iUptimeMs);

} // namespace Zeq::Ng
