/*
 * Starts child programs with fork and exec, either as servers that live as long as their object or
 * as commands run to their end. A server gets the write end of a pipe as descriptor 3 and reports
 * there where it listens; ReadLine() takes that line from the read end. TestDisplay() and
 * TestBusAddress() keep one server each in a function static, so the first call starts it, later
 * calls return the same string, and the server ends with the test program.
 */
#include "platform/ui/session/testing/ServerProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Zeq::Platform {

namespace {

// Spawn() puts the pipe on this number and the servers' command lines name it, so both sides have
// to use this constant.
constexpr int kLineFd = 3;
constexpr size_t kMaxLine = 4096;

} // namespace

// Starts argv[0] from PATH with env set; fdLine, when not -1, becomes its
// descriptor 3 and the output goes nowhere.
static pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                   int fdLine)
{
    // Looked up before the fork, so a missing program is reported to the caller as -1 and not as a
    // child that exits at once.
    if (argv.empty() || FindProgram(argv[0]).empty())
        return -1;
    std::vector<char*> args;
    for (const std::string& s : argv)
        args.push_back(const_cast<char*>(s.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [sName, sValue] : env)
            setenv(sName.c_str(), sValue.c_str(), 1);
        if (fdLine >= 0) {
            dup2(fdLine, kLineFd);
            // dup2 gives a copy without close-on-exec, but when fdLine already is 3 it does
            // nothing and the pipe's flag stays. Clearing it here keeps the descriptor open across
            // exec in both cases.
            fcntl(kLineFd, F_SETFD, 0);
            const int fdNull = open("/dev/null", O_RDWR);
            dup2(fdNull, STDIN_FILENO);
            dup2(fdNull, STDOUT_FILENO);
            dup2(fdNull, STDERR_FILENO);
        }
        execvp(args[0], args.data());
        // Reached when exec failed. _exit skips the exit handlers and stream buffers inherited
        // from the test program, which must not run or be written a second time.
        _exit(127);
    }
    return pid;
}

CServerProcess::CServerProcess(const std::vector<std::string>& argv,
                               const std::vector<std::pair<std::string, std::string>>& env)
{
    int fds[2] = {-1, -1};
    // Close-on-exec keeps both ends out of programs started later; one holding the write end would
    // hide the server's end from ReadLine().
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    m_pid = Spawn(argv, env, fds[1]);
    // The parent's copy has to go, or read() would never see end of file after the server ends.
    close(fds[1]);
    if (m_pid > 0)
        m_fdLine = fds[0];
    else
        close(fds[0]);
}

CServerProcess::~CServerProcess()
{
    if (m_fdLine >= 0)
        close(m_fdLine);
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // Reaps the child, so none stays behind as a zombie; this blocks until the server has
        // ended.
        waitpid(m_pid, nullptr, 0);
    }
}

// Reads byte by byte so that nothing after the newline is consumed. The timeout applies to the
// wait for each byte. An unfinished line is dropped on timeout, at end of file or at kMaxLine
// bytes.
std::string CServerProcess::ReadLine(int iTimeoutMs)
{
    std::string sLine;
    while (m_fdLine >= 0 && sLine.size() < kMaxLine) {
        pollfd pfd{m_fdLine, POLLIN, 0};
        if (poll(&pfd, 1, iTimeoutMs) <= 0)
            return {};
        char c = 0;
        if (read(m_fdLine, &c, 1) != 1)
            return {};
        if (c == '\n')
            return sLine;
        sLine += c;
    }
    return {};
}

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env)
{
    const pid_t pid = Spawn(argv, env, -1);
    int iStatus = 0;
    if (pid <= 0 || waitpid(pid, &iStatus, 0) != pid)
        return -1;
    // A program ended by a signal has no exit code and gives -1.
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}

std::string FindProgram(const std::string& sName)
{
    if (sName.find('/') != std::string::npos)
        return access(sName.c_str(), X_OK) == 0 ? sName : std::string();
    const char* pszPath = getenv("PATH");
    std::string sPath = pszPath != nullptr ? pszPath : "/usr/bin:/bin";
    size_t start = 0;
    // For "/usr/bin:/bin" the entries are cut at 0-8 and 9-13; start then becomes 14, past the
    // size of 13, and the loop ends.
    while (start <= sPath.size()) {
        const size_t end = std::min(sPath.find(':', start), sPath.size());
        const std::string sFull = sPath.substr(start, end - start) + "/" + sName;
        if (access(sFull.c_str(), X_OK) == 0)
            return sFull;
        start = end + 1;
    }
    return {};
}

const std::string& TestDisplay()
{
    // -noreset: by default the server resets when its last client leaves, and
    // a test connecting during that reset is turned away.
    static const std::unique_ptr<CServerProcess> pServer = std::make_unique<CServerProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(kLineFd), "-screen", "0", "640x480x24",
                                 "-nolisten", "tcp", "-noreset"},
        std::vector<std::pair<std::string, std::string>>{});
    // The server writes the bare number, so "5" becomes ":5". A failed start is remembered as the
    // empty name and not tried again.
    static const std::string sDisplay = [] {
        const std::string sNumber = pServer->ReadLine(20000);
        return sNumber.empty() ? std::string() : ":" + sNumber;
    }();
    return sDisplay;
}

const std::string& TestBusAddress()
{
    static const std::unique_ptr<CServerProcess> pServer = std::make_unique<CServerProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(kLineFd)},
        std::vector<std::pair<std::string, std::string>>{});
    static const std::string sAddress = pServer->ReadLine(20000);
    return sAddress;
}

} // namespace Zeq::Platform
