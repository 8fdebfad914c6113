/*
 * Runs a child program over two pipes and collects its output as numbered lines. Start spawns it
 * and launches a thread in Read, which appends lines to m_lines and signals m_changed; WaitFor and
 * Lines look at that list from the test's thread, with m_lock guarding the list and m_bEnded. Stop
 * and Kill both reap the process first and then call Forget, which joins the reader, so a later
 * Start finds no old thread.
 */
#include "testing/integration/ChildProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Zeq::Testing {

CChildProcess::~CChildProcess()
{
    Stop();
}

bool CChildProcess::Start(const std::string& sProgram, const std::vector<std::string>& arguments)
{
    int input[2];
    int output[2];
    // Close-on-exec keeps the parent's pipe ends out of spawned programs; the dup2 copies on
    // standard input and output stay open in the child.
    if (::pipe2(input, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::vector<char*> argv {const_cast<char*>(sProgram.c_str())};
    for (const std::string& sArgument : arguments)
        argv.push_back(const_cast<char*>(sArgument.c_str()));
    argv.push_back(nullptr);
    const int iResult = posix_spawn(&m_pid, sProgram.c_str(), &actions, nullptr, argv.data(), environ);
    // The child's ends are closed here whether or not the spawn worked: while this process held
    // output[1], Read would never see the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (iResult != 0) {
        ::close(input[1]);
        ::close(output[0]);
        m_pid = -1;
        return false;
    }
    m_iInput = input[1];
    m_iOutput = output[0];
    {
        // Cleared before the reader starts, so that WaitFor cannot take the last run's end for
        // this one's.
        std::lock_guard lock(m_lock);
        m_lines.clear();
        m_bEnded = false;
    }
    m_reader = std::thread([this] { Read(); });
    return true;
}

void CChildProcess::Read()
{
    std::string sPending;
    char buffer[4096];
    for (;;) {
        const ssize_t iRead = ::read(m_iOutput, buffer, sizeof buffer);
        if (iRead <= 0)
            break;
        sPending.append(buffer, static_cast<size_t>(iRead));
        std::lock_guard lock(m_lock);
        // A read may stop mid-line: "ab\ncd" adds "ab" and keeps "cd" until its newline comes.
        for (size_t uiEnd = sPending.find('\n'); uiEnd != std::string::npos; uiEnd = sPending.find('\n')) {
            m_lines.push_back(sPending.substr(0, uiEnd));
            sPending.erase(0, uiEnd + 1);
        }
        m_changed.notify_all();
    }
    std::lock_guard lock(m_lock);
    m_bEnded = true;
    m_changed.notify_all();
}

bool CChildProcess::Send(const std::string& sLine)
{
    if (m_iInput < 0)
        return false;
    // A program that already ended must not end the test with SIGPIPE: the
    // signal is held for this write and a pending one taken away.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const std::string sText = sLine + "\n";
    const bool bWritten = ::write(m_iInput, sText.data(), sText.size()) == static_cast<ssize_t>(sText.size());
    if (!bWritten && errno == EPIPE) {
        const timespec noWait {};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return bWritten;
}

int CChildProcess::WaitFor(const std::string& sPart, size_t uiFrom, std::chrono::milliseconds timeout)
{
    return WaitFor([&sPart](const std::string& sLine) { return sLine.find(sPart) != std::string::npos; }, uiFrom,
        timeout);
}

int CChildProcess::WaitFor(
    const std::function<bool(const std::string&)>& matches, size_t uiFrom, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_lock);
    int iFound = -1;
    // The condition is tested before the first wait too, so lines already there count, and it
    // scans before looking at m_bEnded, so a program's last words are still found. matches runs
    // with m_lock held and must not call Lines.
    m_changed.wait_for(lock, timeout, [&] {
        for (size_t i = uiFrom; i < m_lines.size(); ++i) {
            if (matches(m_lines[i])) {
                iFound = static_cast<int>(i);
                return true;
            }
        }
        return m_bEnded;
    });
    return iFound;
}

std::vector<std::string> CChildProcess::Lines()
{
    std::lock_guard lock(m_lock);
    return m_lines;
}

int CChildProcess::Stop(std::chrono::milliseconds timeout)
{
    if (m_pid < 0)
        return -1;
    Send("quit");
    ::close(m_iInput);
    m_iInput = -1;
    int iStatus = 0;
    const auto end = std::chrono::steady_clock::now() + timeout;
    // A result of 0 means still running. The status is waitpid's raw value: 0 for a clean exit,
    // 256 for exit code 1, 9 after SIGKILL.
    while (::waitpid(m_pid, &iStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &iStatus, 0);
            break;
        }
        usleep(10000);
    }
    Forget();
    return iStatus;
}

void CChildProcess::Kill()
{
    if (m_pid < 0)
        return;
    ::kill(m_pid, SIGKILL);
    int iStatus = 0;
    ::waitpid(m_pid, &iStatus, 0);
    ::close(m_iInput);
    m_iInput = -1;
    Forget();
}

void CChildProcess::Forget()
{
    m_pid = -1;
    // Returns once the output's write end is closed everywhere, so the process must be gone by
    // now; m_iOutput is closed only after the reader has stopped using it.
    m_reader.join();
    ::close(m_iOutput);
    m_iOutput = -1;
}

} // namespace Zeq::Testing
