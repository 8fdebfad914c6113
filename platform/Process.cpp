/*
 * Starts programs, collects their output and exit status, and changes the nice value of the
 * process's threads. Every start goes through Spawn, which prepares arguments and signals;
 * RunProcessForOutput adds a pipe for standard output, and OpenWithDesktop leaves the waiting to a
 * detached thread. A pid from StartProcess needs one WaitForProcess, or the ended child remains a
 * zombie. Raising and restoring the priority share their saved state under one mutex.
 */
#include "platform/Process.h"

#include "platform/DetachedThread.h"
#include "platform/Files.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace Zeq::Platform {

namespace {

// pid is meaningful only when this returns true. A null pActions leaves the child's descriptors as
// inherited.
bool Spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* pActions, pid_t& pid,
    std::string& sError)
{
    if (argv.empty() || argv[0].empty()) {
        sError = "no program to start";
        return false;
    }
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    // The pointers still belong to argv, which outlives the call; the array must end with a null
    // pointer, hence the extra slot.
    for (const std::string& sArgument : argv)
        arguments.push_back(const_cast<char*>(sArgument.c_str()));
    arguments.push_back(nullptr);

    // The child starts with default signal handling and nothing blocked,
    // whatever this process set up for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    // Exec resets caught signals by itself, but an ignored signal stays ignored and a blocked one
    // stays blocked.
    sigaddset(&defaultSignals, SIGPIPE);
    sigaddset(&defaultSignals, SIGCHLD);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int iResult = posix_spawnp(&pid, arguments[0], pActions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number instead of setting errno.
    if (iResult != 0) {
        sError = "cannot start " + argv[0] + ": " + std::strerror(iResult);
        return false;
    }
    return true;
}

// A smaller nice value means a higher priority, so "this high or higher" is tested with <=.
constexpr int kHighPriority = -5;

std::mutex g_priorityMutex;
bool g_bPriorityRaised = false;
// Valid only while g_bPriorityRaised is true.
int g_iPriorityBefore = 0;

// Linux keeps the nice value per thread, and a new thread takes its
// creator's: every thread running now gets it.
void SetPriorityOfEveryThread(int iNice)
{
    DIR* pTasks = opendir("/proc/self/task");
    if (pTasks == nullptr) {
        // Without the thread list only the calling thread is changed.
        setpriority(PRIO_PROCESS, 0, iNice);
        return;
    }
    while (const dirent* pEntry = readdir(pTasks)) {
        char* pEnd = nullptr;
        // Entries are named by thread id; "." and ".." parse as 0 and are passed over.
        const long lThread = std::strtol(pEntry->d_name, &pEnd, 10);
        if (lThread > 0 && *pEnd == 0)
            setpriority(PRIO_PROCESS, static_cast<id_t>(lThread), iNice);
    }
    closedir(pTasks);
}

} // namespace

bool StartProcess(const std::vector<std::string>& argv, pid_t& pid, std::string& sError)
{
    return Spawn(argv, nullptr, pid, sError);
}

bool RunProcessForOutput(const std::vector<std::string>& argv, size_t uiMaxBytes, std::string& sOutput,
    int& iExitCode, std::string& sError)
{
    sOutput.clear();
    int aiPipe[2] = {-1, -1};
    // Close-on-exec keeps both ends out of programs that other threads start meanwhile; the dup2
    // copy on the child's standard output does not carry the flag.
    if (pipe2(aiPipe, O_CLOEXEC) != 0) {
        sError = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    CFileDescriptor reader(aiPipe[0]);
    CFileDescriptor writer(aiPipe[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writer.Get(), STDOUT_FILENO);
    pid_t pid = 0;
    const bool bStarted = Spawn(argv, &actions, pid, sError);
    posix_spawn_file_actions_destroy(&actions);
    // The pipe reports its end only after the last writer has closed, so with our own copy open
    // the loop below would never finish.
    writer.Close();
    if (!bStarted)
        return false;
    char buffer[4096];
    for (;;) {
        const ssize_t iRead = read(reader.Get(), buffer, sizeof buffer);
        if (iRead < 0 && errno == EINTR)
            continue;
        if (iRead <= 0)
            break;
        // Room left under the cap, never below zero: with a cap of 5, a first read of 4096 bytes
        // keeps 5, and later reads keep nothing.
        const size_t uiRoom = uiMaxBytes - std::min(uiMaxBytes, sOutput.size());
        sOutput.append(buffer, std::min(uiRoom, static_cast<size_t>(iRead)));
    }
    // Waiting comes after the reading, because a program blocked on a full pipe could not end.
    if (!WaitForProcess(pid, iExitCode)) {
        sError = argv[0] + " did not end normally";
        return false;
    }
    return true;
}

bool WaitForProcess(pid_t pid, int& iExitCode)
{
    int iStatus = 0;
    pid_t result;
    do {
        result = waitpid(pid, &iStatus, 0);
    } while (result < 0 && errno == EINTR);
    // A process killed by a signal takes this path too, and iExitCode keeps its old value.
    if (result != pid || !WIFEXITED(iStatus))
        return false;
    iExitCode = WEXITSTATUS(iStatus);
    return true;
}

bool OpenWithDesktop(const std::string& sTarget, std::string& sError)
{
    // xdg-open would take a leading '-' for an option; no file name or
    // address we open starts with one.
    if (sTarget.empty() || sTarget.front() == '-') {
        sError = "cannot open \"" + sTarget + "\"";
        return false;
    }
    pid_t pid = 0;
    if (!StartProcess({"xdg-open", sTarget}, pid, sError))
        return false;
    // Reaps the opener when it ends; without a thread it stays a zombie
    // until the program ends, which harms nothing.
    std::string sThreadError;
    // pid is captured by value, as this function returns before the opener ends. True therefore
    // means that xdg-open started, not that it opened the target.
    StartDetachedThread("DesktopOpener", [pid] {
        int iExitCode = 0;
        WaitForProcess(pid, iExitCode);
    }, sThreadError);
    return true;
}

bool RaiseProcessPriority(std::string& sError)
{
    std::lock_guard lock(g_priorityMutex);
    if (g_bPriorityRaised)
        return true;
    // -1 is both a valid nice value and the error result, so only errno tells them apart.
    errno = 0;
    const int iNice = getpriority(PRIO_PROCESS, 0);
    if (iNice == -1 && errno != 0) {
        sError = std::string("cannot read the process priority: ") + std::strerror(errno);
        return false;
    }
    // The flag stays clear here, so a later restore does not touch a priority this function did
    // not change.
    if (iNice <= kHighPriority)
        return true;
    // The calling thread first: a refusal then leaves every thread as it was.
    if (setpriority(PRIO_PROCESS, 0, kHighPriority) != 0) {
        sError = std::string("cannot raise the process priority: ") + std::strerror(errno);
        return false;
    }
    SetPriorityOfEveryThread(kHighPriority);
    g_iPriorityBefore = iNice;
    g_bPriorityRaised = true;
    return true;
}

void RestoreProcessPriority()
{
    std::lock_guard lock(g_priorityMutex);
    if (!g_bPriorityRaised)
        return;
    // Every thread gets the one value read from the raising thread, including threads started
    // since.
    SetPriorityOfEveryThread(g_iPriorityBefore);
    g_bPriorityRaised = false;
}

} // namespace Zeq::Platform
