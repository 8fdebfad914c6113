#pragma once
// Tests only: a program started with its standard input and output on
// pipes. Its output is read line by line on a thread of its own; a test
// waits for a line with a bound. The destructor asks it to quit, then ends it.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Zeq::Testing {

class CChildProcess
{
public:
    CChildProcess() = default;
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Also starts it again after it ended: the new run's lines count from 0.
    bool Start(const std::string& sProgram, const std::vector<std::string>& arguments);
    // Writes the line and its newline to the program's input.
    bool Send(const std::string& sLine);
    // The first line from index uiFrom on that contains sPart, within the
    // bound; its index, or -1.
    int WaitFor(const std::string& sPart, size_t uiFrom = 0,
        std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The same for the first line that matches.
    int WaitFor(const std::function<bool(const std::string&)>& matches, size_t uiFrom = 0,
        std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Every line so far.
    std::vector<std::string> Lines();
    // The running program's process id; -1 before Start and after Stop.
    pid_t Pid() const { return m_pid; }
    // Sends "quit" and waits for the end (killing it after the bound); the exit status.
    int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Ends it at once with SIGKILL, as a crash would.
    void Kill();

private:
    void Read();
    // After the end: the reader and the output go.
    void Forget();

    pid_t m_pid = -1;
    int m_iInput = -1;
    int m_iOutput = -1;
    std::thread m_reader;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_bEnded = false;
};

} // namespace Zeq::Testing
