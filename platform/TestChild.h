#pragma once
// For tests: a child process that waits for its go before it runs its body
// and exits with the body's result. Children are made before the test
// starts any thread, so that they may start threads of their own; one that
// was not waited for is killed when the object ends.
#include <csignal>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Zeq::Platform {

class CTestChild
{
public:
    explicit CTestChild(const std::function<int()>& body)
    {
        if (pipe(m_go) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(m_go[1]);
            char c = 0;
            _exit(read(m_go[0], &c, 1) == 1 ? body() : 100);
        }
        close(m_go[0]);
    }
    ~CTestChild()
    {
        if (m_go[1] >= 0)
            close(m_go[1]);
        if (m_pid > 0 && !m_bReaped) {
            kill(m_pid, SIGKILL);
            Wait();
        }
    }
    CTestChild(const CTestChild&) = delete;
    CTestChild& operator=(const CTestChild&) = delete;

    // False when the child is gone already.
    bool Go()
    {
        const bool bSent = m_go[1] >= 0 && write(m_go[1], "g", 1) == 1;
        if (m_go[1] >= 0)
            close(m_go[1]);
        m_go[1] = -1;
        return bSent;
    }
    // The exit code, or 128 and the signal that ended it.
    int Wait()
    {
        int iStatus = 0;
        m_bReaped = true;
        if (waitpid(m_pid, &iStatus, 0) != m_pid)
            return -1;
        return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 128 + WTERMSIG(iStatus);
    }
    pid_t Pid() const { return m_pid; }

private:
    int m_go[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_bReaped = false;
};

} // namespace Zeq::Platform
