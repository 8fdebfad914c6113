/*
 * Ends another instance of this program by process number, and starts a new copy of the running
 * one. Both rest on the link /proc/<pid>/exe, read without the mark of a replaced file, so that
 * instances from before and after an update compare equal. To end a process, a descriptor is
 * opened first, then executable and user are checked, and the signal goes through the descriptor;
 * this order must stay.
 */
#include "platform/instance/InstanceProcess.h"

#include "platform/Process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Zeq::Platform {

// Takes off one mark at most, and none from a link that consists of the mark alone, which would
// leave an empty path.
std::string ExecutablePathFromLink(const std::string& sLink)
{
    static const std::string kDeleted = " (deleted)";
    if (sLink.size() > kDeleted.size() && sLink.compare(sLink.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        return sLink.substr(0, sLink.size() - kDeleted.size());
    return sLink;
}

namespace {

// The path of a process's executable; an update that replaced the file
// leaves the running copy's link marked " (deleted)", and the path then
// names the new file.
bool ReadExecutableLink(const std::string& sPath, std::string& sTarget)
{
    char szTarget[PATH_MAX];
    // readlink adds no NUL and cuts a long target without an error, so a result that fills the
    // whole buffer counts as cut and is refused.
    const ssize_t iLength = readlink(sPath.c_str(), szTarget, sizeof(szTarget));
    if (iLength <= 0 || static_cast<size_t>(iLength) >= sizeof(szTarget))
        return false;
    sTarget = ExecutablePathFromLink(std::string(szTarget, static_cast<size_t>(iLength)));
    return true;
}

// The real and effective uid from the "Uid:" line of /proc/<pid>/status.
bool ReadProcessUids(const std::string& sProcFolder, uid_t& uiReal, uid_t& uiEffective)
{
    const int iFile = open((sProcFolder + "/status").c_str(), O_RDONLY | O_CLOEXEC);
    if (iFile < 0)
        return false;
    // The lines before "Uid:" are short; the name line holds at most 64 bytes.
    char szText[2048];
    size_t uiLength = 0;
    // One read may return only part of the text, so it goes on until the end or a full buffer,
    // with one byte kept for the NUL.
    for (ssize_t iRead; uiLength < sizeof(szText) - 1
         && (iRead = read(iFile, szText + uiLength, sizeof(szText) - 1 - uiLength)) != 0;) {
        if (iRead < 0 && errno == EINTR)
            continue;
        if (iRead < 0)
            break;
        uiLength += static_cast<size_t>(iRead);
    }
    close(iFile);
    szText[uiLength] = '\0';
    // The newline ties the match to the start of a line. Of the numbers there, the first is the
    // real uid and the second the effective one.
    const char* pszLine = std::strstr(szText, "\nUid:");
    unsigned long ulReal = 0;
    unsigned long ulEffective = 0;
    if (pszLine == nullptr || std::sscanf(pszLine, "\nUid: %lu %lu", &ulReal, &ulEffective) != 2)
        return false;
    uiReal = static_cast<uid_t>(ulReal);
    uiEffective = static_cast<uid_t>(ulEffective);
    return true;
}

// A process that has ended or whose link cannot be read fails the first check too, and is reported
// as not running this program.
bool CheckInstance(uint32_t uiPid, std::string& sError)
{
    const std::string sProcFolder = "/proc/" + std::to_string(uiPid);
    std::string sOwnExecutable;
    std::string sExecutable;
    if (!ReadExecutableLink("/proc/self/exe", sOwnExecutable)) {
        sError = "cannot read the own executable's path";
        return false;
    }
    if (!ReadExecutableLink(sProcFolder + "/exe", sExecutable) || sExecutable != sOwnExecutable) {
        sError = "process " + std::to_string(uiPid) + " does not run this program";
        return false;
    }
    uid_t uiReal = 0;
    uid_t uiEffective = 0;
    if (!ReadProcessUids(sProcFolder, uiReal, uiEffective) || uiReal != getuid() || uiEffective != getuid()) {
        sError = "process " + std::to_string(uiPid) + " belongs to another user";
        return false;
    }
    return true;
}

} // namespace

// True means that the signal was sent; the process may still be going down when this returns.
bool TerminateInstanceProcess(uint32_t uiPid, std::string& sError)
{
    // Numbers above INT_MAX would turn negative as a pid_t.
    if (uiPid == 0 || uiPid > static_cast<uint32_t>(INT_MAX) || static_cast<pid_t>(uiPid) == getpid()) {
        sError = "no process to end";
        return false;
    }
    // From here on the descriptor names this process only: when it ends and
    // its number is reused, the signal fails instead of reaching another.
    const int iPidFd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(uiPid), 0));
    if (iPidFd < 0) {
        sError = "process " + std::to_string(uiPid) + ": " + std::strerror(errno);
        return false;
    }
    // The check looks the process up by number again. If 500 ended after the open and a new
    // instance got 500, the check would pass for the new one, but the signal would still go to the
    // ended one and fail.
    bool bEnded = CheckInstance(uiPid, sError);
    if (bEnded && syscall(SYS_pidfd_send_signal, iPidFd, SIGKILL, nullptr, 0) != 0) {
        sError = "process " + std::to_string(uiPid) + ": " + std::strerror(errno);
        bEnded = false;
    }
    close(iPidFd);
    return bEnded;
}

bool GetOwnExecutablePath(std::string& sPath, std::string& sError)
{
    if (!ReadExecutableLink("/proc/self/exe", sPath)) {
        sError = std::string("cannot read /proc/self/exe: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool StartOwnProgram(const std::vector<std::string>& arguments, bool bElevate, int& iShellResult,
    std::string& sError)
{
    if (bElevate) {
        iShellResult = kShellAccessDenied;
        sError = "starting with more rights is not supported";
        return false;
    }
    // The first element is kept for the program's path, and the arguments follow it.
    std::vector<std::string> argv(1);
    if (!GetOwnExecutablePath(argv[0], sError)) {
        iShellResult = kShellFileNotFound;
        return false;
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_t pid = 0;
    if (!StartProcess(argv, pid, sError)) {
        iShellResult = kShellFileNotFound;
        return false;
    }
    // The new instance outlives this one; nobody here waits for it.
    iShellResult = kShellStarted;
    return true;
}

} // namespace Zeq::Platform
