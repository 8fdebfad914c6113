/*
 * Starts a viewer as a child process and keeps its process id in m_pid, where 0 means none. Open
 * and Close first go through IsRunning, which also collects a viewer that has ended by itself.
 * Close asks, waits and then kills, and clears m_pid once the child is reaped.
 */
#include "util/TraceViewer.h"

#include "platform/Process.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Zeq::Ng {

namespace {

// With WNOHANG a child still running gives 0 from waitpid and so false; without it the call blocks
// until the child ends.
bool Reap(pid_t pid, int iFlags)
{
    int iStatus = 0;
    pid_t result;
    do {
        result = waitpid(pid, &iStatus, iFlags);
    } while (result < 0 && errno == EINTR);
    // Also when the child is no longer ours to wait for.
    return result == pid || (result < 0 && errno == ECHILD);
}

} // namespace

CTraceFileViewer::CTraceFileViewer(std::vector<std::string> programs, uint32_t uiCloseTimeoutMs)
    : m_programs(std::move(programs))
    , m_uiCloseTimeoutMs(uiCloseTimeoutMs)
{
}

CTraceFileViewer::~CTraceFileViewer()
{
    Close();
}

bool CTraceFileViewer::IsRunning()
{
    if (m_pid == 0)
        return false;
    if (Reap(m_pid, WNOHANG))
        m_pid = 0;
    return m_pid != 0;
}

void CTraceFileViewer::Open(const std::string& sPath)
{
    if (IsRunning())
        return;
    for (const std::string& sProgram : m_programs) {
        std::string sError;
        pid_t pid = 0;
        if (Platform::StartProcess({sProgram, sPath}, pid, sError)) {
            m_pid = pid;
            return;
        }
    }
}

// Without a process descriptor it polls every 10 ms: a time-out of 50 gives checks at 0, 10 and so
// on up to 50.
bool CTraceFileViewer::WaitForEnd(uint32_t uiTimeoutMs)
{
    // A process descriptor becomes readable when the process ends.
    const int iPidFd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
    if (iPidFd >= 0) {
        pollfd descriptor {iPidFd, POLLIN, 0};
        int iReady;
        do {
            iReady = poll(&descriptor, 1, static_cast<int>(uiTimeoutMs));
        } while (iReady < 0 && errno == EINTR);
        close(iPidFd);
        // The process has ended by now, so the blocking wait returns at once.
        return iReady > 0 && Reap(m_pid, 0);
    }
    for (uint32_t uiWaited = 0;; uiWaited += 10) {
        if (Reap(m_pid, WNOHANG))
            return true;
        if (uiWaited >= uiTimeoutMs)
            return false;
        usleep(10'000);
    }
}

void CTraceFileViewer::Close()
{
    if (!IsRunning())
        return;
    kill(m_pid, SIGTERM);
    if (!WaitForEnd(m_uiCloseTimeoutMs)) {
        // SIGKILL cannot be ignored, so waiting without a time limit is acceptable here.
        kill(m_pid, SIGKILL);
        Reap(m_pid, 0);
    }
    m_pid = 0;
}

bool OpenFileWithShell(const std::string& sPath)
{
    std::string sError;
    return Platform::OpenWithDesktop(sPath, sError);
}

} // namespace Zeq::Ng
