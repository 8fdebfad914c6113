/*
 * Writes, recognises and removes two per-user desktop entries, and asks the desktop which entry
 * opens callto: links. The executable's path is fixed at construction, while files and the handler
 * are looked up again on each call. FormatExec builds the Exec value both for writing an entry and
 * for recognising it later, so the two uses must keep producing the same text. The setters chain
 * their steps and stop at the first that fails.
 */
#include "platform/desktopentries/DesktopEntries.h"

#include "BuildInfo.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/instance/InstanceProcess.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace Zeq::Platform {
namespace {

constexpr const char* kAutostartName = "zeridarevo.desktop";
constexpr const char* kCalltoName = "zeridarevo-callto.desktop";
constexpr const char* kCalltoScheme = "x-scheme-handler/callto";
// What follows the program in each entry's Exec line; the checks of an
// existing entry look for the same line.
constexpr const char* kAutostartArguments = " -nosplash -minimized";
// The launcher replaces %u with the link. It must stay outside the quoted program path, where its
// percent sign would be doubled and lose that meaning.
constexpr const char* kCalltoArguments = " --url %u";
// Our entries are a few hundred bytes; anything much larger is not ours.
constexpr size_t kMaxEntryBytes = 64 * 1024;
constexpr size_t kMaxQueryBytes = 4096;

// Empty when unknown: every entry is then refused.
std::string RunningExecutable()
{
    std::string sPath;
    std::string sError;
    return GetOwnExecutablePath(sPath, sError) ? sPath : std::string();
}

bool RunToSuccess(const std::vector<std::string>& argv, std::string& sError)
{
    std::string sOutput;
    int iExitCode = -1;
    if (!RunProcessForOutput(argv, kMaxQueryBytes, sOutput, iExitCode, sError))
        return false;
    // A helper that started but ended with a non-zero code counts as a failure too, and the
    // message names it by argv[0].
    if (iExitCode != 0) {
        sError = argv[0] + " ended with " + std::to_string(iExitCode);
        return false;
    }
    return true;
}

bool EntryPath(const char* pszVariable, const char* pszFallback, const char* pszFolder, const char* pszName,
    std::string& sPath, std::string& sError)
{
    std::string sBase;
    if (!BaseFolder(pszVariable, pszFallback, sBase, sError))
        return false;
    sPath = sBase + "/" + pszFolder + "/" + pszName;
    return true;
}

std::string FolderOf(const std::string& sPath)
{
    // Relies on a slash in the path, which EntryPath puts there; without one the whole text would
    // come back.
    return sPath.substr(0, sPath.rfind('/'));
}

// True when the file at sPath holds the line "Exec=<sExec>".
bool EntryRuns(const std::string& sPath, const std::string& sExec)
{
    std::string sContent;
    std::string sError;
    // A file that cannot be read, also a missing one, counts as not running the program:
    // SetAutorun then writes a new entry.
    if (!ReadWholeFile(sPath, sContent, sError, kMaxEntryBytes))
        return false;
    // The newline put in front lets Exec match on the first line as well. With a newline on both
    // sides only the whole line matches, so a TryExec key or an Exec line with extra arguments
    // does not.
    return ("\n" + sContent).find("\nExec=" + sExec + "\n") != std::string::npos;
}

bool RemoveEntry(const std::string& sPath, std::string& sError)
{
    // An entry that is already gone counts as removed, so switching off twice succeeds.
    if (unlink(sPath.c_str()) != 0 && errno != ENOENT) {
        sError = "cannot remove " + sPath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WriteEntry(const std::string& sPath, const std::string& sEntry, std::string& sError)
{
    // The folder may not exist yet, so it is made first; if that fails, the entry is not written.
    return CreateFolders(FolderOf(sPath), sError) && SaveFileAtomically(sPath, sEntry, sError);
}

} // namespace

std::string QuoteExecArgument(const std::string& sArgument)
{
    std::string sQuoted = "\"";
    for (const char c : sArgument) {
        // Two backslashes go before these characters: reading the string value leaves one, and
        // that one escapes the character inside the quotes. A backslash itself becomes four, then
        // two, then one. For example, a$b turns into "a\\$b" with its quotes.
        if (c == '"' || c == '`' || c == '$')
            sQuoted += "\\\\";
        else if (c == '\\')
            sQuoted += "\\\\\\";
        // Separate from the chain above because a percent sign is escaped by doubling, not by a
        // backslash; a single one would start a field code such as %u.
        if (c == '%')
            sQuoted += '%';
        sQuoted += c;
    }
    return sQuoted + "\"";
}

CDesktopEntries::CDesktopEntries()
    : m_sExecutable(RunningExecutable())
{
}

CDesktopEntries::CDesktopEntries(std::string sExecutable)
    : m_sExecutable(std::move(sExecutable))
{
}

bool CDesktopEntries::GetAutostartEntryPath(std::string& sPath, std::string& sError)
{
    return EntryPath("XDG_CONFIG_HOME", "/.config", "autostart", kAutostartName, sPath, sError);
}

bool CDesktopEntries::GetCalltoEntryPath(std::string& sPath, std::string& sError)
{
    return EntryPath("XDG_DATA_HOME", "/.local/share", "applications", kCalltoName, sPath, sError);
}

bool CDesktopEntries::FormatExec(const char* pszArguments, std::string& sExec, std::string& sError) const
{
    // The path is empty when the lookup of the running program failed. A bare name would be
    // searched for in PATH by the launcher and could start a different program.
    if (m_sExecutable.empty() || m_sExecutable.front() != '/') {
        sError = "the program's path is not known";
        return false;
    }
    // A newline in the path would end the Exec line and turn the rest into further lines of the
    // entry. The cast keeps UTF-8 bytes from 0x80 up, negative where char is signed, from passing
    // as control characters.
    for (const char c : m_sExecutable)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            sError = "the program's path holds a control character";
            return false;
        }
    // The arguments are added after quoting, so they stay separate words and are not escaped.
    sExec = QuoteExecArgument(m_sExecutable) + pszArguments;
    return true;
}

bool CDesktopEntries::FormatAutostartEntry(std::string& sEntry, std::string& sError) const
{
    std::string sExec;
    if (!FormatExec(kAutostartArguments, sExec, sError))
        return false;
    sEntry = "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=" ZD_PRODUCT_NAME "\n"
             "Exec="
        + sExec
        + "\n"
          "Terminal=false\n";
    return true;
}

bool CDesktopEntries::FormatCalltoEntry(std::string& sEntry, std::string& sError) const
{
    std::string sExec;
    if (!FormatExec(kCalltoArguments, sExec, sError))
        return false;
    // MimeType is what ties the entry to the scheme when the desktop database is built; NoDisplay
    // keeps this second entry out of the menus.
    sEntry = "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=" ZD_PRODUCT_NAME " Protocol\n"
             "Exec="
        + sExec
        + "\n"
          "MimeType=x-scheme-handler/callto;\n"
          "NoDisplay=true\n"
          "Terminal=false\n";
    return true;
}

bool CDesktopEntries::SetAutorun(bool bEnable, std::string& sError) const
{
    std::string sPath;
    if (!GetAutostartEntryPath(sPath, sError))
        return false;
    // Removal comes before any formatting, so an entry can be removed even when the program's path
    // is unknown.
    if (!bEnable)
        return RemoveEntry(sPath, sError);
    std::string sExec;
    std::string sEntry;
    if (!FormatExec(kAutostartArguments, sExec, sError) || !FormatAutostartEntry(sEntry, sError))
        return false;
    // An entry that already starts this program keeps what the user changed in it.
    if (EntryRuns(sPath, sExec))
        return true;
    return WriteEntry(sPath, sEntry, sError);
}

bool CDesktopEntries::SetCalltoProtocol(bool bEnable, std::string& sError) const
{
    std::string sPath;
    if (!GetCalltoEntryPath(sPath, sError))
        return false;
    // The file goes first, so that the refreshed database no longer finds it. The refresh also
    // runs when there was no file to remove.
    if (!bEnable)
        return RemoveEntry(sPath, sError) && RunToSuccess({"update-desktop-database", FolderOf(sPath)}, sError);
    std::string sEntry;
    // The entry must be on disk before it is named as the default and before the database is
    // rebuilt from the folder. A failure in a later step returns false but leaves the earlier ones
    // done, so the file can remain.
    return FormatCalltoEntry(sEntry, sError) && WriteEntry(sPath, sEntry, sError)
        && RunToSuccess({"xdg-mime", "default", kCalltoName, kCalltoScheme}, sError)
        && RunToSuccess({"update-desktop-database", FolderOf(sPath)}, sError);
}

bool CDesktopEntries::IsCalltoProtocolRegistered() const
{
    std::string sPath;
    std::string sExec;
    std::string sError;
    // The handler's name alone is not enough: an entry of the same name may still start a copy of
    // the program at another path.
    return CalltoHandler() == kCalltoName && GetCalltoEntryPath(sPath, sError)
        && FormatExec(kCalltoArguments, sExec, sError) && EntryRuns(sPath, sExec);
}

bool CDesktopEntries::IsCalltoProtocolTakenByOther() const
{
    const std::string sHandler = CalltoHandler();
    // No handler and a failed query both give an empty name and count as not taken, so this can be
    // false while IsCalltoProtocolRegistered is false as well.
    return !sHandler.empty() && sHandler != kCalltoName;
}

std::string CDesktopEntries::CalltoHandler()
{
    std::string sOutput;
    std::string sError;
    int iExitCode = -1;
    if (!RunProcessForOutput({"xdg-mime", "query", "default", kCalltoScheme}, kMaxQueryBytes, sOutput, iExitCode,
            sError)
        || iExitCode != 0)
        return std::string();
    // The answer ends with a newline, which would make each comparison with kCalltoName fail.
    while (!sOutput.empty() && (sOutput.back() == '\n' || sOutput.back() == ' '))
        sOutput.pop_back();
    return sOutput;
}

} // namespace Zeq::Platform
