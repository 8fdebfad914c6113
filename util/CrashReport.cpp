/*
 * Builds the texts and decisions around a crash report, without keeping state between calls.
 * CrashNamePartsOf turns a parsed record into the parts that MakeCrashShortName joins into a dump
 * name, and BuildCrashRequestUrl puts such a name into the request. ReadCrashReply takes the
 * upload host and folder from the server's answer, which CheckUploadTarget compares with the
 * allowed hosts and MakeRemotePath joins to a file name. The last two functions prepare the
 * client's restart and detect a client that keeps crashing at startup.
 */
#include "util/CrashReport.h"

#include "platform/Files.h"
#include "util/CrashRecord.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <netdb.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Ng {

namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char can hold for bytes from 0x80 up.
std::string ToLower(std::string_view sText)
{
    std::string sLower(sText);
    std::transform(sLower.begin(), sLower.end(), sLower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return sLower;
}

bool StartsWithNoCase(std::string_view sText, std::string_view sPrefix)
{
    return sText.size() >= sPrefix.size() && ToLower(sText.substr(0, sPrefix.size())) == ToLower(sPrefix);
}

std::string GetHostName()
{
    // The last byte is kept out of the call and stays zero, because gethostname need not terminate
    // a name that it had to cut.
    char szHost[256] = {};
    if (gethostname(szHost, sizeof(szHost) - 1) != 0)
        return {};
    return szHost;
}

// The switches and valued options that a restart carries over: all but
// "minimized" (the restarted client shows itself), the log-on account and
// password (never written to a command line again), and the one-shot
// requests (a call, an SMS, a live update), which a restart must not repeat.
constexpr const char* kForwardedSwitches[] = {"https", "tcp", "vtp", "multistart", "nosplash", "editskin",
    "skinedit", "novoipapi", "skypeapi", "voipapitrace", "wavetrace", "rd", "forcechat", "noversioncheck",
    "noballoon", "logonsilent", "donotlogon", "elevated", "delaystart"};
// Matched without regard to case, but passed on in the spelling given here.
constexpr const char* kForwardedOptions[] = {"Server", "Server0", "Server1", "port", "gateway", "node", "wan", "rv",
    "status", "ServiceProcessor", "ResellerModule"};

// Splits "-name", "/name:value", "+name=value"; false for an argument that
// is no switch.
bool SplitSwitch(std::string_view sArgument, std::string& sName, std::string& sValue, bool& bValued)
{
    // A lone "-" has no name and is refused like an argument without a prefix.
    if (sArgument.size() < 2 || (sArgument[0] != '-' && sArgument[0] != '/' && sArgument[0] != '+'))
        return false;
    sArgument.remove_prefix(1);
    // Only the first separator counts, so "-Server:host:80" gives the name "server" and the value
    // "host:80". "-port:" counts as valued, with an empty value.
    const size_t uiSeparator = sArgument.find_first_of(":=");
    bValued = uiSeparator != std::string_view::npos;
    sName = ToLower(sArgument.substr(0, uiSeparator));
    sValue = bValued ? std::string(sArgument.substr(uiSeparator + 1)) : std::string();
    // Removes one pair of enclosing quotes; the length check keeps a single quote character from
    // counting as both ends.
    if (sValue.size() >= 2 && sValue.front() == '"' && sValue.back() == '"')
        sValue = sValue.substr(1, sValue.size() - 2);
    return true;
}

} // namespace

// Works byte by byte, so "a/b c" becomes "a_b_c" and a letter of two UTF-8 bytes becomes two
// underscores. The result keeps the length of the input, which MakeCrashShortName relies on.
std::string ReduceToSafeNameCharacters(std::string_view sText)
{
    std::string sSafe(sText);
    for (char& c : sSafe) {
        const unsigned char uc = static_cast<unsigned char>(c);
        if (!(std::isalnum(uc) && uc < 0x80) && c != '.' && c != '_' && c != '@' && c != '-')
            c = '_';
    }
    return sSafe;
}

// The leading underscore tells a client account from a system user: account "alice" gives
// "_alice", while an empty account falls back to the name of the effective user without an
// underscore.
std::string GetCrashUserPart(const std::string& sConnectUserName)
{
    if (!sConnectUserName.empty())
        return "_" + ReduceToSafeNameCharacters(sConnectUserName);
    passwd entry {};
    passwd* pEntry = nullptr;
    // Holds the strings that the entry points to, so it must live until the name is copied. When
    // it is too small the call fails and the result is "Unknown".
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &pEntry) == 0 && pEntry && pEntry->pw_name[0])
        return ReduceToSafeNameCharacters(pEntry->pw_name);
    return "Unknown";
}

std::string GetCrashComputerName()
{
    const std::string sHost = GetHostName();
    return sHost.empty() ? "Unknown" : ReduceToSafeNameCharacters(sHost);
}

// Takes the first IPv4 address that the computer's own name resolves to, which can be a loopback
// address when the hosts file says so. The lookup may block.
std::string GetLocalIpAddressText()
{
    const std::string sHost = GetHostName();
    if (sHost.empty())
        return "Unresolved";
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    if (getaddrinfo(sHost.c_str(), nullptr, &hints, &pList) != 0 || !pList)
        return "Unresolved";
    const auto* pAddress = reinterpret_cast<const sockaddr_in*>(pList->ai_addr);
    // The address lies in network byte order, so its bytes are already in reading order. The
    // longest text has 15 characters and fits with its terminator.
    const auto* pBytes = reinterpret_cast<const unsigned char*>(&pAddress->sin_addr);
    char szText[16];
    std::snprintf(szText, sizeof(szText), "%d.%d.%d.%d", pBytes[0], pBytes[1], pBytes[2], pBytes[3]);
    freeaddrinfo(pList);
    return szText;
}

TCrashNameParts CrashNamePartsOf(const TCrashRecord& record, const std::string& sComputer, const std::string& sAddress)
{
    // 9999-12-31 23:59:59 UTC: a larger time would overflow in milliseconds.
    constexpr int64_t kLastNamedTime = 253402300799;
    TCrashNameParts parts;
    parts.sProductName = record.sProductName;
    parts.sProductVersion = record.sProductVersion;
    parts.sUser = GetCrashUserPart(record.sAccount);
    parts.sComputer = sComputer;
    parts.sAddress = sAddress;
    // The record's time may be any 64-bit number, so it is clamped before the multiplication; a
    // negative time becomes 0.
    parts.time = Platform::GetLocalTimeAt(std::clamp<int64_t>(record.iTime, 0, kLastNamedTime) * 1000);
    return parts;
}

// Gives for example "Test Product(5.1 Build 23) _alice@pc1(Unresolved) " followed by the time in
// parentheses and ".dmp". Month, day, hour and minute have two digits, and a dot separates hour
// and minute.
std::string MakeCrashShortName(const TCrashNameParts& parts)
{
    char szTime[64];
    std::snprintf(szTime, sizeof(szTime), "(%d-%.2d-%.2d %.2d.%.2d)", parts.time.uiYear, parts.time.uiMonth,
        parts.time.uiDay, parts.time.uiHour, parts.time.uiMinute);
    // The parts come from the crash record: none may name another folder.
    // Blanks stay, as in "5.1 Build 23".
    const auto safe = [](const std::string& sPart) {
        // The reduced text has the same length as the part, so both can share one index while the
        // blanks are put back.
        std::string sSafe = ReduceToSafeNameCharacters(sPart);
        for (size_t i = 0; i < sPart.size(); ++i)
            sSafe[i] = sPart[i] == ' ' ? ' ' : sSafe[i];
        return sSafe;
    };
    return safe(parts.sProductName) + "(" + safe(parts.sProductVersion) + ") " + safe(parts.sUser) + "@"
        + safe(parts.sComputer) + "(" + safe(parts.sAddress) + ") " + szTime + ".dmp";
}

// Encodes each byte by itself: a blank becomes %20, an opening parenthesis %28, and a UTF-8 letter
// one group for each of its bytes.
std::string UrlEncode(std::string_view sText)
{
    std::string sEncoded;
    for (char c : sText) {
        const unsigned char uc = static_cast<unsigned char>(c);
        if ((std::isalnum(uc) && uc < 0x80) || c == '-' || c == '.' || c == '_' || c == '~') {
            sEncoded += c;
        } else {
            sEncoded += '%';
            sEncoded += "0123456789abcdef"[uc >> 4];
            sEncoded += "0123456789abcdef"[uc & 0xF];
        }
    }
    return sEncoded;
}

// Turns "a\r\nb" into "a%0d%0ab". A percent sign already in the text stays as it is. If the result
// then passes through UrlEncode, "%0a" becomes "%250a", so one decoding gives the visible mark and
// not a line break.
std::string MarkInfoLineBreaks(std::string_view sInfo)
{
    std::string sMarked;
    for (char c : sInfo) {
        if (c == '\n')
            sMarked += "%0a";
        else
            sMarked += c;
    }
    std::string sResult;
    for (char c : sMarked) {
        if (c == '\r')
            sResult += "%0d";
        else
            sResult += c;
    }
    return sResult;
}

// Only the name and the info are encoded. The host URL is used as given and should not end in a
// slash, because the path adds its own.
std::string BuildCrashRequestUrl(const std::string& sReportHostUrl, const std::string& sShortName,
    const std::string& sInfo, bool bDumpSaved, int iMajor, int iMinor, int iBuild)
{
    return sReportHostUrl + "/applicationcrash.aspx?v=2&error=" + UrlEncode(sShortName) + "&info="
        + UrlEncode(sInfo) + (bDumpSaved ? "&dump=yes" : "&dump=no") + "&major=" + std::to_string(iMajor)
        + "&minor=" + std::to_string(iMinor) + "&build=" + std::to_string(iBuild);
}

// Leaves an output unchanged when its key does not occur, and lets the last line win when it
// occurs twice. Both keys are 7 characters long, hence the substr below, and a last line without a
// line feed is read too.
void ReadCrashReply(std::string_view sReply, std::string& sServer, std::string& sDirectory)
{
    size_t uiStart = 0;
    while (uiStart < sReply.size()) {
        size_t uiEnd = sReply.find('\n', uiStart);
        if (uiEnd == std::string_view::npos)
            uiEnd = sReply.size();
        std::string_view sLine = sReply.substr(uiStart, uiEnd - uiStart);
        // A host or folder never ends in a carriage return; servers send CR LF.
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.remove_suffix(1);
        if (StartsWithNoCase(sLine, "FTPSVR="))
            sServer = sLine.substr(7);
        else if (StartsWithNoCase(sLine, "FTPDIR="))
            sDirectory = sLine.substr(7);
        uiStart = uiEnd + 1;
    }
}

// The host must equal a listed one apart from case; a longer name that merely contains it does not
// pass. Empty list entries are skipped, so an empty server is refused even if the list holds an
// empty string.
bool CheckUploadTarget(const std::string& sServer, const std::string& sDirectory,
    const std::vector<std::string>& allowedHosts, std::string& sError)
{
    const std::string sLowerServer = ToLower(sServer);
    const bool bAllowed = std::any_of(allowedHosts.begin(), allowedHosts.end(),
        [&](const std::string& sHost) { return !sHost.empty() && ToLower(sHost) == sLowerServer; });
    if (!bAllowed) {
        sError = "Upload host " + ReduceToSafeNameCharacters(sServer) + " is not allowed";
        return false;
    }
    // An empty folder and "." are accepted as they are; another folder must be a plain name. The
    // refused text comes from the server, so the message carries only its reduced form.
    if (!sDirectory.empty() && sDirectory != "." && !Platform::IsPlainName(sDirectory)) {
        sError = "Upload folder " + ReduceToSafeNameCharacters(sDirectory) + " is not allowed";
        return false;
    }
    return true;
}

// Returns the first reason that applies, or an empty text when the upload may go ahead. A dump of
// exactly kMaxCrashUploadSize bytes is already refused.
std::string GetUploadRefusal(bool bDumpSaved, const std::string& sServer, const std::string& sDumpPath)
{
    struct stat status
    {
    };
    if (sServer.empty())
        return "No dumpfile created because no ftpserver specified<br/>";
    if (!bDumpSaved)
        return "No dumpfile created<br/>";
    if (stat(sDumpPath.c_str(), &status) != 0)
        return "Filestatus of dumpfile not accessible<br/>";
    if (status.st_size >= kMaxCrashUploadSize)
        return "Dumpfile to large (" + std::to_string(static_cast<int64_t>(status.st_size)) + ")<br/>";
    return {};
}

// An empty folder adds no slash, since a leading one would name a path from the server's root.
std::string MakeRemotePath(const std::string& sDirectory, const std::string& sRemoteName)
{
    return sDirectory.empty() ? sRemoteName : sDirectory + "/" + sRemoteName;
}

// Rebuilds the command line in the order of the tables, not of the original. With pid 42,
// {"client", "-port:80", "/TCP", "-minimized"} becomes client, -tcp, -port:80, -pid:42. An empty
// command line gives an empty result, without even the pid.
std::vector<std::string> BuildCrashRestartArguments(
    const std::vector<std::string>& clientArguments, int64_t iPid)
{
    std::vector<std::string> arguments;
    if (clientArguments.empty())
        return arguments;
    arguments.push_back(clientArguments.front());

    struct TSwitch
    {
        std::string sName;
        std::string sValue;
        bool bValued;
    };
    std::vector<TSwitch> present;
    // Starts behind the program name; arguments that are no switches are dropped.
    for (size_t i = 1; i < clientArguments.size(); ++i) {
        TSwitch entry;
        if (SplitSwitch(clientArguments[i], entry.sName, entry.sValue, entry.bValued))
            present.push_back(std::move(entry));
    }
    // A switch given with a value, such as "-tcp:1", does not count. One given twice is passed on
    // once.
    for (const char* pszSwitch : kForwardedSwitches) {
        if (std::any_of(present.begin(), present.end(),
                [&](const TSwitch& entry) { return !entry.bValued && entry.sName == pszSwitch; }))
            arguments.push_back(std::string("-") + pszSwitch);
    }
    // The first occurrence wins when an option is repeated.
    for (const char* pszOption : kForwardedOptions) {
        const auto found = std::find_if(present.begin(), present.end(),
            [&](const TSwitch& entry) { return entry.bValued && entry.sName == ToLower(pszOption); });
        if (found != present.end())
            arguments.push_back(std::string("-") + pszOption + ":" + found->sValue);
    }
    // An earlier -pid is in neither table, so repeated restarts do not pile up pids.
    arguments.push_back("-pid:" + std::to_string(iPid));
    return arguments;
}

// Reports a loop only when a restart is on record (time above 0), the client ran briefly, and the
// crash followed that restart within the window. Both times are in seconds, the uptime in
// milliseconds. A crash dated before the restart, as after a clock change, is no loop.
bool IsCrashRestartLoop(int64_t iLastRestartTime, int64_t iCrashTime, int64_t iUptimeMs)
{
    return iLastRestartTime > 0 && iUptimeMs < kStartupCrashMs && iCrashTime >= iLastRestartTime
        && iCrashTime - iLastRestartTime < kRestartLoopWindowSeconds;
}

} // namespace Zeq::Ng
